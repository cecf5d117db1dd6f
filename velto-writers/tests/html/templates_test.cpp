#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "velto-writers/src/html/templates.hpp"

namespace {

namespace templates = velto_writers::html::templates;

// The compiled-in texts are whole: every line ends with a line feed, and
// sizes catch a truncated or re-encoded file.
TEST(HtmlTemplates, CompiledInWhole) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t lines;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"html5", templates::html5(), 107, 3352},
      // Two lines more than the plain text: the KaTeX script sits in CDATA.
      {"xhtml1", templates::xhtml1(), 97, 2819},
      {"revealjs", templates::revealjs(), 58, 1555},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.size(), c.bytes) << c.name;
    EXPECT_EQ(static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n')), c.lines)
        << c.name;
    EXPECT_TRUE(c.text.ends_with("</html>\n")) << c.name;
    EXPECT_NE(c.text.find("<meta name=\"generator\" content=\"velto\" />"), std::string_view::npos)
        << c.name;
  }
}

}  // namespace
