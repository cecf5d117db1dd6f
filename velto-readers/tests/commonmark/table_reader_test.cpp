// Tables read through the whole reader: block pass, captions, resolution.
#include <charconv>
#include <string>
#include <vector>

#include "velto-readers/src/commonmark/fragment.hpp"
#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace cm_test {
namespace {

using Strs = std::vector<std::string>;

std::string list(const Strs& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return "[" + out + "]";
}
const std::string kNoAttr = attr();
std::string PL(std::string inlines) { return "{\"t\":\"Plain\",\"c\":[" + inlines + "]}"; }
std::string PA(std::string inlines) { return "{\"t\":\"Para\",\"c\":[" + inlines + "]}"; }
std::string cell(Strs blocks) {
  return "[" + kNoAttr + ",{\"t\":\"AlignDefault\"},1,1," + list(blocks) + "]";
}
std::string row(Strs cells) { return "[" + kNoAttr + "," + list(cells) + "]"; }
// A row of cells that each hold one Plain of a single word (or nothing).
std::string words(Strs texts) {
  Strs cells;
  for (const auto& t : texts) cells.push_back(t.empty() ? cell({}) : cell({PL(S(t))}));
  return row(cells);
}
std::string number(double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}
std::string col(std::string_view align, double width = 0) {
  std::string w = width == 0 ? "{\"t\":\"ColWidthDefault\"}"
                             : "{\"t\":\"ColWidth\",\"c\":" + number(width) + "}";
  return "[{\"t\":\"Align" + std::string(align) + "\"}," + w + "]";
}
struct TableJ {
  Strs cols;
  Strs head;
  Strs body;
  Strs foot = {};
  Strs caption = {};
  std::string a = kNoAttr;
};
std::string table(const TableJ& t) {
  return "{\"t\":\"Table\",\"c\":[" + t.a + ",[null," + list(t.caption) + "]," + list(t.cols) + ",[" +
         kNoAttr + "," + list(t.head) + "],[[" + kNoAttr + ",0,[]," + list(t.body) + "]],[" + kNoAttr +
         "," + list(t.foot) + "]]}";
}

Extensions tables() {
  Extensions e;
  for (auto x : {Extension::PipeTables, Extension::GridTables, Extension::SimpleTables,
                 Extension::MultilineTables, Extension::TableCaptions, Extension::TableAttributes})
    e.set(x);
  return e;
}

struct Case {
  const char* md;
  std::string expected;
};

void check(const std::vector<Case>& cases, Extensions ext = tables(), bool greedy = false) {
  for (const auto& c : cases) EXPECT_EQ(blocks_json(c.md, ext, greedy), "[" + c.expected + "]") << c.md;
}

TEST(MarkdownTables, Pipe) {
  check({
      // A body line without a bar continues the table too; short rows are
      // padded.
      {"a | b\n-|:-\n1 | *2*\n3 |\n4\n",
       table({{col("Default"), col("Left")},
              {words({"a", "b"})},
              {row({cell({PL(S("1"))}), cell({PL(E("[" + S("2") + "]"))})}), words({"3", ""}),
               words({"4", ""})}})},
      // Empty header cells still make a head row; cut extra body cells.
      {"| |\n|-|\n| x | y |\n", table({{col("Default")}, {words({""})}, {words({"x"})}})},
      // A one-line line block becomes the header of a table.
      {"| a | b |\n|---|--:|\n", table({{col("Default"), col("Right")}, {words({"a", "b"})}, {}})},
      // A line that is no row ends the table.
      {"a | b\n-|-\n# H\n", table({{col("Default"), col("Default")}, {words({"a", "b"})}, {}}) +
                                ",{\"t\":\"Header\",\"c\":[1," + attr() + ",[" + S("H") + "]]}"},
      {"a\n-|-\n", PA(join({S("a"), "{\"t\":\"SoftBreak\"}", S("-|-")}))},
  });
}

TEST(MarkdownTables, Captions) {
  std::string t = table({{col("Default")}, {words({"a"})}, {}});
  auto with = [](std::string caption, std::string a = kNoAttr) {
    return table({{col("Default")}, {words({"a"})}, {}, {}, {caption}, a});
  };
  check({
      {"a |\n-|\n\nTable: The cap {#tab .w}\n", with(PL(join({S("The"), "{\"t\":\"Space\"}", S("cap")})), attr("tab", "[\"w\"]"))},
      {": Before\n\na |\n-|\n", with(PL(S("Before")))},
      // Between two tables: the one before takes it.
      {"a |\n-|\n\n: c\n\na |\n-|\n", with(PL(S("c"))) + "," + t},
      // A second caption for the same table stays a paragraph.
      {"a |\n-|\n\n: c\n\n: d\n", with(PL(S("c"))) + "," + PA(join({S(":"), "{\"t\":\"Space\"}", S("d")}))},
      // An empty caption is taken and yields a caption without blocks.
      {"a |\n-|\n\nTable:\n", t},
  });
}

TEST(MarkdownTables, InsideContainersAndNextToDefinitions) {
  Extensions ext = tables();
  ext.set(Extension::DefinitionLists);
  check({
      // A table paragraph is no definition term, so ": ..." is its caption.
      {"a |\n-|\n: Cap\n", table({{col("Default")}, {words({"a"})}, {}, {}, {PL(S("Cap"))}})},
      {"> +---+\n> | a |\n> +---+\n",
       "{\"t\":\"BlockQuote\",\"c\":[" + table({{col("Default", 4.0 / 72)}, {}, {words({"a"})}}) + "]}"},
  }, ext);
}

TEST(MarkdownTables, Grid) {
  check({
      {"+---+-----+\n| a | b   |\n+===+:===:+\n| 1 | - x |\n+---+-----+\n",
       table({{col("Default", 4.0 / 72), col("Center", 6.0 / 72)},
              {words({"a", "b"})},
              {row({cell({PL(S("1"))}), cell({"{\"t\":\"BulletList\",\"c\":[[" + PL(S("x")) + "]]}"})})}})},
      // A blank line inside a cell keeps paragraphs; a foot section.
      {"+-----+\n| a   |\n|     |\n| b   |\n+=====+\n| f   |\n+=====+\n",
       table({{col("Default", 6.0 / 72)}, {row({cell({PA(S("a")), PA(S("b"))})})}, {}, {words({"f"})}})},
      // A reference inside a cell sees only the cell's definitions.
      {"+--------+\n| [x]    |\n+--------+\n\n[x]: /u\n",
       table({{col("Default", 9.0 / 72)}, {}, {row({cell({PL(join({S("[x]")}))})})}})},
  });
}

TEST(MarkdownTables, SimpleAndMultiline) {
  check({
      {"  A   B\n---  ---\n  1   2\n",
       table({{col("Right"), col("Center")}, {words({"A", "B"})}, {words({"1", "2"})}})},
      // Headerless; the closing line ends it and the rest is read again.
      {"---  ---\n1    2\n---  ---\nafter\n",
       table({{col("Left"), col("Left")}, {}, {words({"1", "2"})}}) + "," + PA(S("after"))},
      {"-----  ---\nHead   Tw\n-----  ---\nx      y\n       z\n\nw\n-----  ---\n",
       table({{col("Left", 7.0 / 72), col("Left", 4.0 / 72)},
              {words({"Head", "Tw"})},
              {row({cell({PL(S("x"))}), cell({PL(join({S("y"), "{\"t\":\"SoftBreak\"}", S("z")}))})}),
               words({"w", ""})}})},
      // Not a table: a lone rule-like line becomes a rule, the rest is read again.
      {"-----  ---\nx\n\ny\n", "{\"t\":\"HorizontalRule\"}," + PA(S("x")) + "," + PA(S("y"))},
      {"--\nx\n\ny\n", PA(S("--")) + "," + PA(S("x")) + "," + PA(S("y"))},
      // A table that its quote ends before it settles keeps its text.
      {"> ----\n> x\n\nfoo\n", "{\"t\":\"BlockQuote\",\"c\":[" +
                                        PA(join({S("----"), "{\"t\":\"SoftBreak\"}", S("x")})) + "]}," + PA(S("foo"))},
  });
}

TEST(MarkdownTables, CellFragments) {
  using velto_readers::commonmark::parse_table_cell;
  Extensions none;
  EXPECT_TRUE(parse_table_cell("", true, none, false).empty());
  EXPECT_TRUE(parse_table_cell("   ", true, none, false).empty());
  EXPECT_EQ(parse_table_cell("a b", true, none, false), blocks({plain("a b")}));
  EXPECT_EQ(parse_table_cell("a b", false, none, false), blocks({para("a b")}));
  // Only top-level paragraphs turn plain.
  EXPECT_EQ(parse_table_cell("> q", true, none, false),
            blocks({ast::BlockQuote{blocks({para("q")})}}));
}

}  // namespace
}  // namespace cm_test
