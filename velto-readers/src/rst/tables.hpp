// Grid and simple tables cut into cells, and the option and data readers of
// the table directives.  `Parser` builds the tables from these (tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::rst::tables {

// One cell rectangle of a grid table: the lines and columns of its corner
// "+" characters.
struct ScanCell {
  std::size_t top;
  std::size_t left;
  std::size_t bottom;
  std::size_t right;
  bool operator==(const ScanCell&) const = default;
};

// The drawing's lines as characters; a line shorter than `width` reads as
// blanks on the right.
struct Grid {
  std::span<const std::u32string> lines;
  std::size_t width;
  char32_t at(std::size_t line, std::size_t column) const {
    const std::u32string& l = lines[line];
    return column < l.size() ? l[column] : U' ';
  }
};

// Every cell rectangle, following the drawn borders from the top-left
// corner; nothing when the grid does not start a table.
std::optional<std::vector<ScanCell>> scan_grid_cells(const Grid& grid);

// A simple table's column bounds: the [start, end) of each "=" run of a
// border line, in characters; nothing for any other line.
using Columns = std::vector<std::pair<std::size_t, std::size_t>>;
std::optional<Columns> simple_columns(std::u32string_view line);
// The (first, last) columns each cell of a dash underline covers.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> span_underline_groups(std::u32string_view line,
                                                                                      const Columns& columns);
// Whether the line holds only white space within the first column.
bool first_column_blank(std::u32string_view line, const Columns& columns);

using Options = std::vector<std::pair<std::string, std::string>>;
// The "widths" option as fractions of their sum; nothing for none, "auto",
// or numbers that sum to zero or less.  Only finite numbers count.
std::optional<std::vector<double>> directive_widths(const Options& options);
// The first option `name` as an unsigned count; 0 when absent or not one.
std::uint64_t directive_count(const Options& options, std::string_view name);
// Comma-separated records with double-quote quoting; blank lines dropped.
std::vector<std::vector<std::string>> parse_csv(std::string_view text);

}  // namespace velto_readers::rst::tables

namespace velto_readers::rst::tables {

// What a failed table attempt leaves for the next line of the same body:
// the run of lines starting with "+" or "|" as characters, and where the
// search for a simple table's closing border last failed.
struct Memo {
  std::size_t run_start = 0;
  std::size_t run_end = 0;
  std::vector<std::u32string> run;
  std::size_t unclosed_from = static_cast<std::size_t>(-1);
};

}  // namespace velto_readers::rst::tables
