#include "velto-writers/src/markdown/inlines.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/markdown/state.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"
#include "velto-writers/src/math/math.hpp"

namespace velto_writers::markdown {
namespace {

using E = Extension;
using common::html_attr::escape_attr;
using common::html_attr::escape_html_attr;
using common::html_attr::render_attr_tokens;
namespace mdc = markdown_common;
namespace uc = velto_ast::unicode;

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (char c : std::string_view("!#$&*<>@[\\]^_`|~\t\n")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "&#123;" or "&#x1F;", any number of digits.
bool begins_numeric_reference(std::string_view s) {
  if (s.size() < 4 || s[0] != '&' || s[1] != '#') return false;
  std::size_t i = 2;
  bool hex = s[i] == 'x' || s[i] == 'X';
  if (hex) ++i;
  std::size_t digits_start = i;
  while (i < s.size() && (hex ? is_hex(s[i]) : is_digit(s[i]))) ++i;
  return i > digits_start && i < s.size() && s[i] == ';';
}

bool all_of_char(std::string_view s, char c) {
  return !s.empty() && s.find_first_not_of(c) == std::string_view::npos;
}

bool is_roman(std::string_view s) {
  return !s.empty() && s.find_first_not_of("ivxlcdmIVXLCDM") == std::string_view::npos;
}

// What decides whether a word at the start of a line ends the paragraph
// above it.
struct LineStartRules {
  bool commonmark = false;
  bool fancy = false;
  // A line that looks like a list or definition marker splits the
  // paragraph even where it opens nothing.
  bool splits = false;
  bool definitions = false;
  bool divs = false;
  // Inside a list item an example marker starts an item of its own.
  bool examples = false;
  bool tilde_fences = false;
};

// A word that, filled to the start of a line after paragraph text, would
// begin a list item or a definition, split the paragraph, or turn the line
// above into a setext heading.
bool starts_block_after_text(std::string_view w, const LineStartRules& rules) {
  if (w == "-" || w == "+" || all_of_char(w, '-') || all_of_char(w, '=')) return true;
  if (rules.divs && w.starts_with(":::")) return true;
  if (rules.tilde_fences && w.starts_with("~~~")) return true;
  if (w == ":" || w == "~") return rules.definitions || rules.splits;
  if (w.size() < 2) return false;
  const bool commonmark = rules.commonmark;
  const bool fancy = rules.fancy || rules.splits;
  if ((rules.splits || rules.examples) &&
      (w == "@." || w == "@)" || (w.starts_with("(@") && w.back() == ')')))
    return true;
  char delim = w.back();
  std::string_view body = w.substr(0, w.size() - 1);
  if (delim == '.' || delim == ')') {
    // CommonMark lets only a list starting at 1 interrupt a paragraph.
    if (commonmark) return body == "1" || (rules.fancy && delim == ')' && body == "(1");
    if (body.size() <= 9 && std::all_of(body.begin(), body.end(), is_digit)) return true;
    if (!fancy) return false;
    if (body == "#") return true;
    if (body.size() == 1 && std::isalpha(static_cast<unsigned char>(body[0]))) return true;
    if (is_roman(body)) return true;
    if (delim == ')' && body.size() >= 2 && body[0] == '(') {
      std::string_view inner = body.substr(1);
      return inner.size() <= 9 && std::all_of(inner.begin(), inner.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
             });
    }
  }
  return false;
}

// What the Markdown dialects other than CommonMark read after a backslash
// unless every symbol is escapable; other characters get a reference.
constexpr std::string_view kBackslashEscapable = "!#()*+-.>[\\]_`{}";

std::string_view reference_for(char c) {
  switch (c) {
    case '<': return "&lt;";
    case '&': return "&amp;";
    case '$': return "&#36;";
    case '@': return "&#64;";
    case '^': return "&#94;";
    case '|': return "&#124;";
    case '~': return "&#126;";
    default: return {};
  }
}

bool is_space_piece(const Piece& p) {
  return std::holds_alternative<Piece::Space>(p.kind) ||
         std::holds_alternative<Piece::SoftBreak>(p.kind);
}

void text(Pieces& out, std::string s) { out.push_back(Piece::text(std::move(s))); }

// A quotation inside one of its kind whose opening mark could also close
// (no blank before it, no letter or digit after it: `"a"-"b"` inside
// quotes) would close the outer one there instead, as the reader tries a
// mark as a closer first.  Such a quotation is written as the characters
// it shows.  Their references read as punctuation, as the marks did, so
// no delimiter beside them changes.
void show_quotes_that_would_close(Pieces& out, std::vector<mdc::Delimiter>& delimiters) {
  auto mark_at = [&](std::size_t piece) -> std::string* {
    auto* t = piece < out.size() ? std::get_if<Piece::Text>(&out[piece].kind) : nullptr;
    return t != nullptr && (t->text == "\"" || t->text == "'") ? &t->text : nullptr;
  };
  std::vector<std::size_t> open;  // the pieces of the quotation marks still open
  std::size_t open_single = 0, open_double = 0;
  std::vector<std::size_t> shown;
  for (const auto& d : delimiters) {
    std::string* mark = mark_at(d.piece);
    if (mark == nullptr) continue;
    if (d.opener) {
      open.push_back(d.piece);
      ++(*mark == "'" ? open_single : open_double);
      continue;
    }
    if (open.empty()) continue;
    std::size_t opener = open.back();
    open.pop_back();
    std::string* opening = mark_at(opener);
    bool single = *opening == "'";
    std::size_t& around = single ? open_single : open_double;
    --around;
    // Right after the opening mark of the quotation around it the mark is
    // passed over as a closer: nothing would lie between the two.
    bool first_inside =
        !open.empty() && open.back() + 1 == opener && *mark_at(open.back()) == *opening;
    if (around == 0 || first_inside || !mdc::delimiter_can_close(out, opener)) continue;
    *opening = single ? "&#8216;" : "&#8220;";
    *mark = single ? "&#8217;" : "&#8221;";
    shown.push_back(opener);
    shown.push_back(d.piece);
  }
  // They are delimiters no longer, so nothing beside them is rewritten to
  // keep them flanking.
  std::sort(shown.begin(), shown.end());
  std::erase_if(delimiters, [&](const mdc::Delimiter& d) {
    return std::binary_search(shown.begin(), shown.end(), d.piece);
  });
}

// Whether the last piece is the closing delimiter `mark`.
bool ends_in_closer(const Pieces& out, const std::vector<mdc::Delimiter>& delimiters,
                    std::string_view mark) {
  const auto* last = out.empty() ? nullptr : std::get_if<Piece::Text>(&out.back().kind);
  return last != nullptr && last->text == mark && !delimiters.empty() &&
         !delimiters.back().opener && delimiters.back().piece + 1 == out.size();
}

// The ASCII form that smart punctuation reads as the typographic character
// whose UTF-8 form is E2 80 `last` (dashes, quotes, the ellipsis), or empty
// for any other.
std::string_view ascii_punctuation(unsigned char last) {
  switch (last) {
    case 0x93: return "--";
    case 0x94: return "---";
    case 0x98:
    case 0x99: return "'";
    case 0x9C:
    case 0x9D: return "\"";
    case 0xA6: return "...";
    default: return {};
  }
}

// 1 for emphasis, 2 for strong emphasis, else 0.
int emphasis_kind(const ast::Inline& in) {
  return std::holds_alternative<ast::Emph>(in) ? 1 : std::holds_alternative<ast::Strong>(in) ? 2 : 0;
}

bool is_key_char(char32_t c) { return c == '_' || uc::is_alphabetic(c) || uc::is_numeric(c); }

// Whether text right after "@key" would read as more of the key.
bool continues_citation_key(std::string_view s) {
  if (s.empty()) return false;
  if (is_key_char(uc::decode(s, 0).code_point)) return true;
  return (s[0] == '-' || s[0] == '.' || s[0] == '/' || s[0] == ':') && s.size() > 1 &&
         is_key_char(uc::decode(s, 1).code_point);
}

// The form the reader takes a bare "@key" in: one citation, its author in
// the text.
bool is_author_in_text(const ast::Inline& in) {
  const auto* cite = std::get_if<ast::Cite>(&in);
  return cite != nullptr && cite->citations->size() == 1 &&
         (*cite->citations)[0].citationMode == ast::CitationMode::AuthorInText;
}

std::string numeric_reference(char32_t c) { return "&#" + std::to_string(c) + ";"; }

// The schemes of the bare URLs the readers link.
bool ends_in_scheme(std::string_view s) {
  return s.ends_with("http") || s.ends_with("https") || s.ends_with("ftp");
}

// Whether the "." at `dot` ends a "www" where the reader may open a "www."
// address: at the start of a text, or after white space or one of "*",
// "_", "~" and "(".
bool opens_www(std::string_view s, std::size_t dot) {
  if (dot < 3 || s.substr(dot - 3, 3) != "www") return false;
  return dot == 3 || std::string_view(" \t\n\r*_~(").find(s[dot - 4]) != std::string_view::npos;
}

}  // namespace

namespace inlines {

std::string downgrade_smart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) == 0xE2 && i + 2 < s.size() &&
        static_cast<unsigned char>(s[i + 1]) == 0x80) {
      std::string_view rep = ascii_punctuation(static_cast<unsigned char>(s[i + 2]));
      if (!rep.empty()) {
        out += rep;
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool starts_heading(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == '#') ++n;
  if (n == 0 || n > 6) return false;
  return n == s.size() || s[n] == ' ';
}

std::string escape_str(Extensions ext, bool commonmark, std::string_view input, bool link_text) {
  std::string_view s = input;
  const bool smart = ext.contains(E::Smart);
  std::string out;
  out.reserve(s.size());
  auto prev_char = [&](std::size_t i) -> std::optional<char32_t> {
    if (i == 0) return std::nullopt;
    return uc::decode_before(s, i).code_point;
  };
  auto next_char = [&](std::size_t i) -> std::optional<char32_t> {
    if (i + 1 >= s.size()) return std::nullopt;
    return uc::decode(s, i + 1).code_point;
  };
  auto word_start = [&](std::size_t i) {
    auto p = prev_char(i);
    return !p || uc::is_white_space(*p);
  };
  bool all_escapable = commonmark || ext.contains(E::AllSymbolsEscapable);
  // Where bare URLs become links, the ":" after a scheme and the "." after
  // "www" are escaped: the reader links no address through an escape.
  const bool bare_uris = ext.contains(E::AutolinkBareUris) && all_escapable && !link_text;
  std::size_t run = 0;
  std::size_t dots = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (smart) {
      // Under smart punctuation the reader makes typographic characters of
      // straight quotes, "--" and "...": those are escaped, while the
      // typographic characters themselves are written in the ASCII forms
      // that read back as them.
      dots = c == '.' ? dots + 1 : 0;
      std::string_view rep;
      if (c == '\'' || c == '"' || (c == '-' && i > 0 && s[i - 1] == '-') ||
          (c == '.' && dots % 3 == 0)) {
        out.append(s.substr(run, i - run));
        run = i + 1;
        out += '\\';
        out += c;
        continue;
      }
      if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < s.size() &&
          static_cast<unsigned char>(s[i + 1]) == 0x80) {
        rep = ascii_punctuation(static_cast<unsigned char>(s[i + 2]));
      }
      if (!rep.empty()) {
        out.append(s.substr(run, i - run));
        out += rep;
        i += 2;
        run = i + 1;
        continue;
      }
    }
    if (!kSpecial[static_cast<unsigned char>(c)] && !(bare_uris && (c == ':' || c == '.'))) continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    // Raw tabs and line feeds would read as blanks, a paragraph break or
    // an indented line.
    if (c == '\t' || c == '\n') {
      out += c == '\t' ? "&#9;" : "&#10;";
      continue;
    }
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    bool escape = false;
    switch (c) {
      case '*':
      case '<':
      case '>':
      case '[':
      case ']':
      case '`': escape = true; break;
      case '_':
        escape = (!ext.contains(E::IntrawordUnderscores) && !commonmark) ||
                 mdc::is_word_boundary(prev_char(i), next_char(i));
        break;
      // Bare addresses become links where bare URIs do.
      // A citation opens at "@" after anything but a letter or digit.
      case '@': {
        auto p = prev_char(i);
        escape = (ext.contains(E::Citations) && (!p || !uc::is_alphanumeric(*p))) ||
                 ext.contains(E::AutolinkBareUris);
        break;
      }
      case ':': escape = s.substr(i + 1).starts_with("//") && ends_in_scheme(s.substr(0, i)); break;
      // Only the CommonMark dialects link "www." addresses.
      case '.': escape = commonmark && opens_www(s, i); break;
      case '$': escape = ext.contains(E::TexMathDollars); break;
      // A caret before a bracket opens an inline note.
      case '^': escape = ext.contains(E::Superscript) || ext.contains(E::InlineNotes); break;
      case '|': escape = ext.contains(E::PipeTables); break;
      case '~':
        // A tilde beside a strikeout's delimiter would join its run.
        escape = ext.contains(E::Subscript) || ext.contains(E::Strikeout);
        break;
      case '!': escape = next == '['; break;
      case '#':
        // Without space_in_atx_header these readers take "#x" for a heading.
        // These readers also take a run of more than six for a heading.
        escape = word_start(i) && (starts_heading(s.substr(i)) ||
                                   (!commonmark && (!ext.contains(E::SpaceInAtxHeader) ||
                                                    s.substr(i).starts_with("#######"))));
        break;
      case '&':
        escape = begins_numeric_reference(s.substr(i)) || mdc::begins_named_entity(s.substr(i));
        break;
      case '\\': {
        // A backslash before a letter or digit is no escape; before anything
        // else (or at the end, before whatever follows) it is doubled.
        auto n = next_char(i);
        escape = ext.contains(E::RawTex) || !n || !uc::is_alphanumeric(*n);
        break;
      }
      default: break;
    }
    if (escape && !all_escapable && kBackslashEscapable.find(c) == std::string_view::npos) {
      out += reference_for(c);
      continue;
    }
    if (escape) out += '\\';
    out += c;
  }
  out.append(s.substr(run));
  return out;
}

std::string title_attr(std::string_view title) {
  if (title.empty()) return {};
  return " title=\"" + escape_html_attr(title) + "\"";
}

std::string image_html(const ast::Attr& attr, const ast::Inlines& description,
                       const ast::Target& target) {
  std::string out = "<img src=\"" + escape_html_attr(target.url) + "\"";
  out += title_attr(target.title);
  out += render_attr_tokens(attr, &escape_html_attr);
  std::string alt = ast::to_plain_text(description);
  if (!alt.empty()) out += " alt=\"" + escape_html_attr(alt) + "\"";
  out += " />";
  return out;
}

}  // namespace inlines

std::string State::escape_str(std::string_view s) const {
  return inlines::escape_str(extensions, commonmark, s, md_link);
}

void State::extend_pieces(const ast::Inlines& list, Pieces& out) {
  if (delimiters_out != &out) {
    // A new piece list: its delimiters are checked when it is whole.
    Pieces* saved_out = std::exchange(delimiters_out, &out);
    std::vector<mdc::Delimiter> saved = std::exchange(delimiters, {});
    extend_pieces(list, out);
    if (has(E::Smart)) show_quotes_that_would_close(out, delimiters);
    mdc::keep_delimiters_flanking(out, delimiters,
                                  commonmark && has(E::Strikeout) && !has(E::Subscript));
    delimiters = std::move(saved);
    delimiters_out = saved_out;
    return;
  }
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    const LineStartRules rules{commonmark,
                               has(E::FancyLists),
                               has(E::ListsWithoutPrecedingBlankline) || marker_lines_split,
                               has(E::DefinitionLists),
                               has(E::FencedDivs),
                               commonmark || has(E::FencedCodeBlocks),
                               has(E::ExampleLists)};
    for (std::size_t i = 0; i < list.size(); ++i) {
      const ast::Inline& in = list[i];
      const auto* str = std::get_if<ast::Str>(&in);
      // Inside emphasis, emphasis of the other kind followed by emphasis
      // of the enclosing kind takes the enclosing delimiter: the one after
      // it then takes the other, instead of the enclosing delimiter, which
      // could pair with the enclosing emphasis ("*__a__*`x`*" closes at the
      // second "*", "*__a__*b**" not at all outside CommonMark, where
      // readers pair only runs of one length, or three; "**_a_**x****" is
      // no emphasis around "x" in CommonMark either).
      take_enclosing_delimiter = &list == emphasis_content && i + 1 < list.size() &&
                                 emphasis_kind(in) != 0 &&
                                 emphasis_kind(in) != enclosing_emphasis &&
                                 emphasis_kind(list[i + 1]) == enclosing_emphasis;
      std::size_t before = out.size();
      inline_(in, out);
      if (i > 0 && before > 0 && out.size() > before) {
        part_neighbours(list[i - 1], in, out, before);
        // A bracket opening what was just written may join a mark before
        // it; most inlines open with something else.
        const auto* opened = std::get_if<Piece::Text>(&out[before].kind);
        if (opened != nullptr && opened->text.starts_with('[')) {
          part_caret_from_bracket(out, before);
          if (!std::holds_alternative<ast::RawInline>(list[i - 1]))
            mdc::escape_bang_before_bracket(out, before);
        }
      }
      // Keep a word that would start a block off the start of a line.
      if (str != nullptr && i > 0 && before > 0 && out.size() == before + 1 &&
          is_space_piece(out[before - 1]) &&
          (std::holds_alternative<ast::Space>(list[i - 1]) ||
           std::holds_alternative<ast::SoftBreak>(list[i - 1]))) {
        const auto& word = std::get<Piece::Text>(out[before].kind).text;
        bool last_word = i + 1 == list.size() || std::holds_alternative<ast::Space>(list[i + 1]) ||
                         std::holds_alternative<ast::SoftBreak>(list[i + 1]) ||
                         std::holds_alternative<ast::LineBreak>(list[i + 1]);
        if (last_word && starts_block_after_text(word, rules))
          out[before - 1] = Piece::text(" ");
      }
      // After a hard break (in this list or just before a span written as
      // its content) a word starts a line: one that would start a block
      // there ("=" under the line, a marker) begins with a reference.
      if (str != nullptr && before > 0 &&
          std::holds_alternative<Piece::LineBreak>(out[before - 1].kind) &&
          out.size() == before + 1) {
        auto* word = std::get_if<Piece::Text>(&out[before].kind);
        if (word != nullptr && !word->text.empty() && word->text[0] != '\\' &&
            word->text[0] != '&' && static_cast<unsigned char>(word->text[0]) < 0x80 &&
            starts_block_after_text(word->text, rules))
          word->text.replace(0, 1, "&#" + std::to_string(static_cast<int>(word->text[0])) + ";");
      }
    }
  });
}

void State::wrap_markup(std::string_view delimiter, const ast::Inlines& content, Pieces& out) {
  auto [begin, end] = mdc::without_blank_ends(content);
  if (begin != 0 || end != content.size()) {
    if (begin > 0) out.push_back(Piece{Piece::Space{}});
    ast::Inlines inner(content.begin() + static_cast<std::ptrdiff_t>(begin),
                       content.begin() + static_cast<std::ptrdiff_t>(end));
    if (!inner.empty()) wrap_markup(delimiter, inner, out);
    if (end < content.size()) out.push_back(Piece{Piece::Space{}});
    return;
  }
  delimiters.push_back({out.size(), true});
  text(out, std::string(delimiter));
  const std::size_t inside = out.size();
  const bool emph = delimiter.find_first_not_of("*_") == std::string_view::npos;
  const ast::Inlines* saved = emph ? std::exchange(emphasis_content, &content) : nullptr;
  extend_pieces(content, out);
  if (out.size() > inside) part_caret_from_bracket(out, inside);
  if (emph) emphasis_content = saved;
  delimiters.push_back({out.size(), false});
  text(out, std::string(delimiter));
}

void State::emphasis(bool strong, const ast::Inlines& content, Pieces& out) {
  mdc::write_emphasis(*this, strong, std::exchange(take_enclosing_delimiter, false), content, out,
                      [&](const ast::Inlines& c) { extend_pieces(c, out); });
}

void State::wrap_span(const ast::Attr& attr, const ast::Inlines& content, Pieces& out) {
  text(out, "[");
  extend_pieces(content, out);
  text(out, "]{" + attr_body(attr) + "}");
}

bool State::image_renders_as_html(Extensions ext, const ast::Attr& attr) {
  return !ext.contains(E::LinkAttributes) && !attr_is_empty(attr);
}

void State::image(const ast::Attr& attr, const ast::Inlines& description,
                  const ast::Target& target, Pieces& out) {
  if (image_renders_as_html(extensions, attr)) {
    text(out, inlines::image_html(attr, description, target));
    return;
  }
  text(out, "![");
  extend_pieces(description, out);
  std::string tail = "](" + mdc::destination(target) + ")";
  if (!attr_is_empty(attr)) tail += "{" + attr_body(attr) + "}";
  text(out, std::move(tail));
}

std::string State::inlines_oneline(const ast::Inlines& list) {
  Pieces pieces;
  extend_pieces(list, pieces);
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

// The suffix follows the identifier after a blank, unless it opens with one
// or with a comma (as the reader reads "@doe, p. 3").
void State::append_suffix(std::string& out, const ast::Inlines& suffix) {
  if (suffix.empty()) return;
  std::string text = inlines_oneline(suffix);
  if (!text.starts_with(' ') && !text.starts_with(',')) out += ' ';
  out += text;
}

std::string State::citation_in_brackets(const ast::Citation& c) {
  std::string out;
  if (!c.citationPrefix.empty()) {
    out += inlines_oneline(c.citationPrefix);
    out += ' ';
  }
  if (c.citationMode == ast::CitationMode::SuppressAuthor) out += '-';
  out += '@';
  out += c.citationId;
  append_suffix(out, c.citationSuffix);
  return out;
}

void State::render_citations(const std::vector<ast::Citation>& citations, Pieces& out) {
  if (citations.size() == 1 && citations[0].citationMode == ast::CitationMode::AuthorInText) {
    const auto& c = citations[0];
    std::string s;
    if (!c.citationPrefix.empty()) s += inlines_oneline(c.citationPrefix) + " ";
    s += "@" + c.citationId;
    append_suffix(s, c.citationSuffix);
    text(out, std::move(s));
    return;
  }
  std::string s = "[";
  for (std::size_t i = 0; i < citations.size(); ++i) {
    if (i > 0) s += "; ";
    s += citation_in_brackets(citations[i]);
  }
  s += "]";
  text(out, std::move(s));
}

// Keeps a citation or a quotation apart from what is written beside it
// (`prev` ends at `out[at - 1]`, `cur` starts at `out[at]`): "@key" runs
// on into letters after it, and is no citation right after a letter; a
// bracketed group right before a bracket, a parenthesis or a brace would
// read as a link's text or a span; a straight quote right after a closing
// one of its kind is no opener.  A character is written as a reference
// where that parts them, else an empty comment goes between.
void State::part_neighbours(const ast::Inline& prev, const ast::Inline& cur, Pieces& out,
                            std::size_t at) {
  // A code span's fence and a backtick opening what follows it would make
  // one longer run; an empty comment parts them.
  if (std::holds_alternative<ast::Code>(prev) && has(E::RawHtml)) {
    const auto* before = std::get_if<Piece::Text>(&out[at - 1].kind);
    const auto* after = std::get_if<Piece::Text>(&out[at].kind);
    if (before != nullptr && after != nullptr && before->text.ends_with('`') &&
        after->text.starts_with('`')) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), Piece::text("<!-- -->"));
      for (auto& d : delimiters)
        if (d.piece >= at) ++d.piece;
      return;
    }
  }
  const bool citations = has(E::Citations);
  const auto* quoted = std::get_if<ast::Quoted>(&prev);
  if (!citations && (quoted == nullptr || !has(E::Smart))) return;
  auto* before = std::get_if<Piece::Text>(&out[at - 1].kind);
  auto* after = std::get_if<Piece::Text>(&out[at].kind);
  if (before == nullptr || after == nullptr || before->text.empty() || after->text.empty())
    return;
  const bool str = std::holds_alternative<ast::Str>(cur);
  bool separate = false;
  if (quoted != nullptr && has(E::Smart)) {
    char mark = quoted->quote_type == ast::QuoteType::SingleQuote ? '\'' : '"';
    if (before->text.back() == mark && after->text[0] == mark && has(E::RawHtml)) {
      // Both are delimiters, each alone in its piece: the comment is a
      // piece of its own between them.
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), Piece::text("<!-- -->"));
      for (auto& d : delimiters)
        if (d.piece >= at) ++d.piece;
      return;
    }
  }
  if (!citations) return;
  if (is_author_in_text(prev)) {
    char first = after->text[0];
    if (str && continues_citation_key(after->text)) {
      auto c = uc::decode(after->text, 0);
      after->text.replace(0, c.length, numeric_reference(c.code_point));
    } else if (!str && (first == '*' || first == '_' ||
                        (has(E::Smart) && (first == '\'' || first == '"')) ||
                        continues_citation_key(after->text))) {
      // A delimiter beside the key would have it rewritten to flank.
      separate = true;
    }
  } else if (std::holds_alternative<ast::Cite>(prev)) {
    char first = after->text[0];
    if (str && (first == '(' || first == '{')) {
      after->text.insert(0, 1, '\\');
    } else if (first == '[' || first == '(' || first == '{') {
      separate = true;
    }
  }
  if (citations && is_author_in_text(cur) && after->text[0] == '@') {
    auto c = uc::decode_before(before->text, before->text.size());
    if (c.code_point < 0x80 ? std::isalnum(static_cast<int>(c.code_point)) != 0
                            : uc::is_alphanumeric(c.code_point)) {
      if (std::holds_alternative<ast::Cite>(prev)) {
        separate = true;
      } else {
        before->text.replace(before->text.size() - c.length, c.length,
                             numeric_reference(c.code_point));
      }
    }
  }
  if (separate && has(E::RawHtml)) before->text += "<!-- -->";
}

// A superscript's caret right before a bracket (its opener before a span,
// its closer before a link or a note's mark) reads as an inline note's
// opener: an empty comment goes between them.
void State::part_caret_from_bracket(Pieces& out, std::size_t at) {
  if (!has(E::InlineNotes) || !has(E::RawHtml) || !mdc::mark_before_bracket(out, at, '^'))
    return;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), Piece::text("<!-- -->"));
  for (auto& d : delimiters)
    if (d.piece >= at) ++d.piece;
}

void State::math(const ast::Math& m, Pieces& out) {
  bool display = m.math_type == ast::MathType::DisplayMath;
  const std::string tex = m.text.str();
  // The reader takes the dollar forms, so they win when both are on; a
  // fence only opens at the start of a line, so it gets lines of its own.
  if (has(E::TexMathGfm) && !has(E::TexMathDollars)) {
    if (display) {
      out.push_back(Piece{Piece::LineBreak{}});
      text(out, "``` math\n" + tex + "\n```");
      out.push_back(Piece{Piece::LineBreak{}});
    } else {
      text(out, "$`" + tex + "`$");
    }
  } else if (has(E::TexMathDollars) && tex.find('$') != std::string::npos &&
             has(E::TexMathSingleBackslash)) {
    // A dollar inside would end the formula early.
    text(out, display ? "\\[" + tex + "\\]" : "\\(" + tex + "\\)");
  } else if (has(E::TexMathDollars)) {
    // A dollar inside would end the formula early; TeX reads "\$" as the
    // dollar sign.
    std::string t;
    for (std::size_t i = 0; i < tex.size(); ++i) {
      if (tex[i] == '$' && (i == 0 || tex[i - 1] != '\\')) t += '\\';
      t += tex[i];
    }
    if (display) {
      text(out, "$$" + t + "$$");
    } else {
      // "$ x$" is no formula to the reader: the dollars must touch the TeX.
      std::size_t b = t.find_first_not_of(" \t\n\r");
      if (b == std::string::npos) return;
      std::size_t e = t.find_last_not_of(" \t\n\r");
      last_math = "$" + t.substr(b, e - b + 1) + "$";
      text(out, last_math);
    }
  } else if (has(E::TexMathSingleBackslash)) {
    text(out, display ? "\\[" + tex + "\\]" : "\\(" + tex + "\\)");
  } else if (has(E::TexMathDoubleBackslash)) {
    text(out, display ? "\\\\[" + tex + "\\\\]" : "\\\\(" + tex + "\\\\)");
  } else if (!display) {
    math_fallback(false, tex, out);
  } else {
    Pieces shown;
    math_fallback(true, tex, shown);
    if (shown.empty()) return;
    out.push_back(Piece{Piece::LineBreak{}});
    std::move(shown.begin(), shown.end(), std::back_inserter(out));
    out.push_back(Piece{Piece::LineBreak{}});
  }
}

void State::math_fallback(bool display, std::string_view tex, Pieces& out) {
  if (auto shown = velto_writers::math::to_inlines(tex)) {
    for (const auto& in : *shown) inline_(in, out);
    return;
  }
  if (auto s = mdc::math_source_text(display, tex)) inline_(ast::Str{std::move(*s)}, out);
}

void State::inline_(const ast::Inline& node, Pieces& out) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        bool spans = has(E::BracketedSpans) || has(E::NativeSpans);
        if constexpr (std::is_same_v<T, ast::Str>) {
          std::string s = escape_str(x.text);
          const auto* prev = out.empty() ? nullptr : std::get_if<Piece::Text>(&out.back().kind);
          if (prev != nullptr && !last_math.empty() && prev->text == last_math && !s.empty() &&
              s[0] >= '0' && s[0] <= '9')
            s = "&#" + std::to_string(static_cast<int>(s[0])) + ";" + s.substr(1);
          text(out, std::move(s));
        } else if constexpr (std::is_same_v<T, ast::Emph>) {
          emphasis(false, x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Strong>) {
          emphasis(true, x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Underline>) {
          if (spans) {
            wrap_span(ast::make_attr({}, {"underline"}), x.content, out);
          } else {
            text(out, "<u>");
            extend_pieces(x.content, out);
            text(out, "</u>");
          }
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          if (has(E::Strikeout) && inside_strikeout) {
            extend_pieces(x.content, out);
          } else if (has(E::Strikeout)) {
            bool saved = std::exchange(inside_strikeout, true);
            auto [begin, end] = mdc::without_blank_ends(x.content);
            const auto* prev = out.empty() ? nullptr : std::get_if<Piece::Text>(&out.back().kind);
            if (prev != nullptr && prev->text == "~~" && !delimiters.empty() &&
                !delimiters.back().opener && delimiters.back().piece + 1 == out.size() &&
                begin == 0 && end == x.content.size()) {
              // Right after a strikeout: "~~~~" would be one run, so the
              // two are written as one.
              out.pop_back();
              delimiters.pop_back();
              extend_pieces(x.content, out);
              delimiters.push_back({out.size(), false});
              text(out, "~~");
            } else {
              wrap_markup("~~", x.content, out);
            }
            inside_strikeout = saved;
          } else {
            text(out, "<s>");
            extend_pieces(x.content, out);
            text(out, "</s>");
          }
        } else if constexpr (std::is_same_v<T, ast::Superscript>) {
          if (has(E::Superscript)) {
            wrap_markup("^", x.content, out);
          } else {
            text(out, "<sup>");
            extend_pieces(x.content, out);
            text(out, "</sup>");
          }
        } else if constexpr (std::is_same_v<T, ast::Subscript>) {
          if (has(E::Subscript)) {
            wrap_markup("~", x.content, out);
          } else {
            text(out, "<sub>");
            extend_pieces(x.content, out);
            text(out, "</sub>");
          }
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          if (spans) {
            wrap_span(ast::make_attr({}, {"smallcaps"}), x.content, out);
          } else {
            text(out, "<span class=\"smallcaps\">");
            extend_pieces(x.content, out);
            text(out, "</span>");
          }
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          bool single = x.quote_type == ast::QuoteType::SingleQuote;
          if (has(E::Smart) && x.content.empty()) {
            // Two straight quotes side by side are no quotation to the
            // reader: empty quotes are written as the characters they show.
            text(out, single ? "&#8216;&#8217;" : "&#8220;&#8221;");
          } else if (has(E::Smart) &&
                     ((!has(E::RawHtml) && ends_in_closer(out, delimiters, single ? "'" : "\"")) ||
                      &x == quote_at_edge_front || &x == quote_at_edge_back)) {
            // Right after a closing quote of its kind an opening one would
            // join its run, which then neither opens nor closes: without
            // raw HTML for an empty comment between the two (see
            // `part_neighbours`), the quotation is written as the
            // characters it shows.  So is one at the edge of a quotation of
            // its kind (`quote_at_edge_front`).
            text(out, single ? "&#8216;" : "&#8220;");
            extend_pieces(x.content, out);
            text(out, single ? "&#8217;" : "&#8221;");
          } else if (has(E::Smart)) {
            std::string q = single ? "'" : "\"";
            delimiters.push_back({out.size(), true});
            text(out, q);
            auto same_kind = [&](const ast::Inline& in) -> const ast::Quoted* {
              const auto* inner = std::get_if<ast::Quoted>(&in);
              return inner != nullptr && inner->quote_type == x.quote_type ? inner : nullptr;
            };
            const bool more = x.content.size() > 1;
            const ast::Quoted* saved_front = std::exchange(
                quote_at_edge_front, more ? same_kind(x.content.front()) : nullptr);
            const ast::Quoted* saved_back = std::exchange(
                quote_at_edge_back, more ? same_kind(x.content.back()) : nullptr);
            extend_pieces(x.content, out);
            quote_at_edge_front = saved_front;
            quote_at_edge_back = saved_back;
            delimiters.push_back({out.size(), false});
            text(out, q);
          } else {
            text(out, single ? "\u2018" : "\u201C");
            extend_pieces(x.content, out);
            text(out, single ? "\u2019" : "\u201D");
          }
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          if (has(E::Citations)) {
            render_citations(*x.citations, out);
          } else {
            extend_pieces(x.content, out);
          }
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          auto* prev = out.empty() ? nullptr : std::get_if<Piece::Text>(&out.back().kind);
          bool joins = prev != nullptr && !last_span.empty() && prev->text == last_span;
          std::string code = (joins ? last_code : std::string()) + std::string(std::string_view(x.text));
          std::string span = mdc::code_span(code);
          if (has(E::InlineCodeAttributes) && !attr_is_empty(*x.attr)) {
            span += attr_braces(*x.attr);
            last_span.clear();
          } else {
            last_span = span;
            last_code = code;
          }
          if (joins) {
            prev->text = std::move(span);
          } else {
            text(out, std::move(span));
          }
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          out.push_back(Piece{Piece::Space{}});
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          out.push_back(Piece{Piece::SoftBreak{}});
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          text(out, std::string(hard_break()));
          out.push_back(Piece{Piece::LineBreak{}});
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          math(x, out);
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          if (has(E::RawAttribute)) {
            if (x.text.empty()) return;
            // The fence and padding of a code span, so backticks at either
            // end of the raw text cannot merge with the fence.
            text(out, mdc::code_span(x.text) + "{=" + x.format->name + "}");
          } else if (x.format->name == "html" || x.format->name == "html4" ||
                     x.format->name == "html5") {
            text(out, x.text.str());
          }
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          const ast::Attr& attr = *x.attr();
          if (html_link) {
            mdc::push_html(out, "<span" + render_attr_tokens(attr, &escape_html_attr) + ">", true);
            extend_pieces(x.content, out);
            text(out, "</span>");
            return;
          }
          // Outside the CommonMark dialects the reader gives an autolink a
          // class, so only a link that has it is written as one.
          if ((commonmark && attr_is_empty(attr)) || mdc::is_autolink_class(attr)) {
            if (auto a = mdc::autolink(x.content, x.target()->url)) {
              text(out, std::move(*a));
              return;
            }
          }
          if (has(E::LinkAttributes) || attr_is_empty(attr)) {
            // Links do not nest: a link inside one is written as its text.
            if (md_link) {
              extend_pieces(x.content, out);
              return;
            }
            text(out, "[");
            md_link = true;
            extend_pieces(x.content, out);
            md_link = false;
            std::string tail = "](" + mdc::destination(*x.target()) + ")";
            if (!attr_is_empty(attr)) tail += attr_braces(attr);
            text(out, std::move(tail));
            return;
          }
          mdc::push_html(out,
                         "<a href=\"" + escape_html_attr(x.target()->url) + "\"" +
                             render_attr_tokens(attr, &escape_html_attr) +
                             inlines::title_attr(x.target()->title) + ">",
                         true);
          html_link = true;
          extend_pieces(x.content, out);
          html_link = false;
          text(out, "</a>");
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          image(*x.attr(), x.content, *x.target(), out);
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          text(out, record_note(x.content));
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          const ast::Attr& attr = *x.attr;
          if (attr_is_empty(attr)) {
            extend_pieces(x.content, out);
          } else if (spans) {
            wrap_span(attr, x.content, out);
          } else {
            text(out, "<span" + render_attr_tokens(attr, &escape_attr) + ">");
            extend_pieces(x.content, out);
            text(out, "</span>");
          }
        }
      },
      node.variant());
}

}  // namespace velto_writers::markdown
