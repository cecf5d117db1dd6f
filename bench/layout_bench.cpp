// Times line filling and grid-table drawing at doubling input sizes; the
// per-unit time should stay flat if both are linear.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/table_layout.hpp"
#include "velto-writers/src/grid/grid.hpp"

namespace fill = velto_writers::common::fill;
namespace grid = velto_writers::grid;

namespace {

// Both benchmarks take their start time after building the main input and call this before
// printing, so neither that setup nor the output is counted.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Cycles through eight words with one space between them until the byte target is reached, then
// fills them at width 72. Three of the words hold multi-byte characters, among them wide and
// combining ones, so byte length and display width differ.
void bench_fill(std::size_t bytes) {
  static const char* const kWords[] = {"lorem", "ipsum", "\xE4\xB8\xAD\xE6\x96\x87", "dolor",
                                       "e\xCC\x81t\xC3\xA9", "sit", "amet,", "\xF0\x9F\x91\x8D"};
  std::vector<fill::Piece> pieces;
  std::size_t size = 0;
  for (std::size_t i = 0; size < bytes; ++i) {
    if (i > 0) pieces.push_back(fill::Piece{fill::Piece::Space{}});
    pieces.push_back(fill::Piece::text(kWords[i % 8]));
    // Counts the word's bytes plus one for a space, so "lorem" adds 6. The total can pass the
    // target by part of a word, and the time per byte is taken from this total.
    size += std::string_view(kWords[i % 8]).size() + 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  std::string out = fill::fill_offset(pieces, 72, 0, velto_core::WrapMode::Auto);
  double s = seconds_since(t0);
  std::printf("fill   %9zu bytes  %8.3f ms  %6.2f ns/byte\n", size, s * 1e3, s * 1e9 / size);
}

// Draws two tables with the same number of body rows, one as a grid and one through the multiline
// layout, and reports a single time for both. The printed byte count is that of the grid alone.
void bench_table(std::size_t rows) {
  const std::vector<velto_ast::ast::Alignment> aligns{velto_ast::ast::Alignment::AlignLeft,
                                                      velto_ast::ast::Alignment::AlignRight,
                                                      velto_ast::ast::Alignment::AlignCenter};
  grid::GridTable t{{12, 10, 22}, {}, {}, {}, aligns};
  t.head.push_back(grid::GridRow{{{{"name"}, 1, 1}, {{"count"}, 1, 1}, {{"note"}, 1, 1}}});
  for (std::size_t r = 0; r < rows; ++r) {
    grid::GridRow row;
    row.cells.push_back({{"row " + std::to_string(r)}, r % 7 == 0 ? 2 : 1, 1});
    row.cells.push_back({{std::to_string(r * 31)}, 1, 1});
    row.cells.push_back({{"some text", "\xE4\xB8\xAD\xE6\x96\x87 line"}, 1, r % 5 == 0 ? 2 : 1});
    t.body.push_back(std::move(row));
  }
  auto t0 = std::chrono::steady_clock::now();
  std::string out = grid::render(t);
  std::vector<std::size_t> widths{10, 8, 20};
  // This second body is built after the clock has started, so its construction is part of the time
  // per row.
  std::vector<std::vector<velto_writers::common::table_layout::CellPieces>> body(rows);
  for (auto& row : body)
    for (int c = 0; c < 3; ++c) row.push_back({fill::Piece::text("cell"), fill::Piece{fill::Piece::Space{}}, fill::Piece::text("text")});
  std::vector<std::string> multi;
  velto_writers::common::table_layout::extend_multiline_body(multi, body, widths, aligns);
  double s = seconds_since(t0);
  std::printf("table  %9zu rows   %8.3f ms  %6.2f us/row  (%zu bytes of grid)\n", rows, s * 1e3,
              s * 1e6 / rows, out.size());
}

}  // namespace

int main() {
  // The shift turns megabytes into bytes: 1 becomes 1,048,576 and 10 becomes 10,485,760.
  for (std::size_t mb : {1, 2, 5, 10}) bench_fill(mb << 20);
  for (std::size_t rows : {1250, 2500, 5000, 10000, 20000}) bench_table(rows);
}
