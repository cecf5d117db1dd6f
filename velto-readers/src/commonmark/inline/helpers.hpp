// Small converters the inline parser and its bracket closer share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/commonmark/ir.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::inline_ {

// Line feeds become spaces; the ends are trimmed as the mode says.
std::string normalize_code(std::string_view raw, bool greedy);

velto_ast::ast::Inline classify_angle_autolink(velto_ast::ast::Inline in);
velto_ast::ast::Inline escape_link_destination(velto_ast::ast::Inline in);
velto_ast::ast::Target def_target(const LinkDef& def);

// The Markdown-mode "(destination "title")" after a link's "]".
std::optional<scan::InlineTarget> scan_markdown_inline_target(std::string_view text, std::size_t pos);

}  // namespace velto_readers::commonmark::inline_
