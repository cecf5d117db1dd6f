// Settling a simple or multiline table once its block ends: the lines the
// table does not use go through the line loop again.
#include <algorithm>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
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

bool Parser::table_line(NodeId last, bool has_last, bool blank, cursor::Cursor& c) {
  if (!has_last || !nodes[last].open || blank) return false;
  Node& n = nodes[last];
  std::string_view rest = c.remaining();
  if (n.kind == Kind::Paragraph && !n.grid_top) n.grid_top = grid::is_top_border(first_line(n.text));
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
  if (!n.is_table && !n.pipe_head && !holds_one_line(n.text)) {
    n.pipe_head = table::classify_continuation(n.text, "", greedy_paragraphs, false) !=
                  table::Continuation::NotTable;
  }
  bool known = n.is_table || n.pipe_head.value_or(false);
  if (n.pipe_head == false) return false;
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
      append_line(last, c);
      return true;
    }
    if (n.first_dash && !n.last_dash) {
      n.text.push_back('\n');
      return true;
    }
    finalize_text_table(last);
    return false;
  }
  if (n.kind == Kind::Paragraph && !blank && holds_one_line(n.text) &&
      texttable::is_dash_line(c.remaining())) {
    std::string text(n.first_indent, ' ');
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
  // Settling a table appends nodes only after it, so one forward walk sees
  // every table that is still open.
  for (NodeId id = 0; id < nodes.size(); ++id)
    if (nodes[id].kind == Kind::TextTable && nodes[id].open) finalize_text_table(id);
}

void Parser::finalize_text_table(NodeId id) {
  std::string text = std::move(nodes[id].text);
  std::vector<std::string_view> lines = scan::split_lines(text);
  nodes[id].open = false;
  auto parsed = texttable::parse(lines, extensions);
  std::size_t used = 0;
  if (parsed) {
    used = parsed->second;
    for (std::size_t i = 0; i < used; ++i) {
      nodes[id].text.append(lines[i]);
      nodes[id].text.push_back('\n');
    }
  } else {
    used = lines.empty() ? 0 : 1;
    std::string_view first = lines.empty() ? std::string_view{} : lines.front();
    if (rule_like(first)) {
      nodes[id].kind = Kind::ThematicBreak;
    } else {
      nodes[id].kind = Kind::Paragraph;
      nodes[id].text.assign(first);
      nodes[id].text.push_back('\n');
    }
  }
  if (used < lines.size()) {
    std::vector<std::string_view> rest(lines.begin() + static_cast<std::ptrdiff_t>(used), lines.end());
    refeed_lines(rest);
  }
}

void Parser::refeed_lines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> owned(lines.begin(), lines.end());
  std::vector<std::string_view> views(owned.begin(), owned.end());
  Lines all(views);
  // A fed-back line can end another table that feeds lines back in turn.
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    for (std::size_t i = 0; i < views.size(); ++i) run_line(views[i], all.subspan(i + 1), false, 0);
  });
}

}  // namespace velto_readers::commonmark::block
