/*
 * Instantiates to_tex for DocBook elements, matching the header's extern template declaration.
 */
#include "velto-readers/src/mathml/docbook_tree.hpp"

#include "velto-readers/src/mathml/convert.hpp"

namespace velto_readers::mathml {

template std::string to_tex<docbook::Element>(const docbook::Element&);

}  // namespace velto_readers::mathml
