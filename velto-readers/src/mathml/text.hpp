// The pieces an element renders to, the buffer that joins them with the
// spacing TeX needs, trimming, and the escaping of text for text-mode
// commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto_readers::mathml {

// A set of TeX face commands.
struct Faces {
  std::uint8_t bits = 0;

  // The bit of "\mathbf" ... "\mathrm"; none for any other text.
  static Faces bit(std::string_view command);
  Faces with(Faces other) const { return Faces{static_cast<std::uint8_t>(bits | other.bits)}; }
  bool has(Faces other) const { return other.bits != 0 && (bits & other.bits) == other.bits; }
};

// What every element renders to; the empty piece stands for a missing child.
struct Piece {
  std::string tex;
  // Only on a fence group with neither fence: its inner text, which an
  // enclosing group reuses as its own body.
  std::optional<std::string> body;
  bool grouped = false;       // braced when placed in a row
  bool simple = false;        // a plain token
  bool spaced = false;        // one space on each side in a row
  bool scripted = false;      // a script, stack, root or phantom
  bool takes_limits = false;  // a large operator or function name
  bool lead_group = false;    // "{}" goes in front of the whole formula
  std::uint8_t kind = 0;      // of its last token: 0 ordinary, 1 space character, 2 mspace
};

// An append-only text with the spacing kind of its last token.
class Tokens {
 public:
  // Appends one token, with a space first where TeX would read the token
  // as part of the control sequence before it.
  void push(std::string_view text, std::uint8_t kind);
  void append_space();
  bool ends_in_space() const { return !text_.empty() && text_.back() == ' '; }
  bool empty() const { return text_.empty(); }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::uint8_t last_kind_ = 0;
};

void flatten(std::span<const Piece> pieces, Tokens& tokens);

// Unicode white space off both ends, keeping a control space's space.
std::string trim_row(std::string_view text);
// TAB, LF, CR and SPACE off both ends: the trimming of token text.
std::string_view trim_token(std::string_view text);
// Unicode white space off both ends, or off the end only.
std::string_view trim_white(std::string_view text);
std::string_view trim_end_white(std::string_view text);

// The text as one character, or nothing.
std::optional<char32_t> single_code_point(std::string_view text);

// The text escaped for a text-mode command such as "\text{".
std::string escape_text(std::string_view text, Faces faces);

// The one character a styled symbol's TeX ("\mathbf{A}") stands for when
// its face command is among `faces`.
std::optional<std::string> within_face(std::string_view tex, Faces faces);

// Whether the text ends in a control word (letters after an odd run of
// backslashes).
bool ends_in_control_word(std::string_view text);

}  // namespace velto_readers::mathml
