/*
 * Joins rendered pieces into one TeX string and holds the trimming and escaping that texts go
 * through. `flatten` feeds pieces to `Tokens`, which remembers the kind of the last token and puts
 * in a space where the next one would run into a command. Whether a backslash starts a command is
 * decided by the parity of the run it ends. The functions that return a view point into their
 * argument, which must outlive the result.
 */
#include "velto-readers/src/mathml/text.hpp"

#include <array>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/mathml/symbols.hpp"

namespace velto_readers::mathml {
namespace {

namespace unicode = velto_ast::unicode;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The number of backslashes directly before byte `end`.
std::size_t backslashes_before(std::string_view text, std::size_t end) {
  // An odd count means the last backslash is live: `\alpha` is a command, but in `\\alpha` the two
  // backslashes pair up and the letters are plain.
  std::size_t n = 0;
  while (n < end && text[end - 1 - n] == '\\') ++n;
  return n;
}

// True for a non-letter after a live backslash, such as `\,`, and also for `\\`; a lone backslash
// is too short to count.
bool ends_in_control_symbol(std::string_view text) {
  if (text.size() < 2 || is_ascii_letter(text.back())) return false;
  return backslashes_before(text, text.size() - 1) % 2 == 1;
}

}  // namespace

// The position in the list is the bit, so "\mathcal" at index 2 gives 4, and eight commands fill
// the byte. An unknown command gives the empty set, which `has` never reports as contained.
Faces Faces::bit(std::string_view command) {
  static constexpr std::array<std::string_view, 8> kCommands = {
      "\\mathbf", "\\mathit", "\\mathcal", "\\mathfrak", "\\mathbb", "\\mathsf", "\\mathtt", "\\mathrm"};
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i] == command) return Faces{static_cast<std::uint8_t>(1u << i)};
  }
  return Faces{};
}

bool ends_in_control_word(std::string_view text) {
  std::size_t end = text.size();
  std::size_t start = end;
  while (start > 0 && is_ascii_letter(text[start - 1])) --start;
  // A text that ends in no letter has no control word at its end, so `\alpha2` is false here.
  if (start == end) return false;
  return backslashes_before(text, start) % 2 == 1;
}

void Tokens::push(std::string_view token, std::uint8_t kind) {
  if (!token.empty()) {
    unsigned char first = static_cast<unsigned char>(token.front());
    bool word_like = first >= 0x80 || is_ascii_letter(token.front()) || is_ascii_digit(token.front());
    if (word_like && !ends_in_space()) {
      // After an mspace a word-like token is set off in any case. After a control word it needs
      // the space to stay separate: `\alpha` and "x" give `\alpha x`, whereas "+" needs none. A
      // control symbol asks for one only when its kind is 0, so a space character written as a
      // control symbol stays tight.
      bool space = last_kind_ == 2 ||
                   (last_kind_ <= 1 && ends_in_control_word(text_)) ||
                   (last_kind_ == 0 && ends_in_control_symbol(text_));
      if (space) text_ += ' ';
    }
  }
  text_.append(token);
  // An empty token adds no text but still sets the kind that the next push is judged by.
  last_kind_ = kind;
}

void Tokens::append_space() {
  text_ += ' ';
  last_kind_ = 0;
}

void flatten(std::span<const Piece> pieces, Tokens& tokens) {
  for (const Piece& p : pieces) {
    // Spaces are added only where none stands, so two spaced neighbours share one, and a spaced
    // first piece gets none in front.
    if (p.spaced && !tokens.empty() && !tokens.ends_in_space()) tokens.append_space();
    if (p.grouped) {
      std::string braced;
      braced.reserve(p.tex.size() + 2);
      braced.append("{").append(p.tex).append("}");
      tokens.push(braced, 0);
    } else {
      tokens.push(p.tex, p.kind);
    }
    if (p.spaced && !tokens.empty() && !tokens.ends_in_space()) tokens.append_space();
  }
}

std::string_view trim_white(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = unicode::decode(text, start);
    if (!unicode::is_white_space(d.code_point)) break;
    start += d.length;
  }
  std::size_t end = text.size();
  // Stopping at `start` keeps the two scans from crossing when the text is all white space.
  while (end > start) {
    auto d = unicode::decode_before(text, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return text.substr(start, end - start);
}

std::string_view trim_end_white(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    auto d = unicode::decode_before(text, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return text.substr(0, end);
}

std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto d = unicode::decode(text, 0);
  // One character must cover all the bytes; a letter followed by a combining mark is two code
  // points and gives nothing.
  if (d.length != text.size()) return std::nullopt;
  return d.code_point;
}

std::string trim_row(std::string_view text) {
  std::string out(trim_white(text));
  if (backslashes_before(out, out.size()) % 2 == 1) out += ' ';
  return out;
}

std::string_view trim_token(std::string_view text) {
  auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  std::size_t end = text.size();
  while (end > start && blank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::optional<std::string> within_face(std::string_view tex, Faces faces) {
  std::size_t brace = tex.find('{');
  if (brace == std::string_view::npos) return std::nullopt;
  if (!faces.has(Faces::bit(tex.substr(0, brace)))) return std::nullopt;
  std::string_view rest = tex.substr(brace + 1);
  if (rest.empty() || rest.back() != '}') return std::nullopt;
  std::string_view inner = rest.substr(0, rest.size() - 1);
  // Exactly one character must stand between the braces, so with bold among the faces "\mathbf{A}"
  // gives "A" and "\mathbf{AB}" gives nothing.
  if (inner.empty() || unicode::decode(inner, 0).length != inner.size()) return std::nullopt;
  return std::string(inner);
}

std::string escape_text(std::string_view text, Faces faces) {
  std::string out;
  out.reserve(text.size());
  auto put = [&](std::string_view piece) {
    for (char c : piece) {
      switch (c) {
        case '#': out += "\\#"; break;
        case '$': out += "\\$"; break;
        case '%': out += "\\%"; break;
        case '&': out += "\\&"; break;
        case '_': out += "\\_"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\\': out += "\\textbackslash"; break;
        case '^': out += "\\textasciicircum"; break;
        case '~': out += "\\textasciitilde"; break;
        default:
          // The names written above have no terminator, so a following letter or digit needs a
          // space: a backslash and "a" give `\textbackslash a`, a backslash and "-" give
          // `\textbackslash-`.
          if ((is_ascii_letter(c) || is_ascii_digit(c)) && ends_in_control_word(out)) out += ' ';
          out += c;
      }
    }
  };
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = unicode::decode(text, pos);
    pos += d.length;
    // Only a styled letter whose face is already in force is simplified; other characters keep
    // their own form, since their table entry is math, not text.
    if (auto entry = symbols::symbol(d.code_point)) {
      if (auto plain = within_face(entry->tex, faces)) {
        put(*plain);
        continue;
      }
    }
    put(unicode::encode(d.code_point));
  }
  return out;
}

}  // namespace velto_readers::mathml
