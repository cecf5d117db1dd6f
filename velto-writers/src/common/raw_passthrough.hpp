// Whether a raw block or inline is written through by a writer.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::common {

// The raw text when its format is the writer's own (ASCII case-insensitive),
// else empty.  Mode 0 keeps the text, 1 drops one final newline, 2 all.
std::string raw_passthrough(const velto_ast::ast::Format& format, std::string_view text,
                            std::string_view writer_format, int newline_mode);

}  // namespace velto_writers::common
