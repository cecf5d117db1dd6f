// Scaling of the native reader and writer on hostile shapes: each input at
// 1x, 10x and 100x its base size.  Linear work keeps the time per unit flat.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "velto-readers/src/native/native.hpp"
#include "velto-writers/src/native/native.hpp"

namespace {

namespace ast = velto_ast::ast;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct ReaderInput {
  const char* name;
  std::size_t base;
  std::string (*make)(std::size_t n);
};

// The bases differ because the units do: nesting starts at 2,000 levels, flat input at 5,000 or
// 20,000 items. The escapes input strings together numeric and control escapes, the empty escape
// "\&" that keeps a following digit or letter apart from the escape before it, and a gap, a
// backslash pair around white space that adds no character.
const ReaderInput kReaderInputs[] = {
    {"nested BlockQuote [", 2'000,
     [](std::size_t n) { return repeat("BlockQuote [", n) + repeat("]", n); }},
    {"nested Emph [", 2'000,
     [](std::size_t n) { return repeat("Emph [", n) + "Str \"x\"" + repeat("]", n); }},
    {"unclosed BlockQuote [", 2'000, [](std::size_t n) { return repeat("BlockQuote [", n); }},
    {"unclosed [", 20'000, [](std::size_t n) { return repeat("[", n); }},
    {"escapes and gaps", 20'000,
     [](std::size_t n) { return "Str \"" + repeat("\\1234\\&5\\SO\\&H\\^A\\x41\\  \n \\", n) + "\""; }},
    {"flat inline list", 20'000,
     [](std::size_t n) { return "[ Str \"a\"" + repeat(" , Space , Str \"a\"", n) + " ]"; }},
    {"flat metadata map", 5'000,
     [](std::size_t n) {
       // The first entry stands outside the loop so that each later one can begin with its comma.
       std::string s = "Rizozi Meta { unMeta = fromList [ (\"k\", MetaBool True)";
       // Keys repeat after 977 entries: at the base of 5,000 the map gets k0 to k976 about five
       // times over, so duplicate keys are part of the load.
       for (std::size_t i = 0; i < n; ++i) s += " , (\"k" + std::to_string(i % 977) + "\", MetaString \"v\")";
       return s + " ] } []";
     }},
};

struct WriterInput {
  const char* name;
  std::size_t base;
  ast::Document (*make)(std::size_t n);
};

// Wraps a rule in n quotes from the inside out, moving the block built so far into each new quote.
// A loop does it, so building 200,000 levels at 100x needs no deep call stack; n = 0 leaves the
// bare rule.
ast::Document nested_quotes(std::size_t n) {
  ast::Block b = ast::HorizontalRule{};
  for (std::size_t i = 0; i < n; ++i) {
    ast::BlockQuote q;
    q.content.push_back(std::move(b));
    b = ast::Block(std::move(q));
  }
  ast::Document doc;
  doc.blocks.push_back(std::move(b));
  return doc;
}

const WriterInput kWriterInputs[] = {
    // Past a few hundred levels the indentation exhausts the budget; the
    // write stops there and fails.
    {"nested BlockQuote", 2'000, nested_quotes},
    {"wide paragraph", 20'000,
     [](std::size_t n) {
       ast::Inlines inlines;
       // Gives 2n inlines, a word and a space in turn; the accented letter brings text outside
       // ASCII into every word.
       for (std::size_t i = 0; i < n; ++i) {
         inlines.push_back(ast::Str{"w\u00e9rd"});
         inlines.push_back(ast::Space{});
       }
       ast::Document doc;
       doc.blocks.push_back(ast::Para{std::move(inlines)});
       return doc;
     }},
    {"many short blocks", 20'000,
     [](std::size_t n) {
       ast::Document doc;
       // One letter per block, so the cost per block outweighs the cost of text.
       for (std::size_t i = 0; i < n; ++i) {
         ast::Inlines inlines;
         inlines.push_back(ast::Str{"a"});
         doc.blocks.push_back(ast::Plain{std::move(inlines)});
       }
       return doc;
     }},
};

// Reads the clock when called, so whatever the caller does between taking `t0` and this call
// counts.
double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const velto_readers::native::NativeReader reader;
  std::printf("%-24s %10s %10s %10s\n", "reader input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const ReaderInput& in : kReaderInputs) {
    std::printf("%-24s", in.name);
    for (std::size_t scale : {in.base, in.base * 10, in.base * 100}) {
      const std::string text = in.make(scale);
      // The inner braces destroy the document before the clock is read again, so the time covers
      // the read and the freeing of its result. The result is not tested: a read that fails, as on
      // unclosed input, is timed like the others.
      const auto t0 = std::chrono::steady_clock::now();
      { auto doc = reader.read(text, velto_core::ReaderOptions{}); }
      std::printf(" %10.1f", ms_since(t0));
    }
    std::printf("\n");
  }
  const velto_writers::native::NativeWriter writer;
  std::printf("%-24s %10s %10s %10s\n", "writer input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const WriterInput& in : kWriterInputs) {
    std::printf("%-24s", in.name);
    for (std::size_t scale : {in.base, in.base * 10, in.base * 100}) {
      // The document is built before the clock starts and outlives the measurement, so only the
      // write and the freeing of its output are timed.
      const ast::Document doc = in.make(scale);
      const auto t0 = std::chrono::steady_clock::now();
      { auto out = writer.write(doc, velto_core::WriterOptions{}); }
      std::printf(" %10.1f", ms_since(t0));
    }
    std::printf("\n");
  }
  return 0;
}
