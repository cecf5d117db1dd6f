// Directives: the body cut apart and dispatched by name.  Names whose own
// builders are not written yet give the generic container, as every
// unknown name does.
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/markers.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst {

namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;

ast::Block image_block(const directives::SplitDirective& parts) {
  directives::ImageParts image = directives::image_parts(parts.argument, parts.options);
  image.attr.classes = directives::image_classes(parts.options);
  if (image.alt.empty()) image.alt.push_back(ast::Str{"image"});
  ast::Inlines shown;
  shown.push_back(ast::Image{std::move(image.attr), std::move(image.alt), ast::Target{std::move(image.destination), ""}});
  for (const auto& [key, value] : parts.options) {
    if (key != "target") continue;
    ast::Inlines linked;
    linked.push_back(ast::Link{ast::Attr{}, std::move(shown), ast::Target{value, ""}});
    shown = std::move(linked);
    break;
  }
  return ast::Para{std::move(shown)};
}

}  // namespace

ast::Block Parser::figure(const directives::SplitDirective& parts) {
  directives::ImageParts image = directives::image_parts(parts.argument, parts.options);
  ast::Blocks caption = nested_blocks(parts.content);
  if (!caption.empty()) {
    if (auto* para = std::get_if<ast::Para>(&caption.front())) caption.front() = ast::Plain{std::move(para->content)};
  }
  if (image.alt.empty() && !caption.empty()) {
    if (const auto* plain = std::get_if<ast::Plain>(&caption.front())) image.alt = plain->content;
  }
  ast::Inlines body;
  body.push_back(ast::Image{std::move(image.attr), std::move(image.alt), ast::Target{std::move(image.destination), ""}});
  ast::Blocks content;
  content.push_back(ast::Plain{std::move(body)});
  return ast::Figure{directives::figure_attr(parts.options), ast::Caption{std::nullopt, std::move(caption)},
                     std::move(content)};
}

void Parser::include(std::string_view path, ast::Blocks& out) {
  // An included file counts one level of nesting as well as of inclusion.
  if (include_depth >= kMaxIncludeDepth || nesting >= kMaxNesting) return;
  const std::optional<std::string> text = shared.files.read(path);
  if (!text) return;
  ast::Blocks blocks = velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    return document_blocks(*text, extensions, shared, include_depth + 1, nesting + 1);
  });
  for (auto& b : blocks) out.push_back(std::move(b));
}

void Parser::directive(std::string_view name, Slice lines, std::size_t start, std::size_t end, ast::Blocks& out) {
  // The marker runs to the "::" after the name, whatever its letter case.
  const std::string_view line = lines[start];
  const std::size_t colons = line.find("::");
  const std::size_t marker = colons == std::string_view::npos ? line.size() : colons + 2;
  const Lines body = markers::explicit_body(lines, start, end, char_count(line.substr(0, marker)));
  directives::SplitDirective parts = directives::split_directive(body);

  if (name == "default-role") {
    const std::string_view role = trim(parts.argument);
    default_role = role.empty() ? "title-reference" : std::string(role);
    return;
  }
  if (name == "include") {
    include(trim(parts.argument), out);
    return;
  }
  if (name == "image") {
    out.push_back(image_block(parts));
    return;
  }
  if (name == "figure") {
    out.push_back(figure(parts));
    return;
  }
  if (name == "table") {
    table_directive(parts.argument, Lines(parts.content.begin(), parts.content.end()), out);
    return;
  }
  if (name == "list-table") {
    list_table(parts.argument, parts.options, Lines(parts.content.begin(), parts.content.end()), out);
    return;
  }
  if (name == "csv-table") {
    csv_table(parts.argument, parts.options, Lines(parts.content.begin(), parts.content.end()), out);
    return;
  }
  ast::Blocks content;
  if (!is_blank(parts.argument)) {
    ast::Inlines argument = inlines_no_trim(trim(parts.argument));
    inline_helpers::trim_spaces(argument);
    content.push_back(ast::Para{std::move(argument)});
  }
  for (auto& b : nested_blocks(parts.content)) content.push_back(std::move(b));
  out.push_back(directives::options_div(name, parts.options, std::move(content)));
}

}  // namespace velto_readers::rst
