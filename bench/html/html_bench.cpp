// Markdown (or another reader's input; "markdown" by default) to HTML5
// (or another writer) through the pipeline (when the Markdown reader is
// registered), and the HTML5 writer alone on a built document of about the
// same size.  Prints the best of several runs as MB/s: of Markdown input
// for the pipeline, of HTML output for the writer alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/html/input.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto/src/convert.hpp"

namespace ast = velto_ast::ast;
using clock_type = std::chrono::steady_clock;

namespace {

ast::Inlines sentence(int seed) {
  static const char* words[] = {"Install", "the", "library", "with", "one", "command,", "then",
                                "read", "the", "guide", "for", "details", "and", "examples."};
  ast::Inlines out;
  for (int i = 0; i < 14; ++i) {
    if (i) out.push_back(ast::Space{});
    ast::Inline w = ast::Str{words[(i + seed) % 14]};
    if (i == 3) {
      ast::Inlines c;
      c.push_back(std::move(w));
      w = ast::Emph{std::move(c)};
    } else if (i == 7) {
      ast::Inlines c;
      c.push_back(std::move(w));
      w = ast::Link{ast::Attr{}, std::move(c), ast::Target{"https://example.org/guide", ""}};
    } else if (i == 10) {
      w = ast::Code{ast::Attr{}, "make install"};
    }
    out.push_back(std::move(w));
  }
  return out;
}

// A README-like section: a heading, paragraphs, a list and a code block.
ast::Document built_document(std::size_t min_text_bytes, std::size_t& text_bytes) {
  ast::Document doc;
  text_bytes = 0;
  for (int n = 0; text_bytes < min_text_bytes; ++n) {
    doc.blocks.push_back(ast::Header{2, ast::Attr{"section-" + std::to_string(n), {}, {}},
                                     sentence(n)});
    for (int p = 0; p < 3; ++p) doc.blocks.push_back(ast::Para{sentence(n + p)});
    std::vector<ast::Blocks> items(4);
    for (auto& item : items) item.push_back(ast::Plain{sentence(n)});
    doc.blocks.push_back(ast::BulletList{std::move(items)});
    doc.blocks.push_back(ast::CodeBlock{ast::Attr{"", {"sh"}, {}},
                                        "./configure --prefix=/usr\nmake && make install\n"});
    text_bytes += 7 * 85 + 50;  // about the Markdown source of one section
  }
  return doc;
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: html_bench MARKDOWN_FILE|--writer-only [RUNS [FROM [TO [OUT_FILE]]]]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string arg = argv[1];
  if (arg == "--writer-only") {
    std::size_t bytes = 0;
    ast::Document doc = built_document(10'000'000, bytes);
    std::size_t out_size = 0;
    double s = best_seconds(runs, [&] {
      out_size = velto_writers::html::render_with_flavor(doc.blocks, velto_writers::html::HtmlFlavor::Html5,
                                                         velto_core::WrapMode::Auto, 72, false, nullptr)
                     .size();
    });
    std::printf("writer_mb_s %.1f\nwriter_output_mb %.1f\n", out_size / s / 1e6, out_size / 1e6);
    return 0;
  }
  const std::string text = velto_bench::read_file(arg);
  const std::string from = argc > 3 ? argv[3] : "markdown";
  const std::string to = argc > 4 ? argv[4] : "html5";
  auto first = velto::convert(from, to, velto_core::as_bytes(text), {}, {});
  if (!first) {
    std::printf("unavailable %s\n", first.error().message().c_str());
    return 0;
  }
  double s = best_seconds(runs, [&] {
    auto out = velto::convert(from, to, velto_core::as_bytes(text), {}, {});
    if (!out) std::abort();
  });
  std::printf("convert_mb_s %.1f\n", text.size() / s / 1e6);
  if (argc > 5) {
    std::ofstream out(argv[5], std::ios::binary);
    const auto& o = *first;
    if (const auto* t = std::get_if<std::string>(&o)) out << *t;
  }
  return 0;
}
