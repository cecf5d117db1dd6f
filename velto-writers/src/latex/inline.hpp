// Inlines as LaTeX: each inline becomes fill pieces (finished LaTeX in text
// pieces, markers for spaces and breaks) that the line filler lays out.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/latex/settings.hpp"

namespace velto_writers::latex::inline_ {

using common::fill::Piece;
using Pieces = std::vector<Piece>;

// The inlines laid out in lines of `settings.columns` under its wrap mode.
std::string inlines_to_string(const velto_ast::ast::Inlines& inlines, const RenderSettings& settings);

// Appends the pieces of every inline, with a thin space between a quotation
// and a quote mark right after it.
void push_inlines(const velto_ast::ast::Inlines& inlines, Pieces& pieces,
                  const RenderSettings& settings, InlineFlags flags);

void push_inline(const velto_ast::ast::Inline& inline_, Pieces& pieces,
                 const RenderSettings& settings, InlineFlags flags);

// True when a line break comes before anything typeset; such inlines
// are written after `push_paragraph_start`, which starts the paragraph.
bool leads_with_break(const velto_ast::ast::Inlines& inlines);
// True when the inlines typeset something or break a line.
bool sets_text(const velto_ast::ast::Inlines& inlines);

// Whether the inlines end in a line break with nothing typeset after it:
// Beamer refuses a break right after it.
bool ends_with_break(const velto_ast::ast::Inlines& inlines);
void push_paragraph_start(const velto_ast::ast::Inlines& inlines, Pieces& pieces);

// An underline or strike-out ("\\ul{", "\\st{") around what it can hold.
void push_ul_st(std::string_view command, const velto_ast::ast::Inlines& content, Pieces& pieces,
                const RenderSettings& settings, InlineFlags flags);

// The text with every blank line made "\endgraf": a command that takes its
// argument as a short one (a heading, a font command) stops the run at a
// blank line, while "\endgraf" ends the paragraph all the same.
std::string without_blank_lines(std::string text);

// `prefix` (such as "\emph{"), the inlines, then "}".
void wrap_command(std::string_view prefix, const velto_ast::ast::Inlines& inlines, Pieces& pieces,
                  const RenderSettings& settings, InlineFlags flags);

// The pieces joined without filling: texts as they are, a blank for either
// space marker, a line feed for a line break.
std::string flatten_pieces(std::span<const Piece> pieces);

// Five decimals, then trailing zeros and a trailing point dropped.
std::string trim_number(double value);

// An image size: a finished length ("2.5in", "3cm") or a percentage.
struct Dimension {
  struct Percent {
    double value = 0;
    bool operator==(const Percent&) const = default;
  };
  std::variant<std::string, Percent> value;

  static std::optional<Dimension> parse(std::string_view text);
  // The length; a percentage of `base` ("\linewidth", "\textheight").
  std::string render(std::string_view base) const;
  bool operator==(const Dimension&) const = default;
};

}  // namespace velto_writers::latex::inline_
