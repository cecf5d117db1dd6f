// Small routines both Markdown writers share: link destinations, indented
// code, quoting, code spans, autolinks, raw HTML as fill pieces, and the
// questions the escaping routines ask about characters and references.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/common/fill.hpp"

namespace velto_writers::markdown_common {

using common::fill::Piece;

// The text between the parentheses of an inline link or image.
std::string destination(const velto_ast::ast::Target& target);

// Four blanks before every non-empty line; trailing line feeds dropped.
std::string indent_code(std::string_view code);

// Whether indented code reads back as `code` (one final line feed aside):
// it must hold text, and its first and last lines must not be blank (the
// reader drops those).
bool indentable_code(std::string_view code);

// `code` (one final line feed after a line that is not blank aside)
// between two `fence` lines, with `info` after the opening one.
std::string fenced_code(std::string_view code, std::string_view fence, std::string_view info);

// "> " before every non-empty line, ">" for an empty one.
std::string quote_block(std::string_view text);

// False only when both neighbours are present and alphanumeric.
bool is_word_boundary(std::optional<char32_t> before, std::optional<char32_t> after);

// The attributes the Markdown readers give an angle-bracket autolink.
bool is_autolink_class(const velto_ast::ast::Attr& attr);

// Whether `text` (starting at "&") begins "&name;" for a known entity name.
bool begins_named_entity(std::string_view text);

// "<url>" or "<address>" when the link reads back as an autolink: its text
// is the URL (or the address) exactly as written.
std::optional<std::string> autolink(const velto_ast::ast::Inlines& content, std::string_view url);

// The code between backtick fences longer than any run inside it.
std::string code_span(std::string_view code);

// Whether no identifier, class or pair is present.
inline bool attr_is_empty(const velto_ast::ast::Attr& attr) {
  return attr.identifier.empty() && attr.classes.empty() && attr.attributes.empty();
}

// The raw formats written through as HTML.
inline bool is_html_format(std::string_view format) {
  return format == "html" || format == "html4" || format == "html5";
}

// What goes between two rendered blocks (`cur_text` is the later one's
// text): an HTML comment between two lists of one kind (definition lists
// too), between a list and
// indented text and between two indented code blocks (either would join),
// one line feed after a tight Plain when a list that may interrupt a
// paragraph follows (and in CommonMark inside an item after a heading, a
// rule, or a quote before such a block), else a blank line.
std::string_view block_separator(const velto_ast::ast::Block& prev, const velto_ast::ast::Block& cur,
                                 std::string_view cur_text, bool tight, bool commonmark);

// The range of `inlines` left when blanks (spaces and soft breaks) are cut
// from both ends: emphasis cannot open or close beside a blank, so writers
// put those blanks outside the markup.
struct InnerRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
inline InnerRange without_blank_ends(const velto_ast::ast::Inlines& inlines) {
  auto blank = [](const velto_ast::ast::Inline& x) {
    return std::holds_alternative<velto_ast::ast::Space>(x) ||
           std::holds_alternative<velto_ast::ast::SoftBreak>(x);
  };
  InnerRange r{0, inlines.size()};
  while (r.begin < r.end && blank(inlines[r.begin])) ++r.begin;
  while (r.end > r.begin && blank(inlines[r.end - 1])) --r.end;
  return r;
}

// A heading's inlines with its line breaks as blanks, inside emphasis,
// links and images too: a heading is one line, and a break would end it or
// read as a backslash.
velto_ast::ast::Inlines one_line(const velto_ast::ast::Inlines& inlines);

// Where an emphasis delimiter (or a straight quote read as a smart one) was
// put in a piece list: the piece that holds it alone, and whether it opens.
struct Delimiter {
  std::size_t piece = 0;
  bool opener = false;
};

// Writes emphasis (`strong`: strong emphasis) of `content` at the end of
// `out`, as both Markdown writers do.  Nested emphasis takes the other
// delimiter character than the emphasis around it, and so does emphasis
// right after a delimiter of the character it would take, so that no two
// runs merge; with `take_enclosing` it takes the enclosing emphasis's
// character instead (joining its opener, "***a**_b_*", where it opens it).
// Inside emphasis of one kind, emphasis of that kind right after emphasis
// of that kind is written as part of it, since a third delimiter is
// wanted and there are two.  `Host` has the fields `inside_star` (inside
// emphasis written with "*"), `enclosing_emphasis` (1 emphasis, 2 strong,
// 0 neither) and `delimiters`, and `wrap_markup(delimiter, content, out)`;
// `extend(content)` appends content to `out`.
template <class Host, class Extend>
void write_emphasis(Host& host, bool strong, bool take_enclosing,
                    const velto_ast::ast::Inlines& content, std::vector<Piece>& out,
                    Extend&& extend) {
  bool star = take_enclosing ? host.inside_star : !host.inside_star;
  const int kind = strong ? 2 : 1;
  if (const auto* t = out.empty() ? nullptr : std::get_if<Piece::Text>(&out.back().kind);
      t != nullptr && !host.delimiters.empty() && host.delimiters.back().piece + 1 == out.size() &&
      t->text.ends_with(star ? '*' : '_') && !(take_enclosing && host.delimiters.back().opener)) {
    auto [begin, end] = without_blank_ends(content);
    if (host.enclosing_emphasis == kind && t->text.size() == static_cast<std::size_t>(kind) &&
        begin == 0 && end == content.size()) {
      std::string closer = t->text;
      out.pop_back();
      host.delimiters.pop_back();
      bool saved = std::exchange(host.inside_star, !host.inside_star);
      extend(content);
      host.inside_star = saved;
      host.delimiters.push_back({out.size(), false});
      out.push_back(Piece::text(std::move(closer)));
      return;
    }
    star = !star;
  }
  std::string_view delimiter = strong ? (star ? "**" : "__") : (star ? "*" : "_");
  bool saved = std::exchange(host.inside_star, star);
  int saved_kind = std::exchange(host.enclosing_emphasis, kind);
  host.wrap_markup(delimiter, content, out);
  host.inside_star = saved;
  host.enclosing_emphasis = saved_kind;
}

// Rewrites, as character references, the characters beside delimiters that
// would keep them from opening or closing: a blank just inside, or a letter
// just outside a delimiter whose inner side is punctuation ("CAPS**$x$**"
// is no emphasis to a reader).  A reference reads as punctuation.  With
// `tildes_flank` tildes are held to the rules of stars, as the reader of
// strikeout without subscripts holds them.
void keep_delimiters_flanking(std::vector<Piece>& pieces, const std::vector<Delimiter>& delimiters,
                              bool tildes_flank = false);

// A "!" that ends the text before `at` (a word, or what a span, emphasis or
// link text ends in) and a "[" that opens what follows (a link, a span, a
// note mark, a citation) would read as an image.
void escape_bang_before_bracket(std::vector<Piece>& pieces, std::size_t at);

// Whether the text before `at` ends in an unescaped `mark` and the text at
// `at` opens with "[".
bool mark_before_bracket(const std::vector<Piece>& pieces, std::size_t at, char mark);

// Whether the delimiter written as piece `i` can also close, as a reader
// classes the characters beside it.
bool delimiter_can_close(std::vector<Piece>& pieces, std::size_t i);

// A rule of dashes across `width` cells, at least three.
inline std::string rule(std::size_t width) { return std::string(width < 3 ? 3 : width, '-'); }

// Rewrites the rule that opens an item's text as "* * *", so it can stand
// on the marker line: a marker line left empty ends an item that has no
// text, and dashes after "- " would make the whole line one rule.
inline void rule_on_marker_line(std::string& text) {
  std::size_t nl = text.find('\n');
  text.replace(0, nl == std::string::npos ? text.size() : nl, "* * *");
}

// The text a formula without a text form is written as: its TeX between
// "$$" (display) or trimmed between "$"; nothing for blank TeX.
std::optional<std::string> math_source_text(bool display, std::string_view tex);

// Drops the blanks and hard breaks (`hard_break` and a line break) that
// open or end a paragraph: there they break nothing, a "\" would read back
// as text, and text after them would start a line of its own.
void trim_edge_breaks(std::vector<Piece>& pieces, std::string_view hard_break);

// Rewrites the no-break spaces that open or end a paragraph's text as
// character references: readers trim them there like blanks.
void encode_edge_no_breaks(std::vector<Piece>& pieces);

// Appends raw HTML, as one word or split at blanks outside double quotes.
void push_html(std::vector<Piece>& pieces, std::string_view html, bool split);

}  // namespace velto_writers::markdown_common
