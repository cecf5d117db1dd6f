// Block starts: what the rest of a line opens inside a container.
#include <algorithm>
#include <cstdint>

#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/postprocess.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"
#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::commonmark::block {
namespace {

using cursor::Cursor;
using velto_core::Extension;

constexpr std::uint8_t kDefaultStyle = 0, kExample = 1, kDecimal = 2, kLowerRoman = 3,
                       kUpperRoman = 4, kLowerAlpha = 5, kUpperAlpha = 6;

bool has_unicode_space(std::string_view s) {
  for (std::size_t p = 0; p < s.size();) {
    auto d = velto_ast::unicode::decode(s, p);
    if (velto_ast::unicode::is_white_space(d.code_point)) return true;
    p += d.length;
  }
  return false;
}

bool attr_is_empty(const velto_ast::ast::Attr& a) {
  return a.identifier.empty() && a.classes.empty() && a.attributes.empty();
}

// Columns after a marker: 1 to 4 are taken, 5 or more leave an indented
// code block inside and count as 1; a blank rest counts `blank_count`.
unsigned consume_marker_spacing(Cursor& c, unsigned blank_count) {
  // One scan of the spaces and tabs answers whether the rest is blank and
  // how wide they are; taken whole, they end where the scan stopped.
  unsigned col = c.column;
  std::size_t p = c.position;
  for (; p < c.line.size() && (c.line[p] == ' ' || c.line[p] == '\t'); ++p) {
    col = c.line[p] == '\t' ? (col / 4 + 1) * 4 : col + 1;
  }
  if (p >= c.line.size()) return blank_count;
  const unsigned w = col - c.column;
  if (w >= 1 && w <= 4) {
    c.position = p;
    c.column = col;
    return w;
  }
  c.skip_columns(1);
  return 1;
}

}  // namespace

std::optional<NodeId> Parser::try_open(NodeId container, Cursor& c, Lines following,
                                       bool from_document, std::size_t line_index) {
  const unsigned indent = c.indent;
  if (indent < 4) {
    c.skip_whitespace();
    // Most lines of text open with a letter, which starts no block: only
    // fancy lists take letters as markers (and a marker-like line splits a
    // paragraph only with them).  Asked first, before what the other
    // starts need to know of the open blocks.
    if (const char first = c.peek();
        ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) &&
        !has(Extension::FancyLists) && !has(Extension::ListsWithoutPrecedingBlankline)) {
      return std::nullopt;
    }
  }
  const NodeId t = tip(container);
  const bool P = nodes[t].kind == Kind::Paragraph && nodes[t].open;
  const Node& cn = nodes[container];
  const bool last_open_para = cn.last_child != 0 && nodes[cn.last_child].open &&
                              nodes[cn.last_child].kind == Kind::Paragraph;
  const bool greedy = greedy_paragraphs;
  const bool no_list = greedy && last_open_para && !has(Extension::ListsWithoutPrecedingBlankline) &&
                       cn.kind != Kind::ListItem && cn.kind != Kind::FootnoteDefinition &&
                       cn.kind != Kind::Definition;
  const bool no_quote = greedy && P && has(Extension::BlankBeforeBlockquote);
  const bool no_heading = greedy && P && has(Extension::BlankBeforeHeader);
  const bool md_para = greedy && P;

  if (indent >= 4) {
    if (P) return std::nullopt;
    // The lines of an element read as Markdown, indented as HTML is
    // written, stay its HTML and text while they follow one another: only
    // after a blank line is an indented line code there.
    if (html_runs_on(container)) {
      c.skip_whitespace();
      if (c.peek() == '<') return open_html(container, c, P, following, line_index);
      return std::nullopt;
    }
    Node code;
    code.kind = Kind::IndentedCode;
    // In the document itself, the block's text may stay a view of it.
    const NodeId holder = place(container, Kind::IndentedCode);
    if (holder == 0) {
      code.span = empty_span();
    } else {
      code.text.reserve(block_room(c.remaining().size() + 1, following));
    }
    NodeId id = append_child(holder, std::move(code));
    const std::size_t from = c.position;
    const std::string_view line = c.remaining();
    c.advance_columns();
    if (auto written = written_rest(c)) {
      append_code_rest(nodes[id], *written);
    } else {
      append_code_line(nodes[id], line, c.position - from);
    }
    return id;
  }
  const Cursor at_start = c;

  if (has(Extension::RawTex)) {
    if (auto id = open_raw_tex(container, c, line_index)) return id;
  }

  // Block quote.
  if (!no_quote && c.peek() == '>') {
    c.advance_chars(1);
    if (c.peek() == ' ' || c.peek() == '\t') c.advance_chars(1);
    return append_node(place(container, Kind::BlockQuote), Kind::BlockQuote);
  }

  // Footnote definition.
  if (has(Extension::Footnotes)) {
    bool allowed = !md_para;
    if (md_para) {
      for (NodeId n = nodes[t].parent; n != container && n != 0; n = nodes[n].parent) {
        if (nodes[n].kind == Kind::FootnoteDefinition) allowed = true;
      }
    }
    // Definitions of links and notes are written together, one a line: a
    // note may follow the lines of link definitions, which are no text.
    const bool after_definitions = !allowed && c.peek() == '[' && c.peek(1) == '^' &&
                                   nodes[t].parent == container;
    if (after_definitions) {
      Cursor probe = c;
      allowed = probe.footnote_def_marker() &&
                only_reference_definitions(nodes[t].text, nodes[t].probe_work,
                                           !has(Extension::SpacedReferenceLinks));
    }
    if (allowed) {
      if (auto label = c.footnote_def_marker()) {
        // One blank after the colon belongs to the label, as the blank after
        // a list marker does: the note's text starts after it, and a fence
        // there strips no more from its lines than its own indentation.
        c.skip_columns(1);
        Node f;
        f.kind = Kind::FootnoteDefinition;
        f.rare->label = scan::normalize_label(*label);
        return append_child(place(container, Kind::FootnoteDefinition), std::move(f));
      }
    }
  }

  // Fenced div.
  if (has(Extension::FencedDivs) && !md_para && c.peek() == ':') {
    std::string_view r = c.remaining();
    std::size_t colons = 0;
    while (colons < r.size() && r[colons] == ':') ++colons;
    std::string_view rest = scan::trim_ascii(r.substr(colons));
    if (colons >= 3 && !rest.empty()) {
      std::optional<velto_ast::ast::Attr> attr;
      if (rest.front() == '{') {
        if (auto parsed = attr::parse_attributes_bytes_with(rest, 0, false)) {
          if (!attr_is_empty(parsed->first) && scan::trim_ascii(rest.substr(parsed->second)).empty()) {
            attr = std::move(parsed->first);
          }
        }
      }
      if (!attr && !has_unicode_space(rest)) {
        attr = velto_ast::ast::make_attr({}, {std::string(rest)});
      }
      if (attr) {
        Node d;
        d.kind = Kind::FencedDiv;
        d.rare->attr = std::move(*attr);
        d.fence_length = colons;
        d.indent = indent;
        NodeId id = append_child(place(container, Kind::FencedDiv), std::move(d));
        c.advance_chars(r.size());
        return id;
      }
    }
  }

  // ATX heading.
  if (!no_heading && (!greedy || indent == 0) && c.peek() == '#') {
    // The run of "#" holds no tab: the column moves with the position.
    std::size_t count = 0;
    for (std::string_view r = c.remaining(); count < r.size() && r[count] == '#';) ++count;
    c.position += count;
    c.column += static_cast<unsigned>(count);
    bool level_ok = greedy || count <= 6;
    bool opens = false;
    if (level_ok) {
      if (c.at_end()) {
        opens = true;
      } else if (c.peek() == ' ' || c.peek() == '\t') {
        c.advance_chars(1);
        opens = true;
      } else {
        opens = greedy && !has(Extension::SpaceInAtxHeader);
      }
    }
    if (opens) {
      // A line that held tabs gives its text as written.
      const std::optional<std::string> written = written_rest(c);
      std::string_view text = scan::trim_ascii(written ? std::string_view(*written) : c.remaining());
      std::size_t end = text.size();
      while (end > 0 && text[end - 1] == '#') --end;
      if (end < text.size()) {
        bool strict_space = !greedy || has(Extension::SpaceInAtxHeader);
        bool preceded_by_space = end == 0 || text[end - 1] == ' ' || text[end - 1] == '\t';
        if (!strict_space || preceded_by_space) {
          text = text.substr(0, end);
          while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        }
      }
      Node h;
      h.kind = Kind::Heading;
      h.level = static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX));
      if (in_document(text)) {
        h.span = text;
      } else {
        h.text = ir_memory::Text(text);
      }
      h.open = false;
      NodeId id = append_child(place(container, Kind::Heading), std::move(h));
      // The heading takes the rest of the line, and nothing reads the
      // column of a line taken whole: the position alone moves.
      c.position = c.line.size();
      return id;
    }
    c = at_start;
  }

  // Fenced code.
  if (auto fence = c.fenced_code_start()) {
    bool opens = false;
    if (!greedy) {
      opens = true;
    } else {
      // A fence opens code after a paragraph line too, whichever its
      // character: the code's lines are no text of the paragraph.
      Extension ext = fence->ch == '`' ? Extension::BacktickCodeBlocks : Extension::FencedCodeBlocks;
      if (has(ext)) {
        bool info_ok = fence->info.empty() || has(Extension::FencedCodeAttributes) ||
                       has(Extension::Attributes) || has(Extension::RawAttribute) ||
                       (!has_unicode_space(fence->info) &&
                        fence->info.find_first_of("{}") == std::string::npos);
        if (info_ok && closing_fence_follows(container, fence->ch, fence->length, line_index,
                                             following, from_document)) {
          opens = true;
        } else {
          suppressed_fence = SuppressedFence{fence->info, fence->length, fence->indent, fence->ch};
        }
      }
    }
    if (opens) {
      Node f;
      f.kind = Kind::FencedCode;
      f.rare->label = std::move(fence->info);
      f.fence_length = fence->length;
      f.indent = greedy ? indent : written_fence_indent(at_start, indent);
      f.fence_char = fence->ch;
      const NodeId parent = place(container, Kind::FencedCode);
      if (parent == 0) {
        f.span = empty_span();
      } else {
        f.text.reserve(block_room(0, following));
      }
      return append_child(parent, std::move(f));
    }
    c = at_start;
  }

  // Every kind of raw HTML at block level opens with "<".
  if (c.peek() == '<') {
    if (auto id = open_html(container, c, P, following, line_index)) return id;
  }

  // Simple or multiline table opened by a line of dashes.
  if (!P && (has(Extension::SimpleTables) || has(Extension::MultilineTables)) &&
      texttable::opens_dash_table(c.remaining())) {
    Node table;
    table.kind = Kind::TextTable;
    table.text = ir_memory::Text(indent, ' ');
    table.text.append(c.remaining());
    table.text.push_back('\n');
    table.first_dash = table.last_dash = true;
    NodeId id = append_child(place(container, Kind::TextTable), std::move(table));
    c.advance_chars(c.remaining().size());
    return id;
  }

  // Line block.
  if (has(Extension::LineBlocks) && indent == 0 && !P &&
      (c.remaining() == "|" || c.remaining().starts_with("| "))) {
    Node l;
    l.kind = Kind::LineBlock;
    NodeId id = append_child(place(container, Kind::LineBlock), std::move(l));
    append_line(id, c);
    c.advance_chars(c.remaining().size());
    return id;
  }

  if (has(Extension::DefinitionLists)) {
    if (auto id = open_definition(container, indent, c)) return id;
  }
  if (!no_list) {
    if (auto id = list_marker(container, indent, c)) return id;
  }

  // Thematic break.  Asked after the list markers, which take no line that
  // is one: a list item's line is not scanned for it twice.
  if (!md_para && c.thematic_break()) {
    NodeId id = append_node(place(container, Kind::ThematicBreak), Kind::ThematicBreak);
    nodes[id].open = false;
    c.advance_chars(c.remaining().size());
    return id;
  }

  // A marker-like line splits the paragraph even where it opens nothing.
  if (P && has(Extension::ListsWithoutPrecedingBlankline)) {
    bool looks = c.definition_marker_at() != cursor::DefinitionMarker::None;
    if (!looks) {
      auto ex = c.list_marker_at(true, true, false);
      looks = ex && ex->style == kExample;
    }
    if (!looks) {
      auto m = c.list_marker_at(true, false, false);
      looks = m && !m->rest_blank && !(m->style == kDecimal && m->delimiter == 2);
    }
    if (looks) {
      Node p;
      p.kind = Kind::Paragraph;
      p.first_indent = indent;
      return append_child(place(container, Kind::Paragraph), std::move(p));
    }
  }
  return std::nullopt;
}

std::optional<NodeId> Parser::list_marker(NodeId container, unsigned indent, Cursor& c) {
  bool fancy = has(Extension::FancyLists);
  auto marker = c.list_marker_at(fancy, has(Extension::ExampleLists), fancy || greedy_paragraphs);
  if (!marker) return std::nullopt;
  const cursor::ListMarker& m = *marker;
  if (!m.is_bullet && m.delimiter >= 2 && !fancy && greedy_paragraphs) return std::nullopt;
  const Node& cn = nodes[container];
  if (cn.kind != Kind::List && cn.last_child != 0) {
    const Node& last = nodes[cn.last_child];
    if (last.open && last.kind == Kind::Paragraph) {
      if (m.rest_blank) return std::nullopt;
      bool interrupts = m.is_bullet || greedy_paragraphs || (m.style == kDecimal && m.start == 1);
      if (!interrupts) return std::nullopt;
    }
  }
  c.advance_chars(m.width);
  unsigned spacing = consume_marker_spacing(c, 1);

  auto compatible = [&](const Node& list) {
    if (m.is_bullet || list.is_bullet) return m.is_bullet && list.is_bullet && m.marker_char == list.marker_char;
    return m.hash || (m.delimiter == list.delimiter && postprocess::continues_ordered(list.style, m));
  };
  std::optional<NodeId> list;
  NodeId holder = container;
  if (nodes[container].kind == Kind::List && nodes[container].open) {
    if (compatible(nodes[container])) {
      list = container;
    } else {
      nodes[container].open = false;
    }
  }
  if (!list) {
    holder = place(container, Kind::Paragraph);
    const Node& h = nodes[holder];
    if (h.last_child != 0) {
      NodeId last = h.last_child;
      if (nodes[last].kind == Kind::List && nodes[last].open) {
        if (compatible(nodes[last])) {
          list = last;
        } else {
          close_open_descendants(last);
          nodes[last].open = false;
        }
      }
    }
  }
  if (!list) {
    const Node& h = nodes[holder];
    bool after_list = h.last_child != 0 && nodes[h.last_child].kind == Kind::List;
    list = append_node(holder, Kind::List);
    Node& l = nodes[*list];
    l.start = static_cast<std::int32_t>(m.start);
    l.marker_char = m.marker_char;
    l.style = m.style;
    l.delimiter = m.delimiter;
    l.is_bullet = m.is_bullet;
    if (after_list && m.start == 1 && (m.style == kLowerRoman || m.style == kUpperRoman)) {
      // "i." right after another list reads as the letter i.
      l.style = m.style == kLowerRoman ? kLowerAlpha : kUpperAlpha;
      l.start = 9;
    }
  }
  const NodeId id = append_node(*list, Kind::ListItem);
  Node& item = nodes[id];
  if (m.example_label) item.rare->example_label = m.example_label;
  item.indent = indent + static_cast<unsigned>(m.width) + spacing;
  return id;
}

std::optional<NodeId> Parser::open_definition(NodeId container, unsigned indent, Cursor& c) {
  char ch = c.peek();
  if (ch != ':' && ch != '~') return std::nullopt;
  char after = c.peek(1);
  if (after != '\0' && after != ' ' && after != '\t') return std::nullopt;
  NodeId item;
  if (nodes[container].kind == Kind::DefinitionItem) {
    item = container;
  } else {
    Node& cn = nodes[container];
    if (cn.last_child == 0) return std::nullopt;
    NodeId para = cn.last_child;
    if (nodes[para].kind != Kind::Paragraph || scan::trim_ascii(nodes[para].text).empty()) {
      return std::nullopt;
    }
    std::string_view para_text = scan::trim_unicode(nodes[para].text);
    if ((has(Extension::GridTables) && grid::parse(para_text)) ||
        (has(Extension::PipeTables) && table::try_parse(para_text, greedy_paragraphs))) {
      return std::nullopt;
    }
    std::string term(scan::trim_ascii(nodes[para].text));
    bool compact = !nodes[para].blank_after;
    nodes[para].open = false;
    drop_last_child(container);
    NodeId list;
    if (cn.last_child != 0 && nodes[cn.last_child].kind == Kind::DefinitionList) {
      list = cn.last_child;
      nodes[list].open = true;
      if (nodes[list].last_child != 0) {
        NodeId last_item = nodes[list].last_child;
        close_open_descendants(last_item);
        nodes[last_item].open = false;
      }
    } else {
      Node dl;
      dl.kind = Kind::DefinitionList;
      list = append_child(container, std::move(dl));
    }
    Node di;
    di.kind = Kind::DefinitionItem;
    di.rare->label = std::move(term);
    di.compact = compact;
    item = append_child(list, std::move(di));
  }
  c.advance_chars(1);
  unsigned spacing = consume_marker_spacing(c, 0);
  Node d;
  d.kind = Kind::Definition;
  d.indent = indent + 1 + spacing;
  return append_child(item, std::move(d));
}

}  // namespace velto_readers::commonmark::block
