// The writer side of highlighting: a theme as CSS rules and LaTeX macros,
// and the line structure of code written without highlighting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-highlight/src/style.hpp"
#include "velto-highlight/src/token.hpp"

namespace velto_writers::highlight {

// The style sheet for highlighted code in HTML output.
std::string theme_css(const velto_highlight::style::Theme& theme);

// The LaTeX preamble: one macro per token kind ("KeywordTok").
std::string theme_latex_macros(const velto_highlight::style::Theme& theme);

// Red, green and blue of a "#rrggbb" colour; none for any other form.
std::optional<std::array<std::uint8_t, 3>> hex_channels(std::string_view color);

// The first line number of a numbered code block: its "startFrom", else 1.
std::int64_t start_line(const velto_ast::ast::Attr& attr);

// The first "startFrom" attribute as a signed 64-bit decimal integer (an
// optional sign, then ASCII digits); none when absent or anything else.
std::optional<std::int64_t> start_from(const velto_ast::ast::Attr& attr);

// Code split into lines of one Normal token each (an empty line has none),
// as the highlighter gives them.
std::vector<std::vector<velto_highlight::token::Token>> plain_source_lines(std::string_view code);

}  // namespace velto_writers::highlight
