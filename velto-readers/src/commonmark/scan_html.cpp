/*
 * Recognises character references, autolinks and raw HTML starting at a given position, and
 * answers the result with the position just after it, or nothing when the text there does not fit.
 * The caller chooses each position, as the scanners do not look ahead for a start. The raw HTML
 * scan tells its forms apart by what follows "<" and leaves opening tags to a helper that walks
 * the attributes. An optional memo carries failed searches from one call to the next, sparing
 * repeated runs to the end of the text.
 */
#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"
#include "velto-readers/src/entities.hpp"

namespace velto_readers::commonmark::scan {
namespace {

namespace ast = velto_ast::ast;
namespace uni = velto_ast::unicode;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_html_ws(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

std::size_t skip_html_ws(std::string_view text, std::size_t p) {
  while (p < text.size() && is_html_ws(text[p])) ++p;
  return p;
}

// False past the end and on a UTF-8 continuation byte (10xxxxxx), so callers may read text[pos]
// once this has passed.
bool on_boundary(std::string_view text, std::size_t pos) {
  return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// The caller passes at most 6 hex or 7 decimal digits, so `v` stays within 0xFFFFFF and cannot
// overflow.
std::optional<char32_t> numeric_reference(std::string_view digits, int base) {
  std::uint32_t v = 0;
  for (char c : digits) {
    int d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    if (d < 0 || d >= base || (base == 10 && !is_digit(c))) return std::nullopt;
    v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  // Zero, surrogates and values beyond Unicode still count as references: "&#0;" becomes U+FFFD
  // and does not stay literal text.
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return U'\uFFFD';
  return static_cast<char32_t>(v);
}

// The first `needle` at or after `from`, remembering a miss in `flag`:
// when none follows `from`, none follows any later position either.
std::optional<std::size_t> find_once(std::string_view text, std::string_view needle,
                                     std::size_t from, bool* flag) {
  // The flag holds no position, so a memo fits one text whose scans move forward; reused for an
  // earlier position or another text, it could hide a real match.
  if (flag && *flag) return std::nullopt;
  std::size_t at = text.find(needle, std::min(from, text.size()));
  if (at == std::string_view::npos) {
    if (flag) *flag = true;
    return std::nullopt;
  }
  // The position after the needle, which is where the scanned piece ends.
  return at + needle.size();
}

// A quoted attribute value's closing quote; a miss is remembered by the
// position it was searched from.
std::optional<std::size_t> find_quote(std::string_view text, char q, std::size_t from,
                                      HtmlScanMemo* memo) {
  std::size_t* miss = memo ? &memo->no_quote_from[q == '"' ? 0 : 1] : nullptr;
  // npos means no miss yet. After a miss from 40, a search from 60 is refused at once, while one
  // from 10 still runs.
  if (miss && *miss != std::string_view::npos && from >= *miss) return std::nullopt;
  std::size_t at = text.find(q, from);
  if (at == std::string_view::npos) {
    if (miss) *miss = std::min(*miss, from);
    return std::nullopt;
  }
  return at;
}

std::optional<std::size_t> open_tag(std::string_view text, std::size_t p, HtmlScanMemo* memo) {
  auto name_end = match_tag_name(text, p);
  if (!name_end) return std::nullopt;
  p = *name_end;
  for (;;) {
    std::size_t q = skip_html_ws(text, p);
    // An attribute needs white space before it. In `<a b="x"c>` the loop stops at "c", and the
    // check for ">" below then fails the tag.
    if (q == p || q >= text.size()) break;
    char c = text[q];
    if (!(is_letter(c) || c == '_' || c == ':')) break;
    ++q;
    while (q < text.size() && (is_letter(text[q]) || is_digit(text[q]) || text[q] == '_' ||
                               text[q] == '.' || text[q] == ':' || text[q] == '-')) {
      ++q;
    }
    // `p` stays at the end of the name, before any white space, so that after an attribute without
    // a value the next round still finds its separator.
    p = q;
    std::size_t e = skip_html_ws(text, q);
    if (e < text.size() && text[e] == '=') {
      e = skip_html_ws(text, e + 1);
      if (e >= text.size()) return std::nullopt;
      char v = text[e];
      if (v == '"' || v == '\'') {
        auto close = find_quote(text, v, e + 1, memo);
        if (!close) return std::nullopt;
        p = *close + 1;
      } else {
        std::size_t s = e;
        // "/" may be part of an unquoted value: in `<a b=x/>` the value is "x/" and the tag ends
        // at ">".
        while (e < text.size() && !is_html_ws(text[e]) && std::string_view("\"'=<>`").find(text[e]) ==
                                                              std::string_view::npos) {
          ++e;
        }
        if (e == s) return std::nullopt;
        p = e;
      }
    }
  }
  p = skip_html_ws(text, p);
  if (p < text.size() && text[p] == '/') ++p;
  if (p < text.size() && text[p] == '>') return p + 1;
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> scan_entity(std::string_view text,
                                                               std::size_t pos) {
  if (!on_boundary(text, pos) || text[pos] != '&') return std::nullopt;
  std::size_t semi = std::string_view::npos;
  // Counts characters, not bytes. The ";" must be among the 32 after "&", which bounds the work
  // for a stray "&".
  for (std::size_t p = pos + 1, chars = 0; p < text.size() && chars < 32; ++chars) {
    if (text[p] == ';') {
      semi = p;
      break;
    }
    p += uni::decode(text, p).length;
  }
  if (semi == std::string_view::npos) return std::nullopt;
  std::string_view name = text.substr(pos + 1, semi - pos - 1);
  std::optional<char32_t> code;
  if (name.size() >= 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X')) {
    // "#x" and one to six digits: "#x41" has size 4 and gives 0x41, "A".
    if (name.size() < 3 || name.size() > 8) return std::nullopt;
    code = numeric_reference(name.substr(2), 16);
  } else if (!name.empty() && name[0] == '#') {
    if (name.size() < 2 || name.size() > 8) return std::nullopt;
    code = numeric_reference(name.substr(1), 10);
  } else {
    auto found = velto_readers::entities::lookup_named(name);
    if (!found) return std::nullopt;
    return std::pair{std::string(*found), semi + 1};
  }
  if (!code) return std::nullopt;
  return std::pair{uni::encode(*code), semi + 1};
}

std::optional<std::pair<ast::Inline, std::size_t>> scan_autolink(std::string_view text,
                                                                 std::size_t pos) {
  if (!on_boundary(text, pos) || text[pos] != '<') return std::nullopt;
  std::size_t p = pos + 1;
  for (;;) {
    if (p >= text.size()) return std::nullopt;
    auto d = uni::decode(text, p);
    if (d.code_point == '>') break;
    if (d.code_point == ' ' || d.code_point == '<' || (d.code_point >= 0x09 && d.code_point <= 0x0D) ||
        uni::is_white_space(d.code_point)) {
      return std::nullopt;
    }
    p += d.length;
  }
  std::string_view body = text.substr(pos + 1, p - pos - 1);
  // The link text is the body as written, in both forms; they differ in the target alone.
  auto make = [&](std::string url) {
    return std::pair{ast::Inline{ast::Link{ast::Attr{}, ast::Inlines{ast::Str{std::string(body)}},
                                           ast::Target{std::move(url), {}}}},
                     p + 1};
  };
  std::size_t colon = body.find(':');
  // The scheme before the first colon has 2 to 32 characters. Nothing need follow the colon, so
  // "<ab:>" is a link.
  if (colon != std::string_view::npos && colon >= 2 && colon <= 32 && is_letter(body[0])) {
    bool ok = std::all_of(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
      return is_letter(c) || is_digit(c) || c == '+' || c == '.' || c == '-';
    });
    for (std::size_t q = 0; ok && q < body.size();) {
      auto d = uni::decode(body, q);
      if (d.code_point <= 0x20 || (d.code_point >= 0x7F && d.code_point <= 0x9F)) ok = false;
      q += d.length;
    }
    if (ok) return make(std::string(body));
  }
  // A body with a colon that failed above fails here too, since neither side of the "@" accepts
  // one.
  std::size_t at = body.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == body.size()) return std::nullopt;
  for (char c : body.substr(0, at)) {
    if (!is_letter(c) && !is_digit(c) &&
        std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  std::string_view domain = body.substr(at + 1);
  std::size_t label = 0;
  // Runs one step past the end so that the last label is checked like those before a dot: "b..c"
  // and "b.c." both fail on an empty label.
  for (std::size_t q = 0; q <= domain.size(); ++q) {
    if (q == domain.size() || domain[q] == '.') {
      if (label == 0) return std::nullopt;
      label = 0;
    } else if (is_letter(domain[q]) || is_digit(domain[q]) || domain[q] == '-') {
      ++label;
    } else {
      return std::nullopt;
    }
  }
  return make("mailto:" + std::string(body));
}

// Answers the position after the name, for opening and closing tags alike: "h1>" from 0 gives 2.
std::optional<std::size_t> match_tag_name(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !is_letter(text[pos])) return std::nullopt;
  ++pos;
  while (pos < text.size() && (is_letter(text[pos]) || is_digit(text[pos]) || text[pos] == '-')) ++pos;
  return pos;
}

std::optional<std::pair<std::string, std::size_t>> scan_html_tag(std::string_view text,
                                                                 std::size_t pos,
                                                                 HtmlScanMemo* memo) {
  if (!on_boundary(text, pos) || text[pos] != '<' || pos + 1 >= text.size()) return std::nullopt;
  std::string_view rest = text.substr(pos + 1);
  std::optional<std::size_t> end;
  if (rest.starts_with("!--")) {
    // These two short comments are complete already. The search below starts after "<!--", so it
    // would miss their ends and run on to a later "-->".
    if (rest.starts_with("!-->")) {
      end = pos + 5;
    } else if (rest.starts_with("!--->")) {
      end = pos + 6;
    } else {
      end = find_once(text, "-->", pos + 4, memo ? &memo->no_comment_end : nullptr);
    }
  } else if (rest.starts_with("![CDATA[")) {
    end = find_once(text, "]]>", pos + 9, memo ? &memo->no_cdata_end : nullptr);
  } else if (rest[0] == '!') {
    if (rest.size() < 2 || !is_letter(rest[1])) return std::nullopt;
    end = find_once(text, ">", pos + 3, memo ? &memo->no_gt : nullptr);
  } else if (rest[0] == '?') {
    // Starts after "<?", so the "?" of "<?>" cannot also serve as the closing one.
    end = find_once(text, "?>", pos + 2, memo ? &memo->no_pi_end : nullptr);
  } else if (rest[0] == '/') {
    auto name_end = match_tag_name(text, pos + 2);
    if (!name_end) return std::nullopt;
    // A closing tag may have white space after its name but no attributes; otherwise `end` stays
    // empty and the scan fails.
    std::size_t p = skip_html_ws(text, *name_end);
    if (p < text.size() && text[p] == '>') end = p + 1;
  } else {
    end = open_tag(text, pos + 1, memo);
  }
  if (!end) return std::nullopt;
  // The tag is copied unchanged, from "<" through its closing ">".
  return std::pair{std::string(text.substr(pos, *end - pos)), *end};
}

}  // namespace velto_readers::commonmark::scan
