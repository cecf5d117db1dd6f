/*
 * Feeds small documents to PlainWriter and compares the text with literal strings. The helpers
 * paste JSON together, render decodes and writes it with a new writer, and run compares each row
 * of a table under its name. Further builders before the table tests add cells, rows and column
 * specifications. Where the output is too large or not fixed, the tests look at its start, count
 * characters or expect the budget's error, which render returns as text. The math test takes its
 * expected text from the engine, and skips when there is none.
 */
#include "velto-writers/src/plain/plain.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/plain/state.hpp"

namespace velto_writers::plain {
namespace {

// JSON builders for the documents of the tables below.
using J = std::string;
J list(std::initializer_list<J> items) {
  J out = "[";
  for (const J& i : items) out += (out.size() > 1 ? "," : "") + i;
  return out + "]";
}
J S(const J& text) { return R"({"t":"Str","c":")" + text + R"("})"; }
const J sp = R"({"t":"Space"})";
const J soft = R"({"t":"SoftBreak"})";
J tag(const J& t, const J& c) { return R"({"t":")" + t + R"(","c":)" + c + "}"; }
J words(const J& text) {  // "a b c" as Str and Space
  // Splits at single spaces, so "a  b" gives an empty Str between two Spaces and both spaces reach
  // the writer. An empty text gives one empty Str, not an empty array.
  J out = "[";
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(' ', from);
    if (from > 0) out += "," + sp + ",";
    out += S(text.substr(from, at == J::npos ? J::npos : at - from));
    if (at == J::npos) break;
    from = at + 1;
  }
  return out + "]";
}
J para(const J& inlines) { return tag("Para", inlines); }
J plain(const J& inlines) { return tag("Plain", inlines); }
const J rule = R"({"t":"HorizontalRule"})";
const J attr0 = R"(["",[],[]])";
J quote(const J& blocks) { return tag("BlockQuote", blocks); }
J bullets(std::initializer_list<J> items) { return tag("BulletList", list(items)); }
J ordered(long start, const J& style, std::initializer_list<J> items) {
  return tag("OrderedList", "[[" + std::to_string(start) + R"(,{"t":")" + style +
                                R"("},{"t":"Period"}],)" + list(items) + "]");
}
J note(const J& blocks) { return tag("Note", blocks); }
J math(bool display, const J& tex) {
  return tag("Math", R"([{"t":")" + J(display ? "DisplayMath" : "InlineMath") + R"("},")" + tex + R"("])");
}

// Unlike a single block, which has to be wrapped in list first, blocks must already be a JSON
// array. Decoding and writing errors come back as text, so they show up in the caller's
// comparison.
std::string render(const J& blocks, velto_core::WriterOptions options = {}) {
  auto doc = velto_ast::codec::from_json(R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":)" +
                                         blocks + "}");
  EXPECT_TRUE(doc) << doc.error().message() << "\n" << blocks;
  if (!doc) return "bad json";
  auto out = PlainWriter().write(*doc, options);
  if (!out) return "error: " + out.error().message();
  return *out;
}

velto_core::WriterOptions with_columns(std::size_t columns) {
  velto_core::WriterOptions o;
  o.columns = columns;
  return o;
}
velto_core::WriterOptions with_wrap(velto_core::WrapMode mode, std::size_t columns = 72) {
  velto_core::WriterOptions o = with_columns(columns);
  o.wrap = mode;
  return o;
}
velto_core::WriterOptions smart_on() {
  velto_core::WriterOptions o;
  o.extensions.set(velto_core::Extension::Smart);
  return o;
}

struct Case {
  const char* name;
  J blocks;
  std::string expected;
  velto_core::WriterOptions options = {};
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(render(c.blocks, c.options), c.expected) << c.name;
}

std::string dashes(std::size_t n) { return std::string(n, '-'); }

TEST(PlainWriter, RulesAndBlockJoining) {
  // A rule fills what the indent leaves of 72 columns: 70 in a quote or bullet, and 68 after "1.
  // ". With 0 columns nothing is left of it. A raw html block is dropped but still changes the
  // joining: Plain and Para around it are one line feed apart, while direct neighbours get a blank
  // line.
  run({
      {"empty", "[]", ""},
      {"top-level rule", list({rule}), dashes(72)},
      {"rule in a quote", list({quote(list({rule}))}), "  " + dashes(70)},
      {"rule in a bullet", list({bullets({list({rule})})}), "- " + dashes(70)},
      {"rule in an ordered item", list({ordered(1, "Decimal", {list({rule})})}), "1.  " + dashes(68)},
      {"columns 0", list({para(words("a b")), rule}), "a\nb", with_columns(0)},
      {"raw block dropped between Plain and Para",
       list({plain(words("a")), tag("RawBlock", R"(["html","<b>"])"), para(words("b"))}), "a\nb"},
      {"Plain then Para", list({plain(words("a")), para(words("b"))}), "a\n\nb"},
      {"raw plain kept", list({tag("RawBlock", R"(["PLAIN","raw\n"])")}), "raw"},
      {"code block", list({tag("CodeBlock", "[" + attr0 + R"(,"a\n\nb\n"])")}), "    a\n\n    b"},
      {"header", list({tag("Header", "[1," + attr0 + "," + words("A long header") + "]")}),
       "A long header"},
      {"line block",
       list({tag("LineBlock", "[" + words("a  b") + "," + words("c") + "]")}), "a  b\nc"},
      {"div", list({tag("Div", "[" + attr0 + "," + list({para(words("x"))}) + "]")}), "x"},
  });
}

TEST(PlainWriter, WrapModes) {
  // At 8 columns "aaa bbb" takes 7 and ccc would make it 11, so the line breaks there. In Auto and
  // None the soft break is only a space. Preserve breaks at it and nowhere else, even though 7
  // columns are over the limit of 4.
  const J text = list({para("[" + S("aaa") + "," + sp + "," + S("bbb") + "," + soft + "," + S("ccc") +
                            "," + sp + "," + S("ddd") + "]")});
  run({
      {"auto", text, "aaa bbb\nccc ddd", with_wrap(velto_core::WrapMode::Auto, 8)},
      {"auto, soft break a space", text, "aaa bbb ccc ddd", with_wrap(velto_core::WrapMode::Auto)},
      {"none", text, "aaa bbb ccc ddd", with_wrap(velto_core::WrapMode::None, 4)},
      {"preserve", text, "aaa bbb\nccc ddd", with_wrap(velto_core::WrapMode::Preserve, 4)},
  });
}

TEST(PlainWriter, Lists) {
  // The first block of each item decides the spacing: one Para in that place sets the items apart,
  // while a Para further down does not. Markers are padded to 4 columns, so "9.  " and "10. " line
  // up, and "100. " simply runs longer. Roman 4000 falls back to decimal digits. A definition
  // follows its term after a blank line if it starts with a Para, and an empty one leaves just its
  // indent.
  run({
      {"tight", list({bullets({list({plain(words("a"))}), list({plain(words("b"))})})}), "- a\n- b"},
      {"loose", list({bullets({list({plain(words("a"))}), list({para(words("b"))})})}), "- a\n\n- b"},
      {"looseness from first blocks only",
       list({bullets({list({plain(words("a")), para(words("p"))}), list({plain(words("b"))})})}),
       "- a\n  p\n- b"},
      {"empty item", list({bullets({"[]"})}), "- "},
      {"markers 9 and 10",
       list({ordered(9, "Decimal", {list({plain(words("a"))}), list({plain(words("b"))})})}),
       "9.  a\n10. b"},
      {"marker 100", list({ordered(100, "Decimal", {list({plain(words("a"))})})}), "100. a"},
      {"roman 4000", list({ordered(4000, "UpperRoman", {list({plain(words("a"))})})}), "4000. a"},
      {"roman 4", list({ordered(4, "LowerRoman", {list({plain(words("a"))})})}), "iv. a"},
      {"definition after one line feed",
       list({tag("DefinitionList", "[[" + words("Term") + ",[" + list({plain(words("def"))}) + "]]]")}),
       "Term\n  def"},
      {"definition after a blank line",
       list({tag("DefinitionList",
                 "[[" + words("Term") + ",[" + list({para(words("def"))}) + ",[]]]]")}),
       "Term\n\n  def\n\n  "},
  });
}

TEST(PlainWriter, Notes) {
  // Notes come after the text, and a note inside a note gets the next number and its own entry. At
  // 8 columns the label counts for the first line only: "[1] aaa" takes 7, so bbb moves down, and
  // "bbb ccc" then fits without an indent. Code starts below its label, which keeps its 4-space
  // indent whole.
  run({
      {"two notes", list({para("[" + S("a") + "," + note(list({para(words("one"))})) + "," + sp + "," + S("b") +
                               "," + note(list({para(words("two"))})) + "]")}),
       "a[1] b[2]\n\n[1] one\n\n[2] two"},
      {"note in a note",
       list({para("[" + S("a") + "," + note(list({para("[" + S("outer") + "," +
                                                       note(list({para(words("inner"))})) + "]")})) +
                  "]")}),
       "a[1]\n\n[1] outer[2]\n\n[2] inner"},
      {"offset first line",
       list({para("[" + S("a") + "," + note(list({para(words("aaa bbb ccc"))})) + "]")}),
       "a[1]\n\n[1] aaa\nbbb ccc", with_columns(8)},
      {"note led by code",
       list({para("[" + S("a") + "," + note(list({tag("CodeBlock", "[" + attr0 + R"(,"x"])")})) + "]")}),
       "a[1]\n\n[1]\n    x"},
      {"empty note", list({para("[" + S("a") + "," + note("[]") + "]")}), "a[1]\n\n[1]"},
  });
}

TEST(PlainWriter, Inlines) {
  // The text differs from the target, so this link is no autolink and only its text is expected.
  const J link_to = [] {
    return tag("Link", "[" + attr0 + "," + words("text") + R"(,["http://x.y/",""]])");
  }();
  // Scripts use Unicode forms only if the whole content has one the writer accepts. The subscript
  // minus sign is refused, so the 1 next to it stays plain too, in _(...). With Smart on, an em
  // dash and an en dash give 3 + 2 = 5 hyphens, and curly quotes become straight ones. A ! right
  // before a link is escaped, since the two together would read as an image in Markdown.
  run({
      {"subscript", list({plain("[" + S("H") + "," + tag("Subscript", words("2")) + "," + S("O") + "]")}),
       "H\u2082O"},
      {"superscript letters refused", list({plain("[" + tag("Superscript", words("n")) + "]")}), "^(n)"},
      {"subscript minus sign refused",
       list({plain("[" + tag("Subscript", "[" + S("\u22121") + "]") + "]")}), "_(\u22121)"},
      {"superscript minus sign", list({plain("[" + tag("Superscript", "[" + S("\u22121") + "]") + "]")}),
       "\u207B\u00B9"},
      {"script with space", list({plain("[" + tag("Superscript", words("1 2")) + "]")}),
       "\u00B9 \u00B2"},
      {"strikeout", list({plain("[" + tag("Strikeout", words("a b")) + "]")}), "~~a b~~"},
      {"small caps", list({plain("[" + tag("SmallCaps", words("stra\u00dfe x")) + "]")}), "STRASSE X"},
      {"quotes", list({plain("[" + tag("Quoted", R"([{"t":"DoubleQuote"},)" + words("q") + "]") + "," +
                            tag("Quoted", R"([{"t":"SingleQuote"},)" + words("s") + "]") + "," +
                            S("\u2014") + "]")}),
       "\u201Cq\u201D\u2018s\u2019\u2014"},
      {"quotes, smart",
       list({plain("[" + tag("Quoted", R"([{"t":"DoubleQuote"},)" + words("q") + "]") + "," +
                   tag("Quoted", R"([{"t":"SingleQuote"},)" + words("s") + "]") + "," +
                   S("\u2014\u2013\u2026\u201C\u2019") + "]")}),
       "\"q\"'s'-----...\"'", smart_on()},
      {"! before a link", list({plain("[" + S("Hey!") + "," + link_to + "]")}), "Hey\\!text"},
      {"! before a link, smart", list({plain("[" + S("\u2014!") + "," + link_to + "]")}), "\u2014\\!text",
       smart_on()},
      {"autolink", list({plain("[" + tag("Link", "[" + attr0 + "," + "[" + S("http://x.y/") + "]" +
                                                    R"(,["http://x.y/",""]])") + "]")}),
       "http://x.y/"},
      {"autolink escaped", list({plain("[" + tag("Link", "[" + attr0 + "," + "[" + S("http://x.y/a b") + "]" +
                                                           R"(,["http://x.y/a%20b",""]])") + "]")}),
       "http://x.y/a%20b"},
      {"image", list({plain("[" + tag("Image", "[" + attr0 + "," + words("desc") + R"(,["i.png","t"]])") + "]")}),
       "[desc]"},
      {"image repeating its URL",
       list({plain("[" + tag("Image", "[" + attr0 + "," + words("i.png") + R"(,["i.png",""]])") + "]")}),
       "[]"},
      {"code never breaks", list({para("[" + S("a") + "," + sp + "," + tag("Code", "[" + attr0 + R"(,"b c d"])") + "]")}),
       "a\nb c d", with_columns(3)},
      {"raw inline", list({plain("[" + tag("RawInline", R"(["plain","*"])") + "," +
                                 tag("RawInline", R"(["html","<i>"])") + "]")}),
       "*"},
  });
}

// TeX without a text form (here: it does not parse) stays TeX.
TEST(PlainWriter, Math) {
  // Inline TeX loses its outer spaces. Display math gets a line feed only on a side where other
  // text stands, so none follows it at the end of a paragraph. Leading a quote it leaves an
  // indented empty line above, but at the top of the document no such line remains.
  run({
      {"inline fallback", list({plain("[" + math(false, " x^{ ") + "]")}), "$x^{$"},
      {"display in a paragraph", list({para("[" + S("a") + "," + math(true, "y^{") + "," + S("b") + "]")}),
       "a\n$$y^{$$\nb"},
      {"display ends the paragraph", list({para("[" + S("a") + "," + math(true, "y^{") + "]")}),
       "a\n$$y^{$$"},
      {"display leads a quote", list({quote(list({para("[" + math(true, "y^{") + "," + S("b") + "]")}))}),
       "  \n  $$y^{$$\n  b"},
      {"display leads at the top", list({para("[" + math(true, "y^{") + "," + S("b") + "]")}), "$$y^{$$\nb"},
  });
}

// Math with a text form is written as that text, its scripts through the
// same Unicode forms as any others; display math stands on lines of its own.
TEST(PlainWriter, MathAsText) {
  const auto inlines = velto_writers::math::to_inlines("x^2");
  if (!inlines) GTEST_SKIP() << "the math engine gives no text form yet";
  velto_core::Document as_text;
  as_text.blocks.push_back(velto_ast::ast::Plain{*inlines});
  auto expected = PlainWriter().write(as_text, velto_core::WriterOptions{});
  ASSERT_TRUE(expected);
  EXPECT_EQ(render(list({plain("[" + math(false, "x^2") + "]")})), *expected);
  EXPECT_EQ(render(list({para("[" + S("a") + "," + math(true, "x^2") + "," + S("b") + "]")})),
            "a\n" + *expected + "\nb");
  EXPECT_EQ(*expected, "x\u00b2");
  // Each script is judged by itself: the letter i falls back to _(i), while the 2 still gets its
  // Unicode form.
  EXPECT_EQ(render(list({plain("[" + S("a") + "," + math(false, "x_i^2") + "]")})), "ax_(i)\u00b2");
}

TEST(PlainWriter, Figures) {
  auto figure = [](const J& attr, const J& caption, const J& image_attr) {
    return list({tag("Figure", "[" + attr + ",[null," + caption + "]," +
                                   list({plain("[" + tag("Image", "[" + image_attr + "," + words("alt") +
                                                                       R"(,["i.png",""]])") + "]")}) +
                                   "]")});
  };
  // The caption takes the place of the image's description only if its blocks are all Para or
  // Plain and neither the figure nor the image has attributes. Its blocks are then joined by line
  // feeds, as in "[one\ntwo]". Otherwise the image keeps "alt" and the caption follows after a
  // blank line.
  run({
      {"caption as description", figure(attr0, list({para(words("one")), plain(words("two"))}), attr0),
       "[one\ntwo]"},
      // Without a caption the image keeps its own description.
      {"no caption", figure(attr0, "[]", attr0), "[alt]"},
      // Caption blocks that are no paragraphs follow the image.
      {"caption refused", figure(attr0, list({rule}), attr0), "[alt]\n\n" + dashes(72)},
      {"figure with attributes", figure(R"(["f",[],[]])", list({para(words("c"))}), attr0), "[alt]\n\nc"},
      {"image with attributes", figure(attr0, list({para(words("c"))}), R"(["",["x"],[]])"), "[alt]\n\nc"},
  });
}

// Table builders: column specifications (alignment, width) and rows of
// cells holding one Plain block each.
J cell(const J& blocks, int rows = 1, int cols = 1) {
  return "[" + attr0 + R"(,{"t":"AlignDefault"},)" + std::to_string(rows) + "," + std::to_string(cols) +
         "," + blocks + "]";
}
// An empty text must give a cell without blocks, because words("") would put an empty Str in it.
J text_cell(const J& text) { return cell(text.empty() ? "[]" : list({plain(words(text))})); }
J row(std::initializer_list<J> cells) { return "[" + attr0 + "," + list(cells) + "]"; }
J spec(const J& align, const J& width = R"({"t":"ColWidthDefault"})") {
  return R"([{"t":")" + align + R"("},)" + width + "]";
}
// Head, body and foot are lists of rows in that order, and an empty list still writes its section.
// There is one body in each table, and only the outer attributes can be set.
J table(std::initializer_list<J> specs, std::initializer_list<J> head, std::initializer_list<J> body,
        std::initializer_list<J> foot = {}, const J& caption = "[]", const J& attr = attr0) {
  return tag("Table", "[" + attr + ",[null," + caption + "]," + list(specs) + ",[" + attr0 + "," +
                          list(head) + "],[[" + attr0 + ",0,[]," + list(body) + "]],[" + attr0 + "," +
                          list(foot) + "]]");
}
// w is a share of the options' columns, so 0.5 is half of them. to_string writes it as 0.500000,
// which is valid JSON.
J rel(double w) { return R"({"t":"ColWidth","c":)" + std::to_string(w) + "}"; }

TEST(PlainTables, FormFollowsTheTable) {
  // Three characters tell the forms apart: "  -" opens a table drawn with dashes alone, and "+--"
  // a grid.
  auto first_char = [](const J& t) { return render(list({t})).substr(0, 3); };
  const J plain_cells = row({text_cell("a")});
  const J para_cell = row({cell(list({para(words("a"))}))});
  const J break_cell = row({cell(list({plain("[" + S("a") + R"(,{"t":"LineBreak"},)" + S("b") + "]")}))});
  EXPECT_EQ(first_char(table({spec("AlignDefault")}, {}, {plain_cells})), "  -");  // simple: "  ---"
  EXPECT_EQ(render(list({table({spec("AlignDefault")}, {}, {plain_cells})})), "  ---\n  a\n  ---");
  // A relative width asks for the multiline form. Half of 10 columns is 5, and the column is drawn
  // one narrower, with 4 dashes.
  EXPECT_EQ(render(list({table({spec("AlignDefault", rel(0.5))}, {}, {plain_cells})}), with_columns(10)),
            "  ----\n  a\n\n  ----");
  EXPECT_EQ(render(list({table({spec("AlignDefault")}, {}, {break_cell})})), "  ---\n  a\n  b\n\n  ---");
  // A line break alone still fits the multiline form, as the case above shows, so it is the Para
  // cell that forces the grid here. A foot or a rule in a cell does the same.
  EXPECT_EQ(first_char(table({spec("AlignDefault")}, {}, {break_cell, para_cell})), "+--");
  EXPECT_EQ(first_char(table({spec("AlignDefault")}, {}, {plain_cells}, {plain_cells})), "+--");
  EXPECT_EQ(first_char(table({spec("AlignDefault")}, {}, {row({cell(list({rule}))})})), "+--");
}

TEST(PlainTables, SimpleForm) {
  // With a header the rule stands below it and none closes the table; without one, or with an
  // empty one, rules stand above and below. A column is its longest text plus 2, so rrrr and cccc
  // get 6 dashes and l gets 3, and texts are placed within that width. Empty cells leave trailing
  // spaces, which the expected text includes. The caption is indented by 2, like the table.
  run({
      {"header and body", list({table({spec("AlignDefault")}, {row({text_cell("a")})}, {row({text_cell("1")})})}),
       "  a\n  ---\n  1"},
      {"empty head", list({table({spec("AlignDefault")}, {row({text_cell("")})}, {row({text_cell("1")})})}),
       "  ---\n  1\n  ---"},
      {"alignments",
       list({table({spec("AlignRight"), spec("AlignCenter"), spec("AlignLeft")},
                   {row({text_cell("r"), text_cell("c"), text_cell("l")})},
                   {row({text_cell("rrrr"), text_cell("cccc"), text_cell("")})})}),
       "       r   c    l\n  ------ ------ ---\n    rrrr  cccc  "},
      {"caption with attributes",
       list({table({spec("AlignDefault")}, {row({text_cell("a")})}, {row({text_cell("1")})}, {},
                   list({para(words("Results"))}), R"(["t1",["c"],[["k","v"]]])")}),
       "  a\n  ---\n  1\n\n  : Results {#t1 .c k=\"v\"}"},
      {"no columns", list({table({}, {}, {})}), ""},
  });
}

TEST(PlainTables, MultilineForm) {
  // A single body row is followed by a blank line, so that it does not read as a row of the simple
  // form. Two rows have the blank line between them and need none at the end. A tenth of 20
  // columns is only 2, so 3 dashes are drawn. Half of 72 is 36, drawn as 35; "a b" leaves 32 of
  // these, and with the gap of 1 and 2 before the right-aligned c that makes 35 spaces.
  run({
      {"one body row",
       list({table({spec("AlignDefault", rel(0.1))}, {row({text_cell("h")})}, {row({text_cell("a")})})}),
       "  ---\n  h\n  ---\n  a\n\n  ---", with_columns(20)},
      {"two body rows",
       list({table({spec("AlignDefault", rel(0.1))}, {}, {row({text_cell("a")}), row({text_cell("b")})})}),
       "  ---\n  a\n\n  b\n  ---", with_columns(20)},
      {"relative width", list({table({spec("AlignDefault", rel(0.5)), spec("AlignRight")}, {},
                                     {row({text_cell("a b"), text_cell("c")})})}),
       "  " + dashes(35) + " ---\n  a b" + std::string(35, ' ') + "c\n\n  " + dashes(35) + " ---"},
      {"line breaks fill the cell",
       list({table({spec("AlignDefault")}, {row({text_cell("h")})},
                   {row({cell(list({plain("[" + S("x") + R"(,{"t":"LineBreak"},)" + S("y") + "]")}))})})}),
       "  ---\n  h\n  ---\n  x\n  y\n\n  ---"},
  });
}

TEST(PlainTables, GridForm) {
  // Spans, block cells, a foot, alignment marks and the caption.
  const J spanned =
      R"([{"t":"Table","c":[["g",[],[]],[null,[{"t":"Para","c":[{"t":"Str","c":"Cap"}]}]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},2,1,[{"t":"Plain","c":[{"t":"Str","c":"1"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"two"}]},{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"x"}]}]]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"3"}]}]]]]]]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,2,[{"t":"Plain","c":[{"t":"Str","c":"foot"}]}]]]]]]]}])";
  // The cell 1 covers two rows, so the line under "two" starts only at the second column. The foot
  // cell covers both columns and has no bar inside. Lines of = end the head and enclose the foot,
  // and the colons in the head's line mark left and right alignment.
  EXPECT_EQ(render(spanned),
            "+----+-----+\n"
            "| a  | b   |\n"
            "+:===+====:+\n"
            "| 1  | two |\n"
            "|    |     |\n"
            "|    | - x |\n"
            "|    +-----+\n"
            "|    | 3   |\n"
            "+====+=====+\n"
            "| foot     |\n"
            "+==========+\n"
            "\n"
            ": Cap {#g}");
  const J foot_table = table({spec("AlignDefault"), spec("AlignDefault")}, {row({text_cell("h"), text_cell("i")})},
                             {row({cell(list({plain(words("a"))}), 1, 2)})}, {row({text_cell("f"), text_cell("g")})});
  const std::string drawn = render(list({foot_table}));
  EXPECT_TRUE(drawn.starts_with("+")) << drawn;
  EXPECT_NE(drawn.find("| a "), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("| f "), std::string::npos) << drawn;
  // A note in a cell is numbered once; measuring leaves none behind.
  const J with_note = table({spec("AlignDefault")}, {}, {row({cell(list({para("[" + S("c") + "," +
                                                                                note(list({para(words("n"))})) +
                                                                                "]"), rule}))})});
  const std::string noted = render(list({with_note}));
  EXPECT_NE(noted.find("c[1]"), std::string::npos) << noted;
  EXPECT_TRUE(noted.ends_with("\n\n[1] n")) << noted;
  EXPECT_EQ(noted.find("[2]"), std::string::npos) << noted;
  // Caption under a grid table starts with ": ".
  const std::string captioned = render(
      list({table({spec("AlignDefault")}, {}, {row({text_cell("a")})}, {row({text_cell("f")})},
                  list({para(words("Cap"))}), R"(["t1",[],[]])")}));
  EXPECT_TRUE(captioned.ends_with("\n\n: Cap {#t1}")) << captioned;
}

// Tables nested in grid cells: past six levels the columns are not
// measured, so the work stays bounded; only the drawn output is charged, so
// thirty nested tables (a few kilobytes of output) render in full.
TEST(PlainTables, NestedTables) {
  J inner = list({plain(words("x"))});
  // Each level holds the one before twice, so 8 levels hold 2^8 = 256 copies of the x. Either a
  // drawn grid or an error is accepted here.
  for (int depth = 0; depth < 8; ++depth)
    inner = list({table({spec("AlignDefault"), spec("AlignDefault")}, {},
                        {row({cell(inner), cell(inner)})}, {row({text_cell("f"), text_cell("g")})})});
  const std::string out = render(inner);
  EXPECT_TRUE(out.starts_with("+") || out.starts_with("error: ")) << out.substr(0, 200);
  J deep = list({plain(words("x"))});
  // One cell per level, so nothing doubles. Each table has a foot with one f, and the counts below
  // show that all 30 were drawn once and the innermost x once.
  for (int depth = 0; depth < 30; ++depth)
    deep = list({table({spec("AlignDefault")}, {}, {row({cell(deep)})}, {row({text_cell("f")})})});
  const std::string drawn = render(deep);
  EXPECT_TRUE(drawn.starts_with("+---")) << drawn.substr(0, 200);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 'f'), 30);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 'x'), 1);
}

// `columns` is any number the caller passes; nothing as wide is built past
// the budget.
TEST(PlainTables, HugeColumnsFailWithTheBudgetError) {
  const std::string budget_error = "error: " + velto_core::Error::output_too_large().message();
  // The same table twice, except that the foot in the next one forces the grid, so both ways of
  // drawing a relative width are tried.
  const J multiline = list({table({spec("AlignDefault", rel(0.5))}, {}, {row({text_cell("a")})})});
  const J grid = list({table({spec("AlignDefault", rel(0.5))}, {}, {row({text_cell("a")})},
                             {row({text_cell("f")})})});
  // The second value is the largest size_t, where adding even a small indent would wrap round to a
  // tiny number.
  for (std::size_t columns : {std::size_t{1} << 40, std::numeric_limits<std::size_t>::max()}) {
    EXPECT_EQ(render(list({rule}), with_columns(columns)), budget_error) << columns;
    EXPECT_EQ(render(multiline, with_columns(columns)), budget_error) << columns;
    EXPECT_EQ(render(grid, with_columns(columns)), budget_error) << columns;
    // Text is charged for what it holds, not for the width it may fill, so a paragraph still
    // succeeds.
    EXPECT_EQ(render(list({para(words("a b"))}), with_columns(columns)), "a b") << columns;
  }
}

// Quotes, items and definitions indent their whole content at every level:
// charged, so deep documents fail with the budget error in bounded memory;
// inline nesting writes on fresh stack segments.
TEST(PlainWriter, MillionLevelsDeep) {
  const std::string budget_error = "error: " + velto_core::Error::output_too_large().message();
  auto nest = [](int depth, const J& open, const J& inner, const J& close) {
    J s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // The result would be a single line of two million spaces and a w. It fails because the content
  // is charged again at each level it is indented.
  EXPECT_EQ(render("[" + nest(1'000'000, R"({"t":"BlockQuote","c":[)", para(words("w")), "]}") + "]"),
            budget_error);
  EXPECT_EQ(render("[" + nest(100'000, R"({"t":"BulletList","c":[[)", para(words("w")), "]]}") + "]"),
            budget_error);
  // Here a p stands on each level, so the output itself would need about 2 + 4 + ... + 200,000, or
  // 10^10, spaces.
  EXPECT_EQ(render("[" + nest(100'000, R"({"t":"BlockQuote","c":[)" + para(words("p")) + ",",
                              para(words("w")), "]}") + "]"),
            budget_error);
  // Inline nesting, built directly (reading a million levels of JSON takes
  // most of the time of the cases above).
  for (bool span : {false, true}) {
    velto_ast::ast::Inline inl = velto_ast::ast::Str{"w"};
    for (int i = 0; i < 1'000'000; ++i) {
      velto_ast::ast::Inlines content;
      // Moved, not copied, so a step costs the same however deep the tree already is.
      content.push_back(std::move(inl));
      inl = span ? velto_ast::ast::Inline(velto_ast::ast::Span{velto_ast::ast::Attr{}, std::move(content)})
                 : velto_ast::ast::Inline::Emph(std::move(content));
    }
    velto_core::Document doc;
    velto_ast::ast::Inlines inlines;
    inlines.push_back(std::move(inl));
    doc.blocks.push_back(velto_ast::ast::Plain{std::move(inlines)});
    auto out = PlainWriter().write(doc, velto_core::WriterOptions{});
    ASSERT_TRUE(out);
    // Neither Emph nor Span leaves a mark in plain text, so only the innermost w remains.
    EXPECT_EQ(*out, "w");
  }
  // At ordinary depths quotes indent as they should.
  EXPECT_EQ(render("[" + nest(3, R"({"t":"BlockQuote","c":[)", para(words("w")), "]}") + "]"), "      w");
}

}  // namespace
}  // namespace velto_writers::plain
