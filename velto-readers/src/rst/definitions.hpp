// What the definitions pre-pass collects before any block is parsed, so a
// reference can find a definition that comes after it, and the parser of
// hyperlink target definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::rst::definitions {

// A body is a list of lines: views into the prepared input.
using Body = std::vector<std::string_view>;

// An "image" substitution: what the image directive would show.
struct SubstitutionImage {
  std::string destination;
  velto_ast::ast::Attr attr;
  velto_ast::ast::Inlines alt;
  // The "target" option: the image is a link to it, as in the directive.
  std::optional<std::string> target;
};

// The replacement text of a "replace", "unicode" or other definition, or
// an image.
struct Substitution {
  std::string text;
  std::optional<SubstitutionImage> image;
  // What one expansion adds at most: the definition's own text.
  std::size_t size = 0;
};

// A custom interpreted-text role declared by "role".
struct RoleDef {
  std::optional<std::string> base;
  std::vector<std::string> classes;
  std::optional<std::string> format;
  std::optional<std::string> language;
};

struct Definitions {
  std::vector<std::string> anonymous_targets;
  std::vector<Body> auto_footnotes;
  std::vector<Body> symbol_footnotes;
  std::vector<std::pair<std::string, Body>> citations;
  // By `normalize_name` of the name; the last definition wins.
  std::map<std::string, Substitution, std::less<>> substitutions;
  // Labelled footnotes by their label as written; the last definition wins.
  std::map<std::string, Body, std::less<>> footnotes;
};

Definitions collect_definitions(std::span<const std::string_view> lines);

struct TargetDefinition {
  std::string name;
  std::string destination;
};
// A hyperlink target definition at `index` (its text with leading white
// space removed), its destination continued on the lines of its region
// [index + 1, end) indented more than `indent`.
std::optional<TargetDefinition> parse_target(std::string_view text, std::span<const std::string_view> lines,
                                             std::size_t index, std::size_t end, std::size_t indent);

// The broken-down time, UTC, of the proleptic Gregorian calendar.
struct DateParts {
  std::int64_t year;
  int month;    // 1..12
  int day;      // 1..31
  int hour;     // 0..23
  int minute;
  int second;
  int weekday;  // 0 Sunday .. 6 Saturday
  int yday;     // 1..366

  static DateParts from_seconds(std::int64_t seconds);
  // The ISO 8601 week-numbering year and week.
  std::pair<std::int64_t, int> iso_week() const;
};

// Seconds since 1970-01-01 00:00:00 UTC by the system clock; 0 before it.
std::int64_t clock_seconds();
// The text of a "date" substitution: strftime-like conversions of the time
// `seconds` after the epoch ("%Y-%m-%d" for an empty format).
std::string format_date(std::string_view format, std::int64_t seconds);

// The text of a "unicode" substitution: character codes decoded.
std::string unicode_chars(std::string_view argument);
std::optional<char32_t> code_point(std::string_view hex);

}  // namespace velto_readers::rst::definitions
