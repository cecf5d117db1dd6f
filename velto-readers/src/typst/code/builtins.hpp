// The built-ins for text styling, layout and document structure: what the
// other code routines call of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

// The blocks of the body argument when they are more than one paragraph;
// nothing when the body is inline (or absent).
std::optional<ast::Blocks> body_blocks(const std::vector<Arg>& args);
// One Div of the body's blocks when `body_blocks` gives them, else one Span
// of the inlines of `source` (taken from it; none gives no inlines), both
// with the attributes.
Value wrap_body(const std::vector<Arg>& args, ast::Attr attr, Value* source);

// The list attributes of an `enum` call or `set enum` rule: "numbering" and
// "start" over the current defaults.
ast::ListAttributes enumeration_from(const std::vector<Arg>& args, const ast::ListAttributes& defaults);

// An angle in radians as a number in degrees.
Value angle(double radians);

// Where an image names its file: the path joined to the base directory.
std::string image_path(const std::optional<std::string>& base_dir, const std::string& path);

}  // namespace velto_readers::typst
