// The line loop: container continuation, leaves that take lines, setext
// headings, lazy continuation and blank lines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include <sys/mman.h>

#include "velto-ast/src/huge_mapping.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/commonmark/block/block.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/captions.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/html_block.hpp"
#include "velto-readers/src/commonmark/html_element.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace velto_readers::commonmark::block {

namespace table_memory {
namespace {

using velto_ast::huge_mapping::kHugePage;
// Huge pages are asked for the first 64 MiB only.  Each one the kernel has
// to assemble first (compacting memory) costs more than the small pages it
// saves, and tables that large, of inputs near 100 MB, filled more slowly
// with them all than with none.
constexpr std::size_t kHugeReach = std::size_t{64} << 20;

// Rounded to the system's page size, so that the slack given back starts on
// a page boundary (pages are 4 KiB on most systems, larger on some).
std::size_t mapped_size(std::size_t bytes) {
  const std::size_t page = velto_core::stack::page_size();
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kHugePage) return ::operator new(bytes);
  const std::size_t size = mapped_size(bytes);
  char* p = velto_ast::huge_mapping::map(size, std::min(size, kHugeReach));
  if (!p) throw std::bad_alloc();
  return p;
}

void deallocate(void* p, std::size_t bytes) {
  if (bytes < kHugePage) {
    ::operator delete(p);
    return;
  }
  munmap(p, mapped_size(bytes));
}

}  // namespace table_memory

namespace {

using cursor::Cursor;
using velto_core::Extension;

// From this size on, the line list is freed before the tree is built.
constexpr std::size_t kGiveBackLines =
    velto_ast::huge_mapping::StepAllocator<std::string_view>::kOwnFrom;

// The blocks of the tree are never nested deeper than this many containers.
constexpr unsigned kMaxContainerDepth = 127;

// "::: " fence line: at most 3 spaces, at least 3 colons, then whitespace.
std::optional<std::size_t> div_close_length(std::string_view line) {
  std::size_t p = 0;
  while (p < line.size() && line[p] == ' ' && p < 4) ++p;
  if (p > 3) return std::nullopt;
  std::size_t colons = 0;
  while (p < line.size() && line[p] == ':') {
    ++p;
    ++colons;
  }
  if (colons < 3 || !cursor::is_blank(line.substr(p))) return std::nullopt;
  return colons;
}

// Whether the paragraph text holds one line once the reference definitions
// at its start are skipped (none registered).  Markdown mode asks this on
// every underline-like line, so the common answers come without a scan: a
// paragraph of one line stays one line, and one that does not open with "["
// has no definitions to skip.
//
// Each probe past those answers re-reads the paragraph, so the probes of one
// paragraph share an allowance of 8 bytes per byte of its text (plus 64);
// past it the answer is "more than one line".  Only a paragraph that opens
// with "[" and keeps taking underline-like lines can exhaust it.
bool single_line_after_refs(std::string_view text, std::size_t& probe_work) {
  // Paragraph lines are never blank, so only the last one needs looking at,
  // and each line is the last one only while it is the newest.
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) trimmed.remove_suffix(1);
  if (trimmed.rfind('\n') == std::string_view::npos) return true;
  std::size_t p = text.find_first_not_of(' ');
  if (p == std::string_view::npos || p > 3 || text[p] != '[') return false;
  if (probe_work > 8 * text.size() + 64) return false;
  probe_work += text.size();
  while (auto def = scan::parse_link_reference_definition(text, true)) text = def->rest;
  return scan::trim_unicode_end(text).find('\n') == std::string_view::npos;
}

}  // namespace

bool only_reference_definitions(std::string_view text, std::size_t& probe_work, bool spaces) {
  std::size_t p = text.find_first_not_of(' ');
  if (p == std::string_view::npos || p > 3 || text[p] != '[') return false;
  if (probe_work > 8 * text.size() + 64) return false;
  probe_work += text.size();
  while (auto def = scan::parse_link_reference_definition(text, true, spaces)) text = def->rest;
  return scan::trim_ascii(text).empty();
}

namespace {

bool begins_with_more_than_3_spaces(std::string_view s) {
  return s.size() >= 4 && s.substr(0, 4) == "    ";
}

// The columns of spaces and tabs at the cursor, and whether nothing else
// follows them on the line: one scan for the two questions every open
// container asks of every line.
unsigned indent_and_blank(const Cursor& c, bool& blank) {
  unsigned col = c.column;
  std::size_t p = c.position;
  for (; p < c.line.size(); ++p) {
    if (c.line[p] == ' ') {
      ++col;
    } else if (c.line[p] == '\t') {
      col = (col / 4 + 1) * 4;
    } else {
      break;
    }
  }
  blank = p >= c.line.size();
  return col - c.column;
}

}  // namespace

bool is_container(Kind k) {
  switch (k) {
    case Kind::Document: case Kind::BlockQuote: case Kind::List: case Kind::ListItem:
    case Kind::FootnoteDefinition: case Kind::FencedDiv: case Kind::DefinitionList:
    case Kind::DefinitionItem: case Kind::Definition: case Kind::HtmlContainer:
      return true;
    default:
      return false;
  }
}

bool is_block_holder(Kind k) {
  switch (k) {
    case Kind::Document: case Kind::BlockQuote: case Kind::ListItem:
    case Kind::FootnoteDefinition: case Kind::FencedDiv: case Kind::Definition:
    case Kind::HtmlContainer:
      return true;
    default:
      return false;
  }
}

bool is_line_taking_leaf(Kind k) {
  switch (k) {
    case Kind::LineBlock: case Kind::Heading: case Kind::IndentedCode: case Kind::FencedCode:
    case Kind::HtmlBlock: case Kind::RawTex: case Kind::ThematicBreak: case Kind::TextTable:
      return true;
    default:
      return false;
  }
}

Parser::Parser(velto_core::Extensions ext, bool greedy)
    : extensions(ext), greedy_paragraphs(greedy) {
  nodes.emplace_back();  // the Document root, its own parent, depth 0
}

NodeId Parser::tip(NodeId id) const {
  for (;;) {
    const Node& n = nodes[id];
    if (n.last_child == 0 || !nodes[n.last_child].open) return id;
    id = n.last_child;
  }
}

void Parser::close_chain(NodeId from, NodeId stop) {
  while (from != stop && from != 0) {
    nodes[from].open = false;
    from = nodes[from].parent;
  }
}

void Parser::close_open_descendants(NodeId id) {
  NodeId t = tip(id);
  close_chain(t, id);
}

template <class Make>
NodeId Parser::add_child(NodeId parent, Make make) {
  // Only the last child takes lines, so the one a new sibling follows is
  // closed here; a fence closed this way keeps its text as it stands.
  if (nodes[parent].last_child != 0) {
    NodeId last = nodes[parent].last_child;
    if (nodes[last].open) {
      close_open_descendants(last);
      nodes[last].open = false;
    }
  }
  if (nodes.size() > std::numeric_limits<Link>::max()) throw std::bad_alloc();
  const auto id = static_cast<Link>(nodes.size());
  make();
  Node& n = nodes[id];
  n.parent = static_cast<Link>(parent);
  n.depth = nodes[parent].depth + 1;
  Node& p = nodes[parent];
  if (p.last_child != 0) {
    nodes[p.last_child].next_sibling = id;
    n.prev_sibling = p.last_child;
  } else {
    p.first_child = id;
  }
  p.last_child = id;
  return id;
}

NodeId Parser::append_child(NodeId parent, Node&& node) {
  return add_child(parent, [&] { nodes.push_back(std::move(node)); });
}

NodeId Parser::append_node(NodeId parent, Kind kind) {
  // Made where it stays: a node built aside and moved in costs its move and
  // the destruction of what the move leaves.
  return add_child(parent, [&] { nodes.emplace_back().kind = kind; });
}

void Parser::drop_last_child(NodeId parent) {
  Node& p = nodes[parent];
  const Link last = p.last_child;
  const Link prev = nodes[last].prev_sibling;
  nodes[last].prev_sibling = 0;
  p.last_child = prev;
  if (prev != 0) {
    nodes[prev].next_sibling = 0;
  } else {
    p.first_child = 0;
  }
}

void Parser::append_line(NodeId id, const Cursor& c) {
  nodes[id].text.append(c.remaining());
  nodes[id].text.push_back('\n');
}

void Parser::append_text_line(Node& n, std::string_view piece) {
  if (n.span.data() != nullptr) {
    if (extend_span(n, piece)) return;
    n.text.assign(n.span);
    n.span = {};
  }
  n.text.append(piece);
  n.text.push_back('\n');
}

void Parser::append_code_line(Node& n, std::string_view line, std::size_t cut) {
  const std::string_view rest(line.data() + cut, line.size() - cut);
  if (n.span.data() != nullptr) {
    bool spaces;
    if (cut == 4) {
      std::uint32_t four;
      std::memcpy(&four, line.data(), 4);
      spaces = four == 0x20202020u;
    } else {
      spaces = rest.empty() && line.find_first_not_of(' ') == std::string_view::npos;
    }
    if (spaces && extend_span(n, line)) return;
    n.text = scan::strip_code_indent(n.span);
    n.span = {};
  }
  n.text.append(rest);
  n.text.push_back('\n');
}

std::optional<std::string> Parser::written_rest(const Cursor& c) const {
  if (line_expanded.data() == nullptr || c.line.data() != line_expanded.data() ||
      c.line.size() != line_expanded.size())
    return std::nullopt;
  // The expanded copy holds no tab: its columns are its characters.
  std::size_t column = 0;
  for (std::size_t p = 0; p < c.position && p < c.line.size(); ++p)
    column += (static_cast<unsigned char>(c.line[p]) & 0xC0) != 0x80;
  std::size_t at = 0, col = 0;
  while (at < line_written.size() && col < column) {
    const char ch = line_written[at];
    if (ch == '\t') {
      const std::size_t next = col + 4 - col % 4;
      ++at;
      if (next > column) return std::string(next - column, ' ').append(line_written.substr(at));
      col = next;
      continue;
    }
    ++at;
    while (at < line_written.size() && (static_cast<unsigned char>(line_written[at]) & 0xC0) == 0x80) ++at;
    ++col;
  }
  return std::string(line_written.substr(at));
}

unsigned Parser::written_fence_indent(const Cursor& c, unsigned indent) const {
  if (line_expanded.data() == nullptr || c.line.data() != line_expanded.data() ||
      c.line.size() != line_expanded.size() || c.position < indent)
    return indent;
  std::size_t column = 0;
  for (std::size_t p = 0; p < c.position - indent && p < c.line.size(); ++p)
    column += (static_cast<unsigned char>(c.line[p]) & 0xC0) != 0x80;
  // The character the indentation starts in, then the fence's.
  std::size_t at = 0, col = 0;
  while (at < line_written.size()) {
    const char ch = line_written[at];
    const std::size_t next = ch == '\t' ? col + 4 - col % 4 : col + 1;
    if (next > column) break;
    ++at;
    while (ch != '\t' && at < line_written.size() && (static_cast<unsigned char>(line_written[at]) & 0xC0) == 0x80)
      ++at;
    col = next;
  }
  const std::size_t fence = line_written.find_first_not_of(" \t", at);
  if (fence == std::string_view::npos) return indent;
  return static_cast<unsigned>(fence - at);
}

void Parser::append_code_rest(Node& n, std::string_view rest) {
  if (n.span.data() != nullptr) {
    n.text = scan::strip_code_indent(n.span);
    n.span = {};
  }
  n.text.append(rest);
  n.text.push_back('\n');
}

NodeId Parser::place(NodeId id, Kind kind) {
  auto holds = [&](NodeId n) {
    return kind == Kind::ListItem ? nodes[n].kind == Kind::List : is_block_holder(nodes[n].kind);
  };
  while (id != 0 && !holds(id)) {
    nodes[id].open = false;
    id = nodes[id].parent;
  }
  return id;
}

void Parser::convert_paragraph_to_heading(NodeId id, int level) {
  Node& n = nodes[id];
  n.kind = Kind::Heading;
  n.level = level;
  n.open = false;
  n.text = ir_memory::Text(scan::trim_ascii(n.text));
}

Continue Parser::continue_leaf(NodeId id, Cursor& c) {
  Node& n = nodes[id];
  // Every line of a code or HTML block comes here: each measures only what
  // it needs of it.
  if (n.kind == Kind::FencedCode) {
    if (c.measure_indent() < 4 && c.is_closing_fence(n.fence_char, n.fence_length)) {
      n.open = false;
      return Continue::Taken;
    }
    c.skip_columns(n.indent);
    if (auto written = written_rest(c)) {
      append_text_line(n, *written);
    } else {
      append_text_line(n, c.remaining());
    }
    return Continue::Taken;
  }
  if (n.kind == Kind::HtmlBlock) {
    const std::string_view rest = c.remaining();
    if (n.html_kind >= 6 && cursor::is_blank(rest)) {
      n.open = false;
      return Continue::Taken;
    }
    if (auto written = written_rest(c)) {
      append_text_line(n, *written);
    } else {
      append_text_line(n, rest);
    }
    if (html_block::closes(n.html_kind, rest)) n.open = false;
    return Continue::Taken;
  }
  if (n.kind == Kind::IndentedCode) {
    // Most of its lines are indented enough, and need no test for blank.
    if (c.measure_indent() < 4 && !c.is_blank()) return Continue::NotMatched;
    const std::size_t from = c.position;
    const std::string_view line = c.remaining();
    c.skip_columns(4);
    if (auto written = written_rest(c)) {
      append_code_rest(n, *written);
    } else {
      append_code_line(n, line, c.position - from);
    }
    return Continue::Taken;
  }
  return try_continue(id, c);
}

Continue Parser::try_continue(NodeId id, Cursor& c) {
  Node& n = nodes[id];
  // A list holds whatever its items hold: every line inside a list asks,
  // and the line need not be measured for the answer.
  if (n.kind == Kind::List) return Continue::Matched;
  bool blank = false;
  const unsigned indent = indent_and_blank(c, blank);
  switch (n.kind) {
    case Kind::BlockQuote: {
      if (indent > 3) return Continue::NotMatched;
      Cursor saved = c;
      c.skip_whitespace();
      if (c.peek() != '>') {
        c = saved;
        return Continue::NotMatched;
      }
      c.advance_chars(1);
      if (c.peek() == ' ' || c.peek() == '\t') c.advance_chars(1);
      return Continue::Matched;
    }
    case Kind::List: case Kind::DefinitionList: case Kind::DefinitionItem:
    case Kind::HtmlContainer:
      return Continue::Matched;
    case Kind::ListItem:
      if (blank) return n.last_child == 0 ? Continue::NotMatched : Continue::Matched;
      if (indent < n.indent) return Continue::NotMatched;
      c.skip_columns(n.indent);
      return Continue::Matched;
    case Kind::FootnoteDefinition:
      if (blank) return n.last_child == 0 ? Continue::NotMatched : Continue::Matched;
      if (indent < 4) return Continue::NotMatched;
      c.skip_columns(4);
      return Continue::Matched;
    case Kind::FencedDiv:
      c.skip_columns(n.indent);
      return Continue::Matched;
    case Kind::Definition:
      if (blank) return Continue::Matched;
      if (indent < n.indent) return Continue::NotMatched;
      c.skip_columns(n.indent);
      return Continue::Matched;
    case Kind::HtmlLeaf: {
      std::string_view rest = c.remaining();
      auto scan = html_element::scan_depth(rest, n.rare->tag, n.element_depth);
      if (!scan.closed) {
        append_line(id, c);
        n.element_depth = scan.depth;
        return Continue::Taken;
      }
      n.text.append(rest.substr(0, scan.end));
      n.element_depth = 0;
      n.open = false;
      if (!scan::trim_ascii(rest.substr(scan.end)).empty()) refeed(rest.substr(scan.end), n.parent, 0);
      return Continue::Taken;
    }
    default:
      return Continue::NotMatched;
  }
}

namespace {

// Room for the text of a paragraph whose first line is `first`: that line
// and the ones after it, up to the first that is blank or may open a block
// of its own, as far as 1 KiB or 16 lines.  Only a hint, so that the text is
// seldom moved as it grows.  The look-ahead reads a bounded number of lines,
// since a hostile input can open a paragraph on every line.
std::size_t paragraph_room(std::string_view first, Lines following) {
  constexpr std::size_t kMost = 1024;
  constexpr std::size_t kLines = 16;
  std::size_t room = first.size() + 1;
  for (std::string_view line : following.first(std::min(following.size(), kLines))) {
    if (room >= kMost) break;
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    const char ch = line[at];
    if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '*' || ch == '+' || ch == '>' || ch == '#' ||
        ch == '|' || ch == '`' || ch == '~' || ch == '<' || ch == '=' || ch == ':') {
      break;
    }
    room += line.size() + 1;
  }
  return std::min(room, kMost);
}

}  // namespace

std::size_t block_room(std::size_t first, Lines following) {
  constexpr std::size_t kMost = 1024;
  constexpr std::size_t kLines = 16;
  std::size_t room = first;
  for (std::string_view line : following.first(std::min(following.size(), kLines))) {
    if (room >= kMost || cursor::is_blank(line)) break;
    room += line.size() + 1;
  }
  return std::min(room, kMost);
}

void Parser::add_line(NodeId id, bool opened, bool blank, Cursor& c, Lines following) {
  if (blank) {
    NodeId t = tip(id);
    if (nodes[t].kind == Kind::Paragraph) nodes[t].open = false;
    return;
  }
  // A line that held tabs keeps them as written past the columns its
  // containers take: the inline pass reads them as text, and drops those
  // at the line's end as it drops spaces there.  Read from its expanded
  // copy, a line that ended in a tab keeps no trailing blanks: they were no
  // spaces.
  const std::optional<std::string> written = written_rest(c);
  auto piece = [&] {
    if (written) return std::string_view(*written);
    std::string_view rest = c.remaining();
    if (line_ends_in_tab) rest = rest.substr(0, rest.find_last_not_of(' ') + 1);
    return rest;
  };
  auto append_piece = [&](NodeId id) {
    if (!written && !line_ends_in_tab) return append_line(id, c);
    nodes[id].text.append(piece());
    nodes[id].text.push_back('\n');
  };
  auto new_paragraph = [&](NodeId holder) {
    Node& p = nodes[append_node(holder, Kind::Paragraph)];
    p.first_indent = c.indent;
    const std::string_view rest = piece();
    p.text.reserve(paragraph_room(rest, following));
    p.text.append(rest);
    p.text.push_back('\n');
  };
  if (opened) {
    NodeId t = tip(id);
    Node& n = nodes[t];
    if (is_line_taking_leaf(n.kind)) return;
    if (n.kind == Kind::Paragraph) {
      if (n.text.empty()) n.first_indent = c.indent;
      append_piece(t);
      return;
    }
    if (scan::trim_ascii(c.remaining()).empty()) return;
    new_paragraph(t);
    return;
  }
  NodeId t = tip(0);
  if (nodes[t].kind == Kind::Paragraph) {
    append_piece(t);
    return;
  }
  new_paragraph(place(id, Kind::Paragraph));
}

void Parser::process_line(std::string_view line, Lines following, bool from_document,
                          std::size_t line_index) {
  Cursor c(line);
  bool fully = true;
  NodeId cur = 0;
  std::vector<std::pair<NodeId, std::string>> divs;  // matched divs, outermost first
  // A tail's own containers were matched on the line it was cut from.
  std::vector<NodeId> matched;
  if (!from_document && line_in != 0) matched = container_path(line_in);
  std::size_t forced = 1;

  // Container matching.
  for (;;) {
    const Node& n = nodes[cur];
    if (n.last_child == 0) break;
    NodeId child = n.last_child;
    if (!nodes[child].open || !is_container(nodes[child].kind)) break;
    // The line as a div found it: a view, since the line itself stays put.
    const bool div = nodes[child].kind == Kind::FencedDiv;
    const std::string_view before = div ? c.remaining() : std::string_view();
    const bool inside = forced < matched.size() && matched[forced] == child;
    if (inside) ++forced;
    if (!inside && try_continue(child, c) != Continue::Matched) {
      fully = false;
      break;
    }
    if (div) divs.emplace_back(child, std::string(before));
    cur = child;
  }

  // Closing fence of a fenced div.
  if (has(Extension::FencedDivs) && !divs.empty()) {
    NodeId d = tip(0);
    while (d != 0 && nodes[d].kind != Kind::FencedDiv) d = nodes[d].parent;
    if (d == divs.back().first) {
      if (auto n = div_close_length(divs.back().second)) {
        for (auto it = divs.rbegin(); it != divs.rend(); ++it) {
          if (begins_with_more_than_3_spaces(it->second)) break;
          if (nodes[it->first].fence_length <= *n) {
            close_open_descendants(it->first);
            nodes[it->first].open = false;
            return;
          }
        }
      }
    }
  }

  if ((has(Extension::NativeDivs) || has(Extension::MarkdownInHtmlBlocks) ||
       has(Extension::MarkdownAttribute)) &&
      close_html_container(c, line_index)) {
    return;
  }

  // An open leaf that takes whole lines.
  if (fully && nodes[cur].last_child != 0) {
    NodeId last = nodes[cur].last_child;
    Kind k = nodes[last].kind;
    if (nodes[last].open && k == Kind::RawTex) {
      feed_raw_tex(last, c.remaining(), line_index);
      return;
    }
    if (nodes[last].open && (k == Kind::IndentedCode || k == Kind::FencedCode ||
                             k == Kind::HtmlBlock || k == Kind::HtmlLeaf)) {
      Cursor saved = c;
      if (continue_leaf(last, c) == Continue::Taken) {
        // Indented code takes blank lines too: the last one it took still
        // separates it from what follows in a list item.
        if (k == Kind::IndentedCode) nodes[last].blank_after = saved.is_blank();
        return;
      }
      c = saved;
      nodes[last].open = false;
    }
  }

  // What the checks below ask of the line's start, measured once: the
  // cursor stays where it is until a block start moves it.
  bool blank = false;
  const unsigned line_indent = indent_and_blank(c, blank);

  // The lines after a fence Markdown mode refused to open stay paragraph
  // text up to its would-be closing fence.
  if (suppressed_fence) {
    NodeId t = tip(cur);
    if (fully && !blank && nodes[t].kind == Kind::Paragraph && nodes[t].open) {
      const SuppressedFence& f = *suppressed_fence;
      if (line_indent <= 3 && c.is_closing_fence(f.ch, f.length)) suppressed_fence.reset();
      append_line(t, c);
      return;
    }
    suppressed_fence.reset();
  }

  NodeId last_child = nodes[cur].last_child == 0 ? cur : nodes[cur].last_child;
  bool last_is_open_paragraph = last_child != cur && nodes[last_child].open &&
                                nodes[last_child].kind == Kind::Paragraph;

  // Setext heading underline; a pipe table's lines make no heading.
  if (fully && !blank && last_is_open_paragraph && line_indent <= 3 &&
      !(nodes[last_child].is_table && !greedy_paragraphs)) {
    if (auto level = c.setext_underline()) {
      if (!greedy_paragraphs || single_line_after_refs(nodes[last_child].text, nodes[last_child].probe_work)) {
        extract_refs(nodes[last_child].text, false);
        if (!scan::trim_ascii(nodes[last_child].text).empty()) {
          convert_paragraph_to_heading(last_child, *level);
          return;
        }
        nodes[last_child].open = false;
      }
    }
  }

  if (fully && table_line(last_child != cur ? last_child : cur, last_child != cur, blank, c)) return;
  const std::optional<NodeId> table_before = std::exchange(table_row_after_starts, std::nullopt);

  // Line blocks.
  if (fully && has(Extension::LineBlocks) && last_child != cur && nodes[last_child].open &&
      nodes[last_child].kind == Kind::LineBlock) {
    std::string_view r = c.remaining();
    std::string_view text = nodes[last_child].text;
    std::string_view last_line = text.substr(0, text.size() - 1);
    last_line = last_line.substr(last_line.rfind('\n') + 1);
    bool last_empty = !last_line.empty() && last_line[0] == '|' &&
                      cursor::is_blank(last_line.substr(1));
    if (r == "|" || r.starts_with("| ") || (r.starts_with(" ") && !last_empty)) {
      append_line(last_child, c);
      return;
    }
    nodes[last_child].open = false;
  }

  if (fully && last_child != cur && text_table_line(last_child, blank, c)) return;

  NodeId t = tip(cur);

  if (blank) {
    NodeId mark;
    if (fully) {
      mark = t;
      while (nodes[mark].last_child != 0 && !nodes[nodes[mark].last_child].open) {
        mark = nodes[mark].last_child;
        Kind k = nodes[mark].kind;
        if (k != Kind::List && k != Kind::ListItem) break;
      }
    } else {
      mark = nodes[cur].last_child == 0 ? cur : nodes[cur].last_child;
    }
    if (!(nodes[mark].kind == Kind::FencedDiv && nodes[mark].open)) nodes[mark].blank_after = true;
    if (!fully) close_chain(t, cur);
    add_line(cur, false, true, c, following);
    return;
  }

  NodeId container = cur;
  bool opened = false;
  for (bool first = true; nodes[container].depth <= kMaxContainerDepth; first = false) {
    c.indent = first ? line_indent : c.measure_indent();
    auto node = try_open(container, c, following, from_document, line_index);
    if (!node) break;
    opened = true;
    container = *node;
    if (line_done) {
      // The start placed the whole line itself.
      line_done = false;
      return;
    }
    if (!is_container(nodes[container].kind) || c.is_blank()) break;
  }

  if (table_before && !opened) {
    nodes[*table_before].open = true;
    add_line(container, false, false, c, following);
    return;
  }
  if (!fully) {
    // In CommonMark mode a pipe table takes no lazy continuation line.
    bool lazy = !opened && nodes[t].kind == Kind::Paragraph && nodes[t].open &&
                !(nodes[t].is_table && !greedy_paragraphs);
    if (!lazy) close_chain(t, cur);
  }
  add_line(container, opened, false, c, following);
}

IrDocument parse(std::string_view text, velto_core::Extensions extensions, bool greedy_paragraphs,
                 std::string* expanded) {
  Parser p(extensions, greedy_paragraphs);
  p.document = text;
  std::size_t text_size = text.size();
  scan::LineList lines =
      expanded ? scan::split_lines(text, *expanded, text_size) : scan::split_document_lines(text);
  if (expanded) p.expanded = *expanded;
  Lines all(lines);
  // A line of a list or a quote often opens two or three blocks (an item and
  // its paragraph, a nested list); room for three a line saves moving every
  // node each time the table grows.  The room is address space only: pages
  // never reached stay untouched.
  p.nodes.reserve(3 * lines.size() + 1);
  if (greedy_paragraphs) p.fence_candidates.build(all);
  // Where the loop stands in the text as written: a line that held a tab is
  // an expanded copy, and whether it ended in one is read off the text,
  // found from the last line that lies there.
  std::size_t written_line = 0, written_at = 0;
  const bool tab_ends = expanded && !greedy_paragraphs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (tab_ends && Parser::lies_in(text, lines[i])) {
      written_line = i + 1;
      written_at = static_cast<std::size_t>(lines[i].data() - text.data()) + lines[i].size() + 1;
      p.line_ends_in_tab = false;
      p.line_expanded = p.line_written = {};
    } else if (tab_ends) {
      for (; written_line < i && written_at < text.size(); ++written_line) {
        const void* nl = std::memchr(text.data() + written_at, '\n', text.size() - written_at);
        written_at = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
      }
      const std::size_t end = std::min(text.find('\n', written_at), text.size());
      p.line_ends_in_tab = end > written_at && text[end - 1] == '\t';
      p.line_expanded = lines[i];
      p.line_written = text.substr(written_at, end - written_at);
    }
    p.run_line(lines[i], all.subspan(i + 1), true, i);
  }
  // The line list (a view a line) is read by the line loop only.  A long
  // one, mapped on its own, is unmapped before the tree is built, so that
  // none of its pages stays resident through the rest of the conversion; a
  // shorter one is kept to the end, as the blocks split off freed room cost
  // the allocator more than those taken from the top of the heap, for
  // little memory.
  if (lines.size() * sizeof(std::string_view) >= kGiveBackLines) {
    all = {};
    scan::LineList().swap(lines);
  }
  p.finalize_open_text_tables();
  bool abbreviations = p.has(Extension::Abbreviations);
  for (NodeId id = 0; id < p.nodes.size(); ++id) {
    Node& n = p.nodes[id];
    if (n.kind != Kind::Paragraph) continue;
    p.extract_refs(n.text, abbreviations && n.first_indent == 0);
  }
  IrDocument doc;
  // Only the footnotes extension makes notes: without it there is no walk.
  for (NodeId id = 0; p.has(Extension::Footnotes) && id < p.nodes.size(); ++id) {
    const Node& n = p.nodes[id];
    if (n.kind != Kind::FootnoteDefinition || doc.notes.contains(n.rare->label)) continue;
    IrBlocks note = p.build_children(id);
    postprocess::attach_table_captions(note, extensions);
    doc.notes.emplace(n.rare->label, std::move(note));
  }
  // Only example_lists makes example lists, so without it the walk would
  // find none.
  std::int32_t counter = 0;
  if (p.has(Extension::ExampleLists)) p.number_examples_in(0, counter, doc.examples);
  doc.blocks = p.build_children(0);
  postprocess::attach_table_captions(doc.blocks, extensions);
  doc.links = std::move(p.link_defs);
  doc.text_size = text_size;
  return doc;
}

}  // namespace velto_readers::commonmark::block
