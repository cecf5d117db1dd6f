// Heading identifiers: the written one, or one made from the heading's text
// and kept unique within the document.
#pragma once

#include <cstdint>
#include <string>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/heading_ids.hpp"

namespace velto_readers::commonmark::identifiers {

enum class IdStyle : std::uint8_t { None, Plain, Github };

IdStyle style_for(velto_core::Extensions extensions, bool greedy_paragraphs);

class HeaderNumbering {
 public:
  HeaderNumbering(IdStyle style, bool greedy_paragraphs) : style_(style), greedy_(greedy_paragraphs) {}
  IdStyle style() const { return style_; }
  // The identifier for a heading that carries `id` (empty when none was
  // written) and the given text.
  std::string id_for(const std::string& id, const velto_ast::ast::Inlines& inlines);

 private:
  heading_ids::IdRegistry registry_;
  IdStyle style_;
  bool greedy_;
};

void walk(velto_ast::ast::Blocks& blocks, HeaderNumbering& numbering);
void assign_header_identifiers(velto_ast::ast::Blocks& blocks, velto_core::Extensions extensions,
                               bool greedy_paragraphs);

}  // namespace velto_readers::commonmark::identifiers
