/*
 * Splits math source into tokens and replaces macro uses by their bodies. Tokenizing comes first,
 * since definitions are recognised on tokens and not on text. The expansion step then makes one
 * pass that takes the definitions out of the list and gathers them in a map, and hands the
 * remaining tokens to an expander that works in passes until nothing changes or a limit is
 * reached. A definition that cannot be read stays in the list as ordinary tokens, and so does a
 * macro use that lacks arguments.
 */
#include "velto-writers/src/math/parse/lexer.hpp"

#include <map>
#include <string>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_writers::math::parse::lexer {

namespace {

namespace uc = velto_ast::unicode;

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

template <class T>
const T* as(const Token& t) {
  return std::get_if<T>(&t);
}

bool is_char(const Token& t, char32_t c) {
  auto* ch = as<tok::Char>(t);
  return ch && ch->c == c;
}

void skip_spaces(const Tokens& tokens, std::size_t& pos) {
  while (pos < tokens.size() && as<tok::Space>(tokens[pos])) ++pos;
}

// The end of the group opening at `pos` (the index of its closing brace).
std::optional<std::size_t> group_end(const Tokens& tokens, std::size_t pos) {
  // `pos` has to be on the opening brace itself. The count starts at 1 with that brace, so inner
  // pairs go up and down without reaching 0, and an unclosed group gives nullopt.
  if (pos >= tokens.size() || !as<tok::BeginGroup>(tokens[pos])) return std::nullopt;
  std::size_t depth = 0;
  for (std::size_t i = pos; i < tokens.size(); ++i) {
    if (as<tok::BeginGroup>(tokens[i])) {
      ++depth;
    } else if (as<tok::EndGroup>(tokens[i])) {
      if (--depth == 0) return i;
    }
  }
  return std::nullopt;
}

using MacroMap = std::map<std::string, Macro, std::less<>>;

// Reads a definition whose command is at `pos`; on success stores it and
// moves `pos` past its body.
bool read_definition(const Tokens& tokens, std::size_t& pos, MacroMap& macros) {
  // All reading happens on `i`, and `pos` and the map change only at the very end, so a refused
  // definition leaves no trace. The command at `pos` is not examined, which lets
  // read_primitive_definition pass in a list it has built itself.
  std::size_t i = pos + 1;
  skip_spaces(tokens, i);
  if (i >= tokens.size()) return false;
  std::string name;
  // The braced form must hold exactly one command, as in {\name}: three tokens, with no spaces
  // between them.
  if (as<tok::BeginGroup>(tokens[i])) {
    if (i + 2 >= tokens.size()) return false;
    auto* cmd = as<tok::Command>(tokens[i + 1]);
    if (!cmd || !as<tok::EndGroup>(tokens[i + 2])) return false;
    name = cmd->name;
    i += 3;
  } else if (auto* cmd = as<tok::Command>(tokens[i])) {
    name = cmd->name;
    i += 1;
  } else {
    return false;
  }
  skip_spaces(tokens, i);
  int params = 0;
  if (i < tokens.size() && is_char(tokens[i], '[')) {
    if (i + 2 >= tokens.size()) return false;
    auto* num = as<tok::Number>(tokens[i + 1]);
    if (!num || !is_char(tokens[i + 2], ']')) return false;
    // A decimal integer not above 9 ("09" counts as 9).
    if (num->text.find('.') != std::string::npos) return false;
    std::size_t first = num->text.find_first_not_of('0');
    // Leading zeros are cut, and a text of zeros alone counts as "0". After that a single digit
    // must remain, so "10" is refused.
    std::string_view value = first == std::string::npos ? "0" : std::string_view(num->text).substr(first);
    if (value.size() != 1) return false;
    params = value[0] - '0';
    i += 3;
    skip_spaces(tokens, i);
    // A second bracket would give a default for the first argument. Such definitions are not
    // supported and are refused as a whole.
    if (i < tokens.size() && is_char(tokens[i], '[')) return false;
  }
  std::size_t body_pos = i;
  auto body = read_group(tokens, body_pos);
  if (!body) return false;
  Macro macro;
  macro.params = params;
  for (std::size_t k = 0; k < body->size(); ++k) {
    const Token& t = (*body)[k];
    // The tokenizer joins digits, so "#12" arrives as "#" and the number "12". With one parameter
    // it becomes Param 1 followed by the number "2". A digit above `params` is no parameter, and
    // then the "#" and the number are both kept as they stand.
    if (is_char(t, '#') && k + 1 < body->size()) {
      if (auto* num = as<tok::Number>((*body)[k + 1])) {
        char d = num->text[0];
        if (d >= '1' && d <= '9' && d - '0' <= params) {
          macro.body.push_back(Param{d - '0'});
          if (num->text.size() > 1) macro.body.push_back(Token{tok::Number{num->text.substr(1)}});
          ++k;
          continue;
        }
      }
    }
    macro.body.push_back(t);
  }
  // A later definition of the same name replaces the earlier one, for \newcommand as well as for
  // \renewcommand.
  macros.insert_or_assign(std::move(name), std::move(macro));
  pos = body_pos;
  return true;
}



// The expansion passes over a linked list of tokens.  A pass visits only the
// macro uses (the candidates), in list order, and an expansion splices its
// body in place of the use and its arguments, so a pass costs what it
// changes, not the length of the list.
class Expander {
 public:
  Expander(const MacroMap& macros, Tokens list) : macros_(macros) {
    // The two end nodes must be created first and in this order, because kHead and kTail are their
    // fixed indices. With them a real token has a neighbour on both sides, and linking needs no
    // special case at the ends.
    nodes_.push_back(Node{Token{tok::Space{}}, kNone, 1, false});  // head
    nodes_.push_back(Node{Token{tok::Space{}}, 0, kNone, false});  // tail
    for (auto& t : list) {
      std::uint32_t n = insert_before(kTail, std::move(t));
      if (is_macro(nodes_[n].tok)) candidates_.push_back(n);
    }
  }

  // Each pass goes through the uses known at its start and collects those for the next one. A
  // macro that expands to itself, such as \def\a{\a}, yields one new use per pass and ends when
  // the budget is used up. Uses still left at that point appear in the output unexpanded.
  Tokens run() {
    int budget = kExpansionBudget;
    bool expanded = true;
    bool stopped = false;
    do {
      expanded = false;
      std::vector<std::uint32_t> next;
      for (std::uint32_t c : candidates_) {
        // An earlier use in this pass may have taken this node as part of its argument. Its copy
        // in the spliced body is already in `next` if the argument was inserted.
        if (nodes_[c].dead) continue;
        // A refused use is carried over because a later pass may give it the arguments it lacks
        // now. Keeping it at its turn also preserves the list order of the candidates.
        if (budget == 0 || stopped || !expand(c, next, stopped)) {
          next.push_back(c);
          continue;
        }
        --budget;
        expanded = true;
      }
      candidates_ = std::move(next);
    } while (expanded && budget > 0 && !stopped && live_ <= kTokenLimit);
    Tokens out;
    out.reserve(live_);
    // Dead nodes are no longer linked, so following `next` from the head yields just the living
    // tokens.
    for (std::uint32_t n = nodes_[kHead].next; n != kTail; n = nodes_[n].next) {
      out.push_back(std::move(nodes_[n].tok));
    }
    return out;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kHead = 0;
  static constexpr std::uint32_t kTail = 1;

  // Links are indices and not pointers, since nodes_ may move its storage when it grows. Removed
  // nodes stay in the vector with `dead` set, because candidates_ can still hold their index.
  struct Node {
    Token tok;
    std::uint32_t prev;
    std::uint32_t next;
    bool dead;
  };

  bool is_macro(const Token& t) const {
    auto* cmd = as<tok::Command>(t);
    return cmd && macros_.find(cmd->name) != macros_.end();
  }

  std::uint32_t insert_before(std::uint32_t at, Token t) {
    auto n = static_cast<std::uint32_t>(nodes_.size());
    std::uint32_t prev = nodes_[at].prev;
    nodes_.push_back(Node{std::move(t), prev, at, false});
    nodes_[prev].next = n;
    nodes_[at].prev = n;
    // The count leaves out the two end nodes, which are not created through this method.
    ++live_;
    return n;
  }

  // Reads one argument starting after `n`; gives the last node it takes.
  std::optional<std::uint32_t> read_argument(std::uint32_t n, Tokens& arg) {
    n = nodes_[n].next;
    while (n != kTail && as<tok::Space>(nodes_[n].tok)) n = nodes_[n].next, ++work_;
    if (n == kTail) return std::nullopt;
    // Without a brace the argument is a single token, so "\f ab" takes just the "a".
    if (!as<tok::BeginGroup>(nodes_[n].tok)) {
      arg.push_back(nodes_[n].tok);
      ++work_;
      return n;
    }
    std::size_t depth = 0;
    for (std::uint32_t m = n; m != kTail; m = nodes_[m].next) {
      ++work_;
      const Token& t = nodes_[m].tok;
      if (as<tok::BeginGroup>(t)) {
        // The outermost braces are dropped and inner ones kept: "{a{b}}" gives a, {, b, }. The
        // closing brace at depth 0 is returned as the last node taken, so the next argument starts
        // behind it.
        if (depth++ > 0) arg.push_back(t);
      } else if (as<tok::EndGroup>(t)) {
        if (--depth == 0) return m;
        arg.push_back(t);
      } else {
        arg.push_back(t);
      }
    }
    return std::nullopt;
  }

  // Expands the use at `c`; false leaves it as it stands.  `stopped` is set
  // when a limit refuses the expansion, which ends expansion.
  bool expand(std::uint32_t c, std::vector<std::uint32_t>& next, bool& stopped) {
    // Only nodes that passed is_macro become candidates, and the map does not change during
    // expansion, so the lookup finds an entry.
    const Macro& macro = macros_.find(as<tok::Command>(nodes_[c].tok)->name)->second;
    std::vector<Tokens> args(static_cast<std::size_t>(macro.params));
    std::uint32_t last = c;
    for (auto& arg : args) {
      auto end = read_argument(last, arg);
      if (!end) return false;
      last = *end;
    }
    // For \f{xyz} with the body "#1+#1", `consumed` is 6 (the command, two braces, three letters)
    // and `grown` is 3 + 1 + 3 = 7, so the list gets one token longer.
    std::size_t consumed = 1;
    for (std::uint32_t n = c; n != last; n = nodes_[n].next) ++consumed;
    std::size_t grown = 0;
    for (const auto& p : macro.body) {
      grown += std::holds_alternative<Param>(p) ? args[std::get<Param>(p).n - 1].size() : 1;
    }
    std::size_t after = live_ - consumed + grown;
    // The limits are tested before anything is changed, so a refused use stays intact. An
    // expansion that does not lengthen the list passes the token limit even when the list is
    // already above it. The work limit also counts tokens scanned for arguments, which bounds
    // repeated scanning that produces little output.
    if ((after > kTokenLimit && after > live_) || work_ + grown > kWorkLimit) {
      stopped = true;
      return false;
    }
    work_ += grown + consumed;
    std::uint32_t follow = nodes_[last].next;
    std::uint32_t before = nodes_[c].prev;
    for (std::uint32_t n = c;; n = nodes_[n].next) {
      nodes_[n].dead = true;
      --live_;
      if (n == last) break;
    }
    // The gap is closed before the body goes in. insert_before(follow) then finds `before` as the
    // predecessor for the first token, later tokens line up behind it, and an empty body still
    // leaves a connected list.
    nodes_[before].next = follow;
    nodes_[follow].prev = before;
    // Uses brought in by the body or by an argument are queued for the next pass and not expanded
    // in this one.
    auto put = [&](const Token& t) {
      std::uint32_t n = insert_before(follow, t);
      if (is_macro(nodes_[n].tok)) next.push_back(n);
    };
    for (const auto& p : macro.body) {
      if (auto* param = std::get_if<Param>(&p)) {
        for (const auto& t : args[param->n - 1]) put(t);
      } else {
        put(std::get<Token>(p));
      }
    }
    return true;
  }

  // Held by reference, so the map must outlive the expander.
  const MacroMap& macros_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> candidates_;
  std::size_t live_ = 0;
  std::size_t work_ = 0;
};

// "\def\name#1#2{body}" at `pos`, read as the \newcommand it amounts to;
// the position after it on success.
std::optional<std::size_t> read_primitive_definition(const Tokens& tokens, std::size_t pos,
                                                     MacroMap& macros) {
  std::size_t i = pos + 1;
  skip_spaces(tokens, i);
  if (i >= tokens.size() || !as<tok::Command>(tokens[i])) return std::nullopt;
  Tokens definition{Token{tok::Command{"newcommand"}}, Token{tok::BeginGroup{}}, tokens[i],
                    Token{tok::EndGroup{}}};
  ++i;
  int params = 0;
  // Parameters must be numbered #1, #2 and so on without gaps or text between them. Anything else
  // in front of the body makes group_end fail, and the definition is refused.
  while (i + 1 < tokens.size() && is_char(tokens[i], '#')) {
    auto* num = as<tok::Number>(tokens[i + 1]);
    if (!num || num->text != std::to_string(params + 1)) return std::nullopt;
    ++params;
    i += 2;
  }
  auto end = group_end(tokens, i);
  if (!end) return std::nullopt;
  if (params > 0) {
    definition.emplace_back(tok::Char{'['});
    definition.emplace_back(tok::Number{std::to_string(params)});
    definition.emplace_back(tok::Char{']'});
  }
  // The body is copied with both braces, since read_definition expects a complete group.
  definition.insert(definition.end(), tokens.begin() + static_cast<std::ptrdiff_t>(i),
                    tokens.begin() + static_cast<std::ptrdiff_t>(*end + 1));
  std::size_t at = 0;
  if (!read_definition(definition, at, macros)) return std::nullopt;
  // `at` counts in the rebuilt list, so the position to return comes from the end of the body in
  // the original tokens.
  return *end + 1;
}

}  // namespace

// Works on decoded code points, so a character of several bytes becomes one token. Spaces behind a
// command are kept as a Space token, which readers of arguments have to skip.
Tokens tokenize(std::string_view text) {
  Tokens out;
  std::size_t pos = 0;
  auto peek = [&](std::size_t at) -> std::optional<uc::Decoded> {
    if (at >= text.size()) return std::nullopt;
    return uc::decode(text, at);
  };
  while (pos < text.size()) {
    auto d = uc::decode(text, pos);
    char32_t c = d.code_point;
    std::size_t next = pos + d.length;
    if (c == '\\') {
      auto n = peek(next);
      if (!n) {
        // A backslash at the very end has nothing to name a command and stays a plain character.
        out.emplace_back(std::in_place_type<tok::Char>, '\\');
        pos = next;
      } else if (is_ascii_letter(n->code_point)) {
        // A run of ASCII letters forms one name, as in "\alpha". Any other character ends the name
        // after itself, so "\{a" is the command "{" followed by "a".
        std::size_t end = next;
        while (end < text.size() && is_ascii_letter(static_cast<unsigned char>(text[end]))) ++end;
        out.emplace_back(std::in_place_type<tok::Command>, std::string(text.substr(next, end - next)));
        pos = end;
      } else {
        out.emplace_back(std::in_place_type<tok::Command>, std::string(text.substr(next, n->length)));
        pos = next + n->length;
      }
    } else if (c == '^') {
      out.emplace_back(std::in_place_type<tok::Superscript>);
      pos = next;
    } else if (c == '_') {
      out.emplace_back(std::in_place_type<tok::Subscript>);
      pos = next;
    } else if (c == '{') {
      out.emplace_back(std::in_place_type<tok::BeginGroup>);
      pos = next;
    } else if (c == '}') {
      out.emplace_back(std::in_place_type<tok::EndGroup>);
      pos = next;
    } else if (uc::is_white_space(c)) {
      pos = next;
      while (pos < text.size()) {
        auto w = uc::decode(text, pos);
        if (!uc::is_white_space(w.code_point)) break;
        pos += w.length;
      }
      out.emplace_back(std::in_place_type<tok::Space>);
    } else if (is_digit(c) || (c == '.' && next < text.size() && is_digit(static_cast<unsigned char>(text[next])))) {
      std::size_t end = next;
      bool dot = c == '.';
      while (end < text.size()) {
        char ch = text[end];
        if (is_digit(static_cast<unsigned char>(ch))) {
          ++end;
        } else if (ch == '.' && !dot && end + 1 < text.size() &&
                   is_digit(static_cast<unsigned char>(text[end + 1]))) {
          dot = true;
          ++end;
        } else {
          break;
        }
      }
      out.emplace_back(std::in_place_type<tok::Number>, std::string(text.substr(pos, end - pos)));
      pos = end;
    } else {
      out.emplace_back(std::in_place_type<tok::Char>, c);
      pos = next;
    }
  }
  return out;
}

// Returns the contents without the outer braces and moves `pos` behind the closing one; on failure
// `pos` is unchanged.
std::optional<Tokens> read_group(const Tokens& tokens, std::size_t& pos) {
  auto end = group_end(tokens, pos);
  if (!end) return std::nullopt;
  Tokens inner(tokens.begin() + static_cast<std::ptrdiff_t>(pos + 1),
               tokens.begin() + static_cast<std::ptrdiff_t>(*end));
  pos = *end + 1;
  return inner;
}

Tokens expand_macros(Tokens tokens) {
  MacroMap macros;
  Tokens list;
  // The definitions are gathered from the whole list before anything is expanded, so they also
  // apply to uses that stand in front of them. When a name is defined twice, the last body serves
  // for all uses.
  for (std::size_t pos = 0; pos < tokens.size();) {
    auto* cmd = as<tok::Command>(tokens[pos]);
    if (cmd && (cmd->name == "newcommand" || cmd->name == "renewcommand")) {
      std::size_t at = pos;
      if (read_definition(tokens, at, macros)) {
        pos = at;
        continue;
      }
    }
    if (cmd && (cmd->name == "def" || cmd->name == "gdef" || cmd->name == "edef" || cmd->name == "xdef")) {
      if (auto at = read_primitive_definition(tokens, pos, macros)) {
        pos = *at;
        continue;
      }
    }
    // Tokens before `pos` may have been moved from, which is harmless to the definition readers
    // because they look only forward.
    list.push_back(std::move(tokens[pos]));
    ++pos;
  }
  if (macros.empty()) return list;
  return Expander(macros, std::move(list)).run();
}

}  // namespace velto_writers::math::parse::lexer
