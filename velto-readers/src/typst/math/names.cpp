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
  std::string_view middle = {};
};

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

std::string framed(std::string_view before, const std::string& first, std::string_view after) {
  std::string out;
  out.reserve(before.size() + first.size() + after.size());
  out += before;
  out += first;
  out += after;
  return out;
}

std::optional<std::string> builtin(const std::string& name, const MathArgs& args) {
  const std::string& first = args.first();
  const std::string& second = args.second();
  for (const Frame& f : kFrames) {
    if (f.name != name) continue;
    if (f.middle.empty()) return framed(f.before, first, f.after);
    return framed(std::string(f.before) + first + std::string(f.middle), second, f.after);
  }
  if (const Command* style = find_command(kStyles, name)) return framed(std::string(style->tex) + "{", first, "}");
  if (const Command* accent = find_command(kAccents, name)) return framed(std::string(accent->tex) + "{", first, "}");
  if (std::find(std::begin(kPlain), std::end(kPlain), name) != std::end(kPlain)) return first;
  if (name == "op") {
    // Only the known operator names become control words: any other text
    // would name an arbitrary TeX command.
    std::string text = strip_text(first);
    if (is_operator_name(text)) return "\\" + text;
    return "\\operatorname{" + text + "}";
  }
  if (name == "text") return "\\text{" + strip_text(first) + "}";
  if (name == "root") {
    if (args.first_row_size() >= 2) return framed("\\sqrt[" + first + "]{", second, "}");
    return framed("\\sqrt{", first, "}");
  }
  if (name == "vec" || name == "mat" || name == "cases") {
    std::string_view env = name == "cases" ? "cases" : "pmatrix";
    std::string out = "\\begin{" + std::string(env) + "}\n";
    if (name == "mat") {
      args.matrix(out);
    } else {
      args.stacked(out);
    }
    return out + "\n\\end{" + std::string(env) + "}";
  }
  if (name == "overbrace" || name == "underbrace") {
    std::string side = name == "overbrace" ? "over" : "under";
    std::string brace = framed("\\" + side + "brace{", first, "}");
    if (args.first_row_size() >= 2) return framed("\\" + side + "set{" + second + "}{", brace, "}");
    return brace;
  }
  if (name == "accent") {
    std::string_view tex = "\\hat";
    for (const Command& c : kAccents) {
      if (c.name == second || c.tex == second) {
        tex = c.tex;
        break;
      }
    }
    return framed(std::string(tex) + "{", first, "}");
  }
  if (name == "attach") return attachments(first, args.first_single(), args);
  return std::nullopt;
}

}  // namespace

const std::string& MathArgs::first() const {
  static const std::string empty;
  return rows.empty() || rows.front().empty() ? empty : rows.front().front().text;
}

const std::string& MathArgs::second() const {
  static const std::string empty;
  return rows.empty() || rows.front().size() < 2 ? empty : rows.front()[1].text;
}

bool MathArgs::first_single() const { return !rows.empty() && !rows.front().empty() && rows.front().front().single; }

void MathArgs::join_row(std::string& out, const std::vector<MathArg>& row, std::string_view separator) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += separator;
    out += row[i].text;
  }
}

void MathArgs::joined(std::string& out) const {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ';';
    join_row(out, rows[i], ",");
  }
}

void MathArgs::matrix(std::string& out) const {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += " \\\\\n";
    join_row(out, rows[i], " & ");
  }
}

void MathArgs::stacked(std::string& out) const {
  if (!rows.empty()) join_row(out, rows.front(), " \\\\\n");
}

const std::string* MathArgs::named_arg(std::string_view name) const {
  for (const auto& [n, text] : named) {
    if (n == name) return &text;
  }
  return nullptr;
}

std::string strip_text(const std::string& text) {
  if (text.size() > 6 && text.starts_with("\\text{") && text.ends_with("}")) return text.substr(6, text.size() - 7);
  return text;
}

std::string attachments(std::string base, bool single, const MathArgs& args) {
  const std::string* t = args.named_arg("t");
  const std::string* b = args.named_arg("b");
  const std::string* tl = args.named_arg("tl");
  const std::string* tr = args.named_arg("tr");
  const std::string* bl = args.named_arg("bl");
  const std::string* br = args.named_arg("br");
  if (!t && !b && !tl && !tr && !bl && !br) return base;
  if (takes_limits(base)) base += "\\limits";
  std::string out = single ? std::move(base) : "{" + base + "}";
  if (const std::string* sub = br ? br : b) out += "_{" + *sub + "}";
  if (const std::string* sup = tr ? tr : t) out += "^{" + *sup + "}";
  if (t && tr) out = "\\overset{" + *t + "}{" + out + "}";
  if (b && br) out = "\\underset{" + *b + "}{" + out + "}";
  if (tl || bl) {
    std::string prefix = "{}";
    if (bl) prefix += "_{" + *bl + "}";
    if (tl) prefix += "^{" + *tl + "}";
    out = prefix + out;
  }
  return out;
}

std::string Math::read_word() {
  std::size_t start = pos_;
  while (!at_end() && is_math_letter(text_[pos_])) ++pos_;
  std::string out;
  for (std::size_t i = start; i < pos_; ++i) velto_ast::unicode::append_utf8(out, text_[i]);
  return out;
}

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
    if (at_end() || text_[pos_] == U')') {
      if (!at_end()) ++pos_;
      leave();
      break;
    }
    std::optional<std::string> key;
    std::size_t word = pos_;
    while (word < text_.size() && is_math_letter(text_[word])) ++word;
    if (word > pos_ && at(word) == U':' && at(word + 1) != U'=') {
      key = read_word();
      ++pos_;
    }
    Pieces parts = pieces(U",;)");
    bool single = parts.size() == 1;
    std::string text;
    auto align = std::find_if(parts.begin(), parts.end(),
                              [](const Piece& p) { return p.kind == Piece::Kind::Alignment; });
    if (function == "cases" && !key && align != parts.end()) {
      Pieces before(std::make_move_iterator(parts.begin()), std::make_move_iterator(align));
      Pieces after(std::make_move_iterator(align + 1), std::make_move_iterator(parts.end()));
      text = render_math(std::move(before)) + " & " + render_math(std::move(after));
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
  if (args.rows.size() > 1 && args.rows.back().empty()) args.rows.pop_back();
  return args;
}

Piece Math::name() {
  std::string name = read_word();
  // The longest dotted extension that names a symbol.
  std::string candidate = name;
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
    if (!starts_symbol(candidate)) break;
    if (symbol(candidate)) {
      name = candidate;
      pos_ = scan;
    }
  }
  if (at(pos_) != U'(') {
    if (const SymbolRow* row = symbol(name)) {
      return Piece{row->op ? Piece::Kind::Operator : Piece::Kind::Text, {}, std::string(row->tex)};
    }
    if (auto bb = double_struck(name)) return Piece::text(std::move(*bb));
    if (is_operator_name(name)) return Piece::text("\\" + name);
    return Piece::text(std::move(name));
  }
  MathArgs args = arguments(name);
  if (auto tex = builtin(name, args)) return Piece::text(std::move(*tex));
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
  args.joined(head);
  head += ')';
  return Piece::text(std::move(head));
}

}  // namespace velto_readers::typst::math
