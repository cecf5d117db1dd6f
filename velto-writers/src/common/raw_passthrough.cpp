/*
 * Lets raw text through when its format matches the writer's, and otherwise yields an empty
 * string.
 */
#include "velto-writers/src/common/raw_passthrough.hpp"

namespace velto_writers::common {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string raw_passthrough(const velto_ast::ast::Format& format, std::string_view text,
                            std::string_view writer_format, int newline_mode) {
  const std::string& name = format.name;
  // With equal lengths checked first, the loop can index both names by the same position.
  if (name.size() != writer_format.size()) return {};
  for (std::size_t i = 0; i < name.size(); ++i)
    if (ascii_lower(name[i]) != ascii_lower(writer_format[i])) return {};
  std::string out(text);
  // For text ending in two newlines, mode 1 leaves one and mode 2 leaves none.
  if (newline_mode == 1) {
    if (!out.empty() && out.back() == '\n') out.pop_back();
  } else if (newline_mode == 2) {
    while (!out.empty() && out.back() == '\n') out.pop_back();
  }
  return out;
}

}  // namespace velto_writers::common
