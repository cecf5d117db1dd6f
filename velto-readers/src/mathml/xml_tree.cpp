/*
 * Lets the converter read the XML tree by matching names without their prefix, and instantiates it
 * for that tree.
 */
#include "velto-readers/src/mathml/xml_tree.hpp"

#include "velto-readers/src/mathml/convert.hpp"

namespace velto_readers::mathml {
namespace {

std::string_view after_colon(std::string_view name) {
  // "m:mi" gives "mi"; a name without a colon is kept whole.
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

std::string_view TreeOps<xml::Element>::local_name(const xml::Element& e) { return after_colon(e.name); }

std::optional<std::string> TreeOps<xml::Element>::attribute(const xml::Element& e, std::string_view name) {
  for (const auto& [key, value] : e.attributes) {
    // With prefixes ignored, two attributes can share a name; the first stored one wins.
    if (after_colon(key) == name) return value;
  }
  return std::nullopt;
}

std::string TreeOps<xml::Element>::inner_text(const xml::Element& e) {
  std::string out;
  e.collect_text(out);
  return out;
}

std::vector<const xml::Element*> TreeOps<xml::Element>::element_children(const xml::Element& e) {
  std::vector<const xml::Element*> out;
  // The pointers refer to the tree's own elements, so the tree must outlive them.
  for (const xml::Element& child : e.elements()) out.push_back(&child);
  return out;
}

template std::string to_tex<xml::Element>(const xml::Element&);

}  // namespace velto_readers::mathml
