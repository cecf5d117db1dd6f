/*
 * Runs code through the tokenizer line by line and keeps what is costly to build: keyword sets,
 * compiled expressions and context plans. highlight gathers the lines from highlight_each, which
 * copies the views from highlight_pieces into owned tokens; only the last one resolves the
 * language and splits the code. The caches are mutable members that const methods fill without a
 * lock.
 */
#include "velto-highlight/src/highlighter/highlighter.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/highlighter/tokenizer.hpp"

namespace velto_highlight::highlighter {

std::optional<std::vector<Line>> Highlighter::highlight(std::string_view language,
                                                        std::string_view code) const {
  std::vector<Line> lines;
  if (!highlight_each(language, code, [&](Line& line) { lines.push_back(std::move(line)); }))
    return std::nullopt;
  return lines;
}

bool Highlighter::highlight_each(std::string_view language, std::string_view code,
                                 const std::function<void(Line&)>& sink) const {
  return highlight_pieces(language, code, [&](Pieces pieces) {
    Line line;
    line.reserve(pieces.size());
    for (const token::Piece& p : pieces) line.push_back({p.kind, std::string(p.text)});
    sink(line);
  });
}

bool Highlighter::highlight_pieces(std::string_view language, std::string_view code,
                                   const std::function<void(Pieces)>& sink) const {
  auto grammar = registry_.resolve(language);
  if (!grammar) return false;
  // One tokenizer serves all lines, so its context stack carries over from each line to the next.
  // It starts with context 0, the grammar's initial one.
  tokenizer::Tokenizer tok;
  tok.highlighter = this;
  tok.stack.push_back(Frame{{}, *grammar, 0});
  std::size_t start = 0;
  // The newline is not part of a line. The code "a\n\nb" gives a, an empty line and b, while a
  // final newline adds no extra line. Empty code makes no call to sink, yet the result is true.
  while (start < code.size()) {
    std::size_t end = code.find('\n', start);
    if (end == std::string_view::npos) end = code.size();
    sink(tok.tokenize_pieces(code.substr(start, end - start)));
    start = end + 1;
  }
  return true;
}

std::shared_ptr<const KeywordSet> Highlighter::keyword_set(const grammar::Grammar& grammar,
                                                           const std::string& list) const {
  if (auto g = keyword_cache_.find(grammar.name); g != keyword_cache_.end()) {
    if (auto l = g->second.find(list); l != g->second.end()) return l->second;
  }
  auto set = std::make_shared<KeywordSet>();
  // The asking grammar's setting governs included words too, even those from another language.
  set->case_sensitive = grammar.keywords.case_sensitive;
  std::set<std::pair<std::string, std::string>> visited;
  collect_words(grammar, list, set->case_sensitive, set->words, visited);
  set->build_index();
  // Collecting may resolve other languages, so the cache is written only now.
  keyword_cache_[grammar.name][list] = set;
  return set;
}

void Highlighter::collect_words(const grammar::Grammar& grammar, const std::string& list,
                                bool case_sensitive, std::set<std::string, std::less<>>& words,
                                std::set<std::pair<std::string, std::string>>& visited) const {
  // Lists may include each other in a circle; a grammar and list pair already seen ends the
  // recursion.
  if (!visited.emplace(grammar.name, list).second) return;
  if (auto it = grammar.lists.find(list); it != grammar.lists.end()) {
    for (const std::string& word : it->second) {
      if (word.empty()) continue;
      words.insert(case_sensitive ? word : velto_ast::unicode::to_lower(word));
    }
  }
  for (const grammar::KeywordInclude& include : grammar.keyword_includes) {
    if (include.list != list) continue;
    if (include.language == grammar.name) {
      // The grammar's own lists are reached directly, without the registry. A language that does
      // not resolve is skipped and the other words are kept.
      collect_words(grammar, include.target, case_sensitive, words, visited);
    } else if (auto other = registry_.resolve_reference(include.language)) {
      collect_words(**other, include.target, case_sensitive, words, visited);
    }
  }
}

std::shared_ptr<const Regex> Highlighter::compiled_regex(const RegexKey& key) const {
  // The test is for the key, not for a non-null pointer, so a recorded failure is returned without
  // another build.
  if (auto it = regex_cache_.find(key); it != regex_cache_.end()) return it->second;
  auto regex = build_regex(key);
  regex_cache_.emplace(key, regex);
  return regex;
}

const tokenizer::ContextPlan* Highlighter::context_plan(const grammar::Grammar* grammar,
                                                        std::size_t context) const {
  auto it = plans_.find({grammar, context});
  return it == plans_.end() ? nullptr : it->second.get();
}

const tokenizer::ContextPlan* Highlighter::keep_plan(
    std::shared_ptr<const tokenizer::ContextPlan> plan) const {
  // The key is taken before plan is moved from. Storing a second plan under the same key replaces
  // the first, so the map no longer keeps the earlier one alive for pointers handed out before.
  auto key = std::pair{plan->grammar.get(), plan->context};
  return plans_.insert_or_assign(key, std::move(plan)).first->second.get();
}

}  // namespace velto_highlight::highlighter
