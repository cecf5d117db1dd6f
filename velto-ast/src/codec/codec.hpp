// The JSON interchange form of the document model: reading and writing.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/error.hpp"

namespace velto_ast::codec {

// The document as one line of compact JSON.  Never fails; the result type
// only admits an error.
velto_core::Result<std::string> to_json(const ast::Document& doc);

// Reads the interchange form; a malformed input gives the JSON error whose
// text ends in " at byte N".
velto_core::Result<ast::Document> from_json(std::string_view text);

}  // namespace velto_ast::codec
