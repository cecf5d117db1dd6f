/*
 * Recognises the markers that can open or close a block at a cursor's place in a line, and moves
 * the cursor over text while keeping its column in step with tab stops of four. `position` counts
 * bytes and `column` counts columns, so the two must change together. The const tests only look
 * ahead at the remaining text; the fence and footnote readers also consume their marker, and leave
 * the cursor where it was when they fail. List markers are put together from the enumerator and
 * label parsers, which work on plain text and an offset.
 */
#include "velto-readers/src/commonmark/cursor.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::cursor {
namespace {

constexpr std::uint8_t kExample = 1, kDecimal = 2, kLowerRoman = 3, kUpperRoman = 4,
                       kLowerAlpha = 5, kUpperAlpha = 6;

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Setting bit 0x20 folds upper case to lower; 0 means the character is no roman digit.
int roman_digit(char c) {
  switch (c | 0x20) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
  }
}

// Canonical roman numeral of 1..3999, or nothing.
std::optional<std::uint32_t> roman_strict(std::string_view s) {
  // The longest canonical numeral in range is 3888, "mmmdccclxxxviii", with 15 letters.
  if (s.empty() || s.size() > 15) return std::nullopt;
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int v = roman_digit(s[i]);
    if (v == 0) return std::nullopt;
    int next = i + 1 < s.size() ? roman_digit(s[i + 1]) : 0;
    // A smaller digit before a larger one is subtracted and both are used up: "xiv" adds 10, then
    // 5 - 1, for 14.
    if (next > v) {
      total += static_cast<std::uint32_t>(next - v);
      ++i;
    } else {
      total += static_cast<std::uint32_t>(v);
    }
  }
  if (total == 0 || total > 3999) return std::nullopt;
  // Canonical when writing the value back gives the same letters.
  static constexpr std::array<std::pair<int, std::string_view>, 13> kTable{{
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}}};
  // The sum above accepts malformed numerals: "iix" adds 1 and then 9 for 10, but 10 is written
  // back as "x", so it is refused.
  std::string canon;
  int rest = static_cast<int>(total);
  for (auto [value, letters] : kTable) {
    while (rest >= value) {
      canon += letters;
      rest -= value;
    }
  }
  if (canon.size() != s.size()) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((s[i] | 0x20) != canon[i]) return std::nullopt;
  }
  return total;
}

bool space_or_end(std::string_view line, std::size_t pos) {
  return pos >= line.size() || is_space_or_tab(line[pos]);
}

// Eight bytes at a time: a tab makes its byte of `x ^ tabs` zero, and the
// test below sets a top bit only where some byte is zero.
bool holds_tab(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::size_t p = 0;
  for (; p + 8 <= s.size(); p += 8) {
    std::uint64_t x;
    // Copying the bytes avoids a misaligned read, as the position may be any byte of the line.
    std::memcpy(&x, s.data() + p, 8);
    x ^= '\t' * kOnes;
    if (((x - kOnes) & ~x & (0x80 * kOnes)) != 0) return true;
  }
  for (; p < s.size(); ++p)
    if (s[p] == '\t') return true;
  return false;
}

}  // namespace

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (!is_space_or_tab(c)) return false;
  }
  return true;
}

// Moves by bytes, not by decoded characters, and stops at the end of the line.
void Cursor::advance_chars(std::size_t n) {
  // Past a stretch without tabs the column moves one per byte, so a long
  // one (the rest of a heading's line) is skipped in one step.
  if (n > 16 && position < line.size()) {
    const std::size_t step = std::min(n, line.size() - position);
    if (!holds_tab(std::string_view(line.data() + position, step))) {
      column += static_cast<unsigned>(step);
      position += step;
      return;
    }
  }
  while (n-- > 0 && position < line.size()) {
    // A tab moves to the next multiple of four: from column 5 to 8, and from column 4 also to 8.
    column = line[position] == '\t' ? (column / 4 + 1) * 4 : column + 1;
    ++position;
  }
}

// Passes spaces and tabs until `n` columns are covered or other text begins. A tab is taken whole,
// so the column can end beyond the target: asked for 2 columns at column 0, a tab leads to column
// 4.
void Cursor::skip_columns(unsigned n) {
  const unsigned target = column + n;
  while (column < target && position < line.size()) {
    const char ch = line[position];
    if (ch == ' ') {
      ++column;
    } else if (ch == '\t') {
      column = (column / 4 + 1) * 4;
    } else {
      break;
    }
    ++position;
  }
}

// Subtracting `column` makes the target exactly the largest unsigned value; passing the maximum
// itself would wrap around once the column is above 0.
void Cursor::skip_whitespace() { skip_columns(std::numeric_limits<unsigned>::max() - column); }

void Cursor::advance_columns() { skip_columns(4); }

// Measures from the current column, so the same tab counts for 4 at column 0 but for 2 at column
// 2.
unsigned Cursor::measure_indent() const {
  unsigned col = column;
  for (std::size_t p = position; p < line.size() && is_space_or_tab(line[p]); ++p) {
    col = line[p] == '\t' ? (col / 4 + 1) * 4 : col + 1;
  }
  return col - column;
}


bool Cursor::is_blank() const { return cursor::is_blank(remaining()); }

bool Cursor::thematic_break() const {
  char mark = 0;
  int count = 0;
  for (char c : remaining()) {
    if (is_space_or_tab(c)) continue;
    if (c != '*' && c != '-' && c != '_') return false;
    // The marks must all be the same character, though spaces and tabs may stand between them: "*
    // * *" passes and "*-*" does not.
    if (mark != 0 && c != mark) return false;
    mark = c;
    ++count;
  }
  return count >= 3;
}

// Gives the heading level, 1 for '=' and 2 for '-'. A single mark is enough, but the run must be
// unbroken: "= =" fails because only blanks may follow it.
std::optional<int> Cursor::setext_underline() const {
  std::string_view r = remaining();
  std::size_t p = 0;
  while (p < r.size() && r[p] == ' ') ++p;
  if (p >= r.size() || (r[p] != '=' && r[p] != '-')) return std::nullopt;
  char mark = r[p];
  while (p < r.size() && r[p] == mark) ++p;
  if (!cursor::is_blank(r.substr(p))) return std::nullopt;
  return mark == '=' ? 1 : 2;
}

// On success the cursor stays just after the fence run, with the info string still ahead of it.
std::optional<FenceStart> Cursor::fenced_code_start() {
  char ch = peek();
  if (ch != '`' && ch != '~') return std::nullopt;
  std::size_t start = position;
  unsigned start_column = column;
  std::size_t run = 0;
  while (peek() == ch) {
    advance_chars(1);
    ++run;
  }
  std::string_view info = remaining();
  // A backtick in the info string rules out a backtick fence, so a line such as "``` a ```" can
  // remain inline code; a tilde fence has no such limit.
  if (run < 3 || (ch == '`' && info.find('`') != std::string_view::npos)) {
    position = start;
    column = start_column;
    return std::nullopt;
  }
  return FenceStart{scan::unescape_string(scan::trim_ascii(info)), run, indent, ch};
}

// The closing run may be longer than `min_length`, but only blanks may follow, so a fence with an
// info string never closes a block.
bool Cursor::is_closing_fence(char ch, std::size_t min_length) const {
  std::string_view r = remaining();
  std::size_t p = 0;
  while (p < r.size() && r[p] == ' ') ++p;
  std::size_t run = 0;
  while (p < r.size() && r[p] == ch) {
    ++p;
    ++run;
  }
  return run >= min_length && cursor::is_blank(r.substr(p));
}

std::optional<std::string> Cursor::footnote_def_marker() {
  std::string_view r = remaining();
  if (r.size() < 2 || r[0] != '[' || r[1] != '^') return std::nullopt;
  std::size_t close = r.find(']', 2);
  // The search starts after "[^", so a bracket found at 2 means an empty label.
  if (close == std::string_view::npos || close == 2) return std::nullopt;
  std::string_view label = r.substr(2, close - 2);
  if (label.find('[') != std::string_view::npos) return std::nullopt;
  if (close + 1 >= r.size() || r[close + 1] != ':') return std::nullopt;
  // Consumes the marker through its colon: in "[^a]:" the bracket is at 3, so 5 bytes are passed.
  advance_chars(close + 2);
  return std::string(label);
}

DefinitionMarker Cursor::definition_marker_at() const {
  char c = peek();
  if (c != ':' && c != '~') return DefinitionMarker::None;
  std::string_view after = remaining().substr(1);
  // This test also catches empty text, which the read of `after[0]` below relies on.
  if (cursor::is_blank(after)) return DefinitionMarker::BlankRest;
  if (!is_space_or_tab(after[0])) return DefinitionMarker::None;
  return DefinitionMarker::WithText;
}

// Reads the number, letter or roman numeral at `pos` without its delimiter, which is left for the
// caller to check.
std::optional<EnumBody> parse_enum_body(std::string_view text, std::size_t pos) {
  std::size_t p = pos;
  if (p < text.size() && text[p] >= '0' && text[p] <= '9') {
    std::uint32_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      // At most nine digits are taken, so the value stays within 999999999 and cannot overflow 32
      // bits.
      if (p - pos >= 9) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(text[p] - '0');
      ++p;
    }
    return EnumBody{value, kDecimal, p - pos};
  }
  if (p >= text.size()) return std::nullopt;
  bool upper = is_upper(text[p]);
  if (!upper && !is_lower(text[p])) return std::nullopt;
  while (p < text.size() && (upper ? is_upper(text[p]) : is_lower(text[p]))) ++p;
  std::string_view body = text.substr(pos, p - pos);
  if (body.size() == 1) {
    char c = body[0];
    // A lone "i" counts as roman 1, while other single letters take their place in the alphabet:
    // "c" is 3 and "v" is 22. Longer runs must be roman numerals.
    if (c == 'i' || c == 'I') return EnumBody{1, upper ? kUpperRoman : kLowerRoman, 1};
    auto value = static_cast<std::uint32_t>((c | 0x20) - 'a' + 1);
    return EnumBody{value, upper ? kUpperAlpha : kLowerAlpha, 1};
  }
  auto value = roman_strict(body);
  if (!value) return std::nullopt;
  return EnumBody{*value, upper ? kUpperRoman : kLowerRoman, body.size()};
}

// The label may be empty, which gives a marker without a name.
std::string_view parse_example_label(std::string_view text, std::size_t pos) {
  std::size_t p = pos;
  while (p < text.size()) {
    char c = text[p];
    bool ok = is_lower(c) || is_upper(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) break;
    ++p;
  }
  return text.substr(pos, p - pos);
}

// Describes the marker at the cursor without consuming it; `width` tells how many bytes it takes.
std::optional<ListMarker> Cursor::list_marker_at(bool fancy, bool example,
                                                 bool hash_allowed) const {
  std::string_view r = remaining();
  if (r.empty()) return std::nullopt;
  ListMarker m;
  // Each accepted marker ends here, so each must be followed by a space, a tab or the end of the
  // line: "1.5" and "-x" start no list. It moves `m` out and so must be the last step.
  auto finish = [&](std::size_t width) -> std::optional<ListMarker> {
    if (!space_or_end(r, width)) return std::nullopt;
    m.width = width;
    m.rest_blank = cursor::is_blank(r.substr(width));
    return std::move(m);
  };
  auto example_marker = [&](std::size_t label_pos, bool parens) -> std::optional<ListMarker> {
    std::string_view label = parse_example_label(r, label_pos);
    std::size_t end = label_pos + label.size();
    if (end >= r.size()) return std::nullopt;
    char close = r[end];
    if (parens ? close != ')' : (close != '.' && close != ')')) return std::nullopt;
    m.style = kExample;
    m.marker_char = '@';
    // Enumerators use the same codes: 1 for a period, 2 for a closing parenthesis, 3 for a pair of
    // parentheses.
    m.delimiter = parens ? 3 : (close == '.' ? 1 : 2);
    if (!label.empty()) m.example_label = std::string(label);
    return finish(end + 1);
  };
  auto enumerator = [&](std::size_t body_pos, bool parens) -> std::optional<ListMarker> {
    auto body = parse_enum_body(r, body_pos);
    if (!body) return std::nullopt;
    std::size_t end = body_pos + body->length;
    if (end >= r.size()) return std::nullopt;
    char delim = r[end];
    m.start = body->value;
    m.style = body->style;
    // Set for every one-letter body, whether it was read as roman or as a letter.
    m.ambiguous = body->length == 1 && body->style != kDecimal;
    if (parens) {
      if (delim != ')') return std::nullopt;
      m.delimiter = 3;
      m.marker_char = '(';
      return finish(end + 1);
    }
    if (delim != '.' && delim != ')') return std::nullopt;
    m.delimiter = delim == '.' ? 1 : 2;
    m.marker_char = delim;
    bool one_capital = body->length == 1 && (body->style == kUpperAlpha || body->style == kUpperRoman);
    // "B." with nothing after it skips this test and counts as a marker, as does "B)" whatever
    // follows. A tab after the period serves as well as two spaces.
    if (delim == '.' && one_capital && !cursor::is_blank(r.substr(end + 1))) {
      // "B. Russell" is a name, not a list item; two spaces make it one.
      std::size_t a = end + 1;
      bool tab = a < r.size() && r[a] == '\t';
      bool two = a + 1 < r.size() && r[a] == ' ' && is_space_or_tab(r[a + 1]);
      if (!tab && !two) return std::nullopt;
    }
    return finish(end + 1);
  };
  char c = r[0];
  switch (c) {
    case '#':
      if (!fancy && !hash_allowed) return std::nullopt;
      if (r.size() < 2 || (r[1] != '.' && r[1] != ')')) return std::nullopt;
      m.hash = true;
      m.delimiter = r[1] == '.' ? 0 : 2;
      m.marker_char = '#';
      return finish(2);
    case '(':
      // Tested before `fancy`, so "(@)" works with example lists alone.
      if (example && r.size() > 1 && r[1] == '@') return example_marker(2, true);
      if (!fancy) return std::nullopt;
      if (r.size() > 2 && r[1] == '#' && r[2] == ')') {
        m.hash = true;
        m.delimiter = 3;
        m.marker_char = '(';
        return finish(3);
      }
      return enumerator(1, true);
    case '*':
    case '+':
    case '-':
      // A line like "- - -" would also read as a bullet, so the thematic break is ruled out first.
      if (thematic_break()) return std::nullopt;
      m.is_bullet = true;
      m.marker_char = c;
      return finish(1);
    case '@':
      if (!example) return std::nullopt;
      return example_marker(1, false);
    default:
      // Decimal markers need no option, while a letter or roman numeral needs `fancy`.
      if (c >= '0' && c <= '9') return enumerator(0, false);
      if ((is_lower(c) || is_upper(c)) && fancy) return enumerator(0, false);
      return std::nullopt;
  }
}

}  // namespace velto_readers::commonmark::cursor
