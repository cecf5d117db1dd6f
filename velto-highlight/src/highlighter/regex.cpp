#define PCRE2_CODE_UNIT_WIDTH 8
#include "velto-highlight/src/highlighter/regex.hpp"

#include <pcre2.h>

namespace velto_highlight::highlighter {
namespace {

// Past this many backtracking steps a match attempt counts as no match, so
// a pathological pattern cannot hang a conversion.
constexpr std::uint32_t kStepLimit = 1'000'000;

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  // Reused by every match: a regex belongs to one thread.
  pcre2_match_data* data = nullptr;
  bool jit = false;  // compiled for the JIT, which is then called directly
};

Regex::~Regex() {
  if (!code_) return;
  pcre2_match_data_free(code_->data);
  pcre2_match_context_free(code_->context);
  pcre2_code_free(code_->code);
  delete code_;
}

std::shared_ptr<const Regex> build_regex(const RegexKey& key) {
  // Anchoring at the start offset replaces a "\A" prefix, which would fail
  // at every offset but 0.  It is a compile option because the JIT does not
  // take it at match time.  Invalid UTF-8 is tolerated by the matcher itself,
  // so no match call scans the whole line to validate it.
  std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_ANCHORED;
  if (key.case_insensitive) options |= PCRE2_CASELESS;
  if (key.minimal) options |= PCRE2_UNGREEDY;
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(key.pattern.data()), key.pattern.size(),
                    options, &error, &offset, nullptr);
  if (!code) return nullptr;
  // Without JIT the interpreter serves.
  const bool jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  std::shared_ptr<Regex> regex(new Regex());
  regex->code_ = new Regex::Code{code, pcre2_match_context_create(nullptr),
                                 pcre2_match_data_create_from_pattern(code, nullptr), jit};
  if (!regex->code_->context || !regex->code_->data) return nullptr;
  pcre2_set_match_limit(regex->code_->context, kStepLimit);
  std::uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  regex->groups_ = groups;
  return regex;
}

std::optional<Regex::Match> Regex::match_at(std::string_view subject, std::size_t offset) const {
  // The JIT entry skips only the checks of the subject that invalid UTF-8
  // being allowed makes moot, and gives the same answers.
  auto* run = code_->jit ? pcre2_jit_match : pcre2_match;
  int rc = run(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
               offset, 0, code_->data, code_->context);
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(code_->data);
  if (ov[0] != offset || ov[1] < ov[0]) return std::nullopt;
  Match match{ov[1], {}};
  if (groups_ == 0) return match;
  match.groups.reserve(groups_ + 1);
  for (std::size_t g = 0; g <= groups_; ++g) {
    bool set = g < static_cast<std::size_t>(rc) && ov[2 * g] != PCRE2_UNSET;
    match.groups.emplace_back(set ? subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])
                                  : std::string_view());
  }
  return match;
}

}  // namespace velto_highlight::highlighter
