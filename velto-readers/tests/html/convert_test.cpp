/*
 * Checks the helpers under the HTML converter: parsing a fragment into inlines, joining and
 * trimming those inlines, and normalising line ends. Inline results are compared as interchange
 * JSON, which json_of gets by wrapping them in a document and cutting its frame off again.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/src/html/convert/helpers.hpp"
#include "velto-readers/src/html/mod.hpp"

namespace velto_readers::html {
namespace {

namespace ast = velto_ast::ast;
using namespace convert::helpers;

// Inlines in the interchange form, through a one-paragraph document.
std::string json_of(ast::Inlines inlines) {
  ast::Document doc;
  doc.blocks.emplace_back(ast::Plain{std::move(inlines)});
  std::string json = *velto_ast::codec::to_json(doc);
  // The first "c" key belongs to the Plain block, as the empty document has none before it. Its 4
  // characters are skipped, and the 3 that close the block, the list and the document are left off
  // the end, which makes 7.
  std::size_t at = json.find("\"c\":");
  return json.substr(at + 4, json.size() - at - 7);
}

// Outer white space is trimmed, comments and the html and body tags stay as raw inlines, and a
// paragraph is set off by soft breaks. Quotes and dollar signs stay plain text.
TEST(HtmlFragment, InlinesOfEveryTopLevelNode) {
  struct Case {
    const char* html;
    const char* inlines;
  };
  const Case cases[] = {
      {"a <b>bold</b>", R"([{"t":"Str","c":"a"},{"t":"Space"},{"t":"Strong","c":[{"t":"Str","c":"bold"}]}])"},
      {" x<!--c--> ", R"([{"t":"Str","c":"x"},{"t":"RawInline","c":["html","<!--c-->"]}])"},
      {"<html><body><p>a</p></body></html>", R"([{"t":"RawInline","c":["html","<html>"]},{"t":"RawInline","c":["html","<body>"]},{"t":"SoftBreak"},{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"RawInline","c":["html","</body>"]},{"t":"RawInline","c":["html","</html>"]}])"},
      {"<span class=c>s</span>", R"([{"t":"Str","c":"s"}])"},
      {"\"q\" $x$", R"([{"t":"Str","c":"\"q\""},{"t":"Space"},{"t":"Str","c":"$x$"}])"},
      {"", "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_of(parse_inline_fragment(c.html)), c.inlines) << c.html;
}

TEST(HtmlHelpers, BreaksAndTrimming) {
  ast::Inlines out;
  // A run of white space becomes one break: a SoftBreak if it holds a newline, otherwise a Space.
  push_text(out, "  a \n b  ");
  EXPECT_EQ(json_of(out), R"([{"t":"Space"},{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"},{"t":"Space"}])");
  EXPECT_EQ(json_of(trim_inlines(out)), R"([{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}])");
  // Trimming above did not change the list, so its last Space is still there before "c". The
  // vertical tab does not count as white space and stays inside the word.
  push_text(out, "c\vd");
  // Three breaks in a row, with both values of the flag, must leave a single SoftBreak.
  push_break(out, false);
  push_break(out, true);
  push_break(out, false);
  EXPECT_EQ(json_of(out), R"([{"t":"Space"},{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Str","c":"c\u000bd"},{"t":"SoftBreak"}])");
  EXPECT_EQ(collapse_ws(" a\t\n b\v "), " a b\v ");

  // Neighbouring Emph inlines are joined into one, while SmallCaps stay apart.
  ast::Inlines merged;
  merge_adjacent_formatting(merged, ast::Inline::Emph({ast::Str{"a"}}));
  merge_adjacent_formatting(merged, ast::Inline::Emph({ast::Str{"b"}}));
  merge_adjacent_formatting(merged, ast::Inline::SmallCaps({}));
  merge_adjacent_formatting(merged, ast::Inline::SmallCaps({}));
  EXPECT_EQ(json_of(merged), R"([{"t":"Emph","c":[{"t":"Str","c":"a"},{"t":"Str","c":"b"}]},{"t":"SmallCaps","c":[]},{"t":"SmallCaps","c":[]}])");
  // A SoftBreak replaces the Space before it, and adjacent strings become one.
  ast::Inlines absorbed{ast::Space{}};
  absorb(absorbed, ast::Space{});
  absorb(absorbed, ast::SoftBreak{});
  absorb(absorbed, ast::Str{"x"});
  absorb(absorbed, ast::Str{"y"});
  EXPECT_EQ(json_of(absorbed), R"([{"t":"SoftBreak"},{"t":"Str","c":"xy"}])");
}

// Equal data pointers show that clean input is returned without a copy. Otherwise the result may
// lie in the storage, so each is compared before the next call reuses it. A byte order mark goes
// only at the start, and "\r\r\n" is two line ends, a lone one and a pair.
TEST(HtmlHelpers, NormaliseKeepsTheInputWhenNothingChanges) {
  std::string storage;
  std::string_view in = "a\nb";
  EXPECT_EQ(normalize(in, storage).data(), in.data());
  EXPECT_EQ(normalize("\xEF\xBB\xBFx", storage), "x");
  EXPECT_EQ(normalize("a\r\nb\rc\r", storage), "a\nb\nc\n");
  EXPECT_EQ(normalize("\r\r\n", storage), "\n\n");
  EXPECT_EQ(normalize("x\xEF\xBB\xBF", storage), "x\xEF\xBB\xBF");
}

}  // namespace
}  // namespace velto_readers::html
