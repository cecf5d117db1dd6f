/*
 * Checks that included files stay inside a root directory and that image sizes are scaled and
 * printed exactly. The fixture builds a real tree with symbolic links for each test and removes it
 * afterwards. Confinement is tested in layers: first the path alone, then reading through Files,
 * then RstReader with base_dir as the root. The size tests need no files.
 */
#include "velto-readers/src/rst/include.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/rst.hpp"

namespace velto_readers::rst {
namespace {

namespace fs = std::filesystem;

// A fresh directory holding "root/" (the tree) beside "outside.rst".
class RstIncludeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rst-include-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in pattern, so pattern holds the real
    // path from here on.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary directory may itself lie behind a link; without the canonical form the
    // resolved paths would not compare equal to root_.
    top_ = fs::canonical(pattern);
    root_ = top_ / "root";
    fs::create_directories(root_ / "sub" / "deeper");
    write(top_ / "outside.rst", "outside\n");
    write(root_ / "a.rst", "from a\n");
    write(root_ / "sub" / "b.rst", "from b\n");
    // One link leads to a file outside the root, one to the directory above it, and one stays
    // inside.
    fs::create_symlink(top_ / "outside.rst", root_ / "out-link.rst");
    fs::create_symlink(top_, root_ / "up-link");
    fs::create_symlink(root_ / "a.rst", root_ / "sub" / "in-link.rst");
  }
  // remove_all deletes the links themselves and does not follow them.
  void TearDown() override { fs::remove_all(top_); }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path top_;
  fs::path root_;
};

TEST_F(RstIncludeTree, ConfinedPathStaysInsideTheRoot) {
  struct Case {
    const char* path;
    const char* resolved;  // relative to the root; nullptr when refused
  };
  // The place a path ends at decides, not the way there: up-link/root/a.rst leaves the root and
  // returns, so it is accepted. Each step must exist, so sub/missing/../b.rst is refused although
  // the dots would cancel the missing part.
  const Case cases[] = {
      {"a.rst", "a.rst"},
      {"sub/b.rst", "sub/b.rst"},
      {"sub/../a.rst", "a.rst"},
      {"./sub/./b.rst", "sub/b.rst"},
      {"sub/deeper/../../a.rst", "a.rst"},
      {"sub/in-link.rst", "a.rst"},
      {"sub", "sub"},
      {".", ""},
      {"", nullptr},
      {"/etc/passwd", nullptr},
      {"../outside.rst", nullptr},
      {"sub/../../outside.rst", nullptr},
      {"out-link.rst", nullptr},
      {"up-link/outside.rst", nullptr},
      {"up-link/root/a.rst", "a.rst"},
      {"missing.rst", nullptr},
      {"sub/missing/../b.rst", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = include::confined_path(root_, c.path);
    if (c.resolved == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path;
    } else {
      ASSERT_TRUE(got.has_value()) << c.path;
      // An empty expected path stands for the root itself; joining it would add a trailing
      // separator and the paths would differ.
      EXPECT_EQ(*got, *c.resolved ? root_ / c.resolved : root_) << c.path;
    }
  }
  // A NUL ends no path early.
  EXPECT_FALSE(include::confined_path(root_, std::string_view("a.rst\0x", 7)).has_value());
}

TEST_F(RstIncludeTree, FilesReadOnlyRegularUtf8Files) {
  // Nothing writes to this FIFO, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / "fifo.rst").c_str(), 0600), 0);
  // The byte FF cannot occur in UTF-8.
  write(root_ / "bad.rst", "from \xff\n");
  include::Files files(root_.string());
  EXPECT_EQ(files.read("a.rst"), "from a\n");
  EXPECT_FALSE(files.read("fifo.rst"));
  EXPECT_FALSE(files.read("bad.rst"));
  EXPECT_FALSE(files.read("sub"));
  EXPECT_FALSE(files.read("out-link.rst"));
  // The refusals above must not set this flag.
  EXPECT_FALSE(files.passed());
  // A root that does not exist reads nothing.
  include::Files none((root_ / "none").string());
  EXPECT_FALSE(none.read("a.rst"));
}

TEST_F(RstIncludeTree, BaseDirectoryIsTheRoot) {
  velto_core::ReaderOptions options;
  // With sub as the root, a.rst lies outside, and so does the target of in-link.rst. A refused
  // include leaves no block, but the read still succeeds.
  options.base_dir = (root_ / "sub").string();
  const RstReader reader;
  auto read = [&](const std::string& text) {
    auto doc = reader.read(text, options);
    EXPECT_TRUE(doc.has_value());
    return doc->blocks.size();
  };
  EXPECT_EQ(read(".. include:: b.rst\n"), 1u);
  EXPECT_EQ(read(".. include:: ../a.rst\n"), 0u);
  EXPECT_EQ(read(".. include:: in-link.rst\n"), 0u);
  EXPECT_EQ(read(".. include:: sub/b.rst\n"), 0u);
}

TEST(RstImageSizes, Values) {
  struct Case {
    const char* value;
    const char* scale;  // nullptr for none
    const char* out;
  };
  // A scale without a percent sign is a plain factor, so 50 turns 200 into 10000. Unscaled pixels
  // lose their fraction, 10.7 giving 10, while scaled ones round halves to even: 2.5 gives 2 and
  // 3.5 gives 4.
  const Case cases[] = {
      {"100", nullptr, "100px"},     {"10.7 px", nullptr, "10px"},  {"200", "50%", "100px"},
      {"200", "50", "10000px"},      {"200", "0.5", "100px"},       {"5", "50%", "2px"},
      {"7", "50%", "4px"},           {"50%", nullptr, "50.0%"},     {"33.3%", nullptr, "33.3%"},
      {"50%", "50%", "25.0%"},       {"12.5em", nullptr, "12.5em"}, {"2.0em", nullptr, "2em"},
      {"1.5in", "200%", "3in"},      {"auto", nullptr, "auto"},     {"1.2.3px", nullptr, "1.2.3px"},
      {".5in", nullptr, "0.5in"},    {"3.", nullptr, "3px"},        {".", nullptr, "."},
      {"0.001em", nullptr, "0.001em"},
  };
  for (const Case& c : cases) {
    const auto scale = c.scale ? directives::scale_factor(c.scale) : std::nullopt;
    EXPECT_EQ(directives::size_value(c.value, scale), c.out) << c.value << " " << (c.scale ? c.scale : "");
  }
  EXPECT_FALSE(directives::scale_factor("abc"));
  EXPECT_FALSE(directives::scale_factor("1.2.3"));
  // Numbers beyond every double, and a zero size under such a scale.
  const std::string huge(400, '9');
  // 400 nines exceed the range of a double, so the text comes back as written.
  EXPECT_EQ(directives::size_value(huge, std::nullopt), huge);
  EXPECT_EQ(directives::size_value(huge + "em", std::nullopt), huge + "em");
  EXPECT_EQ(directives::size_value("0", directives::scale_factor(huge)), "0");
  // The factor is 1e-401, below the smallest double, so the product is zero.
  EXPECT_EQ(directives::size_value("2", directives::scale_factor("0." + std::string(400, '0') + "1")), "0px");
}

// The fewest digits that read back as the same double are printed, and without an exponent even
// for 1e300.
TEST(RstImageSizes, ShortestNumbers) {
  EXPECT_EQ(directives::shortest_number(0), "0");
  EXPECT_EQ(directives::shortest_number(100), "100");
  EXPECT_EQ(directives::shortest_number(0.5), "0.5");
  EXPECT_EQ(directives::shortest_number(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(directives::shortest_number(1e300), "1" + std::string(300, '0'));
  EXPECT_EQ(directives::shortest_number(1.25e-5), "0.0000125");
}

}  // namespace
}  // namespace velto_readers::rst
