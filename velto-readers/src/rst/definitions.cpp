#include "velto-readers/src/rst/definitions.hpp"

namespace velto_readers::rst::definitions {

Definitions collect_definitions(const std::vector<std::string_view>&) { return {}; }

}  // namespace velto_readers::rst::definitions
