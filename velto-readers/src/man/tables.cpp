/*
 * Builds a table block from the raw lines of a tbl table. parse_tbl collects the lines up to the
 * table's end and hands them to build_tbl, which reads an optional options line, then the format
 * lines, then the data. Format lines fix the number of columns and their alignment, and data lines
 * are first folded into logical rows and then cut into cells. Lines without a usable format come
 * out as a code block instead. Text and padding draw on the parser's budgets for the whole
 * document.
 */
#include "velto-readers/src/man/tables.hpp"

#include <algorithm>
#include <string_view>

#include "velto-readers/src/man/parser.hpp"
#include "velto-readers/src/man/requests.hpp"

namespace velto_readers::man {

namespace ast = velto_ast::ast;

namespace tables {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  return trim_end(s);
}

bool is_rule(std::string_view row) {
  row = trim(row);
  // Without this test an empty row would count as a rule, because all_of is true for an empty
  // range.
  if (row.empty()) return false;
  return std::all_of(row.begin(), row.end(), [](char c) { return c == '_' || c == '='; });
}

// The delimiter must not be empty, or the search would never move on. The result has at least one
// piece, so an empty row still gives one empty cell.
std::vector<std::string_view> split_at(std::string_view text, std::string_view delim) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(delim, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + delim.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The column keys of one format line, in order: the alignment of each, with
// spanned and vertically joined positions ("s", "^") as AlignDefault.
std::vector<ast::Alignment> format_columns(std::string_view line) {
  std::vector<ast::Alignment> columns;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = static_cast<char>(line[i] >= 'A' && line[i] <= 'Z' ? line[i] - 'A' + 'a' : line[i]);
    ++i;
    switch (c) {
      case 'l': case 'a': columns.push_back(ast::Alignment::AlignLeft); break;
      case 'c': columns.push_back(ast::Alignment::AlignCenter); break;
      case 'r': case 'n': columns.push_back(ast::Alignment::AlignRight); break;
      case 's': case '^': columns.push_back(ast::Alignment::AlignDefault); break;
      // Font names are skipped so that their letters are not read as columns: "f[CR]" and "f(CR"
      // add none, and "fB" drops just the one letter.
      case 'f':
        if (i < line.size() && line[i] == '[') {
          std::size_t end = line.find(']', i);
          i = end == std::string_view::npos ? line.size() : end + 1;
        } else if (i < line.size() && line[i] == '(') {
          i = std::min(line.size(), i + 3);
        } else if (i < line.size()) {
          ++i;
        }
        break;
      // Arguments of these modifiers are skipped too. In "lw(3c) r." the "c" is a unit, so the
      // line has two columns, left and right.
      case 'm': case 'p': case 'v': case 'w':
        if (i < line.size() && line[i] == '(') {
          std::size_t end = line.find(')', i);
          i = end == std::string_view::npos ? line.size() : end + 1;
        } else {
          while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        }
        break;
      default: break;
    }
  }
  return columns;
}

ast::Cell tbl_cell(std::string_view text, inline_text::Env env) {
  ast::Cell cell;
  ast::Inlines inlines = inline_text::tokenize(text, env);
  // Empty text gives a cell with no blocks, the same as a padding cell.
  if (!inlines.empty()) cell.blocks.push_back(ast::Plain{std::move(inlines)});
  return cell;
}

ast::Row tbl_row(std::string_view row, std::string_view delim, std::size_t columns,
                 inline_text::Env env, std::uint64_t& padding_left) {
  ast::Row out;
  for (auto piece : split_at(row, delim)) {
    // Cells beyond the format's columns are dropped.
    if (out.cells.size() >= columns) break;
    out.cells.push_back(tbl_cell(piece, env));
  }
  while (out.cells.size() < columns) {
    // Padding is charged because a short row under a wide format costs little input: "a" under 50
    // columns adds 49 cells. Once the budget is gone the row stays short and the limit is
    // recorded, unless one already was.
    if (padding_left == 0) {
      if (env.limit_passed == nullptr) env.limit_passed = inline_text::kCellLimit;
      break;
    }
    out.cells.emplace_back();
    --padding_left;
  }
  return out;
}

// Data lines to logical rows, text blocks ("T{" .. "T}") folded into one
// cell each.
std::vector<std::string> logical_rows(const std::vector<std::string>& data, std::string_view delim) {
  std::vector<std::string> rows;
  std::size_t k = 0;
  while (k < data.size()) {
    // `k` is shared with the text block loop below, so lines taken into a block are not read again
    // as rows.
    const std::string& line = data[k++];
    auto cells = split_at(line, delim);
    bool has_block = std::any_of(cells.begin(), cells.end(),
                                 [](std::string_view c) { return trim(c) == "T{"; });
    if (!has_block) {
      rows.push_back(line);
      continue;
    }
    std::string row;
    bool first = true;
    auto add_cell = [&](std::string_view cell) {
      // The first cell may be empty, so a flag and not the row's length decides where delimiters
      // go.
      if (!first) row += delim;
      first = false;
      row += cell;
    };
    for (auto cell : cells) {
      if (trim(cell) != "T{") {
        add_cell(cell);
        continue;
      }
      std::string block;
      bool closed = false;
      while (k < data.size()) {
        std::string_view text = data[k++];
        std::string_view lead = text;
        while (!lead.empty() && is_ws(lead.front())) lead.remove_prefix(1);
        // The lines "x<tab>T{", "one", "two" and "T}<tab>y" become the single row "x<tab>one
        // two<tab>y". Whatever follows "T}" before the first delimiter is left out.
        if (lead.substr(0, 2) == "T}") {
          add_cell(block);
          auto rest = split_at(text, delim);
          for (std::size_t p = 1; p < rest.size(); ++p) add_cell(rest[p]);
          closed = true;
          break;
        }
        if (!block.empty()) block += ' ';
        block += text;
      }
      // A block that is never closed has taken all remaining data, which is kept as this cell.
      if (!closed) add_cell(block);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Fallback that keeps the text readable, one output line per input line. No lines from `from` on
// means no block.
std::optional<ast::Block> as_code(const std::vector<std::string>& lines, std::size_t from,
                                  inline_text::Env env) {
  if (from >= lines.size()) return std::nullopt;
  std::string text;
  for (std::size_t k = from; k < lines.size(); ++k) {
    if (k > from) text += '\n';
    text += inline_text::flatten(lines[k], env);
  }
  return ast::Block(ast::CodeBlock{ast::Attr{}, std::move(text)});
}

}  // namespace

// Returns nothing when there are no lines or only an options line.
std::optional<ast::Block> build_tbl(const std::vector<std::string>& lines, inline_text::Env env,
                                    std::uint64_t& padding_left) {
  if (lines.empty()) return std::nullopt;
  std::string delim = "\t";
  std::size_t first_format = 0;
  // Only a first line ending in ";" holds options; otherwise the format starts right there.
  if (!trim_end(lines[0]).empty() && trim_end(lines[0]).back() == ';') {
    first_format = 1;
    std::string_view options = lines[0];
    std::size_t at = options.find("tab(");
    if (at != std::string_view::npos) {
      std::size_t end = options.find(')', at + 4);
      // For "tab(|);" the name is at 0 and the closing parenthesis at 5, so the delimiter is the
      // one character at 4. An empty "tab()" keeps the default tab, which split_at relies on.
      if (end != std::string_view::npos && end > at + 4) {
        delim = std::string(options.substr(at + 4, end - at - 4));
      }
    }
  }
  if (first_format >= lines.size()) return std::nullopt;
  std::size_t last_format = first_format;
  // The format section ends at the first line whose last visible character is a period.
  while (last_format < lines.size()) {
    std::string_view text = trim_end(lines[last_format]);
    if (!text.empty() && text.back() == '.') break;
    ++last_format;
  }
  if (last_format >= lines.size()) return as_code(lines, first_format, env);
  std::vector<ast::Alignment> alignments = format_columns(lines[first_format]);
  std::size_t columns = alignments.size();
  // Alignment comes from the first format line, but the widest one sets the column count. With "c
  // s" above "l l l." there are three columns: centre, default and default.
  for (std::size_t k = first_format + 1; k <= last_format; ++k) {
    columns = std::max(columns, format_columns(lines[k]).size());
  }
  if (columns == 0) return as_code(lines, first_format, env);
  alignments.resize(columns, ast::Alignment::AlignDefault);

  std::vector<std::string> data(lines.begin() + static_cast<std::ptrdiff_t>(last_format + 1),
                                lines.end());
  // Folding comes before the header test, so a header cell written as a text block still counts as
  // part of one row.
  std::vector<std::string> rows = logical_rows(data, delim);
  ast::Table table;
  for (auto alignment : alignments) table.col_specs.push_back(ast::ColSpec{alignment, {}});
  std::size_t body_start = 0;
  // The first row is a header only when a rule follows it directly, and that rule is then skipped.
  if (rows.size() >= 2 && is_rule(rows[1])) {
    table.head.rows.push_back(tbl_row(rows[0], delim, columns, env, padding_left));
    body_start = 2;
  }
  ast::TableBody body;
  for (std::size_t k = body_start; k < rows.size(); ++k) {
    // Rules elsewhere are drawing only and produce no row.
    if (is_rule(rows[k])) continue;
    body.body.push_back(tbl_row(rows[k], delim, columns, env, padding_left));
  }
  table.bodies.push_back(std::move(body));
  return ast::Block(ast::TableBlock{std::move(table)});
}

}  // namespace tables

ast::Blocks Parser::parse_tbl() {
  std::vector<std::string> table_lines;
  while (const std::string* line = current()) {
    if (requests::is_comment_line(*line)) {
      advance();
      continue;
    }
    if (auto parts = requests::control_parts(*line)) {
      if (parts->first == "TE") {
        advance();
        break;
      }
      // An unclosed table stops at the next heading, which is left unread so that the caller can
      // handle it.
      if (parts->first == "SH" || parts->first == "SS") break;
    }
    // A line is known to be there, since current() returned one and nothing has been consumed
    // since.
    table_lines.push_back(*take_line());
  }
  ast::Blocks out;
  if (auto block = tables::build_tbl(table_lines, env(), padding_cells_left)) {
    out.push_back(std::move(*block));
  }
  return out;
}

}  // namespace velto_readers::man
