// The HTML reader's elements as a MathML tree: names as the reader stored
// them (lower case, a prefix kept, so "m:mi" matches nothing), attributes by
// their whole name, comments skipped in the text.
#pragma once

#include "velto-readers/src/html/tree.hpp"
#include "velto-readers/src/mathml/mathml.hpp"

namespace velto_readers::mathml {

template <>
struct TreeOps<html::tree::Element> {
  static std::string_view local_name(const html::tree::Element& e) { return e.element_name(); }
  static std::optional<std::string> attribute(const html::tree::Element& e, std::string_view name) {
    return e.attribute(name);
  }
  static std::string inner_text(const html::tree::Element& e) { return e.inner_text(); }
  static std::vector<const html::tree::Element*> element_children(const html::tree::Element& e) {
    return e.element_children();
  }
};

extern template std::string to_tex<html::tree::Element>(const html::tree::Element&);

}  // namespace velto_readers::mathml
