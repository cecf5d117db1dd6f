// The one reader behind every Markdown input name; the dialect comes from
// the extension set and the `greedy_paragraphs` flag alone.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::commonmark {

// The input with a leading byte-order mark dropped, tabs expanded to the
// next multiple of 4 columns per line and CR / CRLF turned into LF.  Borrows
// the input when nothing had to change.
std::variant<std::string_view, std::string> normalize(std::string_view input);

class CommonmarkReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::commonmark
