// The conversion of a DocBook element tree into blocks, inlines and
// metadata.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/docbook/text.hpp"
#include "velto-readers/src/docbook/tree.hpp"

namespace velto_readers::docbook {

struct Converter {
  std::map<std::string, const Element*, std::less<>> ids;
  bool has_parts = false;
  // Empty cells that table padding may still add in this document; when
  // a table asks for more, `padding_exhausted` is set and the read fails.
  std::uint64_t padding_left = 0;
  bool padding_exhausted = false;
  // Bytes that copies of text held elsewhere in the tree (cross-reference
  // titles, the text of nested uri and email elements) may still add;
  // past it `copies_exhausted` is set, copies stop and the read fails.
  std::uint64_t copies_left = 0;
  bool copies_exhausted = false;

  // Charges `bytes` to the copy bound; false once it is passed.
  bool charge_copy(std::uint64_t bytes);

  ast::Blocks blocks(const std::vector<Node>& nodes, SectionContext context);
  // With `entry`, the text of a bibliography entry: its titles are text.
  ast::Blocks mixed(const std::vector<Node>& nodes, SectionContext context, bool paragraph, bool entry = false);
  void block(const Element& e, SectionContext context, ast::Blocks& out);

  ast::Inlines inlines(const std::vector<Node>& nodes, std::uint32_t quotes, bool verbatim);
  ast::Inlines inlines_trimmed(const std::vector<Node>& nodes, std::uint32_t quotes, bool verbatim);
  void inline_(const Element& e, std::uint32_t quotes, bool verbatim, ast::Inlines& out);
  ast::Inlines inline_span(const Element& e, std::string_view local, ast::Attr attr, std::uint32_t quotes,
                           bool verbatim);
  ast::Inlines cross_reference(const Element& xref);
  ast::Inline image(const Element& e);

  void gather_meta(const Element& e, ast::Meta& meta);
  void meta_field(const Element& e, ast::Meta& meta);

  ast::Block table(const Element& e, ast::Attr attr, SectionContext context);

 private:
  ast::Caption caption_of(const Element& e);
  ast::Blocks figure_content(const Element& e, SectionContext context);
  ast::Block verbatim_block(const Element& e, std::string_view local, ast::Attr attr);
  ast::Block quotation(const Element& e, SectionContext context);
  ast::Block titled_quotation(const Element& e, ast::Attr attr, SectionContext context);
  void list_block(const Element& e, std::string_view local, const ast::Attr& attr, SectionContext context,
                  ast::Blocks& out);
  std::vector<ast::Blocks> list_items(const Element& e, std::string_view item, SectionContext context);
  void titled_list(const Element& e, const ast::Attr& attr, ast::Block list, ast::Blocks& out,
                   SectionContext context);
  std::vector<ast::DefinitionItem> variable_list(const Element& e, SectionContext context);
  std::vector<ast::DefinitionItem> glossary_entries(const Element& e, SectionContext context);
  ast::Block admonition(const Element& e, std::string_view local, ast::Attr attr, SectionContext context);
  ast::Block title_block(const Element* title);

  std::vector<ast::Row> table_section(const std::vector<const Element*>& rows,
                                      const std::vector<std::string_view>& names, std::size_t columns,
                                      SectionContext context);
  std::vector<ast::Row> cell_rows(const std::vector<const Element*>& rows, std::size_t columns,
                                  SectionContext context);
  void pad(std::vector<ast::Cell>& cells, std::size_t count);
};

void push_verbatim(std::string_view text, ast::Inlines& out);
std::string manual_page(const Element& e);
// The TeX of the first "math" or "mathphrase" child.
std::optional<std::string> math_source(const Element& e);
ast::Inlines display_math(const Element& e);

// Enters `e` and its descendants under their identifiers; the first wins.
void index_ids(const Element& e, Converter& c);
// Whether `e` or an element below it is a part.
bool divides_into_parts(const Element& e);

}  // namespace velto_readers::docbook
