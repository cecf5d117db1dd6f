// Small readers of WordprocessingML values: numbers, run toggles, style
// names, numbering levels, indentation and package part names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::docx::helpers {

using velto_readers::xml::Element;

// Unset, on or off.
enum class Toggle : std::uint8_t { Unset, On, Off };

struct RunToggles {
  Toggle bold = Toggle::Unset;
  Toggle italic = Toggle::Unset;
  Toggle underline = Toggle::Unset;
  Toggle strike = Toggle::Unset;
  Toggle superscript = Toggle::Unset;
  Toggle subscript = Toggle::Unset;
  Toggle small_caps = Toggle::Unset;
  Toggle highlight = Toggle::Unset;
};

struct StyleDef {
  std::string name;
  std::optional<std::string> based_on;
  RunToggles toggles;
  std::optional<std::int32_t> num_id;
  std::optional<std::int32_t> ilvl;
};

// One numbering level; no number style means bullets.
struct LevelDef {
  std::int32_t start = 1;
  std::optional<velto_ast::ast::ListNumberStyle> number_style;
  velto_ast::ast::ListNumberDelim delim = velto_ast::ast::ListNumberDelim::Period;
  // A bullet drawn as a ballot box: a task item, checked or not.
  std::optional<bool> task;
  // A bullet without a glyph, which shows no marker.
  bool blank = false;
};

using LevelMap = std::map<std::int32_t, LevelDef>;
using Numbering = std::map<std::int32_t, LevelMap>;

// Trimmed of Unicode white space at both ends.
std::string_view trim_white(std::string_view s);

// The part of a qualified name after its last ":".
std::string_view local_name(std::string_view qualified);

// An optional sign and ASCII digits fitting 32 bits, white space around.
std::optional<std::int32_t> parse_int(std::string_view text);
// Trimmed of Unicode white space and lower-cased.
std::string lower_name(std::string_view name);

RunToggles read_toggles(const Element& rpr);
StyleDef read_style(const Element& style);
std::optional<std::int32_t> heading_level(std::string_view lower);
bool is_builtin_style(std::string_view lower);
std::string style_class(std::string_view name);
velto_ast::ast::Attr custom_style_attr(std::string_view name);

LevelDef read_level(const Element& lvl);
void apply_level_overrides(const Element& num, LevelMap& levels);
// The numbering definitions by number; a definition that links a
// numbering style takes the levels of that style's numbering.
Numbering read_numbering(const Element& root, const std::map<std::string, StyleDef, std::less<>>& styles);

std::int32_t net_left_indent(const Element* ppr);

// A relationship target as a part name: "./" dropped, "../" climbs to the
// package root, "/" starts at the package root, anything else is relative
// to `base`.
std::string normalize_part(std::string_view target, std::string_view base);

void index_notes(const Element& root, std::string_view local,
                 std::map<std::string, Element, std::less<>>& notes);

// A hexadecimal character code ("+" allowed) that is a Unicode scalar value.
std::optional<char32_t> parse_sym_char(std::string_view text);

// The link target a field instruction names (HYPERLINK, or PAGEREF and REF
// with the \\h switch), or none.
std::optional<std::string> field_link_target(std::string_view instruction);

// Whether a table look asks for a header row (bit 0x0020 of "val", else
// the "firstRow" attribute).
bool table_look_first_row(const Element& look);

// A picture's size as "width" and "height" pairs in inches, from the first
// "extent" below it.
velto_ast::ast::Attr image_attr(const Element& picture);
// A length in EMU as inches: the shortest round-trip decimal, no exponent.
std::string emu_to_inches(std::int64_t emu);
// A relationship target as a media name: leading "/", "./", "../" and one
// "word/" removed.
std::string normalize_target(std::string_view target);
std::string mime_for(std::string_view name);
// Words and single spaces.
velto_ast::ast::Inlines tokenize_inlines(std::string_view text);

}  // namespace velto_readers::docx::helpers
