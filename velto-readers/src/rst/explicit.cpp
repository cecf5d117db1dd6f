// Directives: the body cut apart and dispatched by name.  Names whose own
// builders are not written yet give the generic container, as every
// unknown name does.
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/markers.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst {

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
    // Reads no file yet: the include appends nothing.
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
