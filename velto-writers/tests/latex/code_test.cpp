/*
 * Checks how code blocks and inline code become LaTeX. Options choose between the forms: plain
 * verbatim by default, Shaded and Highlighting with a highlighter, and lstlisting in idiomatic
 * mode. Some tests render whole documents, while others call the token, inline and language
 * functions directly. Much of the coverage concerns code that a form cannot hold, for which an
 * inline function returns no value and a block is written as escaped typewriter text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "velto-writers/src/latex/code.hpp"
#include "velto-writers/tests/latex/support.hpp"

namespace {

using namespace latex_test;
using namespace velto_writers::latex::code;
namespace ast = velto_ast::ast;

// The pieces are pasted into the JSON without escaping. A line feed in the code must therefore
// arrive as "\\n" in the C++ literal and a backslash as "\\\\". Classes are quoted strings
// separated by commas, and attributes are bracketed pairs.
std::string code_block(std::string_view id, std::string_view classes, std::string_view attributes,
                       std::string_view text) {
  return R"({"t":"CodeBlock","c":[[")" + std::string(id) + R"(",[)" + std::string(classes) + "],[" +
         std::string(attributes) + R"(]],")" + std::string(text) + R"("]})";
}

velto_core::WriterOptions highlighted() {
  velto_core::WriterOptions options;
  options.highlight.highlighter = std::make_shared<velto_core::Highlighter>();
  return options;
}

velto_core::WriterOptions idiomatic() {
  velto_core::WriterOptions options;
  options.highlight.idiomatic = true;
  return options;
}

TEST(LatexCode, Highlighted) {
  auto options = highlighted();
  // Only the frame and one token are checked, so the test does not depend on how the highlighter
  // divides the rest of the line. The ending shows that the code's final line feed leaves no empty
  // line.
  std::string out = latex(code_block("", R"("rust")", "", "let x = 1;\\n"), options);
  EXPECT_TRUE(out.starts_with("\\begin{Shaded}\n\\begin{Highlighting}[]\n")) << out;
  EXPECT_NE(out.find("\\KeywordTok{let}"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with(";}\n\\end{Highlighting}\n\\end{Shaded}")) << out;
  struct Case {
    std::string name;
    std::string block;
    std::string expected;
  };
  // A start of 5 is written as firstnumber, while 1 is the default and is left out. A class
  // unknown to the highlighter still selects the Shaded form, with one NormalTok per line and
  // blank lines left bare. With no class, the block is verbatim even though a highlighter is set.
  const Case cases[] = {
      {"numbered from 5",
       code_block("", R"("nosuchlanguage","numberLines")", R"(["startFrom","5"])", "a"),
       "\\begin{Shaded}\n\\begin{Highlighting}[numbers=left,,firstnumber=5,]\n\\NormalTok{a}\n"
       "\\end{Highlighting}\n\\end{Shaded}"},
      {"numbered from 1", code_block("", R"("number-lines")", R"(["startFrom","1"])", "a"),
       "\\begin{Shaded}\n\\begin{Highlighting}[numbers=left,,]\n\\NormalTok{a}\n"
       "\\end{Highlighting}\n\\end{Shaded}"},
      {"unknown class: plain lines, blanks bare",
       code_block("a b", R"("nosuchlanguage")", "", "a_{b}\\n  \\n\\nc\\n"),
       "\\protect\\phantomsection\\label{aux20b}%\n\\begin{Shaded}\n\\begin{Highlighting}[]\n"
       "\\NormalTok{a\\_\\{b\\}}\n  \n\n\\NormalTok{c}\n\\end{Highlighting}\n\\end{Shaded}"},
      {"no class: verbatim", code_block("", "", "", "x"), "\\begin{verbatim}\nx\n\\end{verbatim}"},
      {"empty block without highlighting", code_block("", "", "", ""),
       "\\begin{verbatim}\n\n\\end{verbatim}"},
  };
  for (const Case& c : cases) EXPECT_EQ(latex(c.block, options), c.expected) << c.name;
  // One final line feed is removed and the second survives as an empty line. The percent sign
  // after the label stops the line end from becoming a space.
  EXPECT_EQ(latex(code_block("i d", "", "", "x\\n\\n")),
            "\\protect\\phantomsection\\label{iux20d}%\n\\begin{verbatim}\nx\n\n\\end{verbatim}");
}

TEST(LatexCode, Tokens) {
  using velto_highlight::token::Token;
  using velto_highlight::token::TokenKind;
  std::string out;
  // Blank text of kind Normal is written without a command, but an empty String token still gets
  // one with empty braces. The hyphen is braced so that neighbours cannot join into a dash, while
  // the dollar sign and the bar pass unchanged.
  push_highlight_token(out, Token{TokenKind::Keyword, "a_{b}"});
  push_highlight_token(out, Token{TokenKind::Normal, " \t"});
  push_highlight_token(out, Token{TokenKind::String, ""});
  push_highlight_token(out, Token{TokenKind::Normal, "#%&'-<>\\^`~$|"});
  EXPECT_EQ(out,
            "\\KeywordTok{a\\_\\{b\\}} \t\\StringTok{}\\NormalTok{\\#\\%\\&\\textquotesingle{}{-}"
            "\\textless{}\\textgreater{}\\textbackslash{}\\^{}\\textasciigrave{}"
            "\\textasciitilde{}$|}");
}

TEST(LatexCode, Inline) {
  velto_core::Highlighter highlighter;
  // The class is "rust" although the variable is called python.
  ast::Attr python{"", {"rust"}, {}};
  // The bar delimits \VERB, so a bar within the code has to be written as \VerbBar{}.
  auto verb = highlighted_code_inline(python, "a | b", &highlighter);
  ASSERT_TRUE(verb);
  EXPECT_TRUE(verb->starts_with("\\VERB|")) << *verb;
  EXPECT_NE(verb->find("\\VerbBar{}"), std::string::npos) << *verb;
  // An unknown language or a null highlighter gives no value, not an error.
  EXPECT_FALSE(highlighted_code_inline(ast::Attr{"", {"nosuch"}, {}}, "x", &highlighter));
  EXPECT_FALSE(highlighted_code_inline(python, "x", nullptr));

  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  // The delimiter must be a character absent from the code: "!" is tried first, and code holding
  // both "!" and a double quote gets "'". The text also sits inside the argument of \passthrough,
  // where TeX reads it first. That rules out a percent sign, a hash, unbalanced braces and a final
  // backslash. It also rules out "^^21", which TeX would read as the character with hexadecimal
  // code 21, an exclamation mark. Balanced braces are accepted.
  const Case cases[] = {
      {"a+b", "\\passthrough{\\lstinline[language=Java]!a+b!}"},
      {"!\"", "\\passthrough{\\lstinline[language=Java]'!\"'}"},
      {"\\x{y}", "\\passthrough{\\lstinline[language=Java]!\\x{y}!}"},
      {"!\"'()*+,-./:;<=>?@", std::nullopt},
      {"50%", std::nullopt},
      {"#1", std::nullopt},
      {"{", std::nullopt},
      {"}{", std::nullopt},
      {"{\\}", std::nullopt},
      {"a\\", std::nullopt},
      {"^^21", std::nullopt},
      {"a\nb", std::nullopt},
  };
  ast::Attr java{"", {"JAVA"}, {}};
  for (const Case& c : cases) EXPECT_EQ(idiomatic_code_inline(java, c.text, true), c.expected) << c.text;
  EXPECT_FALSE(idiomatic_code_inline(java, "x", false));
  // A language without a listings name does not prevent the form; the language option is simply
  // omitted.
  EXPECT_EQ(idiomatic_code_inline(ast::Attr{"", {"javascript"}, {}}, "x", true),
            "\\passthrough{\\lstinline!x!}");
  // Refused inline code falls back to the plain form.
  EXPECT_EQ(latex(para(R"({"t":"Code","c":[["",[],[]],"50%"]})"), idiomatic()), "\\texttt{50\\%}");
}

TEST(LatexCode, Listings) {
  struct Case {
    std::string name;
    std::string block;
    std::string expected;
  };
  // The first class that names a known language is used, so "x" is passed over for "Java". A value
  // containing a comma or bracket is braced, as it would otherwise end the option early. Keys such
  // as escapechar, mathescape and literate are dropped whatever their case, because they change
  // how listings reads the code itself.
  const Case cases[] = {
      {"language and label", code_block("my id", R"("x","Java")", "", "a\\n"),
       "\\begin{lstlisting}[language=Java, label=myux20id]\na\n\\end{lstlisting}"},
      {"no options", code_block("", "", "", "a"), "\\begin{lstlisting}\na\n\\end{lstlisting}"},
      {"numbers and attributes",
       code_block("", R"("numberLines")",
                  R"(["startFrom","-3"],["caption","a b, c=d]"],["frame","single"],["k-v","x"],)"
                  R"(["escapechar","!"],["MathEscape","true"],["literate","x"],["x]","y"])",
                  "a"),
       "\\begin{lstlisting}[numbers=left, firstnumber=-3, caption={a b, c=d{]}}, frame=single]\n"
       "a\n\\end{lstlisting}"},
      {"startFrom that is no integer",
       code_block("", "", R"(["startFrom","x1"])", "a"), "\\begin{lstlisting}\na\n\\end{lstlisting}"},
      {"empty value braced", code_block("", "", R"(["title",""])", "a"),
       "\\begin{lstlisting}[title={}]\na\n\\end{lstlisting}"},
  };
  for (const Case& c : cases) EXPECT_EQ(latex(c.block, idiomatic()), c.expected) << c.name;
  // The name comes back ready for use as an option value, with braces where needed, and the lookup
  // also maps "commonLisp" to "Lisp".
  EXPECT_EQ(*listings_language("C++"), "{C++}");
  EXPECT_EQ(*listings_language("commonLisp"), "Lisp");
  EXPECT_FALSE(listings_language("javascript"));
}

// Code holding its environment's end text cannot be written raw inside it.
TEST(LatexCode, CodeThatEndsItsEnvironment) {
  const std::string expected =
      "{\\ttfamily\\noindent\n\\mbox{}a\\\\\n\\mbox{}\\textbackslash{}end\\{verbatim\\}\\ \\%\\\\\n"
      "\\mbox{}\\\\\n\\mbox{}*x\\par}";
  EXPECT_EQ(latex(code_block("", "", "", "a\\n\\\\end{verbatim} %\\n\\n*x\\n")), expected);
  // Spaces around the braces do not hide the end text from the check.
  EXPECT_EQ(latex(code_block("", "", "", "\\\\end { verbatim }")),
            "{\\ttfamily\\noindent\n\\mbox{}\\textbackslash{}end\\ \\{\\ verbatim\\ \\}\\par}");
  // Only the end of the environment in use matters: lstlisting's end is harmless inside verbatim,
  // and the next check shows the same code refused once lstlisting is the environment.
  EXPECT_EQ(latex(code_block("", "", "", "\\\\end{lstlisting}")),
            "\\begin{verbatim}\n\\end{lstlisting}\n\\end{verbatim}");
  EXPECT_EQ(latex(code_block("c", R"("java")", "", "\\\\end{lstlisting}"), idiomatic()),
            "\\protect\\phantomsection\\label{c}%\n{\\ttfamily\\noindent\n"
            "\\mbox{}\\textbackslash{}end\\{lstlisting\\}\\par}");
  // In a note the environment is Verbatim.
  EXPECT_EQ(latex(para(R"({"t":"Note","c":[)" + code_block("", "", "", "\\\\end{Verbatim}") + "]}")),
            "\\footnote{{\\ttfamily\\noindent\n\\mbox{}\\textbackslash{}end\\{Verbatim\\}\\par}\n}");
}

// A verbatim environment's end stands alone on its line wherever the block
// ends: in a division ending a note, before the note's brace.
TEST(LatexCode, VerbatimEndsItsLine) {
  // This division has no identifier or classes and so writes nothing of its own, which puts the
  // note's closing brace directly after the code.
  const std::string div = R"({"t":"Div","c":[["",[],[]],[)" + code_block("", "", "", "x") + "]]}";
  EXPECT_EQ(latex(para(R"({"t":"Note","c":[)" + div + "]}")),
            "\\footnote{\\begin{verbatim}\nx\n\\end{verbatim}\n}");
}

}  // namespace
