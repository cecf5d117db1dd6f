// The outputs of a code cell: streams and tracebacks as code without
// terminal escapes, rich outputs as the one block their bundle prefers,
// images and PDFs stored under content-addressed names.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/media.hpp"
#include "velto-readers/src/ipynb/json.hpp"

namespace velto_readers::ipynb {

std::string strip_ansi(std::string_view text);

// The output `Div`s of the cell's "outputs", appended to `out`.
void output_blocks(const Json& cell, velto_core::media::MediaBag& media, velto_ast::ast::Blocks& out);

velto_ast::ast::Block result_output(const Json& output, bool execute_result, velto_core::media::MediaBag& media);
velto_ast::ast::Block non_image_block(std::string_view mime, const Json& value);

}  // namespace velto_readers::ipynb
