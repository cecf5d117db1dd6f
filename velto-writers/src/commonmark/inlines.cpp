/*
 * Turns inline nodes into filler pieces whose text is CommonMark source, with HTML tags where that
 * syntax has no form. extend_pieces walks a list and hands its nodes to inline_, which picks a
 * spelling by node type and comes back to extend_pieces for nested content, so one piece list
 * grows in document order. State carries the context: inside_link switches to HTML spelling,
 * brackets_open tightens escaping and the emphasis fields choose delimiters. Emphasis delimiters
 * are recorded by their index in the piece list and checked when the outermost call for that list
 * ends, so nothing may be inserted before them until then.
 */
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/commonmark/commonmark.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"
#include "velto-writers/src/math/math.hpp"

namespace velto_writers::commonmark {
namespace {

namespace mdc = markdown_common;
using common::html_attr::escape_attr;
using common::html_attr::escape_html_attr;
using common::html_attr::escape_xml;
using common::html_attr::render_attr_tokens;

// Both sizes go to maybe_grow in extend_pieces, whose recursion is as deep as the nesting of the
// document.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

void text(Pieces& out, std::string s) { out.push_back(Piece::text(std::move(s))); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "&#123;" or "&#x1F;" at the start of `s`.
bool begins_numeric_reference(std::string_view s) {
  if (!s.starts_with("&#")) return false;
  std::size_t i = 2;
  // The digits are counted after the x, so "&#x;" has none and is no reference.
  bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
  if (hex) ++i;
  std::size_t digits = 0;
  while (i < s.size() && (hex ? is_hex(s[i]) : is_digit(s[i]))) {
    ++i;
    ++digits;
  }
  // The semicolon is required: "&#12" at the end of the text fails the bound check and stays plain
  // text.
  return digits > 0 && i < s.size() && s[i] == ';';
}

// Decodes the code point at `i` of valid-or-not UTF-8, advancing `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, three; 0xF0 >>
  // 3 is 30, four. A stray continuation byte counts as a character of its own.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is read byte by byte, which keeps the loop below
  // inside the view.
  if (i + len > s.size()) len = 1;
  // The mask drops the length bits: for C3 A9 it is 0x1F, leaving 3, and 3 << 6 | 0x29 gives
  // U+00E9.
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// The end of the text counts as white space, because a marker that fills its whole text may be
// followed by a blank from the next node or by the line's end.
bool is_white_space_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return true;
  return velto_ast::unicode::is_white_space(next_code_point(s, i));
}

bool is_alnum_cp(char32_t c) { return velto_ast::unicode::is_alphanumeric(c); }

// A word that would open a block if a line began with it: a list marker
// that may interrupt a paragraph, or a setext underline / rule.
bool opens_block_at_line_start(std::string_view s) {
  // The word is compared whole. "2." is absent because an ordered list can interrupt a paragraph
  // only when it starts at 1.
  if (s == "1." || s == "1)" || s == "+" || s == "-" || s.starts_with("~~~")) return true;
  // The empty string is excluded first: find_first_not_of finds nothing in it either, and it would
  // pass for a rule.
  return !s.empty() && (s.find_first_not_of('-') == std::string_view::npos ||
                        s.find_first_not_of('=') == std::string_view::npos);
}

std::string escape_html_text(std::string_view s) { return escape_xml(s, false); }

}  // namespace

std::string escape_str(std::string_view s, bool line_start, bool in_brackets) {
  // Positions (in `s`) of characters that the line-start rules escape.
  std::size_t extra_a = std::string_view::npos;
  std::size_t extra_b = std::string_view::npos;
  if (line_start && !s.empty()) {
    std::size_t digits = 0;
    while (digits < s.size() && is_digit(s[digits])) ++digits;
    // Without a blank after it the sign is no bullet, so "-x" keeps its bare hyphen.
    if ((s[0] == '+' || s[0] == '-') && is_white_space_at(s, 1)) {
      extra_a = 0;
    } else if (digits >= 1 && digits <= 9 && digits < s.size() &&
               (s[digits] == '.' || s[digits] == ')') && is_white_space_at(s, digits + 1)) {
      // The delimiter takes the backslash, so "12." becomes "12\."; before a digit the backslash
      // would show as text. CommonMark allows at most nine digits in a marker, so longer numbers
      // are left alone.
      extra_a = digits;
    } else if (s[0] == '(') {
      std::size_t j = 1;
      while (j < s.size() && is_digit(s[j])) ++j;
      // j - 1 is the number of digits. For "(12)" j stops at 3, and the parentheses at 0 and 3 are
      // both escaped.
      if (j - 1 >= 1 && j - 1 <= 8 && j < s.size() && s[j] == ')' && is_white_space_at(s, j + 1)) {
        extra_a = 0;
        extra_b = j;
      }
    } else if (s.find_first_not_of('-') == std::string_view::npos ||
               s.find_first_not_of('=') == std::string_view::npos || s.starts_with("~~~")) {
      // A line of only "-" or "=" is a rule or a heading underline; three
      // tildes open a code fence.
      extra_a = 0;
    }
  }
  std::string out;
  out.reserve(s.size() + 8);
  std::optional<char32_t> prev;
  bool prev_escaped_bang = false;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t at = i;
    char c = s[i];
    char32_t cp = next_code_point(s, i);
    std::optional<char32_t> next;
    if (i < s.size()) {
      std::size_t j = i;
      next = next_code_point(s, j);
    }
    bool escaped_bang = false;
    switch (c) {
      case '*': case '<': case '>': case ']': case '`':
        out += '\\';
        out += c;
        break;
      case '[':
        // After an escaped "!" the bracket can stay bare: every "]" of this text is escaped, so no
        // link can close on it. Inside brackets written around the text it could pair with their
        // closing one, so there it is escaped too.
        if (!prev_escaped_bang || in_brackets) out += '\\';
        out += c;
        break;
      case '!':
        // A "!" matters only before "[". One that ends this text is written bare, and
        // extend_pieces looks at it again when the next node has been written.
        if (next == U'[') {
          out += "\\!";
          escaped_bang = true;
        } else {
          out += c;
        }
        break;
      case '#':
        // This does not ask for line_start, since the filler may later move the text to the front
        // of a line, where "#" would open a heading.
        if (at == 0) out += '\\';
        out += c;
        break;
      case '\\':
        // A backslash before a letter or digit is literal in CommonMark, so "C:\dir" is unchanged.
        // Before anything else, or at the end where the next piece is unknown, it is doubled.
        out += (next && is_alnum_cp(*next)) ? "\\" : "\\\\";
        break;
      case '_':
        // An underscore between word characters can neither open nor close emphasis, so
        // "snake_case" needs no backslash. At the ends of the text the neighbour is passed as
        // empty.
        if (mdc::is_word_boundary(prev, next)) out += '\\';
        out += c;
        break;
      case '&':
        // A bare ampersand is literal text; only one that starts a complete reference would be
        // decoded by a reader.
        if (begins_numeric_reference(s.substr(at)) || mdc::begins_named_entity(s.substr(at)))
          out += '\\';
        out += c;
        break;
      // Raw tabs and line feeds would read as blanks, a paragraph break or
      // an indented line.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default:
        // The characters marked by the line-start rules (plus, hyphen, equals, tilde, full stop
        // and parentheses) have no case of their own, so they arrive here. An unset position is
        // npos and matches no index.
        if (at == extra_a || at == extra_b) out += '\\';
        out.append(s.substr(at, i - at));
        break;
    }
    prev_escaped_bang = escaped_bang;
    prev = cp;
  }
  return out;
}

std::string title_attr(std::string_view title) {
  if (title.empty()) return {};
  return " title=\"" + escape_html_attr(title) + "\"";
}

void State::extend_pieces(const ast::Inlines& inlines, Pieces& out, bool line_start) {
  // The recorded delimiters are indexes into one piece list. A call for another list therefore
  // gets a record of its own, while nested calls for the same list skip this part and add to the
  // record already open.
  if (delimiters_out != &out) {
    // A new piece list: its delimiters are checked when it is whole.
    Pieces* saved_out = std::exchange(delimiters_out, &out);
    std::vector<mdc::Delimiter> saved = std::exchange(delimiters, {});
    extend_pieces(inlines, out, line_start);
    // This must run before the outer record is put back, as it needs the delimiters gathered for
    // this list.
    mdc::keep_delimiters_flanking(out, delimiters);
    delimiters = std::move(saved);
    delimiters_out = saved_out;
    return;
  }
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    for (std::size_t i = 0; i < inlines.size(); ++i) {
      const ast::Inline& in = inlines[i];
      const ast::Inline* next = i + 1 < inlines.size() ? &inlines[i + 1] : nullptr;
      // A text written after a hard line break starts a line too.
      bool starts = (i == 0 && line_start) ||
                    (i > 0 && std::holds_alternative<ast::LineBreak>(inlines[i - 1]));
      // A ballot box opening an item's text stands on its marker's line
      // with a blank after it, as a task item's box: the line is not
      // broken there.
      if (i == 1 && line_start && std::holds_alternative<ast::Space>(in)) {
        if (const auto* box = std::get_if<ast::Str>(&inlines[0]);
            box != nullptr && (box->text == "\u2610" || box->text == "\u2612")) {
          // As a text piece the blank offers the filler no place to break, unlike a Space piece.
          text(out, " ");
          continue;
        }
      }
      if ((std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in)) &&
          next) {
        // escape_str protects such a word only with line_start set, which it is not after a blank.
        // Tying it to the word before keeps "a - b" from wrapping into a list item; the word
        // itself is written on the next turn.
        if (const auto* str = std::get_if<ast::Str>(next);
            str && opens_block_at_line_start(str->text)) {
          // The filler never breaks the line here.
          text(out, " ");
          continue;
        }
      }
      auto emphasis_kind = [](const ast::Inline* x) {
        return x == nullptr ? 0 : std::holds_alternative<ast::Emph>(*x) ? 1 : std::holds_alternative<ast::Strong>(*x) ? 2 : 0;
      };
      // Inside strong emphasis (2), an Emph (1) directly followed by a Strong (2) sets the flag;
      // the same Emph followed by a Str does not.
      before_enclosing_kind = enclosing_emphasis != 0 && emphasis_kind(&in) != 0 &&
                              emphasis_kind(&in) != enclosing_emphasis &&
                              emphasis_kind(next) == enclosing_emphasis;
      const std::size_t before = out.size();
      inline_(in, out, starts);
      // emphasis() clears the flag itself, but emphasis written as an HTML tag inside a link does
      // not pass through it.
      before_enclosing_kind = false;
      // A "!" ending the previous node and a "[" opening this one would together read as an image.
      // The check is skipped when this node wrote nothing, and raw markup before it is left as
      // given.
      if (i > 0 && before > 0 && out.size() > before &&
          !std::holds_alternative<ast::RawInline>(inlines[i - 1]))
        mdc::escape_bang_before_bracket(out, before);
    }
  });
}

std::string State::inlines_oneline(const ast::Inlines& inlines, bool line_start) {
  // html_ranges index the pieces of the paragraph being built. Links and images in this temporary
  // list would add ranges that mean nothing there, so the outer ranges are set aside and put back.
  std::vector<Range> saved = std::exchange(html_ranges, {});
  Pieces pieces;
  extend_pieces(inlines, pieces, line_start);
  html_ranges = std::move(saved);
  std::string out;
  for (const auto& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      out += t->text;
    } else {
      out += ' ';
    }
  }
  return out;
}

// Works like inlines_oneline but opens a line and keeps hard breaks as line feeds.
std::string State::term_line(const ast::Inlines& inlines) {
  std::vector<Range> saved = std::exchange(html_ranges, {});
  Pieces pieces;
  extend_pieces(inlines, pieces, true);
  html_ranges = std::move(saved);
  std::string out;
  for (const auto& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      out += t->text;
    } else if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
      // inline_ has already written the backslash of the hard break, which needs the line feed
      // directly after it.
      out += '\n';
    } else {
      out += ' ';
    }
  }
  return out;
}

void State::wrap_markup(std::string_view delimiter, const ast::Inlines& content, Pieces& out) {
  if (content.empty()) return;
  // A delimiter next to a blank cannot open or close emphasis, so blanks at the ends move outside:
  // Space, "a", Space under "*" becomes a Space piece, "*a*" and another Space piece. The inner
  // call gets the trimmed content and takes the path below.
  auto [begin, end] = mdc::without_blank_ends(content);
  if (begin != 0 || end != content.size()) {
    if (begin > 0) out.push_back(Piece{Piece::Space{}});
    ast::Inlines inner(content.begin() + static_cast<std::ptrdiff_t>(begin),
                       content.begin() + static_cast<std::ptrdiff_t>(end));
    wrap_markup(delimiter, inner, out);
    if (end < content.size()) out.push_back(Piece{Piece::Space{}});
    return;
  }
  // The index is taken before the push, so it names the delimiter's own piece; true marks an
  // opener and false a closer.
  delimiters.push_back({out.size(), true});
  text(out, std::string(delimiter));
  extend_pieces(content, out, false);
  delimiters.push_back({out.size(), false});
  text(out, std::string(delimiter));
}

void State::emphasis(bool strong, const ast::Inlines& content, Pieces& out) {
  // The exchange stands first so that the flag is cleared whatever the other tests say; otherwise
  // emphasis nested in the content would read it as its own.
  const bool take_enclosing = std::exchange(before_enclosing_kind, false) &&
                              enclosing_emphasis != 0 && enclosing_emphasis != (strong ? 2 : 1);
  mdc::write_emphasis(*this, strong, take_enclosing, content, out,
                      [&](const ast::Inlines& c) { extend_pieces(c, out, false); });
}

// Empty content leaves no tags at all, whereas anchor_tag writes the pair even around nothing.
void State::wrap_tag(std::string_view tag, const ast::Inlines& content, Pieces& out) {
  if (content.empty()) return;
  anchor_tag(tag, content, out);
}

void State::anchor_tag(std::string_view tag, const ast::Inlines& content, Pieces& out) {
  text(out, "<" + std::string(tag) + ">");
  extend_pieces(content, out, false);
  text(out, "</" + std::string(tag) + ">");
}

void State::link(const ast::Link& l, Pieces& out) {
  const ast::Attr& attr = *l.attr();
  // An autolink class alone does not force HTML if the short form works. When autolink declines, a
  // link with such a class goes on to the HTML form, since its attributes are not empty.
  if (markdown_common::attr_is_empty(attr) || mdc::is_autolink_class(attr)) {
    if (auto a = mdc::autolink(l.content, l.target()->url)) {
      text(out, std::move(*a));
      return;
    }
  }
  if (markdown_common::attr_is_empty(attr)) {
    // Links do not nest: a link inside one is written as its text.
    if (inside_md_link) {
      extend_pieces(l.content, out, false);
      return;
    }
    text(out, "[");
    // A plain flag is enough, because a bracket link inside another has returned above and so
    // cannot clear it early. brackets_open is a count, since an image can add its brackets inside
    // those of a link.
    inside_md_link = true;
    ++brackets_open;
    extend_pieces(l.content, out, false);
    --brackets_open;
    inside_md_link = false;
    text(out, "](" + mdc::destination(*l.target()) + ")");
    return;
  }
  std::size_t start = out.size();
  mdc::push_html(out,
                 "<a href=\"" + escape_html_attr(l.target()->url) + "\"" +
                     render_attr_tokens(attr, &escape_html_attr) + title_attr(l.target()->title) +
                     ">",
                 true);
  // inline_ turns links inside this one into spans, so this code is not entered again while the
  // flag is set.
  inside_link = true;
  extend_pieces(l.content, out, false);
  inside_link = false;
  text(out, "</a>");
  // The range runs from the opening tag up to, but not including, the index after the closing tag.
  html_ranges.emplace_back(start, out.size());
}

void State::image(const ast::Image& img, Pieces& out) {
  const ast::Attr& attr = *img.attr();
  // Inside an HTML link the image takes its HTML form even without attributes, as the rest of the
  // link's text does.
  if (markdown_common::attr_is_empty(attr) && !inside_link) {
    text(out, "![");
    ++brackets_open;
    extend_pieces(img.content, out, false);
    --brackets_open;
    text(out, "](" + mdc::destination(*img.target()) + ")");
    return;
  }
  std::size_t start = out.size();
  std::string tag = "<img src=\"" + escape_html_attr(img.target()->url) + "\"" +
                    title_attr(img.target()->title) +
                    render_attr_tokens(common::dimensions::normalize_image_attr(attr),
                                       &escape_html_attr);
  // The alt attribute holds text alone, so the description is flattened and its markup is lost.
  if (!img.content.empty())
    tag += " alt=\"" + escape_html_attr(velto_ast::ast::to_plain_text(img.content)) + "\"";
  tag += " />";
  mdc::push_html(out, tag, true);
  // Inside a link the link's own range already covers this image.
  if (!inside_link) html_ranges.emplace_back(start, out.size());
}

void State::math_content(bool display, std::string_view tex, Pieces& out) {
  // Math that has an inline form is written as ordinary nodes. Otherwise its source goes through
  // Str and is escaped like other text; if there is no source text either, nothing is written.
  if (auto shown = velto_writers::math::to_inlines(tex)) {
    for (const auto& in : *shown) inline_(in, out, false);
    return;
  }
  if (auto s = mdc::math_source_text(display, tex)) inline_(ast::Str{std::move(*s)}, out, false);
}

void State::inline_(const ast::Inline& node, Pieces& out, bool line_start) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The types listed here are written as HTML and return. Others, such as Space, Quoted,
        // Image or Note, fall through to the common branches below.
        if (inside_link) {
          if constexpr (std::is_same_v<T, ast::Str>) {
            text(out, escape_html_text(x.text));
            return;
          } else if constexpr (std::is_same_v<T, ast::Emph>) {
            anchor_tag("em", x.content, out);
            return;
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            anchor_tag("strong", x.content, out);
            return;
          } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
            anchor_tag("del", x.content, out);
            return;
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            std::string ids;
            for (const auto& c : *x.citations) {
              if (!ids.empty()) ids += ' ';
              ids += c.citationId;
            }
            mdc::push_html(out,
                           "<span class=\"citation\" data-cites=\"" + escape_html_attr(ids) + "\">",
                           true);
            extend_pieces(x.content, out, false);
            text(out, "</span>");
            return;
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            text(out, "<code>" + escape_html_text(x.text) + "</code>");
            return;
          } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
            text(out, "<br />");
            return;
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            // HTML links do not nest, so the inner one keeps its attributes and text in a span and
            // loses its target.
            mdc::push_html(out, "<span" + render_attr_tokens(*x.attr(), &escape_html_attr) + ">",
                           true);
            extend_pieces(x.content, out, false);
            text(out, "</span>");
            return;
          }
        }
        if constexpr (std::is_same_v<T, ast::Str>) {
          text(out, escape_str(x.text, line_start, brackets_open > 0));
        } else if constexpr (std::is_same_v<T, ast::Emph>) {
          emphasis(false, x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Strong>) {
          emphasis(true, x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Underline>) {
          wrap_tag("u", x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          wrap_tag("s", x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Superscript>) {
          wrap_tag("sup", x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Subscript>) {
          wrap_tag("sub", x.content, out);
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          mdc::push_html(out, "<span class=\"smallcaps\">", inside_link);
          extend_pieces(x.content, out, false);
          text(out, "</span>");
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          bool single = x.quote_type == ast::QuoteType::SingleQuote;
          text(out, single ? "\u2018" : "\u201C");
          extend_pieces(x.content, out, false);
          text(out, single ? "\u2019" : "\u201D");
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          extend_pieces(x.content, out, false);
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          // The last piece is compared with the last span, so the join happens only when nothing
          // else was written in between.
          auto* prev = out.empty() ? nullptr : std::get_if<Piece::Text>(&out.back().kind);
          if (prev != nullptr && !last_span.empty() && prev->text == last_span) {
            // Code "a" followed by code "b" is rewritten as one span of "ab". The delimiter is
            // chosen anew, since the joined text may hold a longer run of backticks.
            last_code += std::string_view(x.text);
            last_span = mdc::code_span(last_code);
            prev->text = last_span;
          } else {
            last_code = std::string_view(x.text);
            last_span = mdc::code_span(x.text);
            text(out, last_span);
          }
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          out.push_back(Piece{Piece::Space{}});
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          out.push_back(Piece{Piece::SoftBreak{}});
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          text(out, "\\");
          out.push_back(Piece{Piece::LineBreak{}});
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          if (x.math_type == ast::MathType::DisplayMath) {
            // These breaks carry no backslash: they put the formula on lines of its own without
            // making a hard break.
            out.push_back(Piece{Piece::LineBreak{}});
            math_content(true, x.text, out);
            out.push_back(Piece{Piece::LineBreak{}});
          } else {
            math_content(false, x.text, out);
          }
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          // Raw content of any other format is dropped without a trace.
          if (markdown_common::is_html_format(x.format->name)) mdc::push_html(out, x.text, inside_link);
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          link(x, out);
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          image(x, out);
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          // The paragraph receives just the text record_note returns; the note's body is kept in
          // notes.
          text(out, record_note(x.content));
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          if (markdown_common::attr_is_empty(*x.attr)) {
            extend_pieces(x.content, out, false);
          } else {
            mdc::push_html(out, "<span" + render_attr_tokens(*x.attr, &escape_attr) + ">",
                           inside_link);
            extend_pieces(x.content, out, false);
            text(out, "</span>");
          }
        }
      },
      node.variant());
}

}  // namespace velto_writers::commonmark
