// Org inline markup: one element's text (with its line feeds) to inlines.
// Syntax that does not complete stays text.
#pragma once

#include <cstddef>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/org/context.hpp"

namespace velto_readers::org::inline_ {

velto_ast::ast::Inlines parse_inlines(std::string_view text, const InlineContext& ctx);

// The text as words, spaces and soft breaks, with no markup read.
velto_ast::ast::Inlines literal_inlines(std::string_view text);

// Runs of white space split the text into one `Str` per word, with one
// `Space` between words.
velto_ast::ast::Inlines plain_words(std::string_view text);

}  // namespace velto_readers::org::inline_
