// Text routines shared by the reStructuredText directives and the rest of
// the reader.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::rst::directives {

// An inline literal's text as one line: line feeds become blanks, the ends
// are trimmed.
std::string normalize_inline_literal(std::string_view text);

// A paragraph that is one attribute-less `Span` becomes the span's content.
velto_ast::ast::Inlines splice_lone_span(velto_ast::ast::Inlines inlines);

// A directive's body cut apart: the argument (its first line unless that
// holds an option), the option lines as (name, value) and the content.
struct SplitDirective {
  std::string argument;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string_view> content;
};
std::optional<std::pair<std::string, std::string>> option_line(std::string_view line);
SplitDirective split_directive(const std::vector<std::string_view>& body);
// The body without its leading option lines (and the blank lines after them).
std::vector<std::string_view> directive_content(const std::vector<std::string_view>& body);
// "name" as the identifier, "class" words as classes, the rest as attributes.
velto_ast::ast::Attr common_options(const std::vector<std::pair<std::string, std::string>>& options);
// The container of a directive: its name as the first class.
velto_ast::ast::Div options_div(std::string_view name, const std::vector<std::pair<std::string, std::string>>& options,
                                velto_ast::ast::Blocks blocks);

// What an image reference and its options give: the destination without
// blanks, the "alt" text, and an `Attr` of the "name" identifier, the
// "class" words and the size attributes ("width", "height" under "scale").
struct ImageParts {
  velto_ast::ast::Attr attr;
  velto_ast::ast::Inlines alt;
  std::string destination;
};
ImageParts image_parts(std::string_view argument, const std::vector<std::pair<std::string, std::string>>& options);
// A "width" or "height" value under the scale factor (nothing for none).
std::string size_value(std::string_view value, std::optional<double> scale);
// The scale factor of a "scale" value, its divisor applied ("50%" and
// "0.5" both halve); nothing when it holds no number.
std::optional<double> scale_factor(std::string_view value);
// The shortest decimal text that reads back as `value`, without exponent.
std::string shortest_number(double value);
// The "class" words, then "align-" and the first "align" value.
std::vector<std::string> image_classes(const std::vector<std::pair<std::string, std::string>>& options);
// The "figclass" words, the "class" words and the alignment class.
velto_ast::ast::Attr figure_attr(const std::vector<std::pair<std::string, std::string>>& options);
std::vector<std::string> aligned_classes(std::vector<std::string> first, const std::vector<std::string>& second,
                                         std::optional<std::string> alignment);

// The words of a text split at white space.
std::vector<std::string> words(std::string_view text);
// The first character in upper case (the full mapping), the rest as it is.
std::string capitalize(std::string_view text);
// A `Div` of these classes around the blocks.
velto_ast::ast::Div class_div(std::vector<std::string> classes, velto_ast::ast::Blocks blocks);
// The first class of the marker a "class" directive without content leaves
// for the next construct: NUL and "pending-class".
inline constexpr std::string_view kPendingClass{"\0pending-class", 14};
// A code block's attributes: the language, the "class" words, "name",
// "number-lines" as the class "numberLines" and "startFrom".
velto_ast::ast::Attr code_attr(std::string_view argument,
                               const std::vector<std::pair<std::string, std::string>>& options);
// The runs of non-blank lines, each joined with line feeds and trimmed.
std::vector<std::string> blank_separated(const std::vector<std::string_view>& lines);

// The blocks of one construct with the internal targets that stood before
// it: a lone title takes the last name as its identifier (the others as
// empty spans at its end); other blocks are wrapped in one `Div` per name,
// the first name outermost.
velto_ast::ast::Blocks attach_targets(velto_ast::ast::Blocks blocks, const std::vector<std::string>& names);

}  // namespace velto_readers::rst::directives
