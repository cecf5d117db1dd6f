/*
 * Checks the line-level helpers of the Org reader, then the reader as a whole on tiny inputs.
 * Footnote, drawer and entity lookups are called directly with accepted and refused spellings. The
 * last test drives the table code in its two steps, collecting rows and then building the block,
 * with a small padding allowance.
 */
#include "velto-readers/src/org/org.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-readers/src/org/drawers.hpp"
#include "velto-readers/src/org/entities.hpp"
#include "velto-readers/src/org/tables.hpp"

namespace velto_readers::org {
namespace {

// A definition starts in the first column with lower-case fn and a non-empty label free of blanks
// and colons. Blanks after the bracket are skipped but trailing ones stay, which is why the second
// case keeps two spaces after text.
TEST(OrgReader, FootnoteDefinitionLines) {
  struct Case {
    const char* line;
    const char* label;  // null: no definition
    const char* text;
  };
  const Case cases[] = {
      {"[fn:1] A note.", "1", "A note."},
      {"[fn:a_B-9]\t  text  ", "a_B-9", "text  "},
      {"[fn:x]", "x", ""},
      {" [fn:1] indented", nullptr, nullptr},
      {"[fn:] empty", nullptr, nullptr},
      {"[fn:a b] blank", nullptr, nullptr},
      {"[fn::inline]", nullptr, nullptr},
      {"[fn:x:y] two colons", nullptr, nullptr},
      {"[fn:1 unclosed", nullptr, nullptr},
      {"[FN:1] case", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto def = footnote_definition(c.line);
    // A null label marks a refused line; continuing here keeps the empty result from being
    // dereferenced below.
    if (!c.label) {
      EXPECT_FALSE(def) << c.line;
      continue;
    }
    ASSERT_TRUE(def) << c.line;
    EXPECT_EQ(def->label, c.label);
    EXPECT_EQ(def->text, c.text);
  }
}

// Blanks around the line are ignored, and end in either case tested is not an opener. The dropped
// names match without regard to case, as LogBook shows.
TEST(OrgReader, DrawerLines) {
  EXPECT_EQ(drawers::drawer_open("  :Name_1-@#%:  "), "Name_1-@#%");
  for (const char* line : {"::", ":end:", ":END:", ":a b:", ":a:b:", ":", ":a", "a:"})
    EXPECT_FALSE(drawers::drawer_open(line)) << line;
  EXPECT_TRUE(drawers::is_dropped_drawer("PROPERTIES"));
  EXPECT_TRUE(drawers::is_dropped_drawer("LogBook"));
  EXPECT_FALSE(drawers::is_dropped_drawer("notes"));
}

// Names match whole and by exact case: alp and alphas both miss alpha. The fixed count makes the
// test fail when an entry is added or lost.
TEST(OrgReader, EntityTable) {
  EXPECT_EQ(entities::entity_count(), 159u);
  EXPECT_EQ(entities::entity("alpha"), "\u03b1");
  EXPECT_EQ(entities::entity("Leftrightarrow"), "\u21d4");
  for (const char* name : {"", "x", "ALPHA", "alp", "alphas", "sup2", "frac12"})
    EXPECT_FALSE(entities::entity(name)) << name;
}

TEST(OrgReader, EveryInputGivesADocument) {
  const std::string inputs[] = {"", "\n", "*", "* ", ":", "[fn:1]", "[fn:", "\\", "$", "<<", "@@a:"};
  for (const std::string& in : inputs) EXPECT_TRUE(OrgReader().read(in, {})) << in;
}

TEST(OrgReader, PaddingStopsAtTheAllowance) {
  // Rows of 4, 1, 1, 1 and 1 cells with room for 5 padding cells: the first
  // short row takes 3, the next would need 3 more, so the allowance is
  // passed (which fails the read) and the rows keep their own cells.
  std::vector<std::string_view> lines = {"| a | b | c | d |", "| x |", "| y |", "| z |", "|"};
  tables::CollectedTable collected = tables::collect_table(lines, 0);
  // The lone bar on the fifth line still counts as a table row.
  ASSERT_EQ(collected.consumed, 5u);
  velto_core::Extensions ext;
  FootnoteMap notes;
  NoteCopies copies;
  keyword::Affiliated affiliated;
  tables::PadCells pad{5};
  auto block = tables::build_table(collected.rows, InlineContext{ext, notes, copies}, affiliated, pad);
  const auto& table = *std::get<velto_ast::ast::TableBlock>(block).table;
  std::vector<std::size_t> widths;
  for (const auto& row : table.bodies.at(0).body) widths.push_back(row.cells.size());
  EXPECT_EQ(widths, (std::vector<std::size_t>{4, 4, 1, 1, 1}));
  // 5 - 3 = 2 cells remain: the request for 3 that did not fit took nothing.
  EXPECT_EQ(pad.left, 2u);
  EXPECT_TRUE(pad.passed);
}

}  // namespace
}  // namespace velto_readers::org
