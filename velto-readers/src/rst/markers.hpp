// Recognisers of reStructuredText line markers: adornments, bullets,
// enumerators, fields, options and explicit markup.  Pure functions of one
// line (or of a slice of lines); columns count characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst::markers {

// The one punctuation character a line repeats, trimmed.
std::optional<char32_t> adornment_char(std::string_view line);

std::optional<std::size_t> bullet_content_col(std::string_view line);

struct Enumerator {
  std::int32_t start;
  ast::ListNumberDelim delim;
  ast::ListNumberStyle style;
  std::size_t content_col;
};
std::optional<Enumerator> enumerator(std::string_view line);
bool enum_compatible(std::string_view line, ast::ListNumberStyle style, ast::ListNumberDelim delim);
bool item_well_formed(Slice lines, std::size_t index, std::size_t column, ast::ListNumberStyle style,
                      ast::ListNumberDelim delim);

struct Field {
  std::string_view name;
  std::size_t offset;
};
std::optional<Field> field_marker(std::string_view line);

struct Option {
  std::string_view text;
  std::size_t column;
};
std::optional<Option> option_marker(std::string_view line);

enum class ExplicitKind : std::uint8_t {
  Target,
  Anonymous,
  Footnote,
  Citation,
  Substitution,
  Directive,
  Comment,
};
struct Explicit {
  ExplicitKind kind;
  // The label of a footnote or citation, the name of a directive.
  std::string label;
};
std::optional<Explicit> classify_explicit(std::string_view line);
bool is_citation_label(std::string_view label);
// ".." alone followed by a blank line or the end: an empty comment, which
// ends what comes before it and holds none of the indented text after it.
bool is_empty_comment(Slice lines, std::size_t index);
std::optional<std::string> directive_name(std::string_view text);

// The body of an explicit construct (or field, or option) whose first line
// holds a marker `marker_width` characters wide.
Lines explicit_body(Slice lines, std::size_t index, std::size_t end, std::size_t marker_width);

}  // namespace velto_readers::rst::markers
