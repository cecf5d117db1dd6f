/*
 * Checks the helpers for Markdown output: link destinations, code and quote blocks, autolinks,
 * code spans and the splitting of HTML into pieces for line filling. The tests feed literals
 * straight to the functions and compare exact strings, so most expectations show which characters
 * must be escaped or fenced for the text to read back unchanged. The autolink cases also cover
 * refusal, where an empty optional is returned instead of text.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/markdown_common/markdown_common.hpp"

namespace mdc = velto_writers::markdown_common;
namespace ast = velto_ast::ast;
using velto_writers::common::fill::Piece;

TEST(MarkdownCommon, Destination) {
  struct Case { const char* url; const char* title; const char* out; };
  // Parentheses must balance in order, not just in number: "a(b)c" stays plain, but "a)b(" has one
  // of each and still needs angle brackets.
  const Case cases[] = {
      {"http://x", "", "http://x"},
      {"http://x", "a title", "http://x \"a title\""},
      // Quotes and backslashes of titles are escaped, so the link survives.
      {"u", "say \"hi\"", "u \"say \\\"hi\\\"\""},
      {"u", "ends\\", "u \"ends\\\\\""},
      // URLs the plain form cannot hold go between angle brackets.
      {"a b", "", "<a b>"},
      {"a(b", "", "<a(b>"},
      {"a)b(", "", "<a)b(>"},
      {"a(b)c", "", "a(b)c"},
      {"<x>", "", "<\\<x\\>>"},
      {"a b<c>", "", "<a b\\<c\\>>"},
      // A backslash before punctuation or at the end is doubled.
      {"a\\*b", "", "a\\\\*b"},
      {"a\\b", "", "a\\b"},
      {"a\\", "", "a\\\\"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mdc::destination(ast::Target{c.url, c.title}), c.out) << c.url << " " << c.title;
  }
}

TEST(MarkdownCommon, IndentCodeAndQuote) {
  EXPECT_EQ(mdc::indent_code("a\n\nb\n\n"), "    a\n\n    b");
  EXPECT_EQ(mdc::indent_code("\n\n"), "");
  // Only the newline is trimmed, so the carriage return remains part of the line.
  EXPECT_EQ(mdc::indent_code("x\r\n"), "    x\r");
  EXPECT_EQ(mdc::quote_block(""), "> ");
  EXPECT_EQ(mdc::quote_block("a\n\nb"), "> a\n>\n> b");
  // Unlike indent_code, a trailing newline is kept here and produces a last line with a bare
  // marker.
  EXPECT_EQ(mdc::quote_block("a\n"), "> a\n>");
}

TEST(MarkdownCommon, WordBoundaryAndAutolinkClass) {
  // There is no boundary only when both neighbours are letters or digits, accented letters
  // included. A missing neighbour counts as a boundary, and so does an underscore.
  EXPECT_FALSE(mdc::is_word_boundary(U'a', U'b'));
  EXPECT_FALSE(mdc::is_word_boundary(U'\u00E9', U'3'));
  EXPECT_TRUE(mdc::is_word_boundary(std::nullopt, U'b'));
  EXPECT_TRUE(mdc::is_word_boundary(U'a', std::nullopt));
  EXPECT_TRUE(mdc::is_word_boundary(U'a', U'-'));
  EXPECT_TRUE(mdc::is_word_boundary(U'_', U'b'));
  EXPECT_TRUE(mdc::is_word_boundary(U' ', U'b'));
  EXPECT_TRUE(mdc::is_autolink_class(ast::make_attr("", {"uri"})));
  EXPECT_TRUE(mdc::is_autolink_class(ast::make_attr("", {"email"})));
  // The attribute must hold exactly one class in lower case and no identifier.
  EXPECT_FALSE(mdc::is_autolink_class(ast::make_attr("", {"URI"})));
  EXPECT_FALSE(mdc::is_autolink_class(ast::make_attr("", {"uri", "x"})));
  EXPECT_FALSE(mdc::is_autolink_class(ast::make_attr("i", {"uri"})));
}

TEST(MarkdownCommon, BeginsNamedEntity) {
  // The name must be known, matched by case and closed by a semicolon: &AMP; passes but &Amp; does
  // not, and numeric references are not names.
  const std::pair<const char*, bool> cases[] = {
      {"&amp;", true},  {"&AMP; and more", true}, {"&amp", false}, {"&#35;", false},
      {"&Amp;", false}, {"&;", false},            {"& b", false},  {"&zwnj;", true},
      {"&AElig;", true}, {"&nosuchname;", false},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(mdc::begins_named_entity(text), expected) << text;
}

TEST(MarkdownCommon, Autolink) {
  auto one = [](const char* s) {
    ast::Inlines l;
    l.push_back(ast::Str{s});
    return l;
  };
  EXPECT_EQ(mdc::autolink(one("http://a.b/c"), "http://a.b/c"), "<http://a.b/c>");
  // An autolink's text is its URL as written: text that differs from the
  // URL only in percent escapes needs an ordinary link.
  EXPECT_EQ(mdc::autolink(one("http://a.b/\u00E9"), "http://a.b/%C3%A9"), std::nullopt);
  EXPECT_EQ(mdc::autolink(one("http://x/A"), "http://x/%41"), std::nullopt);
  EXPECT_EQ(mdc::autolink(one("http://a.b/%C3%A9"), "http://a.b/%C3%A9"), "<http://a.b/%C3%A9>");
  EXPECT_EQ(mdc::autolink(one("me@x.org"), "mailto:me@x.org"), "<me@x.org>");
  EXPECT_EQ(mdc::autolink(one("a b"), "http://a b"), std::nullopt);
  // Text and address agree here, but %zz is not a valid percent escape, so the short form is
  // refused.
  EXPECT_EQ(mdc::autolink(one("http://a%zz"), "http://a%zz"), std::nullopt);
  ast::Inlines two = one("http://a.b");
  two.push_back(ast::Space{});
  EXPECT_EQ(mdc::autolink(two, "http://a.b"), std::nullopt);
}

TEST(MarkdownCommon, CodeSpan) {
  EXPECT_EQ(mdc::code_span("abc"), "`abc`");
  // The fence is one backtick longer than the longest run inside, so a run of one needs two and a
  // run of two needs three.
  EXPECT_EQ(mdc::code_span("a`b"), "`` a`b ``");
  EXPECT_EQ(mdc::code_span("``"), "``` `` ```");
  EXPECT_EQ(mdc::code_span(""), "``");
  // Markdown strips one space from each end when both ends have one, so another pair is added.
  // Text of spaces alone, or with a space at one end, is not stripped and needs none.
  EXPECT_EQ(mdc::code_span(" a "), "`  a  `");
  EXPECT_EQ(mdc::code_span("  "), "`  `");
  EXPECT_EQ(mdc::code_span(" a"), "` a`");
}

TEST(MarkdownCommon, PushHtmlSplitsOutsideQuotes) {
  std::vector<Piece> pieces;
  mdc::push_html(pieces, "<a title=\"x y\"  href=\"u\">", true);
  // Reduces the pieces to strings, with "_" for anything that is not text, so the sequence can be
  // compared at once.
  std::vector<std::string> shape;
  for (const auto& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      shape.push_back(t->text);
    } else {
      shape.push_back("_");
    }
  }
  // The two spaces between the attributes give two gaps, while the one inside the quotes does not
  // split. The parentheses stop the macro from taking the commas as argument separators.
  EXPECT_EQ(shape, (std::vector<std::string>{"<a", "_", "title=\"x y\"", "_", "_", "href=\"u\">"}));
  // push_html appends, so the earlier pieces must go before the count is checked.
  pieces.clear();
  mdc::push_html(pieces, "", true);
  EXPECT_TRUE(pieces.empty());
  mdc::push_html(pieces, "", false);
  // Without splitting, even empty input adds one piece.
  EXPECT_EQ(pieces.size(), 1u);
}
