/*
 * Checks the tokenizer by writing its tokens in a compact form and comparing that with the
 * expected text, one table for each area of the syntax. Malformed and unfinished input makes up
 * much of the tables, since the tokenizer has to give a result for any page. Character references
 * are also tested directly through decode_entities, and the lower-casing of names against Python.
 */
#include "velto-readers/src/html/tokenize.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/tests/python_oracle.hpp"

namespace velto_readers::html::tokenize {
namespace {

// Tokens in a compact form: <name a="v"> (with "/>" when self-closing),
// </name>, [text] and {comment}.
std::string describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (auto* s = std::get_if<StartTag>(&t)) {
      out += "<" + s->name;
      // Values are written as decoded, without escaping, so a quote in a value appears bare in the
      // expected text.
      for (const auto& [k, v] : s->attrs) out += " " + k + "=\"" + v + "\"";
      out += s->self_closing ? "/>" : ">";
    } else if (auto* e = std::get_if<EndTag>(&t)) {
      out += "</" + e->name + ">";
    } else if (auto* x = std::get_if<Text>(&t)) {
      out += "[" + x->text + "]";
    } else {
      out += "{" + std::get<Comment>(t).text + "}";
    }
  }
  return out;
}

struct Case {
  const char* input;
  const char* tokens;
};

// Takes a pair of pointers so that each test can pass a table of its own length.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(describe(tokenize(c->input)), c->tokens) << c->input;
}

// A "<" opens a tag only before an ASCII letter; after "</" without one, the "<" becomes a text of
// its own. A slash directly after an unquoted value belongs to the value, so "<a href=x/>" is not
// self-closing. Repeated attributes are all kept, those of end tags are dropped, and a tag cut off
// by the end of input still counts.
TEST(HtmlTokenize, TextAndTags) {
  const Case cases[] = {
      {"a < b", "[a < b]"},
      {"a<1", "[a<1]"},
      {"a</ x", "[a][<][/ x]"},
      {"x<", "[x<]"},
      {"</", "[<][/]"},
      {"<P CLASS=Big>", "<p class=\"Big\">"},
      {"<input disabled>", "<input disabled=\"\">"},
      {"<a href = 'x' >", "<a href=\"x\">"},
      {"<a href=x/>", "<a href=\"x/\">"},
      {"<a href=x />", "<a href=\"x\"/>"},
      {"<a b=1 b=2>", "<a b=\"1\" b=\"2\">"},
      {"<br/>", "<br/>"},
      {"<a =x b>", "<a b=\"\">"},
      {"<a / b>", "<a b=\"\">"},
      {"<a href=\"x", "<a href=\"x\">"},
      {"<a href=", "<a href=\"\">"},
      {"<div", "<div>"},
      {"<div class", "<div class=\"\">"},
      {"</p/>x", "</p>[x]"},
      {"</p a='>'>x", "</p>[x]"},
      {"</P >x", "</p>[x]"},
      {"</p", "</p>"},
      {"</p x", "</p>"},
      {"<x\xC3\x89L \xC3\x89=1>", "<x\xC3\xA9l \xC3\xA9=\"1\">"},
      {"<\xC3\x89>", "[<\xC3\x89>]"},
  };
  check(std::begin(cases), std::end(cases));
  // The lengths are given because a plain C string would end at the zero byte.
  EXPECT_EQ(describe(tokenize(std::string_view("a\0b", 3))), std::string("[a\0b]", 5));
}

// Inside these elements only the matching end tag counts, in any case and with anything after the
// name that ends it, so "</scripty>" is text. References are decoded in title but not in style. An
// element still open at the end of input gets an end tag, and the slash in "<script/>" does not
// close it.
TEST(HtmlTokenize, RawTextAndRcdata) {
  const Case cases[] = {
      {"<script>a<b></SCRIPT >c", "<script>[a<b>]</script>[c]"},
      {"<script>a</scripty>b</script>", "<script>[a</scripty>b]</script>"},
      {"<script/>x</script>", "<script>[x]</script>"},
      {"<script></script>", "<script></script>"},
      {"<title>A &amp; B</title>", "<title>[A & B]</title>"},
      {"<style>A &amp; B</style>", "<style>[A &amp; B]</style>"},
      {"<textarea>a<b>c", "<textarea>[a<b>c]</textarea>"},
      {"<style>x</style", "<style>[x]</style>"},
      {"<script>x</script", "<script>[x]</script>"},
      {"<script>x</script/y>z", "<script>[x]</script>[z]"},
      {"<title>x<!-- </title> -->", "<title>[x<!-- ]</title>[ -->]"},
  };
  check(std::begin(cases), std::end(cases));
}

// A comment keeps its delimiters in the token, and "<!-->" and "<!--->" are complete ones. CDATA
// becomes text with its references left as they are, and gives no token when empty. Declarations
// and processing instructions vanish, even when they are cut off.
TEST(HtmlTokenize, CommentsCdataAndDeclarations) {
  const Case cases[] = {
      {"<!-- x -->y", "{<!-- x -->}[y]"},
      {"<!-->a", "{<!-->}[a]"},
      {"<!--->a", "{<!--->}[a]"},
      {"<!-- a --!>b", "{<!-- a --!>}[b]"},
      {"<!-- a --!b -->c", "{<!-- a --!b -->}[c]"},
      {"<!-- <!-- a -->b", "{<!-- <!-- a -->}[b]"},
      {"<!---->a", "{<!---->}[a]"},
      {"<!--x", "{<!--x}"},
      {"<![CDATA[a&amp;b]]>c", "[a&amp;b][c]"},
      {"<![CDATA[]]>c", "[c]"},
      {"<![CDATA[a", "[a]"},
      {"<!DOCTYPE html>a", "[a]"},
      {"<!DOCTYPE html", ""},
      {"<?xml version='1.0'?>a", "[a]"},
      {"<?", ""},
      {"<?x", ""},
  };
  check(std::begin(cases), std::end(cases));
}

// Zero, surrogates and numbers above U+10FFFF give U+FFFD, also at 4294967296, one more than 32
// bits can hold. Numbers 128 to 159 are read as Windows-1252 where it assigns a character: 150 is
// an en dash, while 129 stays U+0081. Without a semicolon only the legacy names count, by longest
// prefix, so "&notit;" gives the not sign and "it;" but "&prod_id" stays.
TEST(HtmlTokenize, CharacterReferences) {
  struct Ref {
    const char* text;
    const char* decoded;
  };
  const Ref cases[] = {
      {"&#65;", "A"},
      {"&#x41", "A"},
      {"&#X41;b", "Ab"},
      {"&#65", "A"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#xFFFFFFFF;", "\xEF\xBF\xBD"},
      {"&#4294967296;", "\xEF\xBF\xBD"},
      {"&#x100000000;", "\xEF\xBF\xBD"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#150;", "\xE2\x80\x93"},
      {"&#147;q&#x94;", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"&#128;", "\xE2\x82\xAC"},
      {"&#129;", "\xC2\x81"},
      {"&#159;", "\xC5\xB8"},
      {"&amp b", "& b"},
      {"&copy;", "\xC2\xA9"},
      {"&nosuch;", "&nosuch;"},
      {"&ampx", "&x"},
      {"&prod_id=1", "&prod_id=1"},
      {"&prod;", "\xE2\x88\x8F"},
      {"&notit;", "\xC2\xACit;"},
      {"&notin;", "\xE2\x88\x89"},
      {"&copy2", "\xC2\xA9" "2"},
      {"&amp;lt;", "&lt;"},
      {"&", "&"},
      {"&&amp;", "&&"},
      {"a&1b", "a&1b"},
  };
  for (const Ref& c : cases) EXPECT_EQ(decode_entities(c.text), c.decoded) << c.text;
  // The value is decoded after its end has been found, so a quote written as a reference does not
  // close it.
  EXPECT_EQ(describe(tokenize("<a title='&quot;x&quot;' href=a&amp;b>")),
            "<a title=\"\"x\"\" href=\"a&b\">");
  // In attribute values a legacy name before "=" or a letter stays text.
  EXPECT_EQ(describe(tokenize("<a href='?a=1&copy=2&notx&not'>")), "<a href=\"?a=1&copy=2&notx\xC2\xAC\">");
}

// Names are lower-cased one character at a time, without the Final_Sigma
// rule of whole-string lower-casing: each character as Python's c.lower().
TEST(HtmlTokenize, NamesLowerCasePerCharacter) {
  std::vector<std::string> inputs;
  // One character to each input, so that Python's lower-casing of a whole string has no neighbours
  // to look at. Some change length: U+0130 grows from 2 bytes to 3, U+2126 shrinks from 3 to 2.
  for (char32_t c : {U'A', U'z', U'\u00C9', U'\u03A3', U'\u0130', U'\u1E9E', U'\u2126', U'\u212A',
                     U'\u10A0', U'\U00010400', U'\u01C5', U'\u1F88'})
    inputs.push_back(velto_ast::unicode::encode(c));
  // Printed as hexadecimal, so the comparison does not depend on the encoding of Python's output.
  auto oracle = testing::run_python_oracle(
      "for d in docs: print(d.decode('utf-8').lower().encode('utf-8').hex())\n", inputs);
  if (oracle.empty()) GTEST_SKIP() << "python3 not available";
  auto hex = [](const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would give an index outside the
    // table.
    for (unsigned char c : s) out += {kHex[c >> 4], kHex[c & 15]};
    return out;
  };
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(hex(collect_lower(inputs[i], 0, inputs[i].size())), oracle[i]) << oracle[i];
  // A final capital sigma stays the ordinary small sigma.
  EXPECT_EQ(collect_lower("X\xCE\xA3", 0, 3), "x\xCF\x83");
  // The same rule seen through a whole tag: the name ends in U+03C3, not in the final form U+03C2.
  EXPECT_EQ(describe(tokenize("<A\xCE\xA3>")), "<a\xCF\x83>");
}

}  // namespace
}  // namespace velto_readers::html::tokenize
