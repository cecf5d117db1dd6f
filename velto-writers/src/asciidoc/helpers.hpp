// Small block-level decisions of the AsciiDoc writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::asciidoc::helpers {

// An identifier as an anchor the processor takes: "_" before one that does
// not start with a letter, "_" or ":", and "_" for each character other
// than a letter, digit, mark, "_", ":", "." or "-".
std::string anchor_id(std::string_view id);

// The admonition label ("TIP", ...) of the first class that names one.
std::optional<std::string_view> admonition(const velto_ast::ast::Attr& attr);

// "[ ]" or "[x]" and the inlines after the checkbox, when the block starts
// with a ballot box and a space.
struct Checkbox {
  std::string_view box;
  const velto_ast::ast::Inlines* content;
  std::size_t rest;  // index of the first inline after the space
};
std::optional<Checkbox> task_checkbox(const velto_ast::ast::Block& block);

// The attribute line of a code block, empty for one without classes.
std::string code_attributes(const velto_ast::ast::Attr& attr);

// Two spaces before every non-empty line.
std::string indent(std::string_view text);

}  // namespace velto_writers::asciidoc::helpers
