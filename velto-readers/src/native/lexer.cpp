/*
 * Turns input text into a flat vector of tokens in one forward pass, and renders a token as text
 * for error messages. The run loop looks at one character to choose between punctuation, a string,
 * a number and an identifier. The scanning methods share one byte offset, pos_: each starts where
 * its caller left it and, on success, leaves it just past what it read. Strings hand each
 * backslash to lex_escape, which passes numeric and control-code names on to two further methods.
 * The first failure travels up through every caller and the tokens gathered so far are dropped.
 */
#include "velto-readers/src/native/lexer.hpp"

#include <array>
#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::native {

namespace unicode = velto_ast::unicode;
using velto_core::Error;
using velto_core::fail;
using velto_core::Result;

std::string_view kind_name(TokenKind kind) {
  // The table is indexed by the enumerator's value, so it has to list the names in the order of
  // TokenKind, from LParen at 0 to Num at 10. A kind added to the enum needs its name at the same
  // position.
  static constexpr std::array<std::string_view, 11> kNames = {
      "LParen", "RParen", "LBracket", "RBracket", "LBrace", "RBrace",
      "Comma",  "Equals", "Ident",    "Str",      "Num",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

namespace {

// Characters a message shows as an escape rather than as themselves.
bool unprintable(char32_t c) {
  using GC = unicode::GeneralCategory;
  switch (unicode::general_category(c)) {
    case GC::Cc: case GC::Cf: case GC::Zl: case GC::Zp: case GC::Cs: case GC::Co: case GC::Cn:
      return true;
    default:
      return false;
  }
}

// Appends the text in double quotes, decoding one character at a time. Quotes, backslashes and
// common controls get short escapes, and other unprintable characters get a hexadecimal one.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = unicode::decode(text, i);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (unprintable(c)) {
          out += "\\u{";
          bool started = false;
          for (int shift = 20; shift >= 0; shift -= 4) {
            const unsigned digit = (c >> shift) & 0xF;
            if (digit == 0 && !started && shift > 0) continue;
            started = true;
            out += kHex[digit];
          }
          out += '}';
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
}

}  // namespace

std::string describe(const Token& token) {
  std::string out(kind_name(token.kind));
  // Only these three kinds carry text; for punctuation the kind name says it all.
  if (token.kind == TokenKind::Ident || token.kind == TokenKind::Str ||
      token.kind == TokenKind::Num) {
    out += '(';
    append_quoted(out, token.text);
    out += ')';
  }
  return out;
}

namespace lexer {
namespace {

std::unexpected<Error> lex_error(std::string message) { return fail(Error::io(std::move(message))); }

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// Starts an identifier: a letter or "_".
bool starts_identifier(char32_t c) {
  if (c == '_' || (c >= 'a' && c <= 'z') || is_ascii_upper(c)) return true;
  // U+00AA is the first alphabetic character beyond ASCII, so the comparison spares lower
  // characters the table lookup.
  return c >= 0xAA && unicode::is_alphabetic(c);
}

// Wider than the starting set: digits and the apostrophe may follow, so x1' is one identifier.
bool continues_identifier(char32_t c) {
  if (c == '\'' || c == '_') return true;
  if (c < 0x80) return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || is_ascii_upper(c);
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// Surrogates and values above 0x10FFFF are not Unicode scalar values and have no UTF-8 encoding,
// so numeric and control escapes are tested here before anything is appended.
bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// A cursor over the decoded characters of the input.
class Lexer {
 public:
  explicit Lexer(std::string_view in) : in_(in) {}

  Result<std::vector<Token>> run();

 private:
  bool at_end() const { return pos_ >= in_.size(); }
  // Does not move the cursor. Callers rule out the end of input first, since there is no character
  // to decode there.
  char32_t peek() const { return unicode::decode(in_, pos_).code_point; }
  // The character at the cursor, which moves past it.
  char32_t take() {
    const auto d = unicode::decode(in_, pos_);
    pos_ += d.length;
    return d.code_point;
  }

  Result<std::string> lex_number();
  Result<std::string> lex_string();
  Result<void> lex_escape(std::string& out);
  Result<void> lex_mnemonic_escape(std::string& out);
  Result<char32_t> lex_radix_escape(std::uint32_t base);

  std::string_view in_;
  std::size_t pos_ = 0;
};

Result<std::vector<Token>> Lexer::run() {
  std::vector<Token> tokens;
  for (;;) {
    while (!at_end() && unicode::is_white_space(peek())) take();
    if (at_end()) return tokens;
    const char32_t c = peek();
    // Set only by the punctuation cases, the only ones that leave the switch by `break`. The
    // others continue the outer loop or return, so the shared code after the switch never sees it
    // unset.
    TokenKind punct;
    switch (c) {
      case '(': punct = TokenKind::LParen; break;
      case ')': punct = TokenKind::RParen; break;
      case '[': punct = TokenKind::LBracket; break;
      case ']': punct = TokenKind::RBracket; break;
      case '{': punct = TokenKind::LBrace; break;
      case '}': punct = TokenKind::RBrace; break;
      case ',': punct = TokenKind::Comma; break;
      case '=': punct = TokenKind::Equals; break;
      case '"': {
        auto text = lex_string();
        if (!text) return fail(std::move(text.error()));
        tokens.push_back(Token{TokenKind::Str, std::move(*text)});
        continue;
      }
      default:
        if (c == '-' || is_ascii_digit(c)) {
          auto text = lex_number();
          if (!text) return fail(std::move(text.error()));
          tokens.push_back(Token{TokenKind::Num, std::move(*text)});
          continue;
        }
        if (starts_identifier(c)) {
          const std::size_t start = pos_;
          take();
          while (!at_end() && continues_identifier(peek())) take();
          // The name is cut out of the input by byte offsets, so multi-byte letters are copied
          // whole.
          tokens.push_back(Token{TokenKind::Ident, std::string(in_.substr(start, pos_ - start))});
          continue;
        }
        return lex_error("unexpected character '" + unicode::encode(c) + "'");
    }
    take();
    tokens.push_back(Token{punct, {}});
  }
}

// "-"? digits ("." digits*)? ([eE] [+-]? digits*)?, kept as written.
Result<std::string> Lexer::lex_number() {
  // The caller has seen "-" or a digit here, so the first index is in range. The sign stays in the
  // token: -12 is one Num, while a lone "-" is an error.
  const std::size_t start = pos_;
  auto digits = [&] {
    while (pos_ < in_.size() && is_ascii_digit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
  };
  if (in_[pos_] == '-') ++pos_;
  if (at_end() || !is_ascii_digit(static_cast<unsigned char>(in_[pos_])))
    return lex_error("expected a digit");
  digits();
  if (pos_ < in_.size() && in_[pos_] == '.') {
    ++pos_;
    // No digit is required after the point or the exponent mark, so 1e still becomes a Num.
    // Whether such text is a valid number is decided when the parser converts it.
    digits();
  }
  if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    digits();
  }
  return std::string(in_.substr(start, pos_ - start));
}

// From the opening double quote to past the closing one.
Result<std::string> Lexer::lex_string() {
  take();
  std::string out;
  for (;;) {
    if (at_end()) return lex_error("unterminated string literal");
    // Looking at single bytes is enough: in UTF-8 a quote or backslash byte never occurs inside a
    // longer character.
    const char ch = in_[pos_];
    if (ch == '"') {
      ++pos_;
      return out;
    }
    if (ch == '\\') {
      ++pos_;
      auto done = lex_escape(out);
      if (!done) return fail(std::move(done.error()));
      continue;
    }
    // Everything up to the next quote or backslash is taken as it is.
    const std::size_t next = in_.find_first_of("\"\\", pos_);
    // With no quote or backslash left, the rest of the input is taken and the next turn reports
    // the unterminated string.
    const std::size_t end = next == std::string_view::npos ? in_.size() : next;
    out.append(in_.substr(pos_, end - pos_));
    pos_ = end;
  }
}

// After the backslash.
Result<void> Lexer::lex_escape(std::string& out) {
  if (at_end()) return lex_error("dangling escape at end of string");
  const char32_t c = peek();
  char simple = 0;
  switch (c) {
    case '"': simple = '"'; break;
    case '\'': simple = '\''; break;
    case '\\': simple = '\\'; break;
    case 'a': simple = '\a'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'v': simple = '\v'; break;
    default: break;
  }
  // Zero can stand for "no match" because none of the simple escapes yields a NUL.
  if (simple != 0) {
    take();
    out += simple;
    return {};
  }
  // Adds nothing to the string but ends a numeric escape: \65\&1 gives "A1", whereas \651 is one
  // character.
  if (c == '&') {
    take();
    return {};
  }
  if (c == '^') {
    take();
    if (at_end()) return lex_error("dangling control escape");
    const char32_t control = take();
    if (control < 64) return lex_error("invalid control escape");
    // The control character lies 64 below the one written, so \^A is 65 - 64 = 1 and \^@ is 0.
    const std::uint32_t value = control - 64;
    if (!is_scalar(value)) return lex_error("invalid character code " + std::to_string(value));
    unicode::append_utf8(out, value);
    return {};
  }
  std::optional<std::uint32_t> base;
  // The digit is not taken, because a decimal escape has no prefix and this digit is already part
  // of its value. The x and o prefixes are skipped.
  if (is_ascii_digit(c)) {
    base = 10;
  } else if (c == 'x') {
    take();
    base = 16;
  } else if (c == 'o') {
    take();
    base = 8;
  }
  if (base) {
    auto value = lex_radix_escape(*base);
    if (!value) return fail(std::move(value.error()));
    unicode::append_utf8(out, *value);
    return {};
  }
  if (is_ascii_upper(c)) return lex_mnemonic_escape(out);
  if (unicode::is_white_space(c)) {
    // A gap: the whitespace and the backslash closing it are dropped.
    while (!at_end() && unicode::is_white_space(peek())) take();
    if (at_end() || peek() != '\\') return lex_error("unterminated string gap");
    take();
    return {};
  }
  return lex_error("unknown string escape '\\" + unicode::encode(c) + "'");
}

// The names are tried in this order, every three-letter name before the
// two-letter ones, so SOH is never SO followed by H.
Result<void> Lexer::lex_mnemonic_escape(std::string& out) {
  struct Mnemonic {
    std::string_view name;
    char code;
  };
  static constexpr Mnemonic kMnemonics[] = {
      {"NUL", 0x00}, {"SOH", 0x01}, {"STX", 0x02}, {"ETX", 0x03}, {"EOT", 0x04}, {"ENQ", 0x05},
      {"ACK", 0x06}, {"BEL", 0x07}, {"DLE", 0x10}, {"DC1", 0x11}, {"DC2", 0x12}, {"DC3", 0x13},
      {"DC4", 0x14}, {"NAK", 0x15}, {"SYN", 0x16}, {"ETB", 0x17}, {"CAN", 0x18}, {"SUB", 0x1A},
      {"ESC", 0x1B}, {"DEL", 0x7F}, {"BS", 0x08},  {"HT", 0x09},  {"LF", 0x0A},  {"VT", 0x0B},
      {"FF", 0x0C},  {"CR", 0x0D},  {"SO", 0x0E},  {"SI", 0x0F},  {"EM", 0x19},  {"FS", 0x1C},
      {"GS", 0x1D},  {"RS", 0x1E},  {"US", 0x1F},  {"SP", 0x20},
  };
  const std::string_view rest = in_.substr(pos_);
  for (const Mnemonic& m : kMnemonics) {
    // Matching is case-sensitive and takes just the name, so \DELx gives 0x7F followed by x. Every
    // code in the table is below 0x80 and is therefore a complete UTF-8 character by itself.
    if (rest.starts_with(m.name)) {
      pos_ += m.name.size();
      out += m.code;
      return {};
    }
  }
  return lex_error("unknown control-code escape");
}

// Every following digit of the base belongs to the escape; the value is
// accumulated in 32 unsigned bits.
Result<char32_t> Lexer::lex_radix_escape(std::uint32_t base) {
  auto digit_value = [&](char ch) -> std::optional<std::uint32_t> {
    std::uint32_t v;
    if (ch >= '0' && ch <= '9') v = static_cast<std::uint32_t>(ch - '0');
    else if (ch >= 'a' && ch <= 'f') v = static_cast<std::uint32_t>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') v = static_cast<std::uint32_t>(ch - 'A' + 10);
    else return std::nullopt;
    // A digit too large for the base ends the escape instead of failing it: \65B reads 65, stops
    // at B, and yields "AB".
    if (v >= base) return std::nullopt;
    return v;
  };
  std::uint32_t value = 0;
  bool any = false;
  while (pos_ < in_.size()) {
    const auto d = digit_value(in_[pos_]);
    if (!d) break;
    // Multiplication and addition are both checked, so 4294967296 fails here instead of wrapping
    // to 0. A value that fits 32 bits but is no character, such as 1114112, is refused after the
    // loop.
    if (__builtin_mul_overflow(value, base, &value) || __builtin_add_overflow(value, *d, &value))
      return lex_error("character code out of range");
    any = true;
    ++pos_;
  }
  // Reached by \x or \o with no digit of its base behind it; a decimal escape has at least the
  // digit that selected it.
  if (!any) return lex_error("empty numeric escape");
  if (!is_scalar(value)) return lex_error("invalid character code " + std::to_string(value));
  return static_cast<char32_t>(value);
}

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input) { return Lexer(input).run(); }

}  // namespace lexer

}  // namespace velto_readers::native
