#include "velto-readers/src/rst/directives.hpp"

#include <algorithm>

#include "velto-readers/src/rst/markers.hpp"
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

std::optional<std::pair<std::string, std::string>> option_line(std::string_view line) {
  auto field = markers::field_marker(line);
  if (!field) return std::nullopt;
  // The value follows the closing colon and one space.
  const std::size_t after = 1 + field->name.size() + 1;
  std::string_view value = after < line.size() ? line.substr(after + 1) : std::string_view();
  return std::pair{std::string(field->name), std::string(trim(value))};
}

SplitDirective split_directive(const std::vector<std::string_view>& body) {
  SplitDirective out;
  std::size_t k = 0;
  if (!body.empty() && !body.front().empty() && !option_line(body.front())) {
    out.argument = std::string(body.front());
    k = 1;
  }
  for (; k < body.size(); ++k) {
    auto option = option_line(body[k]);
    if (!option) break;
    out.options.push_back(std::move(*option));
  }
  while (k < body.size() && body[k].empty()) ++k;
  out.content.assign(body.begin() + static_cast<std::ptrdiff_t>(k), body.end());
  return out;
}

std::vector<std::string_view> directive_content(const std::vector<std::string_view>& body) {
  std::size_t k = 0;
  while (k < body.size() && option_line(body[k])) ++k;
  if (k > 0) {
    while (k < body.size() && body[k].empty()) ++k;
  }
  return {body.begin() + static_cast<std::ptrdiff_t>(k), body.end()};
}

ast::Attr common_options(const std::vector<std::pair<std::string, std::string>>& options) {
  ast::Attr attr;
  for (const auto& [name, value] : options) {
    if (name == "name") {
      attr.identifier = value;
    } else if (name == "class") {
      std::string_view rest = value;
      while (!(rest = trim_start(rest)).empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_blank(rest.substr(end, 1))) ++end;
        attr.classes.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end);
      }
    } else {
      attr.attributes.emplace_back(name, value);
    }
  }
  return attr;
}

ast::Div options_div(std::string_view name, const std::vector<std::pair<std::string, std::string>>& options,
                     ast::Blocks blocks) {
  ast::Attr attr = common_options(options);
  attr.classes.insert(attr.classes.begin(), std::string(name));
  return ast::Div{std::move(attr), std::move(blocks)};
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
