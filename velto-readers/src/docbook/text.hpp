// The small routines every DocBook conversion shares: words and breaks from
// text, tidying inline lists, attributes and role wrappers, person names,
// section levels and the removal of breaks between wide characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/docbook/tree.hpp"

namespace velto_readers::docbook {

namespace ast = velto_ast::ast;
using Pairs = std::vector<std::pair<std::string, std::string>>;

void push_text(std::string_view text, ast::Inlines& out);
ast::Inlines normalize(ast::Inlines list);
ast::Inlines trim(ast::Inlines list);
void flush(ast::Inlines& pending, bool paragraph, ast::Blocks& out);
ast::Inlines direct_text(const std::vector<Node>& nodes);

ast::Attr attr_of(const Element& e);
ast::Attr classed(const ast::Attr& attr, std::string klass);
ast::Attr wrapper_attr(const Pairs& pairs);
ast::Blocks wrap_blocks(const Pairs& pairs, ast::Blocks blocks);
ast::Inlines wrap_inlines(const Pairs& pairs, ast::Inlines inlines);

ast::Inlines person_name(const Element& e);

struct SectionContext {
  std::int32_t depth = 0;
  std::int32_t base = 0;
};

// The heading level and the children's context of a section-like element.
std::optional<std::pair<std::int32_t, SectionContext>> section_level(std::string_view local, SectionContext context,
                                                                     bool has_parts);
const Element* section_title_of(const Element& e);
void label_first_paragraph(ast::Blocks& blocks, std::string_view label);

void drop_wide_breaks(ast::Blocks& blocks);
void drop_wide_breaks_in(ast::Inlines& inlines);
void drop_wide_breaks_in_meta(ast::MetaValue& value);

}  // namespace velto_readers::docbook
