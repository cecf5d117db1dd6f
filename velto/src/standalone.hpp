// Standalone output: metadata merging, and (to come) templates, the
// template context and the table of contents.
#pragma once

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"

namespace velto::standalone {

// The document's metadata becomes the options' defaults, then the
// document's own entries over them, then the options' metadata over those.
void merge_metadata(velto_ast::ast::Document& doc, const velto_core::WriterOptions& options);

}  // namespace velto::standalone
