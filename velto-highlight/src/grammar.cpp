/*
 * Reads the text forms of context names and switches, and decides which characters end a word.
 * ContextSwitch::parse strips the pops and hands the rest to ContextTarget::parse, which splits it
 * at the first ##. The delimiter test keeps its ASCII answers in ascii_mask.
 */
#include "velto-highlight/src/grammar.hpp"

#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::grammar {
namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

bool contains_char(std::string_view set, char32_t c) {
  std::size_t pos = 0;
  while (pos < set.size()) {
    if (utf8::decode_next(set, pos) == c) return true;
  }
  return false;
}

constexpr std::string_view kDefaultDelimiters = " \n\t.():!+,-<=>%&*/;?[]^{|}~\\";

}  // namespace

ContextTarget ContextTarget::parse(std::string_view text) {
  std::size_t hashes = text.find("##");
  if (hashes == std::string_view::npos) return {Local{std::string(text), {}}};
  std::string language(text.substr(hashes + 2));
  if (hashes == 0) return {External{std::move(language), std::nullopt}};
  return {External{std::move(language), std::string(text.substr(0, hashes))}};
}

ContextSwitch ContextSwitch::parse(std::string_view text) {
  ContextSwitch out;
  text = trim(text);
  if (text.empty() || text == "#stay") return out;
  constexpr std::string_view kPop = "#pop";
  while (text.starts_with(kPop)) {
    // The count stops at its maximum, since wrapping to 0 could make the switch look like a stay.
    // For #pop#pop!Main the loop counts 2 and leaves !Main.
    if (out.pops != UINT32_MAX) ++out.pops;
    text.remove_prefix(kPop.size());
  }
  if (text.starts_with('!')) text.remove_prefix(1);
  if (!text.empty() && text != "#stay") out.target = ContextTarget::parse(text);
  return out;
}

bool KeywordSettings::is_delimiter_slow(char32_t c) const {
  if (c < 128) {
    // Built once and not refreshed, so weak and additional must not change after the first ASCII
    // query.
    if (!ascii_mask) {
      std::bitset<128> mask;
      for (char32_t a = 0; a < 128; ++a) {
        bool delimiter = !contains_char(weak, a) &&
                         (contains_char(additional, a) ||
                          kDefaultDelimiters.find(static_cast<char>(a)) != std::string_view::npos);
        mask.set(a, delimiter);
      }
      ascii_mask = mask;
    }
    return ascii_mask->test(c);
  }
  // The default delimiters are all ASCII, so only additional can supply one here.
  return !contains_char(weak, c) && contains_char(additional, c);
}

}  // namespace velto_highlight::grammar
