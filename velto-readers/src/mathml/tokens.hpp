// The token elements' rendering that needs no element tree: faces,
// characters, operators, identifiers, spaces, enclosures and accents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-readers/src/mathml/text.hpp"

namespace velto_readers::mathml {

struct SelectedFace {
  std::string_view name;     // a mathvariant value, or "normal"
  std::string_view command;  // "\mathbf" ...
};

SelectedFace selected_face(std::string_view value);
// The text-mode form of a text under a face, for mtext and ms.
std::string in_text_face(std::optional<std::string_view> face, std::string_view text);
bool is_function(std::string_view text);

struct CharTex {
  std::string tex;
  std::uint8_t cls;
};
CharTex character_tex(char32_t c, Faces faces);
std::string map_characters(std::string_view text, Faces faces);

// The piece of an operator's text (an mo, a separator, a fence attribute).
Piece render_operator(std::string_view text, Faces faces);
// An identifier's piece; `command` is its face command ("" for none).
Piece render_identifier(std::string_view text, std::string_view command, Faces faces);

// An mspace width in mu, or nothing when it has none.
std::optional<std::int32_t> space_mu(std::string_view width);
std::string space_command(std::int32_t mu);

std::optional<std::string_view> enclose_command(std::string_view notation);

// The accent commands an overscript text stands for, innermost first.
std::optional<std::vector<std::string_view>> accent_commands(std::string_view text);

}  // namespace velto_readers::mathml
