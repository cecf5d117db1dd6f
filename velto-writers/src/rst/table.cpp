// Tables.  Not drawn yet: a table renders nothing.
#include "velto-writers/src/rst/state.hpp"

namespace velto_writers::rst {

std::string State::table(const ast::Table&) { return {}; }

}  // namespace velto_writers::rst
