// The tolerant XML tree reader at the deepest nesting limit its users pass,
// and the element writer on the tree it builds.
#include <string>
#include <utility>

#include "fuzz/harness.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace {

namespace in = velto_readers::xml;
namespace out = velto_core::container::xml;

// Depth is bounded by the reader's nesting limit.
out::Element convert(const in::Element& e) {
  out::Element result(e.name.empty() ? std::string("root") : e.name);
  result.attributes = e.attributes;
  for (const in::Node& child : e.children) {
    if (const auto* text = std::get_if<std::string>(&child)) {
      result.push(out::Text{*text});
    } else {
      result.push(convert(std::get<in::Element>(child)));
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velto_core::ByteView input(data, size);
  in::Element root = in::parse_tolerant(input, 3072);
  (void)root.text();
  (void)root.descendant("p");
  (void)in::parse(input, 256);
  out::Element tree = convert(root);
  (void)tree.render_document();
  (void)tree.render_document_pretty();
  return 0;
}
