// Building the intermediate block tree from the open-block tree, and the
// reference definitions taken off the start of paragraphs.
#include <algorithm>
#include <utility>

#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/postprocess.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace velto_readers::commonmark::block {
namespace {

using velto_ast::ast::ListNumberDelim;
using velto_ast::ast::ListNumberStyle;
using velto_core::Extension;
using K = IrBlock::Kind;

IrBlock text_block(K kind, std::string_view text) {
  IrBlock b;
  b.kind = kind;
  b.text = text;
  return b;
}

// A block of `text`, a view of the document where `in_place`.
IrBlock code_block(K kind, std::string_view text, bool in_place) {
  if (!in_place) return text_block(kind, text);
  IrBlock b;
  b.kind = kind;
  b.span = text;
  return b;
}

void tighten(IrBlocks& blocks) {
  for (IrBlock& b : blocks) {
    if (b.kind == K::Para) b.kind = K::Plain;
  }
}

std::string_view trim_spaces_tabs_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> line_block_lines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : scan::split_lines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '|') {
      line.remove_prefix(1);
      if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
      line = trim_spaces_tabs_end(line);
      std::string l;
      std::size_t p = 0;
      // Leading spaces carry the poem's indentation, so they must survive.
      for (; p < line.size() && line[p] == ' '; ++p) l += "\u00a0";
      l.append(line.substr(p));
      out.push_back(std::move(l));
    } else if (out.empty()) {
      out.emplace_back(scan::trim_unicode(line));
    } else {
      out.back().push_back(' ');
      out.back().append(scan::trim_unicode(line));
    }
  }
  for (std::string& l : out) l = std::string(trim_spaces_tabs_end(l));
  return out;
}

// The lines as they stand, joined by line feeds, less the blank lines at
// the end: the text up to the end of the line of its last byte that is not
// white space.
std::string_view indented_code_text(std::string_view text) {
  std::size_t last = text.size();
  while (last > 0 && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\n' ||
                      text[last - 1] == '\r')) {
    --last;
  }
  if (last == 0) return {};
  const std::size_t end = text.find('\n', last);
  return text.substr(0, end == std::string_view::npos ? text.size() : end);
}

}  // namespace

void Parser::extract_refs(ir_memory::Text& paragraph, bool abbreviations_allowed) {
  bool abbreviations = abbreviations_allowed && has(Extension::Abbreviations);
  std::string_view text = paragraph;
  for (;;) {
    // The dialects of the first Markdown (those that take "[a] [b]") end a
    // destination at white space.
    if (auto def = scan::parse_link_reference_definition(text, greedy_paragraphs,
                                                         !has(Extension::SpacedReferenceLinks))) {
      link_defs.try_emplace(std::move(def->label), LinkDef{std::move(def->url), std::move(def->title)});
      text = def->rest;
      continue;
    }
    if (abbreviations) {
      if (auto rest = scan::parse_abbreviation_definition(text)) {
        text = *rest;
        continue;
      }
    }
    break;
  }
  // Most paragraphs define nothing and keep their text as it is.
  if (text.size() != paragraph.size()) paragraph = ir_memory::Text(text);
}

namespace {

bool ends_with_blank(const NodeTable& nodes, NodeId id) {
  // Descends only through lists and list items, never deeper than the tree.
  for (;;) {
    const Node& n = nodes[id];
    if (n.blank_after) return true;
    if ((n.kind != Kind::List && n.kind != Kind::ListItem) || n.last_child == 0) return false;
    id = n.last_child;
  }
}

// A paragraph that held nothing but definitions, which are taken out of
// the text: no block, so it neither loosens a list nor follows a block.
bool only_definitions(const Node& n) {
  return n.kind == Kind::Paragraph && scan::trim_ascii(n.text).empty();
}

bool list_is_loose(const NodeTable& nodes, const Node& list) {
  for (NodeId item = list.first_child; item != 0; item = nodes[item].next_sibling) {
    bool last_item = nodes[item].next_sibling == 0;
    if (!last_item && ends_with_blank(nodes, item)) return true;
    for (NodeId kid = nodes[item].first_child; kid != 0; kid = nodes[kid].next_sibling) {
      if (only_definitions(nodes[kid])) continue;
      NodeId next = nodes[kid].next_sibling;
      while (next != 0 && only_definitions(nodes[next])) next = nodes[next].next_sibling;
      if (last_item && next == 0) continue;
      if (ends_with_blank(nodes, kid)) return true;
    }
  }
  return false;
}

}  // namespace

void Parser::append_built(NodeId child, IrBlocks& out) {
  const Node& c = nodes[child];
  if (c.kind == Kind::HtmlContainer && !c.as_div) {
    // The element's tags stay raw HTML around its Markdown content.
    out.push_back(text_block(K::HtmlBlock, c.rare->open_tag));
    IrBlocks inner = build_children(child);
    if (c.ends_in_paragraph) postprocess::tighten_last_block(inner);
    for (IrBlock& b : inner) out.push_back(std::move(b));
    if (!c.rare->close_tag.empty()) out.push_back(text_block(K::HtmlBlock, c.rare->close_tag));
    return;
  }
  if (c.kind == Kind::Paragraph && !has(Extension::GridTables) && !has(Extension::PipeTables)) {
    // Most blocks are paragraphs, made here where they stay rather than
    // built aside and moved twice.  A paragraph of white space gives none.
    // Every node is built once, so the block takes the node's text rather
    // than a copy of it (both come from the tree's memory).
    Node& para = nodes[child];
    if (const std::string_view text = scan::trim_unicode(para.text); !text.empty()) {
      const auto lead = static_cast<std::size_t>(text.data() - para.text.data());
      const std::size_t end = lead + text.size();
      IrBlock& b = out.emplace_back();
      b.kind = para.plain ? K::Plain : K::Para;
      b.text = std::move(para.text);
      b.text.resize(end);
      if (lead != 0) b.text.erase(0, lead);
    }
    return;
  }
  if (auto b = build_block(child)) out.push_back(std::move(*b));
}

IrBlocks Parser::build_children(NodeId id) {
  IrBlocks out;
  if (id >= nodes.size()) return out;
  // One block per child but for raw HTML elements, which give more.
  out.reserve(children(id).count());
  for (NodeId child : children(id)) append_built(child, out);
  return out;
}

namespace {

struct AlertKind {
  std::string_view marker;
  std::string_view title;
};

std::optional<AlertKind> alert_kind(std::string_view marker) {
  static constexpr AlertKind kAlerts[] = {
      {"note", "Note"}, {"tip", "Tip"}, {"important", "Important"}, {"warning", "Warning"},
      {"caution", "Caution"},
  };
  if (marker.size() > 15) return std::nullopt;
  std::string lower(marker);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const AlertKind& a : kAlerts) {
    if (a.marker == lower) return a;
  }
  return std::nullopt;
}

}  // namespace

std::optional<IrBlock> Parser::build_alert(NodeId quote) {
  const Node& q = nodes[quote];
  if (q.last_child == 0 || nodes[q.first_child].kind != Kind::Paragraph) return std::nullopt;
  std::string_view text = nodes[q.first_child].text;
  std::size_t lf = text.find('\n');
  std::string_view first = text.substr(0, lf);
  std::string_view rest = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  if (!first.starts_with("[!")) return std::nullopt;
  std::size_t close = first.find(']', 2);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view marker = first.substr(2, close - 2);
  if (!scan::trim_unicode(first.substr(close + 1)).empty()) return std::nullopt;
  if (greedy_paragraphs && marker.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos) {
    return std::nullopt;
  }
  auto kind = alert_kind(marker);
  if (!kind) return std::nullopt;

  IrBlock title;
  title.kind = K::Div;
  title.rare->attr = velto_ast::ast::make_attr({}, {"title"});
  title.rare->blocks.push_back(text_block(K::Para, kind->title));
  IrBlock alert;
  alert.kind = K::Div;
  alert.rare->attr = velto_ast::ast::make_attr({}, {std::string(kind->marker)});
  alert.rare->blocks.push_back(std::move(title));
  if (std::string_view body = scan::trim_unicode(rest); !body.empty()) {
    alert.rare->blocks.push_back(text_block(K::Para, body));
  }
  // The rest of the quote joins as its own list would, HTML containers
  // included.
  for (NodeId child = nodes[q.first_child].next_sibling; child != 0;
       child = nodes[child].next_sibling) {
    append_built(child, alert.rare->blocks);
  }
  return alert;
}

std::optional<IrBlock> Parser::build_block(NodeId id) {
  const Node& n = nodes[id];
  IrBlock b;
  switch (n.kind) {
    case Kind::BlockQuote:
      if (has(Extension::Alerts)) {
        if (auto alert = build_alert(id)) return alert;
      }
      b.kind = K::BlockQuote;
      b.rare->blocks = build_children(id);
      return b;
    case Kind::List: {
      bool loose = list_is_loose(nodes, n);
      b.rare->items.reserve(children(id).count());
      for (NodeId item : children(id)) {
        IrBlocks blocks = build_children(item);
        if (!loose) tighten(blocks);
        b.rare->items.push_back(std::move(blocks));
      }
      if (n.is_bullet) {
        b.kind = K::BulletList;
        return b;
      }
      b.kind = K::OrderedList;
      if (!greedy_paragraphs) {
        b.rare->start = n.start;
        b.rare->style = static_cast<ListNumberStyle>(n.style);
        b.rare->delim = static_cast<ListNumberDelim>(n.delimiter);
      } else {
        b.rare->start = has(Extension::Startnum) ? n.start : 1;
        if (has(Extension::FancyLists)) {
          b.rare->style = static_cast<ListNumberStyle>(n.style);
          b.rare->delim = static_cast<ListNumberDelim>(n.delimiter);
        }
      }
      return b;
    }
    case Kind::FencedDiv:
      b.kind = K::Div;
      b.rare->attr = n.rare->attr;
      b.rare->blocks = build_children(id);
      return b;
    case Kind::Paragraph: {
      std::string_view text = scan::trim_unicode(n.text);
      if (text.empty()) return std::nullopt;
      if (has(Extension::GridTables)) {
        if (auto grid = grid::parse(text)) {
          b.kind = K::GridTable;
          b.rare->grid_table = std::move(*grid);
          return b;
        }
      }
      // In CommonMark mode the block pass has found the tables: a delimiter
      // row read as a lazy continuation line opens none.
      if (has(Extension::PipeTables) && (greedy_paragraphs || n.is_table)) {
        if (auto pipe = table::try_parse(text, greedy_paragraphs)) {
          b.kind = K::PipeTable;
          b.rare->pipe_table = std::move(*pipe);
          return b;
        }
      }
      return text_block(n.plain ? K::Plain : K::Para, text);
    }
    case Kind::LineBlock:
      b.kind = K::LineBlock;
      b.rare->lines = line_block_lines(n.text);
      return b;
    case Kind::DefinitionList:
      b.kind = K::DefinitionList;
      for (NodeId item : children(id)) {
        const Node& in = nodes[item];
        if (in.kind != Kind::DefinitionItem) continue;
        IrDefItem di;
        di.term = in.rare->label;
        for (NodeId def : children(item)) {
          IrBlocks blocks = build_children(def);
          // A compact item makes its opening paragraph plain; the paragraphs
          // after it stay paragraphs, or their texts would run together.
          if (in.compact && !blocks.empty() && blocks.front().kind == K::Para)
            blocks.front().kind = K::Plain;
          di.definitions.push_back(std::move(blocks));
        }
        b.rare->def_items.push_back(std::move(di));
      }
      return b;
    case Kind::Heading:
      if (n.span.data() != nullptr) {
        b = code_block(K::Heading, scan::trim_unicode(n.span), true);
      } else {
        b = text_block(K::Heading, scan::trim_unicode(n.text));
      }
      b.level = n.level;
      return b;
    case Kind::IndentedCode:
      if (n.span.data() != nullptr) {
        // Its lines keep their indentation here; their last line feed and the
        // blank lines after them are cut alike.
        b = code_block(K::CodeBlock, indented_code_text(n.span), true);
        b.code = IrBlock::Code::IndentedSpan;
        return b;
      }
      return text_block(K::CodeBlock, indented_code_text(n.text));
    case Kind::FencedCode: {
      // A closed fence's text ends before its last line feed.
      const bool in_place = n.span.data() != nullptr;
      std::string_view content = in_place ? n.span : std::string_view(n.text);
      if (!n.open && content.ends_with('\n')) content.remove_suffix(1);
      if (has(Extension::RawAttribute)) {
        if (auto format = postprocess::raw_block_format(n.rare->label)) {
          b = code_block(K::RawBlock, content, in_place);
          b.rare->format = std::move(*format);
          return b;
        }
      }
      b = code_block(K::CodeBlock, content, in_place);
      if (in_place) {
        b.text = n.rare->label;
        b.code = IrBlock::Code::FencedSpan;
      } else {
        b.rare->attr = postprocess::fence_attr(n.rare->label, extensions);
      }
      return b;
    }
    case Kind::HtmlBlock: {
      const bool in_place = n.span.data() != nullptr;
      std::string_view text = in_place ? n.span : std::string_view(n.text);
      if (greedy_paragraphs && text.ends_with('\n')) text.remove_suffix(1);
      // A block of the first five kinds left open at the end gets one more
      // line feed, which the document does not hold.
      const bool extra_feed = !greedy_paragraphs && n.open && n.html_kind <= 5;
      b = code_block(K::HtmlBlock, text, in_place && !extra_feed);
      if (extra_feed) b.text.push_back('\n');
      return b;
    }
    case Kind::HtmlLeaf: {
      std::string_view text = n.text;
      while (text.ends_with('\n')) text.remove_suffix(1);
      return text_block(K::HtmlBlock, text);
    }
    case Kind::HtmlContainer:
      if (!n.as_div) return std::nullopt;
      b.kind = K::Div;
      b.rare->attr = n.rare->attr;
      b.rare->blocks = build_children(id);
      if (n.ends_in_paragraph) postprocess::tighten_last_block(b.rare->blocks);
      return b;
    case Kind::RawTex: {
      if (!n.open) {
        b = text_block(K::RawBlock, n.text);
        b.rare->format = "tex";
        return b;
      }
      std::string_view text = scan::trim_unicode(n.text);
      if (text.empty()) return std::nullopt;
      return text_block(K::Para, text);
    }
    case Kind::ThematicBreak:
      b.kind = K::HorizontalRule;
      return b;
    case Kind::TextTable: {
      std::vector<std::string_view> lines = scan::split_lines(n.text);
      auto parsed = texttable::parse(lines, extensions);
      if (!parsed) {
        // Only a table closed from outside (its container ended) gets here
        // unsettled; its lines stay as paragraph text rather than vanish,
        // but a lone dash line is the rule it would be when settled.
        std::string_view text = scan::trim_unicode(n.text);
        if (text.empty()) return std::nullopt;
        if (lines.size() == 1 && text.find_first_not_of("- ") == std::string_view::npos &&
            std::count(text.begin(), text.end(), '-') >= 3) {
          b.kind = K::HorizontalRule;
          return b;
        }
        return text_block(K::Para, text);
      }
      b.kind = K::TextTable;
      b.rare->text_table = std::move(parsed->first);
      return b;
    }
    default:
      return std::nullopt;
  }
}

void Parser::number_examples_in(NodeId id, std::int32_t& counter,
                                std::map<std::string, std::int32_t>& examples) {
  // Recursion depth follows the tree, which the block pass bounds.
  const Node& n = nodes[id];
  if (n.kind != Kind::List || n.style != 1) {
    for (NodeId child : children(id)) number_examples_in(child, counter, examples);
    return;
  }
  std::optional<std::int32_t> first;
  for (NodeId item : children(id)) {
    if (nodes[item].kind != Kind::ListItem) continue;
    std::int32_t number;
    const auto& label = std::as_const(nodes[item]).rare->example_label;
    if (!label) {
      number = ++counter;
    } else if (auto it = examples.find(*label); it != examples.end()) {
      number = it->second;
    } else {
      number = ++counter;
      examples.emplace(*label, number);
    }
    if (!first) first = number;
    number_examples_in(item, counter, examples);
  }
  if (first) nodes[id].start = *first;
}

}  // namespace velto_readers::commonmark::block
