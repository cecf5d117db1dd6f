#include <optional>

#include "velto-ast/src/plain.hpp"
#include "velto-writers/src/latex/escaping.hpp"
#include "velto-writers/src/latex/inline.hpp"
#include "velto-writers/src/latex/labels.hpp"
#include "velto-writers/src/latex/render.hpp"

namespace velto_writers::latex {

namespace ast = velto_ast::ast;
using inline_::Piece;
using inline_::Pieces;

namespace {

std::string_view command_for(std::int64_t level) {
  static constexpr std::string_view kCommands[] = {"section", "subsection", "subsubsection",
                                                   "paragraph", "subparagraph"};
  return kCommands[level - 1];
}

bool is_plain(const ast::Inlines& inlines) {
  for (const auto& inl : inlines)
    if (!std::holds_alternative<ast::Str>(inl) && !std::holds_alternative<ast::Space>(inl) &&
        !std::holds_alternative<ast::SoftBreak>(inl))
      return false;
  return true;
}

// The content searched for fragile inlines, or none for inlines that hold
// nothing that counts.
const ast::Inlines* searched_content(const ast::Inline& inl) {
  return std::visit(
      [](const auto& x) -> const ast::Inlines* {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                      std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                      std::is_same_v<T, ast::Span>) {
          return &x.content;
        } else {
          return nullptr;
        }
      },
      inl.variant());
}

bool fragile_here(const ast::Inline& inl) {
  if (std::holds_alternative<ast::Image>(inl) || std::holds_alternative<ast::Note>(inl)) return true;
  const auto* span = std::get_if<ast::Span>(&inl);
  return span != nullptr && !span->attr->identifier.empty();
}

// The text of a command argument that is also made a PDF string (the
// bookmark of a heading, from its short title or contents entry when it has
// one): markup there stops the run, so unless the text is plain the
// bookmark gets the plain text instead.
Pieces pdf_string_safe(Pieces shown, const ast::Inlines& inlines, const RenderSettings& s) {
  if (is_plain(inlines)) return shown;
  Pieces out;
  out.push_back(Piece::text("\\texorpdfstring{"));
  out.insert(out.end(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
  out.push_back(Piece::text(
      "}{" + escaping::escape_smart(ast::to_plain_text(inlines), false, s.smart) + "}"));
  return out;
}

}  // namespace

bool contains_fragile(const ast::Inline& root) {
  // An explicit work list: heading text may nest as deep as the document.
  std::vector<const ast::Inline*> work{&root};
  while (!work.empty()) {
    const ast::Inline* inl = work.back();
    work.pop_back();
    if (fragile_here(*inl)) return true;
    if (const ast::Inlines* content = searched_content(*inl))
      for (const auto& child : *content) work.push_back(&child);
  }
  return false;
}

ast::Inlines short_title(const ast::Inlines& inlines) {
  ast::Inlines kept;
  for (const auto& inl : inlines)
    if (!contains_fragile(inl)) kept.push_back(inl);
  return kept;
}

std::string header(std::int64_t level, const ast::Attr& attr, const ast::Inlines& inlines,
                   const RenderSettings& s) {
  if (level < 1 || level > 5) return inline_::inlines_to_string(inlines, s);
  // Beamer has no run-in headings: inside slides they are paragraphs.  A
  // sectioning command inside a note or a table cell breaks the text
  // around it: there too a heading is a paragraph.
  if ((s.context != Context::Document && level > 3) || s.copy_depth > 0)
    return inline_::inlines_to_string(inlines, s);
  std::string command(command_for(level));
  bool unnumbered = false;
  for (const auto& c : attr.classes)
    if (c == "unnumbered") unnumbered = true;

  Pieces heading;
  inline_::push_paragraph_start(inlines, heading);
  inline_::push_inlines(inlines, heading, s,
                        InlineFlags{.in_heading = true, .in_ul_st = false, .moving = true, .no_display = true});

  // The short title leaves out what cannot go into the table of contents.
  // A starred command takes no optional argument, so an unnumbered heading
  // puts it into its contents entry instead.  Whichever text the contents
  // get is the bookmark's too.
  std::optional<Pieces> short_pieces;
  ast::Inlines kept = short_title(inlines);
  if (!kept.empty() && kept.size() < inlines.size()) {
    Pieces shown;
    inline_::push_paragraph_start(kept, shown);
    inline_::push_inlines(kept, shown, s,
                          InlineFlags{.in_heading = false, .in_ul_st = false, .moving = true,
                                      .no_anchors = true, .no_display = true});
    short_pieces = pdf_string_safe(std::move(shown), kept, s);
  }

  Pieces pieces;
  pieces.push_back(Piece::text("\\" + command + (unnumbered ? "*" : "")));
  if (short_pieces && !unnumbered)
    pieces.push_back(Piece::text(escaping::optional_argument(inline_::flatten_pieces(*short_pieces))));
  pieces.push_back(Piece::text("{"));
  Pieces shown_heading = pdf_string_safe(std::move(heading), inlines, s);
  pieces.insert(pieces.end(), shown_heading.begin(), shown_heading.end());
  pieces.push_back(Piece::text("}"));
  if (!attr.identifier.empty()) pieces.push_back(Piece::text("\\label{" + to_label(attr.identifier) + "}"));
  std::string out = inline_::without_blank_lines(common::fill::fill_offset(pieces, s.columns, 0, s.wrap));
  if (!unnumbered) return out;

  Pieces entry;
  entry.push_back(Piece::text("\\addcontentsline{toc}{" + command + "}{"));
  Pieces& shown = short_pieces ? *short_pieces : shown_heading;
  entry.insert(entry.end(), std::make_move_iterator(shown.begin()),
               std::make_move_iterator(shown.end()));
  entry.push_back(Piece::text("}"));
  return out + "\n" + inline_::without_blank_lines(common::fill::fill_offset(entry, s.columns, 0, s.wrap));
}

}  // namespace velto_writers::latex
