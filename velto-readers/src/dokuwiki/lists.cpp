// Lists: runs of indented "*" and "-" lines, nested by indentation.
#include <algorithm>
#include <utility>

#include "velto-readers/src/dokuwiki/shared.hpp"

namespace velto_readers::dokuwiki {

namespace {

struct Item {
  std::size_t level;
  bool ordered;
  View text;
  std::size_t next_line;
};

ast::Block build_list(const std::vector<Item>& items, std::size_t& pos, Flags flags,
                      unsigned depth) {
  const std::size_t level = items[pos].level;
  const bool ordered = items[pos].ordered;
  std::vector<ast::Blocks> out;
  while (pos < items.size()) {
    const Item& item = items[pos];
    if (item.level < level) break;
    if (item.level == level && item.ordered != ordered) break;
    // Past the depth limit deeper items become items of this, the deepest, list.
    if (item.level == level || depth >= kMaxDepth) {
      ast::Blocks blocks = item_blocks(item.text, flags, depth);
      ++pos;
      if (depth < kMaxDepth && pos < items.size() && items[pos].level > level) {
        blocks.push_back(build_list(items, pos, flags, depth + 1));
      }
      out.push_back(std::move(blocks));
      continue;
    }
    out.back().push_back(build_list(items, pos, flags, depth + 1));
  }
  if (ordered) return ast::OrderedList{ast::ListAttributes{}, std::move(out)};
  return ast::BulletList{std::move(out)};
}

}  // namespace

// A marker alone at the end of its line is an empty item.
bool list_marker(View line, std::size_t& spaces, bool& ordered) {
  spaces = leading_spaces(line);
  if (spaces < 2 || spaces >= line.size()) return false;
  char32_t marker = line[spaces];
  // The text may follow the marker without a space ("  *A"), as the wiki
  // reads it.
  if (marker != U'*' && marker != U'-') return false;
  ordered = marker == U'-';
  return true;
}

ast::Block parse_list(const std::vector<View>& lines, std::size_t& cursor, Finder& finder,
                      Flags flags, unsigned depth) {
  const char32_t* base = finder.text().data();
  auto offset = [&](std::size_t line) { return static_cast<std::size_t>(lines[line].data() - base); };
  std::vector<Item> items;
  for (std::size_t i = cursor; i < lines.size(); ++i) {
    std::size_t spaces = 0;
    bool ordered = false;
    if (!list_marker(lines[i], spaces, ordered)) break;
    std::size_t level = spaces / 2;
    if (!items.empty() && level > items.back().level + 1) break;
    // Code in an item runs to its closing tag, over lines, and the item
    // goes on after the tag to the end of that line.
    std::size_t after_marker = spaces + 1;
    if (after_marker < lines[i].size() && lines[i][after_marker] == U' ') ++after_marker;
    const std::size_t start = offset(i) + std::min(after_marker, lines[i].size());
    std::size_t end = offset(i) + lines[i].size();
    for (std::size_t at = start; at < end; ++at) {
      const std::size_t region_end = code_region_end(finder, at);
      if (region_end == npos) continue;
      while (i + 1 < lines.size() && offset(i + 1) < region_end) ++i;
      end = offset(i) + lines[i].size();
      at = region_end - 1;
    }
    items.push_back(Item{level, ordered, finder.text().substr(start, end - start), i + 1});
  }
  std::size_t pos = 0;
  ast::Block list = build_list(items, pos, flags, depth);
  cursor = items[pos - 1].next_line;
  return list;
}

}  // namespace velto_readers::dokuwiki
