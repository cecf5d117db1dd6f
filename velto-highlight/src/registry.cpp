/*
 * Turns a language or theme name into a parsed grammar or theme, using tables and compressed texts
 * built into the library. A language name goes through `resolve`, which picks a row by alias, name
 * or pattern; `load` then inflates, checks and parses that row's XML. Three caches hold the
 * results: one by row index, and one each for the names given to `resolve` and
 * `resolve_reference`. Themes take a separate path with no cache, a fixed name list followed by a
 * JSON parse.
 */
#include "velto-highlight/src/registry.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <string>

#include "velto-ast/src/embedded.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/parse.hpp"
#include "velto-highlight/src/utf8.hpp"

namespace velto_embedded {
std::span<const File> highlight_themes();
std::span<const File> highlight_syntax();
}

namespace velto_highlight::registry {
namespace {

constexpr std::array<std::string_view, 8> kThemeNames = {
    "pygments", "tango", "espresso", "zenburn", "kate", "monochrome", "breezedark", "haddock"};

// Lower-cases `name` as far as matters for comparing it with the ASCII theme
// names: ASCII letters, and the Kelvin sign, whose full lower case is "k".
// Any other non-ASCII character lower-cases to non-ASCII text, so such a name
// matches nothing.
std::optional<std::string> lower_for_match(std::string_view name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t c = utf8::decode_next(name, pos);
    if (c == U'\u212A') {
      // With this, "Kate" spelled with the Kelvin sign still becomes "kate" and finds its theme.
      out += 'k';
    } else if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// An aggregate filled from the included table, so the field order must agree with the initialisers
// there.
struct Row {
  std::string_view name;
  std::string_view short_name;
  std::string_view globs;
  std::int64_t priority;
  bool hidden;
};

// Row order carries meaning: name lookups take the first match, while patterns of equal priority
// take the last.
constexpr Row kRows[] = {
#include "velto-highlight/src/registry_table.inc"
};

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    // Skips the empty pieces that leading or doubled blanks leave, so "*.c  *.h" gives two
    // patterns, not three.
    if (end > pos) out.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The shipped texts are trusted data, so the output grows until the whole
// stream fits; a corrupt stream stops the loop with an error.
std::optional<std::string> inflate_raw(std::string_view packed) {
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!d) return std::nullopt;
  // The floor of 256 gives the doubling below a non-zero start: 50 packed bytes begin at 256, 100
  // begin at 400.
  std::string out(std::max<std::size_t>(packed.size() * 4, 256), '\0');
  for (;;) {
    std::size_t actual = 0;
    auto r = libdeflate_deflate_decompress(d.get(), packed.data(), packed.size(), out.data(),
                                           out.size(), &actual);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(actual);
      return out;
    }
    // Only a lack of room is worth another try; each retry decompresses from the start into a
    // buffer twice as large.
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
    out.resize(out.size() * 2);
  }
}

// Gives none when any stage fails: inflating, the UTF-8 check or the XML parse. A row with empty
// data fails at the first, since an empty input is no DEFLATE stream.
std::optional<grammar::Grammar> unpack(const ShippedDefinition& row) {
  auto text = inflate_raw(row.data);
  if (!text || !velto_ast::unicode::is_valid_utf8(*text)) return std::nullopt;
  auto parsed = parse::parse_grammar(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

// Built on the first call and kept until the program ends, which lets a default `Registry` point
// at it without owning it. A row whose XML is not found stays in the table with empty data, so its
// name still resolves, to an empty grammar.
const std::vector<ShippedDefinition>& shipped_definitions() {
  static const std::vector<ShippedDefinition> rows = [] {
    std::vector<ShippedDefinition> out;
    for (const Row& row : kRows) {
      const auto* file = velto_embedded::find(velto_embedded::highlight_syntax(),
                                              std::string(row.short_name) + ".xml");
      out.push_back({std::string(row.name), std::string(row.short_name), split_blanks(row.globs),
                     file ? std::string(file->data) : std::string(), row.priority, row.hidden});
    }
    return out;
  }();
  return rows;
}

bool match_glob(std::string_view pattern, std::string_view name) {
  // Greedy matching with a single resume point: retrying only the latest
  // "*" with a longer run accepts exactly what full backtracking accepts.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Lets the star stand for nothing at first. For "*.c" against "a.c.c" the first ".c" matches
      // too early, so the scan returns to the star, lengthens its run and ends on the last ".c".
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Uses the aliasing constructor with an empty owner: the pointer refers to the static table and
// never deletes it.
Registry::Registry()
    : rows_(std::shared_ptr<const std::vector<ShippedDefinition>>(
          std::shared_ptr<void>(), &shipped_definitions())) {}

Registry::Registry(std::vector<ShippedDefinition> rows)
    : rows_(std::make_shared<const std::vector<ShippedDefinition>>(std::move(rows))) {}

// Tries the two aliases, then full names, short names and patterns, stopping at the first hit.
// Misses are cached as well, under the name exactly as given.
std::optional<grammar::SharedGrammar> Registry::resolve(std::string_view name) const {
  if (auto it = resolved_.find(name); it != resolved_.end()) return it->second;
  std::string lower = velto_ast::unicode::to_lower(name);
  std::optional<grammar::SharedGrammar> answer;
  if (lower == "csharp") {
    answer = resolve("cs");
  } else if (lower == "fortran") {
    answer = resolve("for");
  } else if (auto g = by_full_name(lower)) {
    answer = std::move(g);
  } else if (auto g2 = by_short_name(lower)) {
    answer = std::move(g2);
  } else {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < rows_->size(); ++i) {
      const auto& row = (*rows_)[i];
      // Hidden rows are left out here only; the name lookups above can still return them.
      if (row.hidden) continue;
      bool hit = std::any_of(row.globs.begin(), row.globs.end(),
                             [&](const std::string& g) { return match_glob(g, lower); });
      // ">=": of equal priorities the later row wins.
      if (hit && (!best || row.priority >= (*rows_)[*best].priority)) best = i;
    }
    if (best) answer = load(*best);
  }
  resolved_.emplace(std::string(name), answer);
  return answer;
}

bool Registry::is_known(std::string_view name) const { return resolve(name).has_value(); }

// Keeps its own cache because `resolve` may answer the same name through an alias or pattern,
// which must not leak into references.
std::optional<grammar::SharedGrammar> Registry::resolve_reference(std::string_view name) const {
  if (auto it = references_.find(name); it != references_.end()) return it->second;
  std::string lower = velto_ast::unicode::to_lower(name);
  auto answer = by_full_name(lower);
  if (!answer) answer = by_short_name(lower);
  references_.emplace(std::string(name), answer);
  return answer;
}

// Expects `lower` to be lower-cased already; only the row's name is folded here.
std::optional<grammar::SharedGrammar> Registry::by_full_name(std::string_view lower) const {
  for (std::size_t i = 0; i < rows_->size(); ++i) {
    if (velto_ast::unicode::to_lower((*rows_)[i].name) == lower) return load(i);
  }
  return std::nullopt;
}

std::optional<grammar::SharedGrammar> Registry::by_short_name(std::string_view lower) const {
  for (std::size_t i = 0; i < rows_->size(); ++i) {
    if ((*rows_)[i].short_name == lower) return load(i);
  }
  return std::nullopt;
}

grammar::SharedGrammar Registry::load(std::size_t row) const {
  if (auto it = loaded_.find(row); it != loaded_.end()) return it->second;
  std::optional<grammar::Grammar> parsed;
  if (row < rows_->size()) parsed = unpack((*rows_)[row]);
  // A failed row is cached as an empty grammar too, so it is not unpacked again.
  auto shared = std::make_shared<const grammar::Grammar>(
      parsed ? std::move(*parsed) : grammar::Grammar{});
  loaded_.emplace(row, shared);
  return shared;
}

std::optional<std::expected<style::Theme, style::Error>> builtin_style(std::string_view name) {
  auto lowered = lower_for_match(name);
  if (!lowered) return std::nullopt;
  for (std::string_view theme : kThemeNames) {
    if (*lowered != theme) continue;
    const auto* file =
        velto_embedded::find(velto_embedded::highlight_themes(), std::string(theme) + ".json");
    // An error inside the optional means the name is a shipped theme that could not be served,
    // unlike none, which means the name is unknown.
    if (!file) return std::unexpected(style::Error{"shipped theme missing"});
    return style::Theme::from_json(file->data);
  }
  return std::nullopt;
}

}  // namespace velto_highlight::registry
