// Metadata blocks at the start of a Markdown text: which block is taken, the
// values it gives and the exact text left for the block pass.
#include "velto-readers/src/commonmark/frontmatter.hpp"

#include <optional>
#include <string>
#include <vector>

#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace cm_test {
namespace {

namespace fm = velto_readers::commonmark::frontmatter;

const Extensions kYaml{Extension::YamlMetadataBlock};
const Extensions kPercent{Extension::RizoziTitleBlock};
const Extensions kKeyValue{Extension::MmdTitleBlock};
// All three forms at once, for cases where a refused block, or one already taken, must not let
// another form step in.
const Extensions kAll{Extension::YamlMetadataBlock, Extension::RizoziTitleBlock,
                      Extension::MmdTitleBlock};

// The greedy flag is off unless asked for, which gives CommonMark mode; true gives Markdown mode.
velto_core::ReaderOptions with(Extensions ext, bool greedy = false) {
  velto_core::ReaderOptions options;
  options.extensions = ext;
  options.greedy_paragraphs = greedy;
  return options;
}

// The JSON of a metadata map, as the interchange form writes it.
std::string meta_json(const ast::Meta& meta) {
  ast::Document doc;
  doc.meta = meta;
  auto json = velto_ast::codec::to_json(doc);
  if (!json) return "write failed";
  // The map is cut out of the JSON of a whole document: it starts 7 characters after the start of
  // "meta": and runs to the first ,"blocks": after it. This needs the codec to write the blocks
  // right after the metadata, and test keys that are not themselves called blocks.
  std::size_t from = json->find("\"meta\":") + 7;
  return json->substr(from, json->find(",\"blocks\":") - from);
}

std::string MI(std::string inlines) { return W("MetaInlines", std::move(inlines)); }
std::string MW(std::string_view word) { return MI(J(S(word))); }
const std::string MI_EMPTY = MI(J());
// Two kinds of empty value are told apart: MI_EMPTY is a field that was read and held no text,
// such as the author after a trailing semicolon, while MS_EMPTY is what a YAML null or a missing
// YAML value becomes.
const std::string MS_EMPTY = R"({"t":"MetaString","c":""})";
std::string MB(bool b) { return W("MetaBool", b ? "true" : "false"); }
// Each item is made a std::string before the pack is passed on, so results of the helpers and the
// named constants can be mixed in one list.
template <class... T>
std::string ML(T... items) { return W("MetaList", J(std::string(items)...)); }
std::string MBL(std::string blocks) { return W("MetaBlocks", std::move(blocks)); }
// {"k1":v1,"k2":v2}; pairs must be given in key order.
std::string map(std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
  std::string out;
  // The first pair opens with a quote and later ones with a comma and a quote. Keys are copied as
  // they are, so a key that needs JSON escaping cannot be written this way.
  for (const auto& [k, v] : pairs) out += (out.empty() ? "\"" : ",\"") + std::string(k) + "\":" + v;
  return "{" + out + "}";
}
std::string MM(std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
  return W("MetaMap", map(pairs));
}
std::string PARA(std::string inlines) { return W("Para", std::move(inlines)); }
std::string PLAIN(std::string inlines) { return W("Plain", std::move(inlines)); }

// One text and what extract must make of it. An empty body and no body differ: "" means that a
// block was taken and nothing followed it, none means that the text was left alone, and then the
// map is {} as well.
struct ExtractCase {
  const char* name;
  std::string_view input;
  Extensions extensions;
  std::string meta;                 // JSON of the map
  std::optional<std::string> body;  // none: no block was taken
};

void expect_extract(const std::vector<ExtractCase>& cases) {
  for (const auto& c : cases) {
    auto got = fm::extract(c.input, with(c.extensions));
    // An error from extract ends this helper at once, so later rows of the same table do not run;
    // a wrong map or body is only recorded and the loop goes on. The row's name in the message
    // tells which input it was.
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(meta_json(got->meta), c.meta) << c.name;
    EXPECT_EQ(got->body, c.body) << c.name;
  }
}

// The block must open on the very first line with no indentation, and close with three hyphens or
// three dots, either followed by white space at most. What lies between must be a mapping or
// nothing: a list or a lone scalar leaves the text untouched, while an empty block is removed and
// gives an empty map. Keys come out in byte order, so "Z key" stands before "a b".
TEST(FrontMatter, YamlBlocks) {
  expect_extract({
      {"a mapping, body after the closing line", "---\ntitle: Hi\n---\nBody\n", kYaml,
       map({{"title", MW("Hi")}}), "Body\n"},
      {"closed by three dots", "---\na: x\n...\nrest", kYaml, map({{"a", MW("x")}}), "rest"},
      {"trailing white space on both fences", "---  \na: x\n---   \nrest", kYaml,
       map({{"a", MW("x")}}), "rest"},
      {"closing line ends the text", "---\na: x\n---", kYaml, map({{"a", MW("x")}}), ""},
      {"four hyphens do not close", "---\na: x\n----\nrest\n", kYaml, "{}", std::nullopt},
      {"no closing line", "---\ntitle: x\n", kYaml, "{}", std::nullopt},
      {"a lone opening line", "---", kYaml, "{}", std::nullopt},
      {"indented opening line", " ---\na: x\n---\n", kYaml, "{}", std::nullopt},
      {"not at the start", "x\n---\na: b\n---\n", kYaml, "{}", std::nullopt},
      {"empty block still removed", "---\n---\nBody", kYaml, "{}", "Body"},
      {"only blanks and comments", "---\n# c\n\n---\nx", kYaml, "{}", "x"},
      {"a sequence is no metadata", "---\n- a\n---\nx", kAll, "{}", std::nullopt},
      {"a lone scalar is no metadata", "---\njust words\n---\nx", kAll, "{}", std::nullopt},
      {"last duplicate wins", "---\na: one\nb: x\na: two\n---\n", kYaml,
       map({{"a", MW("two")}, {"b", MW("x")}}), ""},
      {"keys sorted, taken verbatim", "---\nZ key: 1\n\"a b\": 2\n---\n", kYaml,
       map({{"Z key", MW("1")}, {"a b", MW("2")}}), ""},
      {"the body keeps its exact bytes", "---\na: x\n---\n\n\n    code  \n  ", kYaml,
       map({{"a", MW("x")}}), "\n\n    code  \n  "},
      {"switched off", "---\na: x\n---\nrest", kPercent.unite(kKeyValue), "{}", std::nullopt},
  });
}

// The first percent line is the title, the second the authors, the third the date, and a fourth
// already belongs to the body. A blank title or author line sets no key, yet an empty piece
// between semicolons counts: "% Ann;" gives Ann and an empty author. With a continuation, "% Ann;"
// and "   Bob; Cy" give four authors: Ann, an empty one, Bob and Cy. In the title, a continuation
// joins with a soft break instead.
TEST(FrontMatter, PercentTitleBlocks) {
  expect_extract({
      {"title, two authors, date", "% Title\n% Ann; Bob\n% 2020\nBody", kPercent,
       map({{"author", ML(MW("Ann"), MW("Bob"))}, {"date", MW("2020")}, {"title", MW("Title")}}),
       "Body"},
      {"empty title line, one author, blank line kept", "%\n% Ann\n\nBody", kPercent,
       map({{"author", ML(MW("Ann"))}}), "\nBody"},
      {"a trailing semicolon adds an empty author", "% T\n% Ann;\n", kPercent,
       map({{"author", ML(MW("Ann"), MI_EMPTY)}, {"title", MW("T")}}), ""},
      {"an indented line continues the field", "% Long\n  title\n% A\nx", kPercent,
       map({{"author", ML(MW("A"))}, {"title", MI(J(S("Long"), SB, S("title")))}}), "x"},
      {"author continuation lines are split too", "% T\n% Ann;\n   Bob; Cy\nx", kPercent,
       map({{"author", ML(MW("Ann"), MI_EMPTY, MW("Bob"), MW("Cy"))}, {"title", MW("T")}}), "x"},
      {"a fourth line stays in the body", "% a\n% b\n% c\n% d\n", kPercent,
       map({{"author", ML(MW("b"))}, {"date", MW("c")}, {"title", MW("a")}}), "% d\n"},
      {"a blank title is not set", "% \n% A", kPercent, map({{"author", ML(MW("A"))}}), ""},
      {"values are Markdown", "% *T*", kPercent, map({{"title", MI(J(E(J(S("T")))))}}), ""},
      {"a lone percent line is a block", "%\nBody", kPercent, "{}", "Body"},
      {"the first line must open it", "\n% T\n", kPercent, "{}", std::nullopt},
      {"switched off", "% T\nBody", kYaml.unite(kKeyValue), "{}", std::nullopt},
  });
}

// The first line decides whether there is a block: it needs a key and a value that is not empty,
// though later fields may start empty and take their value from an indented line. An indented line
// that has a key of its own starts a new field rather than continuing the last. The first blank
// line ends the block and is used up with it, so "Title: x", a line of spaces, an empty line and
// "rest" leave "\nrest".
TEST(FrontMatter, KeyValueTitleBlocks) {
  expect_extract({
      {"two fields, blank line, body", "Title: My Doc\nAuthor: Me\n\nBody", kKeyValue,
       map({{"author", MW("Me")}, {"title", MI(J(S("My"), SP, S("Doc")))}}), "Body"},
      {"values are not Markdown", "Title: *a*  b\n\n", kKeyValue,
       map({{"title", MI(J(S("*a*"), SP, S("b")))}}), ""},
      {"a plain line means no block at all", "Title: x\nplain words\n", kKeyValue, "{}",
       std::nullopt},
      {"an empty first value means no block", "Title:\n\nx", kKeyValue, "{}", std::nullopt},
      {"the later duplicate wins", "Title: a\ntitle: b\n\n", kKeyValue, map({{"title", MW("b")}}),
       ""},
      {"continuations, and a later empty value", "Title: a\n    b\nNote:\n  c\n", kKeyValue,
       map({{"note", MW("c")}, {"title", MI(J(S("a"), SB, S("b")))}}), ""},
      {"an indented key line starts a field", "Title: a\n  Sub: b\n\n", kKeyValue,
       map({{"sub", MW("b")}, {"title", MW("a")}}), ""},
      {"keys lose white space and case", "Base Header Level: 2\n\nx", kKeyValue,
       map({{"baseheaderlevel", MW("2")}}), "x"},
      {"runs to the end of the text", "Title: x", kKeyValue, map({{"title", MW("x")}}), ""},
      {"a white-space line ends the block", "Title: x\n   \n\nrest", kKeyValue,
       map({{"title", MW("x")}}), "\nrest"},
      {"switched off", "Title: x\n\nBody", kYaml.unite(kPercent), "{}", std::nullopt},
  });
}

// With every form switched on, one block still ends the search: whatever follows it goes to the
// body unchanged, even if it would have been a block at the start of the text.
TEST(FrontMatter, AtMostOneBlockIsTaken) {
  expect_extract({
      {"a YAML block after a title block stays in the body", "% T\n\n---\na: b\n---\n", kAll,
       map({{"title", MW("T")}}), "\n---\na: b\n---\n"},
      {"a key line after a YAML block stays in the body", "---\na: b\n---\nTitle: x\n\nz", kAll,
       map({{"a", MW("b")}}), "Title: x\n\nz"},
      {"a percent line after a key-value block stays", "Title: x\n\n% y\n", kAll,
       map({{"title", MW("x")}}), "% y\n"},
      {"nothing switched on", "---\na: b\n---\n", Extensions{}, "{}", std::nullopt},
  });
}

// One YAML value, converted.
std::string yaml_value(std::string_view value, Extensions ext = kYaml) {
  // The value is placed right behind the key, so one that begins with a line feed puts a nested
  // map or list on the lines below it, and one that begins with a bar or an angle bracket opens a
  // block scalar.
  std::string text = "---\nv: " + std::string(value) + "\n---\n";
  auto got = fm::extract(text, with(ext));
  // Failures come back as text, so that they show up in the caller's comparison beside the input
  // instead of needing a check of their own.
  if (!got) return "error: " + got.error().message();
  auto it = got->meta.find("v");
  if (it == got->meta.end()) return "no value";
  std::string json = meta_json(got->meta);
  // The map holds the single key v, so its JSON is {"v":X}. Dropping the 5 characters in front of
  // X and the closing brace leaves size - 6 characters, which is X alone.
  return json.substr(5, json.size() - 6);
}

TEST(FrontMatter, YamlValuesToMetadata) {
  struct Case {
    std::string_view yaml;
    std::string expected;
  };
  const Case cases[] = {
      {"yes", MB(true)},
      {"'yes'", MW("yes")},
      {"\"Off\"", MW("Off")},
      {"Off", MB(false)},
      {"TRUE", MB(true)},
      {"oFF", MW("oFF")},
      {"~", MS_EMPTY},
      {"", MS_EMPTY},
      {"NULL", MS_EMPTY},
      {"nUll", MW("nUll")},
      {"1E+2", MW("100")},
      {"0.05", MW("5.0e-2")},
      {"007x", MW("007x")},
      {"Hello *world*", MI(J(S("Hello"), SP, E(J(S("world")))))},
      {"\"**b**\"", MI(J(ST(J(S("b")))))},
      {"[a, 'b', yes, ~]", ML(MW("a"), MW("b"), MB(true), MS_EMPTY)},
      {"{k: 1, j: x}", MM({{"j", MW("x")}, {"k", MW("1")}})},
      {"\n  b: 1\n  a: 2\n  b: 3", MM({{"a", MW("2")}, {"b", MW("3")}})},
      {"\n  - one\n  - n", ML(MW("one"), MB(false))},
      {"|\n  line one\n  line two", MBL(J(PARA(J(S("line"), SP, S("one"), SB, S("line"), SP, S("two")))))},
      {"|-\n  line one\n  line two", MI(J(S("line"), SP, S("one"), SB, S("line"), SP, S("two")))},
      {">\n  a\n  b", MBL(J(PARA(J(S("a"), SP, S("b")))))},
      {"|\n  p1\n\n  - item", MBL(J(PARA(J(S("p1"))), W("BulletList", J(J(PLAIN(J(S("item"))))))))},
  };
  for (const auto& c : cases) EXPECT_EQ(yaml_value(c.yaml), c.expected) << c.yaml;
}

TEST(FrontMatter, ValuesAreReadInTheBodysDialect) {
  const Extensions strike = kYaml.unite(Extensions{Extension::Strikeout});
  // The same value is read with and without Strikeout, so the difference can come only from the
  // options handed on to the inline parser.
  EXPECT_EQ(yaml_value("a ~~b~~", strike), MI(J(S("a"), SP, W("Strikeout", J(S("b"))))));
  EXPECT_EQ(yaml_value("a ~~b~~"), MI(J(S("a"), SP, S("~~b~~"))));
  // The greedy-paragraphs flag reaches block values: an unclosed fence is
  // code in CommonMark mode and paragraph text in Markdown mode.
  const std::string fence = "---\nv: |\n  ```\n  code\n---\n";
  auto commonmark = fm::extract(fence, with(kYaml, false));
  auto markdown = fm::extract(fence, with(kYaml, true));
  ASSERT_TRUE(commonmark && markdown);
  EXPECT_EQ(meta_json(commonmark->meta),
            map({{"v", MBL(J(W("CodeBlock", "[" + attr() + ",\"code\\n\"]")))}}));
  EXPECT_EQ(meta_json(markdown->meta), map({{"v", MBL(J(PARA(J(S("```"), SB, S("code")))))}}));
  // Percent title blocks follow the same rule: the title is parsed with the extensions of the
  // body, not with a fixed set.
  const Extensions percent_strike = kPercent.unite(Extensions{Extension::Strikeout});
  auto got = fm::extract("% ~~T~~\n", with(percent_strike));
  ASSERT_TRUE(got);
  EXPECT_EQ(meta_json(got->meta), map({{"title", MI(J(W("Strikeout", J(S("T")))))}}));
}

TEST(FrontMatter, MetaKeyLine) {
  struct Case {
    std::string_view line;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  using P = std::pair<std::string, std::string>;
  // The byte strings are split before "ber" because b and e are hexadecimal digits: written in one
  // piece, the escape would swallow them.
  const Case cases[] = {
      {"Title: x", P{"title", " x"}},
      {"Base Header Level:2 ", P{"baseheaderlevel", "2 "}},
      {"a_b-c: v", P{"a_b-c", " v"}},
      {"x:y:z", P{"x", "y:z"}},
      {"http://www.example.net/", std::nullopt},
      {"mailto:a@b.org", P{"mailto", "a@b.org"}},
      {"\xC3\x9C" "ber 2: v", P{"\xC3\xBC" "ber2", " v"}},    // Über 2
      {"\xC4\xB0: v", P{"i\xCC\x87", " v"}},                  // full lower case of U+0130
      {"no colon", std::nullopt},
      {"a.b: v", std::nullopt},
      {"  \t: v", std::nullopt},
      {": v", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fm::meta_key_line(c.line), c.expected) << c.line;
}

TEST(FrontMatter, InsertMetaField) {
  ast::Meta meta;
  // The strings are the lines of one value. White space inside a line shrinks to one space, lines
  // are joined by a soft break, and the stars stay literal because no Markdown is parsed here.
  fm::insert_meta_field(meta, "k", {"a  *b*", "c d"});
  EXPECT_EQ(meta_json(meta), map({{"k", MI(J(S("a"), SP, S("*b*"), SB, S("c"), SP, S("d")))}}));
  // No break before the first words when the first line had none.
  fm::insert_meta_field(meta, "k", {"", "  c "});
  // The second insert replaces the value stored under k and does not add to it; white space around
  // the words is dropped.
  EXPECT_EQ(meta_json(meta), map({{"k", MW("c")}}));
}

TEST(FrontMatter, ThroughTheReader) {
  velto_readers::commonmark::CommonmarkReader reader;
  // The fences end in CR LF here, so this covers line endings on the way through the reader, which
  // the cases calling extract directly leave out.
  auto doc = reader.read("---\r\ntitle: T\r\n---\r\n# H\r\n", with(kYaml));
  ASSERT_TRUE(doc);
  EXPECT_EQ(meta_json(doc->meta), map({{"title", MW("T")}}));
  EXPECT_EQ(show(doc->blocks), show(read("# H\n")));

  // Without its extension the block is Markdown: a rule and a heading.
  auto plain = reader.read("---\ntitle: T\n---\n", with({}));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->meta.empty());
  EXPECT_EQ(plain->blocks.size(), 2u);
}

// A text holding tabs and no CR has its tab lines expanded one by one, and
// its metadata block read from the text as given; with CRs, the whole text
// is copied first.  The two must read alike, block and body.
TEST(FrontMatter, TabbedTextsReadAlikeLineByLineAndCopied) {
  velto_readers::commonmark::CommonmarkReader reader;
  const std::string_view texts[] = {
      "%\tTitle\tone\n%\tAnn;\tBob\n\t\tcontinued\n\n\tcode\tx\n",
      "% T\n%\xC3\xA9\tx\n\n-\ta\n\tb\n",
      "Title:\ta\tb\n\tc\tmore\nAuthor\t:\tMe\n\n-\titem\n",
      "---\ntitle:\tx\nlist:\n- a\t\n---\t\n\tcode\n",
      "---\nlist:\n\t- a\n---\nb\n",  // a tab is no YAML indentation: the read fails
  };
  for (std::string_view text : texts) {
    std::string crlf;
    // Builds the twin text: each line feed gets a CR before it and nothing else changes, which is
    // enough to send the reader down the copying path with the same tabs.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (bool greedy : {false, true}) {
      auto by_lines = reader.read(text, with(kAll, greedy));
      auto copied = reader.read(crlf, with(kAll, greedy));
      // Both paths must agree on failure too, since the last text is meant to fail; then the
      // messages are compared, and the loop moves on because there is no document to write.
      ASSERT_EQ(by_lines.has_value(), copied.has_value()) << text;
      if (!by_lines) {
        EXPECT_EQ(by_lines.error().message(), copied.error().message()) << text;
        continue;
      }
      // Comparing the JSON of whole documents covers metadata and blocks in one step.
      EXPECT_EQ(velto_ast::codec::to_json(*by_lines).value(), velto_ast::codec::to_json(*copied).value())
          << text;
    }
  }
}

// Text between the fences that is not YAML at all is an error, unlike a list or a scalar, which
// just means no metadata. The inputs are a second mapping on one line, a flow list that is never
// closed and a key indented under a scalar. The other two forms are switched on as well and must
// not hide the error.
TEST(FrontMatter, UnparsableYamlFailsTheRead) {
  velto_readers::commonmark::CommonmarkReader reader;
  for (std::string_view text : {"---\na: b: c\n---\nbody\n", "---\na: [1, 2\n---\n",
                                "---\na: x\n    b: y\n...\n"}) {
    auto doc = reader.read(text, with(kAll));
    ASSERT_FALSE(doc) << text;
    EXPECT_EQ(doc.error().message(), "invalid document metadata: could not parse YAML metadata block");
    // The same text is ordinary Markdown when the extension is off.
    EXPECT_TRUE(reader.read(text, with(kPercent.unite(kKeyValue)))) << text;
  }
}

// How deep a chain of single-item lists or maps goes.
std::size_t depth(const ast::MetaValue& v) {
  std::size_t d = 0;
  const ast::MetaValue* at = &v;
  for (;;) {
    // Follows the first entry only, in a loop, so that depth costs no stack here. An empty list or
    // map ends the walk uncounted: [[x]] gives 2, but [[]] gives 1.
    if (auto* l = std::get_if<ast::MetaList>(at); l && !l->items.empty()) {
      at = &l->items.front();
    } else if (auto* m = std::get_if<ast::MetaMap>(at); m && !m->entries.empty()) {
      at = &m->entries.begin()->second;
    } else {
      return d;
    }
    ++d;
  }
}

TEST(FrontMatter, DeepAndLargeYamlStayBounded) {
  const std::string flow = "---\nv: " + std::string(400, '[') + "x" + std::string(400, ']') + "\n---\n";
  auto got = fm::extract(flow, with(kYaml));
  ASSERT_TRUE(got);
  EXPECT_EQ(depth(got->meta.at("v")), 400u);

  std::string nested = "---\n";
  // Line i is indented by i spaces, so each k holds the next. The outermost map is the metadata
  // itself, which leaves 299 maps and the final one-item list below the first k: 300 levels.
  for (std::size_t i = 0; i < 300; ++i) nested += std::string(i, ' ') + "k:\n";
  nested += std::string(300, ' ') + "- x\n---\n";
  got = fm::extract(nested, with(kYaml));
  ASSERT_TRUE(got);
  EXPECT_EQ(depth(got->meta.at("k")), 300u);

  // Past the YAML parser's nesting limit the block is refused, not followed.
  const std::string too_deep =
      "---\nv: " + std::string(100000, '[') + std::string(100000, ']') + "\n---\n";
  // The result itself must be false, which means an error and not merely a text without a block.
  EXPECT_FALSE(fm::extract(too_deep, with(kYaml)));

  std::string wide = "---\n";
  // The numbers keep the keys distinct, so no entry replaces another and the map must end up with
  // 20000. Each value also takes a trip through the inline parser.
  for (int i = 0; i < 20000; ++i) wide += "k" + std::to_string(i) + ": *v*\n";
  wide += "---\nbody";
  got = fm::extract(wide, with(kYaml));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->meta.size(), 20000u);
  EXPECT_EQ(got->body, "body");
}

}  // namespace
}  // namespace cm_test
