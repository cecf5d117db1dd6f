// The line tokenizer: a stack of grammar contexts carried from line to line,
// and the rule matching that consumes each line from left to right.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-highlight/src/grammar.hpp"
#include "velto-highlight/src/highlighter/highlighter.hpp"
#include "velto-highlight/src/token.hpp"

namespace velto_highlight::highlighter {

namespace tokenizer {
struct ContextPlan;
}

struct Frame {
  std::vector<std::string> captures;  // what dynamic rules of this context substitute
  grammar::SharedGrammar grammar;
  std::size_t context = 0;
  const tokenizer::ContextPlan* plan = nullptr;  // looked up at the frame's first pass
};

// The kind `grammar` maps the attribute name to; Normal when unmapped.
token::TokenKind kind_for(const grammar::Grammar& grammar, std::string_view attribute);
// No token for an empty line, else one Normal token of the whole line.
Line plain_line(std::string_view line);
// Drops empty tokens and merges neighbours of equal kind.
Line normalize(Line tokens);

namespace tokenizer {

// The deepest nesting of IncludeRules followed.
inline constexpr int kMaxIncludeDepth = 99;

// A token as a piece of the line being tokenized; empty when its bytes
// did not end on character boundaries (and so give no text).
struct Span {
  token::TokenKind kind = token::TokenKind::Normal;
  std::size_t start = 0;
  std::size_t size = 0;
};

// The outcome of trying one rule: no match, a match that yields no token
// (it consumed nothing or looked ahead), or a token.
struct Attempt {
  enum class Kind : std::uint8_t { NoMatch, Silent, Token };
  Kind kind = Kind::NoMatch;
  Span token;
};

// One rule a context tries, with every IncludeRules on the way to it
// followed: the grammar and context it belongs to, the column and
// first-non-space conditions of the includes that led to it, and the kind an
// including rule's attribute gives its Normal tokens.
struct PlanEntry {
  // The matchers the tokenizer tests in place, with no call: rules of these
  // kinds with no column or first-non-space condition of their own and no
  // captures to substitute.  Every other rule is tried in full.
  enum class Quick : std::uint8_t { None, Char, TwoChars, CharSet, String, Spaces, Identifier,
                                    Keyword, Run };
  // Run: a regular expression of one character class, once or repeated
  // greedily, scanned over ASCII; at a byte whose answer the scan does not
  // know (any non-ASCII one) the expression itself is run.
  enum class Repeat : std::uint8_t { One, Plus, Star };
  const grammar::Rule* rule = nullptr;
  grammar::SharedGrammar grammar;
  std::string_view attribute;  // of the context the rule is written in
  std::optional<std::uint64_t> column;
  std::uint32_t depth = 0;
  bool first_non_space = false;
  token::TokenKind include_kind = token::TokenKind::Normal;
  Quick quick = Quick::None;
  char c1 = 0, c2 = 0;  // Char and TwoChars
  std::string_view text;  // String: the rule's text
  std::size_t text_chars = 0;
  std::bitset<128> set;  // CharSet and Run: the ASCII characters matched
  std::bitset<128> sure;  // Run: the ASCII bytes whose answer `set` gives
  Repeat repeat = Repeat::One;
};

// The rules of one context in the order they are tried, and for each first
// byte of the rest of the line the entries that can match there (in order):
// a rule whose first bytes exclude it is never tried.
struct ContextPlan {
  grammar::SharedGrammar grammar;  // owns the context
  std::size_t context = 0;
  token::TokenKind kind = token::TokenKind::Normal;  // of text no rule matches
  std::vector<PlanEntry> entries;
  // False when following the includes took too long: the rules are then
  // tried one by one, and `start` is all zeros.
  bool planned = true;
  std::array<std::uint32_t, 257> start{};  // entries for byte b: order[start[b], start[b + 1])
  std::vector<std::uint32_t> order;
};

// Made for one `highlight` call; the stack, the column and the continuation
// state carry over from one line to the next.
struct Tokenizer {
  std::optional<std::size_t> first_non_space;
  std::vector<Frame> stack;
  std::vector<std::string> captures;  // scratch of the latest regex match
  std::vector<Span> scratch;  // the tokens of a line before they are merged
  std::vector<token::Piece> pieces;  // the merged tokens of the latest line
  // Text of merged tokens whose parts are not adjacent in the line (bytes
  // between them gave no token); room for the whole line is made first, so
  // the views into it stay valid until the next line.
  std::string joined;
  const Highlighter* highlighter = nullptr;
  // The plans of the contexts this call has entered, by grammar and context
  // index, so that a pushed frame finds its plan without the engine's map.
  struct KnownPlans {
    const grammar::Grammar* grammar;
    std::vector<const ContextPlan*> by_context;
  };
  std::vector<KnownPlans> known_plans;
  std::string_view line;
  std::size_t pos = 0;
  std::uint64_t column = 0;
  char32_t prev_char = U'\n';
  bool line_continued = false;
  // The word a keyword rule saw last on this line: where it started, for
  // which delimiters, and its byte and character length.
  std::size_t word_pos = std::string_view::npos;
  const grammar::KeywordSettings* word_settings = nullptr;
  std::size_t word_end = 0;
  std::size_t word_chars = 0;
  // That word as keyword sets compare it (lower-cased into `word_scratch`
  // when they ignore case) and its hash, made at the first set lookup.
  bool word_keyed = false;
  bool word_key_sensitive = true;
  std::string_view word_key;
  std::size_t word_hash = 0;
  std::string word_scratch;

  Line tokenize_line(std::string_view text);
  // The line's tokens as views of `text` (or of `joined`), valid until the
  // next call.
  Pieces tokenize_pieces(std::string_view text);
  const ContextPlan& plan_of(Frame& frame);
  std::shared_ptr<const ContextPlan> build_plan(const grammar::SharedGrammar& grammar,
                                                std::size_t context) const;
  void apply_switch(const grammar::ContextSwitch& sw, const grammar::SharedGrammar& grammar);
  std::optional<std::pair<grammar::SharedGrammar, std::size_t>> resolve_target(
      const grammar::ContextTarget& target, const grammar::SharedGrammar& grammar) const;
  Span consume(std::size_t bytes, std::size_t chars);

  Attempt try_rule(const grammar::Rule& rule, const grammar::SharedGrammar& grammar,
                   std::string_view default_attribute, int depth);
  // Byte and character length of a match at `pos`.
  using Length = std::pair<std::size_t, std::size_t>;
  // What a rule whose matcher gave `len` at `pos` (null: no match) yields:
  // its children tried, its token, its switch applied.
  Attempt finish_rule(const grammar::Rule& rule, const grammar::SharedGrammar& grammar,
                      std::string_view default_attribute, int depth, const Length* len,
                      bool is_regex);
  // A plan entry's quick matcher at `pos`, which is before the line's end:
  // no match, a match of `len`, or Unsure when the rule must be tried in full.
  enum class Quick : std::uint8_t { No, Yes, Unsure };
  Quick quick_match(const PlanEntry& entry, Length& len);
  std::optional<Length> match_keyword(const grammar::Rule& rule,
                                      const grammar::matcher::Keyword& keyword,
                                      const grammar::Grammar& grammar);
  std::optional<Length> match_literal(std::string_view text, bool insensitive) const;
  std::optional<Length> match_number(const grammar::Matcher& kind) const;
  std::optional<char32_t> dynamic_char(char32_t c) const;
  std::string substitute_text(std::string_view text) const;
  std::string substitute_regex(std::string_view text) const;
};

}  // namespace tokenizer
}  // namespace velto_highlight::highlighter
