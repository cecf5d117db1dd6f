// The parsed form of a TeX formula: tokens, and the atom tree every math
// output lowers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velto_writers::math::parse {

// ---------------------------------------------------------------------------
// Tokens.

namespace tok {
struct Command { std::string name; };  // without the backslash
struct Char { char32_t c; };
struct Number { std::string text; };
struct Subscript {};
struct Superscript {};
struct BeginGroup {};
struct EndGroup {};
struct Space {};
}  // namespace tok

using Token = std::variant<tok::Command, tok::Char, tok::Number, tok::Subscript, tok::Superscript,
                           tok::BeginGroup, tok::EndGroup, tok::Space>;
using Tokens = std::vector<Token>;

// ---------------------------------------------------------------------------
// Atoms.

struct Atom;
using Atoms = std::vector<Atom>;

enum class ScriptKind : std::uint8_t { Sub = 0, Sup = 1 };

enum class Delim : std::uint8_t {
  Paren = 0,
  Bracket = 1,
  Curly = 2,
  Bar = 3,
  Parallel = 4,
  DoubleBar = 5,
  Angle = 6,
  Floor = 7,
  Ceil = 8,
  UpperLeftCorner = 9,
  UpperRightCorner = 10,
};

enum class ColumnAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

enum class SpaceWidth : std::uint8_t { Thin = 0, Thick = 1, Medium = 2, NegativeThin = 3 };

namespace piece {
struct Text { std::string text; };
struct Space { SpaceWidth width; };
// Atom is still incomplete here. A std::vector member may name an incomplete element type as long
// as Atom is complete before any member of the vector is used, and that is what lets the tree
// recurse.
struct Math { Atoms atoms; };
}  // namespace piece

using TextPiece = std::variant<piece::Text, piece::Space, piece::Math>;

using Row = std::vector<Atoms>;

// An owning pointer that copies what it points to.
template <class T>
class Owned {
 public:
  explicit Owned(T value) : p_(std::make_unique<T>(std::move(value))) {}
  // Copies the value, not the pointer, so the two objects share no node. The source must still
  // hold a value: a moved-from Owned is null and would be dereferenced here.
  Owned(const Owned& o) : p_(std::make_unique<T>(*o.p_)) {}
  Owned(Owned&&) noexcept = default;
  // The new copy is made before the old value is released, so a copy that throws leaves this
  // object unchanged. Assigning to a moved-from Owned works, since its own pointer isn't read.
  Owned& operator=(const Owned& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
};

// The name of a styled atom that sets its argument in a colour starts so;
// the colour (an xcolor name or "#" and six hex digits) follows.
inline constexpr std::string_view kColourPrefix = "textcolor:";

namespace body {
struct Command { std::string name; };
struct Char { char32_t c; };
struct ColonEquals {};
struct Number { std::string text; };
struct EmptyBase {};
struct Primes { std::uint8_t count; };
struct EmptyGroup {};
struct Group { Atoms atoms; };
struct Accent { std::string name; Atoms arg; };
struct Styled { std::string name; Atoms arg; };
struct Fraction { Atoms num; Atoms den; bool text_style; };
// A missing index and an empty one are different states: the first is nullopt, the second an empty
// list.
struct Sqrt { Atoms radicand; std::optional<Atoms> index; };
struct Text { std::string name; std::vector<TextPiece> pieces; };
struct Binomial { Atoms top; Atoms bottom; std::uint8_t form; };
struct Matrix { std::vector<Row> rows; std::uint8_t form; };
struct Fenced { Atoms body; std::optional<Delim> left; std::optional<Delim> right; };
struct Middle { bool opening; std::optional<Delim> delim; };
struct Mod { std::optional<Atoms> arg; std::uint8_t form; };
struct Not { std::string text; };
struct NotGroup { Atoms atoms; };
// Atom holds a Body, which can hold a BigDelim, so an Atom by value would need infinite size.
// Owned breaks the cycle with a pointer and keeps the struct copyable.
struct BigDelim { Owned<Atom> atom; std::uint16_t scale; };
struct Brace { Atoms arg; bool under; bool bracket = false; };
struct Stack { Atoms annotation; Atoms base; bool under; };
struct Grid { std::vector<ColumnAlign> aligns; std::vector<Row> rows; std::uint8_t form; };
// `arrow` is a view and owns nothing, so its text must outlive this atom and its copies.
struct ExtArrow { Atoms above; std::optional<Atoms> below; std::string_view arrow; };
struct Label { std::string text; };
}  // namespace body

using Body = std::variant<body::Command, body::Char, body::ColonEquals, body::Number,
                          body::EmptyBase, body::Primes, body::EmptyGroup, body::Group,
                          body::Accent, body::Styled, body::Fraction, body::Sqrt, body::Text,
                          body::Binomial, body::Matrix, body::Fenced, body::Middle, body::Mod,
                          body::Not, body::NotGroup, body::BigDelim, body::Brace, body::Stack,
                          body::Grid, body::ExtArrow, body::Label>;

struct Sibling {
  Atoms atoms;
  ScriptKind kind;
  bool after_group;
};

// Off and unset are separate states: Atom::bare() accepts only unset, so an atom with limits set
// to off isn't bare.
inline constexpr std::uint8_t kLimitsOff = 0;
inline constexpr std::uint8_t kLimitsOn = 1;
inline constexpr std::uint8_t kLimitsUnset = 2;

// `atoms` is borrowed and dangles once the list it points to is destroyed, so don't keep a run
// across changes to the tree.
struct RunScript {
  const Atoms* atoms;
  ScriptKind kind;
};

struct ScriptRun {
  std::vector<RunScript> scripts;
  bool fresh_base;
};

// There is no default constructor, so a list of atoms can't be grown with resize(n); each atom
// starts from a Body, with no scripts and limits unset.
struct Atom {
  std::vector<Sibling> siblings;
  std::optional<Atoms> sub;
  std::optional<Atoms> sup;
  Body nucleus;
  std::uint8_t limits = kLimitsUnset;

  explicit Atom(Body b) : nucleus(std::move(b)) {}

  // No scripts, no siblings, limits unset.
  bool bare() const { return siblings.empty() && !sub && !sup && limits == kLimitsUnset; }

  // The scripts grouped for output, in order.
  std::vector<ScriptRun> script_runs() const;

  // A deep copy by way of the members: lists copy their elements and Owned copies its target, so
  // the cost grows with the subtree. Only ExtArrow::arrow still refers to the same text.
  Atom clone() const { return *this; }
};

// Where a script of a list goes next; one per atom list being parsed.
struct ScriptState {
  std::optional<std::size_t> sibling;
  std::vector<ScriptKind> path;
  bool after_group = false;
  std::optional<ScriptKind> last;
};

}  // namespace velto_writers::math::parse
