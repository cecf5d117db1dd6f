// The in-memory form of a syntax definition: keyword lists, contexts of
// ordered rules and the attribute-to-kind map.  Built once by the definition
// reader and then only read by the tokenizer.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velto-highlight/src/token.hpp"

namespace velto_highlight::highlighter {
class Regex;
struct KeywordSet;
}  // namespace velto_highlight::highlighter

namespace velto_highlight::grammar {

// A context of this grammar or of another language.
struct ContextTarget {
  // The index of a local target in the grammar that holds it, found at its
  // first use; never compared.
  struct IndexCache {
    std::optional<std::optional<std::size_t>> index;
    bool operator==(const IndexCache&) const { return true; }
  };
  struct Local {
    std::string name;
    mutable IndexCache cache;
    bool operator==(const Local&) const = default;
  };
  struct External {
    std::string language;
    std::optional<std::string> context;  // none: the language's initial context
    bool operator==(const External&) const = default;
  };
  std::variant<Local, External> value;

  // "Name", "##Language" or "Name##Language"; never fails.
  static ContextTarget parse(std::string_view text);

  bool operator==(const ContextTarget&) const = default;
};

// Pops `pops` contexts, then pushes `target` when there is one.
struct ContextSwitch {
  std::uint32_t pops = 0;
  std::optional<ContextTarget> target;

  // "#stay", "#pop#pop!Name", "Name##Language"...; never fails.
  static ContextSwitch parse(std::string_view text);
  bool is_stay() const { return pops == 0 && !target; }

  bool operator==(const ContextSwitch&) const = default;
};

namespace matcher {
struct DetectChar { char32_t c; bool operator==(const DetectChar&) const = default; };
struct Detect2Chars { char32_t c1, c2; bool operator==(const Detect2Chars&) const = default; };
struct AnyChar { std::string set; bool operator==(const AnyChar&) const = default; };
struct StringDetect {
  std::string text;
  bool insensitive = false;
  bool operator==(const StringDetect&) const = default;
};
struct WordDetect {
  std::string text;
  bool insensitive = false;
  bool operator==(const WordDetect&) const = default;
};
struct RegExpr {
  std::string pattern;
  bool insensitive = false;
  bool minimal = false;
  bool operator==(const RegExpr&) const = default;
};
struct Keyword { std::string list; bool operator==(const Keyword&) const = default; };
struct Int { bool operator==(const Int&) const = default; };
struct Float { bool operator==(const Float&) const = default; };
struct HlCOct { bool operator==(const HlCOct&) const = default; };
struct HlCHex { bool operator==(const HlCHex&) const = default; };
struct HlCStringChar { bool operator==(const HlCStringChar&) const = default; };
struct HlCChar { bool operator==(const HlCChar&) const = default; };
struct RangeDetect { char32_t begin, end; bool operator==(const RangeDetect&) const = default; };
struct DetectSpaces { bool operator==(const DetectSpaces&) const = default; };
struct DetectIdentifier { bool operator==(const DetectIdentifier&) const = default; };
struct LineContinue { char32_t c; bool operator==(const LineContinue&) const = default; };
struct IncludeRules {
  ContextTarget target;
  bool include_attrib = false;
  bool operator==(const IncludeRules&) const = default;
};
}  // namespace matcher

using Matcher = std::variant<matcher::DetectChar, matcher::Detect2Chars, matcher::AnyChar,
                             matcher::StringDetect, matcher::WordDetect, matcher::RegExpr,
                             matcher::Keyword, matcher::Int, matcher::Float, matcher::HlCOct,
                             matcher::HlCHex, matcher::HlCStringChar, matcher::HlCChar,
                             matcher::RangeDetect, matcher::DetectSpaces,
                             matcher::DetectIdentifier, matcher::LineContinue,
                             matcher::IncludeRules>;

// Filled by the tokenizer at a rule's first attempt and kept with the
// grammar; they never take part in comparing rules.
struct RuleCache {
  // Outer none: not compiled yet; a null pointer: the pattern did not compile.
  std::optional<std::shared_ptr<const highlighter::Regex>> regex;
  std::optional<std::bitset<256>> first_bytes;
  std::shared_ptr<const highlighter::KeywordSet> keywords;
  std::optional<token::TokenKind> kind;  // of the rule's tokens

  bool operator==(const RuleCache&) const { return true; }
};

struct Rule {
  std::optional<std::uint64_t> column;
  std::vector<Rule> children;
  std::optional<std::string> attribute;  // none differs from an empty name
  ContextSwitch context;
  Matcher matcher;
  bool look_ahead = false;
  bool first_non_space = false;
  bool dynamic = false;
  mutable RuleCache cache;

  bool operator==(const Rule&) const = default;
};

struct Context {
  std::string name;
  std::string attribute;  // of text no rule matches
  std::vector<Rule> rules;
  ContextSwitch line_end_context;
  ContextSwitch line_begin_context;
  ContextSwitch fallthrough_context;
  std::optional<ContextSwitch> line_empty_context;
  bool fallthrough = false;
  bool dynamic = false;

  bool operator==(const Context&) const = default;
};

struct KeywordSettings {
  std::string weak;
  std::string additional;
  bool case_sensitive = true;

  // Whether `c` ends a word: not weak, and additional or a default delimiter.
  bool is_delimiter(char32_t c) const {
    if (c < 128 && ascii_mask) return ascii_mask->test(c);
    return is_delimiter_slow(c);
  }

  bool operator==(const KeywordSettings& other) const {
    return weak == other.weak && additional == other.additional &&
           case_sensitive == other.case_sensitive;
  }

 private:
  bool is_delimiter_slow(char32_t c) const;
  // Answers for ASCII, computed on the first call: this test runs for every
  // word boundary the tokenizer checks.
  mutable std::optional<std::bitset<128>> ascii_mask;
};

// One `include` of a keyword list: `target` of `language` is added to `list`.
struct KeywordInclude {
  std::string list;
  std::string language;
  std::string target;  // empty: the language's whole "##Language" form

  bool operator==(const KeywordInclude&) const = default;
};

struct Grammar {
  std::string name;
  std::string section;
  std::vector<std::string> extensions;
  std::vector<KeywordInclude> keyword_includes;
  std::vector<Context> contexts;  // the first is the initial context
  KeywordSettings keywords;
  std::int64_t priority = 0;
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, token::TokenKind, std::less<>> item_data;
  bool hidden = false;

  bool operator==(const Grammar&) const = default;
};

// Grammars are shared read-only between the registry, the tokenizer's frames
// and the caches that key on them.
using SharedGrammar = std::shared_ptr<const Grammar>;

}  // namespace velto_highlight::grammar
