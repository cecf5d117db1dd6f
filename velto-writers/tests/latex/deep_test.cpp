#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/latex/latex.hpp"

namespace {

namespace ast = velto_ast::ast;

ast::Document deep(std::size_t depth, ast::Block (*wrap)(ast::Blocks)) {
  ast::Blocks inner;
  inner.push_back(ast::Plain{{ast::Str{"x"}}});
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Block b = wrap(std::move(inner));
    inner = ast::Blocks();
    inner.push_back(std::move(b));
  }
  ast::Document doc;
  doc.blocks = std::move(inner);
  return doc;
}

ast::Block quote(ast::Blocks b) { return ast::BlockQuote{std::move(b)}; }
ast::Block division(ast::Blocks b) { return ast::Div{ast::make_attr("d"), std::move(b)}; }
ast::Block bullets(ast::Blocks b) {
  ast::BulletList list;
  list.items.push_back(std::move(b));
  return list;
}
// A one-cell table holding the blocks.
ast::Block table(ast::Blocks b) {
  ast::Table t;
  t.col_specs.push_back(ast::ColSpec{});
  ast::Row row;
  ast::Cell cell;
  cell.blocks = std::move(b);
  row.cells.push_back(std::move(cell));
  ast::TableBody body;
  body.body.push_back(std::move(row));
  t.bodies.push_back(std::move(body));
  return ast::TableBlock{std::move(t)};
}
ast::Block note(ast::Blocks b) {
  ast::Inlines inlines;
  inlines.push_back(ast::Note{std::move(b)});
  return ast::Para{std::move(inlines)};
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Deep nesting continues on fresh stack segments; quotes and divisions
// cost no indentation, so they are written whole.
TEST(LatexDeep, QuotesDivisionsAndEmphasis) {
  constexpr std::size_t kDepth = 200'000;
  auto quotes = velto_writers::latex::LatexWriter().write(deep(kDepth, quote), {});
  ASSERT_TRUE(quotes);
  EXPECT_EQ(count(*quotes, "\\end{quote}"), kDepth);
  auto divs = velto_writers::latex::LatexWriter().write(deep(kDepth, division), {});
  ASSERT_TRUE(divs);
  EXPECT_EQ(count(*divs, "\\label{d}"), kDepth);

  ast::Inlines inner{ast::Str{"x"}};
  for (std::size_t i = 0; i < kDepth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(inner)});
    inner = std::move(outer);
  }
  ast::Document doc;
  doc.blocks.push_back(ast::Para{std::move(inner)});
  auto emph = velto_writers::latex::LatexWriter().write(doc, {});
  ASSERT_TRUE(emph);
  EXPECT_EQ(emph->size(), kDepth * 7 + 1);
}

// Each level of a list or note writes its content again, indented or
// copied: a deep ladder ends with the budget error instead of exhausting
// memory.
TEST(LatexDeep, ListsAndNotesExhaustTheBudget) {
  for (auto wrap : {bullets, note, table}) {
    auto out = velto_writers::latex::LatexWriter().write(deep(100'000, wrap), {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(),
              "rendering this document would produce output far larger than the document itself");
  }
  // Shallow ladders are written.
  auto lists = velto_writers::latex::LatexWriter().write(deep(300, bullets), {});
  ASSERT_TRUE(lists);
  EXPECT_EQ(count(*lists, "\\end{itemize}"), 300u);
  auto notes = velto_writers::latex::LatexWriter().write(deep(300, note), {});
  ASSERT_TRUE(notes);
  EXPECT_EQ(count(*notes, "\\footnote{"), 300u);
  auto tables = velto_writers::latex::LatexWriter().write(deep(100, table), {});
  ASSERT_TRUE(tables);
  // Only the outermost is a longtable: one cannot stand inside another.
  EXPECT_EQ(count(*tables, "\\end{longtable}"), 1u);
  EXPECT_EQ(count(*tables, "\\end{tabular}"), 99u);
}

}  // namespace
