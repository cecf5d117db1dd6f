/*
 * Checks the LaTeX written for headings: the sectioning command for a level, the label, the
 * starred form with its contents entry, and the extra texts a title needs when it holds more than
 * plain words. The helpers assemble a JSON header block, latex() parses and renders it, and the
 * whole output is compared. A title can appear in up to three versions: the full text, a short
 * title in brackets for the contents, and a plain text for the PDF bookmark.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/tests/latex/support.hpp"

namespace {

using namespace latex_test;

// The id is put between quotes here, while classes and inlines must already be JSON list items; an
// empty string gives an empty list.
std::string heading(int level, std::string_view id, std::string_view classes,
                    std::string_view inlines) {
  return R"({"t":"Header","c":[)" + std::to_string(level) + R"(,[")" + std::string(id) + R"(",[)" +
         std::string(classes) + "],[]],[" + std::string(inlines) + "]]}";
}

// Fits inlines whose content is a bare list, such as Strikeout; links and images also carry
// attributes and a target and are spelled out below.
std::string wrap(std::string_view tag, std::string_view content) {
  return R"({"t":")" + std::string(tag) + R"(","c":[)" + std::string(content) + "]}";
}

TEST(LatexHeadings, Levels) {
  struct Case {
    std::string name;
    std::string block;
    std::string expected;
  };
  const std::string sp(kSpace);
  // A footnote in a title would be repeated in the contents, which is why adding this note makes
  // the writer produce a short title without it.
  const std::string note = R"({"t":"Note","c":[)" + para(str("n")) + "]}";
  const std::string link = R"({"t":"Link","c":[["l",[],[]],[)" + str("x") + R"(],["http://a",""]]})";
  // In "\texorpdfstring{A}{B}", A is typeset and B goes into the bookmark. The short title is
  // typeset a second time in the contents, so the link's hyper target is left out there, or the
  // same target would be defined twice.
  const Case cases[] = {
      {"level 1 with a label", heading(1, "intro", "", str("Intro")), "\\section{Intro}\\label{intro}"},
      {"levels 2 to 5",
       heading(2, "", "", str("b")) + "," + heading(3, "", "", str("c")) + "," +
           heading(4, "", "", str("d")) + "," + heading(5, "", "", str("e")),
       "\\subsection{b}\n\n\\subsubsection{c}\n\n\\paragraph{d}\n\n\\subparagraph{e}"},
      {"unnumbered", heading(3, "", R"("unnumbered")", str("A") + "," + sp + "," + str("B")),
       "\\subsubsection*{A B}\n\\addcontentsline{toc}{subsubsection}{A B}"},
      {"level 6 is a paragraph", heading(6, "d", "", str("Deep")), "Deep"},
      {"level 0 is a paragraph", heading(0, "d", "", str("Top")), "Top"},
      {"negative level", heading(-3, "d", "", str("Neg")), "Neg"},
      {"not plain: a bookmark text",
       heading(2, "", "", str("Results") + "," + sp + R"(,{"t":"Emph","c":[)" + str("now") + "]}"),
       "\\subsection{\\texorpdfstring{Results \\emph{now}}{Results now}}"},
      {"a note makes a short title",
       heading(1, "", "", str("Title") + "," + note),
       "\\section[Title]{\\texorpdfstring{Title\\footnote{n}}{Title}}"},
      {"only an image: no short title",
       heading(1, "", "", R"({"t":"Image","c":[["",[],[]],[],["a",""]]})"),
       "\\section{\\texorpdfstring{\\rizozibounded{\\includegraphics[keepaspectratio]{a}}}{}}"},
      {"link anchors: hyper target in the text, none in the short title",
       heading(1, "", "", link + "," + note),
       "\\section[\\texorpdfstring{\\protect\\href{http://a}{x}}{x}]{"
       "\\texorpdfstring{\\protect\\hypertarget{l}{}\\protect\\href{http://a}{x}\\footnote{n}}{x}}"},
      {"an unnumbered heading's short title goes into its contents entry",
       heading(2, "", R"("unnumbered")", str("T") + "," + note),
       "\\subsection*{\\texorpdfstring{T\\footnote{n}}{T}}\n\\addcontentsline{toc}{subsection}{T}"},
      // The bookmark is made from the short title or the contents entry:
      // markup there gets a plain bookmark text of its own.
      {"strike-out in the short title",
       heading(1, "", "", wrap("Strikeout", str("a^b")) + "," + note),
       "\\section[\\texorpdfstring{\\st{a\\textasciicircum{}b}}{a\\^{}b}]{"
       "\\texorpdfstring{\\st{a\\textasciicircum{}b}\\footnote{n}}{a\\^{}b}}"},
      {"underline in an unnumbered heading's contents entry",
       heading(2, "", R"("unnumbered")", wrap("Underline", str("u")) + "," + sp + "," + str("}")),
       "\\subsection*{\\texorpdfstring{\\ul{u} \\}}{u \\}}}\n"
       "\\addcontentsline{toc}{subsection}{\\texorpdfstring{\\ul{u} \\}}{u \\}}}"},
      {"fragile inside emphasis is dropped whole",
       heading(1, "", "", str("A") + R"(,{"t":"Emph","c":[)" + note + "]}"),
       "\\section[A]{\\texorpdfstring{A\\emph{\\footnote{n}}}{A}}"},
  };
  // Without this, long titles would be broken to the column width and the expected strings would
  // need line breaks unrelated to the case.
  velto_core::WriterOptions options;
  options.wrap = velto_core::WrapMode::None;
  for (const Case& c : cases) EXPECT_EQ(latex(c.block, options), c.expected) << c.name;
}

TEST(LatexHeadings, Wrapping) {
  std::string words;
  for (int i = 0; i < 6; ++i) words += (i ? std::string(",") + std::string(kSpace) + "," : "") + str("word");
  velto_core::WriterOptions options;
  options.columns = 20;
  // "\section{word word" takes 18 of the 20 columns, so the third word moves down. The last word
  // cannot be parted from "}\label{lab}", and the 16 characters together do not fit after "word
  // word word", so they take a line of their own.
  EXPECT_EQ(latex(heading(1, "lab", "", words), options),
            "\\section{word word\nword word word\nword}\\label{lab}");
  options.wrap = velto_core::WrapMode::None;
  EXPECT_EQ(latex(heading(1, "lab", "", words), options),
            "\\section{word word word word word word}\\label{lab}");
}

}  // namespace
