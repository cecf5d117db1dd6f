/*
 * Checks Jira wiki markup output from three sides: exact text for small documents, text and code
 * that must survive a trip through the Jira reader, and behaviour at great nesting depth. Table
 * rows give their input as a JSON block list, which from_blocks turns into a document and write
 * renders under a chosen wrap mode. The round-trip tests hand that output to read_back and compare
 * the result with what went in. The depth test builds its trees directly from AST nodes instead of
 * JSON. Tests share no state and can run in any order.
 */
#include "velto-writers/src/jira/jira.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-readers/src/jira/jira.hpp"
#include "velto-writers/src/jira/escape.hpp"

namespace velto_writers::jira {
namespace {

namespace ast = velto_ast::ast;

// The block list is pasted verbatim into a document with empty metadata, so it must be a complete
// JSON array. The parse result is dereferenced without a check, which makes valid JSON a
// precondition of each fixture.
ast::Document from_blocks(std::string_view blocks) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":)" + std::string(blocks) + "}";
  return *velto_ast::codec::from_json(json);
}

// Returns the Result itself rather than the string, because DeepDocuments needs to look at the
// error. The other callers dereference it.
velto_core::Result<std::string> write(const ast::Document& doc,
                                      velto_core::WrapMode wrap = velto_core::WrapMode::Auto) {
  velto_core::WriterOptions options;
  options.wrap = wrap;
  return JiraWriter().write(doc, options);
}

// Reads with default reader options; the text must be readable, since the result is dereferenced
// at once.
ast::Document read_back(std::string_view text) {
  return *velto_readers::jira::JiraReader().read(text, velto_core::ReaderOptions{});
}

struct Case {
  const char* blocks;
  const char* text;
};

TEST(JiraWriter, BlocksInlinesAndEscaping) {
  // The raw strings use the delimiter j because texts such as "x:)" contain a parenthesis followed
  // by a quote, which would end a plain raw string early. Several rows come in pairs that show
  // where an escape starts to matter: "x:)" is escaped at the end of a word but not in "x:)y", and
  // "f(x)" is escaped while "f(xy)" is not. Likewise strong text is "*bold*" on its own, but takes
  // the braced form "a{*}b{*}c" when letters touch it.
  const Case cases[] = {
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a*b"}]}])j",
       "a*b"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"*b"}]}])j",
       "\\*b"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"*"},{"t":"Space"},{"t":"Str","c":"b"}]}])j",
       "a * b"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"x:)"}]}])j",
       "x\\:)"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"x:)y"}]}])j",
       "x:)y"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"see"},{"t":"Space"},{"t":"Str","c":"(x)"},{"t":"Space"},{"t":"Str","c":"here"}]}])j",
       "see \\(x) here"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"??"}]}])j",
       "\\??"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"{a}"}]}])j",
       "\\{a\\}"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a\\b"}]}])j",
       "a\\b"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"\\b"}]}])j",
       "&bsol;b"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"f(x)"}]}])j",
       "f\\(x)"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"f(xy)"}]}])j",
       "f(xy)"},
      {R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"}]}]}])j",
       "*bold*"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Strong","c":[{"t":"Str","c":"b"}]},{"t":"Str","c":"c"}]}])j",
       "a{*}b{*}c"},
      {R"j([{"t":"Para","c":[{"t":"Quoted","c":[{"t":"SingleQuote"},[{"t":"Str","c":"q"}]]}]}])j",
       "'q'"},
      {R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"site"}],["u",""]]}]}])j",
       "[site|u]"},
      {R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"u"}],["u",""]]}]}])j",
       "[u]"},
      {R"j([{"t":"Para","c":[{"t":"Image","c":[["",[],[]],[{"t":"Str","c":"A"}],["p.png","T"]]}]}])j",
       "!p.png|title=T, alt=A!"},
      {R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"a  b"]}]}])j",
       "{{a b}}"},
      {R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"{x}"]}]}])j",
       "{{\\{x\\}}}"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])j",
       "a\n\nb"},
      {R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"T"}]]},{"t":"Para","c":[{"t":"Str","c":"x"}]}])j",
       "h1. T\nx"},
      {R"j([{"t":"CodeBlock","c":[["",[],[]],"c"]},{"t":"Para","c":[{"t":"Str","c":"x"}]}])j",
       "{noformat}\nc{noformat}\nx"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"RawBlock","c":["html","<b>"]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])j",
       "a\n\n\n\nb"},
      {R"j([{"t":"Header","c":[2,["intro",[],[]],[{"t":"Str","c":"Intro"}]]}])j",
       "h2. {anchor:intro}Intro"},
      {R"j([{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"hi"}]}]}])j",
       "bq. hi"},
      {R"j([{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}]}]}])j",
       "{quote}\na\nb\n{quote}"},
      {R"j([{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"HorizontalRule"}]}])j",
       "{quote}\na\n\n----{quote}"},
      {R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j",
       "* a\nb"},
      {R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"c"}]}]]]}]]}])j",
       "* a\n*# c"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"t"},{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"note"}]}]}]}])j",
       "t[1]\n\n\n\\[1] note\n"},
      {R"j([{"t":"Para","c":[{"t":"Str","c":"t"},{"t":"Note","c":[{"t":"CodeBlock","c":[["",[],[]],"c"]}]}]}])j",
       "t[1]\n\n\n\\[1] {noformat}\nc{noformat}"},
      {R"j([{"t":"CodeBlock","c":[["",["py"],[]],"x\n{code}\ny"]}])j",
       "{noformat}\nx\n{code}\ny{noformat}"},
      {R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x^2"]}]}])j",
       "_x_^2^"},
      {R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"\\frac{"]}]},{"t":"Para","c":[{"t":"Math","c":[{"t":"DisplayMath"},"\\frac{"]}]}])j",
       "$\\frac\\{$\n\n$$\\frac\\{$$"},
      {R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"}," "]}]},{"t":"Para","c":[{"t":"Math","c":[{"t":"DisplayMath"}," "]}]}])j",
       "\n\n"},
      // Display math takes no line of its own at a paragraph's ends, and
      // shares a break next to it: two would end the paragraph.
      {R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Math","c":[{"t":"DisplayMath"},"x"]},{"t":"Str","c":"b"}]}])j",
       "a\n_x_\nb"},
      {R"j([{"t":"Header","c":[2,["",[],[]],[{"t":"Str","c":"a"},{"t":"Math","c":[{"t":"DisplayMath"},"x"]}]]}])j",
       "h2. a \\\\ _x_"},
  };
  // The whole string is compared, so blank lines between blocks and a line feed at the end count
  // as part of the expectation. The JSON is printed to identify the failing row.
  for (const Case& c : cases) EXPECT_EQ(*write(from_blocks(c.blocks)), c.text) << c.blocks;
}

TEST(JiraWriter, SoftBreaksFollowTheWrapMode) {
  // One document is written three times, so the wrap mode is the only thing that differs. Preserve
  // keeps the soft break as a line feed; Auto and None both turn it into a space.
  const auto doc = from_blocks(R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}]}])j");
  EXPECT_EQ(*write(doc, velto_core::WrapMode::Preserve), "a\nb");
  EXPECT_EQ(*write(doc, velto_core::WrapMode::Auto), "a b");
  EXPECT_EQ(*write(doc, velto_core::WrapMode::None), "a b");
}

TEST(JiraWriter, TablesLeaveSpannedPositionsEmpty) {
  // Two columns, a header row with A and B, and one body row whose single cell has row span 1 and
  // column span 2. The cell's text goes into the first position and the second is still written,
  // as "|  |", so the row has as many positions as the header.
  const char* table = R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"A"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"B"}]}]]]]]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,2,[{"t":"Plain","c":[{"t":"Str","c":"x"}]}]]]]]]],[["",[],[]],[]]]}])j";
  EXPECT_EQ(*write(from_blocks(table)), "|| A || B ||\n| x |  |");
}

// A code text that would close its own macro early is written in the other
// macro, so it reads back whole.
TEST(JiraWriter, CodeThatWouldCloseItsMacroReadsBack) {
  // Here text is the markup the writer must produce and code is what the reader must give back
  // from it.
  struct Code {
    const char* blocks;
    const char* text;
    const char* code;
  };
  // The class "py" normally selects {code:py}, as in the third row. In the first row the text
  // itself holds {code}, so the writer changes to {noformat} and the class does not appear in the
  // output. The last row's text ends in its own line feed, which must come back as part of the
  // code.
  const Code cases[] = {
      {R"j([{"t":"CodeBlock","c":[["",["py"],[]],"x\n{code}  \ny"]}])j", "{noformat}\nx\n{code}  \ny{noformat}",
       "x\n{code}  \ny"},
      // The closer follows the text, so no line feed is added.
      {R"j([{"t":"CodeBlock","c":[["",[],[]],"a {noformat} b"]}])j", "{code}\na {noformat} b{code}",
       "a {noformat} b"},
      {R"j([{"t":"CodeBlock","c":[["",["py"],[]],"plain"]}])j", "{code:py}\nplain{code}", "plain"},
      {R"j([{"t":"CodeBlock","c":[["",["py"],[]],"a\n"]}])j", "{code:py}\na\n{code}", "a\n"},
  };
  for (const Code& c : cases) {
    std::string text = *write(from_blocks(c.blocks));
    EXPECT_EQ(text, c.text);
    const auto doc = read_back(text);
    // Markup closed too early would leave text behind as further blocks, so the count is checked
    // before the front block is used.
    ASSERT_EQ(doc.blocks.size(), 1u) << text;
    // Only the code text is compared, not the attributes, because the {noformat} form carries no
    // class.
    EXPECT_EQ(std::get<ast::CodeBlock>(doc.blocks.front()).text, c.code);
  }
}

// Paragraph texts holding markup characters read back as the same text.
TEST(JiraWriter, TextReadsBackAsText) {
  // The samples mix inline markers, emoticons, entities, backslashes and line starts that would
  // otherwise open a heading, quote or list. "&lt;" has to return as those four characters, not as
  // a less-than sign.
  const char* texts[] = {
      "a*b", "*b", "2 * 3 = 6", "x:)", "x:)y", "see (x) here", "??", "{a}", "a\\b", "\\b", "f(x)",
      "f(xy)", "_under_", "+plus+ -minus-", "[not a link]", "!bang!", "a | b", "x^2 and y~3",
      "(y) (flag) ;)", "&lt;", "a -- b", "{{mono}}", "C:\\dir\\file", "end\\",
      "C++", "a+b+c", "x ^y^ z", "~tilde~", "h1. not a heading", "bq. not a quote", "# not a list",
      "## nor this", "h7. text",
  };
  for (const char* text : texts) {
    ast::Inlines inlines;
    std::string word;
    // Splits the sample into the Str and Space nodes a reader would produce: "a | b" gives Str,
    // Space, Str, Space, Str. The loop has no end condition because the terminating zero must
    // first flush the last word; the break comes after that.
    for (const char* p = text;; ++p) {
      if (*p == ' ' || *p == '\0') {
        if (!word.empty()) inlines.emplace_back(ast::Str{word});
        word.clear();
        if (*p == '\0') break;
        inlines.emplace_back(ast::Space{});
      } else {
        word += *p;
      }
    }
    ast::Document doc;
    doc.blocks.push_back(ast::Para{inlines});
    std::string written = *write(doc);
    auto back = read_back(written);
    ASSERT_EQ(back.blocks.size(), 1u) << written;
    // A sample such as "# not a list" or "h1. not a heading" that lost its escape would come back
    // as another block type, and the pointer would be null.
    const auto* para = std::get_if<ast::Para>(&back.blocks.front());
    ASSERT_NE(para, nullptr) << written;
    // Comparing plain text leaves the reader free to split a word into several Str nodes.
    EXPECT_EQ(ast::to_plain_text(para->content), text) << "written as " << written;
  }
}

// Each list level repeats the markers of the levels around it; those bytes
// are charged, so a deep ladder ends in the budget error.
TEST(JiraWriter, DeepDocuments) {
  constexpr int kDepth = 100000;
  // Starts from one paragraph "x" and applies wrap kDepth times, moving the blocks into each new
  // level so that no level is copied.
  auto ladder = [](auto wrap) {
    ast::Blocks blocks;
    blocks.push_back(ast::Para{{ast::Str{"x"}}});
    for (int i = 0; i < kDepth; ++i) blocks = wrap(std::move(blocks));
    ast::Document doc;
    doc.blocks = std::move(blocks);
    return doc;
  };
  // Each level is a bullet list of one item, which holds a paragraph "item" followed by the list
  // inside it.
  auto lists = ladder([](ast::Blocks inner) {
    inner.insert(inner.begin(), ast::Para{{ast::Str{"item"}}});
    std::vector<ast::Blocks> items;
    items.push_back(std::move(inner));
    ast::Blocks out;
    out.push_back(ast::BulletList{std::move(items)});
    return out;
  });
  // An item at level k starts with k markers, so 100000 levels would need about 5 * 10^9 marker
  // bytes.
  auto result = write(lists);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), velto_core::Error::output_too_large().message());

  // The paragraph "q" after the inner blocks gives each quote two blocks, so even the innermost
  // one needs {quote} tags; a lone short paragraph would take the "bq. " form.
  auto quotes = ladder([](ast::Blocks inner) {
    inner.push_back(ast::Para{{ast::Str{"q"}}});
    ast::Blocks out;
    out.push_back(ast::BlockQuote{std::move(inner)});
    return out;
  });
  auto written = write(quotes);
  ASSERT_TRUE(written);
  // Each level adds its tags, the line after the inner quote and its own
  // paragraph: the output grows linearly with the depth.
  EXPECT_EQ(written->size(), 18u * kDepth + 2);
  EXPECT_TRUE(written->starts_with("{quote}\n{quote}\n"));
  EXPECT_TRUE(written->ends_with("\nq\n{quote}"));
}

TEST(JiraEscape, NormalizeWhitespace) {
  // A run of spaces shrinks to one, also at the start, while a run at the end disappears. Tabs and
  // line feeds are left as they are, as the next line shows.
  EXPECT_EQ(normalize_whitespace("  a   b  "), " a b");
  EXPECT_EQ(normalize_whitespace("a\t\tb\n"), "a\t\tb\n");
  EXPECT_EQ(normalize_whitespace(""), "");
}

}  // namespace
}  // namespace velto_writers::jira
