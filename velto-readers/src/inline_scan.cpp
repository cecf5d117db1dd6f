/*
 * Finds where TeX math ends, given the index of its opening delimiter, and returns the math text
 * with the index to resume from, or nothing when the rules reject it. The public functions wrap
 * the text in `CharText` or `ByteText` and run one shared template, so a rule changed there
 * changes for both families. Indices are in the wrapper's own units, while the returned text is
 * UTF-8 either way. Nothing is kept between calls except the memo a caller may pass for inline
 * math.
 */
#include "velto-readers/src/inline_scan.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::inline_scan {
namespace {

namespace uc = velto_ast::unicode;

// Character access shared by the two families: `at` gives the character at
// an index and its length in index units, `before` the character ending at
// an index.
struct CharText {
  std::u32string_view s;
  std::size_t size() const { return s.size(); }
  uc::Decoded at(std::size_t i) const { return {s[i], 1}; }
  char32_t before(std::size_t i) const { return s[i - 1]; }
  bool is(std::size_t i, char32_t c) const { return i < s.size() && s[i] == c; }
  std::string slice(std::size_t a, std::size_t b) const {
    std::string out;
    for (std::size_t i = a; i < b; ++i) uc::append_utf8(out, s[i]);
    return out;
  }
};

// `is` compares a single byte, so `c` must be ASCII. The delimiters all are, and every byte of a
// multi-byte UTF-8 character is 0x80 or above, so a match cannot fall inside a character.
struct ByteText {
  std::string_view s;
  std::size_t size() const { return s.size(); }
  uc::Decoded at(std::size_t i) const { return uc::decode(s, i); }
  char32_t before(std::size_t i) const { return uc::decode_before(s, i).code_point; }
  bool is(std::size_t i, char32_t c) const {
    return i < s.size() && static_cast<unsigned char>(s[i]) == c;
  }
  std::string slice(std::size_t a, std::size_t b) const { return std::string(s.substr(a, b - a)); }
};

// The first dollar from `start` on that no backslash escapes; npos if none.
template <class T>
std::size_t first_dollar(const T& t, std::size_t start) {
  for (std::size_t j = start; j < t.size();) {
    if (t.is(j, U'\\')) {
      // Steps over the backslash and the whole character after it: in "a\$b$" the search from 0
      // passes index 2 and returns 4. A backslash at the very end just ends the loop.
      j += 1;
      if (j < t.size()) j += t.at(j).length;
      continue;
    }
    if (t.is(j, U'$')) return j;
    j += t.at(j).length;
  }
  return std::string_view::npos;
}

template <class T>
std::optional<MathSpan> inline_math(const T& t, std::size_t i, DollarMemo* memo = nullptr) {
  std::size_t start = i + 1;
  if (start >= t.size() || uc::is_white_space(t.at(start).code_point)) return std::nullopt;
  std::size_t j;
  // A failed search is reused too: `dollar` is then npos, no start lies past it, and later openers
  // fail at once instead of each scanning to the end.
  if (memo && memo->from != std::string_view::npos && start > memo->from && start <= memo->dollar) {
    j = memo->dollar;
  } else {
    j = first_dollar(t, start);
    if (memo) *memo = DollarMemo{start, j};
  }
  if (j == std::string_view::npos) return std::nullopt;
  // The first dollar decides; a later one is never looked for.
  if (j == start) return MathSpan{"", j + 1};
  if (uc::is_white_space(t.before(j))) return std::nullopt;
  // A digit right after the closing dollar rejects the span, so "$5-$10" stays text: the dollar at
  // 3 is followed by "1".
  if (j + 1 < t.size()) {
    char32_t n = t.at(j + 1).code_point;
    if (n >= U'0' && n <= U'9') return std::nullopt;
  }
  return MathSpan{t.slice(start, j), j + 1};
}

// Takes the first two adjacent dollars after the opening pair, whatever backslashes or white space
// surround them. "$$a$$" gives "a" with end 5, and "$$$$" gives an empty text with end 4.
template <class T>
std::optional<MathSpan> display_math(const T& t, std::size_t i) {
  std::size_t start = i + 2;
  for (std::size_t j = start; j + 1 < t.size(); ++j) {
    if (t.is(j, U'$') && t.is(j + 1, U'$')) return MathSpan{t.slice(start, j), j + 2};
  }
  return std::nullopt;
}

template <class T>
std::optional<BackslashMath> backslash_math(const T& t, std::size_t i, std::size_t k) {
  // `i` is the first of the `k` backslashes, so the bracket must stand right after them; the
  // closer needs the same count.
  std::size_t open = i + k;
  if (k == 0 || open >= t.size()) return std::nullopt;
  bool display = false;
  if (t.is(open, U'[')) {
    display = true;
  } else if (!t.is(open, U'(')) {
    return std::nullopt;
  }
  const char32_t close = display ? U']' : U')';
  const std::size_t start = open + 1;
  std::size_t content_end = 0;
  std::size_t after = 0;
  bool found = false;
  if (k == 1) {
    // With one backslash, escapes are stepped over in pairs, so the second backslash of "\\)"
    // cannot begin a closer.
    for (std::size_t j = start; j < t.size();) {
      if (t.is(j, U'\\')) {
        if (t.is(j + 1, close)) {
          content_end = j, after = j + 2, found = true;
          break;
        }
        j += 1;
        if (j < t.size()) j += t.at(j).length;
        continue;
      }
      j += t.at(j).length;
    }
  } else {
    // With more, pairs mean nothing and the first `k` backslashes followed by the bracket close.
    // In "\\(a\\\)" with k = 2 that match starts at 5, so the text is "a\" and the end is 8.
    for (std::size_t j = start; j + k < t.size() && !found; ++j) {
      bool match = t.is(j + k, close);
      for (std::size_t b = 0; b < k && match; ++b) match = t.is(j + b, U'\\');
      if (match) content_end = j, after = j + k + 1, found = true;
    }
  }
  // Only a body with no characters is refused; "\( \)" passes and is trimmed to an empty text.
  if (!found || content_end == start) return std::nullopt;
  std::string body = t.slice(start, content_end);
  if (!display) {
    // Trim Unicode white space at both ends of the UTF-8 text.
    std::size_t a = 0, b = body.size();
    while (a < b) {
      uc::Decoded d = uc::decode(body, a);
      if (!uc::is_white_space(d.code_point)) break;
      a += d.length;
    }
    while (b > a) {
      uc::Decoded d = uc::decode_before(body, b);
      if (d.length > b - a || !uc::is_white_space(d.code_point)) break;
      b -= d.length;
    }
    body = body.substr(a, b - a);
  }
  return BackslashMath{std::move(body), after, display};
}

}  // namespace

std::optional<MathSpan> scan_inline_math(std::u32string_view text, std::size_t dollar) {
  return inline_math(CharText{text}, dollar);
}
std::optional<MathSpan> scan_display_math(std::u32string_view text, std::size_t dollars) {
  return display_math(CharText{text}, dollars);
}
std::optional<BackslashMath> scan_backslash_math(std::u32string_view text, std::size_t start,
                                                 std::size_t backslashes) {
  return backslash_math(CharText{text}, start, backslashes);
}
std::optional<MathSpan> scan_inline_math_bytes(std::string_view text, std::size_t dollar, DollarMemo* memo) {
  return inline_math(ByteText{text}, dollar, memo);
}
std::optional<MathSpan> scan_display_math_bytes(std::string_view text, std::size_t dollars) {
  return display_math(ByteText{text}, dollars);
}
std::optional<BackslashMath> scan_backslash_math_bytes(std::string_view text, std::size_t start,
                                                       std::size_t backslashes) {
  return backslash_math(ByteText{text}, start, backslashes);
}

}  // namespace velto_readers::inline_scan
