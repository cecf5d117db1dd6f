// Settling a simple or multiline table once its block ends: the lines the
// table does not use go through the line loop again.
#include <algorithm>
#include <iterator>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/cursor.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace velto_readers::commonmark::block {
namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

bool rule_like(std::string_view line) {
  std::string_view t = scan::trim_unicode(line);
  return !t.empty() && t.find_first_not_of("- ") == std::string_view::npos &&
         std::count(line.begin(), line.end(), '-') >= 3;
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

// A paragraph's text ends in a line feed; one line has no other.
bool holds_one_line(std::string_view text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

}  // namespace

// With table captions a line without a bar that opens like a caption ends a
// table in CommonMark mode, to be the caption of the table before it.
bool Parser::caption_after_table(std::string_view line) const {
  if (!has(velto_core::Extension::TableCaptions) || line.find('|') != std::string_view::npos)
    return false;
  line = line.substr(std::min(line.find_first_not_of(' '), line.size()));
  return line.starts_with(':') || line.starts_with("Table:") || line.starts_with("table:");
}

bool Parser::table_line(NodeId last, bool has_last, bool blank, cursor::Cursor& c) {
  if (!has_last || !nodes[last].open || blank) return false;
  Node& n = nodes[last];
  std::string_view rest = c.remaining();
  if (has(velto_core::Extension::GridTables) && n.kind == Kind::Paragraph && !n.grid_top)
    n.grid_top = grid::is_top_border(first_line(n.text));
  if (has(velto_core::Extension::GridTables) && n.kind == Kind::Paragraph && *n.grid_top) {
    if (grid::is_grid_line(rest)) {
      n.text.append(rest.substr(std::min(rest.find_first_not_of(' '), rest.size())));
      n.text.push_back('\n');
      return true;
    }
    if (grid::parse(n.text)) n.open = false;
  }
  if (!has(velto_core::Extension::PipeTables) || !n.open) return false;
  if (n.kind == Kind::LineBlock && holds_one_line(n.text) &&
      table::opens_table(scan::trim_unicode_end(n.text), rest, greedy_paragraphs)) {
    n.kind = Kind::Paragraph;
    n.is_table = true;
    append_line(last, c);
    return true;
  }
  if (n.kind != Kind::Paragraph) return false;
  if (!greedy_paragraphs) {
    if (n.is_table) {
      // In CommonMark mode a table takes every line that starts no block and
      // holds a cell (a bar alone holds none), with or without a bar; a block start ends it, even on
      // a line with bars.  The block starts are asked with the table closed.
      n.open = false;
      if (scan::trim_unicode(rest) != "|" && !caption_after_table(rest)) table_row_after_starts = last;
      return false;
    }
    // Most lines rule themselves out as a delimiter row at their start: a
    // printable ASCII character other than a bar, a dash or a colon.
    const std::size_t lead = rest.find_first_not_of(' ');
    if (lead == std::string_view::npos) return false;
    const auto first = static_cast<unsigned char>(rest[lead]);
    if (first > ' ' && first < 0x7F && first != '|' && first != '-' && first != ':') return false;
    // A delimiter row under the paragraph's last line makes that line a
    // table's header: the lines above stay a paragraph.  Each line is asked
    // once, as the last one, so the paragraph is not rescanned.
    std::string_view text = n.text;
    std::string_view head = text.substr(0, text.size() - 1);
    head = head.substr(head.rfind('\n') + 1);
    if (!table::opens_table(head, rest, false)) return false;
    if (holds_one_line(n.text)) {
      n.is_table = true;
      append_line(last, c);
      return true;
    }
    std::string header(head);
    n.text.resize(text.size() - head.size() - 1);
    n.open = false;
    const NodeId parent = n.parent;
    const NodeId table = append_node(parent, Kind::Paragraph);
    Node& t = nodes[table];
    t.is_table = true;
    t.text.append(header);
    t.text.push_back('\n');
    append_line(table, c);
    return true;
  }
  if (!n.is_table && !n.pipe_head && !holds_one_line(n.text)) {
    n.pipe_head = table::classify_continuation(n.text, "", greedy_paragraphs, false) !=
                  table::Continuation::NotTable;
  }
  if (n.pipe_head == false) return false;
  const bool known = n.is_table || n.pipe_head.value_or(false);
  switch (table::classify_continuation(n.text, rest, greedy_paragraphs, known)) {
    case table::Continuation::IsRow:
      n.is_table = true;
      append_line(last, c);
      return true;
    case table::Continuation::NotRow:
      n.open = false;
      return false;
    case table::Continuation::NotTable:
      return false;
  }
  return false;
}

bool Parser::text_table_line(NodeId last, bool blank, cursor::Cursor& c) {
  if (!has(velto_core::Extension::SimpleTables) && !has(velto_core::Extension::MultilineTables))
    return false;
  Node& n = nodes[last];
  if (!n.open) return false;
  if (n.kind == Kind::TextTable) {
    if (!blank) {
      n.last_dash = texttable::is_dash_line(c.remaining());
      append_table_line(last, c.remaining());
      return true;
    }
    if (n.first_dash && !n.last_dash) {
      append_table_line(last, "");
      return true;
    }
    finalize_text_table(last);
    return false;
  }
  if (n.kind == Kind::Paragraph && !blank && holds_one_line(n.text) &&
      texttable::is_dash_line(c.remaining())) {
    ir_memory::Text text(n.first_indent, ' ');
    text.append(n.text);
    text.append(c.remaining());
    text.push_back('\n');
    n.kind = Kind::TextTable;
    n.text = std::move(text);
    n.first_dash = texttable::is_dash_line(first_line(n.text));
    n.last_dash = true;
    return true;
  }
  return false;
}

void Parser::finalize_open_text_tables() {
  // Only these extensions make text tables: without them there is no walk.
  if (!has(velto_core::Extension::SimpleTables) && !has(velto_core::Extension::MultilineTables))
    return;
  // Settling a table appends nodes only after it, so one forward walk sees
  // every table that is still open.
  for (NodeId id = 0; id < nodes.size(); ++id)
    if (nodes[id].kind == Kind::TextTable && nodes[id].open) finalize_text_table(id);
  // A table closed from outside keeps its lines as text, as any other does.
  for (const auto& [id, span] : table_spans) {
    for (std::size_t i = span.from; i < span.to; ++i) {
      nodes[id].text.append(table_lines.views[i]);
      nodes[id].text.push_back('\n');
    }
  }
  table_spans.clear();
}

void Parser::append_table_line(NodeId id, std::string_view line) {
  auto span = table_spans.find(id);
  if (span == table_spans.end()) {
    nodes[id].text.append(line);
    nodes[id].text.push_back('\n');
    return;
  }
  own_table_end(span->second);
  table_lines.push(line);
  span->second.to = table_lines.size();
}

void Parser::own_table_end(TableSpan& span) {
  if (span.to == table_lines.size()) return;
  // Lines after the table belong to a feed still running: the table moves to
  // the end so that it can grow.
  std::size_t from = table_lines.size();
  for (std::size_t i = span.from; i < span.to; ++i) table_lines.push(table_lines.views[i]);
  span = {from, table_lines.size()};
}

TableSpan Parser::take_table_span(NodeId id) {
  auto found = table_spans.find(id);
  if (found != table_spans.end()) {
    TableSpan span = found->second;
    table_spans.erase(found);
    return span;
  }
  std::size_t from = table_lines.size();
  for (std::string_view l : scan::split_lines(nodes[id].text)) table_lines.push(l);
  nodes[id].text.clear();
  return {from, table_lines.size()};
}

void Parser::finalize_text_table(NodeId id) {
  TableSpan span = take_table_span(id);
  Node& n = nodes[id];
  n.open = false;
  n.text.clear();
  const TableLines& tl = table_lines;
  // Every layout stops at the second dash line after the first line at the
  // latest, so the parse never needs to see past it.
  std::size_t window = span.to;
  std::size_t d1 = TableLines::first_at(tl.dashes, span.from + 1, span.to);
  if (d1 < span.to) window = std::min(span.to, TableLines::first_at(tl.dashes, d1 + 1, span.to) + 1);
  Lines lines = Lines(tl.views).subspan(span.from, window - span.from);
  auto parsed = texttable::parse(lines, extensions);
  std::size_t used = 0;
  if (parsed) {
    used = parsed->second;
    for (std::size_t i = 0; i < used; ++i) {
      n.text.append(lines[i]);
      n.text.push_back('\n');
    }
  } else {
    used = lines.empty() ? 0 : 1;
    std::string_view first = lines.empty() ? std::string_view{} : lines.front();
    if (rule_like(first)) {
      n.kind = Kind::ThematicBreak;
    } else {
      n.kind = Kind::Paragraph;
      n.text.assign(first);
      n.text.push_back('\n');
    }
  }
  if (span.from + used < span.to) refeed_lines(span.from + used, span.to);
}

std::optional<NodeId> Parser::open_top_table() const {
  if (nodes[0].last_child == 0) return std::nullopt;
  NodeId last = nodes[0].last_child;
  if (!nodes[last].open || nodes[last].kind != Kind::TextTable) return std::nullopt;
  return last;
}

void Parser::adopt_top_table(std::size_t line, std::size_t from) {
  auto id = open_top_table();
  if (!id || table_spans.contains(*id)) return;
  // A table just opened by the line fed (or by it and the paragraph line
  // before it) holds lines that are already here.  One that holds more
  // stays text: it is asked again after every line it takes.
  std::string_view text = nodes[*id].text;
  std::size_t breaks = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos && breaks <= 2;
       at = text.find('\n', at + 1))
    ++breaks;
  if (breaks == 0 || breaks > 2 || breaks > line + 1 - from) return;
  std::vector<std::string_view> held = scan::split_lines(text);
  std::size_t first = line + 1 - held.size();
  for (std::size_t i = 0; i < held.size(); ++i)
    if (held[i] != table_lines.views[first + i]) return;
  nodes[*id].text.clear();
  table_spans[*id] = {first, line + 1};
}

std::size_t Parser::absorb_lines(NodeId id, std::size_t from, std::size_t to) {
  Node& n = nodes[id];
  TableSpan& span = table_spans[id];
  const TableLines& tl = table_lines;
  // The open table takes every non-blank line, and a blank one while its
  // first line is a dash line and its last non-blank line is not; the first
  // blank line it refuses settles it.
  std::size_t end = from;
  if (span.to == from) {
    end = TableLines::first_at(n.first_dash ? tl.dash_blanks : tl.blanks, from, to);
    auto last = std::lower_bound(tl.nonblanks.begin(), tl.nonblanks.end(), end);
    if (last != tl.nonblanks.begin() && *std::prev(last) >= from) n.last_dash = tl.dash[*std::prev(last)];
    span.to = end;
  } else {
    own_table_end(span);
    for (; end < to; ++end) {
      bool is_blank = tl.blank[end];
      if (is_blank && !(n.first_dash && !n.last_dash)) break;
      if (!is_blank) n.last_dash = tl.dash[end];
      table_lines.push(is_blank ? std::string_view{} : std::string_view(tl.store[end]));
      span.to = table_lines.size();
    }
  }
  // Each line the table takes would have cleared a suppressed fence.
  if (end > from) suppressed_fence.reset();
  return end;
}

void Parser::refeed_lines(std::size_t from, std::size_t to) {
  // A fed-back line can end another table that feeds lines back in turn.
  // `table_lines` may then grow, so views are taken afresh for each line; the
  // look-ahead span can go stale only under the blank line that settled the
  // table, and a blank line reads no look-ahead.
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    for (std::size_t i = from; i < to; ++i) {
      if (auto open = open_top_table(); open && table_spans.contains(*open)) {
        i = absorb_lines(*open, i, to);
        if (i == to) break;
      }
      Lines views(table_lines.views);
      run_line(views[i], views.subspan(i + 1, to - i - 1), false, 0);
      adopt_top_table(i, from);
    }
  });
}

void TableLines::push(std::string_view line) {
  std::size_t at = views.size();
  store.emplace_back(line);
  views.emplace_back(store.back());
  bool is_dash = texttable::is_dash_line(line);
  bool is_blank = cursor::is_blank(line);
  dash.push_back(is_dash);
  blank.push_back(is_blank);
  if (is_blank) {
    blanks.push_back(at);
    if (last_dash) dash_blanks.push_back(at);
    return;
  }
  nonblanks.push_back(at);
  last_dash = is_dash;
  if (is_dash) dashes.push_back(at);
}

std::size_t TableLines::first_at(const std::vector<std::size_t>& list, std::size_t from,
                                 std::size_t to) {
  auto it = std::lower_bound(list.begin(), list.end(), from);
  return it != list.end() && *it < to ? *it : to;
}

}  // namespace velto_readers::commonmark::block
