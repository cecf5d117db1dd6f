/*
 * Reads the arguments that follow a math command out of a token list, and decides by name which
 * accent, style and sizing commands are known. The readers take an exclusive end and a position
 * that they move forward as they consume tokens, and they return an empty optional when no fitting
 * argument can be read. The fraction and arrow readers are built on the required-group and
 * optional-bracket readers. They share the caller's remainder slot, which carries the unused
 * digits of a partly taken number token from one argument to the next.
 */
#include "velto-writers/src/math/parse/commands.hpp"

#include <algorithm>
#include <span>

#include "velto-writers/src/math/parse/text.hpp"

namespace velto_writers::math::parse::commands {

namespace {

template <class T>
const T* as(const Token& t) {
  return std::get_if<T>(&t);
}

// Stops at `end` even when nothing but spaces remain, so callers compare `pos` with `end` before
// they look at a token.
void skip_spaces(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  while (pos < end && as<tok::Space>(tokens[pos])) ++pos;
}

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::string_view kAccents[] = {
    "bar",      "hat",       "vec",       "dot",           "ddot",           "dddot",
    "ddddot",   "tilde",     "check",     "breve",         "acute",          "grave",
    "widehat",  "widetilde", "mathring",  "overline",      "underline",      "overleftarrow",
    "overrightarrow", "underleftarrow", "underrightarrow", "overleftrightarrow",
};

constexpr std::string_view kStyled[] = {
    "mathbb",   "mathbf",    "mathit",    "mathrm",     "mathsf",     "mathtt",     "mathds",
    "mathup",   "mathcal",   "mathscr",   "mathfrak",   "mathbfit",   "mathsfit",   "mathsfup",
    "mathbfup", "mathbfcal", "mathbfscr", "mathbffrak", "mathbfsfit", "mathbfsfup", "bm",
    "pmb",      "symbf",     "boldsymbol", "mathop",    "mathord",    "mathrel",    "mathbin",
    "mathopen", "mathclose", "mathpunct", "boxed",      "cancel",     "bcancel",    "xcancel",
    "phantom",  "overparen", "underparen",
};

// Names carry no backslash: the tokenizer turns "\{" into a command named "{", so the first three
// entries stand for \{, \| and \}. Bare characters are checked against kAccepted instead.
constexpr std::string_view kBigCommandDelims[] = {
    "{",      "|",      "}",      "vert",   "Vert",   "lvert",  "rvert",  "lVert",  "rVert", "lceil",
    "rceil",  "lfloor", "rfloor", "lbrace", "rbrace", "langle", "rangle", "lbrack", "rbrack",
    "uparrow", "downarrow", "updownarrow", "Uparrow", "Downarrow", "Updownarrow", "backslash",
};

Atoms number_atom(std::string_view digit) {
  Atoms list;
  list.emplace_back(body::Number{std::string(digit)});
  return list;
}

// The first character of a number text (always ASCII) and the rest.
std::size_t first_len(std::string_view) { return 1; }

}  // namespace

// TeX takes a single digit as an unbraced argument, while the tokenizer makes one token of a whole
// number. For \frac12 the first call returns 1 and leaves "2" in the slot; the second call returns
// 2 from the slot without moving `pos`. For \frac123 the "3" is still in the slot afterwards and
// is left to the caller.
std::optional<Atoms> parse_required_group(const Tokens& tokens, std::size_t end, std::size_t& pos,
                                          int depth, RemainderSlot& slot) {
  // The slot goes before tokens[pos], because `pos` already stands behind the number its digits
  // came from.
  if (slot) {
    std::string text = std::move(*slot);
    // Moving the string out leaves the optional engaged, so it needs the reset. It is refilled
    // only with text that is not empty, so a slot filled here has a first character to take.
    slot.reset();
    auto n = first_len(text);
    if (text.size() > n) slot = text.substr(n);
    return number_atom(std::string_view(text).substr(0, n));
  }
  skip_spaces(tokens, end, pos);
  if (pos >= end) return std::nullopt;
  const Token& t = tokens[pos];
  if (as<tok::Command>(t) || as<tok::Char>(t)) {
    Atoms list;
    if (!parse_atom_into(tokens, end, pos, depth + 1, list)) return std::nullopt;
    return list;
  }
  if (auto* num = as<tok::Number>(t)) {
    ++pos;
    auto n = first_len(num->text);
    if (num->text.size() > n) slot = num->text.substr(n);
    return number_atom(std::string_view(num->text).substr(0, n));
  }
  if (as<tok::BeginGroup>(t)) {
    // The opening brace is consumed here, so parse_atoms starts on the first token of the
    // contents.
    ++pos;
    return parse_atoms(tokens, end, pos, depth + 1, true);
  }
  return std::nullopt;
}

// A missing bracket and an unreadable one both give nullopt, while "[]" gives an engaged but empty
// list. Reading runs on `cursor`, and `pos` passes the "]" only on success; otherwise it has moved
// over leading spaces at most.
std::optional<Atoms> parse_optional_bracket(const Tokens& tokens, std::size_t end, std::size_t& pos,
                                            int depth) {
  skip_spaces(tokens, end, pos);
  if (pos >= end) return std::nullopt;
  auto* open = as<tok::Char>(tokens[pos]);
  if (!open || open->c != '[') return std::nullopt;
  std::size_t cursor = pos + 1;
  RemainderSlot slot;
  Atoms entries;
  while (true) {
    if (cursor >= end) return std::nullopt;
    if (auto* ch = as<tok::Char>(tokens[cursor]); ch && ch->c == ']') break;
    auto atom = parse_atom(tokens, end, cursor, depth + 1, slot);
    if (!atom) return std::nullopt;
    entries.push_back(std::move(*atom));
    // The slot is local to the bracket. Digits an atom leaves over become a Number right behind
    // it, which keeps them inside the bracket and in reading order.
    if (slot) {
      entries.emplace_back(body::Number{std::move(*slot)});
      slot.reset();
    }
  }
  pos = cursor + 1;
  return entries;
}

std::optional<Atom> parse_big_delim(std::uint16_t scale, const Tokens& tokens, std::size_t end,
                                    std::size_t& pos) {
  skip_spaces(tokens, end, pos);
  if (pos >= end) return std::nullopt;
  std::optional<Atom> delim;
  if (auto* ch = as<tok::Char>(tokens[pos])) {
    static constexpr std::u32string_view kAccepted = U"!()*+,-./;<=>?@[]|~";
    char32_t c = ch->c;
    // The pair ":=" is one sign and uses two tokens; a colon before anything else is a plain
    // character and uses one.
    if (c == ':') {
      auto* next = pos + 1 < end ? as<tok::Char>(tokens[pos + 1]) : nullptr;
      if (next && next->c == '=') {
        delim.emplace(body::ColonEquals{});
        pos += 2;
      } else {
        delim.emplace(body::Char{c});
        pos += 1;
      }
    } else if (c == '\'') {
      // A run of primes forms one delimiter, so ''' gives Primes with 3. The count is stored in
      // eight bits, and a run above 255 is refused because the cast would wrap it to a small
      // number.
      std::size_t n = 0;
      while (pos < end) {
        auto* p = as<tok::Char>(tokens[pos]);
        if (!p || p->c != '\'') break;
        ++n;
        ++pos;
      }
      if (n > 255) return std::nullopt;
      delim.emplace(body::Primes{static_cast<std::uint8_t>(n)});
    } else if (kAccepted.find(c) != std::u32string_view::npos) {
      delim.emplace(body::Char{c});
      pos += 1;
    } else {
      return std::nullopt;
    }
  } else if (auto* cmd = as<tok::Command>(tokens[pos])) {
    if (!listed(kBigCommandDelims, cmd->name)) return std::nullopt;
    delim.emplace(body::Command{cmd->name});
    pos += 1;
  } else {
    return std::nullopt;
  }
  return Atom(body::BigDelim{Owned<Atom>(std::move(*delim)), scale});
}

std::optional<Atom> parse_genfrac(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth,
                                  RemainderSlot& slot) {
  // The fences, the rule thickness and the style, each as written.
  std::string words[4];
  for (std::string& w : words) {
    auto pieces = text::parse_verbatim_group(tokens, end, pos, false);
    if (!pieces) return std::nullopt;
    w = text::text_pieces_to_string(*pieces);
    // White space is removed so that "0 pt" and "0pt" compare alike and a blank group counts as
    // empty.
    std::erase_if(w, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
  }
  auto num = parse_required_group(tokens, end, pos, depth, slot);
  if (!num) return std::nullopt;
  auto den = parse_required_group(tokens, end, pos, depth, slot);
  if (!den) return std::nullopt;
  const std::string& left = words[0];
  const std::string& thickness = words[2];
  // An empty thickness stands for the default rule, and a nonzero digit for a visible one: "0.4pt"
  // has a 4 and keeps the rule, while "0pt" has none and leads to a binomial.
  bool rule = thickness.empty() || thickness.find_first_of("123456789") != std::string::npos;
  if (rule) {
    Atom frac(body::Fraction{std::move(*num), std::move(*den), words[3] == "1" || words[3] == "2"});
    if (left.empty() && words[1].empty()) return frac;
    // The outer optional is empty for an unsupported fence, the inner one for no fence at all.
    // Both sign strings follow the order of kDelims, so "]" at index 1 gives Bracket. The length
    // test keeps a word such as "([" from matching as a substring.
    auto fence = [](std::string_view w, std::string_view open_close) -> std::optional<std::optional<Delim>> {
      if (w.empty()) return std::optional<Delim>{};
      static constexpr Delim kDelims[] = {Delim::Paren, Delim::Bracket, Delim::Curly, Delim::Bar};
      auto at = open_close.find(w);
      if (w.size() != 1 || at == std::string_view::npos) return std::nullopt;
      return std::optional<Delim>{kDelims[at]};
    };
    auto l = fence(left, "([{|");
    auto r = fence(words[1], ")]}|");
    if (!l || !r) return std::nullopt;
    Atoms inner;
    inner.push_back(std::move(frac));
    return Atom(body::Fenced{std::move(inner), *l, *r});
  }
  // Forms 0, 1 and 2 carry the same numbers as in binom_kind; 3 is a stack without fences.
  std::uint8_t form;
  if (left == "(") {
    form = 0;
  } else if (left == "{") {
    form = 1;
  } else if (left == "[") {
    form = 2;
  } else if (left.empty() && words[1].empty()) {
    form = 3;
  } else {
    return std::nullopt;
  }
  return Atom(body::Binomial{std::move(*num), std::move(*den), form});
}

std::optional<Atom> parse_extensible_arrow(std::string_view name, const Tokens& tokens,
                                           std::size_t end, std::size_t& pos, int depth,
                                           RemainderSlot& slot) {
  std::string_view arrow = name == "xrightarrow" ? "arrow.r" : "arrow.l";
  // The bracket stands before the main argument and must be read first. A missing one is passed on
  // as an empty `below`, while a missing main argument fails the command.
  auto below = parse_optional_bracket(tokens, end, pos, depth);
  auto above = parse_required_group(tokens, end, pos, depth, slot);
  if (!above) return std::nullopt;
  return Atom(body::ExtArrow{std::move(*above), std::move(below), arrow});
}

bool is_accent_command(std::string_view name) { return listed(kAccents, name); }

bool is_styled_command(std::string_view name) { return listed(kStyled, name); }

std::optional<std::uint8_t> binom_kind(std::string_view name) {
  if (name == "choose") return 0;
  if (name == "brace") return 1;
  if (name == "brack") return 2;
  return std::nullopt;
}

std::optional<std::uint16_t> big_scale(std::string_view name) {
  // The endings l, r and m do not affect the scale, so \bigl and \bigr both give 120.
  struct Row {
    std::string_view name;
    std::uint16_t scale;
  };
  static constexpr Row kRows[] = {
      {"big", 120},  {"bigl", 120},  {"bigr", 120},  {"bigm", 120},  {"Big", 180},  {"Bigl", 180},
      {"Bigr", 180}, {"Bigm", 180},  {"bigg", 240},  {"biggl", 240}, {"biggr", 240}, {"biggm", 240},
      {"Bigg", 300}, {"Biggl", 300}, {"Biggr", 300}, {"Biggm", 300},
  };
  for (const auto& r : kRows) {
    if (r.name == name) return r.scale;
  }
  return std::nullopt;
}

}  // namespace velto_writers::math::parse::commands
