#include "velto-highlight/src/highlighter/tokenizer.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/firstbytes.hpp"
#include "velto-highlight/src/highlighter/quick.hpp"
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

}  // namespace

token::TokenKind kind_for(const grammar::Grammar& grammar, std::string_view attribute) {
  auto it = grammar.item_data.find(attribute);
  return it == grammar.item_data.end() ? token::TokenKind::Normal : it->second;
}

Line plain_line(std::string_view line) {
  if (line.empty()) return {};
  return {token::Token{token::TokenKind::Normal, std::string(line)}};
}

namespace {

// The spans of `line` as pieces, neighbours of equal kind merged (as
// `normalize` does): a view of the line where the parts are adjacent, else
// of their text copied into `joined` (bytes between them gave no token).
void merge_spans(std::string_view line, const std::vector<tokenizer::Span>& spans,
                 std::vector<token::Piece>& out, std::string& joined) {
  out.clear();
  joined.clear();
  // The pieces made of parts: their index and the start and size of their
  // text in `joined`, viewed once `joined` no longer grows.
  struct Made {
    std::size_t index, start, size;
  };
  std::vector<Made> made;
  for (const tokenizer::Span& t : spans) {
    if (t.size == 0) continue;
    const std::string_view text = line.substr(t.start, t.size);
    if (out.empty() || out.back().kind != t.kind) {
      out.push_back({t.kind, text});
      continue;
    }
    token::Piece& last = out.back();
    if (made.empty() || made.back().index != out.size() - 1) {
      if (last.text.data() + last.text.size() == text.data()) {
        last.text = std::string_view(last.text.data(), last.text.size() + text.size());
        continue;
      }
      made.push_back({out.size() - 1, joined.size(), last.text.size()});
      joined.append(last.text);
    }
    joined.append(text);
    made.back().size += text.size();
  }
  for (const Made& m : made) out[m.index].text = std::string_view(joined).substr(m.start, m.size);
}

}  // namespace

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

Span Tokenizer::consume(std::size_t bytes, std::size_t chars) {
  Span span{token::TokenKind::Normal, pos, 0};
  auto boundary = [&](std::size_t at) {
    return at == line.size() || (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80);
  };
  if (pos + bytes <= line.size() && boundary(pos) && boundary(pos + bytes)) span.size = bytes;
  if (span.size != 0) {
    const std::string_view text = line.substr(span.start, span.size);
    if (static_cast<unsigned char>(text.back()) < 0x80) {
      // An ASCII byte is never part of a longer sequence.
      prev_char = static_cast<unsigned char>(text.back());
    } else {
      std::size_t p = 0;
      char32_t last = prev_char;
      while (p < text.size()) last = utf8::decode_next(text, p);
      prev_char = last;
    }
  }
  pos += bytes;
  column += chars;
  return span;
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
    // A local target always names a context of the grammar that holds it.
    auto& cached = local->cache.index;
    if (!cached) {
      auto found = find(grammar, local->name);
      cached = found ? std::optional(found->second) : std::nullopt;
    }
    if (!*cached) return std::nullopt;
    return std::pair{grammar, **cached};
  }
  const auto& external = std::get<grammar::ContextTarget::External>(target.value);
  auto other = highlighter->registry().resolve_reference(external.language);
  if (!other) return std::nullopt;
  if (!external.context) return std::pair{*other, std::size_t{0}};
  return find(*other, *external.context);
}

namespace {

// The column and first-non-space conditions of the IncludeRules that lead to
// a rule; false when two of them ask for different columns.
struct Gate {
  std::optional<std::uint64_t> column;
  bool first_non_space = false;

  bool add(const grammar::Rule& rule) {
    if (rule.column) {
      if (column && *column != *rule.column) return false;
      column = rule.column;
    }
    first_non_space = first_non_space || rule.first_non_space;
    return true;
  }
  bool operator<(const Gate& other) const {
    return std::pair{column, first_non_space} < std::pair{other.column, other.first_non_space};
  }
};

// Past this many rules visited while following the includes of one context
// (includes that branch at every level) the context is not planned and its
// rules are tried one by one.
constexpr std::size_t kMaxPlanWork = 20'000;

// Whether the outcome of `rule` can depend on the include depth it is tried
// at: a child of it, at any level, is an IncludeRules.
bool has_include_child(const grammar::Rule& rule) {
  for (const grammar::Rule& child : rule.children) {
    if (std::holds_alternative<grammar::matcher::IncludeRules>(child.matcher) ||
        has_include_child(child)) {
      return true;
    }
  }
  return false;
}

// Follows the includes in the order the rules are tried.  A rule already
// planned under the same conditions is left out where it comes again: when
// it failed there it fails again.
struct PlanBuilder {
  const Tokenizer& tokenizer;
  ContextPlan& plan;
  // Expansions that reached no depth limit and hold no depth-dependent
  // rule: following the same include again adds only rules planned already.
  std::set<std::tuple<const grammar::Grammar*, std::size_t, Gate>> settled;
  std::set<std::tuple<const grammar::Rule*, Gate, std::uint32_t>> planned;
  std::size_t work = 0;
  bool overflow = false;

  // Whether the expansion can be settled.
  bool expand(const grammar::SharedGrammar& grammar, std::size_t index, const Gate& gate,
              token::TokenKind include_kind, std::uint32_t depth) {
    auto key = std::tuple{grammar.get(), index, gate};
    if (settled.contains(key)) return true;
    bool clean = true;
    const grammar::Context& ctx = grammar->contexts[index];
    for (const grammar::Rule& rule : ctx.rules) {
      if (++work > kMaxPlanWork) {
        overflow = true;
        return false;
      }
      const auto* include = std::get_if<grammar::matcher::IncludeRules>(&rule.matcher);
      if (!include) {
        const bool by_depth = has_include_child(rule);
        if (by_depth) clean = false;
        if (planned.emplace(&rule, gate, by_depth ? depth : 0).second) {
          PlanEntry& e = plan.entries.emplace_back();
          e.rule = &rule;
          e.grammar = grammar;
          e.attribute = ctx.attribute;
          e.column = gate.column;
          e.depth = depth;
          e.first_non_space = gate.first_non_space;
          e.include_kind = include_kind;
        }
        continue;
      }
      Gate inner = gate;
      if (!inner.add(rule)) continue;
      if (depth > static_cast<std::uint32_t>(kMaxIncludeDepth)) {
        clean = false;
        continue;
      }
      auto target = tokenizer.resolve_target(include->target, grammar);
      if (!target || target->second >= target->first->contexts.size()) continue;
      token::TokenKind kind = include_kind;
      // The innermost including rule that gives a kind other than Normal wins.
      if (include->include_attrib) {
        token::TokenKind own = kind_for(*grammar, ctx.attribute);
        if (own != token::TokenKind::Normal) kind = own;
      }
      if (!expand(target->first, target->second, inner, kind, depth + 1)) clean = false;
      if (overflow) return false;
    }
    if (clean) settled.insert(key);
    return clean;
  }
};

}  // namespace

std::shared_ptr<const ContextPlan> Tokenizer::build_plan(const grammar::SharedGrammar& grammar,
                                                         std::size_t context) const {
  auto plan = std::make_shared<ContextPlan>();
  plan->grammar = grammar;
  plan->context = context;
  plan->kind = kind_for(*grammar, grammar->contexts[context].attribute);
  PlanBuilder builder{*this, *plan, {}, {}, 0, false};
  builder.expand(grammar, context, Gate{}, token::TokenKind::Normal, 0);
  if (builder.overflow) {
    plan->entries.clear();
    plan->planned = false;
    return plan;
  }
  std::vector<const std::bitset<256>*> firsts;
  firsts.reserve(plan->entries.size());
  for (const PlanEntry& e : plan->entries) {
    auto& cache = e.rule->cache;
    if (!cache.first_bytes) {
      cache.first_bytes = firstbytes::FirstBytes::of_matcher(e.rule->matcher,
                                                             e.grammar->keywords,
                                                             e.rule->dynamic).bits;
    }
    // A keyword rule can only begin at the first byte of one of its words.
    if (const auto* kw = std::get_if<grammar::matcher::Keyword>(&e.rule->matcher);
        kw && !e.rule->dynamic) {
      if (!cache.keywords) cache.keywords = highlighter->keyword_set(*e.grammar, kw->list);
      *cache.first_bytes &= cache.keywords->first_bytes();
    }
    firsts.push_back(&*cache.first_bytes);
  }
  for (PlanEntry& e : plan->entries) set_quick(e);
  for (std::size_t b = 0; b < 256; ++b) {
    plan->start[b] = static_cast<std::uint32_t>(plan->order.size());
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      if (firsts[i]->test(b)) plan->order.push_back(static_cast<std::uint32_t>(i));
    }
  }
  plan->start[256] = static_cast<std::uint32_t>(plan->order.size());
  return plan;
}

const ContextPlan& Tokenizer::plan_of(Frame& frame) {
  if (frame.plan) return *frame.plan;
  const grammar::Grammar* g = frame.grammar.get();
  auto known = std::find_if(known_plans.begin(), known_plans.end(),
                            [&](const KnownPlans& k) { return k.grammar == g; });
  if (known == known_plans.end()) {
    known = known_plans.insert(known_plans.end(),
                               KnownPlans{g, std::vector<const ContextPlan*>(g->contexts.size())});
  }
  // The top frame's context exists: the caller checked it.
  const ContextPlan*& slot = known->by_context[frame.context];
  if (!slot) {
    slot = highlighter->context_plan(g, frame.context);
    if (!slot) slot = highlighter->keep_plan(build_plan(frame.grammar, frame.context));
  }
  frame.plan = slot;
  return *slot;
}

void Tokenizer::apply_switch(const grammar::ContextSwitch& sw,
                             const grammar::SharedGrammar& grammar) {
  for (std::uint32_t i = 0; i < sw.pops && stack.size() > 1; ++i) stack.pop_back();
  if (!sw.target) return;
  // Resolved before the push, which may move the frame `grammar` came from.
  if (auto resolved = resolve_target(*sw.target, grammar)) {
    stack.push_back(Frame{{}, std::move(resolved->first), resolved->second});
  }
}

Line Tokenizer::tokenize_line(std::string_view text) {
  Line out;
  for (const token::Piece& p : tokenize_pieces(text)) out.push_back({p.kind, std::string(p.text)});
  return out;
}

Pieces Tokenizer::tokenize_pieces(std::string_view text) {
  line = text;
  pos = 0;
  word_pos = std::string_view::npos;
  prev_char = U'\n';
  auto valid_top = [&] {
    return !stack.empty() && stack.back().context < stack.back().grammar->contexts.size();
  };
  if (!valid_top()) {
    pieces.clear();
    if (!text.empty()) pieces.push_back({token::TokenKind::Normal, text});
    return pieces;
  }

  // The scratch spans keep their room from line to line.
  std::vector<Span> tokens = std::move(scratch);
  tokens.clear();
  {
    // The grammar handle is copied: applying a switch can drop the frame
    // that owns the context, and the handle keeps its switches alive.
    const grammar::SharedGrammar owner = stack.back().grammar;
    const grammar::Context& ctx = owner->contexts[stack.back().context];
    const grammar::ContextSwitch& begin = ctx.line_begin_context;
    const std::optional<grammar::ContextSwitch>& empty = ctx.line_empty_context;
    if (line_continued) {
      line_continued = false;
    } else {
      column = 0;
      first_non_space = first_non_space_of(text);
      apply_switch(begin, owner);
    }
    if (!text.empty()) {
      apply_switch(begin, owner);
    } else if (empty) {
      apply_switch(*empty, owner);
    }
  }

  for (std::size_t pass = 1; pos < line.size(); ++pass) {
    if (!valid_top()) {
      // A context that cannot exist (a language without contexts) would
      // otherwise lose the rest of the line.
      tokens.push_back({token::TokenKind::Normal, pos, line.size() - pos});
      pos = line.size();
      break;
    }
    // The plan holds the grammar, so the context outlives a pop of its frame.
    const ContextPlan& plan = plan_of(stack.back());
    const grammar::SharedGrammar& g = plan.grammar;
    const grammar::Context& ctx = g->contexts[plan.context];
    bool matched = false;
    const unsigned char byte = static_cast<unsigned char>(line[pos]);
    if (!plan.planned) {
      for (const grammar::Rule& rule : ctx.rules) {
        Attempt a = try_rule(rule, g, ctx.attribute, 0);
        if (a.kind == Attempt::Kind::NoMatch) continue;
        if (a.kind == Attempt::Kind::Token) tokens.push_back(a.token);
        matched = true;
        break;
      }
    }
    for (std::uint32_t k = plan.start[byte]; k < plan.start[byte + 1]; ++k) {
      const PlanEntry& e = plan.entries[plan.order[k]];
      if (e.column && *e.column != column) continue;
      if (e.first_non_space && (!first_non_space || *first_non_space != column)) continue;
      Attempt a;
      Length len;
      const Quick quick = quick_match(e, len);
      if (quick == Quick::No) continue;
      if (quick == Quick::Yes) {
        captures.clear();
        a = finish_rule(*e.rule, e.grammar, e.attribute, static_cast<int>(e.depth), &len,
                        e.quick == PlanEntry::Quick::Run);
      } else {
        a = try_rule(*e.rule, e.grammar, e.attribute, static_cast<int>(e.depth));
      }
      if (a.kind == Attempt::Kind::NoMatch) continue;
      if (a.kind == Attempt::Kind::Token) {
        if (a.token.kind == token::TokenKind::Normal) a.token.kind = e.include_kind;
        tokens.push_back(a.token);
      }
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
      } else if (utf8::is_ascii_alnum(next)) {
        for (std::size_t q = p; q < line.size();) {
          if (!velto_ast::unicode::is_alphanumeric(utf8::decode_next(line, q))) break;
          p = q;
          ++chars;
        }
      }
      Span span = consume(p - pos, chars);
      span.kind = plan.kind;
      tokens.push_back(span);
    }
    if (pos >= line.size()) break;
    if (pass == kMaxPasses) {
      token::TokenKind kind = token::TokenKind::Normal;
      if (valid_top()) {
        const Frame& top = stack.back();
        kind = kind_for(*top.grammar, top.grammar->contexts[top.context].attribute);
      }
      tokens.push_back({kind, pos, line.size() - pos});
      pos = line.size();
      break;
    }
  }

  if (!line_continued) {
    const std::size_t rounds = stack.size() + 1;
    for (std::size_t i = 0; i < rounds && valid_top(); ++i) {
      const Frame& top = stack.back();
      if (top.grammar->contexts[top.context].line_end_context.is_stay()) break;
      // The handle keeps the switch alive while it pops the frame.
      const grammar::SharedGrammar before = top.grammar;
      const std::size_t index = top.context;
      apply_switch(before->contexts[index].line_end_context, before);
      if (stack.back().grammar == before && stack.back().context == index) break;
    }
  }
  merge_spans(line, tokens, pieces, joined);
  tokens.clear();
  scratch = std::move(tokens);
  return pieces;
}

}  // namespace tokenizer
}  // namespace velto_highlight::highlighter
