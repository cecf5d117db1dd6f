#include <gtest/gtest.h>

#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

constexpr int kDepth = 1'000'000;

template <class Wrap>
ast::Blocks nest_blocks(Wrap wrap, int depth = kDepth) {
  ast::Blocks inner = blocks(para("core"));
  for (int i = 0; i < depth; ++i) {
    ast::Blocks outer;
    outer.push_back(wrap(std::move(inner)));
    inner = std::move(outer);
  }
  return inner;
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DocxDeep, NestedBlocksRenderOnFreshSegments) {
  // Divisions at the top, quotes in the flow.
  Package divs = write_blocks(nest_blocks([](ast::Blocks b) { return ast::Block(ast::Div{ast::make_attr(), std::move(b)}); }));
  EXPECT_EQ(divs.body(), p("FirstParagraph", run("core")));
  Package quotes = write_blocks(nest_blocks([](ast::Blocks b) { return ast::Block(ast::BlockQuote{std::move(b)}); }));
  EXPECT_EQ(quotes.body(), p("BlockText", run("core")));
  // Lists in list items: one marker paragraph and one numbering instance per
  // level, so a tenth of the depth, still far past the thread's stack, keeps
  // the output small.
  constexpr int kLists = kDepth / 10;
  Package lists = write_blocks(nest_blocks(
      [](ast::Blocks b) {
        std::vector<ast::Blocks> items;
        items.push_back(std::move(b));
        return ast::Block(ast::BulletList{std::move(items)});
      },
      kLists));
  EXPECT_EQ(count(lists.body(), "<w:p>"), static_cast<std::size_t>(kLists));
  // Tables in table cells, each writing its own properties and grid.
  Package tables = write_blocks(nest_blocks(
      [](ast::Blocks b) {
        ast::Table t;
        t.col_specs.resize(1);
        ast::Row row;
        row.cells.resize(1);
        row.cells[0].blocks = std::move(b);
        t.bodies.resize(1);
        t.bodies[0].body.push_back(std::move(row));
        return ast::Block(ast::TableBlock{std::move(t)});
      },
      kLists));
  EXPECT_EQ(count(tables.body(), "<w:tbl>"), static_cast<std::size_t>(kLists));
}

TEST(DocxDeep, NestedInlinesAndNotes) {
  ast::Inlines inner = words("core");
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines outer;
    if (i % 3 == 0) outer.push_back(ast::Emph{std::move(inner)});
    else if (i % 3 == 1) outer.push_back(ast::Span{ast::make_attr(), std::move(inner)});
    else outer.push_back(ast::Quoted{ast::QuoteType::SingleQuote, std::move(inner)});
    inner = std::move(outer);
  }
  Package emph = write_blocks(blocks(ast::Para{std::move(inner)}));
  // One run for the innermost quotation and its word, two for every other.
  EXPECT_EQ(count(emph.body(), "<w:r>"), static_cast<std::size_t>(2 * (kDepth / 3) + 1));


  // Each note holds the next one.  Entries are rendered one after another
  // from the list of notes met, never one inside the other, so a tenth of
  // the depth shows the same at a tenth of the cost.
  constexpr int kNotes = kDepth / 10;
  ast::Blocks note = blocks(para("last"));
  for (int i = 0; i < kNotes; ++i) {
    ast::Inlines content = words("n");
    content.push_back(ast::Note{std::move(note)});
    note = blocks(ast::Para{std::move(content)});
  }
  Package notes = write_blocks(std::move(note));
  EXPECT_EQ(count(notes.part("word/footnotes.xml"), "<w:footnote w:id="), static_cast<std::size_t>(kNotes));
}

}  // namespace
}  // namespace velto_writers::docx::testing
