// Building the intermediate block tree from the open-block tree, and the
// reference definitions taken off the start of paragraphs.
#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace velto_readers::commonmark::block {
namespace {

using velto_ast::ast::ListNumberDelim;
using velto_ast::ast::ListNumberStyle;
using velto_core::Extension;
using K = IrBlock::Kind;

IrBlock text_block(K kind, std::string text) {
  IrBlock b;
  b.kind = kind;
  b.text = std::move(text);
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

std::string indented_code_text(std::string_view text) {
  std::vector<std::string_view> pieces = scan::split_lines(text);
  while (!pieces.empty() && scan::trim_ascii(pieces.back()).empty()) pieces.pop_back();
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(pieces[i]);
  }
  return out;
}

bool is_raw_format_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::optional<std::string> raw_block_format(std::string_view info) {
  info = scan::trim_unicode(info);
  if (info.size() < 2 || info.front() != '{' || info.back() != '}') return std::nullopt;
  std::string_view inner = info.substr(1, info.size() - 2);
  while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
  if (inner.empty() || inner.front() != '=') return std::nullopt;
  std::string_view name = scan::trim_unicode_end(inner.substr(1));
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (!is_raw_format_char(c)) return std::nullopt;
  }
  return std::string(name);
}

velto_ast::ast::Attr fence_attr(std::string_view info, velto_core::Extensions ext) {
  info = scan::trim_unicode(info);
  if (info.empty()) return {};
  if ((ext.contains(Extension::FencedCodeAttributes) || ext.contains(Extension::Attributes)) &&
      info.front() == '{') {
    if (auto parsed = attr::parse_attributes_bytes_with(info, 0, true)) {
      if (scan::trim_unicode(info.substr(parsed->second)).empty()) return std::move(parsed->first);
    }
  }
  std::size_t end = info.find_first_of(" \t\n");
  return velto_ast::ast::make_attr({}, {std::string(info.substr(0, end))});
}

}  // namespace

std::string Parser::extract_refs(std::string_view text, bool abbreviations_allowed) {
  bool abbreviations = abbreviations_allowed && has(Extension::Abbreviations);
  for (;;) {
    if (auto def = scan::parse_link_reference_definition(text, greedy_paragraphs)) {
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
    return std::string(text);
  }
}

namespace {

bool ends_with_blank(const std::vector<Node>& nodes, NodeId id) {
  // Descends only through lists and list items, never deeper than the tree.
  for (;;) {
    const Node& n = nodes[id];
    if (n.blank_after) return true;
    if ((n.kind != Kind::List && n.kind != Kind::ListItem) || n.children.empty()) return false;
    id = n.children.back();
  }
}

bool list_is_loose(const std::vector<Node>& nodes, const Node& list) {
  for (std::size_t i = 0; i < list.children.size(); ++i) {
    NodeId item = list.children[i];
    bool last_item = i + 1 == list.children.size();
    if (!last_item && ends_with_blank(nodes, item)) return true;
    const auto& kids = nodes[item].children;
    for (std::size_t j = 0; j < kids.size(); ++j) {
      if (last_item && j + 1 == kids.size()) continue;
      if (ends_with_blank(nodes, kids[j])) return true;
    }
  }
  return false;
}

}  // namespace

IrBlocks Parser::build_children(NodeId id) const {
  IrBlocks out;
  if (id >= nodes.size()) return out;
  for (NodeId child : nodes[id].children) {
    if (auto b = build_block(child)) out.push_back(std::move(*b));
  }
  return out;
}

std::optional<IrBlock> Parser::build_block(NodeId id) const {
  const Node& n = nodes[id];
  IrBlock b;
  switch (n.kind) {
    case Kind::BlockQuote:
      b.kind = K::BlockQuote;
      b.blocks = build_children(id);
      return b;
    case Kind::List: {
      bool loose = list_is_loose(nodes, n);
      for (NodeId item : n.children) {
        IrBlocks blocks = build_children(item);
        if (!loose) tighten(blocks);
        b.items.push_back(std::move(blocks));
      }
      if (n.is_bullet) {
        b.kind = K::BulletList;
        return b;
      }
      b.kind = K::OrderedList;
      if (!greedy_paragraphs) {
        b.start = n.start;
        b.style = static_cast<ListNumberStyle>(n.style);
        b.delim = static_cast<ListNumberDelim>(n.delimiter);
      } else {
        b.start = has(Extension::Startnum) ? n.start : 1;
        if (has(Extension::FancyLists)) {
          b.style = static_cast<ListNumberStyle>(n.style);
          b.delim = static_cast<ListNumberDelim>(n.delimiter);
        }
      }
      return b;
    }
    case Kind::FencedDiv:
      b.kind = K::Div;
      b.attr = n.attr;
      b.blocks = build_children(id);
      return b;
    case Kind::Paragraph: {
      std::string_view text = scan::trim_unicode(n.text);
      if (text.empty()) return std::nullopt;
      if (has(Extension::GridTables)) {
        if (auto grid = grid::parse(text)) {
          b.kind = K::GridTable;
          b.grid_table = std::move(*grid);
          return b;
        }
      }
      if (has(Extension::PipeTables)) {
        if (auto pipe = table::try_parse(text, greedy_paragraphs)) {
          b.kind = K::PipeTable;
          b.pipe_table = std::move(*pipe);
          return b;
        }
      }
      return text_block(n.plain ? K::Plain : K::Para, std::string(text));
    }
    case Kind::LineBlock:
      b.kind = K::LineBlock;
      b.lines = line_block_lines(n.text);
      return b;
    case Kind::DefinitionList:
      b.kind = K::DefinitionList;
      for (NodeId item : n.children) {
        const Node& in = nodes[item];
        if (in.kind != Kind::DefinitionItem) continue;
        IrDefItem di;
        di.term = in.label;
        for (NodeId def : in.children) {
          IrBlocks blocks = build_children(def);
          if (in.compact) tighten(blocks);
          di.definitions.push_back(std::move(blocks));
        }
        b.def_items.push_back(std::move(di));
      }
      return b;
    case Kind::Heading:
      b = text_block(K::Heading, std::string(scan::trim_unicode(n.text)));
      b.level = n.level;
      return b;
    case Kind::IndentedCode:
      return text_block(K::CodeBlock, indented_code_text(n.text));
    case Kind::FencedCode: {
      std::string content = n.text;
      if (!n.open && !content.empty() && content.back() == '\n') content.pop_back();
      if (has(Extension::RawAttribute)) {
        if (auto format = raw_block_format(n.label)) {
          b = text_block(K::RawBlock, std::move(content));
          b.format = std::move(*format);
          return b;
        }
      }
      b = text_block(K::CodeBlock, std::move(content));
      b.attr = fence_attr(n.label, extensions);
      return b;
    }
    case Kind::ThematicBreak:
      b.kind = K::HorizontalRule;
      return b;
    case Kind::TextTable: {
      std::vector<std::string_view> lines = scan::split_lines(n.text);
      auto parsed = texttable::parse(lines, extensions);
      if (!parsed) return std::nullopt;
      b.kind = K::TextTable;
      b.text_table = std::move(parsed->first);
      return b;
    }
    default:
      return std::nullopt;
  }
}

void Parser::number_examples_in(NodeId id, std::int32_t& counter,
                                std::map<std::string, std::int32_t>& examples) {
  // Recursion depth follows the tree, which the block pass bounds.
  Node& n = nodes[id];
  if (n.kind != Kind::List || n.style != 1) {
    for (NodeId child : std::vector<NodeId>(n.children)) number_examples_in(child, counter, examples);
    return;
  }
  std::optional<std::int32_t> first;
  for (NodeId item : std::vector<NodeId>(n.children)) {
    if (nodes[item].kind != Kind::ListItem) continue;
    std::int32_t number;
    const auto& label = nodes[item].example_label;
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
