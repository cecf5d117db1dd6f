#include "velto-readers/src/commonmark/scan.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/huge_mapping.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::scan {
namespace uni = velto_ast::unicode;

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

namespace {

// The first tab, carriage return or byte of 0x80 or more at or after `p`,
// or the end.  A byte of `zero_bytes(v)` has its top bit set where `v`'s is
// zero; other top bits set are only ever above the first zero byte.  Tab
// (0x09) and CR (0x0D) differ only in 0x04, and no other byte becomes 0x09
// with that bit cleared, so one test finds both.
std::size_t next_tab_cr_or_non_ascii(std::string_view s, std::size_t p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kTops; };
  if constexpr (std::endian::native == std::endian::little) {
    auto hits = [&](std::size_t at) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + at, 8);
      return (x & kTops) | zero_bytes((x & (0xFB * kOnes)) ^ ('\t' * kOnes));
    };
    // Sixteen bytes a step: runs between tabs are tens of bytes long.
    for (; p + 16 <= s.size(); p += 16) {
      const std::uint64_t low = hits(p), high = hits(p + 8);
      if ((low | high) == 0) continue;
      return low != 0 ? p + static_cast<std::size_t>(std::countr_zero(low)) / 8
                      : p + 8 + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
    for (; p + 8 <= s.size(); p += 8) {
      const std::uint64_t hit = hits(p);
      if (hit != 0) return p + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  for (; p < s.size(); ++p) {
    const auto b = static_cast<unsigned char>(s[p]);
    if (b >= 0x80 || b == '\t' || b == '\r') return p;
  }
  return p;
}

// Where `split_lines` puts each line: a view of the text.
struct LineViews {
  static constexpr bool kTabs = false;
  std::string_view* out;
  void take(const char* line, std::size_t size, bool /*tab*/) {
    *out++ = std::string_view(line, size);
  }
};

// The same, but a line holding a tab is expanded into the room from `o` to
// `stop`, made large enough for every such line, and its view is of that.
struct ExpandedLines {
  static constexpr bool kTabs = true;
  std::string_view* out;
  char* o;
  char* stop;
  std::size_t growth = 0;  // bytes the expansion added
  bool in_run = false;     // the line before was expanded too
  void take(const char* line, std::size_t size, bool tab) {
    // A blank line after one expanded is copied as well, so that a code
    // block's view of its lines runs on across it.
    if (!tab && !(in_run && std::all_of(line, line + size, [](char c) { return c == ' '; }))) {
      *out++ = std::string_view(line, size);
      in_run = false;
      return;
    }
    // A run of such lines starts after a line feed of its own, so that a
    // line lies just after another one there only where it does in the text.
    if (!in_run) *o++ = '\n';
    in_run = true;
    const std::string_view text(line, size);
    std::size_t p = 0, column = 0;
    char* const from = o;
    o = expand_tabs(text, p, column, o, stop);
    const auto written = static_cast<std::size_t>(o - from);
    *out++ = std::string_view(from, written);
    growth += written - size;
    *o++ = '\n';
  }
};

#if defined(__SSE2__)
__m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One bit per byte of the sixteen at `p` that is `c` (a `_mm_set1_epi8`).
unsigned bytes_of(const char* p, __m128i c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), c)));
}

// The line feeds of a text plus one (its line count, a final line feed
// aside), and with `kTabs` its tabs.  Counted first, so the list is
// allocated once rather than moved (and its fresh pages touched again) at
// every doubling: each byte lane counts over four stretches a step, for up
// to 63 steps (at most 252), then the lanes are summed.
template <bool kTabs>
std::pair<std::size_t, std::size_t> count_lines(std::string_view text) {
  const char* const s = text.data();
  const std::size_t n = text.size();
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  auto sum = [](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  };
  // Each byte lane's count of `c` in the four stretches, less one per hit.
  auto in_four = [](const __m128i* x, __m128i c) {
    const __m128i a = _mm_add_epi8(_mm_cmpeq_epi8(x[0], c), _mm_cmpeq_epi8(x[1], c));
    const __m128i b = _mm_add_epi8(_mm_cmpeq_epi8(x[2], c), _mm_cmpeq_epi8(x[3], c));
    return _mm_add_epi8(a, b);
  };
  std::size_t count = 1, tabs = 0;
  std::size_t i = 0;
  while (i + 16 <= n) {
    __m128i lanes = _mm_setzero_si128();
    __m128i tab_lanes = _mm_setzero_si128();
    for (int k = 0; k < 63 && i + 64 <= n; ++k, i += 64) {
      const __m128i x[4] = {load16(s + i), load16(s + i + 16), load16(s + i + 32),
                            load16(s + i + 48)};
      lanes = _mm_sub_epi8(lanes, in_four(x, feed));
      if constexpr (kTabs) tab_lanes = _mm_sub_epi8(tab_lanes, in_four(x, tab));
    }
    if (i + 64 > n) {
      for (; i + 16 <= n; i += 16) {
        const __m128i x = load16(s + i);
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(x, feed));
        if constexpr (kTabs) tab_lanes = _mm_sub_epi8(tab_lanes, _mm_cmpeq_epi8(x, tab));
      }
    }
    count += sum(lanes);
    if constexpr (kTabs) tabs += sum(tab_lanes);
  }
  for (; i < n; ++i) {
    count += s[i] == '\n';
    if constexpr (kTabs) tabs += s[i] == '\t';
  }
  return {count, tabs};
}

// Hands each line of the text to `sink`, with whether it holds a tab (with
// `Sink::kTabs` only; false otherwise).  Sixty-four bytes a step, their
// line feeds one bit each: a long line costs a test per step, a short one a
// few instructions more.  A tab's bit counts for the line it lies in: the
// bits below a line feed are that line's, those left after the step's last
// line feed the next line's.
template <class Sink>
void take_lines(std::string_view text, Sink& sink) {
  const char* const s = text.data();
  const std::size_t n = text.size();
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  auto bits64 = [&](std::size_t at, __m128i c) {
    return std::uint64_t{bytes_of(s + at, c)} | std::uint64_t{bytes_of(s + at + 16, c)} << 16 |
           std::uint64_t{bytes_of(s + at + 32, c)} << 32 |
           std::uint64_t{bytes_of(s + at + 48, c)} << 48;
  };
  std::size_t start = 0;
  bool tabbed = false;  // the line being read holds a tab before the step
  auto lines_of = [&](std::size_t at, std::uint64_t m, std::uint64_t t) {
    for (; m != 0; m &= m - 1) {
      const auto bit = static_cast<unsigned>(std::countr_zero(m));
      const std::size_t end = at + bit;
      if constexpr (Sink::kTabs) {
        const std::uint64_t below = (std::uint64_t{1} << bit) - 1;
        sink.take(s + start, end - start, tabbed || (t & below) != 0);
        t &= ~below;
        tabbed = false;
      } else {
        sink.take(s + start, end - start, false);
      }
      start = end + 1;
    }
    if constexpr (Sink::kTabs) tabbed = tabbed || t != 0;
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t t = 0;
    if constexpr (Sink::kTabs) t = bits64(i, tab);
    lines_of(i, bits64(i, feed), t);
  }
  for (; i + 16 <= n; i += 16) {
    std::uint64_t t = 0;
    if constexpr (Sink::kTabs) t = bytes_of(s + i, tab);
    lines_of(i, bytes_of(s + i, feed), t);
  }
  for (; i < n; ++i) {
    if (s[i] == '\n') {
      sink.take(s + start, i - start, tabbed);
      tabbed = false;
      start = i + 1;
    } else if (Sink::kTabs && s[i] == '\t') {
      tabbed = true;
    }
  }
  if (start < n) sink.take(s + start, n - start, tabbed);
}
#else
template <bool kTabs>
std::pair<std::size_t, std::size_t> count_lines(std::string_view text) {
  return {static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1,
          kTabs ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t')) : 0};
}

template <class Sink>
void take_lines(std::string_view text, Sink& sink) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    sink.take(line.data(), line.size(), Sink::kTabs && line.find('\t') != std::string_view::npos);
    start = end + 1;
  }
}
#endif

}  // namespace

char* expand_tabs(std::string_view text, std::size_t& at_in, std::size_t& column_in, char* o,
                  char* stop) {
  // Kept in registers: the stores below may alias anything a reference
  // reaches.
  std::size_t p = at_in, column = column_in;
  // ASCII other than tab and CR is copied in runs, found eight bytes at a
  // time; the column after a run is counted from its last line feed.  The
  // rest goes one character at a time.
  while (p < text.size()) {
    bool at_special = false;
#if defined(__SSE2__)
    // Sixteen bytes a step, stored whole and kept up to the first tab, CR or
    // non-ASCII byte among them (the bytes after it are written over next);
    // the column is counted from the step's last line feed before that byte.
    // Twenty bytes of room: the store, and the four kept past a run.
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i feed = _mm_set1_epi8('\n');
    while (text.size() - p >= 16 && static_cast<std::size_t>(stop - o) >= 20) {
      const __m128i x = load16(text.data() + p);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
      const auto special = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(x, _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, cr)))));
      const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed)));
      const auto k = static_cast<unsigned>(special != 0 ? std::countr_zero(special) : 16);
      const unsigned before = feeds & ((1u << k) - 1);
      column = before != 0 ? k - static_cast<unsigned>(31 - std::countl_zero(before)) - 1
                           : column + k;
      p += k;
      o += k;
      if (k < 16) {
        at_special = true;
        break;
      }
    }
#endif
    const std::size_t at = at_special ? p : next_tab_cr_or_non_ascii(text, p);
    const std::size_t n = at - p;
    if (static_cast<std::size_t>(stop - o) < n + 4) break;
    if (n > 0) {
      const char* from = text.data() + p;
      // memrchr rather than a backward loop: a run is a line or more.
      const void* feed = memrchr(from, '\n', n);
      column = feed == nullptr
                   ? column + n
                   : n - static_cast<std::size_t>(static_cast<const char*>(feed) - from) - 1;
      std::memcpy(o, from, n);
      o += n;
      p = at;
    }
    if (p == text.size()) break;
    const auto b = static_cast<unsigned char>(text[p]);
    if (b == '\t') {
      const std::size_t spaces = 4 - column % 4;
      std::memcpy(o, "    ", 4);  // the bytes past `spaces` are written over next
      o += spaces;
      column += spaces;
      ++p;
    } else if (b == '\r') {
      *o++ = '\n';
      column = 0;
      p += (p + 1 < text.size() && text[p + 1] == '\n') ? 2 : 1;
    } else {
      // One column per character, whatever its byte length.
      const std::size_t len = uni::decode(text, p).length;
      std::memcpy(o, text.data() + p, len);
      o += len;
      ++column;
      p += len;
    }
  }
  at_in = p;
  column_in = column;
  return o;
}

namespace {

template <class List>
List views_of_lines(std::string_view text) {
  List lines(count_lines<false>(text).first);
  // Written through a pointer into the list made at its full size: the list
  // never grows here.
  LineViews sink{lines.data()};
  take_lines(text, sink);
  lines.resize(static_cast<std::size_t>(sink.out - lines.data()));
  return lines;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  return views_of_lines<std::vector<std::string_view>>(text);
}

LineList split_document_lines(std::string_view text) { return views_of_lines<LineList>(text); }

std::string expand_tabs(std::string_view text) {
  // Written in place into room for the rest of the text and an eighth
  // more, made without filling it; only a text denser in tabs than that
  // takes another round, with at least twice the room (a tab writes at
  // most four bytes where it stood as one, so there are few).
  std::string out;
  std::size_t column = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t left = text.size() - p;
    const std::size_t written = out.size();
    const std::size_t size = std::max(written + left + left / 8 + 8, 2 * written);
    out.resize_and_overwrite(size, [&](char* d, std::size_t room) {
      if (written == 0) velto_ast::huge_mapping::advise(d, room);
      return static_cast<std::size_t>(expand_tabs(text, p, column, d + written, d + room) - d);
    });
  }
  return out;
}

LineList split_lines(std::string_view text, std::string& expanded, std::size_t& length) {
  // Where most lines hold a tab (as far as the first 64 KiB tell), lines
  // left in place would save little: the text is expanded whole, and its
  // lines are views of that.
  const std::string_view sample = text.substr(0, std::size_t{64} << 10);
  if (const auto [in_sample, tabbed] = count_lines<true>(sample); 2 * tabbed >= in_sample) {
    expanded = expand_tabs(text);
    length = expanded.size();
    if (!expanded.ends_with('\n')) expanded.push_back('\n');
    return split_document_lines(std::string_view(expanded).substr(0, length));
  }
  const auto [count, tabs] = count_lines<true>(text);
  LineList lines(count);
  // Room for every line (a tab adds at most three bytes), its line feed and
  // the one before it, and one more at the end, and the twenty bytes
  // `expand_tabs` keeps free; made without filling it, so the room no line
  // takes is never touched.  The room stays where it is made: views of it
  // are taken as it is filled.
  const std::size_t room = text.size() + 4 * tabs + 22;
  ExpandedLines sink{lines.data(), nullptr, nullptr};
  expanded.resize_and_overwrite(room, [&](char* d, std::size_t) {
    sink.o = d;
    sink.stop = d + room;
    take_lines(text, sink);
    if (sink.o != d) *sink.o++ = '\n';
    return static_cast<std::size_t>(sink.o - d);
  });
  lines.resize(static_cast<std::size_t>(sink.out - lines.data()));
  length = text.size() + sink.growth;
  return lines;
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
  // Markdown mode only: CommonMark mode reads titles with `scan_following_title`.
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

std::optional<Scanned> scan_following_title(std::string_view text, std::size_t pos, bool commonmark) {
  std::size_t p = pos;
  while (p < text.size() && is_space_tab(text[p])) ++p;
  if (p < text.size() && text[p] == '\n') ++p;
  while (p < text.size() && is_space_tab(text[p])) ++p;
  if (p > pos && p < text.size() && is_title_opener(text[p])) {
    if (auto t = scan_title(text, p, commonmark)) {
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

// Markdown-mode destination: may hold spaces (unless `spaces` is false,
// when white space ends it and only a title may follow), ends at the
// line's end or at a title.  Answers the destination, and a title when one
// ended it.
struct GreedyDest {
  std::string dest;
  std::size_t end = 0;
  std::optional<TitleTry> title;
};

std::optional<GreedyDest> scan_greedy_destination(std::string_view text, std::size_t pos,
                                                   bool spaces) {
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
      if (depth == 0 || !spaces) {
        TitleTry t = try_reference_title(text, q);
        if (t.kind == TitleKind::Found) {
          out.end = t.end;
          out.title = std::move(t);
          return out;
        }
        if (t.kind == TitleKind::Bad || !spaces) return std::nullopt;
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

std::optional<Scanned> scan_title(std::string_view text, std::size_t pos, bool commonmark) {
  if (pos >= text.size() || !is_title_opener(text[pos])) return std::nullopt;
  const bool parens = text[pos] == '(';
  char close = parens ? ')' : text[pos];
  for (std::size_t p = pos + 1; p < text.size(); ++p) {
    if (text[p] == '\\' && p + 1 < text.size()) {
      ++p;
      continue;
    }
    if (text[p] == close) return Scanned{text.substr(pos + 1, p - pos - 1), p + 1};
    if (commonmark && parens && text[p] == '(') return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ReferenceDefinition> parse_link_reference_definition(std::string_view text,
                                                                    bool greedy, bool spaces) {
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
    auto d = scan_greedy_destination(text, p, spaces);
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
    auto t = scan_following_title(text, end, !greedy);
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
