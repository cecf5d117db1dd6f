// The style commands (\mathbf and kin) and text commands (\text and kin) of
// Office Math.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/omml/omml.hpp"

namespace velto_writers::math::omml::wrappers {

// The run style of a style command's argument; nothing for a name that is
// not a style command.
std::optional<OmmlStyle> styled_style(std::string_view name, const OmmlStyle& current);

// The runs of a text command.  The surrounding style never reaches them.
std::optional<Elements> text(std::string_view name, const std::vector<parse::TextPiece>& pieces,
                             int depth);

}  // namespace velto_writers::math::omml::wrappers
