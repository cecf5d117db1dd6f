// Names and calls in math: symbols, operator names, doubled capitals, the
// built-in math functions and their argument lists.
#include <algorithm>
#include <array>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/math/scanner.hpp"
#include "velto-readers/src/typst/math/tables.hpp"

namespace velto_readers::typst::math {

namespace {

// The names that may be written as a backslash and the name itself. The array size must equal the
// number of entries: too small a list would leave empty entries, and is_operator_name() would then
// accept an empty name.
constexpr std::array<std::string_view, 32> kOperatorNames = {
    "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc", "deg", "det",
    "dim",    "exp",    "gcd",    "hom", "inf", "ker",  "lg",  "lim",  "liminf", "limsup", "ln",
    "log",    "max",    "min",    "Pr",  "sec", "sin",  "sinh", "sup", "tan", "tanh"};

struct Command {
  std::string_view name;
  std::string_view tex;
};

constexpr Command kStyles[] = {
    {"bold", "\\mathbf"}, {"italic", "\\mathit"}, {"upright", "\\mathrm"}, {"serif", "\\mathrm"},
    {"sans", "\\mathsf"}, {"mono", "\\mathtt"},   {"cal", "\\mathcal"},    {"scr", "\\mathscr"},
    {"bb", "\\mathbb"},   {"frak", "\\mathfrak"},
};

// Used in two ways: as functions, "hat(x)", and as the second argument of "accent", where either
// column may match.
constexpr Command kAccents[] = {
    {"hat", "\\hat"},         {"widehat", "\\widehat"},     {"tilde", "\\widetilde"}, {"dot", "\\dot"},
    {"diaer", "\\ddot"},      {"grave", "\\grave"},         {"acute", "\\acute"},     {"breve", "\\breve"},
    {"caron", "\\check"},     {"check", "\\check"},         {"macron", "\\overline"}, {"overline", "\\overline"},
    {"underline", "\\underline"}, {"arrow", "\\vec"},       {"circle", "\\mathring"},
};

// Functions that give their first argument unchanged.
constexpr std::string_view kPlain[] = {"inline", "script", "limits", "cancel",
                                       "display", "sscript", "scripts", "stretch"};

bool is_operator_name(std::string_view name) {
  return std::find(kOperatorNames.begin(), kOperatorNames.end(), name) != kOperatorNames.end();
}

// The result points into a constant table, so it stays valid; null means the name is not in it.
template <std::size_t N>
const Command* find_command(const Command (&table)[N], std::string_view name) {
  for (const Command& c : table) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The functions that put their arguments into a fixed frame: `before`,
// the first argument, then, for two arguments, `middle` and the second.
struct Frame {
  std::string_view name;
  std::string_view before;
  std::string_view after;
  // Empty marks a frame of one argument; builtin() chooses between the two forms of framed() by
  // this.
  std::string_view middle = {};
};

// The spaces inside the delimiters matter: without the one after "\lfloor", an argument starting
// with a letter would run into the command.
constexpr Frame kFrames[] = {
    {"lr", "\\left. ", " \\right."},
    {"floor", "\\left\\lfloor ", " \\right\\rfloor"},
    {"ceil", "\\left\\lceil ", " \\right\\rceil"},
    {"round", "\\left\\lfloor ", " \\right\\rceil"},
    {"sqrt", "\\sqrt{", "}"},
    {"abs", "|", "|"},
    {"norm", "\\left\\| ", " \\right\\|"},
    {"frac", "\\frac{", "}", "}{"},
    {"binom", "\\binom{", "}", "}{"},
};

Tex framed(std::string_view before, Tex inner, std::string_view after) {
  inner.prepend(before);
  inner.append(after);
  return inner;
}

Tex framed(std::string_view before, Tex first, std::string_view middle, Tex second, std::string_view after) {
  first.prepend(before);
  first.append(middle);
  first.append(std::move(second));
  first.append(after);
  return first;
}

// Gives nothing for a name it does not know and has then taken no argument, so name() can still
// write the call out from `args`. A missing argument counts as empty, so "sqrt()" gives \sqrt{}.
std::optional<Tex> builtin(const std::string& name, MathArgs& args) {
  for (const Frame& f : kFrames) {
    if (f.name != name) continue;
    if (f.middle.empty()) return framed(f.before, args.take(0), f.after);
    Tex first = args.take(0);
    return framed(f.before, std::move(first), f.middle, args.take(1), f.after);
  }
  if (const Command* style = find_command(kStyles, name)) {
    return framed(std::string(style->tex) + "{", args.take(0), "}");
  }
  if (const Command* accent = find_command(kAccents, name)) {
    return framed(std::string(accent->tex) + "{", args.take(0), "}");
  }
  if (std::find(std::begin(kPlain), std::end(kPlain), name) != std::end(kPlain)) return args.take(0);
  if (name == "op") {
    // Only the known operator names become control words: any other text
    // would name an arbitrary TeX command.
    std::string text = strip_text(args.take(0)).str();
    if (is_operator_name(text)) return Tex("\\" + text);
    return Tex("\\operatorname{" + text + "}");
  }
  if (name == "text") return framed("\\text{", strip_text(args.take(0)), "}");
  if (name == "root") {
    // "root(3, x)" has a degree and gives \sqrt[3]{x}; with a single argument it is a plain square
    // root.
    if (args.first_row_size() >= 2) {
      Tex degree = args.take(0);
      return framed("\\sqrt[", std::move(degree), "]{", args.take(1), "}");
    }
    return framed("\\sqrt{", args.take(0), "}");
  }
  if (name == "vec" || name == "mat" || name == "cases") {
    std::string env = name == "cases" ? "cases" : "pmatrix";
    Tex out(std::string("\\begin{") + env + "}\n");
    // "mat" takes its rows from the semicolons. The other two put each argument of the first row
    // on a line of its own, so "vec(1, 2)" is a column.
    if (name == "mat") {
      args.matrix(out);
    } else {
      args.stacked(out);
    }
    out.append("\n\\end{" + env + "}");
    return out;
  }
  if (name == "overbrace" || name == "underbrace") {
    std::string side = name == "overbrace" ? "over" : "under";
    bool labelled = args.first_row_size() >= 2;
    Tex brace = framed("\\" + side + "brace{", args.take(0), "}");
    if (!labelled) return brace;
    return framed("\\" + side + "set{", args.take(1), "}{", std::move(brace), "}");
  }
  if (name == "accent") {
    // This argument is already translated, so it may hold the accent's name or its TeX, and the
    // loop compares both. If neither matches, or the argument is missing, the accent is a hat.
    Tex second = args.take(1);
    std::string_view tex = "\\hat";
    for (const Command& c : kAccents) {
      if (second == c.name || second == c.tex) {
        tex = c.tex;
        break;
      }
    }
    return framed(std::string(tex) + "{", args.take(0), "}");
  }
  if (name == "attach") {
    bool single = args.first_single();
    Tex base = args.take(0);
    return attachments(std::move(base), single, args);
  }
  return std::nullopt;
}

}  // namespace

// Moves the text out but leaves its slot, so the row keeps its size and each argument should be
// taken only once. Arguments past the first semicolon are out of reach here.
Tex MathArgs::take(std::size_t i) {
  if (rows.empty() || rows.front().size() <= i) return Tex();
  return std::move(rows.front()[i].text);
}

// The first entry of that name wins. Its text is moved out while the entry stays, so ask for each
// name once.
std::optional<Tex> MathArgs::take_named(std::string_view name) {
  for (auto& [n, text] : named) {
    if (n == name) return std::move(text);
  }
  return std::nullopt;
}

void MathArgs::join_row(Tex& out, std::vector<MathArg>& row, std::string_view separator) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(std::move(row[i].text));
  }
}

// Writes the arguments back as a plain call has them: "a, b; c" becomes "a,b;c". The texts are
// moved out, as in the two methods below.
void MathArgs::joined(Tex& out) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.append(';');
    join_row(out, rows[i], ",");
  }
}

// "mat(1, 2; 3, 4)" gives the rows "1 & 2" and "3 & 4" with a row break between them.
void MathArgs::matrix(Tex& out) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.append(" \\\\\n");
    join_row(out, rows[i], " & ");
  }
}

void MathArgs::stacked(Tex& out) {
  if (!rows.empty()) join_row(out, rows.front(), " \\\\\n");
}

Tex strip_text(Tex text) {
  // The opening "\text{" is 6 bytes long and the closing brace makes 7, so anything shorter cannot
  // be wrapped. For "\text{ab}", 9 bytes, the 2 bytes from offset 6 are kept.
  if (text.size() <= 6) return text;
  std::string s = text.str();
  if (s.starts_with("\\text{") && s.ends_with("}")) return Tex(s.substr(6, s.size() - 7));
  return Tex(std::move(s));
}

// Places up to six attachments around `base`. `single` says that the base was one piece; a longer
// one is braced so that the scripts apply to all of it.
Tex attachments(Tex base, bool single, MathArgs& args) {
  std::optional<Tex> t = args.take_named("t");
  std::optional<Tex> b = args.take_named("b");
  std::optional<Tex> tl = args.take_named("tl");
  std::optional<Tex> tr = args.take_named("tr");
  std::optional<Tex> bl = args.take_named("bl");
  std::optional<Tex> br = args.take_named("br");
  if (!t && !b && !tl && !tr && !bl && !br) return base;
  // Comes before the braces, since takes_limits() recognises only the bare command.
  if (takes_limits(base)) base.append("\\limits");
  Tex out = single ? std::move(base) : framed("{", std::move(base), "}");
  // The marker brings its opening brace along, and the closing one is added here.
  auto script = [&out](std::string_view marker, std::optional<Tex>& text) {
    out.append(marker);
    out.append(std::move(*text));
    out.append('}');
  };
  // The corner attachment has first claim on the script position. With "b" alone it becomes an
  // ordinary subscript; with both, "br" is the subscript and "b" goes underneath further down. The
  // same holds for "tr" and "t".
  if (br) {
    script("_{", br);
  } else if (b) {
    script("_{", b);
  }
  if (tr) {
    script("^{", tr);
  } else if (t) {
    script("^{", t);
  }
  // The text of `t` is still there, because with `tr` present the branch above left it alone.
  if (t && tr) out = framed("\\overset{", std::move(*t), "}{", std::move(out), "}");
  if (b && br) out = framed("\\underset{", std::move(*b), "}{", std::move(out), "}");
  if (tl || bl) {
    // Scripts on the left hang on an empty group in front of the base: with "tl: a", x becomes
    // {}^{a}x. This comes last, so that overset and underset do not cover them.
    Tex prefix(std::string("{}"));
    if (bl) {
      prefix.append("_{");
      prefix.append(std::move(*bl));
      prefix.append('}');
    }
    if (tl) {
      prefix.append("^{");
      prefix.append(std::move(*tl));
      prefix.append('}');
    }
    prefix.append(std::move(out));
    out = std::move(prefix);
  }
  return out;
}

// Reads letters and digits from the position and returns them as UTF-8; the result is empty, and
// the position unmoved, if none stand there.
std::string Math::read_word() {
  std::size_t start = pos_;
  while (!at_end() && is_math_letter(text_[pos_])) ++pos_;
  std::string out;
  for (std::size_t i = start; i < pos_; ++i) velto_ast::unicode::append_utf8(out, text_[i]);
  return out;
}

// Expects the position on "(" and leaves it after the matching ")" or at the end. Counts as one
// nesting level, like group(). There is at least one row in the result, even for "()".
MathArgs Math::arguments(const std::string& function) {
  MathArgs args;
  args.rows.emplace_back();
  ++pos_;
  ++depth_;
  auto leave = [&] {
    if (depth_ > 0) --depth_;
  };
  for (;;) {
    skip_space();
    // Tested before an argument is read, so a trailing comma adds no empty argument. Between two
    // commas an empty one is kept, which holds the columns of a matrix in place.
    if (at_end() || text_[pos_] == U')') {
      if (!at_end()) ++pos_;
      leave();
      break;
    }
    std::optional<std::string> key;
    std::size_t word = pos_;
    while (word < text_.size() && is_math_letter(text_[word])) ++word;
    // A key is a word with ":" directly after it. ":=" is excluded because it is a shorthand: in
    // "x:=1" the x belongs to the value. The word is only looked at until this is settled.
    if (word > pos_ && at(word) == U':' && at(word + 1) != U'=') {
      key = read_word();
      ++pos_;
    }
    Pieces parts = pieces(U",;)");
    // Counted here, as rendering below consumes the pieces.
    bool single = parts.size() == 1;
    Tex text;
    auto align = std::find_if(parts.begin(), parts.end(),
                              [](const Piece& p) { return p.kind == Piece::Kind::Alignment; });
    // In "cases" the first "&" separates the two cells of a line. Left among the pieces, it would
    // make render_math() wrap the line in an environment of its own.
    if (function == "cases" && !key && align != parts.end()) {
      Pieces before(std::make_move_iterator(parts.begin()), std::make_move_iterator(align));
      Pieces after(std::make_move_iterator(align + 1), std::make_move_iterator(parts.end()));
      text = render_math(std::move(before));
      text.append(" & ");
      text.append(render_math(std::move(after)));
    } else {
      text = render_math(std::move(parts));
    }
    if (key) {
      args.named.emplace_back(std::move(*key), std::move(text));
    } else {
      args.rows.back().push_back(MathArg{std::move(text), single});
    }
    char32_t next = at(pos_);
    if (next == U',' && !at_end()) {
      ++pos_;
    } else if (next == U';' && !at_end()) {
      ++pos_;
      args.rows.emplace_back();
    } else {
      if (!at_end()) ++pos_;
      leave();
      break;
    }
  }
  // A semicolon before the closing parenthesis opens a row that stays empty: "mat(1, 2; 3, 4;)"
  // has two rows. A lone empty row is kept.
  if (args.rows.size() > 1 && args.rows.back().empty()) args.rows.pop_back();
  return args;
}

// `letters` counts characters, not the bytes of `name`, so a single accented letter is also left
// alone.
std::optional<Piece> Math::scoped(const std::string& name, std::size_t letters) {
  // A single letter is always itself in a formula; only longer names are
  // looked up.
  if (!scope_ || letters < 2) return std::nullopt;
  auto found = scope_->names.find(name);
  if (found == scope_->names.end()) return std::nullopt;
  // Checked before subtracting, as the unsigned budget would wrap. A refused use costs nothing:
  // with 6 bytes left, a text of 7 is refused and a later one of 5 still fits.
  if (found->second.size() > scope_->budget) {
    scope_->exhausted = true;
    return std::nullopt;
  }
  scope_->budget -= found->second.size();
  return Piece::plain(found->second);
}

// Expects the position on a letter. Bound names come first, then the word is extended over dots as
// far as a symbol reaches, and a "(" directly after the result makes it a call. With a space
// between them, the parentheses are read as a separate group.
Piece Math::name() {
  std::size_t word_start = pos_;
  std::string name = read_word();
  if (auto bound = scoped(name, pos_ - word_start)) return std::move(*bound);
  // The longest dotted extension that names a symbol.
  std::string candidate = name;
  // `scan` runs ahead while the position stays behind the last complete symbol, so a dotted part
  // that leads to none is left to be read as the next pieces.
  std::size_t scan = pos_;
  while (at(scan) == U'.' && is_math_letter(at(scan + 1))) {
    candidate += '.';
    if (!starts_symbol(candidate)) break;
    ++scan;
    while (scan < text_.size() && is_math_letter(text_[scan])) {
      velto_ast::unicode::append_utf8(candidate, text_[scan]);
      ++scan;
      if (!starts_symbol(candidate)) break;
    }
    // The break inside the inner loop leaves that loop only, so the test is repeated to end the
    // outer one.
    if (!starts_symbol(candidate)) break;
    if (symbol(candidate)) {
      name = candidate;
      pos_ = scan;
    }
  }
  if (at(pos_) != U'(') {
    if (const SymbolRow* row = symbol(name)) {
      return Piece::of(row->op ? Piece::Kind::Operator : Piece::Kind::Text, std::string(row->tex));
    }
    if (auto bb = double_struck(name)) return Piece::plain(std::move(*bb));
    if (is_operator_name(name)) return Piece::plain("\\" + name);
    return Piece::plain(std::move(name));
  }
  // The built-in functions come before symbols and operator names. For any other name the
  // arguments are written out again after its TeX: "f(x, y)" gives "f(x,y)".
  MathArgs args = arguments(name);
  if (auto tex = builtin(name, args)) return Piece::plain(std::move(*tex));
  std::string head;
  if (is_operator_name(name)) {
    head = "\\" + name;
  } else if (const SymbolRow* row = symbol(name)) {
    head = row->tex;
  } else if (auto bb = double_struck(name)) {
    head = std::move(*bb);
  } else {
    head = name;
  }
  head += '(';
  Tex out(std::move(head));
  args.joined(out);
  out.append(')');
  return Piece::plain(std::move(out));
}

}  // namespace velto_readers::typst::math
