#include "velto-highlight/src/highlighter/tokenizer.hpp"

#include <gtest/gtest.h>

#include "velto-highlight/tests/defs.hpp"

namespace {

using velto_highlight::highlighter::Highlighter;
using velto_highlight::highlighter::Line;
using velto_highlight::token::kind_name;
using velto_highlight::token::TokenKind;
using test_defs::Def;
using test_defs::language;

// A definition "T" whose contexts are `contexts` (XML).
std::string lang(std::string_view contexts, std::string_view extra = "",
                 std::string_view general = "") {
  return language("T", std::string(extra) + "<contexts>" + std::string(contexts) + "</contexts>",
                  general);
}

// Lines as "Kind:text" tokens separated by blanks, lines by " | ".
std::string render(const std::optional<std::vector<Line>>& lines) {
  if (!lines) return "(none)";
  std::string out;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    if (i) out += " | ";
    for (std::size_t j = 0; j < (*lines)[i].size(); ++j) {
      const auto& t = (*lines)[i][j];
      if (j) out += ' ';
      out += std::string(kind_name(t.kind)) + ":" + t.text;
    }
  }
  return out;
}

std::string run(const std::vector<Def>& defs, std::string_view code,
                std::string_view language = "t") {
  Highlighter h(test_defs::registry(defs));
  return render(h.highlight(language, code));
}

std::string run(const std::string& xml, std::string_view code) {
  return run({{"T", "t", xml}}, code);
}

TEST(Highlight, LineSplitting) {
  std::string xml = lang("<context name=\"c\" attribute=\"Normal\"/>");
  Highlighter h(test_defs::registry({{"T", "t", xml}}));
  auto count = [&](std::string_view code) { return h.highlight("t", code)->size(); };
  EXPECT_EQ(count(""), 0u);
  EXPECT_EQ(count("a\n"), 1u);
  EXPECT_EQ(count("a\n\n"), 2u);
  EXPECT_EQ(render(h.highlight("t", "a\r\nb")), "Normal:a\r | Normal:b");
  EXPECT_FALSE(h.highlight("nothing", "a").has_value());
  EXPECT_EQ(render(h.highlight("T", "a\n\nb")), "Normal:a |  | Normal:b");
}

TEST(Highlight, EmptyGrammarGivesPlainLines) {
  Highlighter h(test_defs::registry({{"E", "e", "<language name=\"E\"/>"}}));
  EXPECT_EQ(render(h.highlight("e", "x y\n\nz")), "Normal:x y |  | Normal:z");
}

TEST(Highlight, DefaultRunsMergeIntoTheContextKind) {
  std::string xml = lang("<context name=\"c\" attribute=\"Comment\"/>");
  EXPECT_EQ(run(xml, "abc  déf+-1"), "Comment:abc  déf+-1");
}

TEST(Highlight, ContextStackAcrossLines) {
  std::string xml = lang(
      "<context name=\"code\" attribute=\"Normal\" lineEndContext=\"#pop\">"
      "  <DetectChar char=\"&quot;\" attribute=\"String\" context=\"str\"/>"
      "  <Detect2Chars char=\"/\" char1=\"*\" attribute=\"Comment\" context=\"block\"/>"
      "</context>"
      "<context name=\"str\" attribute=\"String\" lineEndContext=\"#pop\">"
      "  <DetectChar char=\"&quot;\" attribute=\"String\" context=\"#pop\"/>"
      "</context>"
      "<context name=\"block\" attribute=\"Comment\">"
      "  <Detect2Chars char=\"*\" char1=\"/\" attribute=\"Comment\" context=\"#pop#pop\"/>"
      "</context>");
  // The string ends with its line; the comment runs on; the bottom context's
  // "#pop" at line end changes nothing.
  EXPECT_EQ(run(xml, "a \"b\nc /* d\ne */ f"),
            "Normal:a  String:\"b | Normal:c  Comment:/* d | Comment:e */ Normal: f");
}

TEST(Highlight, LinesHandedOverOneAtATime) {
  std::string xml = lang(
      "<context name=\"code\" attribute=\"Normal\">"
      "  <Detect2Chars char=\"/\" char1=\"*\" attribute=\"Comment\" context=\"block\"/>"
      "</context>"
      "<context name=\"block\" attribute=\"Comment\">"
      "  <Detect2Chars char=\"*\" char1=\"/\" attribute=\"Comment\" context=\"#pop\"/>"
      "</context>");
  Highlighter h(test_defs::registry({{"T", "t", xml}}));
  // The state a line leaves carries into the next one handed over, and the
  // lines are those the collected form gives.
  const struct {
    std::string_view code;
    std::size_t lines;
  } cases[] = {
      {"", 0},
      {"a /* b\nc */ d\n\ne", 4},
      {"/*\n\n*/x\n", 3},
  };
  for (const auto& c : cases) {
    std::vector<Line> streamed;
    ASSERT_TRUE(h.highlight_each("t", c.code, [&](Line& line) { streamed.push_back(line); }));
    EXPECT_EQ(streamed.size(), c.lines) << c.code;
    EXPECT_EQ(render(streamed), render(h.highlight("t", c.code))) << c.code;
  }
  bool called = false;
  EXPECT_FALSE(h.highlight_each("nothing", "a\nb", [&](Line&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST(Highlight, PiecesAreTheLinesAsViews) {
  std::string xml = lang(
      "<context name=\"code\" attribute=\"Normal\">"
      "  <DetectChar char=\"#\" attribute=\"Comment\" context=\"#stay\"/>"
      "</context>");
  Highlighter h(test_defs::registry({{"T", "t", xml}}));
  // A token that does not begin and end on character boundaries gives no
  // text, so the neighbours it parts are merged from pieces that are not
  // adjacent in the line.
  const struct {
    std::string_view code;
    std::string tokens;
  } cases[] = {
      {"a#b", "Normal:a Comment:# Normal:b"},
      {"a \x80 b", "Normal:a b"},
      {"a \x80 b \x80 c", "Normal:a b c"},
      {"a \x80 b#c \x80 d\n\x80 #", "Normal:a b Comment:# Normal:c d | Normal:  Comment:#"},
  };
  for (const auto& c : cases) {
    std::vector<Line> viewed;
    ASSERT_TRUE(h.highlight_pieces("t", c.code, [&](velto_highlight::highlighter::Pieces line) {
      Line copy;
      for (const auto& p : line) copy.push_back({p.kind, std::string(p.text)});
      viewed.push_back(copy);
    }));
    EXPECT_EQ(render(viewed), c.tokens) << c.code;
    EXPECT_EQ(render(viewed), render(h.highlight("t", c.code))) << c.code;
  }
}

TEST(Highlight, FallthroughAndLineBeginAndEmpty) {
  std::string xml = lang(
      "<context name=\"base\" attribute=\"Normal\">"
      "  <DetectChar char=\"#\" attribute=\"Comment\" context=\"after\"/>"
      "  <DetectChar char=\"@\" context=\"begin\"/>"
      "</context>"
      "<context name=\"after\" attribute=\"Comment\" fallthrough=\"true\" fallthroughContext=\"#stay\">"
      "  <DetectChar char=\"!\" attribute=\"Alert\"/>"
      "</context>"
      "<context name=\"begin\" attribute=\"Other\" lineBeginContext=\"#pop\" lineEmptyContext=\"e\">"
      "</context>"
      "<context name=\"e\" attribute=\"Keyword\"/>");
  // After "#", "!" matches in context "after"; "x" falls through (one pop).
  EXPECT_EQ(run(xml, "#!!x"), "Comment:# Alert:!! Normal:x");
  // lineBeginContext "#pop" at the next non-empty line pops back to base
  // (twice, but the bottom frame stays).
  EXPECT_EQ(run(xml, "@a\nb"), "Normal:@ Other:a | Normal:b");
  // An empty line pushes the lineEmptyContext; the next line begins there,
  // and its own line-begin "#stay" keeps it.
  EXPECT_EQ(run(xml, "@\n\nq"), "Normal:@ |  | Keyword:q");
}

TEST(Highlight, SwitchNeverPopsTheLastFrame) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <DetectChar char=\"(\" context=\"b\"/>"
      "  <DetectChar char=\")\" attribute=\"Alert\" context=\"#pop#pop\"/>"
      "</context>"
      "<context name=\"b\" attribute=\"String\">"
      "  <DetectChar char=\")\" attribute=\"Keyword\" context=\"#pop#pop\"/>"
      "</context>");
  EXPECT_EQ(run(xml, "(x)y)"), "Normal:( String:x Keyword:) Normal:y Alert:)");
}

TEST(Highlight, LineContinue) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <DetectChar char=\"#\" attribute=\"Comment\" context=\"pp\"/>"
      "</context>"
      "<context name=\"pp\" attribute=\"Comment\" lineEndContext=\"#pop\" lineBeginContext=\"#pop\">"
      "  <LineContinue attribute=\"Keyword\"/>"
      "</context>");
  // The continued line keeps "pp" (no line end pop) and the next line skips
  // the first line-begin application; the second one pops.
  EXPECT_EQ(run(xml, "#a\\\nb\\\nc"), "Comment:#a Keyword:\\ | Normal:b\\ | Normal:c");
  // In mid-line the backslash is an ordinary character.
  EXPECT_EQ(run(xml, "#a\\b\nc"), "Comment:#a\\b | Normal:c");
}

TEST(Highlight, PassGuardEndsLoopingLines) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"String\">"
      "  <RegExpr String=\"x*\" lookAhead=\"true\"/>"
      "</context>");
  EXPECT_EQ(run(xml, "abc def"), "String:abc def");
}

TEST(Highlight, ColumnAndFirstNonSpace) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <DetectChar char=\"#\" attribute=\"Comment\" firstNonSpace=\"true\"/>"
      "  <DetectChar char=\"*\" attribute=\"Keyword\" column=\"0\"/>"
      "</context>");
  EXPECT_EQ(run(xml, "  # #\n* *"), "Normal:   Comment:# Normal: # | Keyword:* Normal: *");
}

TEST(RuleMatching, RegularExpressionsSeeTheWholeLine) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <RegExpr String=\"^x\" attribute=\"Keyword\"/>"
      "  <RegExpr String=\"\\bfor\\b\" attribute=\"Other\"/>"
      "  <RegExpr String=\"(?&lt;=\\$)v\" attribute=\"String\"/>"
      "  <RegExpr String=\"y*\" attribute=\"Alert\"/>"
      "  <RegExpr String=\"[(]\" attribute=\"Comment\" lookAhead=\"true\" context=\"p\"/>"
      "</context>"
      "<context name=\"p\" attribute=\"Char\">"
      "  <DetectChar char=\"(\" context=\"#pop\"/>"
      "</context>");
  // "^" only at the line start; "\b" not inside a word; look-behind sees the
  // "$" consumed before; "y*" never matches empty; the look-ahead switches
  // without consuming.
  EXPECT_EQ(run(xml, "xax$v fortran for(v"),
            "Keyword:x Normal:ax$ String:v Normal: fortran  Other:for Char:( Normal:v");
  EXPECT_EQ(run(xml, "yyx"), "Alert:yy Normal:x");
}

TEST(RuleMatching, CharacterClassRuns) {
  // Expressions of one class are scanned byte by byte over ASCII text; a
  // non-ASCII character, or a byte whose answer belongs to the expression
  // (the vertical tab for "\s", control characters for "."), is left to it.
  struct Case {
    std::string_view pattern, code, expected;
  };
  for (auto [pattern, code, expected] : std::initializer_list<Case>{
           {"[\\w:]+", "ab::c d", "Keyword:ab::c Normal:  Keyword:d"},
           {"[\\w:]+", "aé:b-c", "Keyword:aé:b Normal:- Keyword:c"},
           {"\\d+", "12١3x", "Keyword:12١3 Normal:x"},
           {"[^\\s;]+", "ab\vcd;e", "Keyword:ab Normal:\v Keyword:cd Normal:; Keyword:e"},
           {"[^\\s;]+", "a\u00A0b", "Keyword:a Normal:\u00A0 Keyword:b"},
           {".", "a\x01\tb", "Keyword:a\x01\tb"},
           {"[0-9]*", "a 1", "Normal:a  Keyword:1"},
           {"[-+*/\\\\.a-c]+", "a+b.c\\d-", "Keyword:a+b.c\\ Normal:d Keyword:-"},
           {"[^÷x]+", "ab÷cx", "Keyword:ab Normal:÷ Keyword:c Normal:x"},
           {"[]a]+", "a]b", "Keyword:a] Normal:b"},
           {"[a-c]", "abd", "Keyword:ab Normal:d"},
       }) {
    std::string xml = lang("<context name=\"a\" attribute=\"Normal\">"
                           "  <RegExpr String=\"" + std::string(pattern) +
                           "\" attribute=\"Keyword\"/>"
                           "</context>");
    EXPECT_EQ(run(xml, code), expected) << pattern << " on " << code;
  }
}

TEST(RuleMatching, BrokenOrRunawayPatternsNeverMatch) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <RegExpr String=\"(a\" attribute=\"Alert\"/>"
      "  <RegExpr String=\"(a|aa)+$\" attribute=\"Keyword\"/>"
      "  <DetectChar char=\"a\" attribute=\"String\"/>"
      "</context>");
  // The runaway expression hits the step limit on the long run and gives up.
  std::string code(40, 'a');
  code += '!';
  EXPECT_EQ(run(xml, code), "String:" + std::string(40, 'a') + " Normal:!");
  EXPECT_EQ(run(xml, "aa"), "Keyword:aa");
}

TEST(RuleMatching, WordsNumbersAndCharacters) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <WordDetect String=\"for\" attribute=\"Keyword\"/>"
      "  <Int attribute=\"Number\"/>"
      "  <HlCChar attribute=\"Char\"/>"
      "  <RangeDetect char=\"&lt;\" char1=\"&gt;\" attribute=\"String\"/>"
      "  <AnyChar String=\"+=\" attribute=\"Other\"/>"
      "  <DetectIdentifier attribute=\"Comment\"/>"
      "</context>");
  struct Case {
    std::string_view code, expected;
  };
  for (auto [code, expected] : std::initializer_list<Case>{
           {"for(", "Keyword:for Normal:("},
           {"format", "Comment:format"},
           {"xfor", "Comment:xfor"},
           {"0x1F", "DecVal:0x1F"},
           {"019", "DecVal:01 Normal:9"},
           {"a-5", "Comment:a DecVal:-5"},
           {" -5", "Normal: - DecVal:5"},
           {"'a''\\n'''", "Char:'a''\\n' Normal:''"},
           {"<a> <b", "String:<a> Normal: < Comment:b"},
           {"+= for", "Other:+= Normal:  Keyword:for"},
       }) {
    EXPECT_EQ(run(xml, code), expected) << code;
  }
}

TEST(RuleMatching, LiteralsFloatsAndDelimiters) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <StringDetect String=\"BEGİN\" insensitive=\"true\" attribute=\"Keyword\"/>"
      "  <Float attribute=\"Number\"/>"
      "  <keyword String=\"k\" attribute=\"Alert\"/>"
      "  <DetectSpaces attribute=\"Comment\"/>"
      "</context>",
      "<list name=\"k\"><item>a.b</item><item>go</item></list>",
      "<keywords weakDeliminator=\".\"/>");
  struct Case {
    std::string_view code, expected;
  };
  for (auto [code, expected] : std::initializer_list<Case>{
           {"begİn", "Keyword:begİn"},
           {"BEGIN", "Normal:BEGIN"},
           {"x 1.5", "Normal:x Comment:  DecVal:1.5"},
           {"x.5", "Normal:x DecVal:.5"},
           {" .5", "Comment:  Normal:.5"},
           {"a.b go	go", "Alert:a.b Comment:  Alert:go Comment:\t Alert:go"},
           {"(go)", "Normal:( Alert:go Normal:)"},
       }) {
    EXPECT_EQ(run(xml, code), expected) << code;
  }
}

TEST(RuleMatching, DynamicRules) {
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <RegExpr String=\"&lt;&lt;(\\w+)\" attribute=\"Keyword\" context=\"here\"/>"
      "  <RegExpr String=\"q(.)\" attribute=\"Keyword\" context=\"quote\"/>"
      "  <RegExpr String=\"m(\\S+)\" attribute=\"Keyword\" context=\"literal\"/>"
      "</context>"
      "<context name=\"here\" attribute=\"String\" dynamic=\"true\">"
      "  <StringDetect String=\"%1\" attribute=\"Keyword\" context=\"#pop\" dynamic=\"true\"/>"
      "</context>"
      "<context name=\"quote\" attribute=\"String\" dynamic=\"true\" lineEndContext=\"#pop\">"
      "  <DetectChar char=\"1\" attribute=\"Keyword\" context=\"#pop\" dynamic=\"true\"/>"
      "</context>"
      "<context name=\"literal\" attribute=\"String\" lineEndContext=\"#pop\">"
      "  <RegExpr String=\"%1\" attribute=\"Alert\" context=\"#pop\" dynamic=\"true\"/>"
      "</context>");
  EXPECT_EQ(run(xml, "<<EOF\nx EOF y"), "Keyword:<<EOF | String:x  Keyword:EOF Normal: y");
  EXPECT_EQ(run(xml, "q|ab|c"), "Keyword:q| String:ab Keyword:| Normal:c");
  // The capture is escaped: "a.b" matches only itself.
  EXPECT_EQ(run(xml, "ma.b axb a.b"), "Keyword:ma.b String: axb  Alert:a.b");
  // Without captures the dynamic text is empty and never matches.
  std::string bare = lang(
      "<context name=\"a\" attribute=\"Normal\">"
      "  <StringDetect String=\"%1\" attribute=\"Keyword\" dynamic=\"true\"/>"
      "</context>");
  EXPECT_EQ(run(bare, "EOF"), "Normal:EOF");
}

TEST(RuleMatching, ChildRulesAndIncludes) {
  std::string other = language(
      "Other", "<contexts><context name=\"o\" attribute=\"Comment\">"
               "<DetectChar char=\"!\" attribute=\"Alert\"/>"
               "<DetectChar char=\"?\" attribute=\"Normal\"/>"
               "</context></contexts>");
  std::string xml = lang(
      "<context name=\"a\" attribute=\"Other\">"
      "  <DetectChar char=\"$\" attribute=\"Keyword\"><DetectChar char=\"x\" attribute=\"Alert\"/></DetectChar>"
      "  <IncludeRules context=\"##Other\" includeAttrib=\"true\"/>"
      "  <IncludeRules context=\"self\"/>"
      "</context>"
      "<context name=\"self\"><IncludeRules context=\"a\"/></context>");
  // The child's text joins its parent's token; the included Normal token
  // takes the including context's kind, other kinds stay; the include cycle
  // ends at the depth limit.
  EXPECT_EQ(run({{"T", "t", xml}, {"Other", "other", other}}, "$x$y!?z"),
            "Keyword:$x$ Other:y Alert:! Other:?z");
}

// Rules reached through includes are tried in their written order, under
// the conditions of every include on the way, with the kind of the innermost
// including rule that gives one.
TEST(RuleMatching, IncludedRulesKeepOrderConditionsAndKinds) {
  struct Case {
    const char* contexts;
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      // An include gated by a column, then the same context ungated.
      {"<context name=\"a\" attribute=\"Normal\">"
       "  <IncludeRules context=\"b\" column=\"0\"/>"
       "  <DetectChar char=\"*\" attribute=\"Alert\"/>"
       "  <IncludeRules context=\"b\"/>"
       "</context>"
       "<context name=\"b\" attribute=\"Normal\">"
       "  <DetectChar char=\"*\" attribute=\"Keyword\"/><DetectChar char=\"+\" attribute=\"String\"/>"
       "</context>",
       "* * +", "Keyword:* Normal:  Alert:* Normal:  String:+"},
      // First-non-space on the include applies to what it includes.
      {"<context name=\"a\" attribute=\"Normal\">"
       "  <IncludeRules context=\"b\" firstNonSpace=\"true\"/>"
       "</context>"
       "<context name=\"b\" attribute=\"Normal\"><DetectChar char=\"#\" attribute=\"Comment\"/></context>",
       "  # #", "Normal:   Comment:# Normal: #"},
      // Two columns that disagree: the rule behind them is never tried.
      {"<context name=\"a\" attribute=\"Normal\"><IncludeRules context=\"b\" column=\"1\"/></context>"
       "<context name=\"b\" attribute=\"Normal\"><IncludeRules context=\"c\" column=\"0\"/></context>"
       "<context name=\"c\" attribute=\"Normal\"><DetectChar char=\"x\" attribute=\"Alert\"/></context>",
       "xx", "Normal:xx"},
      // The innermost include that gives a kind wins; an include without
      // includeAttrib passes the Normal token on to the one outside it.
      {"<context name=\"a\" attribute=\"Comment\">"
       "  <IncludeRules context=\"b\" includeAttrib=\"true\"/>"
       "</context>"
       "<context name=\"b\" attribute=\"String\">"
       "  <IncludeRules context=\"c\" includeAttrib=\"true\"/>"
       "  <IncludeRules context=\"d\"/>"
       "</context>"
       "<context name=\"c\" attribute=\"Normal\"><DetectChar char=\"?\" attribute=\"Normal\"/></context>"
       "<context name=\"d\" attribute=\"Normal\"><DetectChar char=\"!\" attribute=\"Normal\"/></context>",
       "?!", "String:? Comment:!"},
      // A context included from two places is tried once per place it can
      // still add something; a cycle of includes ends.
      {"<context name=\"a\" attribute=\"Normal\">"
       "  <IncludeRules context=\"b\"/><IncludeRules context=\"a\"/>"
       "  <DetectChar char=\"y\" attribute=\"Keyword\"/><IncludeRules context=\"b\"/>"
       "</context>"
       "<context name=\"b\" attribute=\"Normal\"><DetectChar char=\"x\" attribute=\"Alert\"/></context>",
       "xyz", "Alert:x Keyword:y Normal:z"},
      // Two contexts that include each other: the rules after the includes
      // are tried from the innermost include out, so which of two rules
      // that both match wins depends on where the depth limit cuts.
      {"<context name=\"x\" attribute=\"Normal\">"
       "  <IncludeRules context=\"y\"/><DetectChar char=\"k\" attribute=\"Keyword\"/>"
       "</context>"
       "<context name=\"y\" attribute=\"Normal\">"
       "  <IncludeRules context=\"x\"/><DetectChar char=\"k\" attribute=\"Alert\"/>"
       "</context>",
       "k", "Keyword:k"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(lang(c.contexts), c.code), c.expected) << c.contexts;
}

// Includes that branch at every level are too many to follow ahead; the
// context's rules are then tried one by one, with the same outcome.
TEST(RuleMatching, BranchingIncludes) {
  std::string contexts;
  for (int i = 0; i < 16; ++i) {
    std::string next = "c" + std::to_string(i + 1);
    contexts += "<context name=\"c" + std::to_string(i) + "\" attribute=\"Normal\">"
                "<IncludeRules context=\"" + next + "\"/><IncludeRules context=\"" + next +
                "\"/></context>";
  }
  contexts +=
      "<context name=\"c16\" attribute=\"Normal\">"
      "<DetectChar char=\"q\" attribute=\"Alert\"/></context>";
  EXPECT_EQ(run(lang(contexts), "q aq"), "Alert:q Normal: aq");
}

// Keyword rules are only tried where a word of their list can begin, also
// when letter case is ignored and folding starts from a non-ASCII letter.
TEST(RuleMatching, KeywordFirstBytes) {
  struct Case {
    const char* general;
    const char* code;
    const char* expected;
  };
  const std::string contexts =
      "<context name=\"a\" attribute=\"Normal\">"
      "  <keyword String=\"kw\" attribute=\"Keyword\"/>"
      "  <keyword String=\"empty\" attribute=\"Alert\"/>"
      "</context>";
  const std::string lists =
      "<list name=\"kw\"><item>été</item><item>Zed</item><item>ab</item></list>"
      "<list name=\"empty\"></list>";
  const Case cases[] = {
      {"", "été ÉTÉ Zed zed ab abc", "Keyword:été Normal: ÉTÉ  Keyword:Zed Normal: zed  Keyword:ab Normal: abc"},
      {"<keywords casesensitive=\"false\"/>", "été ÉTÉ ZED zed AB a",
       "Keyword:été Normal:  Keyword:ÉTÉ Normal:  Keyword:ZED Normal:  Keyword:zed Normal:  Keyword:AB Normal: a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(lang(contexts, lists, c.general), c.code), c.expected) << c.general;
  }
}

TEST(RuleMatching, KeywordSets) {
  std::string other = language("Other", "<list name=\"shared\"><item>Loop</item></list>");
  std::string lists =
      "<list name=\"kw\"><item>If</item><item>else</item><include>more</include>"
      "<include>shared##Other</include></list>"
      "<list name=\"more\"><item>then</item><include>kw</include></list>";
  std::string contexts =
      "<context name=\"a\" attribute=\"Normal\">"
      "  <keyword String=\"kw\" attribute=\"Keyword\"/>"
      "  <keyword String=\"missing\" attribute=\"Alert\"/>"
      "</context>";
  std::string sensitive = lang(contexts, lists);
  std::string insensitive =
      lang(contexts, lists, "<keywords casesensitive=\"false\" additionalDeliminator=\"@\"/>");
  EXPECT_EQ(run({{"T", "t", sensitive}, {"Other", "other", other}}, "If if then Loop loop"),
            "Keyword:If Normal: if  Keyword:then Normal:  Keyword:Loop Normal: loop");
  EXPECT_EQ(run({{"T", "t", insensitive}, {"Other", "other", other}}, "IF@eLsE x.loop"),
            "Keyword:IF Normal:@ Keyword:eLsE Normal: x. Keyword:loop");
}

TEST(Highlighter, CachesAreShared) {
  std::string a = language("Same", "<list name=\"k\"><item>w</item></list>");
  Highlighter h(test_defs::registry({{"Same", "s1", a}, {"Same", "s2", a}}));
  auto g1 = *h.registry().resolve("s1");
  auto g2 = *h.registry().resolve("s2");
  ASSERT_NE(g1.get(), g2.get());
  auto k1 = h.keyword_set(*g1, "k");
  EXPECT_EQ(k1, h.keyword_set(*g1, "k"));
  EXPECT_EQ(k1, h.keyword_set(*g2, "k"));
  EXPECT_TRUE(k1->contains("w"));
  EXPECT_TRUE(h.keyword_set(*g1, "none")->words.empty());

  velto_highlight::highlighter::RegexKey bad{"(x", false, false}, good{"x", true, false};
  EXPECT_EQ(h.compiled_regex(bad), nullptr);
  EXPECT_EQ(h.compiled_regex(bad), nullptr);
  auto r = h.compiled_regex(good);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, h.compiled_regex(good));
  EXPECT_TRUE(r->match_at("aX", 1).has_value());
}

}  // namespace
