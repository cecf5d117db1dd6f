/*
 * String helpers for paths, URLs and attribute values inside a book. percent_decode hands its raw
 * bytes to lossy_utf8, and has_token searches what tokens splits. directory_of, last_segment and
 * tokens return views into their argument, so that text must outlive the result; the others build
 * new strings or answer with a bool.
 */
#include "velto-readers/src/epub/text.hpp"

#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/utf8.hpp"

namespace velto_readers::epub {

namespace unicode = velto_ast::unicode;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow, so `%4` at the end stays as it is, while `%41` becomes `A`.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Reading the bytes as text waits until they are together: `%C3%A9` is two bytes of one
  // character.
  return lossy_utf8(bytes);
}

bool has_scheme(std::string_view text) {
  if (text.empty() || !ascii_letter(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!(ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  }
  return false;
}

std::string join_norm(std::string_view base, std::string_view relative) {
  std::string joined;
  if (base.empty()) {
    joined = relative;
  } else {
    joined.reserve(base.size() + 1 + relative.size());
    joined.append(base).append("/").append(relative);
  }
  // The segments act as a stack. `OEBPS/text` joined with `../img/a.png` pushes `OEBPS` and
  // `text`, pops `text`, then pushes `img` and `a.png`, giving `OEBPS/img/a.png`; a `..` on an
  // empty stack does nothing.
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    // Tested after the segment is handled, so that the last one, which has no slash, is kept.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  out.reserve(joined.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out.append(segments[i]);
  }
  return out;
}

std::string_view directory_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  return path.substr(0, slash);
}

std::string_view last_segment(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    auto invalid = velto_core::utf8::validate(velto_core::as_bytes(bytes));
    if (!invalid) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, invalid->valid_up_to));
    unicode::append_utf8(out, unicode::replacement_character);
    // With no error length, everything left is skipped and one U+FFFD stands for it.
    std::size_t skip = invalid->error_len ? *invalid->error_len : bytes.size() - invalid->valid_up_to;
    bytes.remove_prefix(invalid->valid_up_to + skip);
  }
  return out;
}

std::vector<std::string_view> tokens(std::string_view value) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t start = 0;
  bool in_token = false;
  while (pos < value.size()) {
    // Steps by whole code points, since white space such as U+3000 takes more than one byte.
    auto d = unicode::decode(value, pos);
    bool space = unicode::is_white_space(d.code_point);
    if (space && in_token) {
      out.push_back(value.substr(start, pos - start));
      in_token = false;
    } else if (!space && !in_token) {
      start = pos;
      in_token = true;
    }
    pos += d.length;
  }
  // A token that runs to the end has no space after it to close it.
  if (in_token) out.push_back(value.substr(start));
  return out;
}

bool has_token(std::string_view value, std::string_view word) {
  for (std::string_view t : tokens(value)) {
    if (t == word) return true;
  }
  return false;
}

}  // namespace velto_readers::epub
