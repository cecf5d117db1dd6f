/*
 * Turns UTF-8 input into an array of code points and gives the scanners position-based tests over
 * it: token matching, bounded search, line geometry and the way back to UTF-8. to_chars comes
 * first; the other routines count indexes in its output, not bytes of the input. trimmed_end and
 * is_blank index straight into the array, so their callers must keep `end` within it.
 */
#include "velto-readers/src/jira/shared.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::jira {

namespace unicode = velto_ast::unicode;

std::u32string to_chars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b != '\r') out.push_back(b);
      ++i;
      continue;
    }
    // The loop advances by the length the decoder reports, so that length must be at least 1.
    auto d = unicode::decode(text, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

bool is_alnum(char32_t c) {
  if (c < 0x80) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  }
  return unicode::is_alphanumeric(c);
}

bool matches_at(Chars a, std::size_t i, std::string_view token) {
  // The first test keeps the subtraction from wrapping when `i` lies past the end.
  if (i > a.size() || a.size() - i < token.size()) return false;
  for (std::size_t k = 0; k < token.size(); ++k) {
    if (a[i + k] != static_cast<unsigned char>(token[k])) return false;
  }
  return true;
}

std::optional<std::size_t> find_token(Chars a, std::size_t end, std::size_t start,
                                      std::string_view token) {
  end = std::min(end, a.size());
  // Rejecting the empty token here also keeps token[0] below valid.
  if (token.empty() || start > end || end - start < token.size()) return std::nullopt;
  const char32_t first = static_cast<unsigned char>(token[0]);
  // With `end` at 10, a token of 6 characters is last tried at 4.
  for (std::size_t i = start; i + token.size() <= end; ++i) {
    if (a[i] == first && matches_at(a, i, token)) return i;
  }
  return std::nullopt;
}

std::string slice_to_string(Chars a, std::size_t start, std::size_t end) {
  std::string out;
  if (start > end || end > a.size()) return out;
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) unicode::append_utf8(out, a[i]);
  return out;
}

bool bare_block_macro_at(Chars a, std::size_t i) {
  if (i >= a.size() || a[i] != U'{') return false;
  return matches_at(a, i, "{code}") || matches_at(a, i, "{noformat}") ||
         matches_at(a, i, "{quote}") || matches_at(a, i, "{panel}");
}

std::size_t line_end(Chars a, std::size_t i) {
  std::size_t e = a.find(U'\n', std::min(i, a.size()));
  return e == Chars::npos ? a.size() : e;
}

std::size_t next_line_start(Chars a, std::size_t i) {
  std::size_t e = line_end(a, i);
  // For "ab\ncd", position 0 gives 3, and position 3 gives 5, the array's length.
  return e < a.size() ? e + 1 : a.size();
}

std::size_t trimmed_end(Chars a, std::size_t start, std::size_t end) {
  while (end > start && is_space(a[end - 1])) --end;
  return end;
}

bool is_blank(Chars a, std::size_t start, std::size_t end) {
  for (std::size_t i = start; i < end; ++i) {
    if (!is_space(a[i])) return false;
  }
  return true;
}

}  // namespace velto_readers::jira
