#include "velto-highlight/src/highlighter/tokenizer.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::highlighter {
namespace {

// Past this many passes over one line (rules that match without consuming,
// fall-through that changes nothing) the rest of the line is one token.
constexpr std::size_t kMaxPasses = 100'000;

std::optional<std::size_t> first_non_space_of(std::string_view line) {
  std::size_t pos = 0, index = 0;
  while (pos < line.size()) {
    if (!velto_ast::unicode::is_white_space(utf8::decode_next(line, pos))) return index;
    ++index;
  }
  return std::nullopt;
}

bool is_ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

token::TokenKind kind_for(const grammar::Grammar& grammar, std::string_view attribute) {
  auto it = grammar.item_data.find(attribute);
  return it == grammar.item_data.end() ? token::TokenKind::Normal : it->second;
}

Line plain_line(std::string_view line) {
  if (line.empty()) return {};
  return {token::Token{token::TokenKind::Normal, std::string(line)}};
}

Line normalize(Line tokens) {
  Line out;
  for (token::Token& t : tokens) {
    if (t.text.empty()) continue;
    if (!out.empty() && out.back().kind == t.kind) {
      out.back().text += t.text;
    } else {
      out.push_back(std::move(t));
    }
  }
  return out;
}

namespace tokenizer {

std::string Tokenizer::consume(std::size_t bytes, std::size_t chars) {
  std::string text;
  auto boundary = [&](std::size_t at) {
    return at == line.size() || (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80);
  };
  if (pos + bytes <= line.size() && boundary(pos) && boundary(pos + bytes)) {
    text.assign(line.substr(pos, bytes));
  }
  if (!text.empty()) {
    std::size_t p = 0;
    char32_t last = prev_char;
    while (p < text.size()) last = utf8::decode_next(text, p);
    prev_char = last;
  }
  pos += bytes;
  column += chars;
  return text;
}

std::optional<std::pair<grammar::SharedGrammar, std::size_t>> Tokenizer::resolve_target(
    const grammar::ContextTarget& target, const grammar::SharedGrammar& grammar) const {
  auto find = [](const grammar::SharedGrammar& g, std::string_view name)
      -> std::optional<std::pair<grammar::SharedGrammar, std::size_t>> {
    for (std::size_t i = 0; i < g->contexts.size(); ++i) {
      if (g->contexts[i].name == name) return std::pair{g, i};
    }
    return std::nullopt;
  };
  if (const auto* local = std::get_if<grammar::ContextTarget::Local>(&target.value)) {
    return find(grammar, local->name);
  }
  const auto& external = std::get<grammar::ContextTarget::External>(target.value);
  auto other = highlighter->registry().resolve_reference(external.language);
  if (!other) return std::nullopt;
  if (!external.context) return std::pair{*other, std::size_t{0}};
  return find(*other, *external.context);
}

void Tokenizer::apply_switch(const grammar::ContextSwitch& sw,
                             const grammar::SharedGrammar& grammar) {
  for (std::uint32_t i = 0; i < sw.pops && stack.size() > 1; ++i) stack.pop_back();
  if (!sw.target) return;
  // Copy the grammar handle first: the push may move the frame it came from.
  grammar::SharedGrammar owner = grammar;
  if (auto resolved = resolve_target(*sw.target, owner)) {
    stack.push_back(Frame{{}, std::move(resolved->first), resolved->second});
  }
}

Line Tokenizer::tokenize_line(std::string_view text) {
  line = text;
  pos = 0;
  prev_char = U'\n';
  auto valid_top = [&] {
    return !stack.empty() && stack.back().context < stack.back().grammar->contexts.size();
  };
  if (!valid_top()) return plain_line(text);

  Line tokens;
  {
    // Copies: applying a switch can drop the frame that owns the context.
    const Frame top = stack.back();
    const grammar::Context& ctx = top.grammar->contexts[top.context];
    const grammar::ContextSwitch begin = ctx.line_begin_context;
    const std::optional<grammar::ContextSwitch> empty = ctx.line_empty_context;
    if (line_continued) {
      line_continued = false;
    } else {
      column = 0;
      first_non_space = first_non_space_of(text);
      apply_switch(begin, top.grammar);
    }
    if (!text.empty()) {
      apply_switch(begin, top.grammar);
    } else if (empty) {
      apply_switch(*empty, top.grammar);
    }
  }

  for (std::size_t pass = 1; pos < line.size(); ++pass) {
    if (!valid_top()) {
      // A context that cannot exist (a language without contexts) would
      // otherwise lose the rest of the line.
      tokens.push_back({token::TokenKind::Normal, std::string(line.substr(pos))});
      pos = line.size();
      break;
    }
    const grammar::SharedGrammar g = stack.back().grammar;
    const grammar::Context& ctx = g->contexts[stack.back().context];
    bool matched = false;
    for (const grammar::Rule& rule : ctx.rules) {
      Attempt a = try_rule(rule, g, ctx.attribute, 0);
      if (a.kind == Attempt::Kind::NoMatch) continue;
      if (a.kind == Attempt::Kind::Token) tokens.push_back(std::move(a.token));
      matched = true;
      break;
    }
    if (!matched && ctx.fallthrough) {
      if (ctx.fallthrough_context.is_stay()) {
        apply_switch(grammar::ContextSwitch{1, std::nullopt}, g);
      } else {
        apply_switch(ctx.fallthrough_context, g);
      }
    } else if (!matched) {
      std::size_t p = pos;
      char32_t next = utf8::decode_next(line, p);
      std::size_t chars = 1;
      if (next == U' ') {
        while (p < line.size() && line[p] == ' ') ++p, ++chars;
      } else if (is_ascii_alnum(next)) {
        for (std::size_t q = p; q < line.size();) {
          if (!velto_ast::unicode::is_alphanumeric(utf8::decode_next(line, q))) break;
          p = q;
          ++chars;
        }
      }
      tokens.push_back({kind_for(*g, ctx.attribute), consume(p - pos, chars)});
    }
    if (pos >= line.size()) break;
    if (pass == kMaxPasses) {
      token::TokenKind kind = token::TokenKind::Normal;
      if (valid_top()) {
        const Frame& top = stack.back();
        kind = kind_for(*top.grammar, top.grammar->contexts[top.context].attribute);
      }
      tokens.push_back({kind, std::string(line.substr(pos))});
      pos = line.size();
      break;
    }
  }

  if (!line_continued) {
    const std::size_t rounds = stack.size() + 1;
    for (std::size_t i = 0; i < rounds && valid_top(); ++i) {
      const Frame& top = stack.back();
      const grammar::ContextSwitch end = top.grammar->contexts[top.context].line_end_context;
      if (end.is_stay()) break;
      const grammar::SharedGrammar before = top.grammar;
      const std::size_t index = top.context;
      apply_switch(end, before);
      if (stack.back().grammar == before && stack.back().context == index) break;
    }
  }
  return normalize(std::move(tokens));
}

}  // namespace tokenizer
}  // namespace velto_highlight::highlighter
