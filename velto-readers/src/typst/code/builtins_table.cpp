// The `table` and `grid` built-ins and their parts (header, footer, cell,
// lines): the columns and their widths and alignments, and the placement of
// cells into rows around row and column spans.  Filler cells and rows are
// charged to the evaluation budget before they are added, so spans and wide
// tables cannot multiply the document.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-readers/src/typst/code/builtins_common.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

constexpr std::size_t kMaxColumns = 1024;
// Row and column spans read from a document are clamped to this.
constexpr std::int64_t kMaxSpan = 1000;
// What one filler cell costs: 1,048,576 of them use up the fixed part of
// the budget.
constexpr std::uint64_t kFillerSteps = 16;

struct Track {
  bool fraction = false;
  double value = 0;
};

Track track_of(const Value& v) {
  if (const auto* n = v.get_if<Value::Number>(); n && n->unit == "fr") return {true, n->value};
  return {};
}

std::vector<Track> track_widths(const Value* columns) {
  std::vector<Track> out;
  if (!columns) return out;
  if (const auto* i = columns->get_if<Value::Int>()) {
    // An int too large for 64 bits gives no tracks, like one below 1.
    auto n = i->value.to_i64();
    if (n && *n >= 1) out.resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(*n), kMaxColumns));
    return out;
  }
  if (const auto* a = columns->get_if<Value::Array>()) {
    out.reserve(a->items.size());
    for (const Value& item : a->items) out.push_back(track_of(item));
    return out;
  }
  out.push_back(track_of(*columns));
  return out;
}

ast::Alignment alignment_of(const Value& v) {
  std::string text = v.as_text();
  if (text == "left" || text == "start") return ast::Alignment::AlignLeft;
  if (text == "right" || text == "end") return ast::Alignment::AlignRight;
  if (text == "center") return ast::Alignment::AlignCenter;
  return ast::Alignment::AlignDefault;
}

// A span from an int or a number: truncated, saturating, at least 1 and at
// most the span bound.
std::int64_t span_of(const Value* v) {
  if (!v) return 1;
  std::int64_t n = 1;
  if (const auto* i = v->get_if<Value::Int>()) {
    auto small = i->value.to_i64();
    n = small ? *small : (i->value.negative ? 1 : kMaxSpan);
  } else if (const auto* f = v->get_if<Value::Number>()) {
    n = std::isnan(f->value) ? 0 : static_cast<std::int64_t>(std::clamp(f->value, -1.0, 1e6));
  }
  return n < 2 ? 1 : std::min(n, kMaxSpan);
}

ast::Cell cell_from(Value v) {
  ast::Cell cell;
  if (auto* part = v.get_if<Value::TablePart>(); part && part->kind == TablePartKind::Cell) {
    cell.col_span = span_of(named(part->args, "colspan"));
    cell.row_span = span_of(named(part->args, "rowspan"));
    if (const Value* align = named(part->args, "align")) cell.alignment = alignment_of(*align);
    for (Arg& arg : part->args) {
      if (!arg.name) {
        cell.blocks = std::move(arg.get()).into_blocks();
        break;
      }
    }
    return cell;
  }
  cell.blocks = std::move(v).into_blocks();
  return cell;
}

// Places cells into rows of `columns` columns: a cell skips the columns a
// row span from above still covers, one that does not fit closes the row,
// and a closed row is completed with filler cells.  Row spans are cut to
// the rows that exist.
struct Layout {
  Parser& p;
  std::size_t columns;
  std::vector<std::int64_t> covered;  // per column: rows an earlier span still covers
  std::size_t position = 0;
  std::vector<ast::Row> rows;
  ast::Row current;
  struct Span {
    std::size_t row;
    std::size_t cell;
    std::int64_t rows;
  };
  std::vector<Span> spans;

  Layout(Parser& parser, std::size_t n) : p(parser), columns(n), covered(n, 0) {}

  bool close_row() {
    std::uint64_t fillers = 0;
    for (std::size_t c = position; c < columns; ++c) fillers += covered[c] == 0 ? 1 : 0;
    if (!p.charge(columns + fillers * kFillerSteps)) return false;
    for (std::size_t c = position; c < columns; ++c) {
      if (covered[c] == 0) current.cells.push_back(ast::Cell{});
    }
    rows.push_back(std::move(current));
    current = ast::Row{};
    for (std::int64_t& c : covered) {
      if (c > 0) --c;
    }
    position = 0;
    return true;
  }

  bool place(ast::Cell cell) {
    std::int64_t r = std::max<std::int64_t>(cell.row_span, 1);
    auto c = static_cast<std::size_t>(std::clamp<std::int64_t>(cell.col_span, 1, static_cast<std::int64_t>(columns)));
    if (!p.charge(1)) return false;
    while (true) {
      while (position < columns && covered[position] != 0) ++position;
      if (position + c <= columns) break;
      if (!close_row()) return false;
    }
    spans.push_back(Span{rows.size(), current.cells.size(), r});
    cell.col_span = static_cast<std::int64_t>(c);
    current.cells.push_back(std::move(cell));
    for (std::size_t i = position; i < position + c; ++i) covered[i] = r;
    position += c;
    if (position >= columns) return close_row();
    return true;
  }

  std::vector<ast::Row> finish() {
    if (!current.cells.empty()) close_row();
    for (const Span& s : spans) {
      if (s.row >= rows.size() || s.cell >= rows[s.row].cells.size()) continue;
      auto left = static_cast<std::int64_t>(rows.size() - s.row);
      rows[s.row].cells[s.cell].row_span = std::max<std::int64_t>(std::min(s.rows, left), 1);
    }
    return std::move(rows);
  }
};

std::vector<ast::Row> lay_out_rows(Parser& p, std::vector<ast::Cell> cells, std::size_t columns) {
  Layout layout(p, columns);
  for (ast::Cell& cell : cells) {
    if (!layout.place(std::move(cell))) break;
  }
  return layout.finish();
}

void append_rows(std::vector<ast::Row>& to, std::vector<ast::Row> rows) {
  for (ast::Row& row : rows) to.push_back(std::move(row));
}

ast::Table build_table(Parser& p, std::vector<Arg> args) {
  std::vector<Track> tracks = track_widths(named(args, "columns"));
  const std::size_t n = tracks.empty() ? 1 : tracks.size();
  ast::Table table;
  if (!p.charge(n)) return table;

  std::vector<ast::Alignment> alignments;
  if (const Value* align = named(args, "align")) {
    if (const auto* a = align->get_if<Value::Array>()) {
      for (std::size_t i = 0; i < a->items.size() && i < n; ++i) alignments.push_back(alignment_of(a->items[i]));
    } else {
      alignments.assign(n, alignment_of(*align));
    }
  }

  // Fractional tracks keep their share; the other columns take the mean
  // fraction when there is one.  Widths that do not sum to a positive
  // finite total are left to the writer.
  double sum = 0;
  std::size_t fractional = 0;
  for (const Track& t : tracks) {
    if (t.fraction) {
      sum += t.value;
      ++fractional;
    }
  }
  std::vector<std::optional<double>> widths(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i < tracks.size() && tracks[i].fraction) {
      widths[i] = tracks[i].value;
    } else if (fractional > 0) {
      widths[i] = sum / static_cast<double>(fractional);
    }
    if (widths[i]) total += *widths[i];
  }
  bool usable = std::isfinite(total) && total > 0;
  for (const auto& w : widths) {
    if (w && !(std::isfinite(*w) && *w >= 0)) usable = false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    ast::ColSpec spec;
    spec.alignment = i < alignments.size() ? alignments[i] : ast::Alignment::AlignDefault;
    if (usable && widths[i]) spec.width.width = *widths[i] / total;
    table.col_specs.push_back(spec);
  }

  std::vector<ast::Cell> pending;
  std::vector<ast::Row> head;
  std::vector<ast::Row> body;
  std::vector<ast::Row> foot;
  auto own_rows = [&](Value::TablePart& part) {
    std::vector<ast::Cell> cells;
    for (Arg& arg : part.args) {
      if (!arg.name) cells.push_back(cell_from(std::move(arg.get())));
    }
    return lay_out_rows(p, std::move(cells), n);
  };
  for (Arg& arg : args) {
    if (arg.name || p.failure) continue;
    Value& v = arg.get();
    auto* part = v.get_if<Value::TablePart>();
    if (part && (part->kind == TablePartKind::Header || part->kind == TablePartKind::Footer)) {
      append_rows(body, lay_out_rows(p, std::move(pending), n));
      pending.clear();
      append_rows(part->kind == TablePartKind::Header ? head : foot, own_rows(*part));
    } else if (part && part->kind == TablePartKind::Line) {
      continue;
    } else {
      pending.push_back(cell_from(std::move(v)));
    }
  }
  append_rows(body, lay_out_rows(p, std::move(pending), n));
  table.head.rows = std::move(head);
  ast::TableBody table_body;
  table_body.body = std::move(body);
  table.bodies.push_back(std::move(table_body));
  table.foot.rows = std::move(foot);
  return table;
}

// An `align` given as a function of (column, row) becomes the array of its
// values for each column of the first row.
void expand_alignment(Parser& p, std::vector<Arg>& args) {
  Value* align = nullptr;
  for (Arg& arg : args) {
    if (arg.name && *arg.name == "align") {
      align = &arg.get();
      break;
    }
  }
  if (!align || !align->is<Value::Func>()) return;
  std::size_t count = std::max<std::size_t>(track_widths(named(args, "columns")).size(), 1);
  Value::Func f = *align->get_if<Value::Func>();
  Value::Array values;
  for (std::size_t i = 0; i < count && !p.failure; ++i) {
    std::vector<Arg> call_args;
    call_args.emplace_back(std::nullopt, Value::Int{Integer(static_cast<std::int64_t>(i))});
    call_args.emplace_back(std::nullopt, Value::Int{Integer()});
    values.items.push_back(p.invoke(f.callee, f.args, std::move(call_args)));
  }
  *align = Value(std::move(values));
}

std::optional<TablePartKind> part_kind(const std::string& name) {
  std::string_view rest;
  if (name.starts_with("table.")) {
    rest = std::string_view(name).substr(6);
  } else if (name.starts_with("grid.")) {
    rest = std::string_view(name).substr(5);
  } else {
    return std::nullopt;
  }
  if (rest == "header") return TablePartKind::Header;
  if (rest == "footer") return TablePartKind::Footer;
  if (rest == "cell") return TablePartKind::Cell;
  if (rest == "hline" || rest == "vline") return TablePartKind::Line;
  return std::nullopt;
}

void add_rows(std::vector<ast::Row>& rows, std::vector<std::vector<ast::Blocks*>>& out) {
  for (ast::Row& row : rows) {
    std::vector<ast::Blocks*>& cells = out.emplace_back();
    for (ast::Cell& cell : row.cells) cells.push_back(&cell.blocks);
  }
}

}  // namespace

std::vector<std::vector<ast::Blocks*>> Parser::table_rows(ast::Table& table) {
  std::vector<std::vector<ast::Blocks*>> out;
  add_rows(table.head.rows, out);
  for (ast::TableBody& body : table.bodies) {
    add_rows(body.head, out);
    add_rows(body.body, out);
  }
  add_rows(table.foot.rows, out);
  return out;
}

std::optional<Value> Parser::call_table(const std::string& name, std::vector<Arg>& args) {
  if (name == "table" || name == "grid") {
    if (!charge(builtins::kBuiltinSteps + args.size())) return Value::None{};
    expand_alignment(*this, args);
    return builtins::one_block(ast::TableBlock{build_table(*this, std::move(args))});
  }
  if (auto kind = part_kind(name)) return Value::TablePart{std::move(args), *kind};
  return std::nullopt;
}

}  // namespace velto_readers::typst
