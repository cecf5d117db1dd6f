// Scaling of the Markdown writers on hostile documents: each shape at 1x,
// 10x and 100x its unit, written by one dialect per process so the peak
// resident size belongs to that one write.
//
//     markdown_writers_scaling DIALECT SHAPE SCALE
//
// prints "milliseconds peak-KiB outcome".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "velto-writers/src/commonmark/commonmark.hpp"
#include "velto-writers/src/markdown/markdown.hpp"

namespace ast = velto_ast::ast;
namespace md = velto_writers::markdown;

namespace {

// The whole string becomes a single Str, spaces included: "note 5" is one inline, not two words
// around a Space.
ast::Inlines one(std::string s) {
  ast::Inlines l;
  l.push_back(ast::Str{std::move(s)});
  return l;
}

ast::Document single(ast::Block b) {
  ast::Document doc;
  doc.blocks.push_back(std::move(b));
  return doc;
}

// Builds from the inside out in a loop: the paragraph "x" is moved into a one-element list, and
// `wrap` takes that list and returns the next outer block. Depth 2 with quotes gives a quote
// holding a quote holding the paragraph; depth 0 gives the bare paragraph. `b` is assigned again
// right after it is moved from, so each pass starts with a valid block.
template <class Wrap>
ast::Document nested(std::size_t depth, Wrap wrap) {
  ast::Block b = ast::Para{one("x")};
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Blocks inner;
    inner.push_back(std::move(b));
    b = wrap(std::move(inner));
  }
  return single(std::move(b));
}

// Each shape multiplies its own base count by `scale`, so times compare between scales of one
// shape, not between shapes. An unknown shape ends the process here.
ast::Document make(const std::string& shape, std::size_t scale) {
  if (shape == "quotes")
    return nested(1000 * scale, [](ast::Blocks b) { return ast::Block(ast::BlockQuote{std::move(b)}); });
  if (shape == "lists")
    return nested(1000 * scale, [](ast::Blocks b) {
      ast::BulletList l;
      l.items.push_back(std::move(b));
      return ast::Block(std::move(l));
    });
  if (shape == "divs")
    return nested(1000 * scale, [](ast::Blocks b) {
      return ast::Block(ast::Div{ast::make_attr("", {"c"}), std::move(b)});
    });
  if (shape == "specials") {
    std::string s;
    // Sixteen punctuation characters per round, 160,000 at scale 1, with no space between them, so
    // the text is one unbroken word.
    for (std::size_t i = 0; i < 10'000 * scale; ++i) s += "!#$&*<>@[\\]^_`|~";
    return single(ast::Para{one(std::move(s))});
  }
  if (shape == "backticks") {
    // Code whose lines open with ever longer backtick runs, and inline code
    // holding runs of its own.
    std::string code;
    ast::Inlines inl;
    // Run lengths go from 1 to 200 and start over: i = 199 gives 200 backticks, i = 200 gives 1
    // again. The cap keeps the total size proportional to the scale; runs that kept growing would
    // make it quadratic.
    for (std::size_t i = 0; i < 1000 * scale; ++i) {
      code += std::string(i % 200 + 1, '`') + " line\n";
      // In Markdown a code span ends at a run as long as its opening one, so the delimiter must
      // differ in length from the run inside. The Space keeps neighbouring spans apart.
      inl.push_back(ast::Code{ast::Attr{}, std::string(i % 200 + 1, '`') + "x"});
      inl.push_back(ast::Space{});
    }
    ast::Document doc;
    doc.blocks.push_back(ast::CodeBlock{ast::make_attr("", {"c"}), std::move(code)});
    doc.blocks.push_back(ast::Para{std::move(inl)});
    return doc;
  }
  if (shape == "notes") {
    ast::Inlines inl;
    // Each note holds its own numbered paragraph, so the writer has as many separate note bodies
    // to place as there are references.
    for (std::size_t i = 0; i < 10'000 * scale; ++i) {
      ast::Blocks b;
      b.push_back(ast::Para{one("note " + std::to_string(i))});
      inl.push_back(ast::Note{std::move(b)});
      inl.push_back(ast::Space{});
    }
    return single(ast::Para{std::move(inl)});
  }
  if (shape == "rows" || shape == "wide" || shape == "gridcells") {
    // Tables: 1,000 rows of two cells, one row of 100 cells, or 100 rows
    // whose cells hold a small grid table (two paragraphs in a cell), each
    // times the scale.
    auto cell_of = [](ast::Blocks b) {
      ast::Cell c;
      c.blocks = std::move(b);
      return c;
    };
    auto para_cell = [&](std::string t) {
      ast::Blocks b;
      b.push_back(ast::Plain{one(std::move(t))});
      return cell_of(std::move(b));
    };
    // Fills one body and no header rows. `cols` must equal the number of cells the caller puts in
    // each row: 2 for "rows" and "gridcells", 1 for the inner tables, and the full cell count for
    // "wide".
    auto make_table = [](std::size_t cols, std::vector<ast::Row> rows) {
      ast::Table t;
      t.col_specs.resize(cols);
      t.bodies.emplace_back();
      t.bodies[0].body = std::move(rows);
      return t;
    };
    std::vector<ast::Row> rows;
    std::size_t cols = 2;
    if (shape == "rows") {
      for (std::size_t i = 0; i < 1000 * scale; ++i) {
        ast::Row r;
        r.cells.push_back(para_cell(std::to_string(i)));
        r.cells.push_back(para_cell("cell"));
        rows.push_back(std::move(r));
      }
    } else if (shape == "wide") {
      // Here the scale widens the table instead of lengthening it: scale 10 is one row of 1,000
      // cells.
      cols = 100 * scale;
      ast::Row r;
      for (std::size_t i = 0; i < cols; ++i) r.cells.push_back(para_cell("c" + std::to_string(i)));
      rows.push_back(std::move(r));
    } else {
      // Each outer row pairs a cell holding a one-cell table with a plain numbered cell. The two
      // paragraphs are moved into the inner cell, that table into `holder`, and `holder` into the
      // outer cell, so nothing is copied on the way out.
      for (std::size_t i = 0; i < 100 * scale; ++i) {
        ast::Blocks two;
        two.push_back(ast::Para{one("a")});
        two.push_back(ast::Para{one("b")});
        std::vector<ast::Row> inner_rows(1);
        inner_rows[0].cells.push_back(cell_of(std::move(two)));
        ast::Blocks holder;
        holder.push_back(ast::TableBlock{make_table(1, std::move(inner_rows))});
        ast::Row r;
        r.cells.push_back(cell_of(std::move(holder)));
        r.cells.push_back(para_cell(std::to_string(i)));
        rows.push_back(std::move(r));
      }
    }
    return single(ast::TableBlock{make_table(cols, std::move(rows))});
  }
  // One word of 100,000 letters per unit of scale, with no place to break a line.
  if (shape == "longword") return single(ast::Para{one(std::string(100'000 * scale, 'w'))});
  std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
  std::exit(2);
}

// Maps the dialect argument to a writer that the caller owns through the base class. The match is
// exact, and an unknown name exits with status 2.
std::unique_ptr<velto_core::Writer> writer(const std::string& name) {
  if (name == "markdown") return std::make_unique<md::MarkdownWriter>();
  if (name == "gfm") return std::make_unique<md::GfmWriter>();
  if (name == "commonmark_x") return std::make_unique<md::CommonmarkXWriter>();
  if (name == "markdown_strict") return std::make_unique<md::MarkdownStrictWriter>();
  if (name == "markdown_github") return std::make_unique<md::MarkdownGithubWriter>();
  if (name == "markdown_phpextra") return std::make_unique<md::MarkdownPhpextraWriter>();
  if (name == "markdown_mmd") return std::make_unique<md::MarkdownMmdWriter>();
  if (name == "commonmark")
    return std::make_unique<velto_writers::commonmark::CommonmarkWriter>();
  std::fprintf(stderr, "unknown dialect %s\n", name.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIALECT SHAPE SCALE\n", argv[0]);
    return 2;
  }
  // The writer is chosen first, so a wrong dialect is reported before a large document is built.
  auto w = writer(argv[1]);
  ast::Document doc = make(argv[2], std::strtoul(argv[3], nullptr, 10));
  auto t0 = std::chrono::steady_clock::now();
  auto out = w->write(doc, velto_core::WriterOptions{});
  auto t1 = std::chrono::steady_clock::now();
  // The peak covers the whole life of the process, so it includes the document built above as well
  // as the write. It is read before the result line is formatted.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // A write that gives no result prints "budget" where the output size would stand, and the exit
  // status is still 0; a script has to read the third field to tell the two apart.
  std::printf("%.1f %ld %s\n", std::chrono::duration<double, std::milli>(t1 - t0).count(),
              usage.ru_maxrss, out ? std::to_string(out->size()).c_str() : "budget");
  return 0;
}
