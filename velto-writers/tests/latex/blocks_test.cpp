/*
 * Checks the LaTeX produced for block elements against exact expected text. Documents are
 * assembled as JSON strings by small helpers, parsed, rendered and compared. Most cases go through
 * the ordinary writer, while slide cases call render_fragment directly because the slide context
 * is a field of RenderSettings. The last test asks LatexWriter itself for the answers that decide
 * how a standalone document is put together.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/tests/latex/support.hpp"

namespace {

using namespace latex_test;
using velto_writers::latex::Context;
using velto_writers::latex::RenderSettings;

// The blocks field holds JSON blocks separated by commas, without the enclosing brackets, so a
// case can join several with a plain ",".
struct Case {
  std::string name;
  std::string blocks;
  std::string expected;
};

// Both arguments are JSON pasted in unchanged. attrs is a complete triple, and items is a
// comma-separated list in which each item is already a bracketed list of blocks.
std::string ordered(std::string_view attrs, std::string_view items) {
  return R"({"t":"OrderedList","c":[)" + std::string(attrs) + ",[" + std::string(items) + "]]}";
}
std::string bullets(std::string_view items) {
  return R"({"t":"BulletList","c":[)" + std::string(items) + "]}";
}
// Builds the triple of start number, style and delimiter. The start is an int, so the case with
// the lowest 64-bit number spells its triple out by hand.
std::string attrs(int start, std::string_view style, std::string_view delim) {
  return "[" + std::to_string(start) + R"(,{"t":")" + std::string(style) + R"("},{"t":")" +
         std::string(delim) + R"("}])";
}

TEST(LatexBlocks, Lists) {
  // Plain content makes a list tight and a paragraph makes it loose, which decides whether
  // \tightlist appears.
  const std::string a = "[" + plain(str("a")) + "]";
  const std::string b = "[" + plain(str("b")) + "]";
  // \item raises the counter before printing it, so \setcounter gets the start minus one: 3 gives
  // 2, 0 gives -1 and -5 gives -6. A start of 1 needs no command, and the lowest 64-bit value
  // stays as it is because subtracting would overflow. Default style with default delimiter leaves
  // the label to LaTeX, while a named style with the default delimiter gets a period. Item content
  // is indented by two spaces, but definitions are not.
  const Case cases[] = {
      {"tight bullets", bullets(a + "," + b),
       "\\begin{itemize}\n\\tightlist\n\\item\n  a\n\\item\n  b\n\\end{itemize}"},
      {"a paragraph makes the list loose; an empty item is \\item alone",
       bullets("[" + para(str("a")) + "],[]"),
       "\\begin{itemize}\n\\item\n  a\n\\item\n\\end{itemize}"},
      {"default ordered list",
       ordered(attrs(1, "DefaultStyle", "DefaultDelim"), a),
       "\\begin{enumerate}\n\\tightlist\n\\item\n  a\n\\end{enumerate}"},
      {"lower alpha, one parenthesis",
       ordered(attrs(1, "LowerAlpha", "OneParen"), a),
       "\\begin{enumerate}\n\\def\\labelenumi{\\alph{enumi})}\n\\tightlist\n\\item\n  a\n"
       "\\end{enumerate}"},
      {"nested, lower roman in two parentheses from 3",
       ordered(attrs(1, "Decimal", "Period"),
               "[" + ordered(attrs(3, "LowerRoman", "TwoParens"), a) + "]"),
       "\\begin{enumerate}\n\\def\\labelenumi{\\arabic{enumi}.}\n\\item\n  \\begin{enumerate}\n"
       "  \\def\\labelenumii{(\\roman{enumii})}\n  \\setcounter{enumii}{2}\n  \\tightlist\n"
       "  \\item\n    a\n  \\end{enumerate}\n\\end{enumerate}"},
      {"upper styles",
       ordered(attrs(0, "UpperRoman", "Period"), a) + "," +
           ordered(attrs(-5, "UpperAlpha", "DefaultDelim"), a),
       "\\begin{enumerate}\n\\def\\labelenumi{\\Roman{enumi}.}\n\\setcounter{enumi}{-1}\n"
       "\\tightlist\n\\item\n  a\n\\end{enumerate}\n\n\\begin{enumerate}\n"
       "\\def\\labelenumi{\\Alph{enumi}.}\n\\setcounter{enumi}{-6}\n\\tightlist\n\\item\n  a\n"
       "\\end{enumerate}"},
      {"the counter saturates",
       ordered("[-9223372036854775808,{\"t\":\"DefaultStyle\"},{\"t\":\"DefaultDelim\"}]", "[]"),
       "\\begin{enumerate}\n\\setcounter{enumi}{-9223372036854775808}\n\\tightlist\n\\item\n"
       "\\end{enumerate}"},
      {"definition list",
       R"({"t":"DefinitionList","c":[[[)" + str("T") + "],[[" + plain(str("d1")) + "],[" +
           plain(str("d2")) + "],[]]],[[" + str("U") + "],[]]]}",
       "\\begin{description}\n\\tightlist\n\\item[T]\nd1\n\nd2\n\\item[U]\n\\end{description}"},
      {"loose definition list",
       R"({"t":"DefinitionList","c":[[[)" + str("T") + "],[[" + para(str("d")) + "]]]]}",
       "\\begin{description}\n\\item[T]\nd\n\\end{description}"},
  };
  for (const Case& c : cases) EXPECT_EQ(latex(c.blocks), c.expected) << c.name;
}

// Counters past four levels stay "enumiv".
TEST(LatexBlocks, DeepCounters) {
  // A start of 2 makes each level write a \setcounter, which is what the search below collects.
  // The loop wraps the innermost list four times, giving five levels.
  std::string list = ordered(attrs(2, "DefaultStyle", "DefaultDelim"), "[]");
  for (int i = 0; i < 4; ++i)
    list = ordered(attrs(2, "DefaultStyle", "DefaultDelim"), "[" + list + "]");
  std::string out = latex(list);
  std::vector<std::string> counters;
  // The searched text is 12 characters long, so the counter name starts at at + 12 and runs to the
  // next closing brace. Moving on by one character is enough to find the next command.
  for (auto at = out.find("\\setcounter{"); at != std::string::npos;
       at = out.find("\\setcounter{", at + 1))
    counters.push_back(out.substr(at + 12, out.find('}', at) - at - 12));
  // Outer lists are written first, so the names appear from the top level down. LaTeX defines four
  // enumerate counters, which is why the fifth level repeats the fourth name.
  EXPECT_EQ(counters, (std::vector<std::string>{"enumi", "enumii", "enumiii", "enumiv", "enumiv"}));
}

TEST(LatexBlocks, SlideLists) {
  // Only the context is set; the other settings keep their defaults.
  auto in_slides = [](const std::string& json, Context context) {
    RenderSettings s;
    s.context = context;
    return velto_writers::latex::render_fragment(doc_of(json).blocks, s);
  };
  const std::string a = "[" + plain(str("a")) + "]";
  struct SlideCase {
    std::string name;
    std::string blocks;
    Context context;
    std::string expected;
  };
  // On slides the label is a bracketed template on its own line, such as [1.] or [(A)], in place
  // of a redefined label command. A quote holding nothing but a list disappears and flips the
  // list's incremental state. A quote with more content remains, and the list inside it is written
  // without the overlay mark even in an incremental context. Column width "30%" becomes
  // 0.3\linewidth, whereas "30" without a percent sign falls back to 0.48, and a child that is not
  // a column is dropped.
  const SlideCase cases[] = {
      {"decimal with a period has no template",
       ordered(attrs(1, "Decimal", "Period"), a), Context::Slides,
       "\\begin{enumerate}\n\\tightlist\n\\item\n  a\n\\end{enumerate}"},
      {"decimal with the default delimiter",
       ordered(attrs(1, "Decimal", "DefaultDelim"), a), Context::Slides,
       "\\begin{enumerate}\n[1.]\n\\tightlist\n\\item\n  a\n\\end{enumerate}"},
      {"upper alpha in parentheses, incremental",
       ordered(attrs(1, "UpperAlpha", "TwoParens"), a), Context::IncrementalSlides,
       "\\begin{enumerate}[<+->]\n[(A)]\n\\tightlist\n\\item\n  a\n\\end{enumerate}"},
      {"a quoted list toggles incremental display",
       R"({"t":"BlockQuote","c":[)" + bullets(a) + "]}", Context::Slides,
       "\\begin{itemize}[<+->]\n\\tightlist\n\\item\n  a\n\\end{itemize}"},
      {"a quote of two blocks stays a quote",
       R"({"t":"BlockQuote","c":[)" + bullets(a) + "," + para(str("x")) + "]}",
       Context::IncrementalSlides,
       "\\begin{quote}\n\\begin{itemize}\n\\tightlist\n\\item\n  a\n\\end{itemize}\n\nx\n"
       "\\end{quote}"},
      {"incremental and nonincremental divisions",
       R"({"t":"Div","c":[["d",["incremental"],[]],[)" + bullets(a) +
           R"(]]},{"t":"Div","c":[["",["nonincremental"],[]],[)" + bullets(a) + "]]}",
       Context::IncrementalSlides,
       "\\begin{itemize}[<+->]\n\\tightlist\n\\item\n  a\n\\end{itemize}\n\n"
       "\\begin{itemize}\n\\tightlist\n\\item\n  a\n\\end{itemize}"},
      {"columns",
       R"({"t":"Div","c":[["c",["columns"],[["align","bottom"]]],[)"
       R"({"t":"Div","c":[["",["column"],[["width","30%"]]],[)" + para(str("x")) + R"(]]},)" +
           para(str("dropped")) +
           R"(,{"t":"Div","c":[["k",["column"],[["width","30"]]],[]]}]]})",
       Context::Slides,
       "\\protect\\phantomsection\\label{c}\n\\begin{columns}[b]\n"
       "\\begin{column}{0.3\\linewidth}\nx\n\\end{column}\n\n"
       "\\protect\\phantomsection\\label{k}\n\\begin{column}{0.48\\linewidth}\n\\end{column}\n"
       "\\end{columns}"},
  };
  for (const SlideCase& c : cases) EXPECT_EQ(in_slides(c.blocks, c.context), c.expected) << c.name;
}

TEST(LatexBlocks, OtherBlocks) {
  // A line block cannot begin with a bare line break, so an empty first line becomes \hfill\break
  // and a later empty one holds a \strut. An identifier is encoded so that it is usable as a
  // label: the space in "x y" has hexadecimal code 20 and gives "xux20y". A figure with an
  // identifier gets an empty \caption even without caption text, because \label refers to the
  // number that \caption sets. Outside slides, the class "columns" has no effect on a division.
  const Case cases[] = {
      {"raw blocks of other formats leave nothing", R"({"t":"RawBlock","c":["html","<p>"]})", ""},
      {"raw TeX loses one final line feed",
       para(str("p")) + R"(,{"t":"RawBlock","c":["TeX","\\relax\n"]},)" + para(str("q")),
       "p\n\n\\relax\n\nq"},
      {"line block",
       R"({"t":"LineBlock","c":[[],[)" + str("a") + "],[],[" + str("b") + "]]}",
       "\\hfill\\break\na\\\\\n\\strut \\\\\nb"},
      {"a line ending in a break: a box between it and the next",
       R"({"t":"LineBlock","c":[[)" + str("a") + R"(,{"t":"LineBreak"},{"t":"RawInline","c":["html","<b>"]}],[)" +
           str("b") + "]]}",
       "a\\\\\\mbox{}\\\\\nb"},
      {"a line starting with a no-break space",
       R"({"t":"LineBlock","c":[[)" + str("\u00a0x") + "]]}", "\\strut ~x"},
      {"figure with an identifier and no caption",
       R"({"t":"Figure","c":[["f",[],[]],[null,[]],[)" + plain(str("i")) + "]]}",
       "\\begin{figure}\n\\centering\ni\n\\caption{}\\label{f}\n\\end{figure}"},
      {"empty figure without caption", R"({"t":"Figure","c":[["",[],[]],[null,[]],[]]})",
       "\\begin{figure}\n\\centering\n\n\\end{figure}"},
      {"figure caption of two paragraphs and a rule",
       R"({"t":"Figure","c":[["",[],[]],[null,[)" + para(str("a")) +
           R"(,{"t":"HorizontalRule"},)" + plain(str("b")) + "]],[]]}",
       "\\begin{figure}\n\\centering\n\n\\caption{a\\newline\nb}\n\\end{figure}"},
      {"division with an identifier",
       R"({"t":"Div","c":[["x y",["columns"],[]],[)" + para(str("a")) + "]]}",
       "\\protect\\phantomsection\\label{xux20y}\na"},
      {"quote", R"({"t":"BlockQuote","c":[)" + para(str("a")) + "," + para(str("b")) + "]}",
       "\\begin{quote}\na\n\nb\n\\end{quote}"},
      {"rule", R"({"t":"HorizontalRule"})",
       "\\begin{center}\\rule{0.5\\linewidth}{0.5pt}\\end{center}"},
  };
  for (const Case& c : cases) EXPECT_EQ(latex(c.blocks), c.expected) << c.name;
}

// List items narrow the line and indent every line but empty ones and
// those of a verbatim environment, which are the code's own.
TEST(LatexBlocks, ItemFilling) {
  velto_core::WriterOptions options;
  // The item's indent of two leaves 10 columns for text. "aaa bbb ccc" has 11 characters, so "ccc"
  // moves to the next line; at the full 12 columns it would have fitted.
  options.columns = 12;
  std::string words = str("aaa") + "," + std::string(kSpace) + "," + str("bbb") + "," +
                      std::string(kSpace) + "," + str("ccc");
  // The code contains an empty line and follows a filled paragraph, so one item shows both kinds
  // of line: indented text and verbatim lines that start at the margin.
  EXPECT_EQ(latex(bullets("[" + para(words) + "," + R"({"t":"CodeBlock","c":[["",[],[]],"x\n\ny"]})" +
                          "]"),
                  options),
            "\\begin{itemize}\n\\item\n  aaa bbb\n  ccc\n\n\\begin{verbatim}\nx\n\ny\n"
            "\\end{verbatim}\n\\end{itemize}");
}

TEST(LatexBlocks, TitledOpenAndFragment) {
  RenderSettings s;
  // Without wrapping, the space between the words stays a space and cannot turn into a line feed.
  s.wrap = velto_core::WrapMode::None;
  // Despite its name this holds the block list. It has to stay in scope, because content below is
  // a reference into its first paragraph.
  auto inlines = doc_of(para(str("A") + "," + std::string(kSpace) + "," + str("B"))).blocks;
  const auto& content = std::get<velto_ast::ast::Para>(inlines[0]).content;
  // The caller passes the command with its opening brace, and the function adds the rendered title
  // and the closing brace.
  EXPECT_EQ(velto_writers::latex::render_titled_open("\\frametitle{", content, s),
            "\\frametitle{A B}");
  // A fragment comes back without final line feeds, here with the three of the raw block gone.
  EXPECT_EQ(velto_writers::latex::render_fragment(
                doc_of(R"({"t":"RawBlock","c":["latex","x\n\n\n"]})").blocks, s),
            "x");
}

}  // namespace

namespace {

// What the standalone step asks of the writer.
TEST(LatexWriter, Answers) {
  velto_writers::latex::LatexWriter w;
  EXPECT_EQ(w.meta_var_style(), velto_core::MetaVarStyle::Latex);
  EXPECT_FALSE(w.meta_blocks_as_inlines());
  EXPECT_FALSE(w.body_ends_with_newline());
  // These answers belong together: LaTeX builds the table of contents and numbers the sections
  // from the template's settings, so the document body is not asked to carry section numbers
  // itself.
  EXPECT_TRUE(w.template_builds_toc());
  EXPECT_TRUE(w.toc_link_anchors());
  EXPECT_TRUE(w.template_numbers_sections());
  EXPECT_FALSE(w.number_sections_in_document());
  // An assertion that stops the test, because the next line dereferences the result.
  ASSERT_TRUE(w.default_template());
  EXPECT_TRUE(w.default_template()->ends_with("\\end{document}\n"));
  auto doc = latex_test::doc_of(latex_test::para(latex_test::str("a")));
  // Blocks used as metadata are rendered without a final line feed, so the value can be placed in
  // the middle of a template line.
  EXPECT_EQ(*w.render_meta_blocks(doc.blocks, {}), "a");
}

}  // namespace
