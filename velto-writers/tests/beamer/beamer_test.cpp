/*
 * Checks the text the Beamer writer produces: how headings and rules split a document into frames,
 * which options a frame gets, and how lists, columns and tables look inside one. Most tests join
 * JSON block fragments with commas and pass them to show(), which parses them through doc_of,
 * writes the document and returns a string to compare. The last two tests call the writer
 * directly, and the ladder of headings builds its tree in memory instead of parsing JSON.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/beamer/beamer.hpp"
#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/tests/latex/support.hpp"

namespace {

using namespace latex_test;
namespace ast = velto_ast::ast;

// Turns wrapping off whatever the caller passed, so expected strings don't depend on line filling.
// A failed write comes back as text starting with "error: ", which then shows up in the comparison
// instead of dereferencing an empty result.
std::string show(std::string_view blocks_json, velto_core::WriterOptions options = {}) {
  options.wrap = velto_core::WrapMode::None;
  auto out = velto_writers::beamer::BeamerWriter().write(doc_of(blocks_json), options);
  if (!out) return "error: " + out.error().message();
  return *out;
}

// Classes and attributes are pasted in as raw JSON list items, so callers quote them themselves,
// as in "fragile","b" or ["label","intro"]. The id is put between quotes here, and nothing is
// escaped. Left empty, all three give the attribute ["",[],[]].
std::string heading(int level, std::string_view text, std::string_view classes = "",
                    std::string_view attributes = "", std::string_view id = "") {
  return R"({"t":"Header","c":[)" + std::to_string(level) + R"(,[")" + std::string(id) + R"(",[)" +
         std::string(classes) + "],[" + std::string(attributes) + "]],[" + str(text) + "]]}";
}
const std::string kRule = R"({"t":"HorizontalRule"})";
const std::string kCode = R"({"t":"CodeBlock","c":[["",[],[]],"x"]})";

// The blocks are comma-joined JSON without the enclosing brackets. Slides compares the expected
// text with the whole output, FrameOptions with its first line alone.
struct Case {
  std::string name;
  std::string blocks;
  std::string expected;
};

TEST(Beamer, Slides) {
  // The slide level follows from the headings that have content directly after them. With heading
  // 1, heading 2 and a paragraph it is 2, so heading 1 becomes a section and heading 2 a frame;
  // with heading 1 directly before a paragraph it is 1. It stops at 6, so a level 7 heading
  // becomes a block in an untitled frame. Deeper headings nest: level 4 inside level 3 closes
  // first, then level 3, then the frame. An empty document still gives one frame, while rules
  // alone give no output.
  const Case cases[] = {
      {"empty document", "", "\\begin{frame}\n\\end{frame}"},
      {"rules only", kRule + "," + kRule, ""},
      {"level 1 slides",
       heading(1, "A") + "," + para(str("x")) + "," + heading(1, "B") + "," + para(str("y")),
       "\\begin{frame}{A}\nx\n\\end{frame}\n\n\\begin{frame}{B}\ny\n\\end{frame}"},
      {"a heading slide above the slide level",
       heading(1, "S", "", "", "s") + "," + heading(2, "A") + "," + para(str("x")),
       "\\section{S}\\label{s}\n\n\\begin{frame}{A}\nx\n\\end{frame}"},
      {"levels above 6 give slide level 6 and blocks",
       heading(7, "A") + "," + para(str("x")) + "," + heading(7, "B") + "," + para(str("y")),
       "\\begin{frame}\n\\begin{block}{A}\nx\n\\end{block}\n\n\\begin{block}{B}\ny\n\\end{block}\n"
       "\\end{frame}"},
      {"paragraphs, split by a rule",
       para(str("a")) + "," + para(str("b")) + "," + kRule + "," + para(str("c")),
       "\\begin{frame}\na\n\nb\n\\end{frame}\n\n\\begin{frame}\nc\n\\end{frame}"},
      {"nested blocks",
       heading(2, "F", "", "", "intro") + "," + para(str("p")) + "," + heading(3, "B") + "," +
           para(str("x")) + "," + heading(4, "C") + "," + para(str("y")),
       "\\begin{frame}{F}\n\\protect\\phantomsection\\label{intro}\np\n\n\\begin{block}{B}\nx\n\n"
       "\\begin{block}{C}\ny\n\\end{block}\n\\end{block}\n\\end{frame}"},
      {"a titled frame without blocks", heading(2, "A") + "," + heading(2, "B") + "," + para(str("x")),
       "\\begin{frame}{A}\n\\end{frame}\n\n\\begin{frame}{B}\nx\n\\end{frame}"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.blocks), c.expected) << c.name;
}

TEST(Beamer, FrameOptions) {
  // The options all stand on the \begin{frame} line, so the frame body is cut away and needn't be
  // spelled out in the cases.
  auto first_line = [](const std::string& blocks) {
    std::string out = show(blocks);
    return out.substr(0, out.find('\n'));
  };
  // Known classes keep their order, and fragile is appended when the frame holds code and no class
  // has named it yet. The search for code reaches into notes, table captions and table cells. The
  // first label wins and comes last; characters that would upset the option list become "ux" plus
  // their hex code, so "a,b" turns into "aux2cb".
  const Case cases[] = {
      {"classes in order, fragile once",
       heading(2, "T", R"("fragile","allowframebreaks")") + "," + kCode,
       "\\begin{frame}[fragile,allowframebreaks]{T}"},
      {"other order", heading(2, "T", R"("allowframebreaks","fragile")") + "," + kCode,
       "\\begin{frame}[allowframebreaks,fragile]{T}"},
      {"fragile appended", heading(2, "T", R"("t")") + "," + kCode, "\\begin{frame}[t,fragile]{T}"},
      {"unknown classes ignored", heading(2, "T", R"("Fragile","shrink=5","b")") + "," + para(str("x")),
       "\\begin{frame}[b]{T}"},
      {"label after the classes", heading(2, "T", R"("c")", R"(["label","intro"])") + "," + para(str("x")),
       "\\begin{frame}[c,label=intro]{T}"},
      {"a label is written as a label",
       heading(2, "T", "", R"(["label","a,b]{%}"],["label","second"])") + "," + para(str("x")),
       "\\begin{frame}[label=aux2cbux5dux7bux25ux7d]{T}"},
      {"label characters stay", heading(2, "T", "", R"(["label","sec:a-1.2+=_;"])") + "," + para(str("x")),
       "\\begin{frame}[label=sec:a-1.2+=_;]{T}"},
      {"untitled frame with code", para(str("a")) + "," + kCode, "\\begin{frame}[fragile]"},
      {"code in a note", para(str("a") + R"(,{"t":"Note","c":[)" + para(R"({"t":"Code","c":[["",[],[]],"c"]})") + "]}"),
       "\\begin{frame}[fragile]"},
      {"math and raw TeX are not code",
       para(R"({"t":"Math","c":[{"t":"InlineMath"},"x"]},{"t":"RawInline","c":["tex","\\x"]})"),
       "\\begin{frame}"},
      {"code in a table caption",
       R"({"t":"Table","c":[["",[],[]],[null,[)" + plain(R"({"t":"Code","c":[["",[],[]],"c"]})") +
           R"(]],[],[["",[],[]],[]],[],[["",[],[]],[]]]})",
       "\\begin{frame}[fragile]"},
      {"code in a table cell",
       R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],)"
       R"([["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[)" +
           kCode + R"(]]]]]]],[["",[],[]],[]]]})",
       "\\begin{frame}[fragile]"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_line(c.blocks), c.expected) << c.name;
}

TEST(Beamer, IncrementalAndColumns) {
  // A quote that holds nothing but a list gives the same output as an incremental Div: the list
  // gains [<+->] and no quote environment appears.
  const std::string list = R"({"t":"BulletList","c":[[)" + plain(str("a")) + "]]}";
  EXPECT_EQ(show(R"({"t":"BlockQuote","c":[)" + list + "]}"),
            "\\begin{frame}\n\\begin{itemize}[<+->]\n\\tightlist\n\\item\n  a\n\\end{itemize}\n"
            "\\end{frame}");
  EXPECT_EQ(show(R"({"t":"Div","c":[["",["incremental"],[]],[)" + list + "]]}"),
            "\\begin{frame}\n\\begin{itemize}[<+->]\n\\tightlist\n\\item\n  a\n\\end{itemize}\n"
            "\\end{frame}");
  struct Width {
    // Pasted into JSON, so a backslash is escaped twice: four in this source are two in the JSON
    // and one in the attribute value.
    std::string value;
    std::string option;
  };
  // The width goes straight into a LaTeX option list, so the entire value has to be a number with
  // a known unit, or \textwidth or \linewidth with an optional factor. In the rejected rows, such
  // as "10cm]" or "5 cm", the option is dropped and the columns keep just [T].
  const Width widths[] = {
      {"10cm", ",totalwidth=10cm"},        {"0.8\\\\textwidth", ",totalwidth=0.8\\textwidth"},
      {"\\\\linewidth", ",totalwidth=\\linewidth"}, {"12.5pt", ",totalwidth=12.5pt"},
      {"3ex", ",totalwidth=3ex"},          {"2bp", ",totalwidth=2bp"},
      {"10cm]", ""},                       {"10%", ""},
      {"\\\\input{x}", ""},                {"cm", ""},
      {"1.2.3cm", ""},                     {"5 cm", ""},
      {"0.5\\\\paperwidth", ""},           {"", ""},
  };
  for (const Width& w : widths) {
    std::string out = show(R"({"t":"Div","c":[["",["columns"],[["totalwidth",")" + w.value +
                           R"("]]],[]]})");
    EXPECT_EQ(out, "\\begin{frame}\n\\begin{columns}[T" + w.option + "]\n\n\\end{columns}\n\\end{frame}")
        << w.value;
  }
}

TEST(Beamer, TablesInFrames) {
  // The table head has no rows, so nothing stands between \endfirsthead and \endhead: the caption
  // and top rule belong to the first page, and later pages repeat no header.
  std::string out = show(
      R"({"t":"Table","c":[["",[],[]],[null,[)" + plain(str("Cap")) +
      R"(]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],)"
      R"([[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[)" +
      plain(str("a")) + R"(]]]]]]],[["",[],[]],[]]]})");
  EXPECT_EQ(out,
            "\\begin{frame}\n\\begin{longtable}[]{@{}l@{}}\n\\caption{Cap}\\tabularnewline\n"
            "\\toprule\\noalign{}\n\\endfirsthead\n\\endhead\na \\\\\n\\bottomrule\\noalign{}\n"
            "\\end{longtable}\n\\end{frame}");
}

TEST(Beamer, WriterAnswers) {
  velto_writers::beamer::BeamerWriter w;
  EXPECT_EQ(w.meta_var_style(), velto_core::MetaVarStyle::Latex);
  EXPECT_TRUE(w.template_builds_toc());
  // Has to be an ASSERT, because the next check dereferences the optional.
  ASSERT_TRUE(w.default_template());
  EXPECT_TRUE(w.default_template()->ends_with("\\end{document}\n"));
  // Metadata blocks are rendered as bare text, with no frame around the paragraph.
  auto doc = doc_of(para(str("a_b")));
  EXPECT_EQ(*w.render_meta_blocks(doc.blocks, {}), "a\\_b");
}

// A ladder of ever-deeper headings nests one block per level.
TEST(Beamer, DeepHeadingLadder) {
  // Levels run from 1 to 1,000,000 without a gap, and just the deepest heading has content after
  // it. That many levels also show that the nesting doesn't exhaust the call stack.
  constexpr std::int64_t kDepth = 1'000'000;
  ast::Document doc;
  for (std::int64_t level = 1; level <= kDepth; ++level) {
    ast::Inlines title;
    title.push_back(ast::Str{"h"});
    doc.blocks.push_back(ast::Header{level, ast::Attr{}, std::move(title)});
  }
  ast::Inlines text;
  text.push_back(ast::Str{"x"});
  doc.blocks.push_back(ast::Para{std::move(text)});
  auto out = velto_writers::beamer::BeamerWriter().write(doc, {});
  ASSERT_TRUE(out);
  std::size_t blocks = 0;
  // The search resumes one character past the last hit, so each closing line is counted once.
  for (auto at = out->find("\\end{block}"); at != std::string::npos; at = out->find("\\end{block}", at + 1))
    ++blocks;
  // Every heading below the frame opened at the deepest heading slide level.
  EXPECT_EQ(blocks, static_cast<std::size_t>(kDepth - 6));
}

}  // namespace
