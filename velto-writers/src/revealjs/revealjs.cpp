/*
 * Cuts a document into slides and writes them as reveal.js `<section>` elements. `render_document`
 * takes the slide level and the segments from the slides module, then walks the segments once,
 * appending to a `Deck` that tracks the open heading levels and whether an outer group is open.
 * One `SlideRenderer` serves the whole walk, so its footnote section is asked for only after the
 * last slide. Metadata and the template are delegated to the HTML writer code.
 */
#include "velto-writers/src/revealjs/revealjs.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "velto-writers/src/html/html.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/html/slide_renderer.hpp"
#include "velto-writers/src/html/templates.hpp"
#include "velto-writers/src/slides/slides.hpp"

namespace velto_writers::revealjs {
namespace {

namespace ast = velto_ast::ast;
using html::SlideRenderer;
using slides::Slide;

struct Deck {
  std::string out;
  // Heading levels still open, outermost first and strictly increasing, because `close_to` drops
  // equal and deeper ones before a push.
  std::vector<std::int64_t> levels;
  std::int64_t slide_level = 6;
  bool group_open = false;
  bool at_start = true;

  // Closes the section headings of level `level` or deeper.
  void close_to(std::int64_t level) {
    std::size_t count = 0;
    while (!levels.empty() && levels.back() >= level) {
      levels.pop_back();
      ++count;
    }
    // Each marker already ends with its own `</section>`, so closing a level adds only a newline.
    // With levels {1, 2}, `close_to(2)` pops one and writes two newlines.
    if (!at_start) out.append(count + 1, '\n');
  }

  std::string section_marker(SlideRenderer& renderer, std::int64_t level, const ast::Attr& attr,
                             const ast::Inlines& inlines) const {
    const std::string level_class = "level" + std::to_string(level);
    const std::string_view classes[] = {"title-slide", "slide", level_class};
    std::string text = renderer.section_open(attr, classes);
    text += '\n';
    text += renderer.title(level, attr, inlines);
    text += "\n\n</section>";
    return text;
  }

  void slide(SlideRenderer& renderer, const Slide::Content& content) {
    if (!at_start) out += '\n';
    // Rendered before the title although written after it. The renderer keeps state between calls,
    // so swapping the two may change the output.
    std::string body = renderer.blocks(content.blocks);
    if (content.title) {
      const std::string level_class = "level" + std::to_string(slide_level);
      const std::string_view classes[] = {"slide", level_class};
      out += renderer.section_open(*content.title->attr, classes);
      out += '\n';
      out += renderer.title(slide_level, *content.title->attr, *content.title->inlines);
    } else {
      out += "<section class=\"slide level" + std::to_string(slide_level) + "\">\n";
    }
    if (!content.blocks.empty()) {
      out += '\n';
      out += body;
    }
    out += "\n</section>";
  }
};

}  // namespace

velto_core::Result<std::string> RevealjsWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  const std::int64_t level = slides::slide_level(doc.blocks);
  const std::vector<Slide> deck_slides = slides::segment(doc.blocks, level);
  SlideRenderer renderer(options.highlight.highlighter);
  Deck deck;
  deck.slide_level = level;

  if (deck_slides.empty()) {
    deck.out = "<section class=\"slide level" + std::to_string(level) + "\">\n\n</section>";
  } else {
    // The shallowest section level needs a pass of its own, since a later section may be shallower
    // than the first: levels 2, 1, 2 give 1.
    std::int64_t top = 6;
    for (const Slide& s : deck_slides)
      if (const auto* section = std::get_if<Slide::Section>(&s.kind))
        top = std::min(top, section->level);

    for (std::size_t i = 0; i < deck_slides.size(); ++i) {
      if (const auto* section = std::get_if<Slide::Section>(&deck_slides[i].kind)) {
        if (section->level == top) {
          // A top section opens a group only if a content slide or deeper section follows. The
          // last segment, or one directly before another top section, stays a single unnested
          // slide.
          bool opens_group = false;
          if (i + 1 < deck_slides.size()) {
            const auto* next = std::get_if<Slide::Section>(&deck_slides[i + 1].kind);
            opens_group = next == nullptr || next->level != top;
          }
          // A group ends only at the next top section or at the end of the deck. Levels {1, 2, 3}
          // under top 1 put two newlines before its closing tag.
          if (deck.group_open) {
            for (std::int64_t l : deck.levels)
              if (l > top) deck.out += '\n';
            deck.out += "</section>";
            deck.group_open = false;
            deck.levels.clear();
            deck.out += '\n';
          } else {
            deck.close_to(top);
          }
          deck.levels.push_back(top);
          if (opens_group) {
            deck.out += "<section>\n";
            deck.group_open = true;
          }
        } else {
          deck.close_to(section->level);
          deck.levels.push_back(section->level);
        }
        deck.out += deck.section_marker(renderer, section->level, *section->attr, *section->inlines);
      } else {
        deck.slide(renderer, std::get<Slide::Content>(deck_slides[i].kind));
      }
      deck.at_start = false;
    }
    if (deck.group_open) {
      // While a group is open the front level is the top one: it was pushed onto an empty list,
      // and deeper sections never pop it.
      for (std::int64_t l : deck.levels)
        if (l > deck.levels.front()) deck.out += '\n';
      deck.out += "</section>";
    }
  }

  if (auto notes = renderer.footnote_section()) {
    if (!deck.out.empty()) deck.out += '\n';
    deck.out += *notes;
  }
  return html::fill_slides(deck.out, options.wrap, options.line_width());
}

// Metadata bypasses the deck's renderer, so notes in it do not join the deck's footnote section.
velto_core::Result<std::string> RevealjsWriter::render_meta_inlines(
    const ast::Inlines& inlines, const velto_core::WriterOptions& options) const {
  return html::HtmlWriter{}.render_meta_inlines(inlines, options);
}

velto_core::Result<std::string> RevealjsWriter::render_meta_blocks(
    const ast::Blocks& blocks, const velto_core::WriterOptions& options) const {
  return html::HtmlWriter{}.render_meta_blocks(blocks, options);
}

std::optional<std::string_view> RevealjsWriter::default_template() const {
  return html::templates::revealjs();
}

}  // namespace velto_writers::revealjs
