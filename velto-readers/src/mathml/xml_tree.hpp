// The XML tree reader's elements as a MathML tree (the ODT reader's formula
// objects): names and attribute names matched after their last ":".
#pragma once

#include "velto-readers/src/mathml/mathml.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::mathml {

template <>
struct TreeOps<xml::Element> {
  static std::string_view local_name(const xml::Element& e);
  static std::optional<std::string> attribute(const xml::Element& e, std::string_view name);
  static std::string inner_text(const xml::Element& e);
  static std::vector<const xml::Element*> element_children(const xml::Element& e);
};

extern template std::string to_tex<xml::Element>(const xml::Element&);

}  // namespace velto_readers::mathml
