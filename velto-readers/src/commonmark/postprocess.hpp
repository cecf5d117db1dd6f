// Small rules that finish blocks after the block pass found them, and text
// tests the block pass uses while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/cursor.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::postprocess {

// "\begin{name}" or "\end{name}" (with `keyword` "begin" or "end") at the
// start of `text`: the name, possibly empty.
std::optional<std::string> raw_tex_env_name(std::string_view text, std::string_view keyword);
// Environments that hold math and so never open a raw TeX block.
bool is_math_environment(std::string_view name);

velto_ast::ast::Attr fence_attr(std::string_view info, velto_core::Extensions extensions);
std::optional<std::string> raw_block_format(std::string_view info);

void tighten_last_block(IrBlocks& blocks);
std::string strip_one_trailing_newline(std::string_view text);
std::vector<std::string> owned_lines(std::span<const std::string_view> lines);
// Whether the text less one final line feed is one non-empty line.
bool single_line(std::string_view text);
// The last line that is not blank, unchanged; empty when there is none.
std::string_view last_nonempty_line(std::string_view text);
// Whether an ordered marker continues an open list of `list_style` (the
// model's number style as its number).
bool continues_ordered(std::uint8_t list_style, const cursor::ListMarker& marker);

}  // namespace velto_readers::commonmark::postprocess
