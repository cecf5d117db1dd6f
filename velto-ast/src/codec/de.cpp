/*
 * Scans JSON text by moving a position forward through the input and reports syntax failures with
 * the byte offset where it stopped. The input is checked as UTF-8 once at the entry point, so the
 * string scanner takes bytes of 0x80 and above as they are. A Reader over the same bytes then goes
 * to the document decoder, which calls back into the scanners here for strings, numbers and
 * separators. Values that are deferred or ignored are stepped over by the skip functions, which
 * call each other once per nesting level and still enforce the grammar.
 */
#include "velto-ast/src/codec/de.hpp"

#include <array>
#include <charconv>

#include "velto-ast/src/codec/de/decoders.hpp"
#include "velto-core/src/utf8.hpp"

namespace velto_ast::codec::de {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which parse_hex4 turns into a failure.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one to four bytes: 0x20AC becomes E2 82 AC. The caller must rule out surrogates, as the
// three-byte branch would encode them like any other value.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes that end the plain run of a string: quote, backslash, controls.
constexpr std::array<bool, 256> make_special() {
  std::array<bool, 256> t{};
  for (int i = 0; i < 0x20; ++i) t[i] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = make_special();

}  // namespace

std::unexpected<velto_core::Error> Reader::fail_at(std::string_view description,
                                                   std::size_t offset) const {
  std::string msg(description);
  msg += " at byte ";
  msg += std::to_string(offset);
  return velto_core::fail(velto_core::Error::json(std::move(msg)));
}

std::unexpected<velto_core::Error> Reader::fail(std::string_view tag) const {
  return fail_here("unknown variant `" + std::string(tag) + "`");
}

std::unexpected<velto_core::Error> Reader::missing(char c) const {
  const char desc[] = {'e', 'x', 'p', 'e', 'c', 't', 'e', 'd', ' ', '\'', c, '\''};
  return fail_here(std::string_view(desc, sizeof desc));
}

Result<bool> Reader::separator(char close) {
  skip_ws();
  const std::string_view desc = close == ']' ? "expected ',' or ']'" : "expected ',' or '}'";
  if (pos_ >= in_.size()) return fail_here(desc);
  // Consumed before it is judged, so a wrong byte is reported at the offset just after it: `[1;`
  // fails at byte 3.
  const char c = in_[pos_++];
  if (c == ',') return true;
  if (c == close) return false;
  return fail_here(desc);
}

// Expects the cursor just past the `u`. Four digits fill 16 bits exactly, so the unit cannot
// overflow: `00e9` ends with 14 * 16 + 9 = 233.
Result<std::uint16_t> Reader::parse_hex4() {
  std::uint16_t unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= in_.size()) return fail_at("unterminated unicode escape", in_.size());
    const int v = hex_value(in_[pos_]);
    if (v < 0) return fail_here("invalid unicode escape");
    unit = static_cast<std::uint16_t>(unit * 16 + v);
    ++pos_;
  }
  return unit;
}

Result<Text> Reader::parse_text() {
  VELTO_TRY(expect('"'));
  const std::size_t start = pos_;
  // Unsigned, so that a byte of 0x80 or above indexes the table with 128 to 255 and not with a
  // negative number.
  const auto* bytes = reinterpret_cast<const unsigned char*>(in_.data());
  const std::size_t n = in_.size();
  std::size_t i = pos_;
  while (i < n && !kSpecial[bytes[i]]) ++i;
  // Without escapes the first special byte is the closing quote and the string is one slice of the
  // input. Otherwise the loop below goes on from the prefix gathered so far.
  if (i < n && in_[i] == '"') {
    pos_ = i + 1;
    return Text(in_.substr(start, i - start));
  }
  std::string buf(in_.substr(start, i - start));
  pos_ = i;
  for (;;) {
    std::size_t j = pos_;
    while (j < n && !kSpecial[bytes[j]]) ++j;
    buf.append(in_.data() + pos_, j - pos_);
    pos_ = j;
    if (pos_ >= n) return fail_at("unterminated string", n);
    const char c = in_[pos_];
    if (c == '"') {
      ++pos_;
      return buf;
    }
    // The quote was handled above, so anything but a backslash is a control byte, which JSON
    // allows only in escaped form.
    if (c != '\\') return fail_here("control character in string");
    ++pos_;
    if (pos_ >= n) return fail_at("unterminated escape", n);
    const char e = in_[pos_++];
    switch (e) {
      case '"': buf += '"'; break;
      case '\\': buf += '\\'; break;
      case '/': buf += '/'; break;
      case 'b': buf += '\b'; break;
      case 'f': buf += '\f'; break;
      case 'n': buf += '\n'; break;
      case 'r': buf += '\r'; break;
      case 't': buf += '\t'; break;
      case 'u': {
        VELTO_TRY_ASSIGN(std::uint16_t unit, parse_hex4());
        std::uint32_t cp = unit;
        // A low half may not come first. That leaves a high half as the only surrogate below, and
        // it needs a second escape directly after it.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here("unpaired surrogate in escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (in_.substr(pos_, 2) != "\\u") return fail_here("unpaired surrogate in escape");
          pos_ += 2;
          VELTO_TRY_ASSIGN(std::uint16_t low, parse_hex4());
          if (low < 0xDC00 || low > 0xDFFF) return fail_here("unpaired surrogate in escape");
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
          // 0x1F600.
          cp = 0x10000 + (static_cast<std::uint32_t>(unit) - 0xD800) * 0x400 + (low - 0xDC00);
        }
        append_utf8(buf, cp);
        break;
      }
      default:
        return fail_here("invalid escape");
    }
  }
}

// Checks the number grammar without converting. Whitespace must already be skipped, and a success
// holds at least one digit, which parse_version relies on.
Result<Reader::Number> Reader::scan_number() {
  const std::size_t start = pos_;
  const std::size_t n = in_.size();
  bool fractional = false;
  if (pos_ < n && in_[pos_] == '-') ++pos_;
  if (pos_ >= n || !is_digit(in_[pos_])) return fail_here("expected value");
  if (in_[pos_] == '0') {
    ++pos_;
    // A leading zero ends the integer part, so `01` fails while `0.1` goes on to the fraction.
    if (pos_ < n && is_digit(in_[pos_])) return fail_here("invalid number");
  } else {
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  if (pos_ < n && in_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n || !is_digit(in_[pos_])) return fail_here("invalid number");
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
    fractional = true;
  }
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (pos_ >= n || !is_digit(in_[pos_])) return fail_here("invalid number");
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
    fractional = true;
  }
  return Number{in_.substr(start, pos_ - start), fractional};
}

Result<std::int64_t> Reader::parse_i64() {
  skip_ws();
  VELTO_TRY_ASSIGN(Number num, scan_number());
  // Decided by spelling and not by value: `1.0` and `1e3` are refused too.
  if (num.fractional) return fail_here("expected an integer");
  std::int64_t value = 0;
  const auto r = std::from_chars(num.text.data(), num.text.data() + num.text.size(), value);
  // The scan has already fixed the shape, so range is the only way left to fail, as with
  // 9223372036854775808.
  if (r.ec != std::errc()) return fail_here("integer out of range for i64");
  return value;
}

Result<void> Reader::skip_container(char close) {
  // The caller has already seen the opening bracket, so it is stepped over unchecked.
  ++pos_;
  skip_ws();
  if (pos_ < in_.size() && in_[pos_] == close) {
    ++pos_;
    return {};
  }
  for (;;) {
    if (close == '}') {
      VELTO_TRY(parse_text());
      VELTO_TRY(expect(':'));
    }
    // After a comma another value is required, so `[1,]` fails here with "expected value".
    VELTO_TRY(skip_value());
    VELTO_TRY_ASSIGN(bool more, separator(close));
    if (!more) return {};
  }
}

Result<void> Reader::skip_one_value() {
  skip_ws();
  if (pos_ >= in_.size()) return fail_here("expected value");
  const char c = in_[pos_];
  switch (c) {
    case '"':
      // Decoded and dropped, so a bad escape fails even inside an ignored value.
      VELTO_TRY(parse_text());
      return {};
    case '{':
      return skip_container('}');
    case '[':
      return skip_container(']');
    case 't':
    case 'f':
    case 'n': {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (!take_word(word)) return fail_here("invalid literal");
      return {};
    }
    default:
      if (c == '-' || is_digit(c)) {
        // Only the form is checked; a number too large for i64 can still be skipped.
        VELTO_TRY(scan_number());
        return {};
      }
      return fail_here("expected value");
  }
}

// Nested containers recurse through this call, so the remaining stack is checked once per level.
Result<void> Reader::skip_value() {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return skip_one_value(); });
}

Result<Text> Reader::parse_tag_only() {
  std::optional<Text> tag;
  VELTO_TRY(parse_object(
      [&](Reader& self, Text key) -> Result<void> {
        // Other members, a `c` included, are skipped whatever they hold.
        if (key != "t") return self.skip_value();
        if (tag) return self.fail_here("duplicate field `t`");
        VELTO_TRY_ASSIGN(tag, self.parse_text());
        return {};
      },
      "missing field `t`"));
  if (!tag) return fail_here("missing field `t`");
  return std::move(*tag);
}

Result<void> Reader::unit_content(bool present) {
  // The cursor already stands past the object's closing brace here and must not move.
  if (!present) return {};
  skip_ws();
  if (take_word("null")) return {};
  return fail_here("expected a content-free tagged value");
}

Result<ast::Document> from_json_bytes(velto_core::ByteView bytes) {
  if (auto bad = velto_core::utf8::validate(bytes))
    return velto_core::fail(velto_core::Error::json("invalid UTF-8: " + bad->describe()));
  Reader reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return parse_document(reader);
}

}  // namespace velto_ast::codec::de
