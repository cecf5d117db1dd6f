/*
 * Checks the roff text that the man writer makes of block elements, from paragraphs and headers to
 * lists, tables and notes. String builders here and in support.hpp assemble JSON fragments, run()
 * hands each fragment to man(), which decodes it and runs a new writer, and the complete output is
 * compared as one string. Because every case gets its own document and writer, note numbers start
 * again at 1 and the order of cases does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "velto-writers/tests/man/support.hpp"

namespace {

using namespace man_test;

// One row of a test table; the name is printed on failure, since the JSON alone is hard to tell
// apart.
struct Case {
  std::string name;
  // Comma-joined JSON blocks without outer brackets, because doc_of() places them inside the
  // document's block array.
  std::string blocks;
  // The exact output, which carries no final newline even when the last block's text ends in one.
  std::string expected;
};

// Takes a half-open range so that tables of different lengths share one loop. EXPECT_EQ lets the
// remaining cases run after a mismatch, but a malformed fragment makes doc_of() throw and ends the
// test.
void run(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(man(c->blocks), c->expected) << c->name;
}

// Builds a decimal list with period delimiters. Each item must already be a bracketed block array,
// with commas between items. The start is 64 bits wide so that a case can begin at the largest
// number.
std::string ordered(std::int64_t start, std::string_view items) {
  return R"({"t":"OrderedList","c":[[)" + std::to_string(start) +
         R"(,{"t":"Decimal"},{"t":"Period"}],[)" + std::string(items) + "]]}";
}

// Headers of level 1 and below become .SH and deeper ones .SS, so level 0 gives .SH and level 6
// gives .SS. A line break is written as .PD 0, .P and .PD: the paragraph distance is set to zero,
// a paragraph starts without a gap, and the default distance comes back. Text that would begin a
// line with a dot gets \& in front, which prints nothing but stops roff from reading a request.
// Raw blocks pass only for the exact name "man"; "Man" and "roff" are dropped.
TEST(ManBlocks, DocumentAndParagraphs) {
  // This note is used twice in one case, once inside another note and once after it. Numbers
  // follow the text depth first: the outer note is 1, the one inside it 2, and the later one in
  // the paragraph 3, which is why the body reads a[1][3].
  const std::string note = R"({"t":"Note","c":[)" + para(str("n")) + "]}";
  // Several cases turn on whether a paragraph request is still owed. After a header, an item
  // marker or a note heading the first paragraph goes without .PP, and blocks that write nothing
  // must leave that state as it was. A header inside a note becomes bold text, since an .SH there
  // would begin a new section.
  const Case cases[] = {
      {"empty document", "", ""},
      {"paragraph after a header has no .PP",
       header(1, words("Name")) + "," + para(str("a")) + "," + para(str("b")),
       ".SH Name\na\n.PP\nb"},
      {"levels", header(0, str("z")) + "," + header(-1, str("m")) + "," + header(2, str("b")) + "," +
                     header(6, str("c")),
       ".SH z\n.SH m\n.SS b\n.SS c"},
      {"empty paragraph", para(""), ".PP"},
      {"an empty header keeps the next line out of its title", header(1, "") + "," + para(str("x")),
       ".SH \"\"\nx"},
      {"notes, numbered in order, a note in a note later",
       para(str("a") + "," + R"({"t":"Note","c":[)" + para(str("x") + "," + note) + "]}" + "," +
            note),
       ".PP\na[1][3]\n.SH NOTES\n.SS [1]\nx[2]\n.SS [2]\nn\n.SS [3]\nn"},
      {"a note that renders to nothing", para(str("a") + R"(,{"t":"Note","c":[]})"),
       ".PP\na[1]\n.SH NOTES\n.SS [1]"},
      {"line block", R"({"t":"LineBlock","c":[[)" + str("a") + "],[" + str("b") + "]]}",
       ".PP\na\n.PD 0\n.P\n.PD\nb"},
      {"empty line block leaves a blank line", R"({"t":"LineBlock","c":[]},)" + para(str("b")),
       ".PP\n\n.PP\nb"},
      {"code", R"({"t":"CodeBlock","c":[["",[],[]],".so x\na-b\n\nc\n\n"]})",
       ".IP\n.EX\n\\&.so x\na\\-b\n\nc\n.EE"},
      {"code of newlines only", R"({"t":"CodeBlock","c":[["",[],[]],"\n\n"]})", ".IP\n.EX\n.EE"},
      {"raw blocks", R"({"t":"RawBlock","c":["roff",".x"]},{"t":"RawBlock","c":["Man",".y"]},)"
                     R"({"t":"RawBlock","c":["man",".z\n"]})",
       ".z"},
      {"block quote", R"({"t":"BlockQuote","c":[)" + para(str("q")) + "]}", ".RS\n.PP\nq\n.RE"},
      {"rule", R"({"t":"HorizontalRule"})", ".PP\n   *   *   *   *   *"},
      // A paragraph right after a header's request needs none of its own:
      // mandoc skips it. That holds through divs and blocks that write nothing.
      {"a paragraph in a div after a header",
       header(1, str("H")) + "," + div(para(str("a")) + "," + para(str("b"))), ".SH H\na\n.PP\nb"},
      {"a header at the end of a div", div(header(2, str("H"))) + "," + para(str("a")), ".SS H\na"},
      {"an empty div, a foreign raw block and an empty paragraph after a header",
       header(1, str("H")) + "," + div("") + "," + R"({"t":"RawBlock","c":["html","<b>"]},)" +
           para("") + "," + para(str("a")),
       ".SH H\na"},
      {"a line block after a header drops its leading empty lines",
       header(1, str("H")) + R"(,{"t":"LineBlock","c":[[],[)" + str("a") + "],[" + str("b") + "]]}",
       ".SH H\na\n.PD 0\n.P\n.PD\nb"},
      {"a line block of empty lines after a header", header(1, str("H")) + R"(,{"t":"LineBlock","c":[[],[]]},)" +
           para(str("a")),
       ".SH H\na"},
      {"a rule in a div after a header", header(1, str("H")) + "," + div(R"({"t":"HorizontalRule"})"),
       ".SH H\n   *   *   *   *   *"},
      {"a note's first paragraph in a div, after an empty one",
       para(str("a") + R"(,{"t":"Note","c":[)" + para("") + "," + div(para(str("n"))) + "," + para(str("m")) + "]}"),
       ".PP\na[1]\n.SH NOTES\n.SS [1]\nn\n.PP\nm"},
      {"a note opening with a header and a line block",
       para(str("a") + R"(,{"t":"Note","c":[)" + header(1, str("h")) + "]}," + R"({"t":"Note","c":[{"t":"LineBlock","c":[[],[)" +
            str("l") + "]]}]}"),
       ".PP\na[1][2]\n.SH NOTES\n.SS [1]\n\\f[B]h\\f[R]\n.SS [2]\nl"},
      {"figure caption joins its paragraphs",
       R"({"t":"Figure","c":[["",[],[]],[null,[)" + para(str("A")) + "," + plain(str("B")) +
           "]],[" + plain(str("x")) + "]]}",
       "x\nAB"},
  };
  run(std::begin(cases), std::end(cases));
}

// The marker column of a numbered list is as wide as its longest marker plus one. With 9 and 10
// the longest is "10.", three characters, so the width is 4 and "9." is padded on the left; the
// quotes keep that leading space in the .IP argument. Counting past the largest 64-bit number
// stays at that number instead of wrapping: 19 digits, a period and one more make 21. Later blocks
// of an item sit between .RS and .RE to keep its indentation.
TEST(ManBlocks, Lists) {
  const std::string a = "[" + plain(str("a")) + "]";
  // Two paragraphs, so that the second one has to be indented under the marker.
  const std::string ab = "[" + para(str("a")) + "," + para(str("b")) + "]";
  const Case cases[] = {
      {"bullets", R"({"t":"BulletList","c":[)" + a + "," + ab + "]}",
       ".IP \\(bu 2\na\n.IP \\(bu 2\na\n.RS 2\n.PP\nb\n.RE"},
      {"empty item", R"({"t":"BulletList","c":[[]]})", ".IP \\(bu 2"},
      {"right-aligned markers", ordered(9, a + "," + a), ".IP \" 9.\" 4\na\n.IP \"10.\" 4\na"},
      {"saturating numbers", ordered(9223372036854775807, a + "," + a),
       ".IP \"9223372036854775807.\" 21\na\n.IP \"9223372036854775807.\" 21\na"},
      {"nested ordered", ordered(1, ab), ".IP \"1.\" 3\na\n.RS 4\n.PP\nb\n.RE"},
      // The item's request starts its first paragraph; a paragraph request
      // there would end the item's indentation.
      {"an item's paragraph in a div", R"({"t":"BulletList","c":[[)" + div(para(str("a"))) + "]]}",
       ".IP \\(bu 2\na"},
      {"an item opening with a header", R"({"t":"BulletList","c":[[)" + header(2, str("h")) + "]]}",
       ".IP \\(bu 2\n\\f[B]h\\f[R]"},
      {"a definition's paragraph in a div and a rule",
       R"({"t":"DefinitionList","c":[[[)" + str("t") + "],[[" + div(para(str("d"))) + "],[" +
           R"({"t":"HorizontalRule"}]]]]})",
       ".TP\nt\nd\n.RS\n.PP\n   *   *   *   *   *\n.RE"},
      {"definitions",
       R"({"t":"DefinitionList","c":[[[)" + str("t") + "],[[" + para(str("d")) + "],[" +
           para(str("e")) + "]]],[[" + str(".u") + "],[]]]}",
       ".TP\nt\nd\n.RS\n.PP\ne\n.RE\n.TP\n\\&.u"},
  };
  run(std::begin(cases), std::end(cases));
}

// Encodes one table cell. The two numbers are the rows and columns it spans, not a position, and
// the blocks may be empty.
std::string cell(std::string_view blocks, int rows = 1, int cols = 1) {
  return R"([["",[],[]],{"t":"AlignDefault"},)" + std::to_string(rows) + "," +
         std::to_string(cols) + ",[" + std::string(blocks) + "]]";
}
std::string row(std::string_view cells) { return R"([["",[],[]],[)" + std::string(cells) + "]]"; }
// Assembles a table with one body and an empty foot. The specs, rows and caption blocks are
// comma-joined fragments without outer brackets, so an empty string stands for none of them.
std::string table(std::string_view specs, std::string_view head_rows, std::string_view body_rows,
                  std::string_view caption = "") {
  return R"({"t":"Table","c":[["",[],[]],[null,[)" + std::string(caption) + "]],[" +
         std::string(specs) + R"(],[["",[],[]],[)" + std::string(head_rows) +
         R"(]],[[["",[],[]],0,[],[)" + std::string(body_rows) + R"(]]],[["",[],[]],[]]]})";
}
const std::string kDefault = R"([{"t":"AlignDefault"},{"t":"ColWidthDefault"}])";
// A quarter of the width becomes 17.5n, because the writer multiplies the fraction by 70. Once one
// column has a width, the others are written with one too, here 0.0n.
const std::string kQuarter = R"([{"t":"AlignLeft"},{"t":"ColWidth","c":0.25}])";
const std::string kRight = R"([{"t":"AlignRight"},{"t":"ColWidthDefault"}])";

// Every cell is written as a T{ ... T} text block, and @ separates the columns. Cell text must
// therefore not contain either mark as it stands: @ becomes \(at and a leading T} gets \& in
// front. Places covered by a span still need an empty block, or later cells would slide left:
// after a cell spanning two rows, the next row's x must stay in column two. The rule is drawn
// after the first head row only, so a second one follows it like a body row.
TEST(ManBlocks, Tables) {
  const std::string x = cell(plain(str("x")));
  const Case cases[] = {
      {"two head rows: rule after the first",
       table(kDefault + "," + kRight, row(x + "," + x) + "," + row(x + "," + x), row(x + "," + x)),
       ".PP\n.TS\ntab(@);\nl r.\nT{\nx\nT}@T{\nx\nT}\n_\nT{\nx\nT}@T{\nx\nT}\n"
       "T{\nx\nT}@T{\nx\nT}\n.TE"},
      {"widths times seventy", table(kQuarter + "," + kDefault, "", row(x + "," + x)),
       ".PP\n.TS\ntab(@);\nlw(17.5n) lw(0.0n).\nT{\nx\nT}@T{\nx\nT}\n.TE"},
      {"column span and row span leave empty blocks",
       table(kDefault + "," + kDefault, "",
             row(cell(plain(str("a")), 1, 2)) + "," + row(cell(plain(str("b")), 2, 1) + "," + x) +
                 "," + row(x)),
       ".PP\n.TS\ntab(@);\nl l.\nT{\na\nT}@T{\nT}\nT{\nb\nT}@T{\nx\nT}\nT{\nT}@T{\nx\nT}\n.TE"},
      {"caption, leading space, empty cell, separator and T} in text",
       table(kDefault + "," + kDefault + "," + kDefault, "",
             row(cell(plain(std::string(kSpace) + "," + str("s"))) + "," + cell("") + "," +
                 cell(plain(str("T}") + "," + std::string(kSpace) + "," + str("a@b")))),
             para(str("Cap"))),
       ".PP\nCap\n.TS\ntab(@);\nl l l.\nT{\n\\ s\nT}@T{\nT}@T{\n\\&T} a\\(atb\nT}\n.TE"},
      // A cell's text block takes no paragraph request: its paragraphs are
      // parted by a blank line, its lines by breaks.
      {"paragraphs and a line block in a cell",
       table(kDefault, "",
             row(cell(para(str("a")) + "," + para(str("b")) + "," + R"({"t":"LineBlock","c":[[)" + str("c") +
                      "],[" + str("d") + "]]}"))),
       ".PP\n.TS\ntab(@);\nl.\nT{\na\n\nb\n\nc\n.br\nd\nT}\n.TE"},
      {"a row wider than the specifications widens the table",
       table(kDefault, "", row(x + "," + x)), ".PP\n.TS\ntab(@);\nl l.\nT{\nx\nT}@T{\nx\nT}\n.TE"},
      // tbl reads no block macro in a cell: a table there is its rows as
      // lines, cells parted by bars; code, items and quotes are lines too.
      {"a table in a cell",
       table(kDefault, "", row(cell(table(kDefault, row(x + "," + x), row(cell(plain(str("y")))))))),
       ".PP\n.TS\ntab(@);\nl.\nT{\nx | x\n.br\ny\nT}\n.TE"},
      {"code, an item and a quote in a cell",
       table(kDefault, "",
             row(cell(R"({"t":"CodeBlock","c":[["",[],[]],"a b\nc"]},)" R"({"t":"BulletList","c":[[)" +
                      plain(str("i")) + "]]}," + R"({"t":"BlockQuote","c":[)" + para(str("q")) + "]}"))),
       ".PP\n.TS\ntab(@);\nl.\nT{\n\\f[CR]a\\ b\n.br\nc\\f[R]\n\n\\(bu i\n\n\\ \\ \\ \\ q\nT}\n.TE"},
  };
  run(std::begin(cases), std::end(cases));
}

}  // namespace
