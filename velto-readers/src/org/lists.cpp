#include "velto-readers/src/org/lists.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-readers/src/org/inline.hpp"
#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::lists {

namespace ast = velto_ast::ast;
using velto_core::Extension;

namespace {

bool same_kind(const Marker& a, const Marker& b) { return a.ordered == b.ordered; }

bool ends_marker(std::string_view rest, std::size_t at) { return at == rest.size() || rest[at] == ' '; }

// Every top-level paragraph of a tight item becomes plain text.
ast::Blocks tighten(ast::Blocks blocks) {
  for (ast::Block& b : blocks)
    if (auto* para = std::get_if<ast::Para>(&b)) b = ast::Plain{std::move(para->content)};
  return blocks;
}

// An item's lines: each line and the same line without its leading white
// space.
struct Item {
  std::vector<std::string_view> lines;
  std::vector<std::string_view> rests;
  void push(std::string_view line, std::string_view rest) {
    lines.push_back(line);
    rests.push_back(rest);
  }
  void set_first(std::string_view line) {
    lines[0] = line;
    rests[0] = lines::trim_start(line);
  }
  ast::Blocks parse(const ParseLines& parse_lines) const { return parse_lines(lines, rests); }
};

// Whether an item's blank lines make its list loose.  As in Org, a blank
// line counts only between two of the item's own elements: one inside a
// block, a drawer or a nested list is that element's, and blank lines at
// the item's end count only before a further item (the caller's concern).
// Lines come in the item's own columns, those of blocks and drawers left
// out.
class Spacing {
 public:
  void blank() { ++pending_; }

  void line(std::string_view line, std::string_view rest) {
    if (nested_) {
      const std::size_t ind = line.size() - rest.size();
      const std::optional<Marker> m = list_marker(line, rest, true);
      if (ind > nested_->indent || (m && same_kind(*m, *nested_) && m->indent == nested_->indent)) {
        pending_ = 0;
        return;
      }
      nested_.reset();
    }
    if (pending_ > 0) loose_ = true;
    pending_ = 0;
    nested_ = list_marker(line, rest, true);
  }

  bool loose() const { return loose_; }

 private:
  std::size_t pending_ = 0;
  std::optional<Marker> nested_;  // the marker of the nested list the lines are in
  bool loose_ = false;
};

// A counter cookie "[@N]" at the start of an ordered item: the number the
// item carries, and the length of the cookie with the blank after it.
std::optional<std::pair<std::int64_t, std::size_t>> counter_cookie(std::string_view line) {
  if (!line.starts_with("[@")) return std::nullopt;
  std::size_t i = 2;
  const bool negative = i < line.size() && line[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  std::int64_t n = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - digits < 18)
    n = n * 10 + (line[i++] - '0');
  if (i == digits || i >= line.size() || line[i] != ']' || !ends_marker(line, i + 1))
    return std::nullopt;
  return std::pair{negative ? -n : n, std::min(i + 2, line.size())};
}

ast::Blocks item_with_checkbox(Item item, const ParseLines& parse_lines) {
  std::string_view first = item.lines[0];
  std::string_view glyph;
  if (first.size() > 2 && (first.starts_with("[ ]") || first.starts_with("[-]") ||
                           first.starts_with("[X]")) &&
      ends_marker(first, 3)) {
    glyph = first[1] == 'X' ? "\u2612" : "\u2610";
    item.set_first(first.substr(std::min<std::size_t>(4, first.size())));
  }
  ast::Blocks blocks = item.parse(parse_lines);
  if (glyph.empty()) return blocks;
  ast::Inlines* inlines = nullptr;
  if (!blocks.empty()) {
    if (auto* plain = std::get_if<ast::Plain>(&blocks[0])) inlines = &plain->content;
    if (auto* para = std::get_if<ast::Para>(&blocks[0])) inlines = &para->content;
  }
  if (inlines) {
    inlines->insert(inlines->begin(), ast::Space{});
    inlines->insert(inlines->begin(), ast::Str{std::string(glyph)});
  } else {
    ast::Inlines box;
    box.push_back(ast::Str{std::string(glyph)});
    blocks.insert(blocks.begin(), ast::Plain{std::move(box)});
  }
  return blocks;
}

}  // namespace

std::optional<Marker> list_marker(std::string_view line, std::string_view rest, bool indented) {
  Marker m;
  if (rest.empty()) return std::nullopt;
  m.indent = line.size() - rest.size();
  char c = rest[0];
  if (c == '-' || c == '+' || (c == '*' && (m.indent > 0 || indented))) {
    if (!ends_marker(rest, 1)) return std::nullopt;
    m.content = m.indent + 2;
    return m;
  }
  std::size_t len = 0;
  if (c >= '0' && c <= '9') {
    while (len < rest.size() && rest[len] >= '0' && rest[len] <= '9') ++len;
    m.style = ast::ListNumberStyle::Decimal;
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    len = 1;
    m.style = c >= 'a' ? ast::ListNumberStyle::LowerAlpha : ast::ListNumberStyle::UpperAlpha;
  } else {
    return std::nullopt;
  }
  if (len >= rest.size() || (rest[len] != '.' && rest[len] != ')') || !ends_marker(rest, len + 1))
    return std::nullopt;
  m.ordered = true;
  m.delim = rest[len] == '.' ? ast::ListNumberDelim::Period : ast::ListNumberDelim::OneParen;
  m.content = m.indent + len + 2;
  return m;
}

ParsedList parse_list(std::span<const std::string_view> lines,
                      std::span<const std::string_view> rests, std::size_t first, bool indented,
                      const ParseLines& parse_lines, const BlockSpan& block_span,
                      const velto_core::Extensions& extensions, const InlineContext& ctx) {
  const Marker head = *list_marker(lines[first], rests[first], indented);
  std::vector<Item> items;
  bool loose = false;
  std::size_t j = first;
  std::size_t end = lines.size();
  bool ended = false;
  for (;;) {
    const Marker m = *list_marker(lines[j], rests[j], indented);
    Item item;
    std::string_view first_line = lines[j].substr(std::min(m.content, lines[j].size()));
    item.push(first_line, lines::trim_start(first_line));
    std::size_t k = j + 1;
    // Lines before this one stand in a block or drawer of the item.
    std::size_t held = k;
    Spacing spacing;
    for (; k < lines.size(); ++k) {
      std::string_view line = lines[k];
      // A block or drawer goes on to its end line, however little that
      // and the lines before it are indented, as in Org.
      const bool inside = k < held;
      if (rests[k].empty()) {
        if (!inside && k + 1 < lines.size() && rests[k + 1].empty()) {
          ended = true;
          break;
        }
        if (!inside) spacing.blank();
        item.push({}, {});
        continue;
      }
      std::size_t ind = line.size() - rests[k].size();
      if (!inside && ind <= head.indent) break;
      if (!inside) held = block_span(k) + 1;
      std::size_t cut = std::min(m.content, ind);
      std::string_view view = line.substr(cut);
      // Cut inside a wide white-space character, the rest is no longer
      // what it was.
      bool whole = cut == ind || (static_cast<unsigned char>(line[cut]) & 0xC0) != 0x80;
      item.push(view, whole ? rests[k] : lines::trim_start(view));
      if (!inside) spacing.line(item.lines.back(), item.rests.back());
    }
    // Only blank lines give empty continuation lines.
    std::size_t trailing = 0;
    while (item.lines.size() > 1 && item.lines.back().empty()) {
      item.lines.pop_back();
      item.rests.pop_back();
      ++trailing;
    }
    if (spacing.loose()) loose = true;
    items.push_back(std::move(item));
    std::optional<Marker> next =
        !ended && k < lines.size() ? list_marker(lines[k], rests[k], indented) : std::nullopt;
    if (next && same_kind(*next, head) && next->indent == head.indent) {
      if (trailing > 0) loose = true;
      j = k;
      continue;
    }
    end = k;
    break;
  }

  ParsedList out;
  out.consumed = end - first;
  // " ::" ending the line separates a term too, as in Org: the definition
  // then starts on the next line.
  const auto separator = [](std::string_view line) {
    const std::size_t sep = line.find(" :: ");
    if (sep == std::string_view::npos && line.ends_with(" ::")) return line.size() - 3;
    return sep;
  };
  if (separator(items[0].lines[0]) != std::string_view::npos) {
    ast::DefinitionList list;
    for (Item& item : items) {
      std::string_view line = item.lines[0];
      std::size_t sep = separator(line);
      std::string_view term = sep == std::string_view::npos ? line : line.substr(0, sep);
      item.set_first(sep == std::string_view::npos ? std::string_view()
                                                   : line.substr(std::min(sep + 4, line.size())));
      ast::Blocks definition = item.parse(parse_lines);
      if (!loose) definition = tighten(std::move(definition));
      ast::DefinitionItem entry;
      entry.term = inline_::parse_inlines(lines::trim(term), ctx);
      entry.definitions.push_back(std::move(definition));
      list.items.push_back(std::move(entry));
    }
    out.block = std::move(list);
    return out;
  }
  // A counter cookie sets the number of its item, as in Org; the model
  // keeps the first item's as the start.
  std::optional<std::int64_t> start;
  if (head.ordered) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto cookie = counter_cookie(items[i].lines[0])) {
        if (i == 0) start = cookie->first;
        items[i].set_first(items[i].lines[0].substr(cookie->second));
      }
    }
  }
  std::vector<ast::Blocks> blocks;
  for (Item& item : items) {
    ast::Blocks b = extensions.contains(Extension::TaskLists)
                        ? item_with_checkbox(std::move(item), parse_lines)
                        : item.parse(parse_lines);
    blocks.push_back(loose ? std::move(b) : tighten(std::move(b)));
  }
  if (!head.ordered) {
    out.block = ast::BulletList{std::move(blocks)};
    return out;
  }
  ast::ListAttributes attrs;
  if (start) attrs.start = *start;
  if (extensions.contains(Extension::FancyLists)) {
    attrs.style = head.style;
    attrs.delim = head.delim;
  }
  out.block = ast::OrderedList{attrs, std::move(blocks)};
  return out;
}

}  // namespace velto_readers::org::lists
