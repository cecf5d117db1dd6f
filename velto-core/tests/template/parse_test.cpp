/*
 * Tests the template parser through three views: the error for a faulty source, the text rendered
 * from a valid one, and the node tree behind it. Sources are lexed completely before blocks are
 * matched, which decides the error reported when there are two faults. Most checks are tables of a
 * source and its expected result, so a new rule usually means a new row.
 */
#include <gtest/gtest.h>

#include "velto-core/src/error.hpp"
#include "velto-core/tests/template/support.hpp"

namespace velto_core::tmpl {
namespace {

using testing::render;

TEST(TemplateParse, ErrorMessages) {
  struct Case {
    const char* source;
    const char* message;
  };
  // Block widths must be positive and within a limit that 10001 exceeds. 18446744073709551616 is
  // 2^64 and overflows a 64-bit number; one less fits but is still over the limit, and both give
  // the same message as a missing width. A directive cannot run across a line break, so
  // `$if(a\n)$` counts as unterminated.
  const Case cases[] = {
      {"price $", "unterminated directive (missing closing `$`)"},
      {"$if(a\n)$", "unterminated directive (missing closing `$`)"},
      {"$title", "unterminated directive (missing closing `$`)"},
      {"$a/bogus$", "unknown pipe: bogus"},
      {"$a/$", "unknown pipe: "},
      {"$a/left$", "block pipe requires a width"},
      {"$a/left -3$", "block pipe requires a width"},
      {"$a/right 5x$", "block pipe requires a width"},
      {"$a/center 18446744073709551616$", "block pipe requires a width"},
      {"$a/left 10001$", "block pipe requires a width"},
      {"$a/left 18446744073709551615$", "block pipe requires a width"},
      {"$a:entry$", "malformed partial (expected `name()`)"},
      {"$entry() x$", "malformed partial separator (expected `[…]`)"},
      {"$a:entry() x]$", "malformed partial separator (expected `[…]`)"},
      {"$if(a)$x", "unterminated `if` (missing `endif`)"},
      {"$for(a)$x$endif$", "unterminated `for` (missing `endfor`)"},
      {"$for(a)$x$else$", "unterminated `for` (missing `endfor`)"},
      {"$if(a)$x$endfor$", "unterminated `if` (missing `endif`)"},
      {"$if(a)$x$else$y$else$z$endif$", "expected `endif`"},
      {"$for(a)$x$sep$y$sep$$endfor$", "expected `endfor`"},
      {"$endfor$", "unexpected control directive"},
      {"x$else$", "unexpected control directive"},
      // Lexing finishes before nesting, so the pipe fault wins.
      {"$endif$$a/nope$", "unknown pipe: nope"},
  };
  for (const Case& c : cases) {
    auto parsed = Template::parse(c.source);
    ASSERT_FALSE(parsed) << c.source;
    EXPECT_EQ(parsed.error().message(), c.message) << c.source;
  }
}

TEST(TemplateParse, NestingIsBounded) {
  // Each level opens an `if` and a `for`, two blocks: 128 levels make exactly the 256 allowed, and
  // 129 make 258. The closers come in reverse order, `endfor` first, so depth is the sole fault.
  auto nested = [](int levels) {
    std::string source;
    for (int i = 0; i < levels; ++i) source += "$if(a)$$for(b)$";
    for (int i = 0; i < levels; ++i) source += "$endfor$$endif$";
    return Template::parse(source);
  };
  EXPECT_TRUE(nested(128));
  // The huge count must end in the same message, not in exhausted stack.
  for (int levels : {129, 100'000}) {
    auto parsed = nested(levels);
    ASSERT_FALSE(parsed) << levels;
    EXPECT_EQ(parsed.error().message(), "template blocks nest deeper than 256 levels");
  }
}

// The conversion puts `template error: ` in front of the parser's message, which has no such
// prefix itself.
TEST(TemplateParse, ErrorBecomesTemplatingError) {
  const Error e = Error::from(TemplateError("unknown pipe: x"));
  EXPECT_EQ(e.kind(), Error::Kind::Templating);
  EXPECT_EQ(e.message(), "template error: unknown pipe: x");
}

TEST(TemplateParse, LexingAndWhitespace) {
  struct Case {
    const char* source;
    const char* out;
  };
  // The odd keys `x y` and `if` show that names may contain spaces and that `if` without
  // parentheses is an ordinary variable.
  const auto context = testing::map({{"a", "A"}, {"b", "B"}, {"x y", "XY"}, {"if", "IF"}});
  // `$$` stands for one dollar, so `$$$a$` is a dollar followed by the variable. A comment alone
  // on its line takes the line ending with it, but after other text it leaves the ending in place.
  // Block directives alone on a line vanish in the same way. Keywords are case-sensitive:
  // `$Endif$` is an unset variable and prints nothing.
  const Case cases[] = {
      {"", ""},
      {"$$5 and $$$a$", "$5 and $A"},
      {"x $-- note\ny", "x \ny"},
      {"$-- whole line\ny", "y"},
      {"a\n$-- whole line\r\nb", "a\nb"},
      {"a $-- to the end", "a "},
      {"a$-- joined\nb", "a\nb"},
      {"$\"x$y\"$|$[$]$", "|"},
      {"$ a $$ a . $$.a$", "AAA"},
      {"$x y$", "XY"},
      {"$ endif $", "ERROR: unexpected control directive"},
      {"$Endif$", ""},
      {"$if$ $if x$", "IF "},
      {"$if()$yes$else$no$endif$", "no"},
      {"$if(a)$\nline\n$endif$\nend", "line\nend"},
      {"  $if(a)$\nline\n  $endif$\nend", "  line\n  end"},
      {"$if(a)$ \t\r\nline\n$endif$", "line\n"},
      {"$if(a)$$b$\n$endif$", "B\n"},
      {"$if(a)$\n$else$\nno\n$endif$\n", ""},
      {"$for(a)$\nx\n$sep$\n,\n$endfor$\n", "x\n"},
      // The closing directive counts only when its opening one did.
      {"$if(a)$x\n$endif$\ny", "x\n\ny"},
      {"text $if(a)$\nA\n$endif$\n", "text A\n"},
      {"$if(a)$", "ERROR: unterminated `if` (missing `endif`)"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.source, context), c.out) << c.source;
}

TEST(TemplateParse, TreeShape) {
  // Expected nodes in order: two loops, a partial applied to a value, and a bare partial. The
  // first loop has a one-part path, which becomes its alias; the dotted `a.b` gets none.
  auto parsed = Template::parse("$for(options/pairs)$$it.key$$endfor$$for(a.b)$$endfor$"
                                "$authors:entry()[; ]$$ header () $");
  ASSERT_TRUE(parsed);
  const Nodes& nodes = parsed->nodes();
  ASSERT_EQ(nodes.size(), 4u);
  const auto& pairs = std::get<ForNode>(nodes[0]);
  EXPECT_EQ(pairs.alias, "options");
  ASSERT_EQ(pairs.expr.pipes.size(), 1u);
  EXPECT_EQ(pairs.expr.pipes[0].kind, Pipe::Kind::Pairs);
  EXPECT_EQ(std::get<ForNode>(nodes[1]).alias, std::nullopt);
  const auto& entry = std::get<PartialNode>(nodes[2]);
  EXPECT_EQ(entry.name, "entry");
  EXPECT_EQ(entry.expr, (Expr{{"authors"}, {}}));
  EXPECT_EQ(entry.sep, "; ");
  const auto& header = std::get<PartialNode>(nodes[3]);
  EXPECT_EQ(header.name, "header");
  // No value and no separator were written, and both stay unset rather than empty. The spaces
  // around the name and before the parentheses are dropped.
  EXPECT_EQ(header.expr, std::nullopt);
  EXPECT_EQ(header.sep, std::nullopt);

  // An empty partial name is accepted by the parser.
  auto unnamed = Template::parse("$()$");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(std::get<PartialNode>(unnamed->nodes()[0]).name, "");
}

TEST(TemplateParse, BlockPipeWords) {
  struct Case {
    const char* source;
    Pipe pipe;
  };
  // After the width come up to two words, the left and right borders, and further words are
  // ignored. Quotes keep spaces, and an unclosed quote runs to the end, giving `x y]`. A quote
  // inside a word is an ordinary character. Pipes without arguments ignore whatever follows their
  // name.
  const Case cases[] = {
      {"$a/ left +7 \"| \" \" |\" extra$", {Pipe::Kind::Block, "| ", " |", 7, Align::Left}},
      {"$a/right 3$", {Pipe::Kind::Block, "", "", 3, Align::Right}},
      {"$a/center 2 [ \"x y]$", {Pipe::Kind::Block, "[", "x y]", 2, Align::Center}},
      {"$a/left 1 x\"y\"$", {Pipe::Kind::Block, "x\"y\"", "", 1, Align::Left}},
      {"$a/ uppercase ignored words$", {Pipe::Kind::Uppercase, "", "", 0, Align::Left}},
  };
  for (const Case& c : cases) {
    auto parsed = Template::parse(c.source);
    ASSERT_TRUE(parsed) << c.source;
    // std::get throws unless the directive became a variable node, so a wrong node kind also fails
    // the test.
    const auto& expr = std::get<VarNode>(parsed->nodes()[0]).expr;
    ASSERT_EQ(expr.pipes.size(), 1u) << c.source;
    EXPECT_EQ(expr.pipes[0], c.pipe) << c.source;
  }
}

}  // namespace
}  // namespace velto_core::tmpl
