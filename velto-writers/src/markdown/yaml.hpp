// The YAML metadata block of standalone Markdown documents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::markdown::yaml {

// "---", the fields, "---"; none for empty metadata.  Values are rendered by
// the writer's own metadata operations, whose first error is returned.
velto_core::Result<std::optional<std::string>> yaml_metadata_block(
    const velto_core::Writer& writer, const velto_ast::ast::Meta& meta,
    const velto_core::WriterOptions& options);

// The rendered text as a plain or double-quoted scalar.
std::string yaml_inline_scalar(std::string_view text);

}  // namespace velto_writers::markdown::yaml
