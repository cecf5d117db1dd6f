/*
 * Tests how a document's weight sets an output limit and how charges made inside a scope are held
 * against it. The weight tests recover the weight from the limit and compare it with sums worked
 * out by hand. The others run a closure in a scope, charge amounts around the limit, and look at
 * both the thread's running count and the result the scope hands back, which becomes
 * OutputTooLarge once the count has passed the limit.
 */
#include "velto-core/src/budget.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto_core::budget {
namespace {

namespace ast = velto_ast::ast;

// Takes its element by value and moves it in, so a deep tree passed with std::move is not copied.
template <class T>
ast::ListOf<T> one(T v) {
  ast::ListOf<T> out;
  out.push_back(std::move(v));
  return out;
}

ast::Document doc_of(ast::Blocks blocks) {
  ast::Document d;
  d.blocks = std::move(blocks);
  return d;
}

// Undoes limit = 1'048'576 + 1024 * weight, so the cases can state small numbers; the division
// would hide a remainder under 1024.
std::uint64_t weight(const ast::Document& d) { return (limit_for(d) - 1'048'576) / 1024; }

TEST(Budget, WeightOfTheDocument) {
  ast::Inlines para;
  para.push_back(ast::Str{"hello"});
  para.push_back(ast::Space{});
  // As a paragraph this gives 13: 1 for the block, 1 + 1 + 5 for "hello", 1 for the space, 1 for
  // the emphasis and 1 + 1 + 1 for "x".
  para.push_back(ast::Emph{one<ast::Inline>(ast::Str{"x"})});

  ast::Document meta;
  meta.meta.emplace("title", ast::MetaString{"ab"});
  meta.meta.emplace("t", ast::MetaBool{true});

  ast::Table table;
  table.attr.identifier = "tb";               // leaf 1 + 2
  table.caption.short_caption = ast::Inlines{};
  ast::Cell cell;
  cell.attr->classes = {"c"};                  // leaf 1 + 1
  cell.blocks = one<ast::Block>(ast::Plain{});  // block 1
  // The row's identifier adds nothing to the expected sum, and neither does the empty short
  // caption. The cell is copied here because the body below uses it again.
  table.head.rows.push_back(ast::Row{ast::Attr{"ignored", {}, {}}, one(cell)});
  ast::TableBody body;
  body.body.push_back(ast::Row{{}, one(cell)});
  table.bodies.push_back(std::move(body));

  ast::Inlines cite_content;
  // Counts 1 + 3 for the id and 3 for the prefix string; the two trailing numbers add no weight.
  ast::Citation c{"key", one<ast::Inline>(ast::Str{"p"}), {}, ast::CitationMode::NormalCitation, 3, 9};

  struct Case {
    const char* what;
    ast::Document doc;
    std::uint64_t weight;
  };
  Case cases[] = {
      {"empty document", ast::Document{}, 0},
      {"one empty paragraph", doc_of(one<ast::Block>(ast::Para{})), 1},
      {"paragraph of the example", doc_of(one<ast::Block>(ast::Para{para})), 13},
      {"code block", doc_of(one<ast::Block>(ast::CodeBlock{ast::Attr{"id", {"cl"}, {{"k", "vv"}}}, "code"})), 14},
      {"metadata only", meta, 13},
      {"raw block", doc_of(one<ast::Block>(ast::RawBlock{{"html"}, "<b>"})), 1 + 1 + 7},
      {"table", doc_of(one<ast::Block>(ast::TableBlock{table})), 1 + 3 + 2 * (2 + 1)},
      {"link", doc_of(one<ast::Block>(ast::Plain{one<ast::Inline>(ast::Link{{}, {}, ast::Target{"url", "t"}})})),
       1 + 1 + 1 + 5},
      {"cite", doc_of(one<ast::Block>(ast::Plain{one<ast::Inline>(ast::Cite{one(c), {}})})),
       1 + 1 + 4 + 3},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(weight(k.doc), k.weight) << k.what;
    // A block list weighs what the same blocks weigh as a document.
    if (k.doc.meta.empty()) EXPECT_EQ(weight_of_blocks(k.doc.blocks), k.weight) << k.what;
  }
  EXPECT_EQ(limit_for(ast::Document{}), 1'048'576u);
}

TEST(Budget, WeightWalkHandlesDeepDocuments) {
  ast::Block b = ast::Para{};
  // Each pass moves the tree built so far into a new quote, so 200'000 quotes and the innermost
  // paragraph weigh 200'001.
  for (int i = 0; i < 200'000; ++i) b = ast::Block(ast::BlockQuote{one(std::move(b))});
  EXPECT_EQ(weight(doc_of(one(std::move(b)))), 200'001u);
}

TEST(Budget, ChargeAndExhaustion) {
  EXPECT_FALSE(exhausted());
  charge(1u << 30);  // idle: no effect
  EXPECT_FALSE(thread_state().active);

  ast::Document empty;
  auto result = scope(empty, [&]() -> Result<std::string> {
    charge(1'048'576);
    EXPECT_FALSE(exhausted());  // equal to the limit is not over it
    charge(1);
    EXPECT_TRUE(exhausted());
    // The closure succeeds, yet its value is dropped, because the count stands one over the limit
    // when it returns.
    return std::string("out");
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), Error::Kind::OutputTooLarge);
  EXPECT_FALSE(thread_state().active);

  // The next write starts afresh.
  auto next = scope(empty, [&]() -> Result<std::string> {
    EXPECT_EQ(thread_state().used, 0u);
    return std::string("ok");
  });
  EXPECT_EQ(next.value(), "ok");
}

TEST(Budget, ExhaustionReplacesAnError) {
  auto result = scope(ast::Document{}, [&]() -> Result<std::string> {
    // Puts the count over the limit before the closure fails, so OutputTooLarge must win over the
    // Io error; the second scope charges nothing and keeps its own error.
    charge(kSaturated);
    return fail(Error::io("other"));
  });
  EXPECT_EQ(result.error().kind(), Error::Kind::OutputTooLarge);
  auto plain = scope(ast::Document{}, [&]() -> Result<std::string> { return fail(Error::io("x")); });
  EXPECT_EQ(plain.error().kind(), Error::Kind::Io);
}

TEST(Budget, NestedScopesNeitherResetNorTest) {
  auto outer = scope(ast::Document{}, [&]() -> Result<std::string> {
    // Already past the empty document's limit of 1'048'576. The inner scope sees this count and
    // still returns its value; only the outer one turns the excess into an error.
    charge(2'000'000);
    auto inner = scope(ast::Document{}, [&]() -> Result<std::string> {
      EXPECT_EQ(thread_state().used, 2'000'000u);
      return std::string("inner");
    });
    EXPECT_EQ(inner.value(), "inner");
    return std::string("outer");
  });
  EXPECT_EQ(outer.error().kind(), Error::Kind::OutputTooLarge);
}

TEST(Budget, ChargeSaturates) {
  auto r = scope(ast::Document{}, [&]() -> Result<int> {
    charge(kSaturated - 1);
    // Would pass kSaturated by 9, so the count has to stop there instead of wrapping round to a
    // small number that looks within the limit.
    charge(10);
    EXPECT_EQ(thread_state().used, kSaturated);
    return 0;
  });
  EXPECT_FALSE(r.has_value());
}

TEST(Budget, RefundedPutsTheStateBack) {
  auto r = scope(ast::Document{}, [&]() -> Result<int> {
    charge(10);
    // The closure's 5'000'000 exhausts the budget only while it runs: afterwards the count is back
    // at 10, the 7 comes through, and the outer scope can still succeed.
    int got = refunded([&] {
      charge(5'000'000);
      EXPECT_TRUE(exhausted());
      return 7;
    });
    EXPECT_EQ(got, 7);
    EXPECT_EQ(thread_state().used, 10u);
    EXPECT_FALSE(exhausted());
    return 1;
  });
  EXPECT_EQ(r.value(), 1);
}

// A scope starts at the base limit and weighs its document only once the
// count passes it; the verdict is that of the full limit either way.
TEST(Budget, FullLimitAppliesPastTheBase) {
  ast::Inlines words;
  // Each word weighs 1 + 1 + 4, so the document weighs 601 and its limit is 1'048'576 + 601 * 1024
  // = 1'664'000.
  for (int i = 0; i < 100; ++i) words.push_back(ast::Str{"word"});
  const ast::Document doc = doc_of(one<ast::Block>(ast::Para{std::move(words)}));
  const std::uint64_t limit = limit_for(doc);
  ASSERT_GT(limit, kBaseLimit);

  struct Case {
    const char* what;
    std::uint64_t first, second;
    bool after_first, after_second;
  };
  const Case cases[] = {
      {"past the base, under the limit", kBaseLimit + 1, 0, false, false},
      {"exactly the limit, then one more", limit, 1, false, true},
      {"over the limit at once", limit + 1, 0, true, true},
      {"under the base, then over the limit", 10, limit, false, true},
  };
  for (const Case& c : cases) {
    auto r = scope(doc, [&]() -> Result<int> {
      charge(c.first);
      EXPECT_EQ(exhausted(), c.after_first) << c.what;
      charge(c.second);
      EXPECT_EQ(exhausted(), c.after_second) << c.what;
      return 0;
    });
    // A scope fails exactly when the count is over the full limit at its end, so passing the base
    // alone still yields a value.
    EXPECT_EQ(r.has_value(), !c.after_second) << c.what;
  }
}

TEST(Budget, GuardRestoresOnUnwinding) {
  try {
    (void)scope(ast::Document{}, [&]() -> Result<int> { throw std::runtime_error("bug"); });
  } catch (const std::runtime_error&) {
  }
  // The throw skips the normal return, so only cleanup during unwinding can have cleared the flag.
  EXPECT_FALSE(thread_state().active);
}

}  // namespace
}  // namespace velto_core::budget
