/*
 * Recognises drawer opening lines and fixed-width areas, looking at one line at a time and
 * ignoring its indentation. Pairing a drawer with its end line is left to the caller.
 */
#include "velto-readers/src/org/drawers.hpp"

#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::drawers {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '@' || c == '#' || c == '%';
}

}  // namespace

std::optional<std::string_view> drawer_open(std::string_view line) {
  std::string_view t = lines::trim(line);
  // Three characters are the least that leave a name between the colons, so "::" opens nothing.
  if (t.size() < 3 || t.front() != ':' || t.back() != ':') return std::nullopt;
  std::string_view name = t.substr(1, t.size() - 2);
  if (lines::iequals(name, "end")) return std::nullopt;
  for (char c : name)
    if (!is_name_char(c)) return std::nullopt;
  return name;
}

bool is_dropped_drawer(std::string_view name) {
  return lines::iequals(name, "properties") || lines::iequals(name, "logbook");
}

bool is_fixed_width(std::string_view line) {
  std::string_view t = lines::trim_start(line);
  return t == ":" || t.starts_with(": ");
}

FixedWidth collect_fixed_width(std::span<const std::string_view> lines, std::size_t first) {
  FixedWidth area;
  std::size_t i = first;
  for (; i < lines.size() && is_fixed_width(lines[i]); ++i) {
    std::string_view t = lines::trim_start(lines[i]);
    // A lone ":" stands for an empty line; otherwise the colon and one blank go, and deeper
    // indentation stays.
    if (t.size() > 1) area.text += t.substr(2);
    area.text += '\n';
  }
  area.consumed = i - first;
  return area;
}

}  // namespace velto_readers::org::drawers
