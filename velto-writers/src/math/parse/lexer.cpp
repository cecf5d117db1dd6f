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
  std::size_t i = pos + 1;
  skip_spaces(tokens, i);
  if (i >= tokens.size()) return false;
  std::string name;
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
    std::string_view value = first == std::string::npos ? "0" : std::string_view(num->text).substr(first);
    if (value.size() != 1) return false;
    params = value[0] - '0';
    i += 3;
    skip_spaces(tokens, i);
    if (i < tokens.size() && is_char(tokens[i], '[')) return false;
  }
  std::size_t body_pos = i;
  auto body = read_group(tokens, body_pos);
  if (!body) return false;
  Macro macro;
  macro.params = params;
  for (std::size_t k = 0; k < body->size(); ++k) {
    const Token& t = (*body)[k];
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
  macros.insert_or_assign(std::move(name), std::move(macro));
  pos = body_pos;
  return true;
}

// Reads one argument of a macro use at `pos`.
std::optional<Tokens> read_argument(const Tokens& tokens, std::size_t& pos) {
  skip_spaces(tokens, pos);
  if (pos >= tokens.size()) return std::nullopt;
  if (as<tok::BeginGroup>(tokens[pos])) return read_group(tokens, pos);
  return Tokens{tokens[pos++]};
}

}  // namespace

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
        out.push_back(tok::Char{'\\'});
        pos = next;
      } else if (is_ascii_letter(n->code_point)) {
        std::size_t end = next;
        while (end < text.size() && is_ascii_letter(static_cast<unsigned char>(text[end]))) ++end;
        out.push_back(tok::Command{std::string(text.substr(next, end - next))});
        pos = end;
      } else {
        out.push_back(tok::Command{std::string(text.substr(next, n->length))});
        pos = next + n->length;
      }
    } else if (c == '^') {
      out.push_back(tok::Superscript{});
      pos = next;
    } else if (c == '_') {
      out.push_back(tok::Subscript{});
      pos = next;
    } else if (c == '{') {
      out.push_back(tok::BeginGroup{});
      pos = next;
    } else if (c == '}') {
      out.push_back(tok::EndGroup{});
      pos = next;
    } else if (uc::is_white_space(c)) {
      pos = next;
      while (pos < text.size()) {
        auto w = uc::decode(text, pos);
        if (!uc::is_white_space(w.code_point)) break;
        pos += w.length;
      }
      out.push_back(tok::Space{});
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
      out.push_back(tok::Number{std::string(text.substr(pos, end - pos))});
      pos = end;
    } else {
      out.push_back(tok::Char{c});
      pos = next;
    }
  }
  return out;
}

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
  for (std::size_t pos = 0; pos < tokens.size();) {
    auto* cmd = as<tok::Command>(tokens[pos]);
    if (cmd && (cmd->name == "newcommand" || cmd->name == "renewcommand")) {
      std::size_t at = pos;
      if (read_definition(tokens, at, macros)) {
        pos = at;
        continue;
      }
    }
    list.push_back(std::move(tokens[pos]));
    ++pos;
  }
  if (macros.empty()) return list;

  // Expansion runs in passes, one level of nesting per pass.  The token limit
  // is enforced while a pass runs: a body whose parameters repeat long
  // arguments would otherwise grow the list by orders of magnitude within a
  // single pass.
  // Every pass rewrites the whole list, so 4,096 passes over a list near
  // the token limit would copy a quarter of a billion tokens; the work limit
  // ends expansion before that, well after the deepest nesting real
  // formulas use.
  int budget = kExpansionBudget;
  bool expanded = true;
  bool limit_reached = false;
  std::size_t work = 0;
  do {
    expanded = false;
    Tokens out;
    out.reserve(list.size());
    std::size_t pos = 0;
    while (pos < list.size()) {
      auto* cmd = as<tok::Command>(list[pos]);
      auto found = cmd && budget > 0 && !limit_reached ? macros.find(cmd->name) : macros.end();
      if (found == macros.end()) {
        out.push_back(std::move(list[pos++]));
        continue;
      }
      const Macro& macro = found->second;
      std::size_t at = pos + 1;
      std::vector<Tokens> args;
      bool complete = true;
      for (int k = 0; k < macro.params; ++k) {
        auto arg = read_argument(list, at);
        if (!arg) {
          complete = false;
          break;
        }
        args.push_back(std::move(*arg));
      }
      if (!complete) {
        out.push_back(std::move(list[pos++]));
        continue;
      }
      std::size_t grown = 0;
      for (const auto& p : macro.body) {
        grown += std::holds_alternative<Param>(p) ? args[std::get<Param>(p).n - 1].size() : 1;
      }
      // The list after this expansion: what is written, the body, and the
      // tokens not yet read.
      std::size_t before = out.size() + (list.size() - pos);
      std::size_t after = out.size() + grown + (list.size() - at);
      if (after > kTokenLimit && after > before) {
        limit_reached = true;
        out.push_back(std::move(list[pos++]));
        continue;
      }
      for (const auto& p : macro.body) {
        if (auto* param = std::get_if<Param>(&p)) {
          const Tokens& arg = args[param->n - 1];
          out.insert(out.end(), arg.begin(), arg.end());
        } else {
          out.push_back(std::get<Token>(p));
        }
      }
      --budget;
      expanded = true;
      pos = at;
    }
    list = std::move(out);
    work += list.size();
  } while (expanded && budget > 0 && !limit_reached && list.size() <= kTokenLimit &&
           work + list.size() <= kWorkLimit);
  return list;
}

}  // namespace velto_writers::math::parse::lexer
