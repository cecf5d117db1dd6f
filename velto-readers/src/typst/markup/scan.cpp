// The scanning routines markup and code share: labels, slices, bracket
// matching, raw text and the entry of code expressions.
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace markup {

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || is_digit(c);
  return velto_ast::unicode::is_alphabetic(c) || velto_ast::unicode::is_numeric(c);
}

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == U' ' || velto_ast::unicode::is_white_space(c);
}

}  // namespace markup

using markup::is_letter_or_digit;

namespace {

bool is_label_char(char32_t c) {
  return is_letter_or_digit(c) || c == U'-' || c == U'.' || c == U':' || c == U'_';
}

}  // namespace

std::optional<std::string> Parser::label() {
  std::size_t i = pos + 1;
  while (i < limit() && is_label_char(chars[i])) ++i;
  if (i == pos + 1 || i >= limit() || chars[i] != U'>') return std::nullopt;
  std::string name = slice(pos + 1, i);
  pos = i + 1;
  return name;
}

bool Parser::label_end(std::size_t position) const {
  std::size_t i = position + 1;
  while (i < limit() && is_label_char(chars[i])) ++i;
  return i > position + 1 && i < limit() && chars[i] == U'>';
}

std::string Parser::slice(std::size_t start, std::size_t stop) const {
  std::size_t bound = std::min(stop, limit());
  if (start >= bound) return {};
  return to_utf8(std::u32string_view(chars).substr(start, bound - start));
}

// Bracket matching.  A scan from a position reads tokens (comments, strings,
// escapes, raw text skipped whole) and finds the close character where the
// depth falls below its start.  Scans are deterministic, so two scans that
// reach the same token start read the same tokens from there on: each pass
// records, for every token start it reaches, the group of positions that
// share that depth, and stops where it meets a token start an earlier pass
// recorded, resolving what it still waits for from that pass's groups.
// Every position is thus a token start of one pass only, and all matching
// costs linear time together.
namespace {

constexpr std::uint32_t kUnknown = UINT32_MAX;
constexpr std::uint32_t kNone = UINT32_MAX - 1;

enum class Token { Open, Close, Other };

struct Lexed {
  Token token;
  std::size_t next;
};

std::size_t skip_backtick_run(const std::u32string& s, std::size_t i) {
  std::size_t run = 0;
  while (i + run < s.size() && s[i + run] == U'`') ++run;
  std::size_t j = i + run;
  while (j < s.size()) {
    if (s[j] != U'`') {
      ++j;
      continue;
    }
    std::size_t other = 0;
    while (j + other < s.size() && s[j + other] == U'`') ++other;
    j += other;
    if (other >= run) return j;
  }
  return s.size();
}

// Whether the "//" at `i` follows "http:" or "https:" at the start of a
// word: there it belongs to a bare link rather than opening a comment.
bool after_link_scheme(const std::u32string& s, std::size_t i) {
  auto scheme_at = [&](std::u32string_view scheme) {
    if (i < scheme.size() || std::u32string_view(s).substr(i - scheme.size(), scheme.size()) != scheme) return false;
    std::size_t h = i - scheme.size();
    return h == 0 || !is_letter_or_digit(s[h - 1]);
  };
  return scheme_at(U"http:") || scheme_at(U"https:");
}

Lexed lex(const std::u32string& s, std::size_t i, char32_t open, char32_t close) {
  std::size_t n = s.size();
  char32_t c = s[i];
  char32_t next = i + 1 < n ? s[i + 1] : 0;
  if (c == U'/' && next == U'*') {
    std::size_t level = 1;
    std::size_t j = i + 2;
    while (j < n && level > 0) {
      if (s[j] == U'/' && j + 1 < n && s[j + 1] == U'*') {
        ++level;
        j += 2;
      } else if (s[j] == U'*' && j + 1 < n && s[j + 1] == U'/') {
        --level;
        j += 2;
      } else {
        ++j;
      }
    }
    return {Token::Other, j};
  }
  if (c == U'/' && next == U'/' && !after_link_scheme(s, i)) {
    std::size_t j = i + 2;
    while (j < n && s[j] != U'\n') ++j;
    return {Token::Other, j};
  }
  if (c == U'"') {
    std::size_t j = i + 1;
    while (j < n && s[j] != U'"') j += s[j] == U'\\' ? 2 : 1;
    return {Token::Other, std::min(j + 1, n)};
  }
  if (c == U'\\') return {Token::Other, std::min(i + 2, n)};
  if (c == U'`') return {Token::Other, skip_backtick_run(s, i)};
  if (c == open) return {Token::Open, i + 1};
  if (c == close) return {Token::Close, i + 1};
  return {Token::Other, i + 1};
}

struct Groups {
  std::vector<std::uint32_t> group_of;     // per position: its group, or kUnknown
  std::vector<std::uint32_t> group_close;  // per group: the close, or kNone
};

void matching_pass(const std::u32string& s, Groups& g, std::size_t start, char32_t open, char32_t close) {
  std::vector<std::uint32_t> waiting;  // open groups, innermost last
  auto new_group = [&] {
    g.group_close.push_back(kNone);
    waiting.push_back(static_cast<std::uint32_t>(g.group_close.size() - 1));
  };
  new_group();
  std::size_t i = start;
  while (i < s.size()) {
    if (g.group_of[i] != kUnknown) {
      // An earlier pass read the tokens from here: the innermost waiting
      // group closes where that pass's group at this position closes, the
      // next one where the group after that close closes, and so on.
      std::uint32_t at = static_cast<std::uint32_t>(i);
      while (!waiting.empty() && g.group_of[at] != kUnknown) {
        std::uint32_t closed_at = g.group_close[g.group_of[at]];
        g.group_close[waiting.back()] = closed_at;
        waiting.pop_back();
        if (closed_at == kNone || closed_at + 1 >= s.size()) break;
        at = closed_at + 1;
      }
      return;
    }
    g.group_of[i] = waiting.back();
    Lexed step = lex(s, i, open, close);
    if (step.token == Token::Open) {
      new_group();
    } else if (step.token == Token::Close) {
      g.group_close[waiting.back()] = static_cast<std::uint32_t>(i);
      waiting.pop_back();
      if (waiting.empty()) new_group();
    }
    i = step.next;
  }
}

}  // namespace

std::pair<bool, std::size_t> Parser::balanced(char32_t open, char32_t close) {
  BracketTable& table = open == U'[' ? square_brackets : open == U'(' ? parentheses : braces;
  std::size_t start = pos + 1;
  if (start >= limit() || chars.size() >= kNone) return {false, 0};
  if (table.built_for != chars.size() || table.group_of.empty()) {
    // Text added by evaluation invalidates the table; rebuilding it is
    // work of the evaluation budget.
    if (table.built_for != 0 && !charge(chars.size())) return {false, 0};
    table.built_for = chars.size();
    table.group_of.assign(chars.size() + 1, kUnknown);
    table.group_close.clear();
  }
  if (table.group_of[start] == kUnknown) {
    Groups groups{std::move(table.group_of), std::move(table.group_close)};
    matching_pass(chars, groups, start, open, close);
    table.group_of = std::move(groups.group_of);
    table.group_close = std::move(groups.group_close);
  }
  std::uint32_t found = table.group_close[table.group_of[start]];
  if (found == kNone || found >= limit()) return {false, 0};
  return {true, found};
}

std::pair<std::string, std::string> Parser::raw_span() {
  std::size_t n = 0;
  while (at(pos) == U'`') {
    ++pos;
    ++n;
  }
  std::string language;
  if (n >= 3) {
    char32_t c = at(pos);
    bool ascii_letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    if (!at_end() && (ascii_letter || c == U'_' || (c >= 0x80 && velto_ast::unicode::is_alphabetic(c)))) {
      std::size_t start = pos;
      while (!at_end() && (is_letter_or_digit(chars[pos]) || chars[pos] == U'-' || chars[pos] == U'_')) ++pos;
      language = slice(start, pos);
    }
    skip_spaces();
  }
  std::size_t text_start = pos;
  std::optional<std::size_t> fence;
  std::size_t i = pos;
  while (i < limit()) {
    if (chars[i] != U'`') {
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < limit() && chars[i + run] == U'`') ++run;
    if (run >= n) {
      fence = i;
      pos = i + run;
      break;
    }
    i += run;
  }
  if (!fence) pos = limit();
  std::size_t text_end = fence.value_or(limit());
  if (n < 3) return {language, slice(text_start, text_end)};

  std::size_t dedent_width = 0;
  if (fence) {
    std::size_t line_start = *fence;
    while (line_start > text_start && markup::is_space_or_tab(chars[line_start - 1])) --line_start;
    if (line_start > text_start && chars[line_start - 1] == U'\n') {
      for (std::size_t k = line_start; k < *fence; ++k) dedent_width += chars[k] == U' ' ? 1 : 2;
      text_end = line_start - 1;
    }
  }
  if (text_start < text_end && chars[text_start] == U'\n') ++text_start;
  std::string text = slice(text_start, text_end);
  if (dedent_width == 0) return {language, std::move(text)};
  std::string out;
  bool first = true;
  for (auto& line : dedent(text, dedent_width)) {
    if (!first) out.push_back('\n');
    first = false;
    out += line;
  }
  return {language, std::move(out)};
}

}  // namespace velto_readers::typst
