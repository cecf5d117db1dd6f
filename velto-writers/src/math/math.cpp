#include "velto-writers/src/math/math.hpp"

namespace velto_writers::math {

std::optional<velto_ast::ast::Inlines> to_inlines(std::string_view) {
  return std::nullopt;
}

}  // namespace velto_writers::math
