/*
 * Records which list definitions and instances a document needs, then renders them as the
 * numbering part. While lists are written, the plan hands out an instance id for each request, and
 * paragraphs refer to that id. The id isn't stored: it follows from the position in the instances
 * vector, and numbering_xml computes it again the same way. Instances may therefore only be
 * appended, never removed or reordered, and the part must be rendered after the last list has been
 * planned.
 */
#include "velto-writers/src/docx/numbering.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "velto-core/src/container/xml/element.hpp"

namespace velto_writers::docx::numbering {

namespace {

namespace ast = velto_ast::ast;
using velto_core::container::xml::Element;

// The definition behind kContinuation. Its id must stay apart from 991 to 993 and from the ordered
// ids, which start at 99200.
constexpr std::uint32_t kFixedAbstract = 990;

Element val(std::string name, std::string value) {
  return Element(std::move(name)).attr("w:val", std::move(value));
}

// Measured in twentieths of a point: level 0 is indented by 720, half an inch, and level 2 by
// 2160, with the marker hanging 360 to the left of the text.
Element indent(std::uint32_t level) {
  return Element("w:pPr").child(Element("w:ind")
                                    .attr("w:left", std::to_string(720 * (level + 1)))
                                    .attr("w:hanging", "360"));
}

std::string_view number_format(ast::ListNumberStyle style, std::uint32_t level) {
  switch (style) {
    case ast::ListNumberStyle::DefaultStyle: {
      constexpr std::string_view kByLevel[] = {"decimal", "lowerLetter", "lowerRoman"};
      // The default style changes with depth and repeats after three levels, so level 3 is decimal
      // again. Explicit styles keep one format at all levels.
      return kByLevel[level % 3];
    }
    case ast::ListNumberStyle::Example:
    case ast::ListNumberStyle::Decimal: return "decimal";
    case ast::ListNumberStyle::LowerRoman: return "lowerRoman";
    case ast::ListNumberStyle::UpperRoman: return "upperRoman";
    case ast::ListNumberStyle::LowerAlpha: return "lowerLetter";
    case ast::ListNumberStyle::UpperAlpha: return "upperLetter";
  }
  return "decimal";
}

std::string level_text(ast::ListNumberDelim delim, std::uint32_t level) {
  // In the marker text "%" and a number stand for the current count of that level, counted from 1,
  // so level 1 with a period gives "%2.".
  const std::string n = "%" + std::to_string(level + 1);
  switch (delim) {
    case ast::ListNumberDelim::OneParen: return n + ")";
    case ast::ListNumberDelim::TwoParens: return "(" + n + ")";
    default: return n + ".";
  }
}

// Builds one level in the child order the schema prescribes: start, number format, text,
// alignment, paragraph properties, run properties. This is why w:start is pushed before the shared
// tail and w:rPr after it.
Element level_of(const std::optional<Shape>& shape, std::uint32_t i) {
  Element lvl = Element("w:lvl").attr("w:ilvl", std::to_string(i));
  auto tail = [&](std::string format, std::string text) {
    lvl.push(val("w:numFmt", std::move(format)));
    lvl.push(val("w:lvlText", std::move(text)));
    lvl.push(val("w:lvlJc", "left"));
    lvl.push(indent(i));
  };
  if (!shape) {
    // Without a shape the marker is a single space, which keeps the indent but shows nothing.
    tail("bullet", " ");
    return lvl;
  }
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Bullet>) {
          constexpr std::string_view kGlyphs[] = {"\uF0B7", "o", "\uF0A7"};
          constexpr std::string_view kFonts[] = {"Symbol", "Courier New", "Wingdings"};
          tail("bullet", std::string(kGlyphs[i % 3]));
          const std::string font(kFonts[i % 3]);
          lvl.push(Element("w:rPr").child(Element("w:rFonts")
                                              .attr("w:ascii", font)
                                              .attr("w:hAnsi", font)
                                              .attr("w:cs", font)
                                              .attr("w:hint", "default")));
        } else if constexpr (std::is_same_v<T, Task>) {
          tail("bullet", s.checked ? "\u2612" : "\u2610");
        } else {
          lvl.push(val("w:start", std::to_string(s.start)));
          tail(std::string(number_format(s.style, i)), level_text(s.delim, i));
        }
      },
      *shape);
  return lvl;
}

Element abstract_num(std::uint32_t id, const std::optional<Shape>& shape) {
  // The value must be eight hexadecimal digits, so it is padded on the left: id 991 gives
  // "0000A991" and 99413 gives "00A99413".
  std::string nsid = "A" + std::to_string(id);
  if (nsid.size() < 8) nsid.insert(0, 8 - nsid.size(), '0');
  Element a = Element("w:abstractNum").attr("w:abstractNumId", std::to_string(id));
  a.push(val("w:nsid", std::move(nsid)));
  a.push(val("w:multiLevelType", "multilevel"));
  // WordprocessingML allows nine levels, 0 to 8.
  for (std::uint32_t i = 0; i < 9; ++i) a.push(level_of(shape, i));
  return a;
}

Element num(std::uint32_t id, std::uint32_t abstract_id, std::optional<std::int64_t> start) {
  Element n = Element("w:num").attr("w:numId", std::to_string(id));
  n.push(val("w:abstractNumId", std::to_string(abstract_id)));
  // Lists that share a definition would otherwise carry on each other's count. The override
  // restarts each ordered instance at its own start, and it is set for all nine levels because the
  // list may sit at any depth.
  if (start) {
    for (std::uint32_t i = 0; i < 9; ++i)
      n.push(Element("w:lvlOverride")
                 .attr("w:ilvl", std::to_string(i))
                 .child(val("w:startOverride", std::to_string(*start))));
  }
  return n;
}

}  // namespace

std::uint32_t ListPlan::instance(std::uint32_t abstract_id, const Shape& shape,
                                 std::optional<std::int64_t> start) {
  // The first shape stored under an id stays, and later ones are ignored, so the id must tell
  // apart everything in the shape that an instance can't override.
  if (std::none_of(abstracts.begin(), abstracts.end(), [&](const Abstract& a) { return a.id == abstract_id; }))
    abstracts.push_back(Abstract{abstract_id, shape});
  instances.push_back(Instance{abstract_id, start});
  // Instance ids are 32-bit; a document never holds four billion lists.
  return static_cast<std::uint32_t>(std::min<std::size_t>(1000 + instances.size(), UINT32_MAX));
}

std::uint32_t ListPlan::ordered(const ast::ListAttributes& attributes) {
  const auto style = static_cast<std::uint32_t>(attributes.style);
  const auto delim = static_cast<std::uint32_t>(attributes.delim);
  // Starts above 9 share a digit. Lists starting at 12 and 15 use one definition, whose own start
  // is that of whichever came first; the override in each instance supplies the right number.
  const auto digit = static_cast<std::uint32_t>(std::clamp<std::int64_t>(attributes.start, 0, 9));
  // Each property gets its own decimal place: style value 2, delimiter value 1 and start 3 give
  // 99200 + 200 + 10 + 3 = 99413. Delimiter values must stay below 10 to keep the places apart.
  return instance(99200 + 100 * style + 10 * delim + digit,
                  Ordered{attributes.style, attributes.delim, attributes.start}, attributes.start);
}

std::uint32_t ListPlan::bullet() { return instance(991, Bullet{}, std::nullopt); }

std::uint32_t ListPlan::task(bool checked) { return instance(checked ? 993 : 992, Task{checked}, std::nullopt); }

std::string numbering_xml(const ListPlan& plan) {
  Element root =
      Element("w:numbering").attr("xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
  // All definitions come before the first w:num, as the schema requires.
  root.push(abstract_num(kFixedAbstract, std::nullopt));
  for (const auto& a : plan.abstracts) root.push(abstract_num(a.id, a.shape));
  root.push(num(kContinuation, kFixedAbstract, std::nullopt));
  // Index 0 becomes 1001, matching what instance returned when the vector had just grown to one
  // entry. Changing one formula without the other would point paragraphs at the wrong list.
  for (std::size_t i = 0; i < plan.instances.size(); ++i)
    root.push(num(static_cast<std::uint32_t>(std::min<std::size_t>(1001 + i, UINT32_MAX)),
                  plan.instances[i].abstract_id, plan.instances[i].start));
  return root.render_document();
}

}  // namespace velto_writers::docx::numbering
