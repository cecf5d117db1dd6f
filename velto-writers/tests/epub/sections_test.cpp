/*
 * Checks how a flat list of blocks becomes chapter files with working links. Headings are first
 * nested into section Divs with unique ids, and the sections are then cut into chapters at a
 * chosen level and given file names. After that, the ids found in each chapter are recorded in a
 * shared map, which link rewriting reads, so recording has to come before rewriting. Outlines in a
 * short text form stand in for the nested trees in most section tests.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/epub/chapters.hpp"
#include "velto-writers/src/epub/sections.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub {
namespace {

using html::testing::blocks;
using html::testing::inlines;
using html::testing::para;
using html::testing::words;
using sections::make_sections;
using sections::split_chapters;

ast::Block header(std::int64_t level, std::string_view text, std::string id = "") {
  return ast::Header{level, ast::Attr{std::move(id), {}, {}}, words(text)};
}

// Expects a Div and throws std::bad_variant_access for another block type. The reference points
// into the block, which must outlive it.
const ast::Div& div_of(const ast::Block& b) { return std::get<ast::Div>(b.variant()); }

// Section identifiers and levels of a sectioned list, depth first:
// "id:level" with nested sections in brackets.
std::string outline(const ast::Blocks& list) {
  std::string out;
  for (const auto& b : list) {
    const auto* d = std::get_if<ast::Div>(&b.variant());
    if (d == nullptr) {
      out += "* ";
      continue;
    }
    // Relies on the class order of a section, "section" first and the level second. Cutting the
    // five letters of "level" turns "level2" into "2" and "level-1" into "-1".
    out += d->attr->identifier + ":" + d->attr->classes.at(1).substr(5);
    // Skips the section's own heading, which comes first in its content, so a section with a
    // heading alone prints no brackets.
    ast::Blocks inner(d->content.begin() + 1, d->content.end());
    if (!inner.empty()) out += "[" + outline(inner) + "]";
    out += " ";
  }
  return out;
}

TEST(EpubSections, NestingAndIdentifiers) {
  // A heading closes the open sections of the same or a deeper level: after levels 1 and 3, a
  // level 2 ends the 3 and becomes its sibling under the 1. Generated ids get a number when taken,
  // and a text without letters falls back to "section". Ids given in the document are reserved
  // beforehand, which is why a span named "intro" at the end pushes the earlier heading to
  // "intro-1". Given ids are kept even when they repeat.
  struct Case {
    const char* name;
    ast::Blocks doc;
    std::string expected;
  } cases[] = {
      {"level 2 ends at level 1", blocks(header(2, "A"), header(1, "B"), para("x")),
       "a:2 b:1[* ] "},
      {"level 3 directly under level 1", blocks(header(1, "A"), header(3, "B"), header(2, "C")),
       "a:1[b:3 c:2 ] "},
      {"duplicate slugs numbered", blocks(header(1, "Intro"), header(1, "Intro")),
       "intro:1 intro-1:1 "},
      {"empty slug", blocks(header(1, "123"), header(1, "456")), "section:1 section-1:1 "},
      {"explicit ids reserved, even later on a span",
       blocks(header(1, "Intro"),
              ast::Para{inlines(ast::Span{ast::Attr{"intro", {}, {}}, words("s")})}),
       "intro-1:1[* ] "},
      {"explicit duplicate kept", blocks(header(1, "A", "x"), header(1, "B", "x")), "x:1 x:1 "},
      {"negative level keeps its sign", blocks(header(-1, "A")), "a:-1 "},
      {"blocks before the first heading", blocks(para("p"), header(1, "A")),
       "section:1[* ] a:1 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outline(make_sections(c.doc, {})), c.expected) << c.name;
  }
}

// The id moves from the heading to the container, because leaving it on both would put the same id
// in the page twice. Classes and key-value pairs are kept on both, and in the container they
// follow the two section classes.
TEST(EpubSections, ContainerShape) {
  ast::Block h = ast::Header{2, ast::Attr{"h", {"c1"}, {{"k", "v"}}}, words("T")};
  auto out = make_sections(blocks(h, para("x")), {});
  ASSERT_EQ(out.size(), 1u);
  const auto& d = div_of(out[0]);
  EXPECT_EQ(*d.attr, (ast::Attr{"h", {"section", "level2", "c1"}, {{"k", "v"}}}));
  ASSERT_EQ(d.content.size(), 2u);
  EXPECT_EQ(d.content[0], ast::Block(ast::Header{2, ast::Attr{"", {"c1"}, {{"k", "v"}}},
                                                 words("T")}));
}

TEST(EpubSections, SyntheticSectionAndEmptyDocuments) {
  // No heading: one unnumbered section headed by the title.
  auto out = make_sections(blocks(para("x")), words("My Book"));
  ASSERT_EQ(out.size(), 1u);
  const auto& d = div_of(out[0]);
  EXPECT_EQ(*d.attr, (ast::Attr{"my-book", {"section", "level1", "unnumbered"}, {}}));
  EXPECT_EQ(d.content[0],
            ast::Block(ast::Header{1, ast::Attr{"", {"unnumbered"}, {}}, words("My Book")}));
  EXPECT_EQ(d.content[1], para("x"));

  // Nothing in and no title gives nothing out, but a title alone is enough to create a section
  // that holds just its heading.
  EXPECT_TRUE(make_sections({}, {}).empty());
  auto titled = make_sections({}, words("T"));
  ASSERT_EQ(titled.size(), 1u);
  EXPECT_EQ(div_of(titled[0]).content.size(), 1u);

  // No title: a heading without inlines and the identifier "section".
  auto untitled = make_sections(blocks(para("x")), {});
  EXPECT_EQ(div_of(untitled[0]).attr->identifier, "section");
  EXPECT_TRUE(std::get<ast::Header>(div_of(untitled[0]).content[0].variant()).content.empty());
}

// Level 0 acts like level 1, so top-level sections are split in either case. At level 2 the
// subsections leave their parent and follow it as chapters of their own: a keeps its heading and
// the intro paragraph, then come b and c, then d.
TEST(EpubSections, SplitChapters) {
  auto doc = blocks(header(1, "A"), para("intro"), header(2, "B"), para("b"), header(2, "C"),
                    header(1, "D"));
  struct Case {
    std::int64_t level;
    std::vector<std::string> outlines;
  } cases[] = {
      {0, {"a:1[* b:2[* ] c:2 ] ", "d:1 "}},
      {1, {"a:1[* b:2[* ] c:2 ] ", "d:1 "}},
      {2, {"a:1[* ] ", "b:2[* ] ", "c:2 ", "d:1 "}},
  };
  for (const auto& c : cases) {
    auto chapters = split_chapters(make_sections(doc, {}), c.level);
    std::vector<std::string> got;
    for (const auto& ch : chapters) got.push_back(outline(ch));
    EXPECT_EQ(got, c.outlines) << c.level;
  }
}

TEST(EpubSections, DeepHeadingLadderDoesNotExhaustTheStack) {
  ast::Blocks doc;
  // Each heading is one level deeper than the last, which nests 100000 sections in a single one.
  // The equal texts also force that many numbered ids.
  for (int i = 1; i <= 100000; ++i) doc.push_back(header(i, "h"));
  auto out = make_sections(doc, {});
  ASSERT_EQ(out.size(), 1u);
  // Splitting at the deepest level must take the tree apart into one chapter per heading, again
  // without a call per level.
  EXPECT_EQ(split_chapters(std::move(out), 100000).size(), 100000u);
}

// Numbers start at 1 and are padded to at least three digits, so index 998 gives "ch999" and index
// 999 grows to "ch1000" instead of being cut.
TEST(EpubChapters, FileNamesAndItemIds) {
  std::vector<ast::Blocks> lists(1000);
  auto chapters = build_chapter_files(std::move(lists));
  EXPECT_EQ(chapters[0].file_name, "ch001.xhtml");
  EXPECT_EQ(chapters[0].id, "ch001_xhtml");
  EXPECT_EQ(chapters[998].file_name, "ch999.xhtml");
  EXPECT_EQ(chapters[999].file_name, "ch1000.xhtml");

  // XML ids may not start with a digit or a hyphen, so such names get an underscore in front, and
  // an empty name becomes one. Replacement works per character, not per byte: the two-byte é turns
  // into a single underscore.
  struct Case {
    std::string in, out;
  } cases[] = {{"ch001.xhtml", "ch001_xhtml"}, {"file0.png", "file0_png"},
               {"1font.otf", "_1font_otf"},    {"", "_"},
               {"_a-b", "_a-b"},               {"-x", "_-x"},
               {"\xc3\xa9t\xc3\xa9.png", "_t__png"}};
  for (const auto& c : cases) EXPECT_EQ(item_id_for(c.in), c.out) << c.in;
}

TEST(EpubChapters, IdentifiersAndInternalLinks) {
  auto span = [](std::string id) {
    return ast::Para{inlines(ast::Span{ast::Attr{std::move(id), {}, {}}, {}})};
  };
  ast::Table table;
  table.caption.blocks = blocks(span("cap"));
  table.head.rows.push_back(ast::Row{{}, {ast::Cell{{}, {}, 1, 1, blocks(span("cell"))}}});
  table.attr.identifier = "tbl";  // the table's own identifier is not visited

  IdFiles ids;
  // The span "x" occurs in both calls, and the map keeps the first file, ch002.xhtml. Captions and
  // table cells are searched too.
  record_ids(blocks(span("x"), ast::Block(ast::TableBlock{table})), "ch002.xhtml", ids);
  // A note's content is recorded under the file whose paragraph contains it.
  record_ids(blocks(span("x"), ast::Block(ast::CodeBlock{ast::Attr{"code", {}, {}}, ""}),
                    ast::Para{inlines(ast::Note{blocks(span("in-note"))})}),
             "ch005.xhtml", ids);
  EXPECT_EQ(ids, (IdFiles{{"cap", "ch002.xhtml"},
                          {"cell", "ch002.xhtml"},
                          {"code", "ch005.xhtml"},
                          {"in-note", "ch005.xhtml"},
                          {"x", "ch002.xhtml"}}));

  // A link changes when it starts with "#" and its id is in the map; the file name then goes in
  // front and the fragment stays. Unknown ids, a lone "#" and links that name a file are left as
  // they are, even "other.html#x", whose fragment is a known id.
  struct Case {
    std::string in, out;
  } cases[] = {{"#x", "ch002.xhtml#x"},
               {"#code", "ch005.xhtml#code"},
               {"#missing", "#missing"},
               {"#", "#"},
               {"", ""},
               {"x", "x"},
               {"other.html#x", "other.html#x"}};
  for (const auto& c : cases) {
    ast::Target t{c.in, "title"};
    rewrite_internal_links(t, ids);
    EXPECT_EQ(t.url, c.out) << c.in;
    EXPECT_EQ(t.title, "title");
  }
}

}  // namespace
}  // namespace velto_writers::epub
