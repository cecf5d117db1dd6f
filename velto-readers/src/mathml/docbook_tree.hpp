// The DocBook reader's elements as a MathML tree: names matched after their
// last ":" (so a prefixed "mml:math" qualifies), attributes by local name,
// the text of every descendant in document order.
#pragma once

#include "velto-readers/src/docbook/tree.hpp"
#include "velto-readers/src/mathml/mathml.hpp"

namespace velto_readers::mathml {

template <>
struct TreeOps<docbook::Element> {
  static std::string_view local_name(const docbook::Element& e) { return docbook::local_name(e.name); }
  static std::optional<std::string> attribute(const docbook::Element& e, std::string_view name) {
    return e.attribute(name);
  }
  static std::string inner_text(const docbook::Element& e) { return e.text(); }
  static std::vector<const docbook::Element*> element_children(const docbook::Element& e) {
    return e.elements();
  }
};

extern template std::string to_tex<docbook::Element>(const docbook::Element&);

}  // namespace velto_readers::mathml
