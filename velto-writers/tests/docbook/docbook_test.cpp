/*
 * Tests the DocBook writer where output size matters: the lower bound that indentation_floor
 * computes, and documents that are extremely deep or wide. The budget cases are JSON fragments
 * parsed by doc_of, rendered by charged() inside a budget scope, and compared with the bound. The
 * deep and wide cases are built directly as trees and go through write(), which has to return
 * either the exact text or the output_too_large error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/docbook/docbook.hpp"

namespace {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
using velto_writers::docbook::DocbookWriter;
using velto_writers::docbook::indentation_floor;

// Puts the fragments into a document with empty metadata. A fixture that doesn't parse throws,
// which fails the test with the parser's message instead of comparing some other document.
ast::Document doc_of(std::string_view blocks_json) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)" + std::string(blocks_json) + "]}";
  auto doc = velto_ast::codec::from_json(json);
  if (!doc) throw std::runtime_error("bad fixture: " + doc.error().message());
  return std::move(*doc);
}

// These builders paste their arguments in unescaped, so text must already be valid inside a JSON
// string, and several blocks or inlines are joined with commas by the caller.
std::string str(std::string_view t) { return R"({"t":"Str","c":")" + std::string(t) + R"("})"; }
std::string plain(std::string_view inl) { return R"({"t":"Plain","c":[)" + std::string(inl) + "]}"; }
std::string para(std::string_view inl) { return R"({"t":"Para","c":[)" + std::string(inl) + "]}"; }
std::string quote(std::string_view bs) { return R"({"t":"BlockQuote","c":[)" + std::string(bs) + "]}"; }
std::string bullets(std::string_view item) { return R"({"t":"BulletList","c":[[)" + std::string(item) + "]]}"; }
std::string note(std::string_view bs) { return R"({"t":"Note","c":[)" + std::string(bs) + "]}"; }
// The class list is raw JSON, quotes included, as in "note"; an empty string gives a Div without
// classes.
std::string div(std::string_view cls, std::string_view bs) {
  return R"({"t":"Div","c":[["",[)" + std::string(cls) + "],[]],[" + std::string(bs) + "]]}";
}
std::string header(int level, std::string_view inl) {
  return R"({"t":"Header","c":[)" + std::to_string(level) + R"(,["",[],[]],[)" + std::string(inl) + "]]}";
}
// A table of one row of one cell.
std::string table(std::string_view cell_blocks) {
  // Built from the inside out as cell, row and body, with the head and foot left without rows.
  std::string cell = R"([["",[],[]],{"t":"AlignDefault"},1,1,[)" + std::string(cell_blocks) + "]]";
  std::string row = R"([["",[],[]],[)" + cell + "]]";
  std::string body = R"([["",[],[]],0,[],[)" + row + "]]";
  return R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],)"
         R"([["",[],[]],[]],[)" + body + R"(],[["",[],[]],[]]]})";
}
constexpr std::string_view kBreak = R"({"t":"LineBreak"})";

// The bytes charged to the budget by writing `doc`, which must succeed.
std::uint64_t charged(const ast::Document& doc) {
  std::uint64_t used = 0;
  // The callback has to return the render result, so the byte count leaves through the captured
  // variable, read right after rendering while the scope is still open.
  auto out = budget::scope(doc, [&] {
    auto r = DocbookWriter().render_document(doc, velto_core::WriterOptions{});
    used = budget::thread_state().used;
    return r;
  });
  EXPECT_TRUE(out.has_value());
  return used;
}

// The floor is what lets a deep document fail before it is written, so it
// must never exceed what writing really charges: a floor above the charges
// would turn a document within the budget into a failure.
TEST(DocbookBudget, IndentationFloorStaysBelowTheCharges) {
  const std::string x = plain(str("x"));
  struct Case {
    const char* name;
    std::string blocks;
    std::uint64_t floor;
  };
  // The sums spell out the indentation, two spaces a level. An element with its opening and
  // closing tags on separate lines counts its indentation twice, so three nested quotes at 0, 2
  // and 4 give 0 + 4 + 8. A list takes two levels, one for itself and one for the item. A note
  // opens within the text and counts once: inside a quote that is 2, and a quote within the note
  // adds 2 * 4. With a line break in the same paragraph the note starts from column 0, so the
  // inner quote adds just 2 * 2.
  const Case cases[] = {
      {"flat text", para(str("x")), 0},
      {"quotes", quote(quote(quote(x))), 0 + 4 + 8},
      {"lists", bullets(bullets(x)), 0 + 4 + 8 + 12},
      {"definitions",
       R"({"t":"DefinitionList","c":[[[)" + note(quote(x)) + "],[[" + quote(x) + "]]]]}",
       0 + 4 + 6 + 2 * 8 + 2 * 6},
      {"notes in plain text", plain(str("a") + "," + note(plain(note(x)))), 0 + 2},
      {"notes in a paragraph", quote(para(str("a") + "," + note(quote(x)))), 0 + 2 + 2 * 4},
      {"a line break sends notes to the margin", quote(para(note(quote(x)) + "," + std::string(kBreak))),
       0 + 0 + 2 * 2},
      {"a line break in an image description counts",
       quote(para(note(quote(x)) + R"(,{"t":"Image","c":[["",[],[]],[)" + std::string(kBreak) +
                  R"(],["i.png",""]]})")),
       0 + 0 + 2 * 2},
      {"notes in emphasis, links and headers",
       header(1, R"({"t":"Emph","c":[)" + note(quote(x)) + "]}") + "," +
           para(R"({"t":"Link","c":[["",[],[]],[)" + note(quote(x)) + R"(],["#a",""]]})"),
       2 * 2 + 2 + 2 * 4},
      {"admonitions and their titles", div(R"("note")", div(R"("title")", quote(x)) + "," + quote(x)),
       0 + 2 * 2 + 2 * 2},
      {"a Div that becomes a section", div(R"("tip")", header(1, str("h")) + "," + quote(x)), 0 + 2 * 2},
      {"sections from flat headers", header(1, str("a")) + "," + header(2, str("b")) + "," + quote(x), 0 + 4 + 8},
      {"a Div is taken to end the sections before it",
       header(1, str("a")) + "," + header(2, str("b")) + "," + div("", quote(x)) + "," + quote(x), 0 + 4},
      {"a header in an admonition title opens no section",
       div(R"("note")", div(R"("title")", header(1, str("h")) + "," + quote(x))), 0 + 2 * 2},
      {"transparent Divs and figures",
       div("", R"({"t":"Figure","c":[["",[],[]],[null,[]],[)" + quote(quote(x)) + "]]}"), 4},
      {"tables count with their cells, captions do not",
       R"({"t":"Figure","c":[["",[],[]],[null,[)" + quote(quote(x)) + "]],[" + table(quote(quote(x))) + "]]}",
       0 + 4 + 8 + 2 * 10 + 2 * 12},
  };
  for (const auto& c : cases) {
    ast::Document doc = doc_of(c.blocks);
    // The exact value pins the calculation itself; the comparison after it checks the calculation
    // against what rendering really costs.
    EXPECT_EQ(indentation_floor(doc.blocks), c.floor) << c.name;
    EXPECT_LE(indentation_floor(doc.blocks), charged(doc)) << c.name;
  }
}

constexpr int kDepth = 1'000'000;

// Wraps a Plain block a million times, from the innermost outwards. The loop avoids recursion, and
// each round moves the tree instead of copying it.
ast::Document nested(const std::function<ast::Block(ast::Blocks)>& wrap) {
  ast::Inlines x;
  x.push_back(ast::Str{"x"});
  ast::Block b = ast::Plain{std::move(x)};
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks inner;
    inner.push_back(std::move(b));
    b = wrap(std::move(inner));
  }
  ast::Document doc;
  doc.blocks.push_back(std::move(b));
  return doc;
}

// The column gets a default specification, and the caption, head and foot stay as a new Table has
// them, so the nested content is all that varies.
ast::Block one_cell_table(ast::Blocks content) {
  ast::Table t;
  t.col_specs.push_back(ast::ColSpec{});
  ast::Cell cell;
  cell.blocks = std::move(content);
  ast::Row row;
  row.cells.push_back(std::move(cell));
  ast::TableBody body;
  body.body.push_back(std::move(row));
  t.bodies.push_back(std::move(body));
  return ast::TableBlock{std::move(t)};
}

// Walks that once looked again at everything below them at every level:
// the leading chain of nested Divs and the search for tables and figures
// inside nested figures; and tables, which copied what their cells held.
TEST(DocbookDeep, NestedBlocksWithoutIndentationRenderInFull) {
  // Divs without attributes leave no trace in the output, so a million of them around one text
  // shrink to a single paragraph at the left margin.
  auto divs = nested([](ast::Blocks b) { return ast::Block(ast::Div{ast::make_attr("", {}), std::move(b)}); });
  auto out = DocbookWriter().write(divs, velto_core::WriterOptions{});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "<para>\n  x\n</para>");

  // Of the nested figures just one element remains, with an empty title, since the captions are
  // empty. The output is therefore tiny, and a budget error here would be wrong.
  auto figures = nested([](ast::Blocks b) {
    return ast::Block(ast::Figure{ast::make_attr("", {}), ast::Caption{}, std::move(b)});
  });
  out = DocbookWriter().write(figures, velto_core::WriterOptions{});
  ASSERT_TRUE(out.has_value());
  // A figure holds blocks, never bare text.
  EXPECT_EQ(*out, "<figure>\n  <title></title>\n  <para>\n    x\n  </para>\n</figure>");
}

// Each layer indents what it holds, so the total grows with the square of the depth. For the
// admonitions, two tag lines at depth k cost at least 4k spaces, which adds up to about
// 2,000,000,000,000 over a million layers. The write has to end in the error, not in a crash or
// endless work.
TEST(DocbookDeep, NestedIndentedBlocksEndInTheBudgetError) {
  const std::function<ast::Block(ast::Blocks)> wraps[] = {
      [](ast::Blocks b) { return one_cell_table(std::move(b)); },
      [](ast::Blocks b) { return ast::Block(ast::Div{ast::make_attr("", {"note"}), std::move(b)}); },
  };
  for (const auto& wrap : wraps) {
    auto out = DocbookWriter().write(nested(wrap), velto_core::WriterOptions{});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), velto_core::Error::output_too_large());
  }
}

}  // namespace

namespace {

// Rows longer than the column specifications widen the table; rows too wide
// for the budget fail before their columns are laid out.
TEST(DocbookTables, RowsTooWideForTheBudgetFail) {
  // With a row span of 2 the cells also reach past the only row of the body; the outcome has to be
  // the same.
  for (std::int64_t row_span : {1, 2}) {
    ast::Table t;
    t.col_specs.push_back(ast::ColSpec{});
    ast::Row row;
    // The spans add up to 100,000 * 1,000,000 = 100,000,000,000 columns against a single column
    // specification. That sum doesn't fit in 32 bits, and storing even one byte per column would
    // take about 100 GB, so the width has to be checked before the columns are laid out.
    for (int i = 0; i < 100'000; ++i) {
      ast::Cell cell;
      cell.col_span = 1'000'000;
      cell.row_span = row_span;
      row.cells.push_back(std::move(cell));
    }
    ast::TableBody body;
    body.body.push_back(std::move(row));
    t.bodies.push_back(std::move(body));
    ast::Document doc;
    doc.blocks.push_back(ast::TableBlock{std::move(t)});
    auto out = DocbookWriter().write(doc, velto_core::WriterOptions{});
    ASSERT_FALSE(out.has_value()) << row_span;
    EXPECT_EQ(out.error(), velto_core::Error::output_too_large());
  }
}

}  // namespace
