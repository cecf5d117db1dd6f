// Smart punctuation of outline text: dashes, ellipses, and quotes paired
// into `Quoted` inlines or curled, within runs between other inlines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::opml::smart {

velto_ast::ast::Inlines smart_inlines(velto_ast::ast::Inlines inlines);

// Hyphen runs to dashes, full-stop runs to ellipses.
std::string fold_text(std::string_view text);

// Whether a quote between `previous` and `next` (none at a run's ends) can
// open a quotation.
bool opens_quote(std::optional<char32_t> previous, std::optional<char32_t> next);

}  // namespace velto_readers::opml::smart
