// The Typst forms of style commands (\mathbf and kin), text commands and
// accents.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::typst::styled {

std::optional<std::string> styled_str(bool display, std::string_view command, const parse::Atoms& atoms);
std::optional<std::string> text_str(bool display, std::string_view command,
                                    const std::vector<parse::TextPiece>& pieces);
// The Typst accent function of an accent command, and its combining mark.
std::optional<std::string_view> accent_func(std::string_view command);
std::optional<char32_t> accent_mark(std::string_view command);
// The letters of a list of two or more bare ASCII letters, as \mathop names.
std::optional<std::string> operator_name(const parse::Atoms& atoms);

}  // namespace velto_writers::math::typst::styled
