/*
 * Compares the native writer's output with exact expected text, because line breaks and
 * indentation are part of what is tested. Most cases take one path: a JSON fragment is wrapped
 * into a document, decoded, written as a fragment by body or as a standalone document by whole,
 * and compared as a string. Errors come back as text too, so a failed write appears as an ordinary
 * mismatch. The NativeAtoms tests call the text and number printers directly, and one test builds
 * its document by hand.
 */
#include "velto-writers/src/native/native.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-writers/src/native/layout.hpp"

namespace velto_writers::native {
namespace {

// Both arguments are pasted in as raw JSON, so callers must pass a complete array for the blocks
// and a complete object for the metadata.
std::string document_json(std::string_view blocks, std::string_view meta = "{}") {
  return R"({"rizozi-api-version":[1,23,1,2],"meta":)" + std::string(meta) + R"(,"blocks":)" +
         std::string(blocks) + "}";
}

// A failed decode is recorded with the offending JSON and yields an empty document, so the calling
// test goes on and reports its own mismatch as well. The message calls error() only on failure,
// because a passing expectation does not evaluate what is streamed into it.
velto_core::Document from_json(const std::string& json) {
  auto doc = velto_ast::codec::from_json(json);
  EXPECT_TRUE(doc) << doc.error().message() << "\n" << json;
  return doc ? std::move(*doc) : velto_core::Document{};
}

// Writes the blocks alone, without metadata. A failure comes back with the prefix that the budget
// test compares against.
std::string body(std::string_view blocks) {
  auto out = NativeWriter().write(from_json(document_json(blocks)), velto_core::WriterOptions{});
  if (!out) return "error: " + out.error().message();
  return *out;
}

// Goes through the standalone entry point, whose result can fail or can succeed without a
// document. The two outcomes get different texts, so neither passes for real output.
std::string whole(std::string_view blocks, std::string_view meta) {
  auto out = NativeWriter().standalone_document(from_json(document_json(blocks, meta)),
                                                velto_core::WriterOptions{});
  if (!out) return "error: " + out.error().message();
  return out->value_or("no standalone form");
}

// Gives n letters that need no escaping, so the printed inline is exactly n + 6 wide: Str, a space
// and two quotes around the text. The width tests rest on this.
std::string str(std::size_t n) {
  return R"({"t":"Str","c":")" + std::string(n, 'x') + R"("})";
}
// Takes the inlines already joined by commas, so one call can hold several.
std::string para(const std::string& inline_json) {
  return R"({"t":"Para","c":[)" + inline_json + "]}";
}
std::string quote(const std::string& block_json) {
  return R"({"t":"BlockQuote","c":[)" + block_json + "]}";
}
std::string xs(std::size_t n) { return std::string(n, 'x'); }

struct Case {
  std::string name;
  std::string blocks;  // JSON
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(body(c.blocks), c.expected) << c.name;
}

TEST(NativeWriter, WorkedExamples) {
  // Puts a Space between words, so five words make nine inlines. That list is too wide for one
  // line, and each item gets its own.
  std::string words;
  for (const char* w : {"Lorem", "ipsum", "dolor", "sit", "amet,"}) {
    if (!words.empty()) words += R"(,{"t":"Space"},)";
    words += R"({"t":"Str","c":")" + std::string(w) + R"("})";
  }
  EXPECT_EQ(body("[" + para(words) + "]"),
            "[ Para\n"
            "    [ Str \"Lorem\"\n"
            "    , Space\n"
            "    , Str \"ipsum\"\n"
            "    , Space\n"
            "    , Str \"dolor\"\n"
            "    , Space\n"
            "    , Str \"sit\"\n"
            "    , Space\n"
            "    , Str \"amet,\"\n"
            "    ]\n"
            "]");
  // The standalone form ends in a newline, while the fragment above does not.
  EXPECT_EQ(whole("[]", R"({"title":{"t":"MetaInlines","c":[{"t":"Str","c":"Hi"}]}})"),
            "Rizozi\n"
            "  Meta\n"
            "    { unMeta =\n"
            "        fromList [ ( \"title\" , MetaInlines [ Str \"Hi\" ] ) ]\n"
            "    }\n"
            "  []\n");
}

// Two limits are at work. Text may take 60 columns past the line's indentation, and the line may
// not pass column 72. At indent 4, 54 wide from column 10 ends at 64, which is 60 past the indent,
// and 55 breaks. At indent 16, 52 wide from column 20 ends at 72 and 53 breaks, though the first
// limit would still have room.
TEST(NativeWriter, FitTestAtItsEdges) {
  // [ Para [ Str "..." ] ] is 19 wider than its text.
  auto deflist = [](std::size_t n) {
    return R"([{"t":"DefinitionList","c":[[[)" + str(n) + "],[]]]}]";
  };
  auto line_block = [](std::size_t n) {
    // Each of the three quotes and the line block moves its content in by 4, which gives the
    // indentation of 16.
    return "[" + quote(quote(quote(R"({"t":"LineBlock","c":[[)" + str(n) + "]]}"))) + "]";
  };
  // The opening and closing lines are the same for both line block cases; only the part between
  // them depends on the text width.
  const std::string deep_open =
      "[ BlockQuote\n"
      "    [ BlockQuote\n"
      "        [ BlockQuote\n"
      "            [ LineBlock\n";
  const std::string deep_close =
      "                ]\n"
      "            ]\n"
      "        ]\n"
      "    ]\n"
      "]";
  run({
      {"60 wide at column 0", "[" + para(str(41)) + "]",
       "[ Para [ Str \"" + xs(41) + "\" ] ]"},
      {"61 wide at column 0", "[" + para(str(42)) + "]",
       "[ Para [ Str \"" + xs(42) + "\" ]\n]"},
      // The first term inline stands at column 10 on a line indented by 4.
      {"54 wide, indent 4, column 10", deflist(48),
       "[ DefinitionList\n"
       "    [ ( [ Str \"" + xs(48) + "\"\n"
       "        ]\n"
       "      , []\n"
       "      )\n"
       "    ]\n"
       "]"},
      {"55 wide, indent 4, column 10", deflist(49),
       "[ DefinitionList\n"
       "    [ ( [ Str\n"
       "            \"" + xs(49) + "\"\n"
       "        ]\n"
       "      , []\n"
       "      )\n"
       "    ]\n"
       "]"},
      // The line's inline stands at column 20 on a line indented by 16.
      {"52 wide, indent 16, column 20", line_block(46),
       deep_open + "                [ [ Str \"" + xs(46) + "\"\n                  ]\n" + deep_close},
      {"53 wide, indent 16, column 20", line_block(47),
       deep_open + "                [ [ Str\n                      \"" + xs(47) +
           "\"\n                  ]\n" + deep_close},
  });
}

// Covers constructors that do not fit whole. Their arguments move to lines of their own, either
// together or broken further, and a closing parenthesis counts towards the width of the line it
// ends.
TEST(NativeWriter, BrokenConstructors) {
  // The caption's blocks end at column 71 or 72 before the ")".
  auto figure = [](std::size_t n) {
    // The caption paragraph starts at column 19 and is n + 19 wide, so 33 letters end at 71 and
    // the parenthesis fills column 72. With 34 it would need column 73, so the list breaks and the
    // parenthesis follows its bracket on the next line.
    return "[" +
           quote(quote(quote(R"({"t":"Figure","c":[["",[],[]],[null,[)" + para(str(n)) +
                             "]],[]]}"))) +
           "]";
  };
  const std::string open =
      "[ BlockQuote\n"
      "    [ BlockQuote\n"
      "        [ BlockQuote\n"
      "            [ Figure\n"
      "                ( \"\" , [] , [] )\n"
      "                (Caption\n"
      "                   Nothing\n";
  const std::string close =
      "                []\n"
      "            ]\n"
      "        ]\n"
      "    ]\n"
      "]";
  // The inline list is n + 10 wide. With 43 letters it is 53, and the 7 columns of the opening
  // bracket and Para bring the line to 60. One more letter sends the list to the next line, where
  // it may itself be 60 wide. In the last case the text still overruns, as a string literal is
  // never split.
  auto inlines = [](std::size_t n) { return "[" + para(str(n)) + "]"; };
  run({
      {"trailing parenthesis fits", figure(33),
       open + "                   [ Para [ Str \"" + xs(33) + "\" ] ])\n" + close},
      {"trailing parenthesis breaks", figure(34),
       open + "                   [ Para [ Str \"" + xs(34) + "\" ]\n                   ])\n" + close},
      // An inline list of 53 keeps the paragraph on the first line; 54 to 60
      // go whole on the next line; 61 breaks the list.
      {"paragraph whole", inlines(43), "[ Para [ Str \"" + xs(43) + "\" ]\n]"},
      {"arguments together, 54", inlines(44), "[ Para\n    [ Str \"" + xs(44) + "\" ]\n]"},
      {"arguments together, 60", inlines(50), "[ Para\n    [ Str \"" + xs(50) + "\" ]\n]"},
      {"arguments apart, 61", inlines(51),
       "[ Para\n    [ Str \"" + xs(51) + "\"\n    ]\n]"},
      {"a text wider than the limits", inlines(100),
       "[ Para\n    [ Str\n        \"" + xs(100) + "\"\n    ]\n]"},
  });
}

// Covers the printed form of single nodes. A negative integer is parenthesised as a constructor
// argument, as in Header (-1) and RowSpan (-1), but bare in tuples and record fields, as in
// citationNoteNum = -3. A negative column width is bare too.
TEST(NativeWriter, NodeForms) {
  const std::string table =
      R"([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":-0.5}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[],[["",[],[]],[]]]}])";
  // A null short caption prints as Nothing and an empty one as (Just []), so the two cases must
  // stay apart. Empty lists print as [] and do not force a break.
  run({
      {"empty", "[]", "[]"},
      {"negative level", R"([{"t":"Header","c":[-1,["",[],[]],[]]}])",
       "[ Header (-1) ( \"\" , [] , [] ) [] ]"},
      {"negative start", R"([{"t":"OrderedList","c":[[-1,{"t":"Decimal"},{"t":"Period"}],[]]}])",
       "[ OrderedList ( -1 , Decimal , Period ) [] ]"},
      {"empty caption", R"([{"t":"Figure","c":[["",[],[]],[null,[]],[]]}])",
       "[ Figure ( \"\" , [] , [] ) (Caption Nothing []) [] ]"},
      {"short caption", R"([{"t":"Figure","c":[["",[],[]],[[],[]],[]]}])",
       "[ Figure ( \"\" , [] , [] ) (Caption (Just []) []) [] ]"},
      {"raw block", R"([{"t":"RawBlock","c":["html","<br>"]}])",
       "[ RawBlock (Format \"html\") \"<br>\" ]"},
      {"attribute", R"([{"t":"Div","c":[["i",["c"],[["k","v"]]],[]]}])",
       "[ Div ( \"i\" , [ \"c\" ] , [ ( \"k\" , \"v\" ) ] ) [] ]"},
      {"rule and breaks", R"([{"t":"HorizontalRule"},{"t":"Plain","c":[{"t":"SoftBreak"},{"t":"LineBreak"}]}])",
       "[ HorizontalRule , Plain [ SoftBreak , LineBreak ] ]"},
      {"table", table,
       "[ Table\n"
       "    ( \"\" , [] , [] )\n"
       "    (Caption Nothing [])\n"
       "    [ ( AlignLeft , ColWidth -0.5 )\n"
       "    , ( AlignDefault , ColWidthDefault )\n"
       "    ]\n"
       "    (TableHead ( \"\" , [] , [] ) [])\n"
       "    []\n"
       "    (TableFoot ( \"\" , [] , [] ) [])\n"
       "]"},
      {"citation",
       R"([{"t":"Plain","c":[{"t":"Cite","c":[[{"citationId":"k","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"AuthorInText"},"citationNoteNum":-3,"citationHash":-4}],[]]}]}])",
       "[ Plain\n"
       "    [ Cite\n"
       "        [ Citation\n"
       "            { citationId = \"k\"\n"
       "            , citationPrefix = []\n"
       "            , citationSuffix = []\n"
       "            , citationMode = AuthorInText\n"
       "            , citationNoteNum = -3\n"
       "            , citationHash = -4\n"
       "            }\n"
       "        ]\n"
       "        []\n"
       "    ]\n"
       "]"},
      {"cell", R"([{"t":"Table","c":[["",[],[]],[null,[]],[],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignRight"},-1,2,[]]]]]],[[["",[],[]],1,[],[]]],[["",[],[]],[]]]}])",
       "[ Table\n"
       "    ( \"\" , [] , [] )\n"
       "    (Caption Nothing [])\n"
       "    []\n"
       "    (TableHead\n"
       "       ( \"\" , [] , [] )\n"
       "       [ Row\n"
       "           ( \"\" , [] , [] )\n"
       "           [ Cell\n"
       "               ( \"\" , [] , [] ) AlignRight (RowSpan (-1)) (ColSpan 2) []\n"
       "           ]\n"
       "       ])\n"
       "    [ TableBody ( \"\" , [] , [] ) (RowHeadColumns 1) [] [] ]\n"
       "    (TableFoot ( \"\" , [] , [] ) [])\n"
       "]"},
  });
}

// A width that is not finite has no form the reader accepts; it is written
// as the default, which is also how the JSON form reads it back.
TEST(NativeWriter, NonFiniteWidthsAsTheDefault) {
  // Built in memory because JSON has no number for NaN or the infinities, so from_json could not
  // supply these widths.
  velto_core::Document doc;
  velto_ast::ast::Table table;
  for (double w : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()})
    table.col_specs.push_back({velto_ast::ast::Alignment::AlignLeft, velto_ast::ast::ColWidth{w}});
  doc.blocks.push_back(velto_ast::ast::TableBlock{std::move(table)});
  auto out = NativeWriter().write(doc, velto_core::WriterOptions{});
  ASSERT_TRUE(out);
  // Looks only for the column list, so the form of the rest of the table does not matter here. All
  // three widths must come out as the default.
  EXPECT_NE(out->find("    [ ( AlignLeft , ColWidthDefault )\n"
                      "    , ( AlignLeft , ColWidthDefault )\n"
                      "    , ( AlignLeft , ColWidthDefault )\n"
                      "    ]\n"),
            std::string::npos)
      << *out;
}

TEST(NativeWriter, StandaloneForm) {
  // With nothing in it the whole document fits on one line, and it still ends in a newline.
  EXPECT_EQ(whole("[]", "{}"), "Rizozi Meta { unMeta = fromList [] } []\n");
  // Keys sorted, a nested map's too, in its parenthesised fromList.
  EXPECT_EQ(
      whole(R"([{"t":"HorizontalRule"}])",
            R"({"b":{"t":"MetaMap","c":{"z":{"t":"MetaBool","c":true},"a":{"t":"MetaString","c":"s"}}},"a":{"t":"MetaList","c":[{"t":"MetaBlocks","c":[]}]}})"),
      "Rizozi\n"
      "  Meta\n"
      "    { unMeta =\n"
      "        fromList\n"
      "          [ ( \"a\" , MetaList [ MetaBlocks [] ] )\n"
      "          , ( \"b\"\n"
      "            , MetaMap\n"
      "                (fromList\n"
      "                   [ ( \"a\" , MetaString \"s\" )\n"
      "                   , ( \"z\" , MetaBool True )\n"
      "                   ])\n"
      "            )\n"
      "          ]\n"
      "    }\n"
      "  [ HorizontalRule ]\n");
}

TEST(NativeAtoms, TextAtom) {
  // Characters outside ASCII become decimal escapes. Since 233 followed by 7 would read as 2337,
  // an empty \& separates them, while a letter needs none. In the same way SO before H would read
  // as SOH. The control string states its length because it begins with a zero byte, and "\x01"
  // "2" is split so that the 2 does not join the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain 'text'", "\"plain 'text'\""},
      {"\t\"\\", "\"\\t\\\"\\\\\""},
      {std::string("\0\x01\x07\x08\x0b\x0c\x0d\x1b\x1f\x7f", 10),
       "\"\\NUL\\SOH\\a\\b\\v\\f\\r\\ESC\\US\\DEL\""},
      {"\u00e97", "\"\\233\\&7\""},
      {"\u00e9a", "\"\\233a\""},
      {"\u00e9\u00e9", "\"\\233\\233\""},
      {"\x0eH", "\"\\SO\\&H\""},
      {"\x0eX", "\"\\SOX\""},
      {"\x0fH", "\"\\SIH\""},
      {"\x01" "2", "\"\\SOH2\""},
      {"\U0010FFFF\u00a0", "\"\\1114111\\160\""},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(text_atom(text), literal) << literal;
}

// integer puts negatives in parentheses, while show_double leaves the sign bare.
TEST(NativeAtoms, Numbers) {
  EXPECT_EQ(integer(0), "0");
  EXPECT_EQ(integer(42), "42");
  EXPECT_EQ(integer(-1), "(-1)");
  // The magnitude of the smallest value does not fit in std::int64_t, so printing it by negating
  // first would overflow.
  EXPECT_EQ(integer(std::numeric_limits<std::int64_t>::min()), "(-9223372036854775808)");
  // The cases bracket the change of notation: 1234567 stays plain and 12345678 takes an exponent,
  // and 0.1 stays plain while 0.05 becomes 5.0e-2. A finite value has at least one digit after the
  // point in either form. Negative zero keeps its sign, and the smallest positive double prints as
  // 5.0e-324 with no further digits.
  const std::pair<double, const char*> doubles[] = {
      {1, "1.0"},
      {0.5, "0.5"},
      {0.25, "0.25"},
      {12.5, "12.5"},
      {100, "100.0"},
      {1234567, "1234567.0"},
      {12345678, "1.2345678e7"},
      {0.05, "5.0e-2"},
      {0.0001, "1.0e-4"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {-0.3, "-0.3"},
      {0.1, "0.1"},
      {1e21, "1.0e21"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5.0e-324"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(show_double(value), text) << text;
}

// Indentation grows with the square of the depth; it is charged to the
// output budget, and past the budget nothing more is written.
TEST(NativeWriter, DeepDocumentsFailWithTheBudgetError) {
  // Builds the JSON with loops, not recursion, so the depth costs the test itself no stack. Depth
  // 1 is one quote around a horizontal rule.
  auto nested = [](int depth) {
    std::string json;
    for (int i = 0; i < depth; ++i) json += R"({"t":"BlockQuote","c":[)";
    json += R"({"t":"HorizontalRule"})";
    for (int i = 0; i < depth; ++i) json += "]}";
    return "[" + json + "]";
  };
  const std::string budget_error = "error: " + velto_core::Error::output_too_large().message();
  // A million levels must end in the budget error and not in a crash. They must also decode, since
  // a failure in from_json fails the test by itself.
  EXPECT_EQ(body(nested(1'000'000)), budget_error);
  // Each level adds 4 columns, so the opening lines of 2,000 levels need about eight million
  // spaces. The same lines of 300 levels need 4 * (0 + ... + 299) = 179,400, which is why that
  // document passes.
  EXPECT_EQ(whole(nested(2'000), "{}"), budget_error);
  // A few hundred levels stay far below the budget.
  const std::string out = body(nested(300));
  // Only the two ends are compared: they show the outermost levels opened and closed, so the
  // output was not cut short.
  EXPECT_TRUE(out.starts_with("[ BlockQuote\n    [ BlockQuote\n")) << out.substr(0, 100);
  EXPECT_TRUE(out.ends_with("\n    ]\n]"));
}

}  // namespace
}  // namespace velto_writers::native
