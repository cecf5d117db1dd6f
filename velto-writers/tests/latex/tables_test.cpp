/*
 * Checks the longtable source written for tables: rules, heads and feet, captions, column
 * specifications, spans, breaks in code, and the layout of rows on output lines. Small builders
 * nest JSON text from cell to row to table, and latex() or in_slides() renders the result for a
 * document or for slides. Some tests compare the whole output; others cut out the column
 * specification and the body rows, or look for a telling fragment. The last test runs the renderer
 * inside a budget that is already spent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/tests/latex/support.hpp"

namespace {

using namespace latex_test;
using velto_writers::latex::Context;
using velto_writers::latex::RenderSettings;

// Must stay above kHead and kBody: their initializers call cell() and row(), which read this
// string, and globals of one source file are initialized in the order of their definitions.
const std::string kNoAttr = R"(["",[],[]])";

// The spans count the cell itself, so 1 and 1 mean no span. An alignment other than the default
// belongs to this cell and is used instead of that of its column.
std::string cell(std::string_view blocks, int rows = 1, int cols = 1,
                 std::string_view align = "AlignDefault") {
  return "[" + kNoAttr + R"(,{"t":")" + std::string(align) + R"("},)" + std::to_string(rows) + "," +
         std::to_string(cols) + ",[" + std::string(blocks) + "]]";
}
std::string text_cell(std::string_view text) { return cell(plain(str(text))); }
// Cells are listed as the source gives them: a place covered by a span from an earlier row gets no
// cell here.
std::string row(const std::vector<std::string>& cells) {
  std::string out = "[" + kNoAttr + ",[";
  for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + cells[i];
  return out + "]]";
}
// The list serves equally as a head, a body or a foot; where one is missing, callers pass "[]".
std::string rows(const std::vector<std::string>& rs) {
  std::string out = "[";
  for (std::size_t i = 0; i < rs.size(); ++i) out += (i ? "," : "") + rs[i];
  return out + "]";
}
// The width is a fraction of the line written as a JSON number, such as "0.25". An empty string
// means that the column has no width of its own.
std::string spec(std::string_view align, std::string_view width = "") {
  return R"([{"t":")" + std::string(align) + R"("},)" +
         (width.empty() ? std::string(R"({"t":"ColWidthDefault"})")
                        : R"({"t":"ColWidth","c":)" + std::string(width) + "}") +
         "]";
}
// Builds a table with one body, which has no row-head columns and no head rows of its own. The
// specs are joined by commas without brackets, while head, body and foot come with theirs from
// rows().
std::string table(std::string_view specs, std::string_view head, std::string_view body,
                  std::string_view foot = "[]", std::string_view caption = "[null,[]]",
                  std::string_view id = "") {
  return R"({"t":"Table","c":[[")" + std::string(id) + R"(",[],[]],)" + std::string(caption) + ",[" +
         std::string(specs) + "],[" + kNoAttr + "," + std::string(head) + "],[[" + kNoAttr +
         ",0,[]," + std::string(body) + "]],[" + kNoAttr + "," + std::string(foot) + "]]}";
}

std::string in_slides(std::string_view json) {
  RenderSettings s;
  s.context = Context::Slides;
  return velto_writers::latex::render_fragment(doc_of(json).blocks, s);
}

const std::string kLR = spec("AlignLeft") + "," + spec("AlignRight");
const std::string kHead = rows({row({text_cell("h1"), text_cell("h2")})});
const std::string kBody = rows({row({text_cell("a"), text_cell("b")})});

// A longtable reads its head and foot before the rows. In a document the foot rows and the bottom
// rule therefore stand ahead of the body, closed by "\endlastfoot"; on slides they are written
// after the body, in the order in which they are seen.
TEST(LatexTables, DocumentAndSlides) {
  // A table without a caption must not use up a table number, so "\LTcaptype" is set to none, and
  // the outer braces keep that setting from reaching later tables.
  EXPECT_EQ(latex(table(kLR, kHead, kBody)),
            "{\\def\\LTcaptype{none} % do not increment counter\n"
            "\\begin{longtable}[]{@{}lr@{}}\n\\toprule\\noalign{}\nh1 & h2 \\\\\n"
            "\\midrule\\noalign{}\n\\endhead\n\\bottomrule\\noalign{}\n\\endlastfoot\n"
            "a & b \\\\\n\\end{longtable}\n}");
  EXPECT_EQ(in_slides(table(kLR, kHead, kBody)),
            "{\\def\\LTcaptype{none} % do not increment counter\n"
            "\\begin{longtable}[]{@{}lr@{}}\n\\toprule\\noalign{}\nh1 & h2 \\\\\n"
            "\\midrule\\noalign{}\n\\endhead\na & b \\\\\n\\bottomrule\\noalign{}\n"
            "\\end{longtable}\n}");
  // The foot brings a rule that parts it from the body; rule, foot row and bottom rule move
  // together between the two layouts.
  const std::string foot = rows({row({text_cell("f1"), text_cell("f2")})});
  EXPECT_EQ(latex(table(kLR, "[]", kBody, foot)),
            "{\\def\\LTcaptype{none} % do not increment counter\n"
            "\\begin{longtable}[]{@{}lr@{}}\n\\toprule\\noalign{}\n\\endhead\n"
            "\\midrule\\noalign{}\nf1 & f2 \\\\\n\\bottomrule\\noalign{}\n\\endlastfoot\n"
            "a & b \\\\\n\\end{longtable}\n}");
  EXPECT_EQ(in_slides(table(kLR, "[]", kBody, foot)),
            "{\\def\\LTcaptype{none} % do not increment counter\n"
            "\\begin{longtable}[]{@{}lr@{}}\n\\toprule\\noalign{}\n\\endhead\na & b \\\\\n"
            "\\midrule\\noalign{}\nf1 & f2 \\\\\n\\bottomrule\\noalign{}\n\\end{longtable}\n}");
}

// With a caption the table is numbered, so the group around it goes away. The caption belongs to
// the first page alone: it stands in the part closed by "\endfirsthead", and the part up to
// "\endhead", used on later pages, repeats the head rows without it. Without head rows that second
// part is empty.
TEST(LatexTables, Captions) {
  const std::string caption = "[null,[" + para(str("Cap")) + "]]";
  EXPECT_EQ(latex(table(kLR, "[]", kBody, "[]", caption)),
            "\\begin{longtable}[]{@{}lr@{}}\n\\caption{Cap}\\tabularnewline\n"
            "\\toprule\\noalign{}\n\\endfirsthead\n\\endhead\n\\bottomrule\\noalign{}\n"
            "\\endlastfoot\na & b \\\\\n\\end{longtable}");
  // The short caption goes into the brackets, and the two paragraphs are joined by "\newline". The
  // blank in the identifier is encoded, so "t 1" gives the label "tux201".
  const std::string two = "[[" + str("S") + "],[" + para(str("One")) + "," + para(str("Two")) + "]]";
  EXPECT_EQ(latex(table(kLR, kHead, kBody, "[]", two, "t 1")),
            "\\begin{longtable}[]{@{}lr@{}}\n\\caption[S]{One\\newline\nTwo}\\label{tux201}"
            "\\tabularnewline\n\\toprule\\noalign{}\nh1 & h2 \\\\\n\\midrule\\noalign{}\n"
            "\\endfirsthead\n\\toprule\\noalign{}\nh1 & h2 \\\\\n\\midrule\\noalign{}\n\\endhead\n"
            "\\bottomrule\\noalign{}\n\\endlastfoot\na & b \\\\\n\\end{longtable}");
}

// The column specification of the table and the first body row.
std::pair<std::string, std::string> spec_and_row(const std::string& json) {
  // Works for document tables without a caption: a caption would stand between the specification
  // and "\toprule", and slides write no "\endlastfoot" to search for. The second string holds all
  // the body rows, not just the first, which the row span cases rely on.
  std::string out = latex(json);
  // 20 is the length of the text searched for, so begin points just past the opening brace.
  auto begin = out.find("\\begin{longtable}[]{") + 20;
  // A specification can contain braces itself, so its end is found by the brace directly before
  // the top rule.
  auto end = out.find("}\n\\toprule");
  auto body = out.find("\\endlastfoot\n") + 13;
  return {out.substr(begin, end - begin), out.substr(body, out.find("\n\\end{longtable}") - body)};
}

// The columns have 2(n - 1) "\tabcolsep" between them, because "@{}" removes the outer ones: 4 for
// three columns, 2 for two, 0 for one. That space is taken off the line before the fraction is
// applied. Letter columns turn into paragraph columns when a width is given or when a cell holds
// several paragraphs or a line break; without widths they share the line equally, a third being
// written 0.3333.
TEST(LatexTables, Columns) {
  const std::string three = spec("AlignLeft") + "," + spec("AlignDefault") + "," + spec("AlignCenter");
  const std::string p3 =
      "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * \\real{0.3333}}";
  struct Case {
    std::string name;
    std::string json;
    std::string spec;
    std::string row;
  };
  // In the case with spans both ways, the cell covers columns two and three: its width is two
  // thirds, 0.6667, plus the 2 "\tabcolsep" that lie between the two columns. It ends with "@{}"
  // because it reaches the right edge, and has none at the start because it does not reach the
  // left one. A place covered from the row above is left empty before its "&", as in "& c", and is
  // dropped at the end of a row.
  const Case cases[] = {
      {"letters", table(three, "[]", rows({row({text_cell("a"), text_cell("b"), text_cell("c")})})),
       "@{}llc@{}", "a & b & c \\\\"},
      {"no columns: the row makes its own", table("", "[]", rows({row({text_cell("a")})})), "@{}l@{}",
       "a \\\\"},
      {"a complex cell makes paragraph columns",
       table(three, "[]", rows({row({cell(para(str("p")) + "," + para(str("q"))), text_cell("b")})})),
       "@{}\n" + p3 + "\n" + p3 + "\n" +
           "  >{\\centering\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * \\real{0.3333}}@{}",
       "p\n\nq & b \\\\"},
      {"widths",
       table(spec("AlignRight", "0.25") + "," + spec("AlignLeft"), "[]",
             rows({row({text_cell("a"), text_cell("b")})})),
       "@{}\n  >{\\raggedleft\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.2500}}\n"
       "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.0000}}@{}",
       "a & b \\\\"},
      {"a line break without widths",
       table(spec("AlignLeft"), "[]",
             rows({row({cell(plain(str("first") + R"(,{"t":"LineBreak"},)" + str("second")))})})),
       "@{}\n  >{\\raggedright\\arraybackslash}p{(\\linewidth - 0\\tabcolsep) * \\real{1.0000}}@{}",
       "\\vtop{\\hbox{\\strut first}\\hbox{\\strut second}} \\\\"},
      {"body cells of a table with widths: minipage only when complex",
       table(spec("AlignLeft", "0.5") + "," + spec("AlignLeft", "0.5"), "[]",
             rows({row({text_cell("a"), cell(plain(str("x") + R"(,{"t":"LineBreak"},)" + str("y")))})})),
       "@{}\n  >{\\raggedright\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.5000}}\n"
       "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.5000}}@{}",
       "a & \\begin{minipage}[t]{\\linewidth}\\raggedright\nx\\newline\ny\\strut\n\\end{minipage} \\\\"},
      {"row spans without widths",
       table(kLR, "[]", rows({row({cell(plain(str("r")), 2, 1, "AlignCenter"), text_cell("b")}),
                              row({text_cell("c")})})),
       "@{}lr@{}", "\\multirow{2}{*}{\\centering\\arraybackslash r} & b \\\\\n& c \\\\"},
      {"row spans with widths",
       table(spec("AlignLeft", "0.5") + "," + spec("AlignRight", "0.5"), "[]",
             rows({row({cell(plain(str("r")), 2, 1), text_cell("b")}), row({text_cell("c")})})),
       "@{}\n  >{\\raggedright\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.5000}}\n"
       "  >{\\raggedleft\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.5000}}@{}",
       "\\multirow{2}{=}{r} & b \\\\\n& c \\\\"},
      {"column span over the whole table",
       table(kLR, "[]", rows({row({cell(plain(str("wide")), 1, 2)})})), "@{}lr@{}",
       "\\multicolumn{2}{@{}l@{}}{%\nwide} \\\\"},
      {"spans both ways, paragraph columns",
       table(three, "[]",
             rows({row({text_cell("a"), cell(plain(str("x")), 2, 2, "AlignRight")}),
                   row({cell(para(str("p")) + "," + para(str("q")))})})),
       "@{}\n" + p3 + "\n" + p3 + "\n" +
           "  >{\\centering\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * \\real{0.3333}}@{}",
       "a &\n\\multicolumn{2}{>{\\raggedleft\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * "
       "\\real{0.6667} + 2\\tabcolsep}@{}}{%\n\\multirow{2}{*}{\\raggedleft\\arraybackslash x}} "
       "\\\\\np\n\nq \\\\"},
      {"a row past the last column widens the table",
       table(spec("AlignLeft"), "[]", rows({row({text_cell("a"), text_cell("b")}), row({})})),
       "@{}ll@{}", "a & b \\\\\n \\\\"},
  };
  for (const Case& c : cases) {
    auto [s, r] = spec_and_row(c.json);
    EXPECT_EQ(s, c.spec) << c.name;
    EXPECT_EQ(r, c.row) << c.name;
  }
}

// A break inside code helps where TeX sets a cell as a paragraph of limited width. In a letter
// column the cell is one unbroken line, so "\allowbreak" must not appear there.
TEST(LatexTables, CodeBreaksOnlyInParagraphColumns) {
  const std::string code = R"({"t":"Code","c":[["",[],[]],"a/bc"]})";
  // The raw string keeps both backslashes, which JSON reads as one, so the formula is "\lBrace x".
  // In a paragraph column it is cut after the blank into two "\texttt" boxes with the break
  // between them.
  const std::string formula = R"({"t":"Math","c":[{"t":"InlineMath"},"\\lBrace x"]})";
  const std::string note = R"({"t":"Note","c":[)" + para(code) + "]}";
  const std::string line_break = R"({"t":"LineBreak"})";
  const std::string widths = spec("AlignLeft", "0.5") + "," + spec("AlignLeft", "0.5");
  // Puts the cell under test in the first column; the second holds plain text that adds neither
  // code nor a break.
  auto one_row = [&](std::string_view specs, const std::string& cell_json) {
    return table(specs, "[]", rows({row({cell_json, text_cell("z")})}));
  };
  struct Case {
    std::string name;
    std::string json;
    std::string present;
    std::string absent;
  };
  const Case cases[] = {
      {"outside a table", para(code), "\\texttt{a/bc}", "allowbreak"},
      {"a letter column", one_row(kLR, cell(plain(code))), "\\texttt{a/bc}", "allowbreak"},
      {"a paragraph column", one_row(widths, cell(plain(code))), "\\texttt{a/\\allowbreak{}bc}", ""},
      {"a complex cell", one_row(widths, cell(para(code) + "," + para(str("p")))),
       "\\texttt{a/\\allowbreak{}bc}", ""},
      // A note is set at the foot of the page; the lines of a cell without
      // widths are boxes, which never break.
      {"a note in a cell", one_row(widths, cell(plain(note))), "\\footnote{\\texttt{a/bc}}", "allowbreak"},
      {"lines in boxes", one_row(spec("AlignLeft") + "," + spec("AlignLeft"),
                                 cell(plain(code + "," + line_break + "," + code))),
       "\\hbox{\\strut \\texttt{a/bc}}", "allowbreak"},
      // A formula shown as its source stays math, cut into boxes.
      {"a formula in a paragraph column", one_row(widths, cell(plain(formula))),
       "\\(\\texttt{\\textbackslash{}lBrace\\ }\\allowbreak\\texttt{x}\\)", ""},
      {"a formula outside a table", para(formula), "\\(\\texttt{\\textbackslash{}lBrace\\ x}\\)",
       "allowbreak"},
      // A table in a cell decides for its own columns.
      {"a letter table in a paragraph column",
       one_row(widths, cell(table(kLR, "[]", rows({row({cell(plain(code))})})))), "\\texttt{a/bc}",
       "allowbreak"},
  };
  for (const Case& c : cases) {
    std::string out = latex(c.json);
    EXPECT_NE(out.find(c.present), std::string::npos) << c.name << "\n" << out;
    // An empty string is found at position 0 of any output, so rows that have nothing to exclude
    // must skip this check.
    if (!c.absent.empty()) EXPECT_EQ(out.find(c.absent), std::string::npos) << c.name << "\n" << out;
  }
}

// Once widths are given, even a one-word head cell gets a minipage, while a body cell needs
// complex content for that. Head cells are aligned at the bottom, "[b]", so heads of different
// heights end on the same line above the rule; the alignment comes from the column.
TEST(LatexTables, HeadCellsWithWidthsAreMinipages) {
  std::string out = latex(table(spec("AlignCenter", "0.5"), rows({row({text_cell("h")})}),
                                rows({row({text_cell("b")})})));
  EXPECT_NE(out.find("\\begin{minipage}[b]{\\linewidth}\\centering\nh\n\\end{minipage} \\\\"),
            std::string::npos)
      << out;
}

TEST(LatexTables, RowLayout) {
  std::string words = str("aaaa") + "," + std::string(kSpace) + "," + str("bbbb") + "," +
                      std::string(kSpace) + "," + str("cccc");
  std::string json = table(kLR, "[]", rows({row({cell(plain(words)), text_cell("z")})}));
  // Returns the body rows alone, so the rules and heads around them do not matter to the layouts
  // compared below.
  auto body = [&](velto_core::WrapMode wrap, std::size_t columns) {
    velto_core::WriterOptions options;
    options.wrap = wrap;
    options.columns = columns;
    std::string out = latex(json, options);
    auto at = out.find("\\endlastfoot\n") + 13;
    return out.substr(at, out.find("\n\\end{longtable}") - at);
  };
  // "aaaa bbbb" takes 9 of 10 columns. On the next line "cccc & z" would fit, but the end of the
  // row cannot be parted from "z", and with it the line would need 11, so both move down.
  EXPECT_EQ(body(velto_core::WrapMode::Auto, 10), "aaaa bbbb\ncccc &\nz \\\\");
  // The three words take exactly 14 columns, which still fits, and the "&" goes to the next line.
  EXPECT_EQ(body(velto_core::WrapMode::Auto, 14), "aaaa bbbb cccc\n& z \\\\");
  // Breaks at every place that allows one, which shows that the blank before the closing "\\" is
  // not such a place.
  EXPECT_EQ(body(velto_core::WrapMode::Auto, 0), "aaaa\nbbbb\ncccc\n&\nz \\\\");
  EXPECT_EQ(body(velto_core::WrapMode::None, 10), "aaaa bbbb cccc & z \\\\");
  // The words contain no soft break, so there is no line break to preserve and the row stays
  // whole, however narrow the columns.
  EXPECT_EQ(body(velto_core::WrapMode::Preserve, 10), "aaaa bbbb cccc & z \\\\");
}

TEST(LatexTables, Budget) {
  // Spent before the table: no text at all.
  auto doc = doc_of(table(kLR, kHead, kBody));
  // Starts with a value the renderer would not give, so the empty string checked below proves that
  // the assignment ran.
  std::string text = "unset";
  auto result = velto_core::budget::scope(doc, [&]() -> velto_core::Result<int> {
    // Uses up the whole allowance of this scope before any rendering.
    velto_core::budget::charge(velto_core::budget::kSaturated);
    text = velto_writers::latex::render_blocks(doc.blocks, RenderSettings{});
    return 0;
  });
  EXPECT_EQ(text, "");
  // The callback itself returns 0, a success, so the failure comes from the scope. A caller of
  // render_blocks learns from that result, not from the empty text, that the budget ran out.
  EXPECT_FALSE(result);
}

}  // namespace
