#include "velto-ast/src/ast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace velto_ast::ast {
namespace {

Inlines words(std::initializer_list<const char*> ws) {
  Inlines out;
  bool first = true;
  for (const char* w : ws) {
    if (!first) out.push_back(Space{});
    out.push_back(Str{w});
    first = false;
  }
  return out;
}

template <class T>
ListOf<T> one(T value) {
  ListOf<T> v;
  v.push_back(std::move(value));
  return v;
}

Table table_with_width(double w) {
  Table t;
  t.attr.identifier = "t";
  t.caption.blocks = one<Block>(Para{words({"cap"})});
  t.col_specs.push_back(ColSpec{Alignment::AlignLeft, ColWidth{w}});
  t.col_specs.push_back(ColSpec{Alignment::AlignDefault, ColWidth{}});
  Cell c;
  c.blocks = one<Block>(Plain{words({"head"})});
  t.head.rows.push_back(Row{Attr{}, one(c)});
  TableBody body;
  body.row_head_columns = 1;
  c.blocks = one<Block>(Plain{words({"cell"})});
  body.body.push_back(Row{Attr{}, one(c)});
  t.bodies.push_back(std::move(body));
  c.blocks = one<Block>(Plain{words({"foot"})});
  t.foot.rows.push_back(Row{Attr{}, one(c)});
  return t;
}

TEST(Model, VariantOrderMatchesTheInterchangeForm) {
  EXPECT_EQ(Block(Plain{}).index(), 0u);
  EXPECT_EQ(Block(HorizontalRule{}).index(), 10u);
  EXPECT_EQ(Block(TableBlock{}).index(), 11u);
  EXPECT_EQ(Block(Div{}).index(), 13u);
  EXPECT_EQ(std::variant_size_v<BlockVariant>, 14u);
  EXPECT_EQ(Inline(Str{}).index(), 0u);
  EXPECT_EQ(Inline(Code{}).index(), 10u);
  EXPECT_EQ(Inline(Span{}).index(), 19u);
  EXPECT_EQ(std::variant_size_v<InlineVariant>, 20u);
  EXPECT_EQ(MetaValue(MetaBlocks{}).index(), 5u);
  EXPECT_EQ(static_cast<int>(Alignment::AlignDefault), 3);
  EXPECT_EQ(static_cast<int>(ListNumberStyle::UpperAlpha), 6);
  EXPECT_EQ(static_cast<int>(ListNumberDelim::TwoParens), 3);
  EXPECT_EQ(static_cast<int>(CitationMode::NormalCitation), 2);
  EXPECT_EQ(ApiVersion::default_version().parts, (std::vector<std::uint32_t>{1, 23, 1, 2}));
  EXPECT_EQ(Document{}.api_version, ApiVersion::default_version());
}

TEST(Model, ColumnWidthsCompareNumerically) {
  EXPECT_NE(table_with_width(std::nan("")), table_with_width(std::nan("")));
  EXPECT_EQ(table_with_width(0.0), table_with_width(-0.0));
  EXPECT_NE(table_with_width(0.5), table_with_width(0.25));
  EXPECT_NE(ColWidth{0.0}, ColWidth{});
  Block a = TableBlock{table_with_width(std::numeric_limits<double>::quiet_NaN())};
  Block b = a;
  EXPECT_NE(a, b);
}

TEST(Model, CaptionShortCaptionAbsentDiffersFromEmpty) {
  Caption absent;
  Caption empty;
  empty.short_caption = Inlines{};
  EXPECT_NE(absent, empty);
  EXPECT_EQ(absent, Caption{});
}

TEST(Model, MetaIteratesInByteOrder) {
  Meta meta;
  meta.emplace("a", MetaString{"x"});
  meta.emplace("B", MetaBool{true});
  meta.emplace("\xc3\xa9", MetaBool{true});  // bytes above 0x7f sort last
  std::vector<Text> keys;
  for (const auto& [k, v] : meta) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<Text>{"B", "a", "\xc3\xa9"}));
}

TEST(Model, CopyIsDeepAndEqual) {
  Block original = TableBlock{table_with_width(0.5)};
  Block copy = original;
  EXPECT_EQ(copy, original);
  auto& t = *std::get<TableBlock>(copy).table;
  ASSERT_NE(&t, std::get<TableBlock>(original).table.get());
  t.foot.rows[0].cells[0].blocks.clear();
  EXPECT_NE(copy, original);
  EXPECT_EQ(std::get<TableBlock>(original).table->foot.rows[0].cells[0].blocks.size(), 1u);

  MetaValue meta = MetaMap{};
  std::get<MetaMap>(meta).entries.emplace("k", MetaInlines{words({"a", "b"})});
  MetaValue meta_copy = meta;
  EXPECT_EQ(meta, meta_copy);
  std::get<MetaInlines>(std::get<MetaMap>(meta_copy).entries.at("k")).content.pop_back();
  EXPECT_NE(meta, meta_copy);
}

TEST(Model, EqualityLooksAtEveryField) {
  auto link = [](const char* title) {
    return Inline(Link{Attr{}, words({"go"}), Target{"u", title}});
  };
  EXPECT_EQ(link("t"), link("t"));
  EXPECT_NE(link("t"), link("u"));
  EXPECT_NE(Inline(Emph{words({"a"})}), Inline(Strong{words({"a"})}));
  EXPECT_NE(Inline(Str{"a"}), Inline(Str{"a "}));
  Attr a{"id", {"c"}, {{"k", "v"}, {"k", "w"}}};
  Attr b{"id", {"c"}, {{"k", "w"}, {"k", "v"}}};
  EXPECT_NE(a, b);
  Citation c1{"key", {}, {}, CitationMode::AuthorInText, 1, 0};
  Citation c2 = c1;
  c2.citationHash = 7;
  EXPECT_NE(Inline(Cite{one(c1), {}}), Inline(Cite{one(c2), {}}));
}

TEST(Model, StyledConstructorsAreFunctionValues) {
  using Ctor = Inline (*)(Inlines);
  struct Case {
    Ctor ctor;
    std::size_t index;
  };
  const Case cases[] = {{&Inline::Emph, 1},        {&Inline::Underline, 2}, {&Inline::Strong, 3},
                        {&Inline::Strikeout, 4},   {&Inline::Superscript, 5},
                        {&Inline::Subscript, 6},   {&Inline::SmallCaps, 7}};
  for (const Case& c : cases) {
    Inline i = c.ctor(words({"x"}));
    EXPECT_EQ(i.index(), c.index);
  }
  EXPECT_EQ(Inline::Emph(words({"x"})), Inline(Emph{words({"x"})}));
}

// Dropping trees nested a million levels deep must not overflow the stack.
constexpr int kDeep = 1'000'000;

// Boxes made empty hold no allocation; they must still read, copy, compare
// and take writes like boxes that hold a value.
TEST(Model, EmptyBoxesBehaveLikeDefaultValues) {
  Code empty{{}, "x"};
  Code also_empty{Attr{}, "x"};
  Code with_id{make_attr("id"), "x"};
  EXPECT_FALSE(empty.attr);
  EXPECT_FALSE(also_empty.attr);
  EXPECT_TRUE(with_id.attr);
  const Code& read = empty;
  EXPECT_EQ(*read.attr, Attr{});
  EXPECT_TRUE(read.attr->classes.empty());
  EXPECT_EQ(empty, also_empty);
  EXPECT_NE(empty, with_id);
  EXPECT_EQ(Code{with_id}, with_id);

  Code copy = empty;
  EXPECT_EQ(copy, empty);
  copy.attr->identifier = "id";  // a write through an empty box allocates
  EXPECT_TRUE(copy.attr);
  EXPECT_EQ(copy, with_id);
  EXPECT_EQ(*read.attr, Attr{});  // the original is untouched

  Code moved_to = std::move(copy);
  EXPECT_EQ(moved_to, with_id);
  EXPECT_EQ(*std::as_const(copy).attr, Attr{});  // NOLINT: reading a moved-from box

  // Records other than attributes keep the value they are given, even empty.
  Box<Target> target{Target{}};
  EXPECT_TRUE(target);
  EXPECT_EQ(*target, *Box<Target>{});
}


// The raw format and the citation list are boxed; they build from the brace
// forms of the fields they replace and copy deeply.
TEST(Model, BoxedFormatsAndCitationsBuildAndCopyAsFields) {
  RawInline raw{{"html"}, "<b>"};
  EXPECT_EQ(raw.format->name, "html");
  EXPECT_EQ(raw, (RawInline{Format{"html"}, "<b>"}));
  EXPECT_NE(raw, (RawInline{Format{"tex"}, "<b>"}));
  RawBlock block{{std::string("latex")}, "\\x"};
  EXPECT_EQ(block.format->name, "latex");

  Citation c{"key", {}, {}, CitationMode::NormalCitation, 1, 0};
  Cite cite{{c, c}, words({"[@key]"})};
  ASSERT_EQ(cite.citations->size(), 2u);
  Cite copy = cite;
  (*copy.citations)[0].citationId = "other";
  EXPECT_EQ((*cite.citations)[0].citationId, "key");  // the copy owns its list
  EXPECT_NE(copy, cite);
  // No list and an empty list read and compare alike.
  const Cite none{};
  EXPECT_TRUE(none.citations->empty());
  EXPECT_EQ(none, (Cite{std::vector<Citation>{}, {}}));
}
// Compact text keeps up to 19 bytes in place and longer text on the heap;
// every length either side of the edge must read back, copy and move whole.
TEST(Model, CompactTextHoldsEveryLengthAcrossTheInPlaceEdge) {
  const std::string long_text(300, 'q');
  const std::string cases[] = {
      "", "a", std::string(18, 'x'), std::string(19, 'y'), std::string(20, 'z'),
      std::string("nul\0inside", 10), long_text};
  for (const std::string& want : cases) {
    SCOPED_TRACE(want.size());
    CompactText t(want);
    EXPECT_EQ(t.size(), want.size());
    EXPECT_EQ(t.view(), want);
    EXPECT_EQ(t.str(), want);
    EXPECT_EQ(t.c_str()[want.size()], '\0');  // NUL-terminated like a string
    EXPECT_EQ(t.empty(), want.empty());

    CompactText copy = t;
    EXPECT_EQ(copy, t);
    EXPECT_NE(copy.data(), t.data());  // a copy owns its bytes
    CompactText moved = std::move(copy);
    EXPECT_EQ(moved, t);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text reads as empty
    CompactText& self = moved;
    moved = self;  // self-assignment keeps the value
    EXPECT_EQ(moved.view(), want);
    moved = std::move(self);
    EXPECT_EQ(moved.view(), want);
    moved = "short";
    EXPECT_EQ(moved, "short");
    moved = long_text;
    EXPECT_EQ(moved, long_text);
  }
  EXPECT_NE(CompactText("abc"), CompactText("abd"));
  EXPECT_EQ(std::string("<") + CompactText("b") + ">", "<b>");
  EXPECT_EQ("<" + CompactText(long_text), "<" + long_text);
}

// A link's attributes and target live in one record; a link built without
// a target, a default link and a copy all read and compare as values.
TEST(Model, LinksKeepAttributesAndTargetInOneRecord) {
  static_assert(sizeof(Inline) == 40);
  Link link{make_attr("id", {"c"}), words({"a", "b"}), Target{"http://u", "t"}};
  EXPECT_EQ(link.attr()->identifier, "id");
  EXPECT_EQ(link.target()->url, "http://u");
  EXPECT_EQ(link.target()->title, "t");
  EXPECT_EQ(link.content.size(), 3u);

  const Link none{};
  EXPECT_EQ(*none.attr(), Attr{});
  EXPECT_EQ(*none.target(), Target{});
  EXPECT_EQ(none, (Link{Attr{}, {}, Target{}}));
  EXPECT_EQ(none, Link{Attr{}});
  EXPECT_NE(none, link);

  Link copy = link;
  copy.target()->url = "other";
  copy.attr()->classes.clear();
  EXPECT_EQ(link.target()->url, "http://u");  // the copy owns its record
  EXPECT_EQ(link.attr()->classes.size(), 1u);
  EXPECT_NE(copy, link);
  // The same fields make a link and an image, which stay apart.
  Image image{link.attr(), link.content, *link.target()};
  EXPECT_EQ(image.attr()->identifier, "id");
  EXPECT_NE(Inline(image), Inline(link));
}

TEST(Model, DeepBlockQuotesDropWithoutRecursion) {
  Block b = Para{words({"leaf"})};
  for (int i = 0; i < kDeep; ++i) b = Block(BlockQuote{one(std::move(b))});
  Document doc;
  doc.blocks.push_back(std::move(b));
}

// Dropping a document's blocks in batches empties the list, deep blocks
// included, and leaves other lists alone.
TEST(Model, DropBlocksEmptiesTheListDeepBlocksIncluded) {
  Block deep = Para{words({"leaf"})};
  for (int i = 0; i < kDeep; ++i) deep = Block(BlockQuote{one(std::move(deep))});
  Blocks blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back(Para{words({"a", "b"})});
  blocks.push_back(std::move(deep));
  blocks.push_back(Para{words({"last"})});
  Blocks kept = one(Block(Para{words({"kept"})}));
  drop_blocks(blocks);
  EXPECT_TRUE(blocks.empty());
  ASSERT_EQ(kept.size(), 1u);
  drop_blocks(blocks);  // an empty list stays empty
  EXPECT_TRUE(blocks.empty());
}

TEST(Model, DeepEmphasisDropsWithoutRecursion) {
  Inline i = Str{"leaf"};
  for (int n = 0; n < kDeep; ++n) i = Inline(Emph{one(std::move(i))});
  Block para = Para{one(std::move(i))};
}

TEST(Model, DeepMixedNestingDropsWithoutRecursion) {
  // Notes inside emphasis inside lists inside metadata lists and maps.
  Block b = Plain{};
  for (int n = 0; n < kDeep / 4; ++n) {
    Inline note = Note{one(std::move(b))};
    Inline em = Emph{one(std::move(note))};
    Blocks item = one<Block>(Para{one(std::move(em))});
    b = Block(BulletList{one(std::move(item))});
  }
  MetaValue m = MetaBlocks{one(std::move(b))};
  for (int n = 0; n < kDeep / 4; ++n) {
    MetaMap map;
    map.entries.emplace("k", std::move(m));
    m = MetaValue(MetaList{one(MetaValue(std::move(map)))});
  }
  Document doc;
  doc.meta.emplace("deep", std::move(m));
}

// A comb a hundred levels deep, a word and a nested list beside each
// quote: the levels near the top are emptied depth first and those below
// go to the work lists, siblings and all; copies of it stay equal.
TEST(Model, CombsAcrossTheRecursionBoundDropAndCopy) {
  Block b = Para{words({"leaf"})};
  for (int n = 0; n < 100; ++n) {
    Blocks item = one<Block>(Plain{one(Inline(Emph{words({"side", "word"})}))});
    Blocks level;
    level.push_back(Para{words({"at", "level"})});
    level.push_back(BulletList{{std::move(item), one<Block>(Plain{})}});
    level.push_back(std::move(b));
    b = Block(BlockQuote{std::move(level)});
  }
  Block copy = b;
  EXPECT_EQ(copy, b);
  Blocks blocks = one(std::move(b));
  drop_blocks(blocks);
  EXPECT_TRUE(blocks.empty());
}

TEST(Model, DeepTableCellsDropWithoutRecursion) {
  Block b = Plain{};
  for (int n = 0; n < kDeep / 8; ++n) {
    Table t;
    Cell c;
    c.blocks = one(std::move(b));
    t.head.rows.push_back(Row{Attr{}, one(std::move(c))});
    Blocks caption = one<Block>(Figure{Attr{}, Caption{Inlines{}, {}}, {}});
    t.caption.blocks = std::move(caption);
    b = Block(TableBlock{std::move(t)});
  }
}

}  // namespace
}  // namespace velto_ast::ast

// Copy and comparison of nodes deep enough to take the work-list path: a
// difference anywhere below (a table cell, a citation prefix, a metadata
// key) must be seen, and a copy must equal its original.
TEST(AstDeepCompare, DifferencesBelowTheTopAreSeen) {
  using namespace velto_ast::ast;
  auto build = [](Text cell_text, Text prefix, Text key) {
    Table t;
    Row row;
    Cell cell;
    cell.blocks.push_back(Plain{{Str{cell_text}}});
    row.cells.push_back(cell);
    t.bodies.push_back(TableBody{{}, 0, {}, {row}});
    Citation c{"id", {Str{prefix}}, {}, CitationMode::NormalCitation, 0, 0};
    Blocks inner;
    inner.push_back(TableBlock{t});
    inner.push_back(Para{{Cite{{c}, {Inline::Emph({Str{"x"}})}}}});
    Blocks outer;
    outer.push_back(Div{Attr{}, inner});
    MetaMap m;
    m.entries.emplace(key, MetaList{{MetaInlines{{Inline::Strong({Str{"y"}})}}}});
    Meta meta;
    meta.emplace("k", MetaValue(m));
    return std::pair{Block(Div{Attr{}, outer}), MetaValue(MetaMap{meta})};
  };
  const auto base = build("a", "p", "key");
  const auto copy = base;
  EXPECT_EQ(copy.first, base.first);
  EXPECT_EQ(copy.second, base.second);
  EXPECT_NE(build("b", "p", "key").first, base.first);
  EXPECT_NE(build("a", "q", "key").first, base.first);
  EXPECT_NE(build("a", "p", "other").second, base.second);
}
