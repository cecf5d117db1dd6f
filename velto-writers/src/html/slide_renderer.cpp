/*
 * Builds the HTML strings of a slide deck: start tags come from the attribute helpers, while
 * headings and slide bodies pass through the shared state_. That state gathers the notes as
 * content is rendered, so title and blocks must be called in document order and footnote_section
 * after the last of them. The returned strings are pieces that the caller joins; section_open
 * leaves its tag open for the caller to close.
 */
#include "velto-writers/src/html/slide_renderer.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "velto-writers/src/html/helpers.hpp"

namespace velto_writers::html {

SlideRenderer::SlideRenderer(std::shared_ptr<velto_core::Highlighter> highlighter) {
  state_.flavor = HtmlFlavor::Slides;
  state_.highlighter = std::move(highlighter);
  // Math keeps its TeX delimiters: the deck template loads no math script.
  state_.katex = false;
}

std::string SlideRenderer::section_open(const ast::Attr& attr,
                                        std::span<const std::string_view> extra_classes) const {
  std::vector<ast::Text> classes(extra_classes.begin(), extra_classes.end());
  classes.insert(classes.end(), attr.classes.begin(), attr.classes.end());
  std::string out = "<section";
  helpers::render_id_into(out, attr.identifier);
  helpers::render_class_into(out, classes);
  helpers::render_keyvals_into(out, attr.attributes, HtmlFlavor::Slides);
  out += '>';
  return out;
}

std::string SlideRenderer::title(std::int64_t level, const ast::Attr& attr,
                                 const ast::Inlines& inlines) {
  // The clamp keeps the level to one digit that names a real heading: 0 gives h1 and 9 gives h6.
  const char digit = static_cast<char>('0' + std::clamp<std::int64_t>(level, 1, 6));
  std::string out = "<h";
  out += digit;
  helpers::render_class_into(out, attr.classes);
  helpers::render_keyvals_into(out, attr.attributes, HtmlFlavor::Slides);
  out += '>';
  state_.inlines(out, inlines);
  out += "</h";
  out += digit;
  out += '>';
  return out;
}

std::string SlideRenderer::blocks(std::span<const ast::Block> blocks) {
  std::string out;
  state_.blocks(out, blocks);
  return out;
}

std::optional<std::string> SlideRenderer::footnote_section() const {
  std::string out;
  state_.push_footnote_section(out);
  if (out.empty()) return std::nullopt;
  // If the text were line feeds alone, the search would give npos and erase would empty the
  // string.
  out.erase(0, out.find_first_not_of('\n'));
  return out;
}

}  // namespace velto_writers::html
