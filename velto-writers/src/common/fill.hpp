// Filling words into lines of a display width, and indenting filled blocks.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velto-core/src/options.hpp"

namespace velto_writers::common::fill {

// A word fragment, a breakable space, a soft break or a forced line break.
// Consecutive texts form one word.
struct Piece {
  struct Text {
    std::string text;
  };
  struct Space {};
  struct SoftBreak {};
  struct LineBreak {};
  std::variant<Text, Space, SoftBreak, LineBreak> kind;

  static Piece text(std::string s) { return Piece{Text{std::move(s)}}; }
};

// The filler's output, bound at compile time.
template <class S>
concept Sink = requires(S& sink, std::string_view text) {
  sink.write(text);
  sink.write_segment(text);
  sink.line_break();
};

// Appends to one string; `prefix` goes before every line after the first
// that receives text, so empty lines stay empty.  Line breaks are held back
// until text follows, so the output never ends in a newline.
struct LineSink {
  std::string_view prefix;
  std::size_t pending_newlines = 0;
  std::string* out = nullptr;
  bool at_line_start = true;
  bool first_line = true;

  void write_segment(std::string_view text);
  void write(std::string_view text);
  void line_break();
};

// Collects finished lines, for table cells.
struct LineVecSink {
  std::vector<std::string> lines;
  std::string current;

  void write(std::string_view text);
  void finish_line();
};

struct WordLineMetrics {
  std::size_t first_width;
  bool multi_line;
  std::size_t last_width;
};

// A run of pieces [first, end) placed as one unit.
using Group = std::pair<std::size_t, std::size_t>;

// Fills pieces into lines of at most `width` cells (words wider than that
// stand alone); `start_column` cells are already on the current line.
void fill_pieces(LineSink& sink, std::span<const Piece> pieces, std::size_t width,
                 std::size_t start_column, bool preserve, bool continuation,
                 std::span<const Group> groups);

// Fills into a new string under a wrap mode: `columns` wide under auto,
// unbounded otherwise, soft breaks kept under preserve.
std::string fill_offset(std::span<const Piece> pieces, std::size_t columns, std::size_t offset,
                        velto_core::WrapMode mode);

// Fills into lines (at least one), without preserve mode.
std::vector<std::string> fill_lines(std::span<const Piece> pieces, std::size_t width);

void place_word(LineVecSink& sink, std::size_t& column, bool& at_line_start, bool space_pending,
                std::span<const std::string_view> fragments, std::size_t word_width,
                std::size_t line_width);

WordLineMetrics word_line_metrics(std::span<const std::string_view> fragments,
                                  std::size_t word_width);

// `first` before the first line, `rest` before every later non-empty line.
std::string indent_block(std::string_view text, std::string_view first, std::string_view rest);

}  // namespace velto_writers::common::fill
