/*
 * Checks the JSON document reader: which inputs it accepts, the model values they give, and the
 * exact message and byte offset of each failure. Most cases wrap a fragment in kPrefix and a
 * closing "]}" so that a test states only the block or inline it is about. failure() turns a parse
 * into its error text for the table-driven tests, while read_blocks and read_para hand back the
 * parsed nodes. The last test also runs the writer, to show that its output reads back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/codec/de.hpp"

using namespace velto_ast::ast;
using velto_ast::codec::from_json;

namespace {

// Opens a document with an empty version and leaves the block list open, so users must append
// "]}". It is 35 bytes long, which shifts every offset inside a block. It has no "meta", which the
// reader lets be absent.
const std::string kPrefix = R"({"rizozi-api-version":[],"blocks":[)";

// The codec text of a failure, without the "JSON error: " of the Error.
std::string failure(std::string_view json) {
  auto doc = from_json(json);
  // A parse that succeeds gives this marker instead of an error, so an unexpected success shows up
  // as a mismatch.
  if (doc) return "<no failure>";
  EXPECT_EQ(doc.error().kind(), velto_core::Error::Kind::Json);
  return doc.error().payload();
}

Blocks read_blocks(const std::string& blocks) {
  auto doc = from_json(kPrefix + blocks + "]}");
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
  // Empty blocks after a failure let the caller go on to its own checks. EXPECT is used above
  // because ASSERT cannot return from a function with a result.
  return doc ? std::move(doc->blocks) : Blocks{};
}

Inlines read_para(const std::string& inlines) {
  Blocks b = read_blocks(R"({"t":"Para","c":[)" + inlines + "]}");
  // A wrong shape gives an empty list, so std::get below cannot throw; callers check the size.
  if (b.size() != 1 || !std::holds_alternative<Para>(b[0])) return {};
  return std::get<Para>(b[0]).content;
}

}  // namespace

TEST(JsonReader, TopLevelFailures) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Offsets depend on the kind of failure. A missing field is reported past the closing brace, so
  // "{}" gives 2. An unknown or duplicate key is reported past its colon: in the "x" row the key
  // ends at 16 and the colon makes it 17. An integer out of range is reported past its digits:
  // 4294967296, one more than u32 holds, starts at 23 and gives 33. The form feed row shows that
  // \f is not accepted as whitespace.
  const Case cases[] = {
      {"", "expected '{' at byte 0"},
      {"  [1]", "expected '{' at byte 2"},
      {"{}", "missing field `rizozi-api-version` at byte 2"},
      {R"({"rizozi-api-version":[]})", "missing field `blocks` at byte 25"},
      {R"({"blocks":[],"x":1})", "unknown field `x` at byte 17"},
      {R"({"blocks":[],"blocks":[]})", "duplicate field `blocks` at byte 22"},
      {R"({"meta":{},"meta":{}})", "duplicate field `meta` at byte 18"},
      {R"({"rizozi-api-version":[-1],"blocks":[]})", "integer out of range for u32 at byte 25"},
      {R"({"rizozi-api-version":[4294967296],"blocks":[]})",
       "integer out of range for u32 at byte 33"},
      {R"({"rizozi-api-version":[1.5],"blocks":[]})", "expected an integer at byte 26"},
      {R"({"rizozi-api-version":[],"blocks":[]} x)", "trailing characters at byte 38"},
      {R"({"rizozi-api-version":[],"blocks":[],})", "expected '\"' at byte 37"},
      {"{\"blocks\":[]\f}", "expected ',' or '}' at byte 13"},
      {R"({"blocks":[)", "expected '{' at byte 11"},
      {R"({"blocks":[{"t":"Str)", "unterminated string at byte 20"},
      {R"({"blocks":[{"t":"Para","c":[{"t":"Str","c":"\)", "unterminated escape at byte 45"},
      {R"({"blocks":[{"t":"Para","c":[{"t":"Str","c":"\u12)",
       "unterminated unicode escape at byte 48"},
      {R"({"blocks":[{"t":"HorizontalRule"})", "expected ',' or ']' at byte 33"},
      {R"({"meta":{"k":{"t":"MetaBool","c":"true"}}})", "expected a boolean at byte 33"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.json), c.message) << c.json;
}

TEST(JsonReader, InvalidUtf8HasNoOffset) {
  // 0xFF can never occur in UTF-8. The encoding message, rather than one about a missing key after
  // the brace, shows that the check comes ahead of such parse errors.
  const std::uint8_t bytes[] = {'{', 0xFF};
  auto doc = velto_ast::codec::de::from_json_bytes(bytes);
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().payload(), "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(failure(""), "expected '{' at byte 0");
  EXPECT_EQ(from_json("").error().message(), "JSON error: expected '{' at byte 0");
}

// Failures inside one block; the offset is counted from the block's start.
TEST(JsonReader, NodeFailures) {
  struct Case {
    const char* block;
    const char* description;
    std::size_t at;
  };
  // An unknown variant is reported where its content starts, whichever member comes first: 16 when
  // the tag leads, 5 when "c" leads, and past the closing brace when there is no content. Blocks
  // tolerate an extra member "x", unlike the top level, but its value must still be valid JSON, as
  // the [nul] and [1,] rows show. The control character row holds a literal tab inside the raw
  // string, which must not be turned into spaces.
  const Case cases[] = {
      {R"({})", "missing field `t`", 2},
      {R"({"c":[]})", "missing field `t`", 8},
      {R"({"t":"Para"})", "missing field `c`", 12},
      {R"({"t":"Para","t":"Para"})", "duplicate field `t`", 16},
      {R"({"t":"Para","c":[],"c":[]})", "duplicate field `c`", 23},
      {R"({"t":"Nope","c":1})", "unknown variant `Nope`", 16},
      {R"({"c":1,"t":"Nope"})", "unknown variant `Nope`", 5},
      {R"({"t":"Nope"})", "unknown variant `Nope`", 12},
      {R"({"t":"HorizontalRule","c":[]})", "expected a content-free tagged value", 26},
      {R"({"c":[] ,"t":"Para", "c":1})", "duplicate field `c`", 25},
      {R"({"t":"Para","c":[{"t":"Str","c":"a	b"}]})", "control character in string", 34},
      {R"({"t":"Para","c":[{"t":"Str","c":"\x"}]})", "invalid escape", 35},
      {R"({"t":"Para","c":[{"t":"Str","c":"\uD83D"}]})", "unpaired surrogate in escape", 39},
      {R"({"t":"Para","c":[{"t":"Str","c":"\uDE00"}]})", "unpaired surrogate in escape", 39},
      {R"({"t":"Para","c":[{"t":"Str","c":"\uD83D\u0041"}]})", "unpaired surrogate in escape",
       45},
      {R"({"t":"Para","c":[{"t":"Str","c":"\u12G4"}]})", "invalid unicode escape", 37},
      {R"({"t":"Header","c":[01,["",[],[]],[]]})", "invalid number", 20},
      {R"({"t":"Header","c":[1.,["",[],[]],[]]})", "invalid number", 21},
      {R"({"t":"Header","c":[1e,["",[],[]],[]]})", "invalid number", 21},
      {R"({"t":"Header","c":[-,["",[],[]],[]]})", "expected value", 20},
      {R"({"t":"Header","c":[2.0,["",[],[]],[]]})", "expected an integer", 22},
      {R"({"t":"Header","c":[9223372036854775808,["",[],[]],[]]})",
       "integer out of range for i64", 38},
      {R"({"t":"Header","c":[1,["",[],[]]]})", "expected ','", 31},
      {R"({"t":"Div","c":[["",[],[]],[],1]})", "expected ']'", 29},
      {R"({"t":"Div","c":[["",[],[["k","v","w"]]],[]]})", "expected ']'", 32},
      {R"({"t":"OrderedList","c":[[1,{"t":"Roman"},{"t":"Period"}],[]]})",
       "unknown variant `Roman`", 40},
      {R"({"t":"Para","c":[{"t":"Str","c":"a"},]})", "expected '{'", 37},
      {R"({"t":"Para","c":[],"x":[nul]})", "invalid literal", 24},
      {R"({"t":"Para","c":[],"x":[1,]})", "expected value", 26},
      {R"({"c":[] ,"t":"Para"} )", "<ok>", 0},
  };
  for (const Case& c : cases) {
    // For the block "{}" the offset 2 becomes byte 35 + 2 = 37. The "<ok>" row expects the marker
    // that failure() returns on success.
    const std::string expected =
        std::string(c.description) == "<ok>"
            ? "<no failure>"
            : std::string(c.description) + " at byte " + std::to_string(kPrefix.size() + c.at);
    EXPECT_EQ(failure(kPrefix + c.block + "]}"), expected) << c.block;
  }
}

TEST(JsonReader, CitationFields) {
  const std::string fields[] = {
      R"("citationId":"x")",          R"("citationPrefix":[])",
      R"("citationSuffix":[])",       R"("citationMode":{"t":"NormalCitation"})",
      R"("citationNoteNum":3)",       R"("citationHash":-4)"};
  // Puts the members into the only citation of a Cite inside a Plain block.
  auto cite = [](const std::string& members) {
    return kPrefix + R"({"t":"Plain","c":[{"t":"Cite","c":[[{)" + members + "}],[]]}]}]}";
  };
  // Builds the six members last to first, with no comma after the final one, to show that their
  // order does not matter.
  std::string reversed;
  for (int i = 5; i >= 0; --i) reversed += fields[i] + (i ? "," : "");
  auto doc = from_json(cite(reversed));
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& c = std::get<Cite>(std::get<Plain>(doc->blocks[0]).content[0]);
  EXPECT_EQ((*c.citations)[0],
            (Citation{"x", {}, {}, CitationMode::NormalCitation, 3, -4}));

  // All six members are present here, so the failures below can come only from the seventh. Unlike
  // a tagged object, a citation rejects a key it does not know.
  std::string all = fields[0];
  for (int i = 1; i < 6; ++i) all += "," + fields[i];
  // Searches for part of the message, so the test does not depend on the offset.
  EXPECT_NE(failure(cite(all + R"(,"other":1)")).find("unknown field `other` at byte"),
            std::string::npos);
  EXPECT_NE(failure(cite(all + "," + fields[0])).find("duplicate field `citationId` at byte"),
            std::string::npos);
  // Drops one member at a time, which shows that none of the six is optional.
  for (int missing = 0; missing < 6; ++missing) {
    std::string members;
    for (int i = 0; i < 6; ++i)
      if (i != missing) members += (members.empty() ? "" : ",") + fields[i];
    // Cuts the key out of its quotes: for "citationId" the closing quote is at index 11, so ten
    // characters are taken from index 1.
    const std::string name = fields[missing].substr(1, fields[missing].find('"', 1) - 1);
    EXPECT_NE(failure(cite(members)).find("missing field `" + name + "` at byte"),
              std::string::npos)
        << name;
  }
  // With all of them missing, the first in field order is the one named.
  EXPECT_NE(failure(cite("")).find("missing field `citationId`"), std::string::npos);
}

TEST(JsonReader, LenientForms) {
  // Content before tag, whitespace of all four kinds, other keys of any shape.
  Inlines a = read_para(" {\r\n\t\"c\" : \"x\" ,\"extra\":{\"a\":[1,{\"b\":null}]}, \"t\":\"Str\" } ");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], Inline(Str{"x"}));
  // A null content is accepted for a tag without content, whereas NodeFailures shows that an empty
  // array is not.
  EXPECT_EQ(read_para(R"({"t":"Space","c":null},{"t":"SoftBreak"})"),
            (Inlines{Space{}, SoftBreak{}}));
  Inlines escaped = read_para(R"({"\u0074":"Str","c":"\uD83D\uDE00\u00e9\n\/\u0000"})");
  ASSERT_EQ(escaped.size(), 1u);
  // The explicit length 9 keeps the trailing NUL, which a plain C string would lose.
  EXPECT_EQ(std::get<Str>(escaped[0]).text, std::string("\xF0\x9F\x98\x80\xC3\xA9\n/\0", 9));
  // A tag-only object ignores its content member.
  Blocks t = read_blocks(
      R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft","c":[1,2]},{"t":"ColWidth","c":1}]],[["",[],[]],[]],[],[["",[],[]],[]]]})");
  ASSERT_EQ(t.size(), 1u);
  const Table& table = *std::get<TableBlock>(t[0]).table;
  // The content [1,2] of the alignment is skipped, and the integer 1 is accepted as a
  // floating-point width.
  EXPECT_EQ(table.col_specs[0], (ColSpec{Alignment::AlignLeft, ColWidth{1.0}}));
  EXPECT_FALSE(table.caption.short_caption);
  // A present but empty short caption differs from none.
  Blocks fig = read_blocks(R"({"t":"Figure","c":[["",[],[]],[ [] ,[]],[]]})");
  ASSERT_EQ(fig.size(), 1u);
  const Caption& cap = *std::get<Figure>(fig[0]).caption;
  ASSERT_TRUE(cap.short_caption);
  EXPECT_TRUE(cap.short_caption->empty());
  // "nul" is not taken as null, so a list is expected where it begins: 35 bytes of prefix plus 31
  // in the block.
  EXPECT_EQ(failure(kPrefix + R"({"t":"Figure","c":[["",[],[]],[nul,[]],[]]}]})"),
            "expected '[' at byte 66");
  // The largest i64 still reads; NodeFailures has the value one above it, which fails.
  Blocks i64 = read_blocks(R"({"t":"Header","c":[9223372036854775807,["",[],[]],[]]})");
  EXPECT_EQ(std::get<Header>(i64[0]).level, 9223372036854775807LL);
}

TEST(JsonReader, DocumentParts) {
  // The top-level members come in reverse order, and the metadata key "k" appears twice.
  auto doc = from_json(
      " {\"blocks\":[],\"meta\":{\"k\":{\"t\":\"MetaString\",\"c\":\"1\"},"
      "\"k\":{\"t\":\"MetaBool\",\"c\":false}},\"rizozi-api-version\":[]} \n");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_TRUE(doc->api_version.parts.empty());
  // A repeated metadata key is no error, unlike a repeated top-level field: the later value
  // replaces the earlier one.
  ASSERT_EQ(doc->meta.size(), 1u);
  EXPECT_EQ(doc->meta.at("k"), MetaValue(MetaBool{false}));
}

// A null width (what the writer makes of a non-finite one) reads as the
// default width, so the system's own output reads back and is stable.
TEST(JsonReader, NullWidthReadsAsDefault) {
  Table t;
  // JSON has no infinity, so this width is the one that comes out as null.
  t.col_specs.push_back(ColSpec{Alignment::AlignRight, ColWidth{INFINITY}});
  Document doc;
  doc.blocks.push_back(TableBlock{t});
  auto first = velto_ast::codec::to_json(doc);
  ASSERT_TRUE(first);
  auto back = from_json(*first);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_TRUE(std::get<TableBlock>(back->blocks[0]).table->col_specs[0].width.is_default());
  auto second = velto_ast::codec::to_json(*back);
  auto third = velto_ast::codec::to_json(*from_json(*second));
  // Compares the second and third outputs, not the first, because the infinite width has become
  // the default one after the first reading.
  EXPECT_EQ(*second, *third);
  auto huge = read_blocks(
      R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":1e400}]],[["",[],[]],[]],[],[["",[],[]],[]]]})");
  // 1e400 is beyond the range of a double, about 1.8e308, and reads as infinity instead of
  // failing.
  EXPECT_TRUE(std::isinf(*std::get<TableBlock>(huge[0]).table->col_specs[0].width.width));
  // A number in quotes is not converted. Only the failure itself is checked, not its text.
  EXPECT_NE(failure(kPrefix +
                    R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":"1"}]],[["",[],[]],[]],[],[["",[],[]],[]]]}]})"),
            "<no failure>");
}
