// The document-property parts of a DOCX package: core, extended (application)
// and custom properties, all made from metadata flattened to plain text.
#pragma once

#include <cstdint>
#include <string>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::docx::metadata {

std::string plain(const velto_ast::ast::MetaValue& value);
// The creation time is seconds since 1970, written as 1970-01-01T00:00:01Z.
std::string core_xml(const velto_ast::ast::Meta& meta, std::int64_t created);
std::string app_xml();
std::string custom_xml(const velto_ast::ast::Meta& meta);

}  // namespace velto_writers::docx::metadata
