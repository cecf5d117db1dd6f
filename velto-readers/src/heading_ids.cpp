/*
 * Hands out identifiers for headings and anchors. The general path checks candidates against one
 * shared set of taken names, so identifiers found in the source must be reserved before new ones
 * are assigned if they are to be avoided. GitHub-style slugs are numbered from a separate count
 * and neither read nor extend that set.
 */
#include "velto-readers/src/heading_ids.hpp"

#include "velto-ast/src/plain.hpp"

namespace velto_readers::heading_ids {

void IdRegistry::reserve_native(std::string_view id) { used_.emplace(id); }

std::string IdRegistry::assign_with_separator(std::string base, char separator) {
  if (base.empty()) base = "section";
  if (!used_.contains(base)) {
    used_.insert(base);
    return base;
  }
  auto key = std::make_pair(base, separator);
  auto found = clash_counters_.find(key);
  // Numbering resumes where this base and separator last stopped: three requests for "intro" give
  // "intro", "intro-1" and "intro-2".
  std::uint64_t n = found == clash_counters_.end() ? 1 : found->second;
  std::string candidate;
  for (;; ++n) {
    candidate = base;
    candidate += separator;
    candidate += std::to_string(n);
    if (!used_.contains(candidate)) break;
  }
  used_.insert(candidate);
  clash_counters_[std::move(key)] = static_cast<std::uint32_t>(n + 1);
  return candidate;
}

std::string IdRegistry::assign(SlugStyle style, std::string_view heading_text) {
  if (style == SlugStyle::Plain) {
    return assign_with_separator(velto_ast::ast::slug(heading_text), '-');
  }
  std::string s = velto_ast::ast::slug_gfm(heading_text);
  std::uint32_t& count = gfm_counts_[s];
  std::string result = count == 0 ? s : s + "-" + std::to_string(count);
  ++count;
  return result;
}

}  // namespace velto_readers::heading_ids
