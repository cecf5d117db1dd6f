#include "velto-writers/src/markdown_common/markdown_common.hpp"

#include <algorithm>
#include <cstdint>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace velto_writers::markdown_common {
namespace {

#include "velto-writers/src/markdown_common/entity_names.inc"

namespace ast = velto_ast::ast;

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// A URL the plain form cannot hold: white space or controls, parentheses
// that do not balance, or a "<" first (which opens the bracketed form).
bool needs_angle_brackets(std::string_view url) {
  if (!url.empty() && url.front() == '<') return true;
  int depth = 0;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return true;
  }
  return depth != 0;
}

// A backslash before ASCII punctuation would read as an escape; doubling it
// keeps the URL as it is.
void append_url(std::string& out, std::string_view url, bool bracketed) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c == '\\' && (i + 1 == url.size() || is_ascii_punct(url[i + 1]))) {
      out += "\\\\";
    } else if (bracketed && (c == '<' || c == '>')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string destination(const ast::Target& target) {
  std::string out;
  // An empty destination before a title is "<>": without it the title
  // would be read as the destination.
  bool bracketed =
      needs_angle_brackets(target.url) || (target.url.empty() && !target.title.empty());
  if (bracketed) out += '<';
  append_url(out, target.url, bracketed);
  if (bracketed) out += '>';
  if (target.title.empty()) return out;
  out += " \"";
  for (char c : target.title) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

void breaks_to_blanks(ast::Inlines& inlines) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    for (auto& x : inlines) {
      if (std::holds_alternative<ast::LineBreak>(x)) {
        x = ast::Space{};
        continue;
      }
      std::visit(
          [](auto& y) {
            using T = std::decay_t<decltype(y)>;
            if constexpr (!std::is_same_v<T, ast::Note> && requires { y.content; })
              breaks_to_blanks(y.content);
          },
          x.variant());
    }
  });
}

}  // namespace

namespace {

namespace uni = velto_ast::unicode;

// The reader's classes of the characters beside a delimiter run; no
// character (the start or end of a line) counts as blank.
bool blank(std::optional<char32_t> c) { return !c || uni::is_white_space(*c); }

bool punctuation(std::optional<char32_t> c) {
  if (!c) return false;
  if (*c < 0x80) return is_ascii_punct(static_cast<char>(*c));
  return uni::is_punctuation(*c) || uni::is_symbol(*c);
}

struct Flanks {
  bool open = false;
  bool close = false;
};

// With `tildes_flank` a run of tildes opens and closes as a run of stars
// does (as a reader of strikeout without subscripts has it).
Flanks flanks(char mark, std::optional<char32_t> prev, std::optional<char32_t> next,
              bool tildes_flank = false) {
  bool left = !blank(next) && (!punctuation(next) || blank(prev) || punctuation(prev));
  bool right = !blank(prev) && (!punctuation(prev) || blank(next) || punctuation(next));
  if (mark == '_') return {left && (!right || punctuation(prev)), right && (!left || punctuation(next))};
  if ((mark == '~' && !tildes_flank) || mark == '^') return {!blank(next), !blank(prev)};
  if (mark == '"' || mark == '\'') {
    auto letter = [](std::optional<char32_t> c) {
      return c && (uni::is_alphabetic(*c) || uni::is_numeric(*c));
    };
    return {left && !letter(prev), right && !letter(next)};
  }
  return {left, right};
}

std::string* piece_text(std::vector<Piece>& pieces, std::size_t i) {
  if (i >= pieces.size()) return nullptr;
  auto* t = std::get_if<Piece::Text>(&pieces[i].kind);
  return t != nullptr && !t->text.empty() ? &t->text : nullptr;
}

// The start of the last code point of `s` (not empty).
std::size_t last_code_point(std::string_view s) {
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::optional<char32_t> last_char(std::vector<Piece>& pieces, std::size_t i) {
  const std::string* t = piece_text(pieces, i);
  if (t == nullptr) return std::nullopt;
  return uni::decode(*t, last_code_point(*t)).code_point;
}

std::optional<char32_t> first_char(std::vector<Piece>& pieces, std::size_t i) {
  const std::string* t = piece_text(pieces, i);
  if (t == nullptr) return std::nullopt;
  return uni::decode(*t, 0).code_point;
}

std::string reference(char32_t c) { return "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";"; }

void encode_first(std::vector<Piece>& pieces, std::size_t i) {
  std::string& t = *piece_text(pieces, i);
  auto d = uni::decode(t, 0);
  // A letter before an at sign keeps it from starting a citation; the
  // reference would not, so the at sign becomes one too.
  std::string ref = reference(d.code_point);
  if (t.size() > d.length && t[d.length] == '@') {
    ref += reference('@');
    ++d.length;
  }
  t.replace(0, d.length, ref);
}

void encode_last(std::vector<Piece>& pieces, std::size_t i) {
  std::string& t = *piece_text(pieces, i);
  std::size_t at = last_code_point(t);
  char32_t c = uni::decode(t, at).code_point;
  // An odd run of backslashes before a letter ends in a literal one;
  // before "&" that one would escape, so it is doubled.
  std::string ref = reference(c);
  std::size_t run = 0;
  while (run < at && t[at - 1 - run] == '\\') ++run;
  if (run % 2 == 1) ref.insert(0, 1, '\\');
  t.replace(at, t.size() - at, ref);
}

}  // namespace

void keep_delimiters_flanking(std::vector<Piece>& pieces, const std::vector<Delimiter>& delimiters,
                              bool tildes_flank) {
  // The delimiters come in the order of their pieces.
  auto delimiter_at = [&](std::size_t i) -> std::optional<std::size_t> {
    auto it = std::lower_bound(delimiters.begin(), delimiters.end(), i,
                               [](const Delimiter& d, std::size_t p) { return d.piece < p; });
    if (it == delimiters.end() || it->piece != i) return std::nullopt;
    return static_cast<std::size_t>(it - delimiters.begin());
  };
  auto is_delimiter = [&](std::size_t i) { return delimiter_at(i).has_value(); };
  // A character made a reference for one delimiter may be the inner side
  // of its neighbour, which is then checked again.  A side is rewritten at
  // most once (a reference ends in punctuation), so the work stays linear.
  std::vector<std::size_t> work;
  work.reserve(delimiters.size());
  for (std::size_t k = delimiters.size(); k > 0; --k) work.push_back(k - 1);
  auto recheck_beside = [&](std::size_t piece) {
    if (piece > 0)
      if (auto k = delimiter_at(piece - 1)) work.push_back(*k);
    if (auto k = delimiter_at(piece + 1)) work.push_back(*k);
  };
  while (!work.empty()) {
    const Delimiter& d = delimiters[work.back()];
    work.pop_back();
    const std::string* mark_text = piece_text(pieces, d.piece);
    if (mark_text == nullptr) continue;
    char mark = mark_text->front();
    std::size_t before = d.piece == 0 ? pieces.size() : d.piece - 1;
    std::size_t after = d.piece + 1;
    bool before_free = before < pieces.size() && !is_delimiter(before);
    bool after_free = after < pieces.size() && !is_delimiter(after);
    auto works = [&] {
      Flanks f = flanks(mark, last_char(pieces, before), first_char(pieces, after), tildes_flank);
      return d.opener ? f.open : f.close;
    };
    if (works()) continue;
    // The inner side first: a blank there becomes a reference.
    std::size_t inner = d.opener ? after : before;
    bool inner_free = d.opener ? after_free : before_free;
    auto inner_char = d.opener ? first_char(pieces, after) : last_char(pieces, before);
    if (inner_free && inner_char && blank(inner_char)) {
      if (d.opener) {
        encode_first(pieces, inner);
      } else {
        encode_last(pieces, inner);
      }
      recheck_beside(inner);
      if (works()) continue;
    }
    std::size_t outer = d.opener ? before : after;
    bool outer_free = d.opener ? before_free : after_free;
    auto outer_char = d.opener ? last_char(pieces, before) : first_char(pieces, after);
    if (outer_free && outer_char && !blank(outer_char) && !punctuation(outer_char)) {
      if (d.opener) {
        encode_last(pieces, outer);
      } else {
        encode_first(pieces, outer);
      }
      recheck_beside(outer);
    }
  }
}

bool mark_before_bracket(const std::vector<Piece>& pieces, std::size_t at, char mark) {
  const auto* before = std::get_if<Piece::Text>(&pieces[at - 1].kind);
  const auto* after = std::get_if<Piece::Text>(&pieces[at].kind);
  if (before == nullptr || after == nullptr || !before->text.ends_with(mark) ||
      !after->text.starts_with('['))
    return false;
  // An odd run of backslashes before it escapes it already.
  const std::string& t = before->text;
  std::size_t slashes = 0;
  while (slashes + 1 < t.size() && t[t.size() - 2 - slashes] == '\\') ++slashes;
  return slashes % 2 == 0;
}

void escape_bang_before_bracket(std::vector<Piece>& out, std::size_t at) {
  if (!mark_before_bracket(out, at, '!')) return;
  auto& before = std::get<Piece::Text>(out[at - 1].kind).text;
  before.insert(before.size() - 1, 1, '\\');
}

bool delimiter_can_close(std::vector<Piece>& pieces, std::size_t i) {
  const std::string* mark_text = piece_text(pieces, i);
  if (mark_text == nullptr) return false;
  std::size_t before = i == 0 ? pieces.size() : i - 1;
  return flanks(mark_text->front(), last_char(pieces, before), first_char(pieces, i + 1)).close;
}

ast::Inlines one_line(const ast::Inlines& inlines) {
  ast::Inlines out = inlines;
  breaks_to_blanks(out);
  return out;
}

std::string indent_code(std::string_view code) {
  while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  std::string out;
  if (code.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    auto nl = code.find('\n', start);
    std::string_view line = code.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty()) {
      out += "    ";
      out += line;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

bool indentable_code(std::string_view code) {
  auto blank = [](std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
  };
  // One final line feed is the last line's end.
  if (code.ends_with('\n')) code.remove_suffix(1);
  if (code.empty()) return false;
  std::size_t first_nl = code.find('\n');
  std::size_t last_nl = code.rfind('\n');
  if (blank(code.substr(0, first_nl))) return false;
  return last_nl == std::string_view::npos || !blank(code.substr(last_nl + 1));
}

std::string fenced_code(std::string_view code, std::string_view fence, std::string_view info) {
  // One final line feed is the last line's end, unless that line is blank:
  // code ending in blank lines keeps them all, the last one being what the
  // line feed before the closing fence ends.
  if (code.ends_with('\n')) {
    std::string_view last = code.substr(0, code.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    if (last.find_first_not_of(" \t") != std::string_view::npos) code.remove_suffix(1);
  }
  std::string out;
  out.reserve(code.size() + 2 * fence.size() + info.size() + 2);
  out += fence;
  out += info;
  out += '\n';
  if (!code.empty()) {
    out += code;
    out += '\n';
  }
  out += fence;
  return out;
}

std::string quote_block(std::string_view text) {
  if (text.empty()) return "> ";
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (line.empty()) {
      out += '>';
    } else {
      out += "> ";
      out += line;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

bool is_word_boundary(std::optional<char32_t> before, std::optional<char32_t> after) {
  if (!before || !after) return true;
  return !(velto_ast::unicode::is_alphanumeric(*before) &&
           velto_ast::unicode::is_alphanumeric(*after));
}

bool is_autolink_class(const ast::Attr& attr) {
  return attr.identifier.empty() && attr.attributes.empty() && attr.classes.size() == 1 &&
         (attr.classes[0] == "uri" || attr.classes[0] == "email");
}

bool begins_named_entity(std::string_view text) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 3 || text[0] != '&' || !is_letter(text[1])) return false;
  std::size_t i = 1;
  while (i < text.size() && (is_letter(text[i]) || is_digit(text[i]))) ++i;
  if (i >= text.size() || text[i] != ';') return false;
  std::string_view name = text.substr(1, i - 1);
  return std::binary_search(std::begin(kEntityNames), std::end(kEntityNames), name);
}

std::optional<std::string> autolink(const ast::Inlines& content, std::string_view url) {
  if (content.size() != 1) return std::nullopt;
  const auto* str = std::get_if<ast::Str>(&content[0]);
  if (str == nullptr) return std::nullopt;
  auto colon = url.find(':');
  if (colon != std::string_view::npos && common::uri::is_known_scheme(url.substr(0, colon)) &&
      common::uri::is_percent_escaped_uri(url, true) && str->text == url) {
    return "<" + std::string(url) + ">";
  }
  constexpr std::string_view kMailto = "mailto:";
  if (url.size() == kMailto.size() + str->text.size() && url.starts_with(kMailto) &&
      url.substr(kMailto.size()) == str->text) {
    return "<" + str->text + ">";
  }
  return std::nullopt;
}

std::string code_span(std::string_view code) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  // The reader strips one blank from both ends of a span that has one at
  // each and is not all blanks; padding keeps such code as it is.
  bool padded = longest > 0 || (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                                code.find_first_not_of(' ') != std::string_view::npos);
  std::string out;
  out.reserve(code.size() + 2 * fence.size() + 2);
  out += fence;
  if (padded) out += ' ';
  out += code;
  if (padded) out += ' ';
  out += fence;
  return out;
}

void trim_edge_breaks(std::vector<Piece>& pieces, std::string_view hard_break) {
  // A blank kept off a line's end is text of blanks.
  auto blank = [](const Piece& p) {
    const auto* t = std::get_if<Piece::Text>(&p.kind);
    if (t != nullptr) return !t->text.empty() && t->text.find_first_not_of(' ') == std::string::npos;
    return std::holds_alternative<Piece::Space>(p.kind) || std::holds_alternative<Piece::SoftBreak>(p.kind);
  };
  auto is_break_text = [&](const Piece& p) {
    const auto* t = std::get_if<Piece::Text>(&p.kind);
    return t != nullptr && t->text == hard_break;
  };
  std::size_t begin = 0;
  std::size_t end = pieces.size();
  for (;;) {
    if (begin < end && blank(pieces[begin])) {
      ++begin;
    } else if (end - begin >= 2 && is_break_text(pieces[begin]) &&
               std::holds_alternative<Piece::LineBreak>(pieces[begin + 1].kind)) {
      begin += 2;
    } else if (begin < end && blank(pieces[end - 1])) {
      --end;
    } else if (end - begin >= 2 && std::holds_alternative<Piece::LineBreak>(pieces[end - 1].kind) &&
               is_break_text(pieces[end - 2])) {
      end -= 2;
    } else {
      break;
    }
  }
  if (end < pieces.size()) pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(end), pieces.end());
  if (begin > 0) pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(begin));
}

void encode_edge_no_breaks(std::vector<Piece>& pieces) {
  constexpr std::string_view kNoBreak = "\u00a0";
  constexpr std::string_view kReference = "&#160;";
  auto text_at = [&](std::size_t i) { return std::get_if<Piece::Text>(&pieces[i].kind); };
  std::size_t first = 0;
  while (first < pieces.size() && text_at(first) == nullptr) ++first;
  if (first == pieces.size()) return;
  std::size_t last = pieces.size() - 1;
  while (text_at(last) == nullptr) --last;
  if (std::string& t = text_at(first)->text; t.starts_with(kNoBreak)) {
    std::size_t n = 0;
    while (t.compare(n, kNoBreak.size(), kNoBreak) == 0) n += kNoBreak.size();
    std::string lead;
    for (std::size_t i = 0; i < n; i += kNoBreak.size()) lead += kReference;
    t.replace(0, n, lead);
  }
  if (std::string& t = text_at(last)->text; t.ends_with(kNoBreak)) {
    std::size_t n = t.size();
    while (n >= kNoBreak.size() && t.compare(n - kNoBreak.size(), kNoBreak.size(), kNoBreak) == 0)
      n -= kNoBreak.size();
    std::string trail;
    for (std::size_t i = n; i < t.size(); i += kNoBreak.size()) trail += kReference;
    t.replace(n, std::string::npos, trail);
  }
}

void push_html(std::vector<Piece>& pieces, std::string_view html, bool split) {
  if (!split) {
    pieces.push_back(Piece::text(std::string(html)));
    return;
  }
  if (html.empty()) return;
  bool quoted = false;
  bool first = true;
  std::string word;
  auto finish = [&] {
    if (!first) pieces.push_back(Piece{Piece::Space{}});
    if (!word.empty()) pieces.push_back(Piece::text(std::move(word)));
    word.clear();
    first = false;
  };
  for (char c : html) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      finish();
    } else {
      word += c;
    }
  }
  finish();
}

namespace {

bool is_list(const ast::Block& b) {
  return std::holds_alternative<ast::BulletList>(b) || std::holds_alternative<ast::OrderedList>(b) ||
         std::holds_alternative<ast::DefinitionList>(b);
}

// A list that may interrupt a paragraph: a bullet list, or in CommonMark
// an ordered list numbered from 1.
bool interrupts_paragraph(const ast::Block& b, std::string_view text, bool commonmark) {
  if (std::holds_alternative<ast::BulletList>(b)) return true;
  // CommonMark lets a block quote, an ATX heading and a fenced code block
  // interrupt a paragraph too.
  if (commonmark && ((std::holds_alternative<ast::BlockQuote>(b) && text.starts_with('>')) ||
                     (std::holds_alternative<ast::Header>(b) && text.starts_with('#')) ||
                     (std::holds_alternative<ast::CodeBlock>(b) &&
                      (text.starts_with("```") || text.starts_with("~~~")))))
    return true;
  if (!std::holds_alternative<ast::OrderedList>(b)) return false;
  return !commonmark || text.starts_with("1.") || text.starts_with("1)");
}

// A marker alone on its line opens an empty item, which interrupts no
// paragraph.
bool bare_marker(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  return line.find(' ') == std::string_view::npos;
}

}  // namespace

std::string_view block_separator(const ast::Block& prev, const ast::Block& cur,
                                 std::string_view cur_text, bool tight, bool commonmark) {
  constexpr std::string_view kSeparator = "\n\n<!-- -->\n\n";
  if (std::holds_alternative<ast::BulletList>(prev) && std::holds_alternative<ast::BulletList>(cur))
    return kSeparator;
  if (std::holds_alternative<ast::OrderedList>(prev) &&
      std::holds_alternative<ast::OrderedList>(cur))
    return kSeparator;
  if (std::holds_alternative<ast::DefinitionList>(prev) &&
      std::holds_alternative<ast::DefinitionList>(cur))
    return kSeparator;
  // Right after a list the reader takes a first marker "i" for the
  // letter.
  if ((std::holds_alternative<ast::BulletList>(prev) || std::holds_alternative<ast::OrderedList>(prev)) &&
      std::holds_alternative<ast::OrderedList>(cur)) {
    for (std::string_view marker : {"i.", "I.", "i)", "I)", "(i)", "(I)"}) {
      if (cur_text.starts_with(marker)) return kSeparator;
    }
  }
  // Indented text after a list continues its last item; indented code
  // after indented code is one block.
  bool indented = cur_text.starts_with(' ') || cur_text.starts_with('\t');
  if (indented && is_list(prev)) return kSeparator;
  if (cur_text.starts_with("    ") && std::holds_alternative<ast::CodeBlock>(prev)) return kSeparator;
  // One line feed keeps an item tight, but only a list may follow it so:
  // anything else would join the paragraph or turn it into a heading.
  if (std::holds_alternative<ast::Plain>(prev) && tight &&
      interrupts_paragraph(cur, cur_text, commonmark) && !(is_list(cur) && bare_marker(cur_text)))
    return "\n";
  // A blank line inside an item makes its list loose.  In CommonMark
  // nothing continues an ATX heading, a rule or code (an unindented line
  // ends indented code), and only a paragraph's lazy line continues a
  // block quote, so in an item the next block follows them on the next
  // line; a paragraph keeps its blank line, which is what makes the list
  // loose.
  if (commonmark && tight && !std::holds_alternative<ast::Para>(cur)) {
    if (std::holds_alternative<ast::Header>(prev) || std::holds_alternative<ast::HorizontalRule>(prev))
      return "\n";
    if (std::holds_alternative<ast::CodeBlock>(prev) && !indented) return "\n";
    if (std::holds_alternative<ast::BlockQuote>(prev) && !std::holds_alternative<ast::BlockQuote>(cur) &&
        interrupts_paragraph(cur, cur_text, commonmark))
      return "\n";
  }
  // The other dialects continue neither a heading nor code either (a rule
  // of dashes could open a table there, and a quote takes lazy lines).
  if (!commonmark && tight && !std::holds_alternative<ast::Para>(cur) &&
      (std::holds_alternative<ast::Header>(prev) ||
       (std::holds_alternative<ast::CodeBlock>(prev) && !indented)))
    return "\n";
  return "\n\n";
}

std::optional<std::string> math_source_text(bool display, std::string_view tex) {
  const std::size_t b = tex.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string_view::npos) return std::nullopt;
  if (display) return "$$" + std::string(tex) + "$$";
  const std::size_t e = tex.find_last_not_of(" \t\n\r\f\v");
  return "$" + std::string(tex.substr(b, e - b + 1)) + "$";
}

}  // namespace velto_writers::markdown_common
