// Typst math to TeX: the text between two "$" becomes the TeX the document
// model holds.  The translation never fails; what it does not know passes
// through as text.
#pragma once

#include <string>
#include <string_view>

namespace velto_readers::typst::math {

std::string to_tex(std::u32string_view formula);

}  // namespace velto_readers::typst::math
