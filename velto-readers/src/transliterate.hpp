// Reduction of text to ASCII for identifiers: ASCII is kept as it is, a
// non-ASCII letter with a table entry becomes one lower-case letter, every
// other character is dropped. The four tables differ per reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velto_readers::transliterate {

std::string rst_asciify(std::string_view text);
std::string docx_asciify(std::string_view text);
std::string fold_to_ascii(std::string_view text);
std::string transliterate_ascii(std::string_view text);

// Characters covered by each table, in the order above.
struct TableSizes {
  std::size_t rst, docx, fold, ascii;
};
TableSizes table_sizes();

}  // namespace velto_readers::transliterate
