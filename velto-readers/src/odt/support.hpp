// The ODT reader's small routines: style names and lengths, text runs,
// wrappers, anchors, block flushing and table squaring.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::odt::support {

namespace ast = velto_ast::ast;

enum class Position : std::uint8_t { None, Superscript, Subscript };

struct TextProps {
  bool strong = false;
  bool emphasis = false;
  bool strikeout = false;
  bool underline = false;
  bool small_caps = false;
  bool code = false;
  Position position = Position::None;
};

// The part of a qualified name after its last ":".
std::string_view local_name(std::string_view name);
// The first attribute with this local name.
std::optional<std::string_view> attr(const xml::Element& e, std::string_view local);
// The first child element with this local name.
const xml::Element* child(const xml::Element& e, std::string_view local);

TextProps read_text_props(std::string_view name, const xml::Element& style);
std::string decode_style_name(std::string_view name);
// A length in inches.
std::optional<double> parse_length(std::string_view text);
// A signed decimal integer (optional "+" or "-") that fits the type.
std::optional<std::int64_t> parse_signed(std::string_view text, std::int64_t min, std::int64_t max);
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

void push_text(ast::Inlines& out, std::string_view text);
void coalesce_text(ast::Inlines& inlines);
void collect_plain(const ast::Inlines& inlines, std::string& out);
std::string inlines_to_plain(const ast::Inlines& inlines);
ast::Inlines apply_wrappers(const TextProps& props, ast::Inlines inlines);
ast::Inline empty_span(std::string identifier);
std::string intern_anchor(std::map<std::string, std::string, std::less<>>& names, heading_ids::IdRegistry& ids,
                          std::string_view name, std::string base);

void flush_code(ast::Blocks& out, std::vector<std::string>& lines);
void flush_quote(ast::Blocks& out, ast::Blocks& quote);
ast::Blocks compact(ast::Blocks blocks);

// Pads short rows with empty cells so each fills `width` columns, counting
// columns covered by row spans from above; returns the cells added.
std::size_t square_rows(std::vector<ast::Row>& rows, std::size_t width, std::size_t allowance);

const xml::Element* figure_paragraph(const xml::Element& paragraph);
std::string formula_part_path(std::string_view href);

}  // namespace velto_readers::odt::support
