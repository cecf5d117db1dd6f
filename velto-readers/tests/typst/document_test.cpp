/*
 * Tests the calls that fill the document's metadata and the fallback for calls the reader does not
 * know. set_document and bibliography_call write into a Meta map owned by the caller;
 * bibliography_call also returns the blocks to show in its place. The tests therefore look at the
 * map, the returned value or both, and use a fresh map for each call so that no entry carries
 * over.
 */
#include "velto-readers/src/typst/document.hpp"

#include <gtest/gtest.h>

#include "velto-ast/src/plain.hpp"

namespace velto_readers::typst {
namespace {

Value str(std::string s) { return Value::Str{std::move(s)}; }
Value strings(std::initializer_list<const char*> items) {
  std::vector<Value> out;
  for (const char* s : items) out.push_back(str(s));
  return Value::Array{std::move(out)};
}
std::vector<Arg> args(std::initializer_list<std::pair<const char*, Value>> list) {
  std::vector<Arg> out;
  for (const auto& [name, value] : list) {
    out.emplace_back(name ? std::optional<std::string>(name) : std::nullopt, value);
  }
  return out;
}

TEST(TypstDocument, SetDocumentStoresWhatIsNotEmpty) {
  ast::Meta meta;
  // The empty title and keywords leave no key, and "other" is dropped although it has a value.
  // Emptiness is also judged item by item: of the authors "A" and "" one remains, still inside a
  // MetaList.
  set_document(args({{"title", Value::Blocks{}}, {"author", strings({"A", ""})}, {"keywords", Value::Array{}},
                     {"date", str("2024")}, {"other", str("x")}}),
               meta);
  EXPECT_FALSE(meta.contains("title"));
  EXPECT_FALSE(meta.contains("keywords"));
  EXPECT_FALSE(meta.contains("other"));
  ASSERT_TRUE(meta.contains("author"));
  const auto& authors = std::get<ast::MetaList>(meta.at("author")).items;
  ASSERT_EQ(authors.size(), 1u);
  EXPECT_EQ(ast::to_plain_text(std::get<ast::MetaInlines>(authors[0]).content), "A");
  EXPECT_EQ(ast::to_plain_text(std::get<ast::MetaInlines>(meta.at("date")).content), "2024");
}

TEST(TypstDocument, Bibliography) {
  struct Row {
    std::vector<Arg> args;
    std::size_t blocks;  // a heading and the Div, or the Div alone
  };
  // Only an explicit `none` drops the heading; a missing title and `auto` both give "References".
  Row rows[] = {
      {args({{nullptr, str("refs.bib")}, {"title", Value::None{}}}), 1},
      {args({{nullptr, str("refs.bib")}}), 2},
      {args({{nullptr, str("refs.bib")}, {"title", Value::Ident{"auto"}}}), 2},
  };
  for (Row& row : rows) {
    ast::Meta meta;
    Value v = bibliography_call(row.args, meta);
    const auto& blocks = std::get<Value::Blocks>(v.data).blocks;
    ASSERT_EQ(blocks.size(), row.blocks);
    EXPECT_EQ(std::get<ast::Div>(blocks.back()).attr->identifier, "refs");
    if (row.blocks == 2) {
      EXPECT_EQ(ast::to_plain_text(std::get<ast::Header>(blocks.front()).content), "References");
    }
    EXPECT_EQ(std::get<ast::MetaString>(meta.at("bibliography")).text, "refs.bib");
  }
  ast::Meta meta;
  // An array of paths is stored as a MetaList, while the single path above is a plain MetaString.
  bibliography_call(args({{nullptr, strings({"a.bib", "b.bib"})}}), meta);
  EXPECT_EQ(std::get<ast::MetaList>(meta.at("bibliography")).items.size(), 2u);
  ast::Meta none;
  bibliography_call({}, none);
  EXPECT_TRUE(none.empty());
}

TEST(TypstDocument, UnknownCallsPassBlocksThrough) {
  ast::Blocks one;
  one.push_back(ast::Para{{ast::Str{"x"}}});
  // The same block is passed by position and by name, and one block comes back: the named argument
  // is not counted.
  Value v = pass_through(args({{nullptr, Value::Blocks{one}}, {"named", Value::Blocks{one}}, {nullptr, str("s")}}));
  EXPECT_EQ(std::get<Value::Blocks>(v.data).blocks.size(), 1u);
  EXPECT_TRUE(pass_through(args({{nullptr, str("s")}})).is<Value::None>());
}

}  // namespace
}  // namespace velto_readers::typst
