// Small builders for HTML renderer tests.
#pragma once

#include <string>
#include <utility>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/html/render.hpp"

namespace velto_writers::html::testing {

namespace ast = velto_ast::ast;

// Splits at single spaces: "a b" becomes Str a, Space, Str b. A double, leading or trailing space
// leaves an empty Str beside the Space.
inline ast::Inlines words(std::string_view text) {
  ast::Inlines out;
  std::size_t start = 0;
  // The bound includes text.size(), so empty text still gives one empty Str; the last pass sets
  // start to size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (!out.empty()) out.push_back(ast::Space{});
    out.push_back(ast::Str{std::string(text.substr(start, end - start))});
    start = end + 1;
  }
  return out;
}

inline ast::Block para(std::string_view text) { return ast::Para{words(text)}; }
inline ast::Block plain(std::string_view text) { return ast::Plain{words(text)}; }

// The comma fold pushes left to right, so the blocks keep argument order, and temporaries are
// moved in.
template <class... B>
ast::Blocks blocks(B&&... b) {
  ast::Blocks out;
  (out.push_back(std::forward<B>(b)), ...);
  return out;
}

template <class... I>
ast::Inlines inlines(I&&... i) {
  ast::Inlines out;
  (out.push_back(std::forward<I>(i)), ...);
  return out;
}

// The body in one flavour, wrap none, so markers become single spaces.
inline std::string render(const ast::Blocks& b, HtmlFlavor flavor = HtmlFlavor::Html5,
                          std::shared_ptr<velto_core::Highlighter> highlighter = nullptr) {
  return render_with_flavor(b, flavor, velto_core::WrapMode::None, 72, false,
                            std::move(highlighter));
}

// render takes blocks, so the inline travels in a Plain, which holds nothing else.
inline std::string render_inline(ast::Inline i, HtmlFlavor flavor = HtmlFlavor::Html5) {
  ast::Inlines content;
  content.push_back(std::move(i));
  return render(blocks(ast::Plain{std::move(content)}), flavor);
}

}  // namespace velto_writers::html::testing
