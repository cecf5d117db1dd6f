// The line-based block parser of the DokuWiki reader and the whole-document
// passes that follow it.
#pragma once

#include <string_view>

#include "velto-readers/src/dokuwiki/shared.hpp"
#include "velto-readers/src/heading_ids.hpp"

namespace velto_readers::dokuwiki {

// The blocks of a whole page.
// `padding_passed` is set when table rows needed more padding than the
// document's bound allows.
ast::Blocks parse_document(View text, Flags flags, bool& padding_passed);

// Sets the identifiers of headings outside notes, tables and definition lists.
void assign_heading_ids(ast::Blocks& blocks, bool gfm, bool ascii,
                        heading_ids::IdRegistry& registry);

// Removes soft breaks between two East Asian wide characters.
void strip_wide_line_breaks(ast::Blocks& blocks);
bool is_east_asian_wide(char32_t c);

}  // namespace velto_readers::dokuwiki
