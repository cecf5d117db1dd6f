// The style index: the few facts of paragraph, text and list styles the
// conversion uses, read literally (paragraph parents are walked later).
#include "velto-readers/src/odt/converter.hpp"

namespace velto_readers::odt {

using support::attr;
using support::local_name;

namespace {

// A level without a num-format attribute becomes a bullet level. With one, "A", "I", "a" and "i"
// pick the numbering style, and a different value, such as "1", leaves the default style of
// NumberedLevel in place.
LevelStyle number_level(const xml::Element& e) {
  auto format = attr(e, "num-format");
  if (!format) return BulletLevel{};
  NumberedLevel level;
  if (*format == "A") level.style = ast::ListNumberStyle::UpperAlpha;
  else if (*format == "I") level.style = ast::ListNumberStyle::UpperRoman;
  else if (*format == "a") level.style = ast::ListNumberStyle::LowerAlpha;
  else if (*format == "i") level.style = ast::ListNumberStyle::LowerRoman;
  auto suffix = attr(e, "num-suffix");
  auto prefix = attr(e, "num-prefix");
  // The suffix decides the delimiter, and the prefix matters only beside ")": "(" with ")" gives
  // TwoParens, while "(" with "." still gives Period. A missing or different suffix keeps the
  // default.
  if (suffix == ")") {
    level.delim = prefix == "(" ? ast::ListNumberDelim::TwoParens : ast::ListNumberDelim::OneParen;
  } else if (suffix == ".") {
    level.delim = ast::ListNumberDelim::Period;
  }
  if (auto start = attr(e, "start-value")) {
    if (auto n = support::parse_signed(*start, INT32_MIN, INT32_MAX)) level.start = static_cast<std::int32_t>(*n);
  }
  return level;
}

}  // namespace

// Entries are keyed by the raw style name, and a repeated name replaces the earlier entry, so the
// last definition read wins. Styles without a name, or outside the two container elements, are
// passed over.
void Converter::index_styles(const std::vector<xml::Node>& nodes) {
  for (const xml::Node& node : nodes) {
    const auto* container = std::get_if<xml::Element>(&node);
    if (!container) continue;
    std::string_view kind = local_name(container->name);
    if (kind != "styles" && kind != "automatic-styles") continue;
    for (const xml::Element& e : container->elements()) {
      std::string_view name = local_name(e.name);
      if (name == "style") {
        auto raw = attr(e, "name");
        if (!raw) continue;
        std::string decoded = support::decode_style_name(*raw);
        auto family = attr(e, "family");
        if (!family) continue;
        if (*family == "paragraph") {
          ParaStyle style;
          if (const xml::Element* props = support::child(e, "paragraph-properties")) {
            if (auto margin = attr(*props, "margin-left")) style.margin_left = support::parse_length(*margin);
          }
          if (auto parent = attr(e, "parent-style-name")) style.parent = std::string(*parent);
          // The comparison needs the decoded name: "Preformatted_20_Text" in the package decodes
          // to "Preformatted Text".
          style.preformatted = decoded == "Preformatted Text";
          // Character formatting is taken from automatic paragraph styles only; a named one
          // contributes its margin, parent and preformatted flag.
          if (kind == "automatic-styles" && support::child(e, "text-properties")) {
            style.text = support::read_text_props(decoded, e);
          }
          para_styles_.insert_or_assign(std::string(*raw), std::move(style));
        } else if (*family == "text") {
          text_styles_.insert_or_assign(std::string(*raw), support::read_text_props(decoded, e));
        }
      } else if (name == "list-style") {
        auto raw = attr(e, "name");
        if (!raw) continue;
        ListStyle style;
        for (const xml::Element& level : e.elements()) {
          std::string_view kind_name = local_name(level.name);
          // A level whose number is missing or unreadable counts as level 1 and replaces a level 1
          // read before it.
          std::int32_t number = 1;
          if (auto l = attr(level, "level")) {
            if (auto n = support::parse_signed(*l, INT32_MIN, INT32_MAX)) number = static_cast<std::int32_t>(*n);
          }
          if (kind_name == "list-level-style-bullet" || kind_name == "list-level-style-image") {
            style.levels.insert_or_assign(number, BulletLevel{});
          } else if (kind_name == "list-level-style-number") {
            style.levels.insert_or_assign(number, number_level(level));
          }
        }
        list_styles_.insert_or_assign(std::string(*raw), std::move(style));
      }
    }
  }
}

}  // namespace velto_readers::odt
