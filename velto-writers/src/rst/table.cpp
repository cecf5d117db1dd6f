// Tables: simple tables where every row fits one, grid tables otherwise.
// Cells are rendered with the block renderer, once to measure and once to
// draw; the measuring pass leaves neither registrations nor budget charges.
#include <algorithm>
#include <string>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/grid/grid.hpp"
#include "velto-writers/src/rst/state.hpp"

namespace velto_writers::rst {
namespace {

namespace unicode = velto_ast::unicode;

using Rows = std::vector<const ast::Row*>;

// Past this depth tables are drawn without measuring their cells: their
// columns take a share of the line, or what their cells' lines need.
constexpr std::size_t kMeasuredDepth = 6;
constexpr std::size_t kUnbounded = 100000;

std::size_t span_of(std::int64_t span, std::size_t left) {
  if (span < 1) return std::min<std::size_t>(1, left);
  const auto s = static_cast<std::size_t>(std::min<std::int64_t>(span, 1 << 20));
  return std::min(s, left);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return lines;
    start = nl + 1;
  }
}

std::size_t widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, common::width::measure(l, true));
  return w;
}

// The widest run of non-blanks, an escaped blank counting as part of it.
std::size_t widest_word(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) {
    // Printable ASCII is a cell a byte: the widest run is the longest.
    if (std::all_of(l.begin(), l.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) {
      std::size_t run = 0;
      for (std::size_t i = 0; i < l.size(); ++i) {
        const bool blank = l[i] == ' ' && !(i > 0 && l[i - 1] == '\\');
        run = blank ? 0 : run + 1;
        w = std::max(w, run);
      }
      continue;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i <= l.size(); ++i) {
      const bool blank = i < l.size() && (l[i] == ' ' || l[i] == '\t');
      if (i < l.size() && (!blank || (i > 0 && l[i - 1] == '\\'))) continue;
      w = std::max(w, common::width::measure(std::string_view(l).substr(start, i - start), true));
      start = i + 1;
    }
  }
  return w;
}

// The columns a simple table's reader gives a text: two for a wide
// character, none for a combining mark, one for anything else (a soft
// hyphen or a joiner too, though it shows no glyph).
std::size_t reader_columns(std::string_view text) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = unicode::decode(text, i);
    i += d.length;
    const char32_t c = d.code_point;
    const bool selector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    if (common::width::char_width(c) == 2) {
      w += 2;
    } else if (selector || !unicode::is_mark(c)) {
      w += 1;
    }
  }
  return w;
}

std::size_t widest_in_columns(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, reader_columns(l));
  return w;
}

bool ends_in_space(const ast::Blocks& blocks) {
  if (blocks.size() != 1) return false;
  const ast::Inlines* inl = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&blocks[0])) inl = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&blocks[0])) inl = &p->content;
  return inl != nullptr && !inl->empty() && std::holds_alternative<ast::Space>(inl->back());
}

std::string pad(std::string text, std::size_t width) {
  const std::size_t w = reader_columns(text);
  if (w < width) text.append(width - w, ' ');
  return text;
}

std::string equals_rule(const std::vector<std::size_t>& widths) {
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out += ' ';
    out.append(widths[i], '=');
  }
  return out;
}

}  // namespace

template <class F>
auto State::measured(F&& f) {
  const Saved saved = save();
  ++measuring;
  auto result = velto_core::budget::refunded(std::forward<F>(f));
  --measuring;
  restore(saved);
  return result;
}

namespace {

// A text that measures as the table did: its widest word on one line, its
// widest line made of one-character words on another.  A table's text does
// not depend on the width of the cell around it, so the measure holds for
// every pass.
std::string stand_in(const State::TableMeasure& m) {
  if (m.empty) return {};
  std::string text(std::max<std::size_t>(m.word, 1), 'x');
  text += '\n';
  if (m.widest <= 1) return text + 'x';
  text += 'x';
  text.append(m.widest - 2, ' ');
  return text + 'x';
}

State::TableMeasure measure_of(const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  return {lines.empty(), widest(lines), widest_word(lines)};
}

// Where a cell of a table drawn without measuring stands and how wide its
// widest line came out.
struct DrawnCell {
  std::size_t first = 0;
  std::size_t span = 0;
  std::size_t widest = 0;
};

// The widths, padding included, of the columns of a table whose cells were
// drawn at the widths `content` gave them before anything measured them: a
// nested table, a code line or a long word may come out wider than that.
// A column takes the widest line of its cells where that is wider, and a
// cell across columns still too wide widens the last of them, so that every
// line stays inside its cell's borders.
void fit_drawn_cells(const std::vector<std::size_t>& content, const std::vector<DrawnCell>& cells,
                     std::vector<std::size_t>& widths) {
  const std::size_t ncols = content.size();
  std::vector<std::size_t> fitted = content;
  for (const DrawnCell& cell : cells) {
    if (cell.span == 1 && cell.first < ncols) fitted[cell.first] = std::max(fitted[cell.first], cell.widest);
  }
  for (const DrawnCell& cell : cells) {
    if (cell.span < 2 || cell.first >= ncols) continue;
    const std::size_t last = std::min(cell.first + cell.span, ncols) - 1;
    std::size_t area = 0;
    for (std::size_t c = cell.first; c <= last; ++c) area += fitted[c] + (c > cell.first ? 3 : 0);
    if (cell.widest > area) fitted[last] += cell.widest - area;
  }
  widths.clear();
  for (std::size_t w : fitted) widths.push_back(w + 2);
}

}  // namespace

std::vector<std::string> State::cell_lines(const ast::Blocks& blocks, std::size_t width) {
  const bool was = in_table;
  in_table = true;
  std::string text = blocks_text(blocks, width, "", "");
  in_table = was;
  return split_lines(text);
}

// The column widths of the simple form, or nothing when a row cannot be a
// simple row: a first cell over several lines, or an empty first cell where
// the row does not follow a rule, would read back split or merged.
std::optional<std::vector<std::size_t>> State::simple_widths(const Rows& rows,
                                                              std::size_t head_rows,
                                                              bool head_rule, std::size_t ncols) {
  std::vector<std::size_t> widths(ncols, 0);
  bool fits = true;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const bool after_rule = r == 0 || (head_rule && r == head_rows);
    std::size_t col = 0;
    bool first_empty = true;
    bool any_lines = false;
    for (const auto& cell : rows[r]->cells) {
      if (col >= ncols) break;
      const std::size_t span = span_of(cell.col_span, ncols - col);
      const auto lines = cell_lines(cell.blocks, kUnbounded);
      std::size_t w = widest_in_columns(lines) + (ends_in_space(cell.blocks) ? 1 : 0);
      widths[col] = std::max(widths[col], w);
      if (col == 0) {
        first_empty = lines.empty();
        if (lines.size() > 1) fits = false;
      }
      any_lines = any_lines || !lines.empty();
      col += span;
    }
    if (first_empty && (!after_rule || !any_lines)) fits = false;
  }
  if (!fits) return std::nullopt;
  // A column of width 0 would leave a gap in the rules.
  for (auto& w : widths) w = std::max<std::size_t>(w, 1);
  return widths;
}

void State::simple_row(const ast::Row& row, const std::vector<std::size_t>& widths,
                       bool after_rule, std::vector<std::string>& lines) {
  const std::size_t ncols = widths.size();
  std::vector<std::vector<std::string>> columns(ncols);
  std::vector<std::pair<std::size_t, std::size_t>> slots;
  std::size_t col = 0;
  for (const auto& cell : row.cells) {
    if (col >= ncols) break;
    const std::size_t span = span_of(cell.col_span, ncols - col);
    columns[col] = cell_lines(cell.blocks, kUnbounded);
    slots.emplace_back(col, span);
    col += span;
  }
  const bool any = std::any_of(columns.begin(), columns.end(),
                               [](const auto& c) { return !c.empty(); });
  if (after_rule && any && columns[0].empty()) columns[0] = {"\\"};
  std::size_t height = 1;
  for (const auto& c : columns) height = std::max(height, c.size());
  for (std::size_t k = 0; k < height; ++k) {
    std::string line;
    for (std::size_t c = 0; c < ncols; ++c) {
      std::string text = k < columns[c].size() ? columns[c][k] : std::string();
      if (c > 0) line += ' ';
      line += c + 1 < ncols ? pad(std::move(text), widths[c]) : text;
    }
    lines.push_back(std::move(line));
  }
  const bool spans = std::any_of(slots.begin(), slots.end(),
                                 [](const auto& s) { return s.second > 1; });
  if (!spans) return;
  std::string underline;
  for (const auto& [first, span] : slots) {
    std::size_t w = span - 1;
    for (std::size_t c = first; c < first + span; ++c) w += widths[c];
    if (!underline.empty()) underline += ' ';
    underline.append(w, '-');
  }
  lines.push_back(std::move(underline));
}

std::string State::simple_table(const Rows& head, const Rows& body,
                                const std::vector<std::size_t>& widths) {
  const std::string rule = equals_rule(widths);
  std::vector<std::string> lines{rule};
  for (const ast::Row* r : head) simple_row(*r, widths, lines.back() == rule, lines);
  const bool head_content = std::any_of(head.begin(), head.end(), [](const ast::Row* r) {
    return std::any_of(r->cells.begin(), r->cells.end(),
                       [](const ast::Cell& c) { return !c.blocks.empty(); });
  });
  if (head_content) lines.push_back(rule);
  for (const ast::Row* r : body) simple_row(*r, widths, lines.back() == rule, lines);
  lines.push_back(rule);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
  return out;
}

std::string State::grid_table(const ast::Table& t, const std::vector<ast::ColSpec>& specs) {
  const std::size_t ncols = specs.size();
  Rows groups[3];
  for (const auto& r : t.head.rows) groups[0].push_back(&r);
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) groups[1].push_back(&r);
    for (const auto& r : b.body) groups[1].push_back(&r);
  }
  for (const auto& r : t.foot.rows) groups[2].push_back(&r);
  // The format has one head separator: foot rows are drawn as body rows.
  groups[1].insert(groups[1].end(), groups[2].begin(), groups[2].end());
  groups[2].clear();
  // A table must have a body; head rows alone are drawn as its body.
  if (groups[1].empty()) std::swap(groups[0], groups[1]);

  std::vector<std::vector<grid::Placement>> slots[3];
  for (int g = 0; g < 3; ++g) {
    std::vector<grid::GridRow> shapes;
    for (const ast::Row* r : groups[g]) {
      grid::GridRow row;
      for (const auto& c : r->cells) row.cells.push_back({{}, c.row_span, c.col_span});
      shapes.push_back(std::move(row));
    }
    slots[g] = grid::place_columns(shapes, ncols);
  }

  std::vector<std::size_t> natural(ncols, 0), minimal(ncols, 0);
  const bool measured_cells = table_depth <= kMeasuredDepth;
  if (measured_cells) {
    measured([&] {
      for (int g = 0; g < 3; ++g) {
        for (std::size_t r = 0; r < groups[g].size(); ++r) {
          const auto& cells = groups[g][r]->cells;
          for (std::size_t k = 0; k < slots[g][r].size() && k < cells.size(); ++k) {
            const auto [first, span] = slots[g][r][k];
            // Laid out one word to a line, the widest line is the widest
            // unit the filler cannot break: an inline literal or a role
            // with blanks inside is one.  Each trial starts from the same
            // registrations, so an image is named in both as in the output.
            const auto narrow = measured([&] { return cell_lines(cells[k].blocks, 1); });
            const auto lines = cell_lines(cells[k].blocks, kUnbounded);
            const std::size_t n = std::max<std::size_t>(span, 1);
            const std::size_t nat = (widest(lines) + n - 1) / n;
            const std::size_t min = (std::max(widest_word(lines), widest(narrow)) + n - 1) / n;
            for (std::size_t c = first; c < first + span && c < ncols; ++c) {
              natural[c] = std::max(natural[c], nat);
              minimal[c] = std::max(minimal[c], min);
            }
          }
        }
      }
      return 0;
    });
  } else {
    std::fill(natural.begin(), natural.end(), columns / ncols);
    std::fill(minimal.begin(), minimal.end(), 1);
  }
  std::vector<grid::Placement> spanning;
  // Columns that all have a width keep it: a spanning cell widening them
  // would widen the table again each time it is read and written.  Its
  // words are among the minimum widths already.
  const bool sized = std::all_of(specs.begin(), specs.end(), [](const ast::ColSpec& c) {
    return c.width.width.value_or(0) > 0;
  });
  for (const auto& group : slots) {
    if (sized) break;
    for (const auto& row : group) {
      for (const auto& s : row) {
        if (s.second > 1) spanning.push_back(s);
      }
    }
  }
  // The reader takes the widths of a table wider than the line relative
  // to the table's own width: columns held wide by their words are paid
  // for by the others, so the table comes back as it was drawn.
  const std::vector<std::size_t> content = grid::fit_held_columns(
      specs,
      grid::grid_content_widths(specs, natural, minimal, spanning, ncols, columns,
                                wrap == velto_core::WrapMode::None),
      minimal, columns);

  grid::GridTable table;
  for (std::size_t w : content) table.widths.push_back(w + 2);
  std::vector<DrawnCell> drawn_cells;
  std::vector<grid::GridRow>* out_groups[3] = {&table.head, &table.body, &table.foot};
  for (int g = 0; g < 3; ++g) {
    for (std::size_t r = 0; r < groups[g].size(); ++r) {
      const auto& cells = groups[g][r]->cells;
      grid::GridRow row;
      for (std::size_t k = 0; k < slots[g][r].size() && k < cells.size(); ++k) {
        const auto [first, span] = slots[g][r][k];
        std::size_t width = 0;
        for (std::size_t c = first; c < first + span && c < ncols; ++c) {
          width += content[c] + (c > first ? 3 : 0);
        }
        row.cells.push_back({cell_lines(cells[k].blocks, width),
                             std::max<std::int64_t>(cells[k].row_span, 1),
                             std::max<std::int64_t>(cells[k].col_span, 1)});
        if (!measured_cells) drawn_cells.push_back({first, span, widest(row.cells.back().lines)});
      }
      out_groups[g]->push_back(std::move(row));
    }
  }
  if (!measured_cells) fit_drawn_cells(content, drawn_cells, table.widths);
  // The drawing is made beside the text of its cells and copied again
  // into the text around it: nested tables make each once more at every
  // level, and each copy is charged as it is made.
  std::string text = grid::render(table);
  velto_core::budget::charge(text.size());
  return text;
}

std::string State::table_text(const ast::Table& t, const std::vector<ast::ColSpec>& specs) {
  const std::size_t ncols = specs.size();
  Rows head, body;
  for (const auto& r : t.head.rows) head.push_back(&r);
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) body.push_back(&r);
    for (const auto& r : b.body) body.push_back(&r);
  }
  for (const auto& r : t.foot.rows) body.push_back(&r);
  Rows all = head;
  all.insert(all.end(), body.begin(), body.end());
  bool grid = table_depth > kMeasuredDepth || ncols == 1;
  for (const ast::Row* r : all) {
    for (const auto& c : r->cells) grid = grid || c.row_span > 1;
  }
  for (const auto& spec : t.col_specs) grid = grid || spec.width.width.value_or(0) > 0;
  // docutils reads a span underline right before a rule as one more,
  // empty row: a group whose last row spans columns is drawn as a grid.
  const auto spans = [](const ast::Row* r) {
    return std::any_of(r->cells.begin(), r->cells.end(), [](const ast::Cell& c) { return c.col_span > 1; });
  };
  if ((!head.empty() && spans(head.back())) || (!body.empty() && spans(body.back()))) grid = true;
  std::optional<std::vector<std::size_t>> widths;
  if (!grid) {
    const bool head_rule = std::any_of(head.begin(), head.end(), [](const ast::Row* r) {
      return std::any_of(r->cells.begin(), r->cells.end(),
                         [](const ast::Cell& c) { return !c.blocks.empty(); });
    });
    widths = measured([&] { return simple_widths(all, head.size(), head_rule, ncols); });
    std::size_t total = ncols - 1;
    if (widths) {
      for (std::size_t w : *widths) total += w;
    }
    grid = !widths || total > columns;
  }
  return grid ? grid_table(t, specs) : simple_table(head, body, *widths);
}

bool State::take_drawn(const ast::Table& t, std::string& text) {
  const auto it = drawn.find(&t);
  if (it == drawn.end()) return false;
  Drawn d = std::move(it->second);
  drawn.erase(it);
  // Drawn from the same registrations, the table draws and charges the
  // same again: nothing outside the table's own content and the
  // registrations before it shapes it.
  if (!(d.start == save())) return false;
  if (!d.complete) {
    // Drawn again from here, it would charge at least what the cut
    // drawing did before it ends: when that is past the budget, so is
    // the output.  Otherwise it is drawn again, once.
    const bool over = velto_core::budget::refunded([&] {
      velto_core::budget::charge(d.charged);
      return velto_core::budget::exhausted();
    });
    if (!over) return false;
    velto_core::budget::charge(d.charged);
    return true;
  }
  velto_core::budget::charge(d.charged);
  for (auto& n : d.added_notes) notes.push_back(std::move(n));
  for (auto& i : d.added_images) image_substitutions.push_back(std::move(i));
  for (auto& name : d.added_names) {
    name_keys.insert(inline_::name_key(name));
    substitution_names.push_back(std::move(name));
  }
  image_count = d.count;
  last_line_width = d.last_line_width;
  text = std::move(d.text);
  return true;
}

void State::table(const ast::Table& t) {
  if (velto_core::budget::exhausted()) return;
  const auto known = measuring > 0 ? table_measures.find(&t) : table_measures.end();
  ++table_depth;
  const std::vector<ast::ColSpec> specs = common::tables::placed_specs(t);
  const std::size_t ncols = specs.size();
  // The outermost tables drawn without measuring: the tables inside one
  // are drawn only within its drawing, which is kept or stood in for.
  const bool outermost_unmeasured = table_depth == kMeasuredDepth + 1;
  std::string text;
  if (known != table_measures.end()) {
    text = stand_in(known->second);
    ++stand_ins;
  } else if (ncols > 0 && !(measuring == 0 && outermost_unmeasured && take_drawn(t, text))) {
    const bool keep = measuring > 0 && outermost_unmeasured;
    const Saved start = save();
    const std::uint64_t used = velto_core::budget::thread_state().used;
    const std::size_t stood_in = stand_ins;
    text = table_text(t, specs);
    if (keep && stand_ins == stood_in) {
      Drawn d;
      d.start = start;
      d.charged = velto_core::budget::thread_state().used - used;
      d.complete = !velto_core::budget::exhausted();
      if (d.complete) {
        d.text = text;
        d.added_notes.assign(notes.begin() + static_cast<std::ptrdiff_t>(start.notes), notes.end());
        d.added_images.assign(image_substitutions.begin() + static_cast<std::ptrdiff_t>(start.images),
                              image_substitutions.end());
        d.added_names.assign(substitution_names.begin() + static_cast<std::ptrdiff_t>(start.names),
                             substitution_names.end());
        d.count = image_count;
        d.last_line_width = last_line_width;
      }
      drawn[&t] = std::move(d);
    }
  }
  // Only a table no unmeasured table holds is visited by more than one
  // measuring pass.
  if (measuring > 0 && known == table_measures.end() && table_depth <= kMeasuredDepth + 1) {
    table_measures.emplace(&t, measure_of(text));
  }
  if (table_depth > 0) --table_depth;
  if (velto_core::budget::exhausted()) return;
  std::string caption;
  for (const auto& b : t.caption.blocks) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = std::get_if<ast::Plain>(&b)) inl = &p->content;
    if (const auto* p = std::get_if<ast::Para>(&b)) inl = &p->content;
    if (inl == nullptr) continue;
    Tokens toks;
    tokens(*inl, false, toks);
    std::string line = inline_::flatten(toks);
    if (line.empty()) continue;
    // Continuation lines of the argument are indented to stay in it.
    caption += (caption.empty() ? "" : "\n   ") + line;
  }
  if (caption.empty()) {
    out.write(text);
    return;
  }
  out.write(".. table:: " + caption);
  if (text.empty()) return;
  out.queue("\n\n");
  out.push("   ", "   ");
  out.write(text);
  out.pop();
}

}  // namespace velto_writers::rst
