// The math scanner shared by the layout (pieces, scripts, fractions, joining)
// and the names and calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::typst::math {

// One translated unit of a formula.
struct Piece {
  enum class Kind { Text, Group, Operator, Closing, LineBreak, Alignment };
  Kind kind = Kind::Text;
  // Texts put in front of `body`, the last one outermost: wrapping a long
  // piece (a chain of fractions or script passes) costs only the wrapper.
  std::vector<std::string> head;
  // For a group, its contents without the parentheses.
  std::string body;

  static Piece text(std::string body) { return Piece{Kind::Text, {}, std::move(body)}; }
  void prepend(std::string_view s) { head.emplace_back(s); }
  // The text as written out; the contents without parentheses for a group.
  void write(std::string& out) const;
  void write_contents(std::string& out) const;
  std::string str() const;
  std::string contents() const;
  // The first character of the written text, or 0.
  char32_t first() const;
  std::size_t size() const;
};

using Pieces = std::vector<Piece>;

// A translated call argument.
struct MathArg {
  std::string text;
  bool single = false;  // the argument was exactly one piece
};

struct MathArgs {
  std::vector<std::vector<MathArg>> rows;
  std::vector<std::pair<std::string, std::string>> named;

  const std::string& first() const;
  const std::string& second() const;
  bool first_single() const;
  std::size_t first_row_size() const { return rows.empty() ? 0 : rows.front().size(); }
  // Each appends to `out`.
  void joined(std::string& out) const;
  void matrix(std::string& out) const;
  void stacked(std::string& out) const;
  static void join_row(std::string& out, const std::vector<MathArg>& row, std::string_view separator);
  const std::string* named_arg(std::string_view name) const;
};

class Math {
 public:
  explicit Math(std::u32string_view text) : text_(text) {}

  Pieces pieces(std::u32string_view stops);
  Piece unit();
  Piece scripts(Piece base);
  Piece name();
  void skip_space();

 private:
  char32_t at(std::size_t i) const { return i < text_.size() ? text_[i] : 0; }
  bool at_end() const { return pos_ >= text_.size(); }
  bool starts_with(std::u32string_view s) const;
  std::optional<Piece> shorthand();
  Piece group(char32_t close);
  Piece quoted();
  void skip_code();
  Piece escape();
  MathArgs arguments(const std::string& function);
  std::string read_word();

  std::u32string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

// The TeX of a list of pieces, in an aligned or array environment when it
// holds line breaks or alignment points.
std::string render_math(Pieces pieces);
std::string join_pieces(Pieces pieces);
std::string escaped_atom(char32_t c);
std::string strip_text(const std::string& text);
std::string attachments(std::string base, bool single, const MathArgs& args);
bool is_math_letter(char32_t c);
bool is_math_white(char32_t c);
// "\lim", "\max", "\min", "\sup" or "\inf", after which scripts go above and below.
bool takes_limits(std::string_view tex);

}  // namespace velto_readers::typst::math
