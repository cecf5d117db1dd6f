/*
 * Exercises the registry from three sides: glob matching, choosing a row for a name, and turning a
 * row's packed text into a grammar. Most of the tests fill the rows with tiny definitions named
 * after the row, so the name of the returned grammar shows which row won. The last test instead
 * takes a default-constructed registry and compares each loaded grammar with the shipped row at
 * the same index.
 */
#include "velto-highlight/src/registry.hpp"

#include <gtest/gtest.h>

#include "velto-highlight/tests/defs.hpp"

namespace {

using velto_highlight::registry::match_glob;
using velto_highlight::registry::Registry;
using velto_highlight::registry::ShippedDefinition;
using velto_highlight::registry::shipped_definitions;

// `?` and `[ab]` are plain characters here, case counts, and the whole name must match. `*` may
// match nothing, as ".zig" shows, and has to retry: in "a.md.x.md.html" the first ".md" is
// followed by ".x", so "*.md.html" fits only from the second one.
TEST(MatchGlob, Patterns) {
  struct Case {
    std::string_view pattern, name;
    bool expected;
  };
  for (auto [pattern, name, expected] : std::initializer_list<Case>{
           {"*.zig", "main.zig", true},
           {"*.zig", ".zig", true},
           {"*.zig", "main.zig.bak", false},
           {"*.md.html", "a.md.html", true},
           {"*.md.html", "a.md.x.md.html", true},
           {"a*b*c", "axxbyybc", true},
           {"a*b*c", "axxcyyb", false},
           {"*", "", true},
           {"", "", true},
           {"", "x", false},
           {"Dockerfile", "dockerfile", false},
           {"?.c", "a.c", false},
           {"[ab].c", "a.c", false},
       }) {
    EXPECT_EQ(match_glob(pattern, name), expected) << pattern << " " << name;
  }
}

// The shipped table, each row given a small definition of its own name, so
// that an answer shows which row was chosen.
Registry shipped_with_test_texts(std::vector<ShippedDefinition> extra = {}) {
  std::vector<ShippedDefinition> rows = shipped_definitions();
  // Only the text is replaced; short names, globs, priorities and hidden flags stay as shipped, so
  // lookups still run on the real table.
  for (auto& row : rows) row.data = test_defs::pack(test_defs::language(row.name, ""));
  for (auto& row : extra) rows.push_back(std::move(row));
  return Registry(std::move(rows));
}

std::string chosen(const Registry& r, std::string_view name) {
  auto g = r.resolve(name);
  return g ? (*g)->name : "(none)";
}

TEST(Registry, ShippedTableLookups) {
  Registry r = shipped_with_test_texts();
  struct Case {
    std::string_view asked, expected;
  };
  // Names are found in any letter case, globs are not. "ts" finds nothing because "*.ts" needs the
  // dot, and "csharp" and "fortran" find nothing although PriorityAndAliases resolves both once
  // rows with the short names "cs" and "for" exist.
  for (auto [asked, expected] : std::initializer_list<Case>{
           {"Zig", "Zig"},
           {"zig", "Zig"},
           {"ZIG", "Zig"},
           {"main.zig", "Zig"},
           {"ts", "(none)"},
           {"app.ts", "TypeScript"},
           {"Common Lisp", "Common Lisp"},
           {"commonlisp", "Common Lisp"},
           {"alert", "Alerts"},
           {"notes.txt", "(none)"},
           {"Dockerfile", "Dockerfile"},
           {"Containerfile", "(none)"},
           {"Cakefile", "(none)"},
           {"x.F90", "Fortran (Free Format)"},
           {"boot.s", "MIPS Assembler"},
           {"csharp", "(none)"},
           {"fortran", "(none)"},
           {"x.md.html", "Markdown"},
           {".zshrc", "Zsh"},
           {"", "(none)"},
       }) {
    EXPECT_EQ(chosen(r, asked), expected) << asked;
  }
  EXPECT_EQ(shipped_definitions().size(), 48u);
}

TEST(Registry, PriorityAndAliases) {
  auto row = [](std::string name, std::string short_name, std::vector<std::string> globs,
                std::int64_t priority, bool hidden = false) {
    return ShippedDefinition{name, short_name, std::move(globs),
                             test_defs::pack(test_defs::language(name, "")), priority, hidden};
  };
  // Three rows claim "*.x" with priorities 1, 5 and 99. The hidden 99 takes no part in glob
  // matching, so 5 wins, yet its short name still finds it.
  Registry r({row("Low", "low", {"*.x"}, 1), row("High", "high", {"*.x"}, 5),
              row("Later", "later", {"*.y"}, 2), row("Same", "same", {"*.y"}, 2),
              row("Hidden", "hid", {"*.x"}, 99, true), row("Sharp", "cs", {}, 0),
              row("Form", "for", {}, 0)});
  EXPECT_EQ(chosen(r, "a.x"), "High");
  EXPECT_EQ(chosen(r, "a.y"), "Same");  // equal priorities: the later row
  EXPECT_EQ(chosen(r, "hid"), "Hidden");
  EXPECT_EQ(chosen(r, "CSharp"), "Sharp");
  EXPECT_EQ(chosen(r, "Fortran"), "Form");
  // resolve_reference knows names only.
  EXPECT_FALSE(r.resolve_reference("a.x").has_value());
  EXPECT_FALSE(r.resolve_reference("csharp").has_value());
  ASSERT_TRUE(r.resolve_reference("HIGH").has_value());
  // Compares pointers, so both calls must hand out the same grammar object, not two equal ones.
  EXPECT_EQ(*r.resolve_reference("HIGH"), *r.resolve("a.x"));
}

TEST(Registry, SharesAndCachesGrammars) {
  Registry r = shipped_with_test_texts();
  auto a = r.resolve("zig"), b = r.resolve("main.zig"), c = r.resolve("zig");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(a->get(), c->get());
  // Counted from 0, row 46 must be Zig; a row inserted before it shifts this index and changes the
  // expected size of 48 above.
  EXPECT_EQ(a->get(), r.load(46).get());
  EXPECT_EQ(r.resolve_reference("Zig")->get(), a->get());
  // Asked twice so that a repeated miss must give the same answer as the first.
  EXPECT_FALSE(r.is_known("nothing"));
  EXPECT_FALSE(r.is_known("nothing"));
  EXPECT_TRUE(r.is_known("rust"));
}

TEST(Registry, UnreadableRowIsEmptyGrammar) {
  // Four ways for a text to fail: bytes that do not unpack, mismatched tags, invalid UTF-8 and no
  // data. The row still resolves, but to an empty grammar.
  Registry r({{"Broken", "broken", {}, "not deflate at all \xff\xff", 0, false},
              {"BadXml", "badxml", {}, test_defs::pack("<language><x></language>"), 0, false},
              {"BadUtf8", "badutf8", {}, test_defs::pack("<language name=\"\xff\"/>"), 0, false},
              {"Empty", "empty", {}, "", 0, false}});
  for (std::string_view name : {"broken", "badxml", "badutf8", "empty"}) {
    auto g = r.resolve(name);
    ASSERT_TRUE(g.has_value()) << name;
    EXPECT_EQ(**g, velto_highlight::grammar::Grammar{}) << name;
  }
  // An index past the four rows gives the empty grammar too.
  EXPECT_EQ(*r.load(99), velto_highlight::grammar::Grammar{});
}

// Every row ships its packed text, and the text agrees with its row.
TEST(Registry, ShippedTextsAgreeWithTheirRows) {
  Registry r;
  const auto& rows = shipped_definitions();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Checked first because a row without data loads as an empty grammar, and the comparisons
    // below would then fail without naming the cause.
    EXPECT_FALSE(rows[i].data.empty()) << rows[i].name << " is not packed";
    auto g = r.load(i);
    EXPECT_EQ(g->name, rows[i].name) << i;
    EXPECT_EQ(g->priority, rows[i].priority) << i;
    EXPECT_EQ(g->hidden, rows[i].hidden) << i;
    EXPECT_EQ(g->extensions, rows[i].globs) << i;
    EXPECT_FALSE(g->contexts.empty()) << i;
  }
}

}  // namespace
