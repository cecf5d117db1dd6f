// Raw HTML of a document made into the document's own content, for books
// whose chapters are XHTML: a fragment written for browsers is rarely
// well-formed XML, may name elements and attributes a book may not hold,
// and may open an element in one chapter that it closes in the next.
#pragma once

#include "velto-ast/src/ast.hpp"

namespace velto::raw_html {

// Every raw HTML block and inline of `blocks` replaced by what the HTML
// reader makes of it (its text, images, links, lists and tables; the tags
// a book cannot hold are left out, their text kept).  Each fragment is
// read by itself: an end tag in a later fragment closes nothing.
void read_as_content(velto_ast::ast::Blocks& blocks);

}  // namespace velto::raw_html
