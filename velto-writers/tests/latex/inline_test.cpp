/*
 * Checks how inline content is written: styles, quotes, math, links, images, notes and line
 * breaks, then the line wrapping and the parsing of image sizes. Most cases go from JSON through
 * para() and smart_latex() to the full writer, and the whole output is compared. Notes on slides
 * need a render setting, so that test calls render_fragment directly, and the size tests call
 * Dimension and trim_number without any document. Many rows depend on context: the same inline is
 * written differently inside an underline, beside a word or after a break.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/latex/inline.hpp"
#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/tests/latex/support.hpp"

namespace {

using namespace latex_test;
using velto_writers::latex::inline_::Dimension;
using velto_writers::latex::inline_::trim_number;

struct Case {
  std::string name;
  std::string inlines;
  std::string expected;
};

// Takes blocks, not inlines, so callers wrap their content in para() first. Wrapping is off, which
// leaves in the output just the line breaks that the content itself asks for. The last check of
// the first test passes false to get Unicode quotation marks.
std::string smart_latex(std::string_view blocks, bool smart = true) {
  velto_core::WriterOptions options;
  options.wrap = velto_core::WrapMode::None;
  if (smart) options.extensions = options.extensions.unite({velto_core::Extension::Smart});
  return latex(blocks, options);
}

// Attributes are JSON pairs such as ["width","50%"], separated by commas, and content is the list
// of inlines that describe the picture. Both may be empty; the title is left empty.
std::string image(std::string_view url, std::string_view attributes, std::string_view content = "") {
  return R"({"t":"Image","c":[["",[],[)" + std::string(attributes) + "]],[" + std::string(content) +
         R"(],[")" + std::string(url) + R"(",""]]})";
}
std::string link(std::string_view id, std::string_view content, std::string_view url) {
  return R"({"t":"Link","c":[[")" + std::string(id) + R"(",[],[]],[)" + std::string(content) +
         R"(],[")" + std::string(url) + R"(",""]]})";
}
std::string wrap(std::string_view tag, std::string_view content) {
  return R"({"t":")" + std::string(tag) + R"(","c":[)" + std::string(content) + "]}";
}
// Takes blocks, since a note can hold several paragraphs or code. Later paragraphs are indented by
// two blanks, but a Verbatim block stays at the margin, because its blanks would be printed, and
// the closing brace goes on a new line, because nothing may follow "\end{Verbatim}" on its line.
std::string note(std::string_view blocks) { return R"({"t":"Note","c":[)" + std::string(blocks) + "]}"; }

TEST(LatexInline, Inlines) {
  const std::string sp(kSpace);
  // For pictures, the extension of the file name decides, in either case: "a.SVG" uses
  // "\includesvg", but "dir.svg/a.png" does not. With a width alone, "\textheight" acts as an
  // upper bound, since the aspect ratio is kept; with both sizes the ratio is not asked for. Sizes
  // that do not parse are dropped, and the picture is then bounded like one without sizes.
  const Case cases[] = {
      {"quotes with smart, a thin space before a following mark",
       R"({"t":"Quoted","c":[{"t":"DoubleQuote"},[)" + str("a") + "]]}," + str("'s"),
       "``a''\\,\\textquotesingle s"},
      {"single quotes", R"({"t":"Quoted","c":[{"t":"SingleQuote"},[)" + str("a") + "]]}", "`a'"},
      {"styles",
       wrap("Emph", str("e")) + "," + wrap("Strong", str("s")) + "," +
           wrap("Superscript", str("p")) + "," + wrap("Subscript", str("b")) + "," +
           wrap("SmallCaps", str("c")),
       "\\emph{e}\\textbf{s}\\textsuperscript{p}\\textsubscript{b}\\textsc{c}"},
      {"math in and out of underline",
       wrap("Underline", R"({"t":"Math","c":[{"t":"InlineMath"},"x^2"]})") + "," +
           R"({"t":"Math","c":[{"t":"InlineMath"},"x^2"]},)" +
           wrap("Strikeout", R"({"t":"Math","c":[{"t":"DisplayMath"},"y"]})") +
           R"(,{"t":"Math","c":[{"t":"DisplayMath"},"y"]})",
       "\\ul{$x^2$}\\(x^2\\)\\st{$\\displaystyle y$}\\[y\\]"},
      // The underline takes an accent and its group apart: the circumflex
      // is its own symbol there, as it is outside.
      {"circumflex in underline and strike-out",
       wrap("Underline", str("x^2")) + "," + wrap("Strikeout", str("^")) + "," + str("^"),
       "\\ul{x\\textasciicircum{}2}\\st{\\textasciicircum{}}\\^{}"},
      {"internal link boxed in strike-out", wrap("Strikeout", str("x") + "," + link("", str("a"), "#sec")),
       "\\st{x\\mbox{\\hyperref[sec]{a}}}"},
      // Beamer stops on a break right after a break, even with an inline
      // between them that writes nothing or a container around one.
      {"breaks in strike-out around raw HTML",
       wrap("Strikeout", str("a") + R"(,{"t":"LineBreak"},{"t":"RawInline","c":["html","<b>"]},)"
                         R"({"t":"LineBreak"},)" + str("b")),
       "\\st{a}\\\\\n\\mbox{}\\\\\n\\st{b}"},
      {"break after emphasis ending in one",
       wrap("Emph", str("a") + R"(,{"t":"LineBreak"})") + R"(,{"t":"LineBreak"},)" + str("b"),
       "\\emph{a\\newline\n}\\mbox{}\\\\\nb"},
      {"url link with a blank", link("", str("http://x.org/a b"), "http://x.org/a%20b"),
       "\\url{http://x.org/a\\%20b}"},
      {"mail link", link("", str("me@x.org"), "mailto:me@x.org"),
       "\\href{mailto:me@x.org}{\\nolinkurl{me@x.org}}"},
      {"mail link with other text", link("", str("me"), "mailto:me@x.org"),
       "\\href{mailto:me@x.org}{me}"},
      {"internal link", link("", str("here"), "#sec-1"), "\\hyperref[sec-1]{here}"},
      {"link with an identifier, boxed in underline",
       wrap("Underline", link("l", str("x"), "http://a")),
       "\\ul{\\protect\\phantomsection\\label{l}\\mbox{\\href{http://a}{x}}}"},
      // A local picture shows its description, else its path, when the
      // file is missing where the document is compiled.
      {"svg without sizes", image("a.SVG", "", str("alt")),
       "\\IfFileExists{a.SVG}{\\rizozibounded{\\includesvg[keepaspectratio]{a.SVG}}}{alt}"},
      {"image with a description", image("a.png", "", str("A") + "," + sp + "," + str("cat")),
       "\\IfFileExists{a.png}{\\rizozibounded{\\includegraphics[keepaspectratio,alt={A cat}]{a.png}}}{A cat}"},
      // Without an extension the graphics package tries the ones it knows.
      {"image without an extension", image("dir/a", "", str("A")),
       "\\rizozibounded{\\includegraphics[keepaspectratio,alt={A}]{dir/a}}"},
      // An image written as its description stands apart from another one
      // and from a word it touches, through links and styles around it;
      // punctuation and pictures stay where they are.
      {"descriptions side by side in links",
       link("", image("https://x.org/a.png", "", str("Ann")), "https://a") + "," +
           link("", image("https://x.org/b.png", "", str("Bo")), "https://b"),
       "\\href{https://a}{Ann} \\href{https://b}{Bo}"},
      {"description between words",
       str("see") + "," + wrap("Emph", image("https://x.org/a.png", "", str("logo"))) + "," + str("here"),
       "see \\emph{logo} here"},
      {"description of a GIF after a word", str("a") + "," + image("d.gif", "", str("demo")), "a demo"},
      {"descriptions ending in punctuation",
       image("https://x.org/a.png", "", str("a:")) + "," + image("https://x.org/b.png", "", str("b")) +
           "," + str("(") + "," + image("https://x.org/c.png", "", str("c")) + "," + str(")"),
       "a: b(c)"},
      {"address for an image without a description", str("x") + "," + image("https://x.org/a.png", ""),
       "x \\nolinkurl{https://x.org/a.png}"},
      {"picture beside a word", str("a") + "," + image("a.png", ""),
       "a\\IfFileExists{a.png}{\\rizozibounded{\\includegraphics[keepaspectratio]{a.png}}}{\\nolinkurl{a.png}}"},
      {"width only", image("a.png", R"(["width","50%"])"),
       "\\IfFileExists{a.png}{\\includegraphics[width=0.5\\linewidth,height=\\textheight,keepaspectratio]{a.png}}"
       "{\\nolinkurl{a.png}}"},
      {"both sizes", image("dir.svg/a.png", R"(["width","96px"],["height","2cm"])"),
       "\\IfFileExists{dir.svg/a.png}{\\includegraphics[width=1in,height=2cm]{dir.svg/a.png}}"
       "{\\nolinkurl{dir.svg/a.png}}"},
      {"sizes that do not parse", image("a", R"(["width","-5cm"],["height","10 furlongs"])"),
       "\\rizozibounded{\\includegraphics[keepaspectratio]{a}}"},
      {"span with an identifier", R"({"t":"Span","c":[["s1",["c"],[]],[)" + str("x") + "]]}",
       "\\protect\\phantomsection\\label{s1}{x}"},
      {"raw inlines", R"({"t":"RawInline","c":["html","<b>"]},{"t":"RawInline","c":["LaTeX","\\LaTeX"]})",
       "\\LaTeX"},
      {"line break", str("a") + R"(,{"t":"LineBreak"},)" + str("b"), "a\\\\\nb"},
      {"cite writes its inlines",
       R"({"t":"Cite","c":[[{"citationId":"k","citationPrefix":[],"citationSuffix":[],)"
       R"("citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[)" +
           str("[@k]") + "]]}",
       "{[}@k{]}"},
      {"plain code", R"({"t":"Code","c":[["",[],[]],"a_b {x}"]})", "\\texttt{a\\_b\\ \\{x\\}}"},
      {"note of two paragraphs", str("x") + "," + note(para(str("a")) + "," + para(str("b"))),
       "x\\footnote{a\n\n  b}"},
      {"note ending in code", note(para(str("a")) + R"(,{"t":"CodeBlock","c":[["",[],[]],"c\nd"]})"),
       "\\footnote{a\n\n\\begin{Verbatim}\nc\nd\n\\end{Verbatim}\n}"},
      {"note whose first block is empty",
       note(R"({"t":"RawBlock","c":["html","x"]},)" + para(str("a"))), "\\footnote{a}"},
  };
  for (const Case& c : cases) EXPECT_EQ(smart_latex(para(c.inlines)), c.expected) << c.name;
  // The same quoted inline with smart off: the marks are written as Unicode characters instead of
  // backquotes and apostrophes.
  EXPECT_EQ(smart_latex(para(R"({"t":"Quoted","c":[{"t":"DoubleQuote"},[)" + str("a") + "]]}"), false),
            "\u201ca\u201d");
}

// In Beamer the overlay range lets the note appear together with the text reached by the current
// pause, and "[frame]" puts it at the foot of the frame.
TEST(LatexInline, NotesInSlides) {
  velto_writers::latex::RenderSettings s;
  s.context = velto_writers::latex::Context::Slides;
  // The blocks are moved out of the temporary document into a local list, which stays alive for
  // the call below.
  auto blocks = doc_of(para(note(para(str("a"))))).blocks;
  EXPECT_EQ(velto_writers::latex::render_fragment(blocks, s),
            "\\footnote<\\value{beamerpauses}->[frame]{a}");
}

// The words are joined once by a Space and once by a SoftBreak, so the modes can be told apart. At
// 10 columns "aaaa bbbb" takes 9, and adding "cccc" would need 14.
TEST(LatexInline, Wrapping) {
  velto_core::WriterOptions options;
  options.columns = 10;
  std::string words = str("aaaa") + "," + std::string(kSpace) + "," + str("bbbb") + "," +
                      R"({"t":"SoftBreak"},)" + str("cccc");
  EXPECT_EQ(latex(para(words), options), "aaaa bbbb\ncccc");
  options.wrap = velto_core::WrapMode::None;
  EXPECT_EQ(latex(para(words), options), "aaaa bbbb cccc");
  // The result matches the first one for another reason: the break now comes from the SoftBreak,
  // while the Space stays a blank.
  options.wrap = velto_core::WrapMode::Preserve;
  EXPECT_EQ(latex(para(words), options), "aaaa bbbb\ncccc");
  // With no columns to fill, automatic wrapping breaks at both places.
  options.columns = 0;
  options.wrap = velto_core::WrapMode::Auto;
  EXPECT_EQ(latex(para(words), options), "aaaa\nbbbb\ncccc");
}

// Pixels, and numbers without a unit, become inches at 96 to the inch: "192px" gives 2in and "96"
// gives 1in. Other units keep their spelling, as in "10MM", and the number loses its trailing
// zeros. A percentage becomes a fraction of the length passed to render(): 50% gives 0.5.
TEST(LatexInline, Dimensions) {
  struct DimCase {
    std::string text;
    // Empty for text that must be refused: a sign, a second decimal point, a missing number or an
    // unknown unit, with no fallback to the digits that could be read.
    std::optional<std::string> linewidth;
  };
  const DimCase cases[] = {
      {"192px", "2in"},      {"96", "1in"},           {"48.0PX", "0.5in"},
      {" 3.50cm ", "3.5cm"}, {"10MM", "10MM"},         {"2.25in", "2.25in"},
      {"12pt", "12pt"},      {"1pc", "1pc"},           {"1.5em", "1.5em"},
      {"50%", "0.5\\linewidth"}, {"33.333333%", "0.33333\\linewidth"},
      {"3inch", std::nullopt}, {"-5cm", std::nullopt}, {"1.2.3cm", std::nullopt},
      {"10 furlongs", std::nullopt}, {"", std::nullopt}, {"5ex", std::nullopt},
      {"cm", std::nullopt},
  };
  for (const DimCase& c : cases) {
    auto dim = Dimension::parse(c.text);
    // Past this line both optionals are set or both are empty, so testing dim is enough before
    // c.linewidth is dereferenced. A mismatch ends the test here.
    ASSERT_EQ(dim.has_value(), c.linewidth.has_value()) << c.text;
    if (dim) EXPECT_EQ(dim->render("\\linewidth"), *c.linewidth) << c.text;
  }
  // Numbers are rounded to five decimals, then lose trailing zeros and a bare point: 1.000004
  // rounds to 1.00000 and is written "1".
  const std::pair<double, std::string> numbers[] = {
      {0.48, "0.48"}, {2, "2"}, {0.3333333, "0.33333"}, {0, "0"}, {1.000004, "1"}, {12.5, "12.5"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(trim_number(value), text) << value;
}

}  // namespace
