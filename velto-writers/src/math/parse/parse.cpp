/*
 * Turns a TeX formula into a tree of atoms and holds helpers that read the finished tree. The text
 * goes through the lexer, macro expansion and normalize, then parse_atoms runs a ListParser over
 * the tokens. Lists, atoms and scripts call one another recursively, moving one shared pos towards
 * a fixed end, with nesting cut off at kMaxDepth. An empty optional or false means failure and,
 * apart from a few fallbacks, travels up until the whole formula is refused. A ScriptState kept
 * beside each list steers how a prime or script joins the last atom. Only the complete list goes
 * to pair_double_bars, which folds \lVert and \rVert into fences.
 */
#include "velto-writers/src/math/parse/parse.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/math/parse/commands.hpp"
#include "velto-writers/src/math/parse/environments.hpp"
#include "velto-writers/src/math/parse/lexer.hpp"
#include "velto-writers/src/math/parse/normalize.hpp"
#include "velto-writers/src/math/parse/scripts.hpp"
#include "velto-writers/src/math/parse/text.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"

namespace velto_writers::math::parse {

namespace {

// The pointer leads into the token list and is null for another kind of token. It stays good while
// parsing because the list is const throughout.
template <class T>
const T* as(const Token& t) {
  return std::get_if<T>(&t);
}

bool is_char(const Token& t, char32_t c) {
  auto* ch = as<tok::Char>(t);
  return ch && ch->c == c;
}

const std::string* command_name(const Token& t) {
  auto* cmd = as<tok::Command>(t);
  return cmd ? &cmd->name : nullptr;
}

// May leave pos at end, so callers test pos against end before they read the next token.
void skip_spaces(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  while (pos < end && as<tok::Space>(tokens[pos])) ++pos;
}

void reset(ScriptState& state) { state = ScriptState{}; }

// Used where several atoms were spliced into the list at once. after_group records that the last
// of them already carries scripts: after {x^2} the list ends in x with a superscript, so a
// following ^3 arrives with after_group set.
void reset_after_group(ScriptState& state, const Atoms& list) {
  reset(state);
  if (!list.empty()) {
    const Atom& last = list.back();
    state.after_group = last.sub || last.sup || !last.siblings.empty();
  }
}

Atom primes_atom() { return Atom(body::Primes{1}); }

// Skips one braced group by counting braces; false when there is none.
bool skip_group(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  if (pos >= end || !as<tok::BeginGroup>(tokens[pos])) return false;
  // pos itself does the walking, so an unclosed group leaves it at end; the caller then fails the
  // parse. For {a{b}c} depth runs 1, 2, 1, 0 and pos stops just past the last brace.
  std::size_t depth = 0;
  for (; pos < end; ++pos) {
    if (as<tok::BeginGroup>(tokens[pos])) {
      ++depth;
    } else if (as<tok::EndGroup>(tokens[pos]) && --depth == 0) {
      ++pos;
      return true;
    }
  }
  return false;
}

// What parse_atoms does with a command it handles itself.
enum class Handled { No, Yes, Failed, Returned };

// Builds the one atom a command stands for. pos is already past the command name, and arguments
// are read from there. On failure pos stays wherever reading stopped, so a caller that wants to go
// on must restore it. The tests run in order and the first match wins.
std::optional<Atom> command_atom(const std::string& name, const Tokens& tokens, std::size_t end,
                                 std::size_t& pos, int depth, RemainderSlot& slot) {
  // Arguments of one command share the slot, so text that one of them leaves there is in reach of
  // the next; parse_atom_into picks up what remains at the end.
  auto required = [&]() { return commands::parse_required_group(tokens, end, pos, depth, slot); };
  if (auto scale = commands::big_scale(name)) {
    return commands::parse_big_delim(*scale, tokens, end, pos);
  }
  if (commands::is_accent_command(name)) {
    auto arg = required();
    if (!arg) return std::nullopt;
    return Atom(body::Accent{name, std::move(*arg)});
  }
  if (text::is_text_command(name)) {
    std::string stored = name;
    bool op = name == "operatorname";
    // The star counts only when it directly follows the name, and it is kept as part of the stored
    // name.
    if (op && pos < end && is_char(tokens[pos], '*')) {
      ++pos;
      stored = "operatorname*";
    }
    auto pieces = text::parse_verbatim_group(tokens, end, pos, op);
    if (!pieces) return std::nullopt;
    return Atom(body::Text{std::move(stored), std::move(*pieces)});
  }
  if (name == "textcolor") {
    // The colour rides on the name: "textcolor:red", "textcolor:#FF0000".
    auto model = commands::parse_optional_bracket(tokens, end, pos, depth);
    auto colour = text::parse_verbatim_group(tokens, end, pos, false);
    if (!colour) return std::nullopt;
    std::string value = text::text_pieces_to_string(*colour);
    // Spaces are removed because the value becomes part of the style name.
    std::erase_if(value, [](char c) { return c == ' '; });
    bool html = model && model->size() == 4;  // [HTML]
    auto arg = required();
    if (!arg) return std::nullopt;
    return Atom(body::Styled{std::string(kColourPrefix) + (html ? "#" : "") + value, std::move(*arg)});
  }
  if (commands::is_styled_command(name)) {
    auto arg = required();
    if (!arg) return std::nullopt;
    return Atom(body::Styled{name, std::move(*arg)});
  }
  auto two = [&]() -> std::optional<std::pair<Atoms, Atoms>> {
    auto a = required();
    if (!a) return std::nullopt;
    auto b = required();
    if (!b) return std::nullopt;
    return std::pair{std::move(*a), std::move(*b)};
  };
  if (name == "frac" || name == "dfrac" || name == "tfrac") {
    auto args = two();
    if (!args) return std::nullopt;
    // \frac and \dfrac give the same atom; only \tfrac sets the flag.
    return Atom(body::Fraction{std::move(args->first), std::move(args->second), name == "tfrac"});
  }
  if (name == "sqrt") {
    auto index = commands::parse_optional_bracket(tokens, end, pos, depth);
    std::size_t before = pos;
    auto radicand = required();
    // Without a radicand, a plain \sqrt falls back to a lone radical sign, and pos goes back so
    // that the next token is parsed on its own. With an index there is no such reading and the
    // parse fails.
    if (!radicand) {
      if (index) return std::nullopt;
      pos = before;
      return Atom(body::Char{0x221A});
    }
    return Atom(body::Sqrt{std::move(*radicand), std::move(index)});
  }
  if (name == "surd") {
    auto arg = required();
    if (!arg) return std::nullopt;
    return Atom(body::Sqrt{std::move(*arg), std::nullopt});
  }
  if (name == "binom") {
    auto args = two();
    if (!args) return std::nullopt;
    return Atom(body::Binomial{std::move(args->first), std::move(args->second), 0});
  }
  if (name == "genfrac") return commands::parse_genfrac(tokens, end, pos, depth, slot);
  if (name == "overset" || name == "stackrel" || name == "underset") {
    auto args = two();
    if (!args) return std::nullopt;
    return Atom(body::Stack{std::move(args->first), std::move(args->second), name == "underset"});
  }
  if (name == "overbrace" || name == "underbrace" || name == "overbracket" || name == "underbracket") {
    auto arg = required();
    if (!arg) return std::nullopt;
    return Atom(body::Brace{std::move(*arg), name.starts_with("under"), name.ends_with("bracket")});
  }
  if (name == "xrightarrow" || name == "xleftarrow") {
    return commands::parse_extensible_arrow(name, tokens, end, pos, depth, slot);
  }
  if (name == "left") return environments::parse_delimited(tokens, end, pos, depth);
  if (name == "begin") {
    auto atoms = environments::parse_environment(tokens, end, pos, depth);
    if (!atoms) return std::nullopt;
    // One atom is wanted here, for instance for a script, so the environment is wrapped in a
    // Group. ListParser::command splices the same atoms straight into its list instead.
    return Atom(body::Group{std::move(*atoms)});
  }
  if (name == "substack") {
    skip_spaces(tokens, end, pos);
    if (pos >= end || !as<tok::BeginGroup>(tokens[pos])) return std::nullopt;
    // The row parser starts inside the brace, so the opening one is consumed here.
    ++pos;
    auto rows = environments::parse_grid_rows_braced(tokens, end, pos, depth);
    if (!rows) return std::nullopt;
    return Atom(body::Grid{{}, std::move(*rows), 3});
  }
  if (name == "not") {
    skip_spaces(tokens, end, pos);
    if (pos >= end) return std::nullopt;
    // The token is consumed before its kind is known; that does no harm, since the kinds not
    // accepted below fail the parse. Numbers are among them, because splitting one can give two
    // atoms; ListParser::command handles that case before it gets here.
    const Token& t = tokens[pos++];
    if (auto* ch = as<tok::Char>(t)) {
      std::string text;
      velto_ast::unicode::append_utf8(text, ch->c);
      return Atom(body::Not{std::move(text)});
    }
    if (as<tok::BeginGroup>(t)) {
      auto atoms = parse_atoms(tokens, end, pos, depth + 1, true);
      if (!atoms) return std::nullopt;
      return Atom(body::NotGroup{std::move(*atoms)});
    }
    if (auto* cmd = command_name(t); cmd && symbols::command_negatable(*cmd)) {
      return Atom(body::Not{*cmd});
    }
    return std::nullopt;
  }
  if (name == "bmod" || name == "mod") {
    skip_spaces(tokens, end, pos);
    // The operand is only looked at, not consumed: it stays in the list as the atoms that follow.
    // The last number of Mod tells the four spellings apart: \bmod 0, \pmod 1, \mod 2, \pod 3.
    if (pos >= end || as<tok::EndGroup>(tokens[pos])) return std::nullopt;
    if (name == "mod" && (as<tok::Subscript>(tokens[pos]) || as<tok::Superscript>(tokens[pos]))) {
      return std::nullopt;
    }
    return Atom(body::Mod{std::nullopt, static_cast<std::uint8_t>(name == "bmod" ? 0 : 2)});
  }
  if (name == "pmod" || name == "pod") {
    auto arg = required();
    if (!arg) return std::nullopt;
    return Atom(body::Mod{std::move(*arg), static_cast<std::uint8_t>(name == "pmod" ? 1 : 3)});
  }
  // A name nobody claimed is no error at this point. It is kept as a Command atom, and
  // commands_all can later test such names.
  return Atom(body::Command{name});
}

// Parses one list of atoms. tokens and pos are references, so progress is visible to the caller at
// once, while list and state belong to this list alone. The fields are filled by position in
// parse_atoms, so their order matters.
struct ListParser {
  const Tokens& tokens;
  std::size_t end;
  std::size_t& pos;
  int depth;
  bool in_group;
  Atoms list;
  ScriptState state;

  // True only for the outermost list, where \tag, \label and \nonumber have their special meaning.
  // Inside a group they fall through and become Command atoms.
  bool top() const { return depth == 0 && !in_group; }

  // The new atom is now the one that scripts attach to, so what state knew about the previous atom
  // must be forgotten.
  bool atom_into() {
    if (!parse_atom_into(tokens, end, pos, depth, list)) return false;
    reset(state);
    return true;
  }

  bool prime() {
    ++pos;
    if (list.empty()) {
      list.push_back(primes_atom());
      reset(state);
      return true;
    }
    Atom& last = list.back();
    // Primes in a row share one atom: ''' at the start of a list becomes a single Primes with
    // count 3. The count stops at 255, and further primes are consumed without effect. Once
    // state.last is set, a prime no longer merges this way.
    if (auto* p = std::get_if<body::Primes>(&last.nucleus); p && !state.last) {
      if (p->count < 255) ++p->count;
      return true;
    }
    // Normally a prime joins the atom before it; when prime_detaches says otherwise it stands as
    // an atom of its own with a fresh state.
    if (!scripts::prime_detaches(last, state)) return scripts::attach_prime(last, state);
    list.push_back(primes_atom());
    reset(state);
    return true;
  }

  bool script(ScriptKind kind) {
    ++pos;
    auto arg = parse_script(tokens, end, pos, depth + 1);
    if (!arg) return false;
    // A script with nothing before it, as in ^2 at the start of a list, needs something to hang
    // on, so an empty base is added first.
    if (list.empty()) {
      list.emplace_back(body::EmptyBase{});
      reset(state);
    }
    return scripts::attach_script(list.back(), state, kind, std::move(*arg));
  }

  bool group() {
    ++pos;
    auto inner = parse_atoms(tokens, end, pos, depth + 1, true);
    if (!inner) return false;
    // Braces leave no atom behind: {ab}c yields the flat list a, b, c. Only an empty pair is kept,
    // as EmptyGroup, so that a following script finds it and not the atom before the braces.
    if (inner->empty()) {
      list.emplace_back(body::EmptyGroup{});
    } else {
      std::move(inner->begin(), inner->end(), std::back_inserter(list));
    }
    reset_after_group(state, list);
    return true;
  }

  // Handles the commands that act on the list as a whole or may add other than one atom. pos is
  // still on the command name, and a return of No must leave it there, because atom_into then
  // reads the same command again.
  Handled command(const std::string& name) {
    if (name == "limits" || name == "nolimits") {
      ++pos;
      if (list.empty()) return Handled::Failed;
      // Changes the atom already in the list and leaves state alone, so in \sum\limits_a the
      // script still goes to the sum.
      list.back().limits = name == "limits" ? kLimitsOn : kLimitsOff;
      return Handled::Yes;
    }
    if (top() && name == "nonumber") {
      ++pos;
      return Handled::Yes;
    }
    if (top() && (name == "tag" || name == "label")) {
      ++pos;
      auto label = read_label_arg(tokens, end, pos);
      if (!label) return Handled::Failed;
      // The text of a \tag is read and dropped. A \label adds an atom only when it has text.
      if (name == "label" && *label) list.emplace_back(body::Label{std::move(**label)});
      return Handled::Yes;
    }
    if (name == "not") {
      // Looks ahead with a copy of pos, since every case but a number returns No. Only the first
      // digit is struck out: \not 12 gives Not with 1, then the Number 2.
      std::size_t at = pos + 1;
      skip_spaces(tokens, end, at);
      if (at < end) {
        if (auto* num = as<tok::Number>(tokens[at])) {
          list.emplace_back(body::Not{num->text.substr(0, 1)});
          if (num->text.size() > 1) list.emplace_back(body::Number{num->text.substr(1)});
          pos = at + 1;
          reset(state);
          return Handled::Yes;
        }
      }
      return Handled::No;
    }
    if (name == "color") {
      ++pos;
      RemainderSlot slot;
      // The argument is parsed only to step over it; the atoms and anything left in the slot are
      // discarded.
      if (!commands::parse_required_group(tokens, end, pos, depth, slot)) return Handled::Failed;
      return Handled::Yes;
    }
    // An infix form: all atoms collected so far become the top, and the rest of the list the
    // bottom. The nested call gets the same in_group, so it consumes the closing brace of this
    // list too. Hence Returned: run must stop and not look for that brace again.
    if (auto form = commands::binom_kind(name)) {
      ++pos;
      auto bottom = parse_atoms(tokens, end, pos, depth + 1, in_group);
      if (!bottom) return Handled::Failed;
      Atoms top_atoms = std::move(list);
      list.clear();
      list.emplace_back(body::Binomial{std::move(top_atoms), std::move(*bottom), *form});
      return Handled::Returned;
    }
    if (name == "begin") {
      ++pos;
      auto atoms = environments::parse_environment(tokens, end, pos, depth);
      if (!atoms) return Handled::Failed;
      std::move(atoms->begin(), atoms->end(), std::back_inserter(list));
      reset_after_group(state, list);
      return Handled::Yes;
    }
    if (name == "textstyle" || name == "displaystyle" || name == "scriptstyle" ||
        name == "scriptscriptstyle") {
      ++pos;
      return Handled::Yes;
    }
    // The definition is skipped, not applied: an optional star, then two braced groups, both
    // required.
    if (name == "DeclareMathOperator") {
      ++pos;
      if (pos < end && is_char(tokens[pos], '*')) ++pos;
      skip_spaces(tokens, end, pos);
      if (!skip_group(tokens, end, pos)) return Handled::Failed;
      skip_spaces(tokens, end, pos);
      if (!skip_group(tokens, end, pos)) return Handled::Failed;
      return Handled::Yes;
    }
    return Handled::No;
  }

  // Each branch must move pos forward or return, or the loop would not end. With in_group set the
  // caller has consumed the opening brace and this loop consumes the closing one; reaching end
  // without it is a failure, as is a closing brace when in_group is false.
  std::optional<Atoms> run() {
    while (pos < end) {
      const Token& t = tokens[pos];
      bool ok = true;
      if (is_char(t, '\'')) {
        ok = prime();
      } else if (as<tok::Char>(t) || as<tok::Number>(t)) {
        ok = atom_into();
      } else if (as<tok::Subscript>(t)) {
        ok = script(ScriptKind::Sub);
      } else if (as<tok::Superscript>(t)) {
        ok = script(ScriptKind::Sup);
      } else if (as<tok::BeginGroup>(t)) {
        ok = group();
      } else if (as<tok::EndGroup>(t)) {
        if (!in_group) return std::nullopt;
        ++pos;
        return std::move(list);
      } else if (as<tok::Space>(t)) {
        ++pos;
      } else if (auto* name = command_name(t)) {
        switch (command(*name)) {
          case Handled::Yes: break;
          case Handled::Failed: return std::nullopt;
          case Handled::Returned: return std::move(list);
          case Handled::No: ok = atom_into(); break;
        }
      }
      if (!ok) return std::nullopt;
    }
    if (in_group) return std::nullopt;
    return std::move(list);
  }
};

// The lists a nucleus holds that pair_double_bars visits.
template <class F>
void for_each_nucleus_list(Body& b, F&& f) {
  // A nucleus type without a branch here still compiles and is passed over silently, so a new type
  // that holds lists needs its branch added by hand. The lists are handed out by reference and may
  // be replaced in place.
  std::visit(
      [&](auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, body::Group>) {
          f(n.atoms);
        } else if constexpr (std::is_same_v<N, body::Accent> || std::is_same_v<N, body::Styled>) {
          f(n.arg);
        } else if constexpr (std::is_same_v<N, body::Fraction>) {
          f(n.num);
          f(n.den);
        } else if constexpr (std::is_same_v<N, body::Binomial>) {
          f(n.top);
          f(n.bottom);
        } else if constexpr (std::is_same_v<N, body::Stack>) {
          f(n.annotation);
          f(n.base);
        } else if constexpr (std::is_same_v<N, body::Sqrt>) {
          f(n.radicand);
          if (n.index) f(*n.index);
        } else if constexpr (std::is_same_v<N, body::Matrix> || std::is_same_v<N, body::Grid>) {
          for (auto& row : n.rows) {
            for (auto& cell : row) f(cell);
          }
        } else if constexpr (std::is_same_v<N, body::Fenced>) {
          f(n.body);
        } else if constexpr (std::is_same_v<N, body::Mod>) {
          if (n.arg) f(*n.arg);
        } else if constexpr (std::is_same_v<N, body::Brace>) {
          f(n.arg);
        } else if constexpr (std::is_same_v<N, body::ExtArrow>) {
          f(n.above);
          if (n.below) f(*n.below);
        }
      },
      b);
}

bool is_command(const Atom& a, std::string_view name) {
  auto* c = std::get_if<body::Command>(&a.nucleus);
  return c && c->name == name;
}

// Arguments for maybe_grow in pair_double_bars, which recurses once for each level of the tree.
constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

}  // namespace

// Parses atoms from pos up to end, or up to the closing brace when in_group is set. Lists count as
// nested by depth, and past kMaxDepth the parse fails rather than recursing further.
std::optional<Atoms> parse_atoms(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth,
                                 bool in_group) {
  if (depth > kMaxDepth) return std::nullopt;
  ListParser parser{tokens, end, pos, depth, in_group, {}, {}};
  return parser.run();
}

// Parses exactly one atom without its scripts. Spaces, script marks and closing braces are no atom
// and fail, so callers skip spaces beforehand.
std::optional<Atom> parse_atom(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth,
                               RemainderSlot& slot) {
  if (depth > kMaxDepth || pos >= end) return std::nullopt;
  const Token& t = tokens[pos];
  if (auto* ch = as<tok::Char>(t)) {
    char32_t c = ch->c;
    if (c == '"' || c == '$' || c == '\\' || c == '`') return std::nullopt;
    // The two characters := are taken together as one atom; a colon followed by anything else is
    // an ordinary character.
    if (c == ':' && pos + 1 < end && is_char(tokens[pos + 1], '=')) {
      pos += 2;
      return Atom(body::ColonEquals{});
    }
    ++pos;
    return Atom(body::Char{c});
  }
  if (auto* num = as<tok::Number>(t)) {
    ++pos;
    return Atom(body::Number{num->text});
  }
  if (as<tok::BeginGroup>(t)) {
    ++pos;
    auto atoms = parse_atoms(tokens, end, pos, depth + 1, true);
    if (!atoms) return std::nullopt;
    return Atom(body::Group{std::move(*atoms)});
  }
  if (auto* name = command_name(t)) {
    ++pos;
    return command_atom(*name, tokens, end, pos, depth, slot);
  }
  return std::nullopt;
}

bool parse_atom_into(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth, Atoms& list) {
  RemainderSlot slot;
  auto atom = parse_atom(tokens, end, pos, depth, slot);
  if (!atom) return false;
  list.push_back(std::move(*atom));
  // Text an argument left over in the slot follows the atom as a Number, so it is not lost.
  if (slot) list.emplace_back(body::Number{std::move(*slot)});
  return true;
}

// Parses what follows _ or ^, which the caller has consumed. The result has at least one atom:
// empty braces give an EmptyGroup.
std::optional<Atoms> parse_script(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  skip_spaces(tokens, end, pos);
  if (pos >= end) return std::nullopt;
  const Token& t = tokens[pos];
  // A script mark directly after another nests: in x_^2 the subscript of x is an empty base that
  // carries the superscript 2.
  if (as<tok::Subscript>(t) || as<tok::Superscript>(t)) {
    bool sub = as<tok::Subscript>(t) != nullptr;
    ++pos;
    auto inner = parse_script(tokens, end, pos, depth + 1);
    if (!inner) return std::nullopt;
    Atom base(body::EmptyBase{});
    (sub ? base.sub : base.sup) = std::move(*inner);
    Atoms list;
    list.push_back(std::move(base));
    return list;
  }
  if (as<tok::BeginGroup>(t)) {
    ++pos;
    auto atoms = parse_atoms(tokens, end, pos, depth + 1, true);
    if (!atoms) return std::nullopt;
    Atoms list;
    if (atoms->empty()) {
      list.emplace_back(body::EmptyGroup{});
      return list;
    }
    // A lone prime in braces, as in x^{'}, keeps them as a Group, so the script is not a bare
    // Primes atom.
    if (atoms->size() == 1 && (*atoms)[0].bare() &&
        std::holds_alternative<body::Primes>((*atoms)[0].nucleus)) {
      list.emplace_back(body::Group{std::move(*atoms)});
      return list;
    }
    return atoms;
  }
  Atoms list;
  if (!parse_atom_into(tokens, end, pos, depth, list)) return std::nullopt;
  return list;
}

// Reads the argument of \tag or \label, with an optional star. The outer optional is empty when
// the braces are malformed; the inner one is empty when there is no argument or no text in it.
// Without a brace, pos stays on the token found there, which is then parsed as usual.
std::optional<std::optional<std::string>> read_label_arg(const Tokens& tokens, std::size_t end,
                                                         std::size_t& pos) {
  using Result = std::optional<std::optional<std::string>>;
  skip_spaces(tokens, end, pos);
  // in_place makes a filled outer optional around an empty inner one. A plain nullopt would mean
  // failure.
  if (pos >= end) return Result(std::in_place, std::nullopt);
  if (is_char(tokens[pos], '*')) {
    ++pos;
    skip_spaces(tokens, end, pos);
    if (pos >= end) return Result(std::in_place, std::nullopt);
  }
  if (!as<tok::BeginGroup>(tokens[pos])) return Result(std::in_place, std::nullopt);
  if (pos + 1 >= end) return std::nullopt;
  std::string text;
  // Spells the tokens back into text, so eq_1 comes out as eq_1 and not as a script. A nested
  // brace is refused, so the first closing brace ends the label.
  for (std::size_t i = pos + 1; i < end; ++i) {
    const Token& t = tokens[i];
    if (auto* ch = as<tok::Char>(t)) {
      velto_ast::unicode::append_utf8(text, ch->c);
    } else if (auto* num = as<tok::Number>(t)) {
      text += num->text;
    } else if (as<tok::Subscript>(t)) {
      text += '_';
    } else if (as<tok::Superscript>(t)) {
      text += '^';
    } else if (as<tok::Space>(t)) {
      text += ' ';
    } else if (auto* name = command_name(t)) {
      text += '\\';
      text += *name;
    } else if (as<tok::BeginGroup>(t)) {
      return std::nullopt;
    } else {
      pos = i + 1;
      if (text.empty()) return Result(std::in_place, std::nullopt);
      return Result(std::in_place, std::move(text));
    }
  }
  return std::nullopt;
}

// Replaces each matched \lVert and \rVert in a list by one Fenced atom. The inner lists are done
// first, and bars pair only within the same list.
void pair_double_bars(Atoms& atoms) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    for (Atom& a : atoms) {
      if (a.sub) pair_double_bars(*a.sub);
      if (a.sup) pair_double_bars(*a.sup);
      for_each_nucleus_list(a.nucleus, [](Atoms& list) { pair_double_bars(list); });
    }
    // One pass with a stack of open \lVert positions: each \rVert closes the
    // latest open one, which is the pair the repeated scans would make next.
    Atoms out;
    out.reserve(atoms.size());
    // Holds positions in out. A match cuts out back to its opening bar, which is the latest one,
    // so the positions still open lie before the cut and stay right. For \lVert a \lVert b \rVert
    // \rVert the first close folds b at position 2, the second folds a and that fence at position
    // 0. Bars without a partner stay as commands.
    std::vector<std::size_t> open;
    for (Atom& a : atoms) {
      if (is_command(a, "lVert")) {
        open.push_back(out.size());
        out.push_back(std::move(a));
      } else if (is_command(a, "rVert") && !open.empty()) {
        std::size_t p = open.back();
        open.pop_back();
        Atoms inner(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(p + 1)),
                    std::make_move_iterator(out.end()));
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(p + 1), out.end());
        Atom& left = out[p];
        left.nucleus = body::Fenced{std::move(inner), Delim::DoubleBar, Delim::DoubleBar};
        // In \lVert x\rVert^2 the script sits on the closing bar, whose atom is not kept, so it
        // moves to the fence.
        if (!left.sub && a.sub) left.sub = std::move(a.sub);
        if (!left.sup && a.sup) left.sup = std::move(a.sup);
        std::move(a.siblings.begin(), a.siblings.end(), std::back_inserter(left.siblings));
      } else {
        out.push_back(std::move(a));
      }
    }
    atoms = std::move(out);
  });
}

// The rewrites must come first: the parser counts on braces and prefix forms being in place.
// Success needs every token consumed, and a formula without tokens gives an empty list, not a
// failure.
std::optional<Atoms> parse(std::string_view tex) {
  Tokens tokens = normalize::normalize(lexer::expand_macros(lexer::tokenize(tex)));
  std::size_t pos = 0;
  auto atoms = parse_atoms(tokens, tokens.size(), pos, 0, false);
  if (!atoms || pos != tokens.size()) return std::nullopt;
  pair_double_bars(*atoms);
  return atoms;
}

// Short form for labels made of ASCII letters, digits and - . : _ only: eq:1 becomes <eq:1>.
// Others, the empty label and non-ASCII bytes included, are quoted, with a backslash put before
// each backslash and quote.
std::string format_label(std::string_view label) {
  bool simple = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
  });
  if (simple) return "<" + std::string(label) + ">";
  std::string out = "#label(\"";
  for (char c : label) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += "\")";
  return out;
}

// True when known accepts the name of each Command atom reached, and so for an empty list; stops
// at the first refusal. Names stored in other nuclei, such as Accent, Styled or Not, are not asked
// about.
bool commands_all(const Atoms& atoms, bool (*known)(std::string_view)) {
  // Lists still to visit, kept here instead of recursing, so deep trees do not use up the call
  // stack. The pointers lead into the tree, so known must not change it.
  std::vector<const Atoms*> todo{&atoms};
  // Atoms held singly rather than in a list, which is how BigDelim keeps its own.
  std::vector<const Atom*> single;
  auto visit_atom = [&](const Atom& a) -> bool {
    if (a.sub) todo.push_back(&*a.sub);
    if (a.sup) todo.push_back(&*a.sup);
    for (const Sibling& s : a.siblings) todo.push_back(&s.atoms);
    return std::visit(
        [&](const auto& n) -> bool {
          using N = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<N, body::Command>) {
            return known(n.name);
          } else if constexpr (std::is_same_v<N, body::Group> || std::is_same_v<N, body::NotGroup>) {
            todo.push_back(&n.atoms);
          } else if constexpr (std::is_same_v<N, body::Accent> || std::is_same_v<N, body::Styled> ||
                               std::is_same_v<N, body::Brace>) {
            todo.push_back(&n.arg);
          } else if constexpr (std::is_same_v<N, body::Fraction>) {
            todo.push_back(&n.num);
            todo.push_back(&n.den);
          } else if constexpr (std::is_same_v<N, body::Binomial>) {
            todo.push_back(&n.top);
            todo.push_back(&n.bottom);
          } else if constexpr (std::is_same_v<N, body::Stack>) {
            todo.push_back(&n.annotation);
            todo.push_back(&n.base);
          } else if constexpr (std::is_same_v<N, body::Sqrt>) {
            todo.push_back(&n.radicand);
            if (n.index) todo.push_back(&*n.index);
          } else if constexpr (std::is_same_v<N, body::Matrix> || std::is_same_v<N, body::Grid>) {
            for (const Row& row : n.rows) {
              for (const Atoms& cell : row) todo.push_back(&cell);
            }
          } else if constexpr (std::is_same_v<N, body::Fenced>) {
            todo.push_back(&n.body);
          } else if constexpr (std::is_same_v<N, body::Mod>) {
            if (n.arg) todo.push_back(&*n.arg);
          } else if constexpr (std::is_same_v<N, body::ExtArrow>) {
            todo.push_back(&n.above);
            if (n.below) todo.push_back(&*n.below);
          } else if constexpr (std::is_same_v<N, body::BigDelim>) {
            single.push_back(&*n.atom);
          } else if constexpr (std::is_same_v<N, body::Text>) {
            for (const TextPiece& p : n.pieces) {
              if (auto* m = std::get_if<piece::Math>(&p)) todo.push_back(&m->atoms);
            }
          }
          return true;
        },
        a.nucleus);
  };
  while (!todo.empty() || !single.empty()) {
    if (!single.empty()) {
      const Atom* a = single.back();
      single.pop_back();
      if (!visit_atom(*a)) return false;
      continue;
    }
    const Atoms* list = todo.back();
    todo.pop_back();
    for (const Atom& a : *list) {
      if (!visit_atom(a)) return false;
    }
  }
  return true;
}

// Left comes before right. Missing sides and delimiters with an enum value of 3 or more are left
// out, so a single entry does not tell which side it came from. The test depends on the order of
// the enumerators in Delim.
std::vector<Delim> fence_delimiters(std::optional<Delim> left, std::optional<Delim> right) {
  std::vector<Delim> out;
  for (auto d : {left, right}) {
    if (d && static_cast<std::uint8_t>(*d) < 3) out.push_back(*d);
  }
  return out;
}

// Groups the scripts into runs of at most one subscript and one superscript, subscript first
// whatever the source order. The atom's own sub and sup form the first run, then the siblings
// follow in order. The runs point into this atom, so it must outlive them unchanged.
std::vector<ScriptRun> Atom::script_runs() const {
  std::vector<ScriptRun> runs;
  if (sub || sup) {
    ScriptRun first{{}, false};
    if (sub) first.scripts.push_back({&*sub, ScriptKind::Sub});
    if (sup) first.scripts.push_back({&*sup, ScriptKind::Sup});
    runs.push_back(std::move(first));
  }
  std::size_t clear_count = 0;
  std::size_t i = 0;
  while (i < siblings.size()) {
    const Sibling* s = nullptr;
    const Sibling* p = nullptr;
    const Sibling& head = siblings[i];
    while (i < siblings.size()) {
      const Sibling& cur = siblings[i];
      // slot refers to s or p itself, so filling it marks that kind as taken. A repeated kind ends
      // the run: Sub, Sup, Sup gives one run of two and one of one. Both start out null, so each
      // round takes at least one sibling.
      const Sibling*& slot = cur.kind == ScriptKind::Sub ? s : p;
      if (slot) break;
      slot = &cur;
      ++i;
    }
    ScriptRun run{{}, false};
    if (s) run.scripts.push_back({&s->atoms, ScriptKind::Sub});
    if (p) run.scripts.push_back({&p->atoms, ScriptKind::Sup});
    // Only the first sibling of a run decides. Runs not marked after_group alternate, starting
    // with true: the first gets a fresh base, the second does not, the third does. Marked runs
    // stay false and are not counted.
    if (!head.after_group) {
      run.fresh_base = clear_count % 2 == 0;
      ++clear_count;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace velto_writers::math::parse
