// Plain text to words and spaces.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::inline_text {

// Each run of non-white-space is a `Str`, with one `Space` between words.
velto_ast::ast::Inlines words_to_inlines(std::string_view text);

}  // namespace velto_readers::inline_text
