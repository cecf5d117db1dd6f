// Routines of the destination handlers that stand on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"

namespace velto_readers::rtf::parser {

// Pairs of hexadecimal digits, high digit first; a last unpaired digit is
// dropped.  Only hexadecimal digits are passed in.
velto_core::Bytes decode_hex(std::string_view digits);

// "width" and "height" in inches from goal sizes in twips.
velto_ast::ast::Attr picture_attr(std::optional<std::int32_t> width, std::optional<std::int32_t> height);

// The target of a hyperlink field instruction, or nothing when the field
// is no hyperlink.
std::optional<std::string> parse_hyperlink(std::string_view instruction);

// The field's code: the instruction's first word, in capitals.
std::string field_code(std::string_view instruction);

// The text a MACROBUTTON field shows: what follows its macro's name.
std::string macro_button_text(std::string_view instruction);

// Without double quotes and without white space at both ends.
std::string strip_field_quotes(std::string_view text);

// Without Unicode white space at both ends.
std::string trim_white_space(std::string_view text);

}  // namespace velto_readers::rtf::parser
