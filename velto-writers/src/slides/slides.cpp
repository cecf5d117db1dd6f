#include "velto-writers/src/slides/slides.hpp"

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
  std::vector<Heading> out;
  std::size_t i = 0;
  const std::size_t n = blocks.size();
  while (i < n && header_at_or_above(blocks[i], slide_level) == nullptr) ++i;
  if (i > 0) out.push_back(Heading{std::nullopt, blocks.subspan(0, i)});
  while (i < n) {
    const Header* h = header_at_or_above(blocks[i], slide_level);
    std::size_t end = i + 1;
    while (end < n && header_at_or_above(blocks[end], slide_level) == nullptr) ++end;
    if (h->level == slide_level) {
      out.push_back(Heading{Title{h->attr.get(), &h->content}, blocks.subspan(i + 1, end - i - 1)});
    } else {
      out.push_back(Heading{std::nullopt, blocks.subspan(i, end - i)});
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

}  // namespace velto_writers::slides
