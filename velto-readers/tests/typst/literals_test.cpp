#include <gtest/gtest.h>


#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {
namespace {

// The value read at the start of the text, with its type and what is left.
std::string read(std::u32string text, Value (Parser::*literal)()) {
  Parser p(std::move(text));
  Value v = (p.*literal)();
  return type_name(&v) + " " + value_repr(v) + " |" + to_utf8(std::u32string_view(p.chars).substr(p.pos));
}

TEST(TypstLiterals, Numbers) {
  struct Row {
    const char32_t* text;
    const char* read;
  };
  const Row rows[] = {
      {U"12", "int 12 |"},
      {U"1.5", "float 1.5 |"},
      {U"1e3", "float 1000.0 |"},
      {U"50%", "ratio 50% |"},
      {U"2.5cm", "length 2.5cm |"},
      {U"1em", "length 1.0em |"},
      {U"1e+x", "length 1.0e |+x"},
      {U"3.foo", "int 3 |.foo"},
      {U"1.max(2)", "int 1 |.max(2)"},
      {U".5", "float 0.5 |"},
      {U".", "float 0.0 |"},
      {U"2.", "float 2.0 |"},
      {U"1e400", "float  |"},
      {U"99999999999999999999999", "int 99999999999999999999999 |"},
      {U"10deg)", "length 10.0deg |)"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.text, &Parser::number_literal), row.read);
}

TEST(TypstLiterals, Strings) {
  struct Row {
    const char32_t* text;
    const char* read;
  };
  const Row rows[] = {
      {U"\"a b\" rest", "string \"a b\" | rest"},
      {U"\"q\\\"x\\\\y\\'z\"", "string \"q\"x\\y'z\" |"},
      {U"\"\\n\\t\"", "string \"\n\t\" |"},
      {U"\"\\u{1F600}\"", "string \"\U0001F600\" |"},
      {U"\"\\u{D800}\"", "string \"\\u{D800}\" |"},
      {U"\"\\u{FFFFFFFFF}\"", "string \"\\u{FFFFFFFFF}\" |"},
      {U"\"\\q\"", "string \"\\q\" |"},
      {U"\"open", "string \"open\" |"},
      {U"\"end\\", "string \"end\" |"},
      {U"\"line\nfeed\"", "string \"line\nfeed\" |"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.text, &Parser::string_literal), row.read);
}

TEST(TypstLiterals, SpaceAndKeywords) {
  Parser p(U"  /* a /* nested */ comment */ // line\n  or x");
  EXPECT_TRUE(p.eat_keyword(U"or"));
  EXPECT_EQ(p.chars[p.pos], U'x');
  Parser word(U" order");
  EXPECT_FALSE(word.eat_keyword(U"or"));
  EXPECT_EQ(word.pos, 0u);
  Parser lines(U" \n1");
  lines.line_mode = true;
  lines.skip_argument_space();
  EXPECT_EQ(lines.pos, 1u);
  lines.line_mode = false;
  lines.skip_argument_space();
  EXPECT_EQ(lines.pos, 2u);
}

}  // namespace
}  // namespace velto_readers::typst
