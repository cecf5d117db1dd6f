#include "velto-core/src/sections.hpp"

#include <algorithm>
#include <iterator>
#include <ranges>
#include <utility>

#include "velto-core/src/stack.hpp"

namespace velto_core::sections {

namespace ast = velto_ast::ast;

namespace {

// Div nesting and inline nesting follow the input, so deep walks continue
// on fresh stack segments.
template <class F>
decltype(auto) deep(F&& f) {
  return velto_core::stack::maybe_grow(std::size_t{128} << 10, std::size_t{32} << 20,
                                       std::forward<F>(f));
}

int clamp_level(std::int64_t level) { return static_cast<int>(std::clamp<std::int64_t>(level, 1, 6)); }

// Calls `fn` on every heading at the top level and inside Divs, in order.
template <class BlocksT, class Fn>
void for_each_heading(BlocksT& blocks, Fn&& fn) {
  for (auto& block : blocks) {
    if (auto* header = std::get_if<ast::Header>(&block.variant())) {
      fn(*header);
    } else if (auto* div = std::get_if<ast::Div>(&block.variant())) {
      deep([&] { for_each_heading(div->content, fn); });
    }
  }
}

int min_heading_level(const ast::Blocks& blocks) {
  int level = 7;
  for_each_heading(blocks, [&](const ast::Header& h) { level = std::min(level, clamp_level(h.level)); });
  return level == 7 ? 1 : level;
}

ast::Inline number_span(std::string cls, std::string number) {
  ast::Inlines content;
  content.push_back(ast::Str{std::move(number)});
  return ast::Span{ast::make_attr({}, {std::move(cls)}), std::move(content)};
}

// Links lose their wrapper, notes go; every other inline keeps its kind.
ast::Inlines clean_toc_inlines(const ast::Inlines& inlines) {
  ast::Inlines out;
  out.reserve(inlines.size());
  for (const ast::Inline& in : inlines) {
    if (const auto* link = std::get_if<ast::Link>(&in.variant())) {
      std::ranges::move(deep([&] { return clean_toc_inlines(link->content); }),
                        std::back_inserter(out));
    } else if (std::holds_alternative<ast::Note>(in.variant())) {
      continue;
    } else {
      ast::Inline copy = std::visit(
          [](const auto& node) -> ast::Inline {
            using T = std::decay_t<decltype(node)>;
            // Images keep their description; notes never get here.
            if constexpr (std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Note>) {
              return node;
            } else if constexpr (requires { node.content; }) {
              // Rebuilt around the cleaned content, not copied whole and
              // then cleaned.
              T rebuilt;
              if constexpr (requires { node.attr; }) rebuilt.attr = node.attr;
              if constexpr (requires { node.quote_type; }) rebuilt.quote_type = node.quote_type;
              if constexpr (requires { node.citations; }) rebuilt.citations = node.citations;
              rebuilt.content = deep([&] { return clean_toc_inlines(node.content); });
              return rebuilt;
            } else {
              return node;
            }
          },
          in.variant());
      out.push_back(std::move(copy));
    }
  }
  return out;
}

struct Entry {
  ast::Inlines inlines;
  std::int64_t level = 1;
};

// The entries as a bullet list: each entry owns the run of deeper entries
// after it as its sub-list.  The open entries along the current path have
// rising levels, so an entry closes every open one at its level or deeper
// and becomes the next child of the one left on top.
ast::Block nest(std::vector<Entry>& entries) {
  std::vector<std::vector<std::size_t>> children(entries.size());
  std::vector<std::size_t> roots;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    while (!open.empty() && entries[open.back()].level >= entries[i].level) open.pop_back();
    (open.empty() ? roots : children[open.back()]).push_back(i);
    open.push_back(i);
  }
  // Children come after their parent, so building from the end finds every
  // sub-list done.
  std::vector<ast::Blocks> items(entries.size());
  auto list_of = [&](const std::vector<std::size_t>& indices) {
    ast::BulletList list;
    list.items.reserve(indices.size());
    for (std::size_t c : indices) list.items.push_back(std::move(items[c]));
    return ast::Block(std::move(list));
  };
  for (std::size_t i = entries.size(); i-- > 0;) {
    items[i].push_back(ast::Plain{std::move(entries[i].inlines)});
    if (!children[i].empty()) items[i].push_back(list_of(children[i]));
  }
  return list_of(roots);
}

}  // namespace

std::optional<std::string> Counters::advance(std::int64_t level,
                                             const std::vector<std::string>& classes) {
  if (std::ranges::find(classes, "unnumbered") != classes.end()) return std::nullopt;
  const int l = clamp_level(level);
  ++counts[l - 1];
  std::fill(counts.begin() + l, counts.end(), 0);
  std::string number;
  for (int i = std::min(base, l); i <= l; ++i) {
    if (!number.empty()) number += '.';
    number += std::to_string(counts[i - 1]);
  }
  return number;
}

void number_sections(ast::Blocks& blocks) {
  Counters counters{.base = min_heading_level(blocks)};
  for_each_heading(blocks, [&](ast::Header& h) {
    auto number = counters.advance(h.level, h.attr->classes);
    if (!number) return;
    auto& attributes = h.attr->attributes;
    auto given = std::ranges::find(attributes, "number", &std::pair<std::string, std::string>::first);
    std::string shown = given != attributes.end() ? given->second : *number;
    if (given == attributes.end()) attributes.emplace_back("number", std::move(*number));
    ast::Inlines content;
    content.reserve(h.content.size() + 2);
    content.push_back(number_span("header-section-number", std::move(shown)));
    content.push_back(ast::Space{});
    std::ranges::move(h.content, std::back_inserter(content));
    h.content = std::move(content);
  });
}

std::optional<ast::Block> build_toc(const ast::Blocks& blocks, std::size_t depth, bool numbered,
                                    bool link_anchors) {
  Counters counters{.base = min_heading_level(blocks)};
  std::vector<Entry> entries;
  for_each_heading(blocks, [&](const ast::Header& h) {
    // Every heading counts, listed or not, so the numbers match the body's.
    auto number = counters.advance(h.level, h.attr->classes);
    if (h.level < 1 || static_cast<std::uint64_t>(h.level) > depth) return;
    ast::Inlines inlines;
    if (numbered && number) {
      inlines.push_back(number_span("toc-section-number", std::move(*number)));
      inlines.push_back(ast::Space{});
    }
    std::ranges::move(clean_toc_inlines(h.content), std::back_inserter(inlines));
    if (const std::string& id = h.attr->identifier; !id.empty()) {
      ast::Link link{ast::make_attr(link_anchors ? "toc-" + id : std::string()), std::move(inlines),
                     ast::Target{"#" + id, {}}};
      inlines.clear();
      inlines.push_back(std::move(link));
    }
    entries.push_back(Entry{std::move(inlines), h.level});
  });
  if (entries.empty()) return std::nullopt;
  return nest(entries);
}

}  // namespace velto_core::sections
