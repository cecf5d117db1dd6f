/*
 * Checks how the man writer renders inline elements: fonts, quotes, math, links, line filling and
 * the escaping of text. Most cases build JSON inlines, wrap them in a block and compare the output
 * of man(); the Escapes test calls the escaping and width functions directly. Text passes through
 * two layers of quoting before it reaches the writer, the C++ literal and then the JSON string, so
 * a backslash in the document is often four in the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/man/man.hpp"
#include "velto-writers/tests/man/support.hpp"

namespace {

using namespace man_test;

// The unnamed namespace keeps this type apart from the Case of blocks_test.cpp, whose fields
// differ.
struct Case {
  std::string name;
  std::string inlines;
  std::string expected;
};

std::string emph(std::string_view inlines) {
  return R"({"t":"Emph","c":[)" + std::string(inlines) + "]}";
}
std::string strong(std::string_view inlines) {
  return R"({"t":"Strong","c":[)" + std::string(inlines) + "]}";
}
std::string code(std::string_view text) {
  return R"({"t":"Code","c":[["",[],[]],")" + std::string(text) + R"("]})";
}
// The kind is the JSON tag, InlineMath or DisplayMath. The TeX goes into a JSON string unescaped,
// so callers double each backslash themselves.
std::string math(std::string_view kind, std::string_view tex) {
  return R"({"t":"Math","c":[{"t":")" + std::string(kind) + R"("},")" + std::string(tex) + R"("]})";
}

// Each case is one Plain block, so the expected text is the filled block.
TEST(ManInlines, FontsAndForms) {
  // Fonts nest and must be restored on leaving: emphasis inside emphasis switches to roman and
  // then back to italic, and code inside strong takes the bold monospace font CB before returning
  // to B. Math that cannot be converted is kept as its TeX source between dollar signs, with
  // backslashes written as \(rs.
  const Case cases[] = {
      {"emphasis in emphasis is upright",
       emph(str("a") + "," + std::string(kSpace) + "," + emph(str("b")) + "," +
            std::string(kSpace) + "," + str("c")),
       "\\f[I]a \\f[R]b\\f[I] c\\f[R]"},
      {"strong in strong, code in bold", strong(strong(str("r")) + "," + code("c")),
       "\\f[B]\\f[R]r\\f[B]\\f[CB]c\\f[B]\\f[R]"},
      {"wrappers",
       R"({"t":"Strikeout","c":[)" + str("s") + R"(]},{"t":"Superscript","c":[)" + str("p") +
           R"(]},{"t":"Subscript","c":[)" + str("b") + "]}",
       "[STRIKEOUT:s]^p^~b~"},
      {"quotes", R"({"t":"Quoted","c":[{"t":"DoubleQuote"},[)" + str("d") +
                     R"(]]},{"t":"Quoted","c":[{"t":"SingleQuote"},[)" + str("s") + "]]}",
       "\\(lqd\\(rq`s'"},
      {"image without description", R"({"t":"Image","c":[["",[],[]],[],["a.png",""]]})",
       "[IMAGE: image]"},
      {"raw inlines", R"({"t":"RawInline","c":["man","\\fBx"]},{"t":"RawInline","c":["html","<b>"]})",
       "\\fBx"},
      {"inline math that does not convert", math("InlineMath", "\\\\frac{a}{b} \\\\notacommand"),
       "$\\(rsfrac{a}{b} \\(rsnotacommand$"},
      {"blank math gives nothing", str("a") + "," + math("InlineMath", "  "), "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(man(plain(c.inlines)), c.expected) << c.name;
}

TEST(ManInlines, Filler) {
  velto_core::WriterOptions narrow;
  // Ten columns make the arithmetic short: "aaaa bbbb" takes 9, and adding " cccc" would need 14,
  // so the line ends after the second word.
  narrow.columns = 10;
  velto_core::WriterOptions none;
  none.wrap = velto_core::WrapMode::None;
  none.columns = 10;
  // Copied after the narrow width is set, so both modes prove that they ignore the ten columns.
  velto_core::WriterOptions preserve = none;
  preserve.wrap = velto_core::WrapMode::Preserve;
  struct FillCase {
    std::string name;
    std::string inlines;
    velto_core::WriterOptions options;
    std::string expected;
  };
  // kSpace is a string_view, which is turned into a string here so that it can be joined with +.
  const std::string sp(kSpace);
  // A line ends after a sentence even when wrapping is off. A single capital such as "J." is taken
  // as an initial and does not end one, whereas "e.g." and "Mr." do. Around a link, \c joins the
  // text across the newline that the .UR and .UE requests need; the space after the link is
  // written as an escaped space, since a plain one at the start of a line would make roff break
  // the line.
  const FillCase cases[] = {
      {"sentence ends and initials", words("A sentence. Next J. Smith e.g. this Mr. X"), {},
       "A sentence.\nNext J. Smith e.g.\nthis Mr.\nX"},
      {"a closing quote hides the end", words("said \\\"no.\\\" then"), {}, "said \\(dqno.\\(dq then"},
      {"width", words("aaaa bbbb cccc dddd"), narrow, "aaaa bbbb\ncccc dddd"},
      {"a long word stands alone", words("a bbbbbbbbbbbbbbb c"), narrow, "a\nbbbbbbbbbbbbbbb\nc"},
      {"wrap none", words("aaaa bbbb cccc. dddd"), none, "aaaa bbbb cccc.\ndddd"},
      {"wrap preserve", words("aaaa bbbb cccc dddd"), preserve, "aaaa bbbb cccc dddd"},
      {"runs of spaces", str("a") + "," + sp + "," + sp + "," + str("b"), {}, "a  b"},
      {"a dot word at a line start", words("x. .so y .z"), {}, "x.\n\\&.so y .z"},
      {"line break", str("a") + "," + std::string(kBreak) + "," + str("b"), {},
       "a\n.PD 0\n.P\n.PD\nb"},
      {"link with text; a space after it",
       words("see") + "," + sp + "," + link(words("the site"), "https://e.org/a b") + "," + sp +
           "," + str("next"),
       {}, "see \\c\n.UR https://e.org/a%20b\nthe site\n.UE \\c\n\\ next"},
      {"autolink glued", str("(") + "," + link(str("https://e.org"), "https://e.org") + "," +
                             str(")"),
       // A link whose text is its address is that text: the macro would
       // hold nothing.
       {}, "(https://e.org)"},
      {"mailto shown as the address", link(str("a@b.c"), "mailto:a@b.c"), {}, "a\\(atb.c"},
      {"unknown scheme and no scheme write the text",
       link(str("x"), "nope:x") + "," + sp + "," + link(str("y"), "y.html"), {}, "x y"},
      {"display math continues on the next line",
       str("a") + "," + math("DisplayMath", "\\\\notacommand") + "," + sp + "," + str("b"), {},
       "a\n.RS\n$$\\(rsnotacommand$$\n.RE\nb"},
  };
  for (const FillCase& c : cases) EXPECT_EQ(man(plain(c.inlines), c.options), c.expected) << c.name;
}

TEST(ManInlines, Escapes) {
  using velto_writers::man::escape_text;
  // The ellipsis carries \& because its three dots could otherwise land at the start of a line. A
  // dot in mid-line stays bare, while one after a newline is protected.
  const std::pair<std::string, std::string> cases[] = {
      {"\"", "\\(dq"}, {"'", "\\(aq"}, {"-", "\\-"}, {"@", "\\(at"}, {"\\", "\\(rs"},
      {"^", "\\(ha"}, {"`", "\\(ga"}, {"~", "\\(ti"}, {"\u00A0", "\\ "}, {"\u2013", "\\(en"},
      {"\u2014", "\\(em"}, {"\u2018", "\\(oq"}, {"\u2019", "\\(cq"}, {"\u201C", "\\(lq"},
      {"\u201D", "\\(rq"}, {"\u2026", "\\&..."}, {"é%.", "é%."}, {"a\n.b", "a\n\\&.b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_text(in), out) << in;
  EXPECT_EQ(velto_writers::man::visible_width("\\(bu"), 1u);
  // The \& counts 0, and a, \- and é count 1 each, so the width is 3 although the string has more
  // bytes.
  EXPECT_EQ(velto_writers::man::visible_width("\\&a\\-é"), 3u);
  // The apostrophe also opens a roff request at the start of a line, so it gets the same prefix as
  // a dot.
  EXPECT_EQ(velto_writers::man::escape_line_start("'x"), "\\&'x");
  EXPECT_EQ(velto_writers::man::escape_line_start(""), "");
}

// Document text never starts a line that roff would read as a request.  A
// header or a term is one request line: a break there is a space and a link
// its text with the target after it.
TEST(ManInlines, InjectionIsProtected) {
  const std::string sp(kSpace);
  const std::string dot = str(".so /etc/passwd");
  // The \\n in these literals is a JSON escape, so the decoded text holds a real newline and the
  // dot after it begins an output line. In a link address the newline becomes %0A instead, which
  // keeps the .UR request on one line, and the final backslash becomes \(rs so that it cannot act
  // on the line's end.
  const std::pair<std::string, std::string> cases[] = {
      {header(1, str("a") + "," + std::string(kBreak) + "," + dot),
       ".SH a .so /etc/passwd"},
      {R"({"t":"DefinitionList","c":[[[)" + str("t") + "," + link(str("x"), "https://e.org") +
           "," + std::string(kBreak) + "," + dot + "],[]]]}",
       ".TP\ntx <https://e.org> .so /etc/passwd"},
      {R"({"t":"LineBlock","c":[[)" + str("a") + "," + math("DisplayMath", "\\\\nope") + "," + dot +
           "]]}",
       ".PP\na\n.RS\n$$\\(rsnope$$\n.RE\n\\&.so /etc/passwd"},
      {plain(str("a\\n.so x")), "a\n\\&.so x"},
      {plain(code("a\\n.so x")), "\\f[CR]a\n\\&.so x\\f[R]"},
      {R"({"t":"CodeBlock","c":[["",[],[]],"'br\n.so x"]})", ".IP\n.EX\n\\(aqbr\n\\&.so x\n.EE"},
      {plain(link(str("x"), "https://e.org/\\n.so x y\\\\")),
       "\\c\n.UR https://e.org/%0A.so%20x%20y\\(rs\nx\n.UE \\c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(man(in), out) << in;
}

}  // namespace
