// The math scanner shared by the layout (pieces, scripts, fractions, joining)
// and the names and calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-readers/src/typst/math/math.hpp"
#include "velto-readers/src/typst/math/tex.hpp"

namespace velto_readers::typst::math {

// One translated unit of a formula.
struct Piece {
  enum class Kind { Text, Group, Operator, Closing, LineBreak, Alignment };
  Kind kind = Kind::Text;
  // For a group, its contents without the parentheses.
  Tex text;

  static Piece of(Kind kind, std::string text) { return Piece{kind, Tex(std::move(text))}; }
  static Piece plain(std::string text) { return of(Kind::Text, std::move(text)); }
  static Piece plain(Tex text) { return Piece{Kind::Text, std::move(text)}; }
  // The text as written out: a group in parentheses, a line break as "\\",
  // an alignment as "&".
  Tex written() &&;
  // The contents: a group without its parentheses, otherwise as written.
  Tex contents() &&;
  // The first character of the written text, or 0.
  char32_t first() const;
};

using Pieces = std::vector<Piece>;

// A translated call argument.
struct MathArg {
  Tex text;
  bool single = false;  // the argument was exactly one piece
};

struct MathArgs {
  std::vector<std::vector<MathArg>> rows;
  std::vector<std::pair<std::string, Tex>> named;

  std::size_t first_row_size() const { return rows.empty() ? 0 : rows.front().size(); }
  // The first and second arguments of the first row, taken out (empty
  // when missing).
  Tex take(std::size_t i);
  bool first_single() const { return first_row_size() > 0 && rows.front().front().single; }
  // The first named argument of that name, taken out.
  std::optional<Tex> take_named(std::string_view name);
  // Each takes the arguments out and appends them to `out`.
  void joined(Tex& out);
  void matrix(Tex& out);
  void stacked(Tex& out);
  static void join_row(Tex& out, std::vector<MathArg>& row, std::string_view separator);
};

class Math {
 public:
  explicit Math(std::u32string_view text, Scope* scope = nullptr) : text_(text), scope_(scope) {}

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
  Tex group(char32_t close);
  Piece quoted();
  void skip_code();
  Piece escape();
  MathArgs arguments(const std::string& function);
  std::string read_word();
  std::optional<Piece> scoped(const std::string& name, std::size_t letters);

  std::u32string_view text_;
  Scope* scope_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

// The TeX of a list of pieces, in an aligned or array environment when it
// holds line breaks or alignment points.
Tex render_math(Pieces pieces);
Tex join_pieces(Pieces pieces);
std::string escaped_atom(char32_t c);
Tex strip_text(Tex text);
Tex attachments(Tex base, bool single, MathArgs& args);
bool is_math_letter(char32_t c);
bool is_math_white(char32_t c);
// "\lim", "\max", "\min", "\sup" or "\inf", after which scripts go above and below.
bool takes_limits(const Tex& tex);

}  // namespace velto_readers::typst::math
