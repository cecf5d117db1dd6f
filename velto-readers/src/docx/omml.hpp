// Office Math as TeX.  Every element yields some TeX, possibly empty;
// unknown elements yield their children's.
#pragma once

#include <string>
#include <string_view>

#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::docx::omml {

// Appends the TeX of `element` to `out`.
void render_math(const xml::Element& element, std::string& out);
// The TeX of a formula: its element children rendered in order.
std::string render_formula(const xml::Element& omath);
// The TeX of a function name: listed names get a backslash.
std::string map_function(std::string_view name);
std::string_view delimiter_token(std::string_view text);

}  // namespace velto_readers::docx::omml
