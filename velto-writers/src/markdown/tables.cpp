#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace velto_writers::markdown {

std::string State::table(const ast::Table& table, std::size_t) { return html_table(table); }

std::string State::html_table(const ast::Table& table) const {
  ast::Blocks one;
  one.push_back(ast::TableBlock{table});
  return encode_html_block_blank_lines(
      html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr));
}

}  // namespace velto_writers::markdown
