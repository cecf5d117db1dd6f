// The default page templates of the HTML5, XHTML 1.0 and reveal.js writers,
// compiled in from velto-writers/data/templates.
#pragma once

#include <string_view>

namespace velto_writers::html::templates {

std::string_view html5();
std::string_view xhtml1();
std::string_view revealjs();

}  // namespace velto_writers::html::templates
