// The slide-specific markup of a reveal.js deck: section start tags, slide
// headings and the deck's footnotes, around the renderer in the Slides
// flavour.  One renderer serves a whole deck, so note and code block
// numbers run on across slides.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/html/render.hpp"

namespace velto_writers::html {

class SlideRenderer {
 public:
  explicit SlideRenderer(std::shared_ptr<velto_core::Highlighter> highlighter);

  // "<section" with the identifier, one class attribute (the extra classes,
  // then the Attr's own) and the key-value attributes, then ">".
  std::string section_open(const ast::Attr& attr, std::span<const std::string_view> extra_classes) const;
  // The heading of a slide; the identifier stays on the section.
  std::string title(std::int64_t level, const ast::Attr& attr, const ast::Inlines& inlines);
  // Blocks joined, without reflow.
  std::string blocks(std::span<const ast::Block> blocks);
  // The footnote section of every note met so far, leading line feeds removed.
  std::optional<std::string> footnote_section() const;

 private:
  State state_;
};

}  // namespace velto_writers::html
