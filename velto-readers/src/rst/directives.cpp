#include "velto-readers/src/rst/directives.hpp"

#include <algorithm>

#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst::directives {

std::string normalize_inline_literal(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return std::string(trim(out));
}

ast::Inlines splice_lone_span(ast::Inlines inlines) {
  if (inlines.size() != 1) return inlines;
  auto* span = std::get_if<ast::Span>(&inlines.front());
  if (span == nullptr || !(*span->attr == ast::Attr{})) return inlines;
  ast::Inlines content = std::move(span->content);
  return content;
}

ast::Blocks attach_targets(ast::Blocks blocks, const std::vector<std::string>& names) {
  if (names.empty()) return blocks;
  if (blocks.size() == 1) {
    if (auto* header = std::get_if<ast::Header>(&blocks.front())) {
      header->attr->identifier = names.back();
      for (std::size_t k = names.size() - 1; k-- > 0;) {
        ast::Attr attr;
        attr.identifier = names[k];
        header->content.push_back(ast::Span{std::move(attr), {}});
      }
      return blocks;
    }
  }
  for (std::size_t k = names.size(); k-- > 0;) {
    ast::Attr attr;
    attr.identifier = names[k];
    ast::Div div{std::move(attr), std::move(blocks)};
    blocks = ast::Blocks{};
    blocks.push_back(std::move(div));
  }
  return blocks;
}

}  // namespace velto_readers::rst::directives
