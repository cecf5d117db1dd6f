// Small pure routines and vocabularies the LaTeX reader's modules share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/sorted_table.hpp"

namespace velto_readers::latex::support {

// --- the inline reader's two outputs -----------------------------------------
void flush_buf(std::string& pending, ast::Inlines& out);
void emit(ast::Inlines& out, std::string& pending, ast::Inline inline_node);
void emit_all(ast::Inlines& out, std::string& pending, ast::Inlines inlines);
// Appends a Space or SoftBreak unless white space or a line break ends the
// list; a SoftBreak replaces a final Space.
void push_whitespace(ast::Inlines& out, ast::Inline ws);

// --- wrapping ------------------------------------------------------------------
enum class Wrapper : std::uint8_t { Emph, Strong, SmallCaps, Strikeout, Underline, Superscript, Subscript };
ast::Inline wrap(Wrapper w, ast::Inlines content);
ast::Inline class_span(std::string_view cls, ast::Inlines content);

// A leading and a trailing Space or SoftBreak moved outside `make(rest)`.
template <class F>
void extract_spaces(ast::Inlines inlines, F make, ast::Inlines& out) {
  auto is_ws = [](const ast::Inline& i) {
    return std::holds_alternative<ast::Space>(i) || std::holds_alternative<ast::SoftBreak>(i);
  };
  std::optional<ast::Inline> lead;
  std::optional<ast::Inline> trail;
  std::size_t b = 0;
  std::size_t e = inlines.size();
  if (e > 0 && is_ws(inlines[0])) {
    lead = inlines[0];
    b = 1;
  }
  if (e > b && is_ws(inlines[e - 1])) {
    trail = inlines[e - 1];
    --e;
  }
  ast::Inlines middle;
  middle.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) middle.push_back(std::move(inlines[i]));
  if (lead) out.push_back(std::move(*lead));
  out.push_back(make(std::move(middle)));
  if (trail) out.push_back(std::move(*trail));
}

std::optional<ast::Inline> group_span(ast::Inlines inlines);
std::optional<Wrapper> inline_wrapper(std::string_view name);
// Font declarations: 0 bold, 1 italic, 2 small caps, 3 monospace.
std::optional<std::uint8_t> switch_kind(std::string_view word);
ast::Inline switch_wrap(std::uint8_t kind, ast::Inlines content);

// --- text ----------------------------------------------------------------------
void trim_inlines(ast::Inlines& inlines);
std::optional<std::string_view> symbol_text(std::string_view name);
// The symbol table itself and the number of precomposed accent pairs.
std::span<const NamedText> symbol_table();
std::size_t accent_pair_count();
// Accent kinds 0..12: acute, grave, circumflex, tilde, diaeresis, macron,
// dot above, cedilla, caron, breve, double acute, ring, ogonek.
std::string apply_accent(std::uint8_t kind, const std::optional<std::string>& base);
std::string resolve_accent_base(std::string_view text);
std::string unescape_url(std::string_view url);
ast::Inline reference_link(std::string_view command, const std::string& label);
std::vector<std::string> split_on_command(std::string_view text, std::string_view word);
std::string trim(std::string_view text);

// --- classification --------------------------------------------------------------
std::optional<std::int32_t> section_intrinsic(std::string_view word);
bool math_env(std::u32string_view name);
ast::Block demote_image_para(ast::Block block);

// --- macros ------------------------------------------------------------------------
Chars substitute_macro(CharView body, const std::vector<Chars>& args);
std::size_t command_arg_count(std::string_view name);

}  // namespace velto_readers::latex::support
