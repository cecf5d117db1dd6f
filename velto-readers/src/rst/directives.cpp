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

}  // namespace velto_readers::rst::directives
