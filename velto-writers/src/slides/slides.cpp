/*
 * Cuts a flat block list into slides, or into groups under headers, without copying blocks: the
 * results hold spans and pointers into the caller's document, which must outlive them. segment
 * walks the list once. Grouping goes through HeaderLevels, a tree of minimum header levels with
 * the blocks as leaves, and uses it to jump from one header to the next. Spans given to its
 * methods must be parts of the list it was built from, since positions come from pointer
 * differences.
 */
#include "velto-writers/src/slides/slides.hpp"

#include <algorithm>

namespace velto_writers::slides {
namespace {

using velto_ast::ast::Block;
using velto_ast::ast::Header;
using velto_ast::ast::HorizontalRule;

const Header* header_at_or_above(const Block& block, std::int64_t level) {
  const auto* h = std::get_if<Header>(&block.variant());
  return (h != nullptr && h->level <= level) ? h : nullptr;
}

bool ends_slide(const Block& block, std::int64_t level) {
  return header_at_or_above(block, level) != nullptr ||
         std::holds_alternative<HorizontalRule>(block.variant());
}

}  // namespace

std::vector<Heading> group_headings(std::span<const Block> blocks, std::int64_t slide_level) {
  return HeaderLevels(blocks).group_headings(blocks, slide_level);
}

// An entry without a header gives way to the other, so its level 0 never counts as a minimum.
HeaderLevels::Least HeaderLevels::least(Least a, Least b) {
  if (!a.any) return b;
  if (!b.any) return a;
  return a.level <= b.level ? a : b;
}

// Node n has children 2n and 2n + 1, and block i sits at leaves_ + i. Five blocks give 8 leaves;
// the three spare ones stay without a header.
HeaderLevels::HeaderLevels(std::span<const Block> blocks) : blocks_(blocks) {
  while (leaves_ < blocks.size()) leaves_ *= 2;
  tree_.assign(2 * leaves_, Least{});
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (const auto* h = std::get_if<Header>(&blocks[i].variant())) tree_[leaves_ + i] = {true, h->level};
  for (std::size_t n = leaves_ - 1; n >= 1; --n) tree_[n] = least(tree_[2 * n], tree_[2 * n + 1]);
}

std::optional<std::int64_t> HeaderLevels::min_level(std::span<const Block> part) const {
  std::size_t lo = static_cast<std::size_t>(part.data() - blocks_.data()) + leaves_;
  std::size_t hi = lo + part.size();
  Least best;
  // An odd lo is a right child whose parent would reach outside the range, so it is taken alone;
  // so is the node before an odd hi. With 8 leaves, blocks 1 to 3 start as lo 9, hi 12: node 9 is
  // taken, then node 5 for blocks 2 and 3.
  for (; lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) best = least(best, tree_[lo++]);
    if (hi & 1) best = least(best, tree_[--hi]);
  }
  if (!best.any) return std::nullopt;
  return best.level;
}

std::size_t HeaderLevels::find(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from,
                               std::size_t end, std::int64_t level) const {
  // Returning end means nothing was found. A leaf that passes this test is a match, and trying the
  // left half first makes it the earliest.
  if (hi <= from || lo >= end || !tree_[node].any || tree_[node].level > level) return end;
  if (hi - lo == 1) return lo;
  std::size_t mid = lo + (hi - lo) / 2;
  std::size_t left = find(2 * node, lo, mid, from, end, level);
  if (left != end) return left;
  return find(2 * node + 1, mid, hi, from, end, level);
}

std::size_t HeaderLevels::next_at_or_above(std::size_t from, std::size_t end,
                                           std::int64_t level) const {
  if (from >= end) return end;
  return find(1, 0, leaves_, from, end, level);
}

std::vector<Heading> HeaderLevels::group_headings(std::span<const Block> part,
                                                  std::int64_t level) const {
  std::vector<Heading> out;
  const std::size_t base = static_cast<std::size_t>(part.data() - blocks_.data());
  const std::size_t n = base + part.size();
  std::size_t i = next_at_or_above(base, n, level);
  if (i > base) out.push_back(Heading{std::nullopt, blocks_.subspan(base, i - base)});
  while (i < n) {
    const Header* h = header_at_or_above(blocks_[i], level);
    std::size_t end = next_at_or_above(i + 1, n, level);
    if (h->level == level) {
      out.push_back(Heading{Title{h->attr.get(), &h->content}, blocks_.subspan(i + 1, end - i - 1)});
    } else {
      // A shallower header gives no title and stays in the blocks. At level 2, H1 P H2 P gives an
      // untitled group H1 P, then P titled by H2.
      out.push_back(Heading{std::nullopt, blocks_.subspan(i, end - i)});
    }
    i = end;
  }
  return out;
}

std::vector<Slide> segment(std::span<const Block> blocks, std::int64_t slide_level) {
  std::vector<Slide> out;
  std::size_t i = 0;
  const std::size_t n = blocks.size();
  while (i < n) {
    const Block& b = blocks[i];
    // A rule ends the slide before it and is dropped, so two in a row make no empty slide.
    if (std::holds_alternative<HorizontalRule>(b.variant())) {
      ++i;
      continue;
    }
    const Header* h = header_at_or_above(b, slide_level);
    if (h != nullptr && h->level < slide_level) {
      out.push_back(Slide{Slide::Section{h->attr.get(), &h->content, h->level}});
      ++i;
      continue;
    }
    std::size_t start = h != nullptr ? i + 1 : i;
    std::size_t end = start;
    // An untitled slide always holds its opening block, even a deep header.
    if (h == nullptr) ++end;
    while (end < n && !ends_slide(blocks[end], slide_level)) ++end;
    std::optional<Title> title;
    if (h != nullptr) title = Title{h->attr.get(), &h->content};
    out.push_back(Slide{Slide::Content{blocks.subspan(start, end - start), title}});
    i = end;
  }
  return out;
}

std::int64_t slide_level(std::span<const Block> blocks) {
  std::int64_t level = 6;
  // Writing i + 1 on the left keeps an empty list from wrapping below zero. H1 H2 P H3 P gives 2.
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    const auto* h = std::get_if<Header>(&blocks[i].variant());
    if (h != nullptr && !std::holds_alternative<Header>(blocks[i + 1].variant()))
      level = std::min(level, h->level);
  }
  return level;
}

}  // namespace velto_writers::slides
