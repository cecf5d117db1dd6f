// Markdown to LaTeX through the pipeline, and the scaling run of the LaTeX
// writer on deep and long documents.
//   latex_writer_bench MARKDOWN_FILE [RUNS]   prints convert_mb_s
//   latex_writer_bench --scaling              prints one line per shape and size
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "velto-writers/src/beamer/beamer.hpp"
#include "velto-writers/src/latex/latex.hpp"
#include "velto/src/convert.hpp"

namespace ast = velto_ast::ast;
using clock_type = std::chrono::steady_clock;

namespace {

// Calls f the given number of times and returns the shortest wall time in seconds. Results leave f
// through its captures, and whatever f creates locally is also destroyed inside the measured span.
// With zero runs f is never called and the starting value 1e30 comes back.
template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clock_type::now();
    f();
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  return best;
}

// Builds from the innermost paragraph outwards with a loop, so that even a million levels need no
// recursion here. The wrap function takes ownership of the list so far and returns the one block
// that holds it; depth 2 with quote gives a quote in a quote around "x".
ast::Document deep(std::size_t depth, ast::Block (*wrap)(ast::Blocks)) {
  ast::Blocks inner;
  inner.push_back(ast::Plain{{ast::Str{"x"}}});
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Block b = wrap(std::move(inner));
    // The list has just been moved from, so it is replaced by an empty one before the new block
    // goes in; each level then holds exactly one block.
    inner = ast::Blocks();
    inner.push_back(std::move(b));
  }
  ast::Document doc;
  doc.blocks = std::move(inner);
  return doc;
}

// The wrappers from here to table share one signature, so that scaling can keep them as plain
// function pointers and hand them to deep.
ast::Block quote(ast::Blocks b) { return ast::BlockQuote{std::move(b)}; }
ast::Block division(ast::Blocks b) { return ast::Div{ast::make_attr("d"), std::move(b)}; }
ast::Block bullets(ast::Blocks b) {
  ast::BulletList list;
  list.items.push_back(std::move(b));
  return list;
}
// A note is an inline, so it needs a paragraph around it to stand as a block; each level therefore
// adds two nested nodes to the tree.
ast::Block note(ast::Blocks b) {
  ast::Inlines inlines;
  inlines.push_back(ast::Note{std::move(b)});
  return ast::Para{std::move(inlines)};
}
// One column, one row and one cell, with the nested blocks inside that cell, so each level passes
// through a table, a body, a row and a cell.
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

ast::Blocks plain(const char* text) {
  ast::Blocks b;
  b.push_back(ast::Plain{{ast::Str{text}}});
  return b;
}

// One table of `rows` rows of three cells, one spanning two rows.
ast::Document long_table(std::size_t rows) {
  ast::Table t;
  for (int c = 0; c < 3; ++c) t.col_specs.push_back(ast::ColSpec{ast::Alignment::AlignLeft, {}});
  ast::TableBody body;
  for (std::size_t r = 0; r < rows; ++r) {
    ast::Row row;
    for (int c = 0; c < 3; ++c) {
      ast::Cell cell;
      cell.blocks = plain("cell text");
      // An even row's first cell also covers the row below, so the odd row leaves that cell out:
      // row 0 gets three cells, row 1 only two. The row counts used by scaling are all even, so
      // the last span ends inside the table.
      if (c == 0 && r % 2 == 0) cell.row_span = 2;
      if (c == 0 && r % 2 == 1) continue;
      row.cells.push_back(std::move(cell));
    }
    body.body.push_back(std::move(row));
  }
  t.bodies.push_back(std::move(body));
  ast::Document doc;
  doc.blocks.push_back(ast::TableBlock{std::move(t)});
  return doc;
}

// `frames` titled frames of a paragraph and a list each.
ast::Document show(std::size_t frames) {
  ast::Document doc;
  for (std::size_t f = 0; f < frames; ++f) {
    // The number in the identifier keeps it distinct for each frame: f0, f1 and so on.
    doc.blocks.push_back(ast::Header{2, ast::Attr{"f" + std::to_string(f), {}, {}}, {ast::Str{"Frame"}}});
    doc.blocks.push_back(ast::Para{{ast::Str{"Some"}, ast::Space{}, ast::Str{"text."}}});
    ast::BulletList list;
    list.items.push_back(plain("item"));
    list.items.push_back(plain("item"));
    doc.blocks.push_back(std::move(list));
  }
  return doc;
}

// Emphasis is an inline and cannot go through deep, which nests blocks. The nesting is built in
// the same inside-out way, and a single paragraph then holds all of it.
ast::Document deep_emphasis(std::size_t depth) {
  ast::Inlines inner{ast::Str{"x"}};
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(inner)});
    inner = std::move(outer);
  }
  ast::Document doc;
  doc.blocks.push_back(ast::Para{std::move(inner)});
  return doc;
}

// Runs the nested shapes first, then the long flat documents. Sizes double within each series, so
// linear work should take about twice as long from one line of a series to the next.
void scaling() {
  struct Shape {
    const char* name;
    ast::Block (*wrap)(ast::Blocks);  // none: nested emphasis
  };
  const Shape shapes[] = {{"quotes", quote},  {"divisions", division}, {"emphasis", nullptr},
                          {"lists", bullets}, {"notes", note},         {"tables", table}};
  for (const Shape& shape : shapes) {
    for (std::size_t depth : {250'000, 500'000, 1'000'000}) {
      ast::Document doc = shape.wrap ? deep(depth, shape.wrap) : deep_emphasis(depth);
      std::size_t out_size = 0;
      bool failed = false;
      // Deep documents are written once per size. A refused document does not stop the series: its
      // line says "budget" with an output size of 0, and the next size follows.
      double s = best_seconds(1, [&] {
        auto out = velto_writers::latex::LatexWriter().write(doc, {});
        failed = !out;
        out_size = out ? out->size() : 0;
      });
      std::printf("%s %zu %.3f %s %zu\n", shape.name, depth, s, failed ? "budget" : "ok", out_size);
      // Flushed after each size, so that finished measurements are visible while a longer one
      // runs, or if a later one ends the process.
      std::fflush(stdout);
    }
  }
  // The flat documents are built outside the timed call and written three times each, with the
  // same count used for table rows and for frames.
  for (std::size_t n : {2'500, 5'000, 10'000, 20'000}) {
    ast::Document rows = long_table(n);
    std::size_t out_size = 0;
    double s = best_seconds(3, [&] { out_size = velto_writers::latex::LatexWriter().write(rows, {})->size(); });
    std::printf("table-rows %zu %.4f ok %zu\n", n, s, out_size);
    ast::Document frames = show(n);
    s = best_seconds(3, [&] { out_size = velto_writers::beamer::BeamerWriter().write(frames, {})->size(); });
    std::printf("beamer-frames %zu %.4f ok %zu\n", n, s, out_size);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: latex_writer_bench MARKDOWN_FILE|--scaling [RUNS]\n");
    return 2;
  }
  const std::string arg = argv[1];
  if (arg == "--scaling") {
    scaling();
    return 0;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream in(arg, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  std::size_t out_size = 0;
  // The timed span covers the whole conversion, from Markdown text to LaTeX string; the file was
  // read beforehand. A failed conversion aborts, so that no speed is printed for it, and std::get
  // throws if the result holds anything but text.
  double s = best_seconds(runs, [&] {
    auto out = velto::convert("markdown", "latex", velto_core::as_bytes(text), {}, {});
    if (!out) std::abort();
    out_size = std::get<std::string>(*out).size();
  });
  std::printf("convert_mb_s %.1f\noutput_mb %.1f\n", text.size() / s / 1e6, out_size / 1e6);
  return 0;
}
