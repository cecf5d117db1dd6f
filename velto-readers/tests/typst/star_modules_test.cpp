// Names found through the modules a wildcard import brought in: constants
// and symbols, in the order of the imports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {
namespace {

std::string read_with(std::vector<std::string> modules, const std::string& text) {
  Parser parser(normalize(text));
  parser.star_modules = std::move(modules);
  ast::Blocks blocks = parser.blocks(0);
  EXPECT_FALSE(parser.failure);
  return ast::to_plain_text(blocks_to_inlines(blocks));
}

TEST(TypstStarModules, NamesResolveThroughTheModules) {
  struct Case {
    std::vector<std::string> modules;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "#pi", ""},
      {{"calc"}, "#pi #tau", "3.141592653589793 6.283185307179586"},
      {{"sym"}, "#arrow.r #alpha", "\u2192 \u03b1"},
      {{"math"}, "#arrow.r", "\u2192"},
      // A binding comes first; the first module that knows the name wins.
      {{"calc"}, "#let pi = 3\n#pi", "3"},
      {{"sym", "calc"}, "#pi", "\u03c0"},
      {{"calc", "sym"}, "#pi", "3.141592653589793"},
      // A built-in found by its own name is called as it is.
      {{"calc"}, "#str(1)", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(c.modules, c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velto_readers::typst
