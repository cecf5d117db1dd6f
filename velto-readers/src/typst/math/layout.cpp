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

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first character of a UTF-8 text, or 0.
char32_t first_char(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  char32_t c = b & (0x3F >> extra);
  for (int i = 1; i <= extra && i < static_cast<int>(s.size()); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return c;
}

// Whether the output ends with a control word ("\alpha") or a control
// symbol ("\,"), after which a letter or digit needs a space.
bool ends_with_control(const std::string& out) {
  if (out.empty() || is_ascii_white(out.back())) return false;
  // Every control word written is one of this translator's own commands,
  // none longer than this, and a letter after one gets a space: a longer
  // run of letters is no control word, and the scan stays short.
  constexpr std::size_t kLongestCommand = 64;
  std::size_t i = out.size();
  while (i > 0 && out.size() - i <= kLongestCommand && is_ascii_letter(out[i - 1])) --i;
  if (i < out.size()) return i > 0 && out[i - 1] == '\\';
  return out.size() >= 2 && out[out.size() - 2] == '\\';
}

bool ends_with_space(const std::string& out) { return !out.empty() && out.back() == ' '; }

void space_before(std::string& out) {
  if (!out.empty() && !ends_with_space(out)) out += ' ';
}

// TeX text mode's special characters, escaped.
void append_text_char(std::string& out, char32_t c) {
  switch (c) {
    case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
      out += '\\';
      out += static_cast<char>(c);
      return;
    case U'\\': out += "\\textbackslash{}"; return;
    case U'~': out += "\\textasciitilde{}"; return;
    case U'^': out += "\\textasciicircum{}"; return;
    default: velto_ast::unicode::append_utf8(out, c);
  }
}

}  // namespace

bool is_math_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  return velto_ast::unicode::is_alphabetic(c) || velto_ast::unicode::is_numeric(c);
}

bool is_math_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == U' ' || (c >= 0x80 && velto_ast::unicode::is_white_space(c));
}

bool takes_limits(std::string_view tex) {
  return tex == "\\lim" || tex == "\\max" || tex == "\\min" || tex == "\\sup" || tex == "\\inf";
}

void Piece::write_contents(std::string& out) const {
  for (auto it = head.rbegin(); it != head.rend(); ++it) out += *it;
  out += body;
}

void Piece::write(std::string& out) const {
  switch (kind) {
    case Kind::Group:
      out += '(';
      write_contents(out);
      out += ')';
      return;
    case Kind::LineBreak: out += "\\\\"; return;
    case Kind::Alignment: out += '&'; return;
    default: write_contents(out);
  }
}

std::string Piece::str() const {
  std::string out;
  write(out);
  return out;
}

std::string Piece::contents() const {
  std::string out;
  write_contents(out);
  return out;
}

std::size_t Piece::size() const {
  std::size_t n = body.size() + 2;
  for (const std::string& h : head) n += h.size();
  return n;
}

char32_t Piece::first() const {
  switch (kind) {
    case Kind::Group: return U'(';
    case Kind::LineBreak: return U'\\';
    case Kind::Alignment: return U'&';
    default: break;
  }
  for (auto it = head.rbegin(); it != head.rend(); ++it) {
    if (!it->empty()) return first_char(*it);
  }
  return first_char(body);
}

std::string escaped_atom(char32_t c) {
  switch (c) {
    case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
      return std::string("\\") + static_cast<char>(c);
    case U'\\': return "\\backslash";
    default: return velto_ast::unicode::encode(c);
  }
}

bool Math::starts_with(std::u32string_view s) const {
  return text_.substr(std::min(pos_, text_.size())).starts_with(s);
}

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

Pieces Math::pieces(std::u32string_view stops) {
  Pieces out;
  if (depth_ > kMaxDepth) return out;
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
      out.push_back(Piece{Piece::Kind::Alignment, {}, {}});
    } else if (c == U'/') {
      ++pos_;
      Piece numerator;
      if (!out.empty()) {
        numerator = std::move(out.back());
        out.pop_back();
      }
      skip_space();
      Piece denominator = unit();
      skip_space();
      if (at(pos_) == U'^' || at(pos_) == U'_') denominator = scripts(std::move(denominator));
      // The numerator keeps its text and gets the frame around it.
      if (numerator.kind == Piece::Kind::LineBreak || numerator.kind == Piece::Kind::Alignment) {
        numerator = Piece::text(numerator.str());
      }
      numerator.kind = Piece::Kind::Text;
      numerator.prepend("\\frac{");
      numerator.body += "}{";
      if (denominator.kind == Piece::Kind::Group) {
        denominator.write_contents(numerator.body);
      } else {
        denominator.write(numerator.body);
      }
      numerator.body += '}';
      out.push_back(std::move(numerator));
    } else {
      out.push_back(unit());
    }
    skip_space();
  }
  return out;
}

std::optional<Piece> Math::shorthand() {
  for (const Shorthand& s : kShorthands) {
    if (starts_with(s.text)) {
      pos_ += s.text.size();
      return Piece{s.op ? Piece::Kind::Operator : Piece::Kind::Text, {}, std::string(s.tex)};
    }
  }
  return std::nullopt;
}

Piece Math::group(char32_t close) {
  ++pos_;
  ++depth_;
  char32_t stop[] = {close, 0};
  Pieces inner = pieces(std::u32string_view(stop, 1));
  if (depth_ > 0) --depth_;
  if (!at_end()) ++pos_;
  return Piece::text(render_math(std::move(inner)));
}

Piece Math::quoted() {
  bool lead = pos_ > 0 && is_math_white(text_[pos_ - 1]);
  ++pos_;
  std::string out = lead ? "\\text{ " : "\\text{";
  while (!at_end() && text_[pos_] != U'"') {
    if (text_[pos_] == U'\\' && pos_ + 1 < text_.size()) ++pos_;
    append_text_char(out, text_[pos_]);
    ++pos_;
  }
  if (!at_end()) ++pos_;
  if (!at_end() && is_math_white(text_[pos_])) out += ' ';
  out += '}';
  return Piece::text(std::move(out));
}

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
  if (pos_ + 1 >= text_.size()) {
    ++pos_;
    return Piece::text({});
  }
  char32_t c = text_[pos_ + 1];
  pos_ += 2;
  if (c == U'\n' || c == U' ') return Piece{Piece::Kind::LineBreak, {}, {}};
  std::string out = escaped_atom(c);
  if (out.front() == '\\' && !at_end() && is_math_white(text_[pos_])) out += ' ';
  return Piece::text(std::move(out));
}

Piece Math::unit() {
  skip_space();
  if (at_end()) return Piece::text({});
  if (auto s = shorthand()) return std::move(*s);
  char32_t c = text_[pos_];
  switch (c) {
    case U'"': return quoted();
    case U'#':
      skip_code();
      return Piece::text({});
    case U'(': {
      Piece g = group(U')');
      g.kind = Piece::Kind::Group;
      return g;
    }
    case U'[': {
      Piece g = group(U']');
      g.prepend("[");
      g.body += ']';
      return g;
    }
    case U'{': {
      Piece g = group(U'}');
      g.prepend("\\{");
      g.body += "\\}";
      return g;
    }
    case U'\\': return escape();
    case U'!': case U'\'': case U')': case U',': case U':': case U';': case U']': case U'}':
      ++pos_;
      return Piece{Piece::Kind::Closing, {}, velto_ast::unicode::encode(c)};
    case U'%':
      ++pos_;
      return Piece::text(!at_end() && is_math_white(text_[pos_]) ? "\\% " : "\\%");
    case U'+': case U'<': case U'=': case U'>': case U'-':
      ++pos_;
      return Piece{Piece::Kind::Operator, {}, std::string(1, static_cast<char>(c))};
    case U'|': {
      bool before = pos_ > 0 && is_math_white(text_[pos_ - 1]);
      ++pos_;
      bool after = !at_end() && is_math_white(text_[pos_]);
      return Piece::text(before && after ? "~|~" : "|");
    }
    default: break;
  }
  if ((c >= U'0' && c <= U'9') || c == U'.') {
    std::size_t start = pos_;
    while (!at_end() && ((text_[pos_] >= U'0' && text_[pos_] <= U'9') || text_[pos_] == U'.')) ++pos_;
    std::string out;
    for (std::size_t i = start; i < pos_; ++i) out += static_cast<char>(text_[i]);
    return Piece::text(std::move(out));
  }
  if (is_math_letter(c) && !(c >= U'0' && c <= U'9')) return name();
  ++pos_;
  if (auto tex = symbol_for_glyph(c)) return Piece{Piece::Kind::Operator, {}, std::string(*tex)};
  return Piece::text(velto_ast::unicode::encode(c));
}

Piece Math::scripts(Piece base) {
  bool limits = base.kind == Piece::Kind::Text && base.head.empty() && takes_limits(base.body);
  Piece out = std::move(base);
  if (out.kind == Piece::Kind::Group) {
    out.prepend("(");
    out.body += ')';
  } else if (out.kind == Piece::Kind::LineBreak || out.kind == Piece::Kind::Alignment) {
    out = Piece::text(out.str());
  }
  out.kind = Piece::Kind::Text;
  if (limits) out.body += "\\limits";
  for (bool first_pass = true;; first_pass = false) {
    std::optional<std::string> sub;
    std::optional<std::string> sup;
    for (;;) {
      skip_space();
      char32_t marker = at(pos_);
      if (marker != U'_' && marker != U'^') break;
      std::optional<std::string>& slot = marker == U'_' ? sub : sup;
      if (slot) break;
      ++pos_;
      Piece argument = unit();
      slot = argument.kind == Piece::Kind::Group ? argument.contents() : argument.str();
    }
    if (!sub && !sup) break;
    if (!first_pass) {
      out.prepend("{");
      out.body += '}';
    }
    if (sub) out.body += "_{" + *sub + "}";
    if (sup) out.body += "^{" + *sup + "}";
  }
  return out;
}

std::string join_pieces(Pieces pieces) {
  std::string out;
  for (Piece& piece : pieces) {
    // A leading text is taken over rather than copied: a call's argument
    // is one piece, and it may hold everything nested inside it.
    if (out.empty() && piece.head.empty() &&
        (piece.kind == Piece::Kind::Text || piece.kind == Piece::Kind::Closing)) {
      out = std::move(piece.body);
      continue;
    }
    if (ends_with_control(out) && is_math_letter(piece.first())) out += ' ';
    switch (piece.kind) {
      case Piece::Kind::Operator:
        space_before(out);
        piece.write(out);
        out += ' ';
        break;
      case Piece::Kind::LineBreak:
        space_before(out);
        out += "\\\\\n";
        break;
      case Piece::Kind::Alignment:
        space_before(out);
        out += "& ";
        break;
      default: piece.write(out);
    }
  }
  while (!out.empty() && is_ascii_white(out.back())) {
    // A control space ("\ ") keeps its space.
    std::size_t slashes = 0;
    for (std::size_t i = out.size() - 1; i > 0 && out[i - 1] == '\\'; --i) ++slashes;
    if (slashes % 2 == 1) break;
    out.pop_back();
  }
  return out;
}

std::string render_math(Pieces pieces) {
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
  widest = std::max(widest, cells);
  if (widest % 2 == 1) {
    return "\\begin{array}{" + column_spec(widest) + "}\n" + join_pieces(std::move(pieces)) + "\n\\end{array}";
  }
  return "\\begin{aligned}\n" + join_pieces(std::move(pieces)) + "\n\\end{aligned}";
}

std::string to_tex(std::u32string_view formula) {
  Math math(formula);
  return render_math(math.pieces({}));
}

}  // namespace velto_readers::typst::math
