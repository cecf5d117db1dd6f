/*
 * Turns raw inline text into small results for the inline parser: code span text, link targets and
 * the parts of a citation bracket. The scanners take a text and a byte offset and return either
 * nothing or a result, most often with the offset just past what they read, so the caller moves
 * its own position only on success. For a citation, the content is first split at ";", then each
 * segment is searched for its key; both passes go through the same step function, so they agree on
 * what brackets, escapes and code spans hide. Two indexes, the destination ends and the backtick
 * runs, spare rescans of a text and hold only for the text they were built from.
 */
#include "velto-readers/src/commonmark/inline/helpers.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/inline.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/uri_escape.hpp"

namespace velto_readers::commonmark::inline_ {
namespace ast = velto_ast::ast;

ast::CompactText normalize_code(std::string_view raw, bool greedy) {
  // The ends are trimmed first: both trims treat a line feed as the space it
  // becomes.  Most spans hold no line feed and are taken as they stand.
  std::string_view s = raw;
  auto space = [](char c) { return c == ' ' || c == '\n'; };
  const bool lines = s.find('\n') != std::string_view::npos;
  // The indentation of a paragraph's continuation lines is not its text, in
  // a code span as anywhere else.
  std::string unindented;
  // Only blanks after a line feed are dropped, so "a  \n  b" keeps the two spaces before its line
  // feed.
  if (!greedy && lines) {
    unindented.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      unindented += s[i];
      if (s[i] != '\n') continue;
      while (i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '\t')) ++i;
    }
    // From here `s` views `unindented`, which is why that buffer is declared outside the block.
    s = unindented;
  }
  if (greedy) {
    // Greedy mode strips the ends entirely. Otherwise one space goes from each end, and only when
    // both ends have one and something else stands between: "  a " gives " a", while "  " stays as
    // it is.
    s = scan::trim_unicode(s);
  } else if (s.size() >= 2 && space(s.front()) && space(s.back()) &&
             s.find_first_not_of(" \n") != std::string_view::npos) {
    s = s.substr(1, s.size() - 2);
  }
  // Trimming takes bytes off the ends only, so a text without a line feed
  // still has none.
  if (!lines || s.find('\n') == std::string_view::npos) return ast::CompactText(s);
  std::string spaced(s);
  std::replace(spaced.begin(), spaced.end(), '\n', ' ');
  return ast::CompactText(spaced);
}

ast::Inline classify_angle_autolink(ast::Inline in) {
  if (auto* link = std::get_if<ast::Link>(&in)) {
    const ast::Str* first = link->content.empty() ? nullptr : std::get_if<ast::Str>(&link->content.front());
    // An e-mail autolink shows its bare address while its URL carries a "mailto:" prefix, so text
    // and URL differ; a link with equal ones gets "uri". A link whose content does not start with
    // a Str also counts as "uri".
    const bool email = first && first->text != link->target()->url;
    link->attr()->classes.emplace_back(email ? "email" : "uri");
  }
  return in;
}

ast::Inline escape_link_destination(ast::Inline in) {
  if (auto* link = std::get_if<ast::Link>(&in)) {
    std::string& url = link->target()->url;
    url = uri_escape::escape_uri(url, uri_escape::WhiteSpace::Ascii);
  }
  return in;
}

ast::Target def_target(const LinkDef& def) { return ast::Target{def.destination, def.title}; }

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

// Where the Markdown-mode destination after each "(" ends, in one pass: at
// the ")" that closes its "(", or at a quote after blanks while its "(" is
// the innermost open one (blanks right after the "(" are not part of the
// destination).  The pass steps over escapes as every scan does, so a scan
// from just after a "(" the pass met keeps in step with it.
std::vector<std::pair<std::size_t, std::size_t>> markdown_destination_ends(std::string_view text) {
  // Pairs are appended as each "(" is met, so they stand in ascending order of its offset. `open`
  // holds indexes into `ends`, innermost last. In `(a (b) "t")` the inner "(" at 3 ends at 5 and
  // the outer one at 0 ends at the quote at 7.
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  std::vector<std::size_t> open;
  for (std::size_t p = 0; p < text.size();) {
    char c = text[p];
    if (c == '(') {
      open.push_back(ends.size());
      ends.emplace_back(p, npos);
      ++p;
    } else if (c == ')') {
      if (!open.empty()) {
        auto& e = ends[open.back()];
        // An end already set at a quote stands; the ")" then only pops its "(".
        if (e.second == npos) e.second = p;
        open.pop_back();
      }
      ++p;
    } else if (c == '\\' && p + 1 < text.size() && (is_blank(text[p + 1]) || scan::is_ascii_punctuation(text[p + 1]))) {
      p += 2;
    } else if (is_blank(c)) {
      std::size_t q = p;
      while (q < text.size() && is_blank(text[q])) ++q;
      if (q < text.size() && is_quote(text[q]) && !open.empty()) {
        auto& e = ends[open.back()];
        if (e.second == npos && p != e.first + 1) e.second = q;
      }
      p = q;
    } else {
      ++p;
    }
  }
  return ends;
}

// Whether the title opened by the quote at `pos` closes and a ")" follows
// it, as the target scan reads it.
bool markdown_title_closes(std::string_view text, std::size_t pos) {
  char quote = text[pos];
  std::size_t p = pos + 1;
  for (;;) {
    if (p >= text.size()) return false;
    if (text[p] == quote) break;
    // An escaped quote is stepped over as a pair and does not close the title.
    p += text[p] == '\\' && p + 1 < text.size() && scan::is_ascii_punctuation(text[p + 1]) ? 2 : 1;
  }
  ++p;
  while (p < text.size() && is_blank(text[p])) ++p;
  return p < text.size() && text[p] == ')';
}

// The target from its first character after the "(" and its blanks.
std::optional<scan::InlineTarget> read_markdown_inline_target(std::string_view text, std::size_t p) {
  auto blank = is_blank;
  std::string dest;
  int depth = 0;
  std::optional<char> quote;
  for (;;) {
    if (p >= text.size()) return std::nullopt;
    char c = text[p];
    if (c == '(') {
      dest.push_back(c);
      ++depth;
      ++p;
    } else if (c == ')') {
      // A ")" ends the destination only when no "(" inside it is open, so "a(b)c)" reads as
      // "a(b)c".
      if (depth == 0) break;
      dest.push_back(c);
      --depth;
      ++p;
    } else if (c == '\\' && p + 1 < text.size() && blank(text[p + 1])) {
      dest += "%20";
      p += 2;
    } else if (c == '\\' && p + 1 < text.size() && scan::is_ascii_punctuation(text[p + 1])) {
      // The backslash is kept here, since the unescaping at the end resolves it.
      dest.append(text.substr(p, 2));
      p += 2;
    } else if (blank(c)) {
      while (p < text.size() && blank(text[p])) ++p;
      if (p >= text.size()) return std::nullopt;
      char n = text[p];
      // A quote opens a title only after blanks; one that touches the destination is part of it.
      // Blanks before the closing ")" are dropped, and any other run becomes a single "%20": "a  b
      // )" gives "a%20b".
      if (depth == 0 && (n == '"' || n == '\'')) {
        quote = n;
        break;
      }
      if (depth == 0 && n == ')') break;
      dest += "%20";
    } else {
      dest.push_back(c);
      ++p;
    }
  }
  std::string title;
  if (quote) {
    ++p;
    for (;;) {
      if (p >= text.size()) return std::nullopt;
      char c = text[p];
      if (c == *quote) break;
      if (c == '\\' && p + 1 < text.size() && scan::is_ascii_punctuation(text[p + 1])) {
        title.append(text.substr(p, 2));
        p += 2;
      } else {
        title.push_back(c);
        ++p;
      }
    }
    ++p;
    while (p < text.size() && blank(text[p])) ++p;
    if (p >= text.size() || text[p] != ')') return std::nullopt;
  }
  // Title or not, `p` stands on the closing ")" here, so the end returned is just past it.
  return scan::InlineTarget{{scan::unescape_string(dest), scan::unescape_string(title)}, p + 1};
}

}  // namespace

std::optional<scan::InlineTarget> scan_markdown_inline_target(std::string_view text, std::size_t pos,
                                                              scan::LinkScanMemo* memo) {
  if (pos >= text.size() || text[pos] != '(') return std::nullopt;
  std::size_t p = pos + 1;
  while (p < text.size() && is_blank(text[p])) ++p;
  if (p < text.size() && text[p] == '<') return scan::scan_inline_target(text, pos, memo, false);
  // A destination known not to close fails at once; one that closes is
  // read below, and a link then stands from here to its end.
  if (memo && memo->markdown_destinations) {
    if (auto end = scan::indexed_end(*memo->markdown_destinations, pos)) {
      // The index stops at a title's opening quote without knowing whether the title closes, so
      // that is checked apart.
      if (*end == npos || (is_quote(text[*end]) && !markdown_title_closes(text, *end))) return std::nullopt;
    }
  }
  auto target = read_markdown_inline_target(text, p);
  // The index is built only after a first failure, so a text whose targets all read well never
  // pays for it.
  if (!target && memo && !memo->markdown_destinations) memo->markdown_destinations = markdown_destination_ends(text);
  return target;
}

namespace {

namespace uni = velto_ast::unicode;

bool is_key_char(char32_t c) { return c == '_' || uni::is_alphabetic(c) || uni::is_numeric(c); }

std::size_t run_length(std::string_view text, std::size_t pos) {
  std::size_t q = pos;
  while (q < text.size() && text[q] == '`') ++q;
  return q - pos;
}

}  // namespace

// `pos` is the byte after the "@". A separator is taken only together with a key character after
// it, so "doe.2020." gives "doe.2020" and "a--b" gives "a".
std::optional<std::pair<std::string, std::size_t>> scan_citation_id(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  auto first = uni::decode(text, pos);
  if (!is_key_char(first.code_point)) return std::nullopt;
  std::size_t p = pos + first.length;
  while (p < text.size()) {
    auto d = uni::decode(text, p);
    if (is_key_char(d.code_point)) {
      p += d.length;
      continue;
    }
    char c = text[p];
    if ((c == '-' || c == '.' || c == '/' || c == ':') && p + 1 < text.size()) {
      auto after = uni::decode(text, p + 1);
      if (is_key_char(after.code_point)) {
        p += 1 + after.length;
        continue;
      }
    }
    break;
  }
  return std::pair{std::string(text.substr(pos, p - pos)), p};
}

BacktickRuns::BacktickRuns(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    std::size_t n = run_length(text, i);
    // Going left to right keeps each list ascending, which the binary search in `next` relies on.
    runs_[n].push_back(i);
    i += n;
  }
}

std::optional<std::size_t> BacktickRuns::next(std::size_t n, std::size_t from) const {
  auto runs = runs_.find(n);
  if (runs == runs_.end()) return std::nullopt;
  auto it = std::lower_bound(runs->second.begin(), runs->second.end(), from);
  if (it == runs->second.end()) return std::nullopt;
  return *it;
}

// `pos` must lie inside the text. When nothing is consumed the character is plain, and the caller
// judges it and moves on itself.
CitationStep step_citation_scan(std::string_view text, std::size_t pos, std::size_t& depth,
                                const BacktickRuns* runs) {
  switch (text[pos]) {
    case '[':
      ++depth;
      return {true, pos + 1};
    case ']':
      // A "]" without a partner leaves the depth at zero, so it cannot hide what follows.
      if (depth > 0) --depth;
      return {true, pos + 1};
    case '\\':
      if (pos + 1 >= text.size()) return {true, pos + 1};
      return {true, pos + 1 + uni::decode(text, pos + 1).length};
    case '`': {
      std::size_t n = run_length(text, pos);
      std::optional<std::size_t> closer;
      if (runs) {
        closer = runs->next(n, pos + n);
      } else {
        for (std::size_t q = pos + n; q < text.size();) {
          if (text[q] != '`') {
            ++q;
            continue;
          }
          std::size_t m = run_length(text, q);
          if (m == n) {
            closer = q;
            break;
          }
          q += m;
        }
      }
      // Without a closer only the backticks are skipped: "`a;b`" hides its ";" but "`a;b" does
      // not.
      return {true, closer ? *closer + n : pos + n};
    }
    default:
      return {false, pos};
  }
}

std::optional<CitationKeyMatch> find_citation_key(std::string_view text, std::size_t start, std::size_t end,
                                                  const BacktickRuns* runs) {
  // Depth can start at zero because segments are cut only at depth zero, outside code spans and
  // escapes.
  std::size_t depth = 0;
  std::size_t p = start;
  end = std::min(end, text.size());
  while (p < end) {
    auto step = step_citation_scan(text, p, depth, runs);
    if (step.consumed) {
      p = step.next;
      continue;
    }
    if (text[p] == '@' && depth == 0) {
      if (auto id = scan_citation_id(text, p + 1)) {
        CitationKeyMatch m{std::move(id->first), p, p, id->second, false};
        // The "-" counts only at the segment's start or after white space: "see -@doe" suppresses
        // the author, while in "a-@b" the "-" stays in the prefix.
        if (p > start && text[p - 1] == '-') {
          auto before = char_before(text, p - 1);
          if (p - 1 == start || (before && uni::is_white_space(*before))) {
            m.start = p - 1;
            m.suppress_author = true;
          }
        }
        return m;
      }
    }
    ++p;
  }
  return std::nullopt;
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> split_citation_segments(
    std::string_view content, const BacktickRuns* runs) {
  // This is just a quick way out; an "@" hidden in a code span passes it, and the key search then
  // finds none.
  if (content.find('@') == std::string_view::npos) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  std::size_t depth = 0;
  std::size_t seg = 0;
  for (std::size_t p = 0; p < content.size();) {
    auto step = step_citation_scan(content, p, depth, runs);
    if (step.consumed) {
      p = step.next;
      continue;
    }
    if (content[p] == ';' && depth == 0) {
      segments.emplace_back(seg, p);
      seg = p + 1;
    }
    ++p;
  }
  segments.emplace_back(seg, std::max(seg, content.size()));
  for (auto [s, e] : segments) {
    // One blank segment rejects the whole group, so "@a;" fails on its empty tail, while "@a; @b"
    // gives (0, 2) and (3, 6).
    if (scan::trim_unicode(content.substr(s, e - s)).empty()) return std::nullopt;
  }
  return segments;
}

ast::Inlines citation_fallback_inlines(std::string_view text) {
  ast::Inlines out;
  std::size_t p = 0;
  while (p < text.size()) {
    auto d = uni::decode(text, p);
    bool blank = uni::is_white_space(d.code_point);
    bool line_feed = false;
    std::size_t q = p;
    // Starting again at `p` takes in at least one character, so the outer loop moves on. A blank
    // run becomes one node, a SoftBreak if it holds a line feed anywhere.
    while (q < text.size()) {
      auto e = uni::decode(text, q);
      if (uni::is_white_space(e.code_point) != blank) break;
      line_feed = line_feed || e.code_point == U'\n';
      q += e.length;
    }
    if (!blank) {
      out.emplace_back(ast::Str{std::string(text.substr(p, q - p))});
    } else if (line_feed) {
      out.emplace_back(ast::SoftBreak{});
    } else {
      out.emplace_back(ast::Space{});
    }
    p = q;
  }
  return out;
}

}  // namespace velto_readers::commonmark::inline_
