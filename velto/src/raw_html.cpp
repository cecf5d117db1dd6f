#include "velto/src/raw_html.hpp"

#include <algorithm>
#include <string_view>
#include <concepts>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/stack.hpp"

#include "velto-core/src/walk.hpp"
#include "velto-readers/src/html/mod.hpp"
#include "velto-writers/src/html/helpers.hpp"

namespace velto::raw_html {

namespace {

namespace ast = velto_ast::ast;

// What the reader leaves raw even without raw mode (a `style` element)
// has no place in the content either.
void drop_raw(ast::Blocks& blocks) {
  velto_core::walk::each_node(
      blocks,
      [](ast::Block& b) {
        if (std::holds_alternative<ast::RawBlock>(b.variant())) b = ast::Div{};
      },
      [](ast::Inline& i) {
        if (std::holds_alternative<ast::RawInline>(i.variant())) i = ast::Span{};
      });
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Attributes written for browsers (align, width, border, alt on a link)
// that a book's schema rejects are left out; an image keeps a size given
// in pixels.
void keep_book_attributes(ast::Attr& attr, bool image) {
  std::erase_if(attr.attributes, [&](const auto& kv) {
    return !(image && (kv.first == "width" || kv.first == "height") && all_digits(kv.second));
  });
}

void clean_attributes(ast::Blocks& blocks) {
  velto_core::walk::each_node(
      blocks,
      [](ast::Block& b) {
        std::visit(
            [](auto& v) {
              using T = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<T, ast::TableBlock>) {
                ast::Table& t = *v.table;
                keep_book_attributes(t.attr, false);
                auto rows = [](std::vector<ast::Row>& list) {
                  for (ast::Row& r : list) {
                    if (r.attr) keep_book_attributes(*r.attr, false);
                    for (ast::Cell& c : r.cells)
                      if (c.attr) keep_book_attributes(*c.attr, false);
                  }
                };
                rows(t.head.rows);
                for (ast::TableBody& body : t.bodies) {
                  rows(body.head);
                  rows(body.body);
                }
                rows(t.foot.rows);
              } else if constexpr (requires { v.attr; }) {
                keep_book_attributes(*v.attr, false);
              }
            },
            b.variant());
      },
      [](ast::Inline& i) {
        std::visit(
            [](auto& v) {
              using T = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>) {
                keep_book_attributes(*v.attr(), std::is_same_v<T, ast::Image>);
              } else if constexpr (requires { v.attr; }) {
                keep_book_attributes(*v.attr, false);
              }
            },
            i.variant());
      });
}

ast::Blocks fragment_blocks(std::string_view html) {
  auto doc = velto_readers::html::parse(html, {});
  if (!doc) return {};
  drop_raw(doc->blocks);
  clean_attributes(doc->blocks);
  return std::move(doc->blocks);
}

// Nested content continues on a fresh segment when the stack runs low.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower_name(std::string_view tag, std::size_t from) {
  std::string name;
  for (std::size_t i = from; i < tag.size() && (is_letter(tag[i]) || (tag[i] >= '0' && tag[i] <= '9')); ++i)
    name.push_back(tag[i] >= 'A' && tag[i] <= 'Z' ? static_cast<char>(tag[i] + 32) : tag[i]);
  return name;
}

// The name of a raw inline that is one start tag ("<kbd>") or one end tag
// ("</kbd>"), with `end` telling which; empty for anything else.
std::string tag_name(const ast::Inline& i, bool& end) {
  auto* raw = std::get_if<ast::RawInline>(&i.variant());
  if (!raw || !velto_writers::html::helpers::is_html_format(raw->format->name)) return {};
  std::string_view t = raw->text;
  if (t.size() < 3 || t.front() != '<' || t.back() != '>' || t.find('>') != t.size() - 1) return {};
  end = t[1] == '/';
  if (!end && t[t.size() - 2] == '/') return {};
  std::string name = lower_name(t, end ? 2 : 1);
  if (velto_writers::html::helpers::is_void_element(name)) return {};
  return name;
}

// The inline an element of a start tag makes around `content`: what the
// reader makes of the tag alone, given the content; nothing for elements
// that show nothing; the content itself for those the reader unwraps.
void wrap(std::string_view start_tag, const std::string& name, ast::Inlines content, ast::Inlines& out) {
  if (name == "script" || name == "style" || name == "template") return;
  // The tag read with its end tag, so that an element left empty (a link)
  // is kept.
  ast::Blocks made = fragment_blocks(std::string(start_tag) + "</" + name + ">");
  ast::Inline* made_inline = nullptr;
  if (made.size() == 1)
    if (auto* p = std::get_if<ast::Plain>(&made.front().variant()); p && p->content.size() == 1)
      made_inline = &p->content.front();
  if (made_inline) {
    if (auto* code = std::get_if<ast::Code>(&made_inline->variant())) {
      code->text = ast::to_plain_text(content);
      out.push_back(std::move(*made_inline));
      return;
    }
    bool filled = std::visit(
        [&](auto& v) {
          if constexpr (requires { v.content = std::move(content); }) {
            v.content = std::move(content);
            return true;
          } else {
            return false;
          }
        },
        made_inline->variant());
    if (filled) {
      out.push_back(std::move(*made_inline));
      return;
    }
  }
  for (ast::Inline& x : content) out.push_back(std::move(x));
}

// Pairs the start and end tags of one inline list, as Markdown keeps them
// (one raw inline per tag, the content between them read as Markdown),
// and makes each pair the element it stands for.  One pass finds the
// pairs; tags without a partner are left for the fragment reading.
void pair_tags(ast::Inlines& list) {
  // Most lists hold no raw inline, so no tag: nothing to pair or allocate.
  if (std::none_of(list.begin(), list.end(), [](const ast::Inline& x) {
        return std::holds_alternative<ast::RawInline>(x.variant());
      }))
    return;
  std::vector<std::size_t> partner(list.size(), 0);
  std::vector<std::pair<std::string, std::size_t>> open;
  std::unordered_map<std::string, std::size_t> counts;
  bool any = false;
  for (std::size_t k = 0; k < list.size(); ++k) {
    bool end = false;
    std::string name = tag_name(list[k], end);
    if (name.empty()) continue;
    if (!end) {
      ++counts[name];
      open.emplace_back(std::move(name), k);
      continue;
    }
    // Only an end tag with an open partner searches, and what the search
    // passes over is closed with it: linear in all.
    if (auto c = counts.find(name); c == counts.end() || c->second == 0) continue;
    auto match = std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.first == name; });
    partner[match->second] = k;
    for (auto it = open.begin() + (open.rend() - match) - 1; it != open.end(); ++it) --counts[it->first];
    open.erase(std::next(match).base(), open.end());
    any = true;
  }
  if (!any) return;
  auto build = [&](auto& self, std::size_t from, std::size_t to) -> ast::Inlines {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      ast::Inlines out;
      for (std::size_t k = from; k < to; ++k) {
        if (partner[k] == 0) {
          out.push_back(std::move(list[k]));
          continue;
        }
        const std::size_t close = partner[k];
        std::string tag(std::get<ast::RawInline>(list[k].variant()).text);
        bool end = false;
        std::string name = tag_name(list[k], end);
        wrap(tag, name, self(self, k + 1, close), out);
        k = close;
      }
      return out;
    });
  };
  list = build(build, 0, list.size());
}

// Calls `f` on every inline list a block or an inline holds itself (not
// those of the blocks and inlines inside it).
template <typename F>
void each_own_list(ast::Block& b, F f) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (ast::Inlines& line : v.lines) f(line);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (auto& item : v.items) f(item.term);
        } else if constexpr (requires { { v.content } -> std::same_as<ast::Inlines&>; }) {
          f(v.content);
        }
      },
      b.variant());
}

template <typename F>
void each_own_list(ast::Inline& i, F f) {
  std::visit(
      [&](auto& v) {
        if constexpr (requires { { v.content } -> std::same_as<ast::Inlines&>; }) f(v.content);
      },
      i.variant());
}

// The empty text left where a fragment showed nothing is taken out of its
// list, so that writers see the list as if the fragment had never been
// there (an empty line of a line block, a span of nothing).
void erase_empty_text(ast::Inlines& list) {
  std::erase_if(list, [](const ast::Inline& x) {
    auto* str = std::get_if<ast::Str>(&x.variant());
    return str && str->text.empty();
  });
}

}  // namespace

void read_as_content(ast::Blocks& blocks) {
  bool any_empty_text = false;
  const auto note_empty_text = [&](const ast::Inline& i) {
    if (const auto* str = std::get_if<ast::Str>(&i.variant()); str && str->text.empty())
      any_empty_text = true;
  };
  velto_core::walk::each_node(
      blocks,
      [](ast::Block& b) {
        each_own_list(b, pair_tags);
        auto* raw = std::get_if<ast::RawBlock>(&b.variant());
        if (!raw || !velto_writers::html::helpers::is_html_format(raw->format->name)) return;
        ast::Blocks content = fragment_blocks(raw->text);
        if (content.size() == 1)
          b = std::move(content.front());
        else
          b = ast::Div{ast::Attr{}, std::move(content)};
      },
      [&](ast::Inline& i) {
        each_own_list(i, pair_tags);
        auto* raw = std::get_if<ast::RawInline>(&i.variant());
        if (!raw || !velto_writers::html::helpers::is_html_format(raw->format->name)) {
          note_empty_text(i);
          return;
        }
        ast::Blocks content = fragment_blocks(raw->text);
        ast::Inlines inlines;
        for (ast::Block& b : content) {
          ast::Inlines* part = nullptr;
          if (auto* p = std::get_if<ast::Plain>(&b.variant())) part = &p->content;
          if (auto* p = std::get_if<ast::Para>(&b.variant())) part = &p->content;
          if (!part) continue;
          if (!inlines.empty()) inlines.emplace_back(ast::Space{});
          for (ast::Inline& x : *part) inlines.push_back(std::move(x));
        }
        // A lone start or end tag shows nothing.
        const bool shows = !ast::to_plain_text(inlines).empty() ||
                           std::any_of(inlines.begin(), inlines.end(), [](const ast::Inline& x) {
                             return std::holds_alternative<ast::LineBreak>(x.variant()) ||
                                    std::holds_alternative<ast::Image>(x.variant());
                           });
        if (!shows)
          i = ast::Str{};
        else if (inlines.size() == 1)
          i = std::move(inlines.front());
        else
          i = ast::Span{ast::Attr{}, std::move(inlines)};
        note_empty_text(i);
      });
  // Every inline left was seen above (a replacement is walked in turn), so
  // without empty text there is nothing to take out.
  if (any_empty_text) {
    velto_core::walk::each_node(
        blocks, [](ast::Block& b) { each_own_list(b, erase_empty_text); },
        [](ast::Inline& i) { each_own_list(i, erase_empty_text); });
  }
  // A fragment that shows nothing (a lone start or end tag around
  // Markdown) leaves no block at the top, where it would make a chapter
  // of its own before the first heading.
  std::erase_if(blocks, [](const ast::Block& b) {
    auto* div = std::get_if<ast::Div>(&b.variant());
    return div && div->content.empty() && *div->attr == ast::Attr{};
  });
}
}  // namespace velto::raw_html
