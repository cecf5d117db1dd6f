/*
 * Instantiates the TeX converter once for the HTML reader's element type.
 */
#include "velto-readers/src/mathml/html_tree.hpp"

#include "velto-readers/src/mathml/convert.hpp"

namespace velto_readers::mathml {

template std::string to_tex<html::tree::Element>(const html::tree::Element&);

}  // namespace velto_readers::mathml
