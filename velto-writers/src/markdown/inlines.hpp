// Text escaping and the HTML forms of the Markdown inline renderer.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto_writers::markdown::inlines {

// The text of a Str as source that reads back as the same text;
// `link_text` where it goes between a link's brackets, where no bare URL
// becomes a link.
std::string escape_str(velto_core::Extensions extensions, bool commonmark, std::string_view text,
                       bool link_text = false);

// Curly quotes, dashes and the ellipsis in their ASCII forms.
std::string downgrade_smart(std::string_view text);

// One to six "#" followed by a blank or the end.
bool starts_heading(std::string_view text);

// An img element for an image Markdown syntax cannot carry.
std::string image_html(const velto_ast::ast::Attr& attr, const velto_ast::ast::Inlines& description,
                       const velto_ast::ast::Target& target);

// " title=\"..\"", or nothing for an empty title.
std::string title_attr(std::string_view title);

}  // namespace velto_writers::markdown::inlines
