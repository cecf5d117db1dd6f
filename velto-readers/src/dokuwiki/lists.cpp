// Lists: runs of indented "*" and "-" lines, nested by indentation.
#include <utility>

#include "velto-readers/src/dokuwiki/shared.hpp"

namespace velto_readers::dokuwiki {

namespace {

struct Item {
  std::size_t level;
  bool ordered;
  View text;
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
      ast::Blocks blocks;
      blocks.push_back(ast::Plain{inline_content(item.text, flags, depth)});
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

bool list_marker(View line, std::size_t& spaces, bool& ordered) {
  spaces = leading_spaces(line);
  if (spaces < 2 || spaces + 1 >= line.size()) return false;
  char32_t marker = line[spaces];
  if ((marker != U'*' && marker != U'-') || line[spaces + 1] != U' ') return false;
  ordered = marker == U'-';
  return true;
}

ast::Block parse_list(const std::vector<View>& lines, std::size_t& cursor, Flags flags,
                      unsigned depth) {
  std::vector<Item> items;
  for (std::size_t i = cursor; i < lines.size(); ++i) {
    std::size_t spaces = 0;
    bool ordered = false;
    if (!list_marker(lines[i], spaces, ordered)) break;
    std::size_t level = spaces / 2;
    if (!items.empty() && level > items.back().level + 1) break;
    items.push_back(Item{level, ordered, lines[i].substr(spaces + 2)});
  }
  std::size_t pos = 0;
  ast::Block list = build_list(items, pos, flags, depth);
  cursor += pos;
  return list;
}

}  // namespace velto_readers::dokuwiki
