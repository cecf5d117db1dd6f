#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/typst/parser.hpp"
#include "velto-readers/src/typst/typst.hpp"

namespace velto_readers::typst {
namespace {

namespace fs = std::filesystem;
namespace ast = velto_ast::ast;

// The document's blocks as text: paragraphs and headings by their text,
// other blocks by nothing, joined with " | ".
std::string text_of(const ast::Blocks& blocks) {
  std::string out;
  for (const auto& block : blocks) {
    std::string piece;
    if (const auto* p = std::get_if<ast::Para>(&block)) piece = ast::to_plain_text(p->content);
    if (const auto* p = std::get_if<ast::Plain>(&block)) piece = ast::to_plain_text(p->content);
    if (const auto* h = std::get_if<ast::Header>(&block)) piece = "= " + ast::to_plain_text(h->content);
    if (!out.empty()) out += " | ";
    out += piece;
  }
  return out;
}

// A fresh directory "root/" (made the reading's root) holding the files of
// the cases, beside "outside.typ".
class TypstFileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "typst-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    top_ = fs::canonical(pattern);
    root_ = top_ / "root";
    fs::create_directories(root_ / "sub");
    write(top_ / "outside.typ", "outside\n");
    write(root_ / "self.typ", "A #include \"self.typ\" #include \"./self.typ\" #include \"../root/self.typ\" end\n");
    write(root_ / "twice.typ", "T\n");
    write(root_ / "b.typ", "root b\n");
    write(root_ / "sub" / "a.typ", "sub a #include \"b.typ\"\n");
    write(root_ / "sub" / "b.typ", "sub b\n");
    write(root_ / "util.typ", "#let f(x) = x + 1\n#let v = 5\n#let hidden = outer\n");
    write(root_ / "bom.typ", "\xEF\xBB\xBF= T\r\nline one\r\nline two\r\n");
    for (int i = 0; i < 64; ++i) {
      write(root_ / ("n" + std::to_string(i) + ".typ"),
            "n" + std::to_string(i) + " #include \"n" + std::to_string(i + 1) + ".typ\"\n");
    }
    write(root_ / "n64.typ", "bottom\n");
  }
  void TearDown() override { fs::remove_all(top_); }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path top_;
  fs::path root_;
};

// The edge cases of files, read once with the root as the base directory
// (from elsewhere) and once as the working directory without one.
TEST_F(TypstFileTree, IncludeAndImportFromEitherRoot) {
  std::string nested;
  for (int i = 0; i < 64; ++i) nested += "n" + std::to_string(i) + " ";
  nested.pop_back();
  const std::pair<std::string, std::string> cases[] = {
      // A file including itself, under three spellings, is read once.
      {"#include \"self.typ\"", "A end"},
      {"#include \"twice.typ\"\n#include \"twice.typ\"", "T | T"},
      // The path is an operand with its postfix chain.
      {"#let names = (\"twice.typ\",)\n#include names.first()", "T"},
      // Paths in an included file are relative to its own directory.
      {"#include \"sub/a.typ\"", "sub a sub b"},
      {"#import \"util.typ\"\n#util.f(1) #util.v #f(1)", "2 5"},
      {"#import \"util.typ\": f\n#f(1) #repr(v)", "2 v"},
      {"#import \"util.typ\": f as g, v\n#g(1) #v #type(f(1))", "2 5 none"},
      {"#import \"util.typ\": *\n#f(1) #v", "2 5"},
      {"#import \"util.typ\" as u\n#u.f(1) #u.v", "2 5"},
      // The importing scope is invisible inside the imported file.
      {"#let outer = 7\n#import \"util.typ\": hidden\n#repr(hidden)", "outer"},
      {"#import sym: *\n#arrow.r #import calc: pi as p\n#p", "\u2192 3.141592653589793"},
      {"#import sym: arrow.r as a, alpha\n#a #alpha #import emoji\n#arrow", "\u2192 \u03b1"},
      {"#include \"bom.typ\"", "= T | line one line two"},
      // Files nest as deep as the bound of 64 allows, each one level below
      // its includer; past it a paragraph's code is read as text.
      {"#include \"n0.typ\"", nested + " #include \"n64.typ\""},
      {"#include \"../outside.typ\" #include \"" + (top_ / "outside.typ").string() + "\" in", "in"},
      {"#include \"" + (root_ / "twice.typ").string() + "\" #include \"sub/../b.typ\"", "T | root b"},
  };
  const fs::path here = fs::current_path();
  for (bool as_base : {true, false}) {
    velto_core::ReaderOptions options;
    if (as_base) {
      options.base_dir = root_.string();
    } else {
      fs::current_path(root_);
    }
    for (const auto& [source, expected] : cases) {
      auto doc = parse_document(source, options);
      ASSERT_TRUE(doc.has_value()) << source;
      EXPECT_EQ(text_of(doc->blocks), expected) << source << (as_base ? " (base directory)" : " (working directory)");
    }
    fs::current_path(here);
  }
}

// Paths that need not exist (an image's) are confined too: the part that
// exists is resolved, the rest normalised.
TEST_F(TypstFileTree, ConfinedPathsThatNeedNotExist) {
  fs::create_directory_symlink(top_, root_ / "up-link");
  const std::pair<std::string, const char*> cases[] = {
      {"missing.png", "missing.png"},
      {"sub/../missing.png", "missing.png"},
      {"none/../sub/x.png", "sub/x.png"},
      {(root_ / "b.typ").string(), "b.typ"},
      {"../x.png", nullptr},
      {"none/../../x.png", nullptr},
      {"up-link/x.png", nullptr},
      {"up-link/root/x.png", "x.png"},
      {(top_ / "x.png").string(), nullptr},
      {"", nullptr},
  };
  Parser parser(U"", root_.string());
  for (const auto& [path, resolved] : cases) {
    auto got = parser.confine_path(path, false);
    if (resolved == nullptr) {
      EXPECT_FALSE(got.has_value()) << path;
    } else {
      ASSERT_TRUE(got.has_value()) << path;
      EXPECT_EQ(*got, root_ / resolved) << path;
    }
  }
  EXPECT_FALSE(parser.confine_path("missing.png", true).has_value());
}

}  // namespace
}  // namespace velto_readers::typst
