#include "velto-writers/src/math/parse/normalize.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "velto-writers/src/math/parse/text.hpp"
#include "velto-writers/src/math/parse/tokens.hpp"

namespace velto_writers::math::parse::normalize {

using tokens::as;
using tokens::command_name;
using tokens::is_char;

namespace {

Token command(std::string_view name) { return Token{tok::Command{std::string(name)}}; }

// What a command becomes before parsing.
enum class Action : std::uint8_t {
  Drop,      // it only sets size, style or colour, or does nothing
  Rename,    // it means what `target` means
  Unwrap,    // its last argument stands alone (leading arguments dropped)
  ToText,    // its last argument is text (leading arguments dropped)
  Space,     // a space of the width its argument gives
};

struct Row {
  std::string_view name;
  Action action;
  // Bracketed and braced arguments before the one kept (for Drop: all of
  // them).
  std::uint8_t optionals = 0;
  std::uint8_t groups = 0;
  std::string_view target = {};
};

constexpr Row kRows[] = {
    // Sizes and styles of TeX's own: the formula stays the same formula.
    {"tiny", Action::Drop},
    {"scriptsize", Action::Drop},
    {"footnotesize", Action::Drop},
    {"small", Action::Drop},
    {"normalsize", Action::Drop},
    {"large", Action::Drop},
    {"Large", Action::Drop},
    {"LARGE", Action::Drop},
    {"huge", Action::Drop},
    {"Huge", Action::Drop},
    {"displaystyle", Action::Drop},
    {"textstyle", Action::Drop},
    {"scriptstyle", Action::Drop},
    {"scriptscriptstyle", Action::Drop},
    {"relax", Action::Drop},
    {"noexpand", Action::Drop},
    {"nonscript", Action::Drop},
    {"strut", Action::Drop},
    {"mathstrut", Action::Drop},
    {"color", Action::Drop, 1, 1},
    {"message", Action::Drop, 0, 1},
    {"vphantom", Action::Drop, 0, 1},
    {"rule", Action::Drop, 1, 2},
    // Spellings of commands the parser knows.
    {"cr", Action::Rename, 0, 0, "\\"},
    {"dbinom", Action::Rename, 0, 0, "binom"},
    {"tbinom", Action::Rename, 0, 0, "binom"},
    {"cfrac", Action::Rename, 1, 0, "dfrac"},
    {"underbar", Action::Rename, 0, 0, "underline"},
    {"overbracket", Action::Rename, 2, 0, "overbracket"},
    {"underbracket", Action::Rename, 2, 0, "underbracket"},
    {"hphantom", Action::Rename, 0, 0, "phantom"},
    {"hbox", Action::Rename, 0, 0, "mbox"},
    {"thinspace", Action::Rename, 0, 0, ","},
    {"thickspace", Action::Rename, 0, 0, ";"},
    {"negthinspace", Action::Rename, 0, 0, "!"},
    {"negmedspace", Action::Rename, 0, 0, "!"},
    {"negthickspace", Action::Rename, 0, 0, "!"},
    {"nobreakspace", Action::Rename, 0, 0, " "},
    {"space", Action::Rename, 0, 0, " "},
    {"intop", Action::Rename, 0, 0, "int"},
    {"newline", Action::Rename, 0, 0, "\\"},
    // Boxes that change where their content sits, not what it is.
    {"smash", Action::Unwrap, 1, 0},
    {"mathrlap", Action::Unwrap},
    {"mathllap", Action::Unwrap},
    {"mathclap", Action::Unwrap},
    {"mathinner", Action::Unwrap},
    {"mathnormal", Action::Unwrap},
    {"vcenter", Action::Unwrap},
    {"rlap", Action::ToText},
    {"llap", Action::ToText},
    {"clap", Action::ToText},
    {"raisebox", Action::ToText, 2, 1},
    {"colorbox", Action::ToText, 1, 1},
    {"fcolorbox", Action::ToText, 1, 2},
    // Explicit spaces.
    {"kern", Action::Space},
    {"mkern", Action::Space},
    {"hskip", Action::Space},
    {"mskip", Action::Space},
    {"hspace", Action::Space},
    {"mspace", Action::Space},
};

const Row* row_of(std::string_view name) {
  for (const Row& r : kRows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

void skip_spaces(const Tokens& in, std::size_t& pos) {
  while (pos < in.size() && as<tok::Space>(in[pos])) ++pos;
}

// Steps over one "[..]" argument (no nesting), if there is one.
void skip_optional(const Tokens& in, std::size_t& pos) {
  std::size_t at = pos;
  skip_spaces(in, at);
  if (at >= in.size() || !is_char(in[at], '[')) return;
  for (std::size_t i = at + 1; i < in.size(); ++i) {
    if (as<tok::BeginGroup>(in[i]) || as<tok::EndGroup>(in[i])) return;
    if (is_char(in[i], ']')) {
      pos = i + 1;
      return;
    }
  }
}

// Steps over one braced group; false when there is none or it is unclosed.
bool skip_group(const Tokens& in, std::size_t& pos) {
  std::size_t at = pos;
  skip_spaces(in, at);
  if (at >= in.size() || !as<tok::BeginGroup>(in[at])) return false;
  std::size_t depth = 0;
  for (std::size_t i = at; i < in.size(); ++i) {
    if (as<tok::BeginGroup>(in[i])) {
      ++depth;
    } else if (as<tok::EndGroup>(in[i]) && --depth == 0) {
      pos = i + 1;
      return true;
    }
  }
  return false;
}

// A TeX dimension ("-0.5em", "18mu", "1 cm") from `pos` to `end`, in math
// units (18 to the em); nothing when it is not one.
std::optional<double> dimension(const Tokens& in, std::size_t& pos, std::size_t end) {
  std::size_t at = pos;
  skip_spaces(in, at);
  double sign = 1;
  while (at < end && (is_char(in[at], '-') || is_char(in[at], '+'))) {
    if (is_char(in[at], '-')) sign = -sign;
    ++at;
    skip_spaces(in, at);
  }
  if (at >= end) return std::nullopt;
  auto* num = as<tok::Number>(in[at]);
  if (!num) return std::nullopt;
  double value = std::strtod(num->text.c_str(), nullptr);
  ++at;
  skip_spaces(in, at);
  if (at + 1 >= end) return std::nullopt;
  auto* a = as<tok::Char>(in[at]);
  auto* b = as<tok::Char>(in[at + 1]);
  if (!a || !b || a->c > 0x7F || b->c > 0x7F) return std::nullopt;
  std::string unit{static_cast<char>(a->c), static_cast<char>(b->c)};
  struct Unit {
    std::string_view name;
    double mu;
  };
  // One em taken as ten points.
  static constexpr Unit kUnits[] = {
      {"mu", 1},           {"em", 18},          {"ex", 7.74},   {"pt", 1.8},
      {"bp", 1.8 * 1.004}, {"pc", 21.6},        {"in", 130.09}, {"cm", 51.22},
      {"mm", 5.122},       {"dd", 1.8 * 1.07},  {"cc", 23.1},   {"sp", 1.8 / 65536},
  };
  for (const Unit& u : kUnits) {
    if (u.name == unit) {
      pos = at + 2;
      return sign * value * u.mu;
    }
  }
  return std::nullopt;
}

// The spacing command nearest to a width in math units; empty for none.
std::string_view space_for(double mu) {
  if (mu <= -1.5) return "!";
  if (mu < 1.5) return {};
  if (mu < 3.5) return ",";
  if (mu < 4.5) return ":";
  if (mu < 7) return ";";
  if (mu < 13.5) return "enspace";
  if (mu < 27) return "quad";
  return "qquad";
}

// The width argument of a spacing command: braced for \hspace and
// \mspace, bare for the primitives (whose stretch, "plus 1fil", is dropped).
std::optional<double> space_argument(std::string_view name, const Tokens& in, std::size_t& pos) {
  std::size_t at = pos;
  if (name == "hspace" || name == "mspace") {
    if (name == "hspace" && at < in.size() && is_char(in[at], '*')) ++at;
    skip_spaces(in, at);
    if (at >= in.size() || !as<tok::BeginGroup>(in[at])) return std::nullopt;
    std::size_t close = at + 1;
    while (close < in.size() && !as<tok::EndGroup>(in[close])) {
      if (as<tok::BeginGroup>(in[close])) return std::nullopt;
      ++close;
    }
    if (close >= in.size()) return std::nullopt;
    std::size_t inner = at + 1;
    auto mu = dimension(in, inner, close);
    if (!mu) return std::nullopt;
    pos = close + 1;
    return mu;
  }
  auto mu = dimension(in, at, in.size());
  if (!mu) return std::nullopt;
  pos = at;
  return mu;
}

// Rewrites the commands of the table.
Tokens rewrite_commands(Tokens in) {
  Tokens out;
  out.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::string* name = command_name(in[pos]);
    if (name && *name == "verb" && pos + 1 < in.size() && as<tok::Char>(in[pos + 1])) {
      // \verb|..| reads as typewriter text up to its delimiter.
      char32_t delim = as<tok::Char>(in[pos + 1])->c;
      std::size_t close = pos + 2;
      while (close < in.size() && !is_char(in[close], delim) && !as<tok::BeginGroup>(in[close]) &&
             !as<tok::EndGroup>(in[close])) {
        ++close;
      }
      if (close < in.size() && is_char(in[close], delim)) {
        out.push_back(command("texttt"));
        out.emplace_back(tok::BeginGroup{});
        for (std::size_t i = pos + 2; i < close; ++i) out.push_back(std::move(in[i]));
        out.emplace_back(tok::EndGroup{});
        pos = close + 1;
        continue;
      }
    }
    const Row* row = name ? row_of(*name) : nullptr;
    if (!row) {
      out.push_back(std::move(in[pos++]));
      continue;
    }
    std::size_t at = pos + 1;
    switch (row->action) {
      case Action::Drop: {
        for (int i = 0; i < row->optionals; ++i) skip_optional(in, at);
        bool ok = true;
        for (int i = 0; i < row->groups && ok; ++i) ok = skip_group(in, at);
        if (!ok) {
          out.push_back(std::move(in[pos++]));
          continue;
        }
        break;
      }
      case Action::Rename:
        for (int i = 0; i < row->optionals; ++i) skip_optional(in, at);
        out.push_back(command(row->target));
        break;
      case Action::Unwrap:
      case Action::ToText: {
        bool ok = true;
        for (int i = 0; i < row->groups && ok; ++i) {
          skip_optional(in, at);
          ok = skip_group(in, at);
        }
        for (int i = 0; i < row->optionals; ++i) skip_optional(in, at);
        if (!ok) {
          out.push_back(std::move(in[pos++]));
          continue;
        }
        if (row->action == Action::ToText) {
          out.push_back(command("text"));
        } else {
          // The argument keeps its braces and so stays one atom.
          skip_spaces(in, at);
        }
        break;
      }
      case Action::Space: {
        auto mu = space_argument(*name, in, at);
        if (!mu) {
          out.push_back(std::move(in[pos++]));
          continue;
        }
        if (auto s = space_for(*mu); !s.empty()) out.push_back(command(s));
        break;
      }
    }
    pos = at;
  }
  return out;
}

// The infix fraction commands and the prefix forms they become.
std::optional<std::string_view> infix_kind(const Token& t) {
  const std::string* name = command_name(t);
  if (!name) return std::nullopt;
  if (*name == "over" || *name == "above") return "frac";
  if (*name == "atop") return "atop";
  if (*name == "choose") return "binom";
  return std::nullopt;
}

// The old font switches and the style command each stands for: the rest of
// the group, cell or row takes the style.
std::optional<std::string_view> switch_style(const Token& t) {
  const std::string* name = command_name(t);
  if (!name) return std::nullopt;
  struct Switch {
    std::string_view name, style;
  };
  static constexpr Switch kSwitches[] = {
      {"rm", "mathrm"}, {"it", "mathit"}, {"bf", "mathbf"},  {"sf", "mathsf"},
      {"tt", "mathtt"}, {"cal", "mathcal"}, {"mit", "mathit"},
  };
  for (const Switch& s : kSwitches) {
    if (s.name == *name) return s.style;
  }
  return std::nullopt;
}

// A segment holds few switches in real formulas; past this many the rest
// are dropped, so that wrapping stays linear.
constexpr std::size_t kMaxSwitches = 8;

struct Segment {
  std::size_t start;
  bool env;
  std::size_t infix_at = 0;
  std::string_view infix = {};
  std::vector<std::pair<std::size_t, std::string_view>> switches = {};
};

// Wraps out[from..) in the style command `style`.
void wrap_tail(Tokens& out, std::size_t from, std::string_view style) {
  Tokens tail(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(from)),
              std::make_move_iterator(out.end()));
  out.resize(from);
  out.push_back(command(style));
  out.emplace_back(tok::BeginGroup{});
  std::move(tail.begin(), tail.end(), std::back_inserter(out));
  out.emplace_back(tok::EndGroup{});
}

constexpr std::size_t kMaxFrames = 64;

void close_segment(Tokens& out, Segment& s) {
  // Switches after the infix style its right operand, the others the
  // whole left one.
  while (!s.switches.empty() && (s.infix.empty() || s.switches.back().first >= s.infix_at)) {
    wrap_tail(out, s.switches.back().first, s.switches.back().second);
    s.switches.pop_back();
  }
  if (s.infix.empty()) {
    s.switches.clear();
    return;
  }
  if (!s.switches.empty()) {
    // Styles before the infix end at it: wrap them inside the left operand.
    Tokens right(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(s.infix_at)),
                 std::make_move_iterator(out.end()));
    out.resize(s.infix_at);
    while (!s.switches.empty()) {
      wrap_tail(out, s.switches.back().first, s.switches.back().second);
      s.switches.pop_back();
    }
    s.infix_at = out.size();
    std::move(right.begin(), right.end(), std::back_inserter(out));
  }
  Tokens left(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(s.start)),
              std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(s.infix_at)));
  Tokens right(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(s.infix_at)),
               std::make_move_iterator(out.end()));
  out.resize(s.start);
  if (s.infix == "atop") {
    // \genfrac with no fences and no rule.
    out.push_back(command("genfrac"));
    for (int i = 0; i < 2; ++i) {
      out.emplace_back(tok::BeginGroup{});
      out.emplace_back(tok::EndGroup{});
    }
    out.emplace_back(tok::BeginGroup{});
    out.emplace_back(tok::Number{"0"});
    out.emplace_back(tok::Char{'p'});
    out.emplace_back(tok::Char{'t'});
    out.emplace_back(tok::EndGroup{});
    out.emplace_back(tok::BeginGroup{});
    out.emplace_back(tok::EndGroup{});
  } else {
    out.push_back(command(s.infix));
  }
  for (Tokens* side : {&left, &right}) {
    out.emplace_back(tok::BeginGroup{});
    std::move(side->begin(), side->end(), std::back_inserter(out));
    out.emplace_back(tok::EndGroup{});
  }
  s.infix = {};
}

// Copies the braced group at `pos`, if any, unchanged.
void copy_group(Tokens& in, std::size_t& pos, Tokens& out) {
  std::size_t at = pos;
  if (!skip_group(in, at)) return;
  for (; pos < at; ++pos) out.push_back(std::move(in[pos]));
}

// "a \over b" to "\frac{a}{b}" and "\rm x" to "\mathrm{x}": the operands run to the enclosing group, cell
// or row.  A group inside one that is rewritten moves once more, so only
// the outermost frames take part.
Tokens rewrite_infix(Tokens in) {
  bool any = std::any_of(in.begin(), in.end(), [](const Token& t) {
    return infix_kind(t).has_value() || switch_style(t).has_value();
  });
  if (!any) return in;
  Tokens out;
  out.reserve(in.size() + 16);
  std::vector<Segment> frames{Segment{0, false}};
  std::size_t pos = 0;
  std::size_t too_deep = 0;
  while (pos < in.size()) {
    Token& t = in[pos];
    const std::string* name = command_name(t);
    if (as<tok::BeginGroup>(t)) {
      out.push_back(std::move(t));
      ++pos;
      if (frames.size() < kMaxFrames) {
        frames.push_back(Segment{out.size(), false});
      } else {
        ++too_deep;
      }
    } else if (as<tok::EndGroup>(t)) {
      if (too_deep > 0) {
        --too_deep;
      } else if (frames.size() > 1 && !frames.back().env) {
        close_segment(out, frames.back());
        frames.pop_back();
      }
      out.push_back(std::move(t));
      ++pos;
    } else if (name && (text::is_text_command(*name) || *name == "textsf" || *name == "textup")) {
      // Text arguments keep their own switches.
      out.push_back(std::move(t));
      ++pos;
      copy_group(in, pos, out);
    } else if (name && *name == "begin") {
      out.push_back(std::move(t));
      ++pos;
      copy_group(in, pos, out);
      if (too_deep == 0 && frames.size() < kMaxFrames) {
        frames.push_back(Segment{out.size(), true});
      } else {
        ++too_deep;
      }
    } else if (name && *name == "left" && pos + 1 < in.size()) {
      // \left and its delimiter open a group of their own, which \right closes.
      out.push_back(std::move(t));
      out.push_back(std::move(in[pos + 1]));
      pos += 2;
      if (too_deep == 0 && frames.size() < kMaxFrames) {
        frames.push_back(Segment{out.size(), true});
      } else {
        ++too_deep;
      }
    } else if (name && (*name == "end" || *name == "right")) {
      if (too_deep > 0) {
        --too_deep;
      } else if (frames.size() > 1 && frames.back().env) {
        close_segment(out, frames.back());
        frames.pop_back();
      }
      out.push_back(std::move(t));
      ++pos;
    } else if (too_deep == 0 && (is_char(t, '&') || (name && *name == "\\"))) {
      close_segment(out, frames.back());
      out.push_back(std::move(t));
      ++pos;
      frames.back().start = out.size();
    } else if (auto kind = infix_kind(t); kind && too_deep == 0 && frames.back().infix.empty()) {
      ++pos;
      if (name && *name == "above") {
        std::size_t at = pos;
        if (dimension(in, at, in.size())) pos = at;
      }
      frames.back().infix = *kind;
      frames.back().infix_at = out.size();
    } else if (auto style = switch_style(t); style && too_deep == 0) {
      ++pos;
      if (frames.back().switches.size() < kMaxSwitches) {
        frames.back().switches.emplace_back(out.size(), *style);
      }
    } else {
      out.push_back(std::move(t));
      ++pos;
    }
  }
  for (std::size_t i = frames.size(); i-- > 0;) close_segment(out, frames[i]);
  return out;
}

}  // namespace

// A line break outside every group and environment: the formula is a
// gathered column of its lines.
Tokens gather_lines(Tokens in) {
  std::size_t groups = 0;
  std::size_t envs = 0;
  bool found = false;
  for (const Token& t : in) {
    const std::string* name = command_name(t);
    if (as<tok::BeginGroup>(t)) ++groups;
    if (as<tok::EndGroup>(t) && groups > 0) --groups;
    if (name && *name == "begin") ++envs;
    if (name && *name == "end" && envs > 0) --envs;
    if (name && *name == "\\" && groups == 0 && envs == 0) found = true;
  }
  if (!found) return in;
  Tokens out;
  out.reserve(in.size() + 20);
  auto marker = [&](std::string_view which) {
    out.push_back(command(which));
    out.emplace_back(tok::BeginGroup{});
    for (char c : std::string_view("gathered")) out.emplace_back(tok::Char{static_cast<char32_t>(c)});
    out.emplace_back(tok::EndGroup{});
  };
  marker("begin");
  std::move(in.begin(), in.end(), std::back_inserter(out));
  marker("end");
  return out;
}

Tokens normalize(Tokens tokens) {
  return rewrite_infix(gather_lines(rewrite_commands(std::move(tokens))));
}

}  // namespace velto_writers::math::parse::normalize
