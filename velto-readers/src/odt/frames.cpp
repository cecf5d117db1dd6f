// Frames in paragraph content: formula objects, pictures (copied into the
// media store) and captioned figures in text boxes.
#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/inline_text.hpp"
#include "velto-readers/src/mathml/xml_tree.hpp"
#include "velto-readers/src/odt/converter.hpp"

namespace velto_readers::odt {

using support::attr;
using support::child;
using support::local_name;

namespace {

// Text boxes inside text boxes are read this deep.
constexpr std::size_t kMaxTextBoxDepth = 8;

// The first element below `e` (itself included) whose local name is "math".
const xml::Element* find_math(const xml::Element& e) {
  if (local_name(e.name) == "math") return &e;
  return e.descendant("math");
}

}  // namespace

// The formula as TeX; display math unless the formula itself says inline.
std::optional<ast::Math> Converter::formula(const xml::Element& object) {
  auto as_math = [](const xml::Element& math) -> std::optional<ast::Math> {
    const bool in_line = attr(math, "display") == "inline";
    return ast::Math{in_line ? ast::MathType::InlineMath : ast::MathType::DisplayMath, mathml::to_tex(math)};
  };
  // Math embedded in the object wins, and the href is followed only when there is none. A missing
  // href, absent part, malformed XML or part with no math element each give nullopt, which lets
  // frame() fall back to the picture.
  if (const xml::Element* math = object.descendant("math")) return as_math(*math);
  auto href = attr(object, "href");
  if (!href) return std::nullopt;
  auto entry = entries_.find(support::formula_part_path(*href));
  if (entry == entries_.end()) return std::nullopt;
  auto root = xml::parse(entry->second, 3072);
  if (!root) return std::nullopt;
  const xml::Element* math = find_math(*root);
  if (!math) return std::nullopt;
  return as_math(*math);
}

void Converter::frame(const xml::Element& f, ast::Inlines& out) {
  for (const xml::Element& e : f.elements()) {
    if (local_name(e.name) != "object") continue;
    if (auto math = formula(e)) {
      out.emplace_back(std::move(*math));
      return;
    }
    // Only the first object is tried; when it yields no formula, the frame's image or text box is
    // read instead.
    break;
  }
  if (child(f, "image")) {
    // The description is the picture's alternative text, else its title;
    // the title stays the image's title as written.
    std::string title;
    if (const xml::Element* t = child(f, "title")) title = t->text();
    const xml::Element* desc = child(f, "desc");
    ast::Inlines alt = desc ? inline_text::words_to_inlines(desc->text()) : ast::Inlines{};
    // Reads title, so it has to come before the move of title below.
    if (alt.empty()) alt = inline_text::words_to_inlines(title);
    if (auto image = image_from_frame(f, std::move(alt), std::move(title))) out.push_back(std::move(*image));
    return;
  }
  if (const xml::Element* box = child(f, "text-box")) {
    if (auto figure = figure_image(*box)) {
      // Inline content has no place for a caption block, so the caption becomes the image's
      // description; paragraph() builds a real Figure from the same pair.
      if (auto image = image_from_frame(*figure->first, std::move(figure->second), "fig:")) {
        out.push_back(std::move(*image));
        return;
      }
    }
    read_text_box(*box);
  }
}

void Converter::read_text_box(const xml::Element& box) {
  // Boxes entered at depth 0 to 7 are read; a ninth nested one is dropped with its content, which
  // bounds the recursion through convert_blocks() and frame().
  if (text_box_depth_ >= kMaxTextBoxDepth) return;
  ++text_box_depth_;
  // Boxes already met in the enclosing paragraph are set aside, so that boxes nested in this one
  // end up as Divs inside its own blocks. The outer list must be back before this box is appended
  // to it.
  std::vector<ast::Blocks> outer = std::exchange(text_boxes_, {});
  ast::Blocks blocks = convert_blocks(box, 1, std::nullopt, false);
  text_boxes_ = std::move(outer);
  --text_box_depth_;
  if (!blocks.empty()) text_boxes_.push_back(std::move(blocks));
}

std::optional<ast::Inline> Converter::image_from_frame(const xml::Element& f, ast::Inlines description,
                                                       std::string title) {
  const xml::Element* image = child(f, "image");
  if (!image) return std::nullopt;
  std::string href(attr(*image, "href").value_or(""));
  // A picture is stored once under its href, however many frames show it. An href with no package
  // entry still yields an Image with that target, and nothing is stored.
  if (!href.empty() && !media_.contains(href)) {
    if (auto entry = entries_.find(href); entry != entries_.end()) {
      media_.insert(href, velto_core::media::image_mime_for_extension(href).value_or(""), entry->second);
    }
  }
  ast::Attr a;
  if (auto w = attr(f, "width")) a.attributes.emplace_back("width", std::string(*w));
  if (auto h = attr(f, "height")) a.attributes.emplace_back("height", std::string(*h));
  return ast::Image{std::move(a), std::move(description), ast::Target{std::move(href), std::move(title)}};
}

std::optional<std::pair<const xml::Element*, ast::Inlines>> Converter::figure_image(const xml::Element& box) {
  for (const xml::Element& p : box.elements()) {
    if (local_name(p.name) != "p") continue;
    for (std::size_t i = 0; i < p.children.size(); ++i) {
      const auto* e = std::get_if<xml::Element>(&p.children[i]);
      if (!e || local_name(e->name) != "frame" || !child(*e, "image")) continue;
      // The pointer refers into the XML tree and is good only while that tree lives. The caption
      // is what follows the frame in its paragraph: for a frame at index 0 the span starts at 1,
      // and for a frame in last place it is empty. Text before the frame is not returned.
      return std::pair{e, convert_inlines(std::span<const xml::Node>(p.children).subspan(i + 1))};
    }
  }
  return std::nullopt;
}

}  // namespace velto_readers::odt
