// HTML pages read into a document: the body as blocks, the head's title and
// named meta entries as metadata.  The read fails only when end notes would
// cost more than the bound on their copies.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::html {

class HtmlReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

// What a note reference that names no end note of the page becomes: an
// empty note for a page read by itself, the link it is for a chapter of a
// book, whose notes the book keeps in its own form.
enum class UnknownNoteRef { EmptyNote, Link };

velto_core::Result<velto_ast::ast::Document> parse(std::string_view input, velto_core::Extensions extensions,
                                                   UnknownNoteRef unknown_refs = UnknownNoteRef::EmptyNote);

// Without a leading byte-order mark, every CR LF and lone CR a line feed;
// `input` itself (no copy) when nothing changes.
std::string_view normalize(std::string_view input, std::string& storage);

// The inlines of every top-level node of an HTML text, raw HTML kept.
velto_ast::ast::Inlines parse_inline_fragment(std::string_view input);

}  // namespace velto_readers::html
