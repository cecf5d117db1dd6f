#include "velto-writers/src/epub/sections.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/epub/chapters.hpp"

namespace velto_writers::epub::sections {
namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// The identifiers taken so far.  `next` remembers, per base, the first
// counter not yet known to be taken: identifiers are never released, so the
// search for "base-n" resumes there instead of at 1, and a thousand equal
// headings cost linear time.
struct UsedIds {
  std::set<std::string> ids;
  std::map<std::string, std::uint32_t, std::less<>> next;

  bool insert(const std::string& id) { return ids.insert(id).second; }
};

std::string unique_id(const std::string& base, UsedIds& used) {
  if (used.insert(base)) return base;
  auto it = used.next.try_emplace(base, 1).first;
  for (std::uint32_t& n = it->second;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (used.insert(candidate)) {
      ++n;
      return candidate;
    }
  }
}

std::string slug_or_section(const ast::Inlines& inlines) {
  std::string s = ast::slug(ast::to_plain_text(inlines));
  return s.empty() ? std::string("section") : s;
}

ast::Block section_div(ast::Attr attr, ast::Blocks content) {
  return ast::Block(ast::Div{std::move(attr), std::move(content)});
}

// A node of the source list, copied from a constant one and moved from one
// the caller gave up.
template <class T>
decltype(auto) pass(T& node) {
  if constexpr (std::is_const_v<T>)
    return node;
  else
    return std::move(node);
}

template <class Source>
ast::Block synthetic_section(const ast::Inlines& title, Source& blocks, std::size_t count,
                             UsedIds& used) {
  ast::Attr attr;
  attr.identifier = unique_id(slug_or_section(title), used);
  attr.classes = {"section", "level1", "unnumbered"};
  ast::Attr head_attr;
  head_attr.classes = {"unnumbered"};
  ast::Blocks content;
  content.reserve(count + 1);
  content.push_back(ast::Block(ast::Header{1, std::move(head_attr), title}));
  for (std::size_t i = 0; i < count; ++i) content.push_back(pass(blocks[i]));
  return section_div(std::move(attr), std::move(content));
}

// For each heading, the index of the next heading of the same or a lower
// level (or the end): where its section stops.  One pass with a stack, so a
// ladder of ever deeper headings costs linear time.
std::vector<std::size_t> section_ends(const ast::Blocks& blocks) {
  std::vector<std::size_t> ends(blocks.size(), blocks.size());
  std::vector<std::pair<std::int64_t, std::size_t>> open;  // (level, index)
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto* h = std::get_if<ast::Header>(&blocks[i].variant());
    if (h == nullptr) continue;
    while (!open.empty() && h->level <= open.back().first) {
      ends[open.back().second] = i;
      open.pop_back();
    }
    open.emplace_back(h->level, i);
  }
  return ends;
}

// Sections `blocks[begin, end)`; nested sections recurse, so deep heading
// ladders continue on a fresh stack segment.  A heading is read before its
// text moves, and every block is passed once.
template <class Source>
void build_sections(Source& blocks, const std::vector<std::size_t>& ends, std::size_t begin,
                    std::size_t end, UsedIds& used, ast::Blocks& out) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    std::size_t i = begin;
    while (i < end) {
      auto* h = std::get_if<ast::Header>(&blocks[i].variant());
      if (h == nullptr) {
        out.push_back(pass(blocks[i]));
        ++i;
        continue;
      }
      // A heading inside the range has a higher level than the one whose
      // content the range is, so its section never runs past `end`.
      std::size_t stop = std::min(ends[i], end);
      ast::Attr attr;
      if (!h->attr->identifier.empty()) {
        attr.identifier = h->attr->identifier;
        used.insert(attr.identifier);
      } else {
        attr.identifier = unique_id(slug_or_section(h->content), used);
      }
      attr.classes.push_back("section");
      attr.classes.push_back("level" + std::to_string(h->level));
      for (const auto& c : h->attr->classes) attr.classes.push_back(c);
      attr.attributes = h->attr->attributes;

      ast::Attr head_attr = *h->attr;
      head_attr.identifier.clear();
      ast::Blocks content;
      content.push_back(ast::Block(ast::Header{h->level, std::move(head_attr), pass(h->content)}));
      build_sections(blocks, ends, i + 1, stop, used, content);
      out.push_back(section_div(std::move(attr), std::move(content)));
      i = stop;
    }
  });
}

// The level of "level{n}" among the classes: an optional sign and decimal
// digits filling the rest, within 64 bits.
std::optional<std::int64_t> section_level(const std::vector<std::string>& classes) {
  constexpr std::string_view kPrefix = "level";
  for (const auto& c : classes) {
    if (!c.starts_with(kPrefix)) continue;
    std::string_view rest = std::string_view(c).substr(kPrefix.size());
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
      negative = rest[0] == '-';
      rest.remove_prefix(1);
    }
    if (rest.empty()) continue;
    bool digits = true;
    for (char ch : rest) digits = digits && ch >= '0' && ch <= '9';
    if (!digits) continue;
    // Parse with the sign so that the most negative value fits.
    std::string signed_text = (negative ? "-" : "") + std::string(rest);
    std::int64_t value = 0;
    auto [ptr, ec] =
        std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    if (ec == std::errc() && ptr == signed_text.data() + signed_text.size()) return value;
  }
  return std::nullopt;
}

bool has_class(const ast::Attr& attr, std::string_view name) {
  for (const auto& c : attr.classes)
    if (c == name) return true;
  return false;
}

void push_chapter(ast::Block block, std::int64_t split_level,
                  std::vector<ast::Blocks>& chapters) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    auto* div = std::get_if<ast::Div>(&block.variant());
    auto splits_here = [&](const ast::Block& child) {
      const auto* d = std::get_if<ast::Div>(&child.variant());
      if (d == nullptr || !has_class(*d->attr, "section")) return false;
      auto c = section_level(d->attr->classes);
      return c && *c <= split_level;
    };
    bool split = false;
    if (div != nullptr) {
      auto d = section_level(div->attr->classes);
      if (d && *d < split_level) {
        for (const auto& child : div->content) split = split || splits_here(child);
      }
    }
    if (!split) {
      ast::Blocks one;
      one.push_back(std::move(block));
      chapters.push_back(std::move(one));
      return;
    }
    ast::Blocks rest;
    ast::Blocks children;
    for (auto& child : div->content) {
      if (splits_here(child))
        children.push_back(std::move(child));
      else
        rest.push_back(std::move(child));
    }
    ast::Blocks one;
    one.push_back(section_div(*div->attr, std::move(rest)));
    chapters.push_back(std::move(one));
    for (auto& child : children) push_chapter(std::move(child), split_level, chapters);
  });
}

}  // namespace

namespace {

template <class Source>
ast::Blocks sections_of(Source& blocks, const ast::Inlines& title) {
  std::size_t first = 0;
  while (first < blocks.size() && !std::holds_alternative<ast::Header>(blocks[first].variant()))
    ++first;

  // Every identifier the document carries is reserved before any is made.
  IdFiles existing;
  record_ids(blocks, "", existing);
  UsedIds used;
  for (auto& [id, file] : existing) used.insert(id);

  ast::Blocks out;
  if (first > 0) out.push_back(synthetic_section(title, blocks, first, used));
  build_sections(blocks, section_ends(blocks), first, blocks.size(), used, out);
  if (!title.empty() && out.empty()) out.push_back(synthetic_section(title, blocks, 0, used));
  return out;
}

}  // namespace

ast::Blocks make_sections(const ast::Blocks& blocks, const ast::Inlines& title) {
  return sections_of(blocks, title);
}

ast::Blocks make_sections(ast::Blocks&& blocks, const ast::Inlines& title) {
  ast::Blocks taken = std::move(blocks);
  ast::Blocks out = sections_of(taken, title);
  ast::drop_blocks(taken);
  return out;
}

std::vector<ast::Blocks> split_chapters(ast::Blocks sectioned, std::int64_t split_level) {
  std::vector<ast::Blocks> chapters;
  for (auto& block : sectioned) push_chapter(std::move(block), split_level, chapters);
  return chapters;
}

}  // namespace velto_writers::epub::sections
