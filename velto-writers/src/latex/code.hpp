// Code as LaTeX: highlighted (the Shaded and Highlighting environments and
// \VERB, with one macro per token that the theme defines in the preamble),
// for the listings package (idiomatic highlighting), or plain verbatim.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-highlight/src/token.hpp"

namespace velto_writers::latex::code {

// The listings package's name for a language, or none.
std::optional<std::string_view> listings_language(std::string_view name);

// Appends one token as its macro ("\KeywordTok{...}"), its text escaped.
void push_highlight_token(std::string& out, velto_highlight::token::Piece token);
void push_highlight_token(std::string& out, const velto_highlight::token::Token& token);

// The highlighted block, or none when the block is not highlighted (no
// highlighter, or no class).
std::optional<std::string> highlighted_code_block(const velto_ast::ast::Attr& attr,
                                                  std::string_view code,
                                                  const velto_core::Highlighter* highlighter);

// The block for listings (idiomatic) or in the verbatim environment `env`.
std::string code_block_fallback(const velto_ast::ast::Attr& attr, std::string_view code,
                                bool idiomatic, std::string_view env);

// Highlighted inline code, or none when no class names a known syntax.
std::optional<std::string> highlighted_code_inline(const velto_ast::ast::Attr& attr,
                                                   std::string_view text,
                                                   const velto_core::Highlighter* highlighter);

// Inline code for listings, or none when not idiomatic or when the text
// cannot stand in the argument it is written into.
std::optional<std::string> idiomatic_code_inline(const velto_ast::ast::Attr& attr,
                                                 std::string_view text, bool idiomatic);

}  // namespace velto_writers::latex::code
