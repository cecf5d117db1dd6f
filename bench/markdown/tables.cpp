// Times the Markdown reader on large tables at 1x, 10x and 100x size; a
// ratio near 10 between steps means linear time.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/mod.hpp"

namespace {

using velto_core::Extension;

// The second line is the delimiter row that makes the first one a header: plain dashes, colons on
// both sides to centre, a colon on the right to align right. Body rows number themselves, so row 0
// reads "cell 0 | *x* | `y`", and the markup makes the inline parser work in the cells too.
std::string pipe_table(std::size_t rows) {
  std::string s = "a | b | c\n--|:-:|--:\n";
  for (std::size_t i = 0; i < rows; ++i) s += "cell " + std::to_string(i) + " | *x* | `y`\n";
  return s;
}

// `width` columns of 3 characters, `rows` body rows under a header.
std::string grid_table(std::size_t width, std::size_t rows) {
  // The three line kinds are built once and reused for each row. Width 2 gives "+---+---+",
  // "+===+===+" and "| x | x |"; the bars of a content line must stand under the plus signs of the
  // borders, so the three pieces added per column keep equal length.
  std::string border = "+", eq = "+", line = "|";
  for (std::size_t i = 0; i < width; ++i) {
    border += "---+";
    eq += "===+";
    line += " x |";
  }
  std::string s = border + "\n" + line + "\n" + eq + "\n";
  for (std::size_t r = 0; r < rows; ++r) s += line + "\n" + border + "\n";
  return s;
}

// The second dash group starts at offset 9, and so do "Two", "b" and "d"; changing the padding
// would move text into the wrong column. Each row spans two lines, and the blank line after it is
// what separates it from the next.
std::string multiline_table(std::size_t rows) {
  std::string s = "-------- --------\nHead     Two\n-------- --------\n";
  for (std::size_t i = 0; i < rows; ++i) s += "a        b\nc        d\n\n";
  return s + "-------- --------\n";
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Inputs where tables fail or end early and feed their lines back, each at
// 200 / 2,000 / 20,000 units.
struct Refeed {
  const char* name;
  std::string (*make)(std::size_t);
};
// The divisors keep each input near n lines whatever its unit: with n = 200 the three-line unit is
// repeated 200 / 3 = 66 times, 198 lines in all. This keeps the rows of the output comparable.
const Refeed kRefeeds[] = {
    {"\"--\" lines", [](std::size_t n) { return repeat("--\n", n); }},
    {"\"--\", \"b\", \"--\" tables", [](std::size_t n) { return repeat("--\nb\n--\n", n / 3); }},
    {"\"a\", \"-- --\" pairs", [](std::size_t n) { return repeat("a\n-- --\n", n / 2); }},
    {"\"--\" lines, then \"--\" and blank", [](std::size_t n) {
       // n / 2 bare lines and n / 4 pairs of a dash line and a blank: 100 + 2 * 50 = 200 lines for
       // n = 200.
       return repeat("--\n", n / 2) + repeat("--\n\n", n / 4);
     }},
    {"\"--\" lines in a block quote", [](std::size_t n) { return repeat("> --\n", n); }},
    {"\"+-+\" lines", [](std::size_t n) { return repeat("+-+\n", n); }},
    {"\"+-+\" and \"|-|\"", [](std::size_t n) { return repeat("+-+\n|-|\n", n / 2); }},
    {"\"|-|\" lines", [](std::size_t n) { return repeat("|-|\n", n); }},
    {"\": caption\" and \"--\"", [](std::size_t n) { return repeat(": caption\n--\n", n / 2); }},
    {"pipe table and \": caption\"", [](std::size_t n) {
       return repeat("a | b\n--|--\n: c\n", n / 3);
     }},
};

// The caller has already built the text, so only the read is timed. The elapsed time is fixed
// before the result is tested or destroyed. A failed read gives -1.0, which shows up in the table
// in place of a time.
double time_ms(const std::string& text, const velto_core::ReaderOptions& options) {
  velto_readers::commonmark::CommonmarkReader reader;
  auto start = std::chrono::steady_clock::now();
  auto doc = reader.read(text, options);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return doc ? ms : -1.0;
}

}  // namespace

int main() {
  velto_core::ReaderOptions options;
  for (auto e : {Extension::PipeTables, Extension::GridTables, Extension::MultilineTables,
                 Extension::SimpleTables, Extension::TableCaptions})
    options.extensions.set(e);
  std::printf("%-40s %10s %10s %10s\n", "input", "1x (ms)", "10x (ms)", "100x (ms)");
  std::printf("%-40s", "pipe table, 100 / 1,000 / 10,000 rows");
  for (std::size_t n : {100u, 1'000u, 10'000u}) std::printf(" %10.1f", time_ms(pipe_table(n), options));
  std::printf("\n%-40s", "grid table 200 columns, 2 / 20 / 200 rows");
  // Three header lines and two lines per row make 7, 43 and 403 lines, so linear work shows steps
  // of about 6 and 9 here rather than 10.
  for (std::size_t n : {2u, 20u, 200u}) std::printf(" %10.1f", time_ms(grid_table(200, n), options));
  std::printf("\n%-40s", "grid table 20 rows, 2 / 20 / 200 columns");
  for (std::size_t n : {2u, 20u, 200u}) std::printf(" %10.1f", time_ms(grid_table(n, 20), options));
  std::printf("\n%-40s", "multiline table, 100 / 1,000 / 10,000 rows");
  for (std::size_t n : {100u, 1'000u, 10'000u})
    std::printf(" %10.1f", time_ms(multiline_table(n), options));
  // Each row begins with the newline that ends the one before, which is why a last newline follows
  // the loop.
  for (const Refeed& r : kRefeeds) {
    std::printf("\n%-40s", r.name);
    for (std::size_t n : {200u, 2'000u, 20'000u}) std::printf(" %10.1f", time_ms(r.make(n), options));
  }
  std::printf("\n");
}
