// The DocBook writer beside the HTML5 writer on one document, and its
// scaling run on deep documents and long runs of headers.
//   docbook_writer_bench MARKDOWN_FILE WRITER RUNS   WRITER: docbook, html5 or none;
//                                                   prints write_mb_s and output_bytes
//   docbook_writer_bench --scaling                   one line per shape and size
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

#include "velto-core/src/bytes.hpp"
#include "velto-writers/src/docbook/docbook.hpp"
#include "velto-writers/src/html/html.hpp"
#include "velto/src/convert.hpp"

namespace ast = velto_ast::ast;
using clock_type = std::chrono::steady_clock;

namespace {

// The steady clock can't jump when the system time is changed, so the difference is never
// negative. Whatever `f` destroys before it returns is part of the time.
double seconds_of(const std::function<void()>& f) {
  auto t0 = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The innermost content of the nested shapes, kept to one character so that nearly all of the
// output comes from the wrapping.
ast::Blocks plain_x() {
  ast::Blocks b;
  ast::Inlines x;
  x.push_back(ast::Str{"x"});
  b.push_back(ast::Plain{std::move(x)});
  return b;
}

// Builds from the inside out in a loop: each round moves the tree so far into one more wrapper, so
// building needs no recursion and copies no subtree. With the quote wrapper and depth 2 the result
// is a quote in a quote around "x"; depth 0 gives the bare text.
ast::Document deep(std::size_t depth, const std::function<ast::Block(ast::Blocks)>& wrap) {
  ast::Blocks inner = plain_x();
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Block b = wrap(std::move(inner));
    // `inner` was moved from, so it gets a fresh empty list; the new level then holds exactly the
    // one block pushed next.
    inner = ast::Blocks();
    inner.push_back(std::move(b));
  }
  ast::Document doc;
  doc.blocks = std::move(inner);
  return doc;
}

// The inline counterpart of `deep`: the whole chain of emphasis sits in a single Plain block.
ast::Document deep_emphasis(std::size_t depth) {
  ast::Inlines inner;
  inner.push_back(ast::Str{"x"});
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(inner)});
    inner = std::move(outer);
  }
  ast::Document doc;
  doc.blocks.push_back(ast::Plain{std::move(inner)});
  return doc;
}

// One column, one body, one row and one cell, so each level of nesting adds a single path down to
// `b`.
ast::Block table(ast::Blocks b) {
  ast::Table t;
  t.col_specs.push_back(ast::ColSpec{});
  ast::Cell cell;
  cell.blocks = std::move(b);
  ast::Row row;
  row.cells.push_back(std::move(cell));
  ast::TableBody body;
  body.body.push_back(std::move(row));
  t.bodies.push_back(std::move(body));
  return ast::TableBlock{std::move(t)};
}

// `count` headers, each followed by a paragraph; levels rise by one from 1,
// or cycle through 1 to 6.
ast::Document headers(std::size_t count, bool rising) {
  ast::Document doc;
  for (std::size_t i = 0; i < count; ++i) {
    // Rising levels are not capped at 6: index 7 gives level 8, while the cycle gives 7 % 6 + 1 =
    // 2.
    auto level = static_cast<std::int64_t>(rising ? i + 1 : i % 6 + 1);
    ast::Inlines title;
    title.push_back(ast::Str{"Heading"});
    // The index makes each identifier distinct: h0, h1 and so on.
    doc.blocks.push_back(ast::Header{level, ast::make_attr("h" + std::to_string(i)), std::move(title)});
    ast::Inlines body;
    body.push_back(ast::Str{"x"});
    doc.blocks.push_back(ast::Para{std::move(body)});
  }
  return doc;
}

void scaling() {
  using Wrap = std::function<ast::Block(ast::Blocks)>;
  const std::pair<const char*, Wrap> shapes[] = {
      {"quotes", [](ast::Blocks b) { return ast::Block(ast::BlockQuote{std::move(b)}); }},
      {"list items",
       [](ast::Blocks b) {
         ast::BulletList l;
         l.items.push_back(std::move(b));
         return ast::Block(std::move(l));
       }},
      {"notes",
       [](ast::Blocks b) {
         // A note is an inline, so it needs a Plain around it to count as the block that `deep`
         // expects.
         ast::Inlines in;
         in.push_back(ast::Note{std::move(b)});
         return ast::Block(ast::Plain{std::move(in)});
       }},
      {"divisions", [](ast::Blocks b) { return ast::Block(ast::Div{ast::make_attr(), std::move(b)}); }},
      {"admonitions", [](ast::Blocks b) { return ast::Block(ast::Div{ast::make_attr("", {"note"}), std::move(b)}); }},
      {"figures",
       [](ast::Blocks b) { return ast::Block(ast::Figure{ast::make_attr(), ast::Caption{}, std::move(b)}); }},
      {"tables", [](ast::Blocks b) { return table(std::move(b)); }},
  };
  velto_writers::docbook::DocbookWriter writer;
  // The document is built before the call and stays out of the time. A write that fails still gets
  // its row, with a message in place of the size.
  auto run = [&](const char* shape, std::size_t n, const ast::Document& doc) {
    std::string result;
    double s = seconds_of([&] {
      auto out = writer.write(doc, velto_core::WriterOptions{});
      result = out ? std::to_string(out->size()) + " bytes" : "budget error";
    });
    std::printf("%-28s %9zu %8.3f s  %s\n", shape, n, s, result.c_str());
    // Rows show up at once even when the output goes to a pipe, and those already printed survive
    // if a later, deeper shape ends the process.
    std::fflush(stdout);
  };
  // Each size is ten times the last, so linear cost shows as about ten times the seconds and
  // quadratic cost as about a hundred.
  for (std::size_t n : {10'000u, 100'000u, 1'000'000u}) {
    for (const auto& [name, wrap] : shapes) run(name, n, deep(n, wrap));
    run("emphasis", n, deep_emphasis(n));
  }
  for (std::size_t n : {1'000u, 10'000u, 100'000u}) {
    run("headers, rising levels", n, headers(n, true));
    run("headers, levels 1 to 6", n, headers(n, false));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--scaling") {
    scaling();
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MARKDOWN_FILE docbook|html5|none RUNS | --scaling\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  // Parsed once, before any timing; each run writes this same document.
  auto read = velto::read_document("markdown", velto_core::as_bytes(text), velto_core::ReaderOptions{});
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().message().c_str());
    return 1;
  }
  std::string_view which = argv[2];
  if (which == "none") return 0;
  velto_writers::docbook::DocbookWriter docbook;
  velto_writers::html::HtmlWriter html;
  // The two writers have different types, so the cast gives both branches the common base; the
  // reference binds to the existing object without a copy.
  const velto_core::Writer& writer = which == "docbook" ? static_cast<const velto_core::Writer&>(docbook) : html;
  // `atoi` gives 0 for text that is not a number, and the lower bound turns that into one run.
  int runs = std::max(1, std::atoi(argv[3]));
  double best = 1e30;
  std::size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    best = std::min(best, seconds_of([&] {
      auto out = writer.write(read->document, velto_core::WriterOptions{});
      bytes = out ? out->size() : 0;
    }));
  }
  // The rate is per megabyte of Markdown read, not of output, so writers with outputs of different
  // lengths compare directly: 5,000,000 bytes at a best of 0.05 s print 100.00.
  std::printf("write_mb_s %.2f\noutput_bytes %zu\n", static_cast<double>(text.size()) / 1e6 / best, bytes);
  return 0;
}
