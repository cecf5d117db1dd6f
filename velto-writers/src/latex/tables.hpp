// Tables as LaTeX.
#pragma once

#include <string>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/latex/settings.hpp"

namespace velto_writers::latex::tables {

std::string render_table(const velto_ast::ast::Table& table, const RenderSettings& settings);

}  // namespace velto_writers::latex::tables
