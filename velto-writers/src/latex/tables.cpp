#include "velto-writers/src/latex/tables.hpp"

namespace velto_writers::latex::tables {

// Tables are not written yet: they leave no text.
std::string render_table(const velto_ast::ast::Table&, const RenderSettings&) { return {}; }

}  // namespace velto_writers::latex::tables
