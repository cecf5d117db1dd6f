// The math scanner's pieces: shorthands, groups, quoted text, escapes,
// scripts and fractions, and the joining of pieces into TeX.
#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/math/math.hpp"
#include "velto-readers/src/typst/math/scanner.hpp"
#include "velto-readers/src/typst/math/tables.hpp"

namespace velto_readers::typst::math {

namespace {

// Groups and calls deeper than this are read by the enclosing level.
constexpr std::size_t kMaxDepth = 63;

// `op` picks the kind of piece shorthand() makes. True gives an Operator, which join_pieces() sets
// between spaces, so "a<=b" becomes "a \leq b"; false gives a Text piece, which is appended with
// no spacing of its own.
struct Shorthand {
  std::u32string_view text;
  std::string_view tex;
  bool op;
};

// Tried in this order: the longer forms first.
constexpr Shorthand kShorthands[] = {
    {U"<==>", "\\Longleftrightarrow", true}, {U"<-->", "\\longleftrightarrow", true},
    {U"|->", "\\mapsto", true},              {U">->", "\\rightarrowtail", true},
    {U"->>", "\\twoheadrightarrow", true},   {U"<<<", "\\lll", true},
    {U">>>", "\\ggg", true},                 {U"::=", "::=", true},
    {U"<=>", "\\Leftrightarrow", true},      {U"-->", "\\longrightarrow", true},
    {U"<--", "\\longleftarrow", true},       {U"==>", "\\Longrightarrow", true},
    {U"<==", "\\Longleftarrow", true},       {U"...", "\\ldots", false},
    {U"->", "\\rightarrow", true},           {U"<-", "\\leftarrow", true},
    {U"=>", "\\Rightarrow", true},           {U"<=", "\\leq", true},
    {U">=", "\\geq", true},                  {U"!=", "\\neq", true},
    {U":=", "\u2254", true},                 {U"=:", "\u2255", true},
    {U"[|", "\u27E6", false},                {U"|]", "\u27E7", false},
    {U"||", "\\|", false},                   {U"<<", "\\ll", true},
    {U">>", "\\gg", true},                   {U"~", "\\sim", true},
};

// These two read bytes of the UTF-8 output, not code points. A byte of a multi-byte character
// matches neither, whether char is signed or not.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the output ends with a control word ("\alpha") or a control
// symbol ("\,"), after which a letter or digit needs a space.
bool ends_with_control(const Tex& out) {
  // White space at the end already ends a command, so no further space is needed.
  if (out.empty() || is_ascii_white(out.byte_from_end(0))) return false;
  // Every control word written is one of this translator's own commands,
  // none longer than this, and a letter after one gets a space: a longer
  // run of letters is no control word, and the scan stays short.
  constexpr std::size_t kLongestCommand = 64;
  std::size_t letters = 0;
  // The scan runs backwards and gives up after 65 letters, so the cost per joined piece does not
  // grow with the length of the output.
  while (letters < out.size() && letters <= kLongestCommand && is_ascii_letter(out.byte_from_end(letters))) {
    ++letters;
  }
  // "\alpha" has five letters with a backslash before them and counts as a command; "2x" does not.
  // The size test covers output made of letters alone, which has no byte in front of them to look
  // at.
  if (letters > 0) return letters < out.size() && out.byte_from_end(letters) == '\\';
  return out.size() >= 2 && out.byte_from_end(1) == '\\';
}

bool ends_with_space(const Tex& out) { return !out.empty() && out.byte_from_end(0) == ' '; }

// Only U+0020 counts as a space here. After a row break, which ends in a newline, an operator that
// opens the next row is still given a space in front.
void space_before(Tex& out) {
  if (!out.empty() && !ends_with_space(out)) out.append(' ');
}

// TeX text mode's special characters, escaped.
void append_text_char(std::string& out, char32_t c) {
  switch (c) {
    case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
      out += '\\';
      out += static_cast<char>(c);
      return;
    // The empty braces end the command, so that a letter after it does not become part of its name
    // and a space after it is not swallowed by TeX.
    case U'\\': out += "\\textbackslash{}"; return;
    case U'~': out += "\\textasciitilde{}"; return;
    case U'^': out += "\\textasciicircum{}"; return;
    default: velto_ast::unicode::append_utf8(out, c);
  }
}

}  // namespace

// Digits count as letters, so "x1" is one word to read_word(). "_" does not, so "x_1" ends its
// word at the script marker.
bool is_math_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  return velto_ast::unicode::is_alphabetic(c) || velto_ast::unicode::is_numeric(c);
}

bool is_math_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == U' ' || (c >= 0x80 && velto_ast::unicode::is_white_space(c));
}

// The whole TeX is compared, so only the bare command matches. It must be asked before anything is
// added around or after the base.
bool takes_limits(const Tex& tex) {
  return tex == "\\lim" || tex == "\\max" || tex == "\\min" || tex == "\\sup" || tex == "\\inf";
}

// Consumes the piece. A Group holds its inside without parentheses, and they come back here;
// breaks and alignment marks have no text of their own and get their TeX here.
Tex Piece::written() && {
  switch (kind) {
    case Kind::Group:
      text.prepend("(");
      text.append(')');
      break;
    case Kind::LineBreak: return Tex("\\\\");
    case Kind::Alignment: return Tex("&");
    default: break;
  }
  return std::move(text);
}

// For places where TeX braces already do the grouping: the numerator of "(a+b)/c" is written "a +
// b", without the parentheses that written() would restore.
Tex Piece::contents() && {
  if (kind == Kind::Group) return std::move(text);
  return std::move(*this).written();
}

// Must agree with the first character written() gives, since join_pieces() uses it to decide on a
// space before the piece is consumed.
char32_t Piece::first() const {
  switch (kind) {
    case Kind::Group: return U'(';
    case Kind::LineBreak: return U'\\';
    case Kind::Alignment: return U'&';
    default: return text.first();
  }
}

std::string escaped_atom(char32_t c) {
  switch (c) {
    case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
      return std::string("\\") + static_cast<char>(c);
    case U'\\': return "\\backslash";
    default: return velto_ast::unicode::encode(c);
  }
}

// substr throws when its start lies past the end, hence the clamp; from there only an empty `s`
// can match.
bool Math::starts_with(std::u32string_view s) const {
  return text_.substr(std::min(pos_, text_.size())).starts_with(s);
}

// Comments count as space. pieces() calls this before it looks at a character, so a "/" it then
// sees is a fraction bar and not the start of a comment.
void Math::skip_space() {
  while (!at_end()) {
    char32_t c = text_[pos_];
    if (c == U' ' || c == U'\t' || c == U'\n') {
      ++pos_;
    } else if (c == U'/' && at(pos_ + 1) == U'*') {
      pos_ += 2;
      std::size_t open = 1;
      while (!at_end() && open > 0) {
        if (text_[pos_] == U'/' && at(pos_ + 1) == U'*') {
          ++open;
          pos_ += 2;
        } else if (text_[pos_] == U'*' && at(pos_ + 1) == U'/') {
          --open;
          pos_ += 2;
        } else {
          ++pos_;
        }
      }
    } else if (c == U'/' && at(pos_ + 1) == U'/') {
      while (!at_end() && text_[pos_] != U'\n') ++pos_;
    } else {
      return;
    }
  }
}

// Reads pieces until a character of `stops`, which is left unread for the caller to step over, or
// until the end; with empty `stops` it reads the whole rest. Scripts and "/" work on the piece
// before them, so they take the last one back out of `out` and push the combined piece in its
// place.
Pieces Math::pieces(std::u32string_view stops) {
  Pieces out;
  if (depth_ > kMaxDepth) {
    // Past the nesting bound the rest of the group is kept as written text,
    // up to the stop that ends it, so that no character is lost.
    std::string rest;
    // Counts brackets opened inside this text, so that a stop within them does not end it. With
    // the stop ")", the text "(a)b)" is kept as "(a)b" and the last ")" is left for the caller.
    std::size_t level = 0;
    while (!at_end()) {
      char32_t c = text_[pos_];
      if (level == 0 && stops.find(c) != std::u32string_view::npos) break;
      if (c == U'(' || c == U'[' || c == U'{') {
        ++level;
      } else if ((c == U')' || c == U']' || c == U'}') && level > 0) {
        --level;
      }
      rest += escaped_atom(c);
      ++pos_;
    }
    if (!rest.empty()) out.push_back(Piece::plain(std::move(rest)));
    return out;
  }
  skip_space();
  while (!at_end()) {
    char32_t c = text_[pos_];
    if (stops.find(c) != std::u32string_view::npos) break;
    if (c == U'^' || c == U'_') {
      Piece base;
      if (!out.empty()) {
        base = std::move(out.back());
        out.pop_back();
      }
      out.push_back(scripts(std::move(base)));
    } else if (c == U'&') {
      ++pos_;
      out.push_back(Piece{Piece::Kind::Alignment, {}});
    } else if (c == U'/') {
      ++pos_;
      Piece numerator;
      // Only the piece directly before the bar is the numerator. The finished fraction is pushed
      // back as one piece, so "a/b/c" groups from the left: \frac{\frac{a}{b}}{c}.
      if (!out.empty()) {
        numerator = std::move(out.back());
        out.pop_back();
      }
      skip_space();
      Piece denominator = unit();
      skip_space();
      // Scripts bind more tightly than the bar: "a/b^2" gives \frac{a}{b^{2}}. The numerator needs
      // no such step, as its scripts were joined to it before the bar was reached.
      if (at(pos_) == U'^' || at(pos_) == U'_') denominator = scripts(std::move(denominator));
      Tex frac = std::move(numerator).contents();
      frac.prepend("\\frac{");
      frac.append("}{");
      frac.append(std::move(denominator).contents());
      frac.append('}');
      numerator = Piece::plain(std::move(frac));
      out.push_back(std::move(numerator));
    } else {
      out.push_back(unit());
    }
    skip_space();
  }
  return out;
}

// Moves the position only on a match, so unit() can go on to the single characters when none is
// found.
std::optional<Piece> Math::shorthand() {
  for (const Shorthand& s : kShorthands) {
    if (starts_with(s.text)) {
      pos_ += s.text.size();
      return Piece::of(s.op ? Piece::Kind::Operator : Piece::Kind::Text, std::string(s.tex));
    }
  }
  return std::nullopt;
}

// Expects the position on the opening bracket and leaves it after the closing one, or at the end
// if that is missing. The inside is rendered on its own, so line breaks and "&" within the
// brackets lay out only the group and not the formula around it.
Tex Math::group(char32_t close) {
  ++pos_;
  ++depth_;
  // The view covers one character, so the zero after it is not a stop.
  char32_t stop[] = {close, 0};
  Pieces inner = pieces(std::u32string_view(stop, 1));
  if (depth_ > 0) --depth_;
  if (!at_end()) ++pos_;
  return render_math(std::move(inner));
}

// TeX ignores plain spaces in math, so white space next to the quotes is moved inside the braces:
// x "if" y gives x\text{ if }y.
Piece Math::quoted() {
  bool lead = pos_ > 0 && is_math_white(text_[pos_ - 1]);
  ++pos_;
  std::string out = lead ? "\\text{ " : "\\text{";
  while (!at_end() && text_[pos_] != U'"') {
    // The character after a backslash is taken as it stands, so an escaped quote does not end the
    // text. A backslash at the very end of the formula has nothing to escape and is written
    // itself.
    if (text_[pos_] == U'\\' && pos_ + 1 < text_.size()) ++pos_;
    append_text_char(out, text_[pos_]);
    ++pos_;
  }
  if (!at_end()) ++pos_;
  if (!at_end() && is_math_white(text_[pos_])) out += ' ';
  out += '}';
  return Piece::plain(std::move(out));
}

// Skips embedded code from its "#" without writing anything. Brackets hide the ending characters:
// in "#f(a, b) + c" the comma and the space inside the call are passed over, and the skip ends at
// the space after ")". The ending character stays unread, so an enclosing group or argument list
// still finds its separator or close.
void Math::skip_code() {
  ++pos_;
  std::size_t open = 0;
  while (!at_end()) {
    char32_t c = text_[pos_];
    if (open == 0 && (c == U'\n' || c == U' ' || c == U',' || c == U';' || c == U')' || c == U']')) return;
    if (c == U'(' || c == U'[') {
      ++open;
    } else if ((c == U')' || c == U']') && open > 0) {
      --open;
    }
    ++pos_;
  }
}

Piece Math::escape() {
  // A backslash with nothing after it is consumed and gives an empty piece; the position must
  // still move on.
  if (pos_ + 1 >= text_.size()) {
    ++pos_;
    return Piece::plain(std::string());
  }
  char32_t c = text_[pos_ + 1];
  pos_ += 2;
  // A backslash before a space or newline is a line break, which later makes render_math() lay the
  // formula out in rows.
  if (c == U'\n' || c == U' ') return Piece{Piece::Kind::LineBreak, {}};
  std::string out = escaped_atom(c);
  if (out.front() == '\\' && !at_end() && is_math_white(text_[pos_])) out += ' ';
  return Piece::plain(std::move(out));
}

// Reads one operand. Unless the formula is at its end, every path moves the position forward, and
// the loop in pieces() relies on that to finish.
Piece Math::unit() {
  skip_space();
  if (at_end()) return Piece::plain(std::string());
  // Shorthands go before the single characters; otherwise "->" would be read as "-" and ">", and
  // "!=" as "!" and "=".
  if (auto s = shorthand()) return std::move(*s);
  char32_t c = text_[pos_];
  switch (c) {
    case U'"': return quoted();
    case U'#':
      skip_code();
      return Piece::plain(std::string());
    // The parentheses are left to written() and contents(), which restore or drop them. Square
    // brackets and braces below are put into the text at once, so they stay visible even in a
    // fraction: "[a]/b" gives \frac{[a]}{b}.
    case U'(': return Piece{Piece::Kind::Group, group(U')')};
    case U'[': {
      Tex g = group(U']');
      g.prepend("[");
      g.append(']');
      return Piece::plain(std::move(g));
    }
    case U'{': {
      Tex g = group(U'}');
      g.prepend("\\{");
      g.append("\\}");
      return Piece::plain(std::move(g));
    }
    case U'\\': return escape();
    case U'!': case U'\'': case U')': case U',': case U':': case U';': case U']': case U'}':
      ++pos_;
      return Piece::of(Piece::Kind::Closing, velto_ast::unicode::encode(c));
    case U'%':
      ++pos_;
      return Piece::plain(!at_end() && is_math_white(text_[pos_]) ? "\\% " : "\\%");
    case U'+': case U'<': case U'=': case U'>': case U'-':
      ++pos_;
      return Piece::of(Piece::Kind::Operator, std::string(1, static_cast<char>(c)));
    case U'|': {
      // Only a bar with white space on both sides gets "~" around it, as TeX would drop ordinary
      // spaces; "a|b" stays tight.
      bool before = pos_ > 0 && is_math_white(text_[pos_ - 1]);
      ++pos_;
      bool after = !at_end() && is_math_white(text_[pos_]);
      return Piece::plain(before && after ? "~|~" : "|");
    }
    default: break;
  }
  // The whole number is one piece, so a script or fraction bar applies to all of it: "10/3" gives
  // \frac{10}{3}.
  if ((c >= U'0' && c <= U'9') || c == U'.') {
    std::size_t start = pos_;
    while (!at_end() && ((text_[pos_] >= U'0' && text_[pos_] <= U'9') || text_[pos_] == U'.')) ++pos_;
    std::string out;
    for (std::size_t i = start; i < pos_; ++i) out += static_cast<char>(text_[i]);
    return Piece::plain(std::move(out));
  }
  bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
                (c >= 0x80 && velto_ast::unicode::is_alphabetic(c));
  if (letter) return name();
  ++pos_;
  if (auto tex = symbol_for_glyph(c)) return Piece::of(Piece::Kind::Operator, std::string(*tex));
  return Piece::plain(velto_ast::unicode::encode(c));
}

// Attaches the scripts that follow to `base`. Both orders are accepted and the subscript is
// written first, so "x^2_1" and "x_1^2" both give x_{1}^{2}.
Piece Math::scripts(Piece base) {
  // Has to be decided before written() consumes the base.
  bool limits = base.kind == Piece::Kind::Text && takes_limits(base.text);
  Tex out = std::move(base).written();
  if (limits) out.append("\\limits");
  for (bool first_pass = true;; first_pass = false) {
    std::optional<Tex> sub;
    std::optional<Tex> sup;
    for (;;) {
      skip_space();
      char32_t marker = at(pos_);
      if (marker != U'_' && marker != U'^') break;
      std::optional<Tex>& slot = marker == U'_' ? sub : sup;
      // A second script of the same kind ends this pass, because TeX rejects a double script. The
      // next pass braces what stands so far: "x^2^3" gives {x^{2}}^{3}.
      if (slot) break;
      ++pos_;
      // Through contents(), "x^(a+b)" loses its parentheses to the braces: x^{a + b}.
      slot = unit().contents();
    }
    if (!sub && !sup) break;
    if (!first_pass) {
      out.prepend("{");
      out.append('}');
    }
    if (sub) {
      out.append("_{");
      out.append(std::move(*sub));
      out.append('}');
    }
    if (sup) {
      out.append("^{");
      out.append(std::move(*sup));
      out.append('}');
    }
  }
  return Piece::plain(std::move(out));
}

Tex join_pieces(Pieces pieces) {
  Tex out;
  for (Piece& piece : pieces) {
    // Without this space "\alpha" followed by "x" would become the unknown command "\alphax".
    if (ends_with_control(out) && is_math_letter(piece.first())) out.append(' ');
    switch (piece.kind) {
      case Piece::Kind::Operator:
        space_before(out);
        out.append(std::move(piece.text));
        out.append(' ');
        break;
      case Piece::Kind::LineBreak:
        space_before(out);
        out.append("\\\\\n");
        break;
      case Piece::Kind::Alignment:
        space_before(out);
        out.append("& ");
        break;
      default: out.append(std::move(piece).written());
    }
  }
  // Operators, breaks and alignment marks leave white space behind them, which is trimmed when
  // nothing follows.
  while (!out.empty() && is_ascii_white(out.byte_from_end(0))) {
    // A control space ("\ ") keeps its space.
    std::size_t slashes = 0;
    while (slashes + 1 < out.size() && out.byte_from_end(slashes + 1) == '\\') ++slashes;
    // An odd number of backslashes means the last one escapes the white space after it. An even
    // number is made of complete pairs, as in the row break "\\", so the white space after it can
    // go.
    if (slashes % 2 == 1) break;
    out.pop_back();
  }
  return out;
}

Tex render_math(Pieces pieces) {
  std::size_t widest = 0;
  std::size_t cells = 1;
  bool laid_out = false;
  for (const Piece& piece : pieces) {
    if (piece.kind == Piece::Kind::LineBreak) {
      laid_out = true;
      widest = std::max(widest, cells);
      cells = 1;
    } else if (piece.kind == Piece::Kind::Alignment) {
      laid_out = true;
      ++cells;
    }
  }
  if (!laid_out) return join_pieces(std::move(pieces));
  // The last row has no break after it, so the loop has not compared it yet.
  widest = std::max(widest, cells);
  Tex out = join_pieces(std::move(pieces));
  if (widest % 2 == 1) {
    out.prepend("\\begin{array}{" + column_letters(widest) + "}\n");
    out.append("\n\\end{array}");
  } else {
    out.prepend("\\begin{aligned}\n");
    out.append("\n\\end{aligned}");
  }
  return out;
}

std::string to_tex(std::u32string_view formula, Scope* scope) {
  Math math(formula, scope);
  return render_math(math.pieces({})).str();
}

std::string text_tex(std::string_view text) {
  std::u32string chars;
  for (std::size_t i = 0; i < text.size();) {
    auto d = velto_ast::unicode::decode(text, i);
    chars.push_back(d.code_point);
    i += d.length;
  }
  if (chars.size() == 1) return escaped_atom(chars.front());
  // A leading minus is allowed if something follows it: "-1.5" is returned as it is, while "x1"
  // becomes \text{x1}. Empty text is no number and gives \text{}.
  std::size_t sign = !chars.empty() && chars.front() == U'-' ? 1 : 0;
  bool number = chars.size() > sign;
  for (std::size_t i = sign; i < chars.size(); ++i) {
    number = number && ((chars[i] >= U'0' && chars[i] <= U'9') || chars[i] == U'.');
  }
  if (number) return std::string(text);
  std::string out = "\\text{";
  for (char32_t c : chars) append_text_char(out, c);
  out += '}';
  return out;
}

}  // namespace velto_readers::typst::math
