// Rule matching: whether one rule matches at the tokenizer's position, what
// it takes, and the switch that follows.
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/firstbytes.hpp"
#include "velto-highlight/src/highlighter/numbers.hpp"
#include "velto-highlight/src/highlighter/tokenizer.hpp"
#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::highlighter::tokenizer {
namespace {

namespace m = grammar::matcher;
using Length = Tokenizer::Length;

std::size_t count_chars(std::string_view text) {
  std::size_t pos = 0, n = 0;
  while (pos < text.size()) utf8::decode_next(text, pos), ++n;
  return n;
}

// Pairs a byte length with the character count that consume takes beside it: "é=" is {3, 2} in
// UTF-8.
Length of_bytes(std::string_view rest, std::size_t bytes) {
  return {bytes, count_chars(rest.substr(0, bytes))};
}

// The vertical tab is not in the set, so a run of spaces stops before it.
bool is_detect_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// ASCII only: a byte of a non-ASCII letter neither starts nor continues an identifier.
bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Replaces "%" and one digit with that capture: given captures {"<b", "b"}, "</%1>" becomes
// "</b>". A single digit is read, so "%12" is capture 1 followed by "2". With `escape`, a captured
// "a.b" is inserted as "a\.b" and stands for itself in an expression.
std::string substitute(std::string_view text, const std::vector<std::string>& captures,
                       bool escape) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') {
      out += text[i];
      // The character after a "%" is copied with it, so the second "%" of "%%1" cannot start a
      // substitution and the text stays "%%1".
      if (text[i] == '%' && i + 1 < text.size()) out += text[++i];
      continue;
    }
    std::size_t group = static_cast<std::size_t>(text[++i] - '0');
    // A capture number out of range adds nothing to the result.
    if (group >= captures.size()) continue;
    for (char c : captures[group]) {
      if (escape && std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
        out += '\\';
      }
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<Length> Tokenizer::match_literal(std::string_view text, bool insensitive) const {
  std::string_view rest = line.substr(pos);
  // An empty text would match everywhere without taking anything.
  if (text.empty()) return std::nullopt;
  if (!insensitive) {
    if (!rest.starts_with(text)) return std::nullopt;
    return of_bytes(rest, text.size());
  }
  // Takes as many characters from the line as `text` has, then compares the two lower-cased. The
  // length returned is that of the line's own bytes, since two spellings that differ in case can
  // differ in byte length.
  std::size_t want = count_chars(text), taken = 0, bytes = 0;
  while (taken < want && bytes < rest.size()) utf8::decode_next(rest, bytes), ++taken;
  if (velto_ast::unicode::to_lower(rest.substr(0, bytes)) != velto_ast::unicode::to_lower(text)) {
    return std::nullopt;
  }
  return Length{bytes, taken};
}

std::optional<Length> Tokenizer::match_number(const grammar::Matcher& kind) const {
  std::string_view rest = line.substr(pos);
  // The end of the line counts as a line feed, which is not a word character.
  char32_t next = rest.empty() ? U'\n' : *utf8::first_char(rest);
  // In "x5" the "5" follows another word character and is refused; after a space it is accepted.
  if (!is_word_boundary(prev_char, next)) return std::nullopt;
  std::optional<std::size_t> len;
  if (std::holds_alternative<m::Int>(kind)) {
    // The order matters: match_decimal would take only the "0" of "0x1F". "089" fails as hex and
    // as octal, so it reaches match_decimal and gives 3.
    len = match_hex(rest);
    if (!len) len = match_octal(rest);
    if (!len) len = match_decimal(rest);
  } else if (std::holds_alternative<m::HlCHex>(kind)) {
    len = match_hex(rest);
  } else if (std::holds_alternative<m::HlCOct>(kind)) {
    len = match_octal(rest);
  } else {
    len = match_float(rest);
  }
  if (!len || *len == 0) return std::nullopt;
  return Length{*len, *len};  // numbers are ASCII
}

// A digit stands for the first character of that capture in the current context: '1' with captures
// {"ab", "xy"} gives 'x'. Other characters stand for themselves, and a missing capture gives none,
// which callers must treat as no match.
std::optional<char32_t> Tokenizer::dynamic_char(char32_t c) const {
  if (c < '0' || c > '9') return c;
  std::size_t group = c - '0';
  if (stack.empty() || group >= stack.back().captures.size()) return std::nullopt;
  return utf8::first_char(stack.back().captures[group]);
}

// With no context on the stack there are no captures, and "%" with a digit then drops out of the
// text.
std::string Tokenizer::substitute_text(std::string_view text) const {
  static const std::vector<std::string> none;
  return substitute(text, stack.empty() ? none : stack.back().captures, false);
}

// Unlike substitute_text, escapes the captured text, so that its punctuation is not read as
// expression syntax.
std::string Tokenizer::substitute_regex(std::string_view text) const {
  static const std::vector<std::string> none;
  return substitute(text, stack.empty() ? none : stack.back().captures, true);
}

std::optional<Length> Tokenizer::match_keyword(const grammar::Rule& rule, const m::Keyword& r,
                                               const grammar::Grammar& grammar) {
  const std::string_view rest = line.substr(pos);
  if (!grammar.keywords.is_delimiter(prev_char) || rest.empty()) return std::nullopt;
  // Several keyword rules in a row look at the same word.
  if (word_pos != pos || word_settings != &grammar.keywords) {
    // `end` moves only after a character proves not to be a delimiter, so it stops before the
    // delimiter that ends the word. A word of length 0 is remembered too.
    std::size_t end = 0, chars = 0;
    for (std::size_t p = 0; p < rest.size();) {
      if (grammar.keywords.is_delimiter(utf8::decode_next(rest, p))) break;
      end = p;
      ++chars;
    }
    word_pos = pos;
    word_settings = &grammar.keywords;
    word_end = end;
    word_chars = chars;
    // The key and hash belong to the previous word and must be made again.
    word_keyed = false;
  }
  const std::size_t end = word_end, chars = word_chars;
  if (end == 0) return std::nullopt;
  auto& cache = rule.cache;
  // The set is looked up on the rule's first use and then kept with the rule.
  if (!cache.keywords) cache.keywords = highlighter->keyword_set(grammar, r.list);
  const KeywordSet& set = *cache.keywords;
  // The stored key serves the next keyword rule too, unless its set differs in case sensitivity
  // and so needs another form of the word.
  if (!word_keyed || word_key_sensitive != set.case_sensitive) {
    word_key = set.key_of(rest.substr(0, end), word_scratch);
    word_hash = KeywordSet::hash_of(word_key);
    word_key_sensitive = set.case_sensitive;
    word_keyed = true;
  }
  if (!set.contains_key(word_key, word_hash)) return std::nullopt;
  return Length{end, chars};
}

// Tests a planned rule without the general attempt and without changing the position. Yes fills
// `len`; Unsure means that the full attempt has to decide. Several cases read the byte at `pos`
// unchecked, so `pos` must be before the end of the line.
Tokenizer::Quick Tokenizer::quick_match(const PlanEntry& e, Length& len) {
  using Q = PlanEntry::Quick;
  const char* at = line.data() + pos;
  const std::size_t left = line.size() - pos;
  auto yes = [&](std::size_t bytes, std::size_t chars) {
    len = Length{bytes, chars};
    return Quick::Yes;
  };
  switch (e.quick) {
    case Q::Char:
      return *at == e.c1 ? yes(1, 1) : Quick::No;
    case Q::TwoChars:
      return *at == e.c1 && left >= 2 && at[1] == e.c2 ? yes(2, 2) : Quick::No;
    case Q::CharSet: {
      const unsigned char b = static_cast<unsigned char>(*at);
      // The range test comes first because the set has only 128 bits.
      return b < 0x80 && e.set.test(b) ? yes(1, 1) : Quick::No;
    }
    case Q::String:
      // The length test comes first so that the view never reaches past the line.
      if (left < e.text.size() || std::string_view(at, e.text.size()) != e.text) return Quick::No;
      return yes(e.text.size(), e.text_chars);
    case Q::Spaces: {
      std::size_t p = 0;
      while (p < left && is_detect_space(at[p])) ++p;
      return p == 0 ? Quick::No : yes(p, p);
    }
    case Q::Identifier: {
      if (!is_ident_start(*at)) return Quick::No;
      std::size_t p = 1;
      while (p < left && (is_ident_start(at[p]) || (at[p] >= '0' && at[p] <= '9'))) ++p;
      return yes(p, p);
    }
    case Q::Keyword: {
      // The dereference relies on set_quick giving this kind only to rules that hold a Keyword
      // matcher.
      auto l = match_keyword(*e.rule, *std::get_if<m::Keyword>(&e.rule->matcher), *e.grammar);
      if (!l) return Quick::No;
      len = *l;
      return Quick::Yes;
    }
    case Q::Run: {
      const std::size_t most = e.repeat == PlanEntry::Repeat::One ? 1 : left;
      std::size_t p = 0;
      for (; p < most; ++p) {
        const unsigned char b = static_cast<unsigned char>(at[p]);
        if (b < 0x80 && e.set.test(b)) continue;  // `set` is within `sure`
        // The byte might belong to the run in a way the set cannot tell. For "[a-z]+" on "abé" the
        // scan meets a non-ASCII byte after "ab" and leaves the whole match to the expression.
        if (b >= 0x80 || !e.sure.test(b)) return Quick::Unsure;
        break;
      }
      // A star may match nothing, so it answers Yes with length 0, where the other two forms need
      // one character.
      if (p == 0 && e.repeat != PlanEntry::Repeat::Star) return Quick::No;
      return yes(p, p);
    }
    case Q::None:
      break;
  }
  return Quick::Unsure;
}

// Tries one rule at the current position. The cheap tests on column and first byte run before the
// matcher, and finish_rule then consumes the text and makes the switch. An include has no match of
// its own: it tries the target's rules in order and returns the first result that is not NoMatch.
Attempt Tokenizer::try_rule(const grammar::Rule& rule, const grammar::SharedGrammar& grammar,
                            std::string_view default_attribute, int depth) {
  if (rule.column && *rule.column != column) return {};
  if (rule.first_non_space && (!first_non_space || *first_non_space != column)) return {};

  if (const auto* include = std::get_if<m::IncludeRules>(&rule.matcher)) {
    // Bounds the recursion when contexts include each other in a circle.
    if (depth > kMaxIncludeDepth) return {};
    auto target = resolve_target(include->target, grammar);
    if (!target || target->second >= target->first->contexts.size()) return {};
    const grammar::SharedGrammar included = target->first;
    const grammar::Context& ctx = included->contexts[target->second];
    for (const grammar::Rule& r : ctx.rules) {
      // The included rules run with their own grammar and their context's attribute, not those of
      // the including rule.
      Attempt a = try_rule(r, included, ctx.attribute, depth + 1);
      if (a.kind == Attempt::Kind::NoMatch) continue;
      // Only a token left as Normal takes the including context's attribute; one with a more
      // specific kind keeps it.
      if (include->include_attrib && a.kind == Attempt::Kind::Token &&
          a.token.kind == token::TokenKind::Normal) {
        a.token.kind = kind_for(*grammar, default_attribute);
      }
      return a;
    }
    return {};
  }

  auto& cache = rule.cache;
  if (!cache.first_bytes) {
    cache.first_bytes =
        firstbytes::FirstBytes::of_matcher(rule.matcher, grammar->keywords, rule.dynamic).bits;
  }
  // At the end of the line there is no byte to test, so the matcher still runs; an expression such
  // as "$" can match there.
  if (pos < line.size() && !cache.first_bytes->test(static_cast<unsigned char>(line[pos]))) {
    return {};
  }

  // Groups left by an earlier rule would otherwise be stored by finish_rule as if this rule had
  // captured them.
  captures.clear();
  const std::string_view rest = line.substr(pos);
  const std::optional<char32_t> next = utf8::first_char(rest);
  const char32_t next_or_lf = next.value_or(U'\n');

  auto one_char = [&](bool ok) -> std::optional<Length> {
    if (!ok) return std::nullopt;
    std::size_t p = 0;
    utf8::decode_next(rest, p);
    return Length{p, 1};
  };

  bool is_regex = false;
  std::optional<Length> len = std::visit(
      [&]<class M>(const M& r) -> std::optional<Length> {
        if constexpr (std::is_same_v<M, m::DetectChar>) {
          auto c = rule.dynamic ? dynamic_char(r.c) : std::optional<char32_t>(r.c);
          // `c` is tested by itself because a missing capture and the end of the line are both
          // empty and would compare equal.
          return one_char(c && next == c);
        } else if constexpr (std::is_same_v<M, m::Detect2Chars>) {
          auto c1 = rule.dynamic ? dynamic_char(r.c1) : std::optional<char32_t>(r.c1);
          auto c2 = rule.dynamic ? dynamic_char(r.c2) : std::optional<char32_t>(r.c2);
          if (!c1 || !c2 || next != c1) return std::nullopt;
          std::size_t p = 0;
          utf8::decode_next(rest, p);
          // The size test keeps the second character from being decoded past the end when the
          // first one closes the line.
          if (p >= rest.size() || utf8::decode_next(rest, p) != *c2) return std::nullopt;
          return Length{p, 2};
        } else if constexpr (std::is_same_v<M, m::AnyChar>) {
          if (!next) return std::nullopt;
          std::size_t p = 0;
          bool found = false;
          while (p < r.set.size() && !found) found = utf8::decode_next(r.set, p) == *next;
          return one_char(found);
        } else if constexpr (std::is_same_v<M, m::StringDetect>) {
          if (!rule.dynamic) return match_literal(r.text, r.insensitive);
          return match_literal(substitute_text(r.text), r.insensitive);
        } else if constexpr (std::is_same_v<M, m::WordDetect>) {
          auto l = match_literal(r.text, r.insensitive);
          if (!l || l->first == 0) return std::nullopt;
          std::string_view word = rest.substr(0, l->first);
          char32_t first = *utf8::first_char(word), last = first;
          for (std::size_t p = 0; p < word.size();) last = utf8::decode_next(word, p);
          char32_t after = utf8::first_char(rest.substr(l->first)).value_or(U'\n');
          // Both ends must be boundaries: "in" is refused at the start of "int", since "n" and "t"
          // are both word characters.
          if (!is_word_boundary(prev_char, first) || !is_word_boundary(last, after)) {
            return std::nullopt;
          }
          return l;
        } else if constexpr (std::is_same_v<M, m::RegExpr>) {
          is_regex = true;
          // Spares the engine a call that the leading "\b" would make fail anyway.
          if (r.pattern.size() > 1 && r.pattern.starts_with("\\b") &&
              !is_word_boundary(prev_char, next_or_lf)) {
            return std::nullopt;
          }
          std::shared_ptr<const Regex> held;  // keeps a dynamic expression alive
          const Regex* regex = nullptr;
          // A dynamic pattern changes with the captures, so its text is built for each attempt and
          // passed to the highlighter. A fixed one is compiled once into the rule's cache; a
          // failed compile is kept as a null pointer and not tried again.
          if (rule.dynamic) {
            held = highlighter->compiled_regex({substitute_regex(r.pattern), r.insensitive,
                                                r.minimal});
            regex = held.get();
          } else {
            if (!cache.regex) cache.regex = build_regex({r.pattern, r.insensitive, r.minimal});
            regex = cache.regex->get();
          }
          if (!regex) return std::nullopt;
          auto found = regex->match_at(line, pos);
          if (!found) return std::nullopt;
          captures = std::move(found->groups);
          // `end` counts from the start of the line: with `pos` 4 and `end` 7 the match takes 3
          // bytes.
          return of_bytes(rest, found->end - pos);
        } else if constexpr (std::is_same_v<M, m::Keyword>) {
          return match_keyword(rule, r, *grammar);
        } else if constexpr (std::is_same_v<M, m::Int> || std::is_same_v<M, m::Float> ||
                             std::is_same_v<M, m::HlCOct> || std::is_same_v<M, m::HlCHex>) {
          return match_number(rule.matcher);
        } else if constexpr (std::is_same_v<M, m::HlCStringChar>) {
          auto l = match_c_string_char(rest);
          return l ? std::optional(of_bytes(rest, *l)) : std::nullopt;
        } else if constexpr (std::is_same_v<M, m::HlCChar>) {
          auto l = match_c_char(rest);
          return l ? std::optional(of_bytes(rest, *l)) : std::nullopt;
        } else if constexpr (std::is_same_v<M, m::RangeDetect>) {
          if (next != r.begin) return std::nullopt;
          std::size_t p = 0;
          // The opening character is consumed before the search, so equal delimiters work: "'ab'"
          // gives 4 bytes. The first `end` closes the range, and a range left open on this line
          // does not match.
          utf8::decode_next(rest, p);
          while (p < rest.size()) {
            if (utf8::decode_next(rest, p) == r.end) return of_bytes(rest, p);
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<M, m::DetectSpaces>) {
          std::size_t p = 0;
          while (p < rest.size() && is_detect_space(rest[p])) ++p;
          if (p == 0) return std::nullopt;
          return Length{p, p};
        } else if constexpr (std::is_same_v<M, m::DetectIdentifier>) {
          if (rest.empty() || !is_ident_start(rest[0])) return std::nullopt;
          std::size_t p = 1;
          while (p < rest.size() && (is_ident_start(rest[p]) || (rest[p] >= '0' && rest[p] <= '9'))) ++p;
          return Length{p, p};
        } else if constexpr (std::is_same_v<M, m::LineContinue>) {
          auto l = one_char(next == r.c);
          // The character must be the last of the line, so its length has to equal all that
          // remains.
          if (!l || l->first != rest.size()) return std::nullopt;
          line_continued = true;
          return l;
        } else {
          static_assert(std::is_same_v<M, m::IncludeRules>);
          return std::nullopt;
        }
      },
      rule.matcher);
  return finish_rule(rule, grammar, default_attribute, depth, len ? &*len : nullptr, is_regex);
}

// Turns a matched length into a result: consumes the text, lets one child extend it, then applies
// the context switch and stores the captures. A null `len` means the matcher failed.
Attempt Tokenizer::finish_rule(const grammar::Rule& rule, const grammar::SharedGrammar& grammar,
                               std::string_view default_attribute, int depth,
                               const Length* len, bool is_regex) {
  // An empty expression match would not advance the position. With look-ahead it is accepted, as
  // such a rule is there for its switch and takes no text.
  if (!len || (is_regex && len->first == 0 && !rule.look_ahead)) {
    captures.clear();
    return {};
  }
  auto& cache = rule.cache;
  // Kept for look-ahead, which must undo the move made by consume and by the children.
  const std::size_t saved_pos = pos;
  const std::uint64_t saved_column = column;
  const char32_t saved_prev = prev_char;

  Span text = consume(len->first, len->second);
  // Children are tried where the parent's text ends, and the first that matches, even silently, is
  // the last one tried.
  for (const grammar::Rule& child : rule.children) {
    Attempt a = try_rule(child, grammar, default_attribute, depth);
    if (a.kind == Attempt::Kind::NoMatch) continue;
    // The child's text follows the parent's in the line.
    if (a.kind == Attempt::Kind::Token && a.token.size != 0) {
      if (text.size == 0) {
        text = a.token;
      } else {
        // The span is stretched to the child's end: a parent at 3 of size 2 and a child at 5 of
        // size 4 give 5 + 4 - 3 = 6.
        text.size = a.token.start + a.token.size - text.start;
      }
    }
    break;
  }

  Attempt result;
  const std::string_view attribute = rule.attribute ? *rule.attribute : default_attribute;
  // Look-ahead puts the position back and yields no token, but the switch and the captures below
  // still take effect.
  if (rule.look_ahead) {
    pos = saved_pos;
    column = saved_column;
    prev_char = saved_prev;
    result.kind = Attempt::Kind::Silent;
  } else if (text.size == 0) {
    result.kind = Attempt::Kind::Silent;
  } else {
    // The kind is resolved on the first token of the rule and reused after that.
    if (!cache.kind) cache.kind = kind_for(*grammar, attribute);
    text.kind = *cache.kind;
    result = {Attempt::Kind::Token, text};
  }
  // The switch goes before the captures are stored, so that they land in the context that is on
  // top afterwards, where its dynamic rules read them. A match without groups leaves the captures
  // already there untouched.
  if (!rule.context.is_stay()) apply_switch(rule.context, grammar);
  if (!captures.empty()) {
    stack.back().captures = std::move(captures);
    captures.clear();
  }
  return result;
}

}  // namespace velto_highlight::highlighter::tokenizer
