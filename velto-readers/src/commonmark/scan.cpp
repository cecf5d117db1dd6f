#include "velto-readers/src/commonmark/scan.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::scan {
namespace uni = velto_ast::unicode;

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
#if defined(__SSE2__)
  // Sixteen bytes are compared with a line feed at once: a search call per
  // line costs more than most lines of a document are long.
  const char* const s = text.data();
  const std::size_t n = text.size();
  const __m128i feed = _mm_set1_epi8('\n');
  auto feeds_at = [&](std::size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed)));
  };
  // Counted first, so the list is allocated once rather than moved (and its
  // fresh pages touched again) at every doubling: each byte lane counts its
  // line feeds over four stretches a step, for up to 63 steps (at most 252),
  // then the lanes are summed.
  std::size_t count = 1;
  std::size_t i = 0;
  auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
  };
  while (i + 16 <= n) {
    __m128i lanes = _mm_setzero_si128();
    for (int k = 0; k < 63 && i + 64 <= n; ++k, i += 64) {
      const __m128i a = _mm_add_epi8(_mm_cmpeq_epi8(load(i), feed), _mm_cmpeq_epi8(load(i + 16), feed));
      const __m128i b =
          _mm_add_epi8(_mm_cmpeq_epi8(load(i + 32), feed), _mm_cmpeq_epi8(load(i + 48), feed));
      lanes = _mm_sub_epi8(lanes, _mm_add_epi8(a, b));
    }
    if (i + 64 > n) {
      for (; i + 16 <= n; i += 16) lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(load(i), feed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
  for (; i < n; ++i) count += s[i] == '\n';
  lines.resize(count);
  // Written through a pointer into the list made at its full size: the
  // list never grows here.
  std::string_view* out = lines.data();
  std::size_t start = 0;
  // Sixty-four bytes a step, their line feeds one bit each: a long line
  // costs a test per step, a short one a few instructions more.
  for (i = 0; i + 64 <= n; i += 64) {
    std::uint64_t m = feeds_at(i) | std::uint64_t{feeds_at(i + 16)} << 16 |
                      std::uint64_t{feeds_at(i + 32)} << 32 | std::uint64_t{feeds_at(i + 48)} << 48;
    for (; m != 0; m &= m - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
      *out++ = std::string_view(s + start, at - start);
      start = at + 1;
    }
  }
  for (; i + 16 <= n; i += 16) {
    for (unsigned m = feeds_at(i); m != 0; m &= m - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
      *out++ = std::string_view(s + start, at - start);
      start = at + 1;
    }
  }
  for (; i < n; ++i) {
    if (s[i] == '\n') {
      *out++ = std::string_view(s + start, i - start);
      start = i + 1;
    }
  }
  if (start < n) *out++ = std::string_view(s + start, n - start);
  lines.resize(static_cast<std::size_t>(out - lines.data()));
  return lines;
#else
  // Counted first, so the list is allocated once rather than moved (and its
  // fresh pages touched again) at every doubling.
  std::size_t count = 1;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    ++count;
  lines.reserve(count);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
#endif
}

std::string strip_code_indent(std::string_view text) {
  std::string out;
  out.resize_and_overwrite(text.size(), [&](char* d, std::size_t) {
    char* o = d;
    const char* p = text.data();
    const char* const end = p + text.size();
    auto skip_indent = [&] {
      std::uint32_t four;
      if (end - p >= 4 && (std::memcpy(&four, p, 4), four == 0x20202020u)) {
        p += 4;
        return;
      }
      for (int n = 0; n < 4 && p != end && *p == ' '; ++n) ++p;
    };
    skip_indent();
#if defined(__SSE2__)
    // Sixteen bytes are copied at once, up to the first line feed among
    // them (the output never runs ahead of the text, so the store fits).
    const __m128i feed = _mm_set1_epi8('\n');
    while (end - p >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
      const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed)));
      if (feeds == 0) {
        p += 16;
        o += 16;
        continue;
      }
      const auto k = static_cast<std::size_t>(std::countr_zero(feeds)) + 1;
      p += k;
      o += k;
      skip_indent();
    }
#else
    while (const void* feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const auto n = static_cast<std::size_t>(static_cast<const char*>(feed) - p) + 1;
      std::memcpy(o, p, n);
      o += n;
      p += n;
      skip_indent();
    }
#endif
    while (p != end) {
      const char c = *p++;
      *o++ = c;
      if (c == '\n') skip_indent();
    }
    return static_cast<std::size_t>(o - d);
  });
  return out;
}

std::string normalize_label(std::string_view label) {
  std::string collapsed;
  bool pending_space = false;
  for (std::size_t p = 0; p < label.size();) {
    // ASCII bytes are characters of their own and need no decoding.
    if (auto b = static_cast<unsigned char>(label[p]); b < 0x80) {
      if (b == ' ' || (b >= '\t' && b <= '\r')) {
        pending_space = !collapsed.empty();
      } else {
        if (pending_space) collapsed.push_back(' ');
        pending_space = false;
        collapsed.push_back(static_cast<char>(b));
      }
      ++p;
      continue;
    }
    auto d = uni::decode(label, p);
    if (uni::is_white_space(d.code_point)) {
      pending_space = !collapsed.empty();
    } else {
      if (pending_space) collapsed.push_back(' ');
      pending_space = false;
      collapsed.append(label.substr(p, d.length));
    }
    p += d.length;
  }
  return uni::fold(collapsed);
}

std::string unescape_string(std::string_view text) {
  // Most destinations and titles hold neither an entity nor an escape: one
  // copy (a loop of its own, since a set search calls the library per byte).
  if (std::none_of(text.begin(), text.end(), [](char c) { return c == '&' || c == '\\'; }))
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (auto e = scan_entity(text, i)) {
        out += e->first;
        i = e->second - 1;
        continue;
      }
    }
    if (text[i] == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) ++i;
    out.push_back(text[i]);
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && ws(text.front())) text.remove_prefix(1);
  while (!text.empty() && ws(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_unicode_end(std::string_view text) {
  // An ASCII byte is always a character of its own, so an ASCII tail is
  // trimmed from the back without decoding the text before it.
  std::size_t n = text.size();
  for (; n > 0 && static_cast<unsigned char>(text[n - 1]) < 0x80; --n) {
    if (!uni::is_white_space(static_cast<unsigned char>(text[n - 1]))) return text.substr(0, n);
  }
  text = text.substr(0, n);
  // Otherwise walk forward remembering where the last non-white character
  // ended, so multi-byte characters are never split.
  std::size_t end = 0;
  for (std::size_t p = 0; p < text.size();) {
    auto d = uni::decode(text, p);
    p += d.length;
    if (!uni::is_white_space(d.code_point)) end = p;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size()) {
    // An ASCII byte is a character of its own, so most texts stop here
    // without a decode.
    if (const auto b = static_cast<unsigned char>(text[p]); b < 0x80) {
      if (!uni::is_white_space(b)) break;
      ++p;
      continue;
    }
    auto d = uni::decode(text, p);
    if (!uni::is_white_space(d.code_point)) break;
    p += d.length;
  }
  return trim_unicode_end(text.substr(p));
}

}  // namespace velto_readers::commonmark::scan

namespace velto_readers::commonmark::scan {
namespace {

bool is_space_tab(char c) { return c == ' ' || c == '\t'; }

enum class TitleKind { Absent, NotTitle, Bad, Found };

struct TitleTry {
  TitleKind kind = TitleKind::Absent;
  std::string title;
  std::size_t end = 0;
};

bool is_title_opener(char c) { return c == '"' || c == '\'' || c == '('; }

TitleTry try_reference_title(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !is_title_opener(text[pos])) return {};
  char opener = text[pos];
  auto t = scan_title(text, pos);
  if (!t) return {TitleKind::NotTitle, {}, 0};
  std::size_t p = t->end;
  if (p < text.size() && text[p] != '\n' && !is_space_tab(text[p])) {
    return {opener == '(' ? TitleKind::Bad : TitleKind::NotTitle, {}, 0};
  }
  while (p < text.size() && is_space_tab(text[p])) ++p;
  if (p < text.size() && text[p] != '\n') return {TitleKind::Bad, {}, 0};
  return {TitleKind::Found, std::string(t->text), p};
}

std::optional<Scanned> scan_following_title(std::string_view text, std::size_t pos) {
  std::size_t p = pos;
  while (p < text.size() && is_space_tab(text[p])) ++p;
  if (p < text.size() && text[p] == '\n') ++p;
  while (p < text.size() && is_space_tab(text[p])) ++p;
  if (p > pos && p < text.size() && is_title_opener(text[p])) {
    if (auto t = scan_title(text, p)) {
      std::size_t q = t->end;
      while (q < text.size() && is_space_tab(text[q])) ++q;
      if (q >= text.size() || text[q] == '\n') return Scanned{t->text, q};
    }
  }
  p = pos;
  while (p < text.size() && is_space_tab(text[p])) ++p;
  if (p >= text.size() || text[p] == '\n') return Scanned{{}, p};
  return std::nullopt;
}

// Markdown-mode destination: may hold spaces, ends at the line's end or at
// a title.  Answers the destination, and a title when one ended it.
struct GreedyDest {
  std::string dest;
  std::size_t end = 0;
  std::optional<TitleTry> title;
};

std::optional<GreedyDest> scan_greedy_destination(std::string_view text, std::size_t pos) {
  GreedyDest out;
  TitleTry first = try_reference_title(text, pos);
  if (first.kind == TitleKind::Found) {
    out.end = first.end;
    out.title = std::move(first);
    return out;
  }
  if (first.kind == TitleKind::Bad) return std::nullopt;
  int depth = 0;
  std::size_t p = pos;
  while (p < text.size() && text[p] != '\n') {
    char c = text[p];
    if (is_space_tab(c)) {
      std::size_t q = p;
      while (q < text.size() && is_space_tab(text[q])) ++q;
      if (q >= text.size() || text[q] == '\n') break;
      if (depth == 0) {
        TitleTry t = try_reference_title(text, q);
        if (t.kind == TitleKind::Found) {
          out.end = t.end;
          out.title = std::move(t);
          return out;
        }
        if (t.kind == TitleKind::Bad) return std::nullopt;
      }
      out.dest.push_back(' ');
      p = q;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == '\\' && p + 1 < text.size()) {
      char n = text[p + 1];
      if (is_space_tab(n)) {
        out.dest.push_back(' ');
        p += 2;
        continue;
      }
      if (is_ascii_punctuation(n)) {
        out.dest.append(text.substr(p, 2));
        p += 2;
        continue;
      }
    }
    out.dest.push_back(c);
    ++p;
  }
  out.end = p;
  while (out.end > pos && is_space_tab(text[out.end - 1])) --out.end;
  return out;
}

}  // namespace

std::optional<Scanned> scan_destination(std::string_view text, std::size_t pos) {
  if (pos < text.size() && text[pos] == '<') {
    std::size_t p = pos + 1;
    while (p < text.size()) {
      char c = text[p];
      if (c == '\\' && p + 1 < text.size()) {
        p += 2;
        continue;
      }
      if (c == '>') return Scanned{text.substr(pos + 1, p - pos - 1), p + 1};
      if (c == '<' || c == '\n') return std::nullopt;
      ++p;
    }
    return std::nullopt;
  }
  int depth = 0;
  std::size_t p = pos;
  while (p < text.size()) {
    auto c = static_cast<unsigned char>(text[p]);
    if (c <= 0x20 || c == 0x7F) break;
    if (c == 0xC2 && p + 1 < text.size()) {
      auto n = static_cast<unsigned char>(text[p + 1]);
      if (n >= 0x80 && n <= 0x9F) break;
    }
    if (c == '\\' && p + 1 < text.size() && is_ascii_punctuation(text[p + 1])) {
      p += 2;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    ++p;
  }
  if (depth != 0) return std::nullopt;
  return Scanned{text.substr(pos, p - pos), p};
}

std::optional<Scanned> scan_title(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !is_title_opener(text[pos])) return std::nullopt;
  char close = text[pos] == '(' ? ')' : text[pos];
  for (std::size_t p = pos + 1; p < text.size(); ++p) {
    if (text[p] == '\\' && p + 1 < text.size()) {
      ++p;
      continue;
    }
    if (text[p] == close) return Scanned{text.substr(pos + 1, p - pos - 1), p + 1};
  }
  return std::nullopt;
}

std::optional<ReferenceDefinition> parse_link_reference_definition(std::string_view text,
                                                                    bool greedy) {
  std::size_t p = 0;
  while (p < 3 && p < text.size() && text[p] == ' ') ++p;
  if (p >= text.size() || text[p] != '[') return std::nullopt;
  std::size_t label_start = ++p;
  for (;; ++p) {
    if (p >= text.size() || text[p] == '[') return std::nullopt;
    if (text[p] == '\\' && p + 1 < text.size()) {
      ++p;
      continue;
    }
    if (text[p] == ']') break;
  }
  std::string_view label = text.substr(label_start, p - label_start);
  ++p;
  if (p >= text.size() || text[p] != ':') return std::nullopt;
  ++p;
  bool newline = false;
  while (p < text.size() && (is_space_tab(text[p]) || text[p] == '\n')) {
    if (text[p] == '\n') {
      if (newline) return std::nullopt;
      newline = true;
    }
    ++p;
  }
  std::string dest;
  std::string title;
  std::size_t end = 0;
  bool have_title = false;
  if (greedy && (p >= text.size() || text[p] != '<')) {
    auto d = scan_greedy_destination(text, p);
    if (!d) return std::nullopt;
    dest = std::move(d->dest);
    end = d->end;
    if (d->title) {
      title = std::move(d->title->title);
      have_title = true;
    }
  } else {
    auto d = scan_destination(text, p);
    if (!d || (d->text.empty() && (p >= text.size() || text[p] != '<'))) return std::nullopt;
    dest = std::string(d->text);
    end = d->end;
  }
  if (!have_title) {
    auto t = scan_following_title(text, end);
    if (!t) return std::nullopt;
    // A label followed by nothing, neither destination nor title (its
    // paragraph ends there), defines nothing, as when a blank line follows.
    const bool bracketed = p < text.size() && text[p] == '<';
    const std::string_view after = text.substr(end, t->end - end);
    if (greedy && !bracketed && dest.empty() &&
        after.find_first_not_of(" \t\n") == std::string_view::npos)
      return std::nullopt;
    title = std::string(t->text);
    end = t->end;
  }
  std::string key = normalize_label(label);
  if (key.empty()) return std::nullopt;
  if (end < text.size() && text[end] == '\n') ++end;
  return ReferenceDefinition{std::move(key), unescape_string(dest), unescape_string(title),
                             text.substr(end)};
}

std::optional<std::string_view> parse_abbreviation_definition(std::string_view text) {
  if (!text.starts_with("*[")) return std::nullopt;
  int depth = 1;
  std::size_t p = 2;
  for (; p < text.size(); ++p) {
    char c = text[p];
    if (c == '\n') return std::nullopt;
    if (c == '[') ++depth;
    if (c == ']' && --depth == 0) break;
  }
  if (p + 1 >= text.size() || text[p + 1] != ':') return std::nullopt;
  std::size_t eol = text.find('\n', p);
  return eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
}

}  // namespace velto_readers::commonmark::scan
