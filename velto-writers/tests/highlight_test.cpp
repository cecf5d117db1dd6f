/*
 * Checks what a highlighting theme turns into: a CSS block for HTML and a set of macros for LaTeX,
 * both compared byte for byte against literals. The fixed parts of the output are shared
 * constants, and each test adds what its theme contributes, so a change to the fixed text is made
 * in one place here. Smaller tests cover the helpers that read colours and the first line number
 * and that split unhighlighted source into lines. The last test runs the generated macros through
 * a real pdflatex where there is one.
 */
#include "velto-writers/src/highlight.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "velto-highlight/src/registry.hpp"

namespace {

using velto_highlight::style::Theme;
using velto_highlight::style::TokenStyle;
using velto_highlight::token::Token;
using velto_highlight::token::TokenKind;
namespace token = velto_highlight::token;
namespace hl = velto_writers::highlight;

// The lookup result has two layers, both of which must hold a value before the theme is read. If
// either is missing the expectation fails and an empty theme is returned, so the caller carries on
// without dereferencing nothing.
Theme shipped(std::string_view name) {
  auto theme = velto_highlight::registry::builtin_style(name);
  EXPECT_TRUE(theme && theme->has_value()) << name;
  return theme && theme->has_value() ? **theme : Theme{};
}

// Ends inside an open rule, the one for the line number anchors. The theme may add its line number
// colours there before the closing brace, so each expected string starts with those lines or with
// the brace itself.
constexpr std::string_view kCssFixed =
    "    /* CSS for syntax highlighting */\n"
    "    html { -webkit-text-size-adjust: 100%; }\n"
    "    pre > code.sourceCode { white-space: pre; position: relative; }\n"
    "    pre > code.sourceCode > span { display: inline-block; line-height: 1.25; }\n"
    "    pre > code.sourceCode > span:empty { height: 1.2em; }\n"
    "    .sourceCode { overflow: visible; }\n"
    "    code.sourceCode > span { color: inherit; text-decoration: inherit; }\n"
    "    div.sourceCode { margin: 1em 0; }\n"
    "    pre.sourceCode { margin: 0; }\n"
    "    @media screen {\n"
    "    div.sourceCode { overflow: auto; }\n"
    "    }\n"
    "    @media print {\n"
    "    pre > code.sourceCode { white-space: pre-wrap; }\n"
    "    pre > code.sourceCode > span { text-indent: -5em; padding-left: 5em; }\n"
    "    }\n"
    "    pre.numberSource code\n"
    "      { counter-reset: source-line 0; }\n"
    "    pre.numberSource code > span\n"
    "      { position: relative; left: -4em; counter-increment: source-line; }\n"
    "    pre.numberSource code > span > a:first-child::before\n"
    "      { content: counter(source-line);\n"
    "        position: relative; left: -1em; text-align: right; vertical-align: baseline;\n"
    "        border: none; display: inline-block;\n"
    "        -webkit-touch-callout: none; -webkit-user-select: none;\n"
    "        -khtml-user-select: none; -moz-user-select: none;\n"
    "        -ms-user-select: none; user-select: none;\n"
    "        padding: 0 4px; width: 4em;\n";

// Has no final newline because a theme without token styles ends right here; tests with token
// rules put the newline in between.
constexpr std::string_view kMediaScreen =
    "    @media screen {\n"
    "    pre > code.sourceCode > span > a:first-child::before { text-decoration: underline; }\n"
    "    }";

// The raw string opens directly before the first command, so there is no blank line at the top. It
// holds five lines and ends with a newline, a count the newline check further down relies on.
constexpr std::string_view kLatexFixed =
    R"(\usepackage{fancyvrb}
\newcommand{\VerbBar}{|}
\newcommand{\VERB}{\Verb[commandchars=\\\{\}]}
\DefineVerbatimEnvironment{Highlighting}{Verbatim}{commandchars=\\\{\}}
% Add ',fontsize=\small' for more characters per line
)";

// The line number colour appears twice, on the numbers and as the border beside them. Token rules
// are ordered by their two-letter class and not by kind name, which puts DataType (dt) after
// Documentation (do). A kind with an empty style, such as Extension, still gets a rule, while a
// kind the theme does not mention gets none.
TEST(ThemeCss, PygmentsByteExact) {
  std::string expected = std::string(kCssFixed) +
      "        color: #aaaaaa;\n"
      "      }\n"
      "    pre.numberSource { margin-left: 3em; border-left: 1px solid #aaaaaa;  padding-left: 4px; }\n"
      "    div.sourceCode\n"
      "      {   }\n" + std::string(kMediaScreen) + "\n"
      "    code span.al { color: #ff0000; font-weight: bold; } /* Alert */\n"
      "    code span.an { color: #60a0b0; font-weight: bold; font-style: italic; } /* Annotation */\n"
      "    code span.at { color: #7d9029; } /* Attribute */\n"
      "    code span.bn { color: #40a070; } /* BaseN */\n"
      "    code span.bu { color: #008000; } /* BuiltIn */\n"
      "    code span.cf { color: #007020; font-weight: bold; } /* ControlFlow */\n"
      "    code span.ch { color: #4070a0; } /* Char */\n"
      "    code span.cn { color: #880000; } /* Constant */\n"
      "    code span.co { color: #60a0b0; font-style: italic; } /* Comment */\n"
      "    code span.cv { color: #60a0b0; font-weight: bold; font-style: italic; } /* CommentVar */\n"
      "    code span.do { color: #ba2121; font-style: italic; } /* Documentation */\n"
      "    code span.dt { color: #902000; } /* DataType */\n"
      "    code span.dv { color: #40a070; } /* DecVal */\n"
      "    code span.er { color: #ff0000; font-weight: bold; } /* Error */\n"
      "    code span.ex { } /* Extension */\n"
      "    code span.fl { color: #40a070; } /* Float */\n"
      "    code span.fu { color: #06287e; } /* Function */\n"
      "    code span.im { color: #008000; font-weight: bold; } /* Import */\n"
      "    code span.in { color: #60a0b0; font-weight: bold; font-style: italic; } /* Information */\n"
      "    code span.kw { color: #007020; font-weight: bold; } /* Keyword */\n"
      "    code span.op { color: #666666; } /* Operator */\n"
      "    code span.ot { color: #007020; } /* Other */\n"
      "    code span.pp { color: #bc7a00; } /* Preprocessor */\n"
      "    code span.sc { color: #4070a0; } /* SpecialChar */\n"
      "    code span.ss { color: #bb6688; } /* SpecialString */\n"
      "    code span.st { color: #4070a0; } /* String */\n"
      "    code span.va { color: #19177c; } /* Variable */\n"
      "    code span.vs { color: #4070a0; } /* VerbatimString */\n"
      "    code span.wa { color: #60a0b0; font-weight: bold; font-style: italic; } /* Warning */";
  EXPECT_EQ(hl::theme_css(shipped("pygments")), expected);
}

TEST(ThemeCss, ColoursAndOddStyles) {
  // An empty theme still gives the full fixed text. With no line number colour the border is left
  // out, and the two spaces before the padding are what remains around it.
  EXPECT_EQ(hl::theme_css(Theme{}), std::string(kCssFixed) +
                                        "      }\n"
                                        "    pre.numberSource { margin-left: 3em;  padding-left: 4px; }\n"
                                        "    div.sourceCode\n"
                                        "      {   }\n" + std::string(kMediaScreen));

  Theme t;
  t.text_color = "#010203";
  t.background_color = "black";  // copied into CSS as written
  // A background on its own adds a line to the open rule but brings no border, which depends on
  // the line number colour.
  t.line_number_background_color = "#ffffff";
  // The fields are colour, background, bold, italic and underline. Normal has no class, so its
  // rule is for a bare "code span" and comes first; the rules with a class are more specific and
  // can override it.
  t.text_styles["Normal"] = TokenStyle{"#1f1c1b", "#e0e9f8", true, true, true};
  t.text_styles["RegionMarker"] = TokenStyle{};
  // The name has to match a kind exactly: "Other" exists, "Others" does not, and the entry leaves
  // no trace in the output.
  t.text_styles["Others"] = TokenStyle{"#000000", {}, true, false, false};  // no such kind
  EXPECT_EQ(hl::theme_css(t), std::string(kCssFixed) +
                                  "        background-color: #ffffff;\n"
                                  "      }\n"
                                  "    pre.numberSource { margin-left: 3em;  padding-left: 4px; }\n"
                                  "    div.sourceCode\n"
                                  "      { color: #010203; background-color: black; }\n" +
                                  std::string(kMediaScreen) + "\n" +
                                  "    code span { color: #1f1c1b; background-color: #e0e9f8; "
                                  "font-weight: bold; font-style: italic; text-decoration: underline; }"
                                  " /* Normal */\n"
                                  "    code span.re { } /* RegionMarker */");
}

// Unlike the CSS, the macros cover every kind, styled or not, in order of kind name, since a
// document may use any of them and an undefined macro would stop LaTeX. Each channel is divided by
// 255 and written with two decimals: "#60a0b0" is 96, 160 and 176, giving 0.38, 0.63 and 0.69.
// Without a background the Shaded environment does nothing.
TEST(ThemeLatex, PygmentsByteExact) {
  std::string expected = std::string(kLatexFixed) + R"(\newenvironment{Shaded}{}{}
\newcommand{\AlertTok}[1]{\textcolor[rgb]{1.00,0.00,0.00}{\textbf{#1}}}
\newcommand{\AnnotationTok}[1]{\textcolor[rgb]{0.38,0.63,0.69}{\textbf{\textit{#1}}}}
\newcommand{\AttributeTok}[1]{\textcolor[rgb]{0.49,0.56,0.16}{#1}}
\newcommand{\BaseNTok}[1]{\textcolor[rgb]{0.25,0.63,0.44}{#1}}
\newcommand{\BuiltInTok}[1]{\textcolor[rgb]{0.00,0.50,0.00}{#1}}
\newcommand{\CharTok}[1]{\textcolor[rgb]{0.25,0.44,0.63}{#1}}
\newcommand{\CommentTok}[1]{\textcolor[rgb]{0.38,0.63,0.69}{\textit{#1}}}
\newcommand{\CommentVarTok}[1]{\textcolor[rgb]{0.38,0.63,0.69}{\textbf{\textit{#1}}}}
\newcommand{\ConstantTok}[1]{\textcolor[rgb]{0.53,0.00,0.00}{#1}}
\newcommand{\ControlFlowTok}[1]{\textcolor[rgb]{0.00,0.44,0.13}{\textbf{#1}}}
\newcommand{\DataTypeTok}[1]{\textcolor[rgb]{0.56,0.13,0.00}{#1}}
\newcommand{\DecValTok}[1]{\textcolor[rgb]{0.25,0.63,0.44}{#1}}
\newcommand{\DocumentationTok}[1]{\textcolor[rgb]{0.73,0.13,0.13}{\textit{#1}}}
\newcommand{\ErrorTok}[1]{\textcolor[rgb]{1.00,0.00,0.00}{\textbf{#1}}}
\newcommand{\ExtensionTok}[1]{#1}
\newcommand{\FloatTok}[1]{\textcolor[rgb]{0.25,0.63,0.44}{#1}}
\newcommand{\FunctionTok}[1]{\textcolor[rgb]{0.02,0.16,0.49}{#1}}
\newcommand{\ImportTok}[1]{\textcolor[rgb]{0.00,0.50,0.00}{\textbf{#1}}}
\newcommand{\InformationTok}[1]{\textcolor[rgb]{0.38,0.63,0.69}{\textbf{\textit{#1}}}}
\newcommand{\KeywordTok}[1]{\textcolor[rgb]{0.00,0.44,0.13}{\textbf{#1}}}
\newcommand{\NormalTok}[1]{#1}
\newcommand{\OperatorTok}[1]{\textcolor[rgb]{0.40,0.40,0.40}{#1}}
\newcommand{\OtherTok}[1]{\textcolor[rgb]{0.00,0.44,0.13}{#1}}
\newcommand{\PreprocessorTok}[1]{\textcolor[rgb]{0.74,0.48,0.00}{#1}}
\newcommand{\RegionMarkerTok}[1]{#1}
\newcommand{\SpecialCharTok}[1]{\textcolor[rgb]{0.25,0.44,0.63}{#1}}
\newcommand{\SpecialStringTok}[1]{\textcolor[rgb]{0.73,0.40,0.53}{#1}}
\newcommand{\StringTok}[1]{\textcolor[rgb]{0.25,0.44,0.63}{#1}}
\newcommand{\VariableTok}[1]{\textcolor[rgb]{0.10,0.09,0.49}{#1}}
\newcommand{\VerbatimStringTok}[1]{\textcolor[rgb]{0.25,0.44,0.63}{#1}}
\newcommand{\WarningTok}[1]{\textcolor[rgb]{0.38,0.63,0.69}{\textbf{\textit{#1}}}})";
  EXPECT_EQ(hl::theme_latex_macros(shipped("pygments")), expected);
}

TEST(ThemeLatex, ShadingWrappingAndThemeColour) {
  std::string bare = hl::theme_latex_macros(Theme{});
  EXPECT_TRUE(bare.starts_with(std::string(kLatexFixed) + "\\newenvironment{Shaded}{}{}\n"));
  EXPECT_FALSE(bare.ends_with("\n"));
  // Five newlines from the fixed text, one after the Shaded environment, and 30 between the 31
  // macros, the last of which has none.
  EXPECT_EQ(std::count(bare.begin(), bare.end(), '\n'), 5 + 1 + 30);
  EXPECT_NE(bare.find("\\newcommand{\\KeywordTok}[1]{#1}\n"), std::string::npos);

  Theme t;
  t.text_color = "#ffffff";
  // A theme background brings in the framed package and a named colour in whole numbers, here 64,
  // 255 and 0. The per-token colours use fractions instead, so the same 0x40 shows up as 0.25 in
  // the Alert macro.
  t.background_color = "#40FF00";
  t.text_styles["Alert"] = TokenStyle{"#000000", "#404040", true, true, true};
  t.text_styles["Keyword"] = TokenStyle{"#abc", "red", false, false, false};  // unusable colours
  std::string out = hl::theme_latex_macros(t);
  EXPECT_TRUE(out.starts_with(std::string(kLatexFixed) +
                              "\\usepackage{framed}\n"
                              "\\definecolor{shadecolor}{RGB}{64,255,0}\n"
                              "\\newenvironment{Shaded}{\\begin{snugshade}}{\\end{snugshade}}\n"))
      << out;
  // The order of nesting is fixed: text colour outermost, then bold, italic and underline, with
  // the background box directly around the argument.
  EXPECT_NE(out.find("\\newcommand{\\AlertTok}[1]{\\textcolor[rgb]{0.00,0.00,0.00}{\\textbf{"
                     "\\textit{\\underline{\\colorbox[rgb]{0.25,0.25,0.25}{#1}}}}}}\n"),
            std::string::npos);
  // The theme colour serves kinds without a colour of their own, styled or
  // not; a style colour LaTeX cannot read falls back to nothing, not to it.
  EXPECT_NE(out.find("\\newcommand{\\NormalTok}[1]{\\textcolor[rgb]{1.00,1.00,1.00}{#1}}\n"),
            std::string::npos);
  EXPECT_NE(out.find("\\newcommand{\\KeywordTok}[1]{#1}\n"), std::string::npos) << out;
}

TEST(HexChannels, Forms) {
  using Channels = std::array<std::uint8_t, 3>;
  struct Case {
    std::string_view color;
    std::optional<Channels> expected;
  };
  // A colour is "#" and exactly six characters, read in pairs, so the short form "#fff" and colour
  // names are refused. A pair may be a plus sign and one digit, which makes "+f" 15, but a minus
  // sign, a blank or two plus signs are refused. "0070200" has the right length and fails for want
  // of the "#".
  const Case cases[] = {
      {"#007020", Channels{0, 0x70, 0x20}}, {"#FFffAa", Channels{255, 255, 0xaa}},
      {"#+f+f+f", Channels{15, 15, 15}},    {"#fff", std::nullopt},
      {"red", std::nullopt},                {"#00g000", std::nullopt},
      {"#0000000", std::nullopt},           {"0070200", std::nullopt},
      {"#-10000", std::nullopt},            {"#++0000", std::nullopt},
      {"# 10000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hl::hex_channels(c.color), c.expected) << c.color;
}

TEST(StartLine, StartFrom) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::int64_t expected;
  };
  // The whole value must be a number with at most one sign, and negative numbers and zero count.
  // Text, a leading blank or a number too large for 64 bits gives 1. The first startFrom decides
  // even when it is unusable: "x" followed by "3" gives 1, not 3.
  const Case cases[] = {
      {{}, 1},
      {{{"startFrom", "12"}}, 12},
      {{{"startFrom", "+7"}}, 7},
      {{{"startFrom", "-5"}}, -5},
      {{{"startFrom", "0"}}, 0},
      {{{"startFrom", "abc"}}, 1},
      {{{"startFrom", ""}}, 1},
      {{{"startFrom", " 3"}}, 1},
      {{{"startFrom", "+-3"}}, 1},
      {{{"startFrom", "99999999999999999999"}}, 1},
      {{{"other", "4"}, {"startFrom", "9"}, {"startFrom", "3"}}, 9},
      {{{"startFrom", "x"}, {"startFrom", "3"}}, 1},
  };
  for (const auto& c : cases) {
    velto_ast::ast::Attr attr;
    attr.attributes = c.attributes;
    EXPECT_EQ(hl::start_line(attr), c.expected);
  }
}

// A final newline ends the last line instead of opening another, so "a" and "a\n" give the same
// result and "a\n\n" gives two lines. A line with text is a single Normal token, inner spaces
// included, and a blank line is a line without tokens.
TEST(PlainSourceLines, LineStructure) {
  using Lines = std::vector<std::vector<Token>>;
  auto normal = [](std::string text) { return std::vector<Token>{{TokenKind::Normal, text}}; };
  EXPECT_EQ(hl::plain_source_lines(""), Lines{});
  EXPECT_EQ(hl::plain_source_lines("a"), Lines{normal("a")});
  EXPECT_EQ(hl::plain_source_lines("a\n"), Lines{normal("a")});
  EXPECT_EQ(hl::plain_source_lines("a\n\nb c\n"), (Lines{normal("a"), {}, normal("b c")}));
  EXPECT_EQ(hl::plain_source_lines("\n"), Lines{{}});
  EXPECT_EQ(hl::plain_source_lines("a\n\n"), (Lines{normal("a"), {}}));
}

// Compiles a document using every generated macro; runs where pdflatex is
// installed (fancyvrb, framed and xcolor come with TeX Live's recommended and
// extra LaTeX packages).
TEST(ThemeLatex, CompilesWithPdflatex) {
  // The shell's own lookup decides; where the program is absent the test is reported as skipped,
  // not failed.
  if (std::system("command -v pdflatex >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdflatex";
  // The process id keeps test runs at the same time from writing into each other's directory.
  auto dir = std::filesystem::temp_directory_path() /
             ("velto-latex-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::string_view name : {"kate", "pygments", "breezedark"}) {
    SCOPED_TRACE(name);
    // The document loads xcolor itself because the macros use its colour commands while the
    // generated preamble does not load it.
    std::string doc = "\\documentclass{article}\n\\usepackage{xcolor}\n" +
                      hl::theme_latex_macros(shipped(name)) +
                      "\n\\begin{document}\n\\begin{Shaded}\n\\begin{Highlighting}[]\n";
    // Using each kind once makes a missing or malformed macro stop the run. The braces in the
    // sample text are escaped because Highlighting treats the backslash and braces as commands.
    // Each macro stands on its own line, which also leaves the closing of the environment on a
    // line of its own, as fancyvrb needs.
    for (TokenKind k : token::all_kinds()) {
      std::string macro = std::string(token::kind_name(k)) + "Tok";
      doc += "\\" + macro + "{" + macro + " x\\{\\}}\n";
    }
    doc += "\\end{Highlighting}\n\\end{Shaded}\nInline \\VERB|\\KeywordTok{int}| \\VerbBar{}.\n"
           "\\end{document}\n";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before pdflatex reads it.
    std::ofstream(dir / "doc.tex") << doc;
    // Nonstop mode keeps pdflatex from waiting for input at an error, and halting on the first
    // error gives a non-zero status to test. What it prints goes to doc.out and is shown if the
    // status is wrong.
    std::string command = "cd '" + dir.string() +
                          "' && pdflatex -interaction=nonstopmode -halt-on-error doc.tex"
                          " >doc.out 2>&1";
    int status = std::system(command.c_str());
    std::ifstream log(dir / "doc.out");
    std::string output((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(std::filesystem::exists(dir / "doc.pdf"));
    // The themes share one directory, so the PDF is removed after each; otherwise the existence
    // check for the next theme could be met by the previous one's output.
    std::filesystem::remove(dir / "doc.pdf");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
