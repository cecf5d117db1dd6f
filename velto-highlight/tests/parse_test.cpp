/*
 * Checks how the XML of a syntax definition becomes a Grammar, from whole definitions down to the
 * helpers that unescape text, read truth values and parse context switches. Most tests feed a
 * small document to parse_ok() or a rule fragment to rules_of() and compare the fields that
 * result; others call the parser directly where an error is expected. Together they fix which
 * faults are tolerated, by a default or by dropping an element, and which fail the whole parse.
 */
#include "velto-highlight/src/parse.hpp"

#include <gtest/gtest.h>

namespace {

using namespace velto_highlight::grammar;
using velto_highlight::parse::parse_grammar;
using velto_highlight::token::TokenKind;
namespace parse = velto_highlight::parse;

// A failed parse is recorded as a test failure, yet an empty Grammar is returned so that the
// caller can run on. Callers that index into the result must therefore check its size first.
Grammar parse_ok(std::string_view text) {
  auto g = parse_grammar(text);
  EXPECT_TRUE(g.has_value()) << (g ? "" : g.error().message) << "\n" << text;
  return g ? *g : Grammar{};
}

// A definition with one context holding `rules`.
std::vector<Rule> rules_of(std::string_view rules) {
  Grammar g = parse_ok("<language name=\"L\"><highlighting><contexts><context name=\"c\">" +
                       std::string(rules) + "</context></contexts></highlighting></language>");
  // Guards the index, as parse_ok() returns a Grammar without contexts when the parse fails.
  return g.contexts.empty() ? std::vector<Rule>{} : g.contexts[0].rules;
}

ContextTarget local(std::string name) { return {ContextTarget::Local{std::move(name), {}}}; }
// Without `ctx` the target names a language but no context in it, as "##Alerts" does.
ContextTarget external(std::string lang, std::optional<std::string> ctx = std::nullopt) {
  return {ContextTarget::External{std::move(lang), std::move(ctx)}};
}

TEST(ParseGrammar, LanguageAttributes) {
  Grammar g = parse_ok(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE language>\n<!-- c -->"
      "<language name=\"C&amp;D\" section=\"Sources\" extensions=\" *.c ; ;*.h;\" priority=\"+5\""
      " hidden=\" true \" version=\"9\"/>");
  EXPECT_EQ(g.name, "C&D");
  EXPECT_EQ(g.section, "Sources");
  // The list is split at semicolons, the blanks around each pattern go, and the pieces left empty
  // are dropped.
  EXPECT_EQ(g.extensions, (std::vector<std::string>{"*.c", "*.h"}));
  EXPECT_EQ(g.priority, 5);
  EXPECT_TRUE(g.hidden);
  EXPECT_TRUE(g.contexts.empty());
  EXPECT_TRUE(g.keywords.case_sensitive);

  struct Case {
    std::string_view priority;
    std::int64_t expected;
  };
  // A priority that is not a whole number in range gives 0 and no error. Blanks are not trimmed
  // here, so " 3" gives 0, although " true " is accepted for `hidden` above.
  for (auto [text, expected] : std::initializer_list<Case>{{"-12", -12},
                                                           {" 3", 0},
                                                           {"", 0},
                                                           {"+-3", 0},
                                                           {"4x", 0},
                                                           {"99999999999999999999", 0}}) {
    Grammar p = parse_ok("<language priority=\"" + std::string(text) + "\"/>");
    EXPECT_EQ(p.priority, expected) << text;
  }
}

TEST(ParseGrammar, Entities) {
  Grammar g = parse_ok(
      "<!DOCTYPE language [ <!ENTITY a \"x&b;\"> <!ENTITY b 'y'> <!ENTITY self \"&self;\">"
      " <!ENTITY bare unquoted> ]>"
      "<language name=\"&a;|&c;|&self;|&lt;|&bare;\"/>");
  // "&a;" becomes "x&b;" and then "xy", so replacement text is expanded in turn. An undeclared
  // name, an entity that refers to itself and one declared without quotes stay as they were
  // written.
  EXPECT_EQ(g.name, "xy|&c;|&self;|<|&bare;");
}

TEST(ParseGrammar, KeywordListsAndIncludes) {
  Grammar g = parse_ok(
      "<language name=\"Me\"><highlighting>"
      "<list name=\"kw\"><item> while </item><item></item><item>&lt;=</item>"
      "<include>other</include><include>##Alerts</include><include>ctl##C++</include>"
      "<comment>skipped</comment></list>"
      "<list name=\"kw\"><item>for</item></list>"
      "<list><item>anon</item></list>"
      "</highlighting></language>");
  // The second list named "kw" replaces the items of the first.
  EXPECT_EQ(g.lists.at("kw"), (std::vector<std::string>{"for"}));
  EXPECT_EQ(g.lists.at(""), (std::vector<std::string>{"anon"}));
  // The includes of the replaced list are still recorded. One without "##" refers to the
  // definition's own language, here "Me"; otherwise the list name stands before "##" and the
  // language after it, and the list name may be empty.
  EXPECT_EQ(g.keyword_includes, (std::vector<KeywordInclude>{
                                    {"kw", "Me", "other"}, {"kw", "Alerts", ""}, {"kw", "C++", "ctl"}}));

  Grammar first = parse_ok(
      "<language><highlighting><list name=\"w\"><item> while </item><item></item>"
      "<item>&lt;=</item><item><![CDATA[<&>]]></item></list></highlighting></language>");
  // Items lose their surrounding blanks, but an empty item is kept as an empty string. Entities
  // are decoded, and CDATA is taken literally.
  EXPECT_EQ(first.lists.at("w"), (std::vector<std::string>{"while", "", "<=", "<&>"}));
}

TEST(ParseGrammar, ItemDatasAndKeywordSettings) {
  Grammar g = parse_ok(
      "<language><highlighting><itemDatas>"
      "<itemData name=\"Key\" defStyleNum=\"dsKeyword\"/><itemData name=\"N\"/>"
      "<itemData name=\"X\" defStyleNum=\"dsOthers\"/><itemData name=\"X\" defStyleNum=\"dsString\"/>"
      "</itemDatas></highlighting>"
      "<general><keywords casesensitive=\"false\" weakDeliminator=\".\" additionalDeliminator=\"#é\"/>"
      "</general></language>");
  // An entry without a defStyleNum counts as Normal, and of two entries with the same name the
  // later wins, the opposite of repeated attributes.
  EXPECT_EQ(g.item_data, (std::map<std::string, TokenKind, std::less<>>{
                             {"Key", TokenKind::Keyword}, {"N", TokenKind::Normal}, {"X", TokenKind::String}}));
  const KeywordSettings& k = g.keywords;
  EXPECT_FALSE(k.case_sensitive);
  // A weak delimiter is taken out of the default set, and the additional ones join it, non-ASCII
  // characters included.
  EXPECT_FALSE(k.is_delimiter(U'.'));
  EXPECT_TRUE(k.is_delimiter(U'('));
  EXPECT_TRUE(k.is_delimiter(U' '));
  EXPECT_TRUE(k.is_delimiter(U'#'));
  EXPECT_TRUE(k.is_delimiter(U'é'));
  EXPECT_FALSE(k.is_delimiter(U'a'));
  EXPECT_FALSE(k.is_delimiter(U'_'));
  // A character outside ASCII is no delimiter by itself; "é" is one above just because it was
  // listed.
  EXPECT_FALSE(k.is_delimiter(U'ß'));

  KeywordSettings defaults;
  for (char32_t c : std::u32string_view(U" \n\t.():!+,-<=>%&*/;?[]^{|}~\\")) {
    // The cast makes a failure print the code point as a number, since a char32_t cannot be
    // written to a narrow stream.
    EXPECT_TRUE(defaults.is_delimiter(c)) << int(c);
  }
  for (char32_t c : std::u32string_view(U"aZ0_#$@'\"")) EXPECT_FALSE(defaults.is_delimiter(c)) << int(c);
}

TEST(ParseGrammar, ContextAttributes) {
  Grammar g = parse_ok(
      "<language><highlighting><contexts>"
      "<context name=\"a\" attribute=\"Normal Text\"/>"
      "<context name=\"b\" lineEndContext=\"#pop\" lineBeginContext=\"x\" fallthroughContext=\"#pop\""
      " lineEmptyContext=\"#stay\" dynamic=\"1\"/>"
      "<context name=\"c\" fallthrough=\"true\"/>"
      "<notacontext name=\"d\"/>"
      "</contexts></highlighting></language>");
  // The element that is not a context has been skipped. An ASSERT is needed here, because the
  // lines below index the vector.
  ASSERT_EQ(g.contexts.size(), 3u);
  const Context& a = g.contexts[0];
  EXPECT_EQ(a.attribute, "Normal Text");
  EXPECT_TRUE(a.line_end_context.is_stay());
  // No lineEmptyContext leaves this empty, whereas an explicit "#stay" in the second context gives
  // a switch that is present and does nothing. The two must stay distinguishable.
  EXPECT_FALSE(a.line_empty_context);
  EXPECT_FALSE(a.fallthrough);
  const Context& b = g.contexts[1];
  EXPECT_EQ(b.line_end_context, (ContextSwitch{1, std::nullopt}));
  EXPECT_EQ(b.line_begin_context, (ContextSwitch{0, local("x")}));
  // Giving fallthroughContext is enough to turn falling through on, without a `fallthrough`
  // attribute. In the third context the flag stands alone, and the target stays where it is.
  EXPECT_TRUE(b.fallthrough);
  EXPECT_TRUE(b.dynamic);
  EXPECT_EQ(b.line_empty_context, ContextSwitch{});
  EXPECT_TRUE(g.contexts[2].fallthrough);
  EXPECT_TRUE(g.contexts[2].fallthrough_context.is_stay());
}

// Covers details beside the plain mapping: a character attribute uses its first character, so "é!"
// gives "é"; LineContinue falls back to a backslash when its character is absent or empty; and the
// context of IncludeRules keeps its blanks, as " local " shows.
TEST(ParseGrammar, EveryRuleKind) {
  namespace m = matcher;
  struct Case {
    std::string_view xml;
    Matcher expected;
  };
  const Case cases[] = {
      {R"(<DetectChar char="é!"/>)", m::DetectChar{U'é'}},
      {R"(<Detect2Chars char="/" char1="*"/>)", m::Detect2Chars{U'/', U'*'}},
      {R"(<AnyChar String="+-"/>)", m::AnyChar{"+-"}},
      {R"(<AnyChar/>)", m::AnyChar{""}},
      {R"(<StringDetect String="&lt;!--" insensitive="TRUE"/>)", m::StringDetect{"<!--", true}},
      {R"(<WordDetect String="if"/>)", m::WordDetect{"if", false}},
      {R"(<RegExpr String="\d+" insensitive="1" minimal="True"/>)", m::RegExpr{"\\d+", true, true}},
      {R"(<keyword String="kw" insensitive="true"/>)", m::Keyword{"kw"}},
      {R"(<Int/>)", m::Int{}},
      {R"(<Float/>)", m::Float{}},
      {R"(<HlCOct/>)", m::HlCOct{}},
      {R"(<HlCHex/>)", m::HlCHex{}},
      {R"(<HlCStringChar/>)", m::HlCStringChar{}},
      {R"(<HlCChar/>)", m::HlCChar{}},
      {R"(<RangeDetect char="[" char1="]"/>)", m::RangeDetect{U'[', U']'}},
      {R"(<DetectSpaces/>)", m::DetectSpaces{}},
      {R"(<DetectIdentifier/>)", m::DetectIdentifier{}},
      {R"(<LineContinue/>)", m::LineContinue{U'\\'}},
      {R"(<LineContinue char=""/>)", m::LineContinue{U'\\'}},
      {R"(<LineContinue char="&amp;"/>)", m::LineContinue{U'&'}},
      {R"(<IncludeRules context="##Doxygen" includeAttrib="true"/>)",
       m::IncludeRules{external("Doxygen"), true}},
      {R"(<IncludeRules context=" local "/>)", m::IncludeRules{local(" local "), false}},
      {R"(<IncludeRules/>)", m::IncludeRules{local(""), false}},
  };
  for (const auto& c : cases) {
    auto rules = rules_of(c.xml);
    // Stops the test if the rule was dropped, before rules[0] is read.
    ASSERT_EQ(rules.size(), 1u) << c.xml;
    EXPECT_EQ(rules[0].matcher, c.expected) << c.xml;
  }
}

// A rule that lacks a character it needs disappears without an error, and so do unknown element
// names. Names are case sensitive, so "detectchar" is unknown. The Int and Float between them must
// survive in order.
TEST(ParseGrammar, RulesLackingCharactersAreDropped) {
  auto rules = rules_of(
      R"(<DetectChar/><Int/><DetectChar char=""/><Detect2Chars char="a"/><detectchar char="x"/>)"
      R"(<RangeDetect char1="b"/><Unknown/><Float/>)");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].matcher, Matcher{matcher::Int{}});
  EXPECT_EQ(rules[1].matcher, Matcher{matcher::Float{}});
}

TEST(ParseGrammar, RuleAttributesAndChildren) {
  auto rules = rules_of(
      R"(<RegExpr String="x" attribute="Str" context="#pop!Inner" lookAhead="true" firstNonSpace="1")"
      R"( column="+3" dynamic="true" attribute="Second"><DetectChar char="a" attribute=""/><Bogus/>)"
      R"(<Int/></RegExpr><Int/>)");
  // The rules nested in the first one belong to its children and are not counted here.
  ASSERT_EQ(rules.size(), 2u);
  const Rule& r = rules[0];
  EXPECT_EQ(r.attribute, "Str");  // the first of repeated attributes counts
  // "#pop!Inner" leaves one context and then enters Inner.
  EXPECT_EQ(r.context, (ContextSwitch{1, local("Inner")}));
  EXPECT_TRUE(r.look_ahead);
  EXPECT_TRUE(r.first_non_space);
  EXPECT_TRUE(r.dynamic);
  EXPECT_EQ(r.column, 3u);
  // The unknown element among the children is dropped, as it would be at the top level.
  ASSERT_EQ(r.children.size(), 2u);
  // An empty attribute is present with empty text, which differs from the nullopt of a rule that
  // names none, checked below.
  EXPECT_EQ(r.children[0].attribute, "");
  EXPECT_EQ(r.children[0].matcher, Matcher{matcher::DetectChar{U'a'}});
  EXPECT_EQ(r.children[1].matcher, Matcher{matcher::Int{}});
  const Rule& plain = rules[1];
  EXPECT_EQ(plain.attribute, std::nullopt);
  EXPECT_TRUE(plain.context.is_stay());
  EXPECT_FALSE(plain.look_ahead || plain.first_non_space || plain.dynamic);

  // A column that is negative, malformed or too large leaves the field empty and not 0, because 0
  // would be a real column.
  for (std::string_view column : {"-1", "x", "", " 3", "+", "99999999999999999999999"}) {
    auto r2 = rules_of("<Int column=\"" + std::string(column) + "\"/>");
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0].column, std::nullopt) << column;
  }
}

// Faults in the document's structure fail the parse, unlike the bad attribute values above. Just a
// part of each message is compared, so its wording may change around that part.
TEST(ParseGrammar, Rejections) {
  struct Case {
    std::string_view text;
    std::string_view message_part;
  };
  const Case cases[] = {
      {"<notlanguage name=\"x\"/>", "language"},
      {"", "language"},
      {"<wrapper><language/></wrapper>", "language"},
      {"<language><highlighting></language>", "mismatched end tag"},
      {"<language name=\"x\"", "unterminated"},
      {"<language><!-- open </language>", "unterminated comment"},
      {"<language><![CDATA[ x </language>", "unterminated CDATA"},
      {"<language>< /></language>", "malformed"},
  };
  for (const auto& c : cases) {
    auto g = parse_grammar(c.text);
    // Must be an ASSERT: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(g.has_value()) << c.text;
    EXPECT_NE(g.error().message.find(c.message_part), std::string::npos)
        << c.text << " -> " << g.error().message;
  }
  // Tolerated: a stray end tag at the top and an element never closed after
  // the language element.
  EXPECT_TRUE(parse_grammar("</x><language name=\"a\"/><open>").has_value());
}

// Each entity repeats the one before it ten times, so e9 would expand to 2 * 10^9 bytes from a
// document of well under a kilobyte. The parser has to give up during expansion, not after it.
TEST(ParseGrammar, MultiplyingEntitiesFailInsteadOfExhaustingMemory) {
  std::string text = "<!DOCTYPE language [<!ENTITY e0 \"ha\">";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "&e" + std::to_string(i - 1) + ";";
    text += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) text += prev;
    text += "\">";
  }
  text += "]><language name=\"&e9;\"/>";
  auto g = parse_grammar(text);
  ASSERT_FALSE(g.has_value());
  EXPECT_NE(g.error().message.find("entity expansion"), std::string::npos);
}

// A hundred thousand start tags, none of them closed, must come back as an error without the
// process running out of stack.
TEST(ParseGrammar, DeepNestingFailsInsteadOfOverflowing) {
  std::string text = "<language>";
  for (int i = 0; i < 100000; ++i) text += "<RegExpr>";
  EXPECT_FALSE(parse_grammar(text).has_value());
}

// Each leading "#pop" adds one to the count, and the "!" before the target may be left out, so
// "#popComment" equals "#pop!Comment". The text is split at its first "##": "a##b##c" is context
// "a" of language "b##c".
TEST(ContextSwitchParse, Forms) {
  struct Case {
    std::string_view text;
    ContextSwitch expected;
  };
  const Case cases[] = {
      {"", {}},
      {"  #stay ", {}},
      {"#pop", {1, std::nullopt}},
      {"#pop#pop#pop", {3, std::nullopt}},
      {"#pop#pop!Comment", {2, local("Comment")}},
      {"#popComment", {1, local("Comment")}},
      {"Comment", {0, local("Comment")}},
      {"#pop!#stay", {1, std::nullopt}},
      {"#pop!", {1, std::nullopt}},
      {"##Alerts", {0, external("Alerts")}},
      {"Comment##Doxygen", {0, external("Doxygen", "Comment")}},
      {"Ctx##", {0, external("", "Ctx")}},
      {"a##b##c", {0, external("b##c", "a")}},
  };
  for (const auto& c : cases) EXPECT_EQ(ContextSwitch::parse(c.text), c.expected) << c.text;
}

// Replacement happens in one pass, so "&amp;lt;" gives "&lt;" and not "<". A reference that is
// malformed, unknown or no valid scalar value, such as the surrogate D800 or anything past 10FFFF,
// stays as written. A plus sign before the digits is accepted, a minus sign is not.
TEST(UnescapeXml, References) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#65;&#x42;&#X63;&#+68;&#x+45;", "ABcDE"},
      {"&#xe9;", "é"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&amp;lt;", "&lt;"},
      {"a & b", "a & b"},
      {"&;", "&;"},
      {"&nbsp;x", "&nbsp;x"},
      {"&#;&#x;&#12a;&#xD800;&#x110000;&#99999999999;&#-5;", "&#;&#x;&#12a;&#xD800;&#x110000;&#99999999999;&#-5;"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse::unescape_xml(c.in), c.out) << c.in;
}

TEST(ElementFromStart, AttributesDecodedFirstKept) {
  // The entry whose third field is true must be left out of the node, and the byte 0xFF, which is
  // invalid UTF-8, must come out as U+FFFD.
  parse::StartTag tag{"e",
                      {{"a", "1&amp;2", false},
                       {"a", "second", false},
                       {"bad", "", true},
                       {"u", "x\xFFy", false}}};
  parse::Node node = parse::element_from_start(tag);
  EXPECT_EQ(node.name, "e");
  EXPECT_EQ(node.attributes, (std::map<std::string, std::string>{{"a", "1&2"}, {"u", "x\uFFFDy"}}));
  EXPECT_TRUE(node.text.empty());
  EXPECT_TRUE(node.children.empty());

  // The same through the reader: unquoted and valueless attributes are
  // skipped, the element still reads.
  Grammar g = parse_ok("<language name=\"first\" name=\"second\" bare section=x hidden='1'/>");
  EXPECT_EQ(g.name, "first");
  // The unquoted value was skipped, so the section keeps its empty default.
  EXPECT_EQ(g.section, "");
  EXPECT_TRUE(g.hidden);
}

// Surrounding blanks are ignored, but of the spellings of "true" just three count, so "tRue" is
// false, as is "01" although "1" is true.
TEST(IsTruthy, Values) {
  for (std::string_view t : {"true", "True", "TRUE", "1", " true\n"}) EXPECT_TRUE(parse::is_truthy(t)) << t;
  for (std::string_view f : {"", "false", "yes", "tRue", "01", "on"}) EXPECT_FALSE(parse::is_truthy(f)) << f;
}

}  // namespace
