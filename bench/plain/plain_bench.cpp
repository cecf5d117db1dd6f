// Scaling of the plain-text writer on long and deep documents: each at 1x,
// 10x and 100x its base size.  Linear work keeps the time per unit flat.
#include <chrono>
#include <cstdio>
#include <string>

#include "velto-writers/src/plain/plain.hpp"

namespace {

namespace ast = velto_ast::ast;

// Builds n words with a separator between each pair, so n words give 2n - 1 inlines and 0 gives
// none. Every fifth word, from the first on, holds non-ASCII characters, so the writer can't treat
// bytes as columns.
ast::Inlines words(std::size_t n) {
  ast::Inlines out;
  for (std::size_t i = 0; i < n; ++i) {
    // The separator goes before a word, never after the last. With n = 8 the word at index 7
    // follows a soft break and the others a space.
    if (i > 0) out.push_back(i % 7 == 0 ? ast::Inline(ast::SoftBreak{}) : ast::Inline(ast::Space{}));
    out.push_back(ast::Str{i % 5 == 0 ? "w\u00e9rd\u4e2d" : "word"});
  }
  return out;
}

ast::Document one(ast::Block b) {
  ast::Document doc;
  doc.blocks.push_back(std::move(b));
  return doc;
}

ast::Cell text_cell(std::string text) {
  ast::Cell c;
  ast::Inlines inl;
  inl.push_back(ast::Str{std::move(text)});
  c.blocks.push_back(ast::Plain{std::move(inl)});
  return c;
}

// `form` 0 simple, 1 multiline (a relative width), 2 grid (a foot row).
ast::Document table(std::size_t rows, int form) {
  ast::Table t;
  for (int j = 0; j < 3; ++j)
    t.col_specs.push_back({ast::Alignment::AlignLeft,
                           form == 1 ? ast::ColWidth{0.3} : ast::ColWidth{}});
  // The body must exist before the loop indexes bodies[0]; with no rows it stays in place, empty.
  t.bodies.emplace_back();
  for (std::size_t r = 0; r < rows; ++r) {
    ast::Row row;
    for (int j = 0; j < 3; ++j) row.cells.push_back(text_cell("cell " + std::to_string(r)));
    t.bodies[0].body.push_back(std::move(row));
  }
  if (form == 2) {
    ast::Row row;
    // One cell against three column specs: the foot row is shorter than the body rows.
    row.cells.push_back(text_cell("foot"));
    t.foot.rows.push_back(std::move(row));
  }
  return one(ast::TableBlock{std::move(t)});
}

// `make` is a plain function pointer, so only lambdas without captures fit; an entry that leaves
// out `wrap` gets Auto.
struct Input {
  const char* name;
  std::size_t base;
  ast::Document (*make)(std::size_t n);
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
};

const Input kInputs[] = {
    {"paragraph, wrap auto", 20'000, [](std::size_t n) { return one(ast::Para{words(n)}); }},
    {"paragraph, wrap none", 20'000, [](std::size_t n) { return one(ast::Para{words(n)}); },
     velto_core::WrapMode::None},
    {"paragraph, wrap preserve", 20'000, [](std::size_t n) { return one(ast::Para{words(n)}); },
     velto_core::WrapMode::Preserve},
    {"bullet list", 2'000,
     [](std::size_t n) {
       ast::BulletList list;
       for (std::size_t i = 0; i < n; ++i) {
         ast::Blocks item;
         // Eight words an item keeps each item the same size, so only the item count grows: 2,000
         // items hold 16,000 words.
         item.push_back(ast::Plain{words(8)});
         list.items.push_back(std::move(item));
       }
       return one(std::move(list));
     }},
    {"simple table", 1'000, [](std::size_t n) { return table(n, 0); }},
    {"multiline table", 1'000, [](std::size_t n) { return table(n, 1); }},
    {"grid table", 1'000, [](std::size_t n) { return table(n, 2); }},
    // Past a few thousand levels the indentation spends the budget.
    {"nested quotes", 500,
     [](std::size_t n) {
       // Builds from the inside out: the innermost paragraph comes first, and each turn puts a
       // quote around all that exists so far. n = 500 gives 500 quotes and 501 paragraphs.
       ast::Block b = ast::Para{words(3)};
       for (std::size_t i = 0; i < n; ++i) {
         ast::BlockQuote q;
         q.content.push_back(ast::Para{words(3)});
         // Moved, because copying the subtree at every level would make the setup quadratic in the
         // depth.
         q.content.push_back(std::move(b));
         b = ast::Block(std::move(q));
       }
       return one(std::move(b));
     }},
};

}  // namespace

int main() {
  // Unbuffered, so each figure shows as soon as it is measured, even in the middle of a row.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const velto_writers::plain::PlainWriter writer;
  std::printf("%-26s %10s %10s %10s\n", "input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const Input& in : kInputs) {
    std::printf("%-26s", in.name);
    velto_core::WriterOptions options;
    options.wrap = in.wrap;
    for (std::size_t scale : {in.base, in.base * 10, in.base * 100}) {
      // Built before the clock starts, so making the input is not part of the time.
      const ast::Document doc = in.make(scale);
      const auto t0 = std::chrono::steady_clock::now();
      { auto out = writer.write(doc, options); }
      // The block above has already closed, so the time includes destroying the output, but not
      // the document, which lives to the end of the turn.
      std::printf(" %10.1f",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("\n");
  }
  return 0;
}
