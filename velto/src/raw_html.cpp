#include "velto/src/raw_html.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>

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
                    keep_book_attributes(r.attr, false);
                    for (ast::Cell& c : r.cells) keep_book_attributes(c.attr, false);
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

}  // namespace

void read_as_content(ast::Blocks& blocks) {
  velto_core::walk::each_node(
      blocks,
      [](ast::Block& b) {
        auto* raw = std::get_if<ast::RawBlock>(&b.variant());
        if (!raw || !velto_writers::html::helpers::is_html_format(raw->format->name)) return;
        ast::Blocks content = fragment_blocks(raw->text);
        if (content.size() == 1)
          b = std::move(content.front());
        else
          b = ast::Div{ast::Attr{}, std::move(content)};
      },
      [](ast::Inline& i) {
        auto* raw = std::get_if<ast::RawInline>(&i.variant());
        if (!raw || !velto_writers::html::helpers::is_html_format(raw->format->name)) return;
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
        i = ast::Span{ast::Attr{}, std::move(inlines)};
      });
}

}  // namespace velto::raw_html
