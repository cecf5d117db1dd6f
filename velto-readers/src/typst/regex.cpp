// Compiles and runs regular expressions through PCRE2 and offers one search interface over them
// and plain literal texts. Cache::get turns pattern text into a shared Compiled, a Pattern carries
// either that or a literal, and match_sequence calls Pattern::find repeatedly to list successive
// matches. Offsets are bytes throughout, hence the code unit width of 8, which must be defined
// before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "velto-readers/src/typst/regex.hpp"

#include <pcre2.h>

namespace velto_readers::typst::regex {
namespace {

// Past this many backtracking steps, or this much backtracking memory, a
// search counts as no match, so that a pathological pattern cannot hang or
// exhaust a conversion.
constexpr std::uint32_t kMatchLimit = 1'000'000;
// PCRE2 takes this limit in kibibytes, so 16 * 1024 means 16 MiB.
constexpr std::uint32_t kHeapLimitKiB = 16 * 1024;
constexpr std::size_t kCacheEntries = 256;

}  // namespace

struct Compiled::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_match_data* data = nullptr;
};

Compiled::~Compiled() {
  // Still null if allocating the Code record threw during compile.
  if (!code_) return;
  pcre2_match_data_free(code_->data);
  pcre2_match_context_free(code_->context);
  pcre2_code_free(code_->code);
  delete code_;
}

std::shared_ptr<const Compiled> Compiled::compile(std::string_view pattern) {
  // Invalid UTF-8 is tolerated by the matcher itself, so that no search
  // validates the whole text again.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                   &error, &offset, nullptr);
  if (!code) return nullptr;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter serves
  std::shared_ptr<Compiled> compiled(new Compiled());
  compiled->code_ = new Code{code, pcre2_match_context_create(nullptr),
                             pcre2_match_data_create_from_pattern(code, nullptr)};
  // Returning here also releases whatever was created, since the destructor of `compiled` frees
  // all three handles.
  if (!compiled->code_->context || !compiled->code_->data) return nullptr;
  pcre2_set_match_limit(compiled->code_->context, kMatchLimit);
  pcre2_set_heap_limit(compiled->code_->context, kHeapLimitKiB);
  return compiled;
}

std::optional<Span> Compiled::search(std::string_view text, std::size_t from,
                                     std::vector<std::optional<Span>>* groups) const {
  if (from > text.size()) return std::nullopt;
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                       code_->data, code_->context);
  // Negative results cover both no match and errors, including an exhausted limit; otherwise rc is
  // one more than the highest group that was set.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(code_->data);
  // A match that \K moved before its end still yields start <= end here.
  if (ov[1] < ov[0]) return std::nullopt;
  if (groups) {
    std::uint32_t count = 0;
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
    groups->clear();
    for (std::uint32_t g = 1; g <= count; ++g) {
      // Groups past rc are listed as empty, so indexes stay aligned with the pattern: `(a)|(b)` on
      // "a" gives rc 2, group 1 as 0-1 and group 2 as none.
      bool set = g < static_cast<std::uint32_t>(rc) && ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g];
      groups->push_back(set ? std::optional<Span>(Span{ov[2 * g], ov[2 * g + 1]}) : std::nullopt);
    }
  }
  return Span{ov[0], ov[1]};
}

std::shared_ptr<const Compiled> Cache::get(const std::string& pattern) {
  if (auto found = entries_.find(pattern); found != entries_.end()) return found->second;
  // Patterns still holding a dropped expression keep it alive through their shared pointer.
  if (entries_.size() >= kCacheEntries) entries_.clear();
  auto compiled = Compiled::compile(pattern);
  entries_.emplace(pattern, compiled);
  return compiled;
}

bool is_boundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at == text.size();
  // UTF-8 continuation bytes have the form 10xxxxxx; in "é" (C3 A9) offset 1 is therefore no
  // boundary.
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t next_boundary(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  while (i < text.size() && !is_boundary(text, i)) ++i;
  return i;
}

std::optional<Span> Pattern::find(std::string_view text, std::size_t from,
                                  std::vector<std::optional<Span>>* groups) const {
  // Also rejects a `from` beyond the text, while its very end is accepted.
  if (!is_boundary(text, from)) return std::nullopt;
  if (compiled) return compiled->search(text, from, groups);
  if (groups) groups->clear();
  if (literal.empty()) return std::nullopt;
  std::size_t at = text.find(literal, from);
  if (at == std::string_view::npos) return std::nullopt;
  return Span{at, at + literal.size()};
}

std::vector<Span> match_sequence(const Pattern& pattern, std::string_view text, std::size_t cap) {
  std::vector<Span> out;
  std::size_t pos = 0;
  // The end position itself is searched, so an empty match there counts: `x*` over "ab" yields
  // 0-0, 1-1 and 2-2.
  while (out.size() < cap && pos <= text.size()) {
    auto found = pattern.find(text, pos);
    if (!found) break;
    out.push_back(*found);
    if (found->start == found->end) {
      if (found->end >= text.size()) break;
      // Resuming at the same offset would find the same empty match again until `cap` is reached.
      pos = next_boundary(text, found->end);
    } else {
      pos = found->end;
    }
  }
  return out;
}

}  // namespace velto_readers::typst::regex
