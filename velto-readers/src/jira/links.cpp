/*
 * Recognises links in brackets, images between exclamation marks, bare addresses and emoticons.
 * Each matcher looks at one position and returns a result with the place to resume or the length
 * used, or nothing, in which case the inline scanner keeps the character as text and moves on.
 * Link texts go back through the inline parser one depth deeper with bare addresses off. Searches
 * for a closing bracket or exclamation mark draw on the allowance the caller passes in, so many
 * unclosed openers share one budget.
 */
#include "velto-readers/src/jira/links.hpp"

#include <algorithm>
#include <vector>

#include "velto-readers/src/jira/inline.hpp"

namespace velto_readers::jira {

namespace ast = velto_ast::ast;

namespace {

constexpr std::string_view kLinkSchemes[] = {"https://", "http://", "ftp://",  "file://",
                                             "news://",  "nntp://", "irc://",  "mailto:"};
constexpr std::string_view kBareSchemes[] = {"https://", "http://", "ftp://", "news://",
                                             "nntp://",  "irc://",  "mailto:"};

constexpr Emoticon kParenthesised[] = {
    {"(flagoff)", 0x2690}, {"(flag)", 0x2691}, {"(off)", 0x1F319}, {"(on)", 0x1F4A1},
    {"(*r)", 0x2B50},      {"(*g)", 0x2B50},   {"(*b)", 0x2B50},   {"(*y)", 0x2B50},
    {"(*)", 0x2B50},       {"(!)", 0x2757},    {"(x)", 0x274C},    {"(/)", 0x2714},
    {"(i)", 0x2139},       {"(?)", 0x2753},    {"(y)", 0x1F44D},   {"(n)", 0x1F44E},
    {"(+)", 0x2795},       {"(-)", 0x2796},
};
constexpr Emoticon kSmileys[] = {
    {":)", 0x1F642}, {":(", 0x1F641}, {":P", 0x1F61B}, {":D", 0x1F603}, {";)", 0x1F609},
};

bool starts_with(std::u32string_view s, std::string_view prefix) {
  return matches_at(s, 0, prefix);
}

// The first index of `c` in [from, end), one allowance step per character looked at.
std::optional<std::size_t> find_char(Chars a, std::size_t from, std::size_t end, char32_t c,
                                     Allowance& allowance) {
  for (std::size_t i = from; i < end; ++i) {
    if (!allowance.take()) return std::nullopt;
    if (a[i] == c) return i;
  }
  return std::nullopt;
}

// Like find_char, stepping over a character escaped with a backslash.
std::optional<std::size_t> find_unescaped(Chars a, std::size_t from, std::size_t end, char32_t c,
                                          Allowance& allowance) {
  for (std::size_t i = from; i < end; ++i) {
    if (!allowance.take()) return std::nullopt;
    // A backslash and the character it hides cost one step together. At the last position there is
    // nothing to hide, so the backslash is compared like any other character.
    if (a[i] == U'\\' && i + 1 < end) {
      ++i;
    } else if (a[i] == c) {
      return i;
    }
  }
  return std::nullopt;
}

ast::Attr classes_attr(std::vector<ast::Text> classes) {
  ast::Attr attr;
  attr.classes = std::move(classes);
  return attr;
}

ast::Inline link(std::vector<ast::Text> classes, ast::Inlines content, ast::Text url) {
  return ast::Link{classes_attr(std::move(classes)), std::move(content),
                   ast::Target{std::move(url), {}}};
}

// «thumbnail», or «key=value» pairs separated by ","; nothing when any
// pair is malformed.
std::optional<ast::Attr> image_properties(std::u32string_view text, ast::Text& title) {
  ast::Attr attr;
  if (text == U"thumbnail") {
    attr.classes.emplace_back("thumbnail");
    return attr;
  }
  std::size_t start = 0;
  bool first = true;
  // The next comma not escaped with a backslash.
  auto next_comma = [&](std::size_t from) -> std::size_t {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (text[i] == U'\\') {
        ++i;
      } else if (text[i] == U',') {
        return i;
      }
    }
    return Chars::npos;
  };
  while (true) {
    std::size_t comma = next_comma(start);
    std::u32string_view part = text.substr(start, comma == Chars::npos ? Chars::npos : comma - start);
    // Blanks are dropped only after a comma; parse_image has already refused properties that begin
    // with one.
    if (!first) {
      while (!part.empty() && is_space(part.front())) part.remove_prefix(1);
    }
    std::size_t eq = part.find(U'=');
    // One bad pair rejects the whole image, and a trailing comma counts as one because it leaves
    // an empty part.
    if (eq == Chars::npos || eq == 0) return std::nullopt;
    std::u32string_view key = part.substr(0, eq);
    if (std::any_of(key.begin(), key.end(), is_space)) return std::nullopt;
    ast::Text k = slice_to_string(key, 0, key.size());
    // The value is unescaped only now, after the commas were found: "alt=a\,b" is a single pair
    // with the value "a,b".
    std::u32string value;
    for (std::size_t i = eq + 1; i < part.size(); ++i) {
      if (part[i] == U'\\' && i + 1 < part.size()) ++i;
      value += part[i];
    }
    ast::Text v = slice_to_string(value, 0, value.size());
    // The title belongs to the image's target, not to its attributes, so it leaves through the
    // reference. It may be set even when a later pair fails; parse_image then discards it.
    if (k == "title") {
      title = std::move(v);
    } else {
      attr.attributes.emplace_back(std::move(k), std::move(v));
    }
    if (comma == Chars::npos) break;
    start = comma + 1;
    first = false;
  }
  return attr;
}

}  // namespace

// Ten characters allow 144 steps, and the cap is reached at 24992 characters. kStepCap in the
// inline parser must stay above this cap, or a saturated count could pass as affordable.
std::size_t allowance_for(std::size_t length) {
  return std::min<std::size_t>(length * 8 + 64, 200000);
}

std::optional<Parsed> parse_link(Chars a, std::size_t p, std::size_t end, int depth,
                                 Allowance& allowance) {
  end = std::min(end, a.size());
  if (p + 1 >= end) return std::nullopt;
  auto close = find_unescaped(a, p + 1, end, U']', allowance);
  if (!close) return std::nullopt;
  std::vector<std::size_t> bars;
  // Escaped bars do not split the link. At most two may remain, as in "[a|#b|smart-card]": text
  // "a", target "#b" and a card word that becomes a class.
  for (std::size_t i = p + 1; i < *close; ++i) {
    if (a[i] == U'\\') {
      ++i;
    } else if (a[i] == U'|') {
      bars.push_back(i);
      if (bars.size() > 2) return std::nullopt;
    }
  }
  std::optional<std::pair<std::size_t, std::size_t>> text_part;
  std::size_t target_start = p + 1;
  std::size_t target_end = *close;
  std::vector<ast::Text> classes;
  ast::Text card;
  if (bars.size() >= 1) {
    text_part = {p + 1, bars[0]};
    target_start = bars[0] + 1;
  }
  if (bars.size() == 2) {
    std::u32string_view word = a.substr(bars[1] + 1, *close - bars[1] - 1);
    if (word != U"smart-link" && word != U"smart-card") return std::nullopt;
    card = slice_to_string(word, 0, word.size());
    target_end = bars[1];
  }
  std::u32string_view target = a.substr(target_start, target_end - target_start);
  if (target.empty()) return std::nullopt;
  ast::Text address = slice_to_string(target, 0, target.size());
  // address goes into the link's target, while shown is the text used when the writer gave none.
  ast::Text shown = address;
  switch (target.front()) {
    case U'~':
      classes.emplace_back("user-account");
      break;
    case U'^':
      // An attachment takes no text of its own, so any bar rules it out. The caret is one byte in
      // UTF-8, which makes erasing a single byte below enough.
      if (!bars.empty()) return std::nullopt;
      address.erase(0, 1);
      shown = address;
      classes.emplace_back("attachment");
      break;
    case U'#':
      break;
    default: {
      auto scheme = std::find_if(std::begin(kLinkSchemes), std::end(kLinkSchemes),
                                 [&](std::string_view s) { return starts_with(target, s); });
      // Without a known scheme or one of the leading characters above, the brackets are plain
      // text: "[note]" is no link.
      if (scheme == std::end(kLinkSchemes)) return std::nullopt;
      if (*scheme == "mailto:") shown = address.substr(7);
    }
  }
  if (!card.empty()) classes.push_back(std::move(card));
  ast::Inlines content;
  // An empty text counts as none, so "[|#b]" shows "#b".
  if (text_part && text_part->second > text_part->first) {
    content = inlines_with(a, text_part->first, text_part->second, false, depth + 1);
  } else {
    content.emplace_back(ast::Str{std::move(shown)});
  }
  return Parsed{link(std::move(classes), std::move(content), std::move(address)), *close + 1};
}

std::optional<Parsed> parse_image(Chars a, std::size_t p, std::size_t end, Allowance& allowance) {
  end = std::min(end, a.size());
  if (p + 1 >= end || is_space(a[p + 1])) return std::nullopt;
  auto close = find_unescaped(a, p + 1, end, U'!', allowance);
  if (!close) return std::nullopt;
  std::u32string_view inside = a.substr(p + 1, *close - p - 1);
  std::size_t bar = inside.find(U'|');
  ast::Text title;
  ast::Attr attr;
  std::u32string_view source = inside;
  if (bar != Chars::npos) {
    source = inside.substr(0, bar);
    std::u32string_view properties = inside.substr(bar + 1);
    // A bar promises both a source and properties, so "!a.png|!" is no image. With
    // "!a.png|title=x, width=5!" the title is "x" and width becomes an attribute.
    if (source.empty() || properties.empty() || is_space(properties.front())) return std::nullopt;
    auto parsed = image_properties(properties, title);
    if (!parsed) return std::nullopt;
    attr = std::move(*parsed);
  }
  if (source.empty()) return std::nullopt;
  ast::Inline image = ast::Image{std::move(attr), {},
                                 ast::Target{slice_to_string(source, 0, source.size()), std::move(title)}};
  return Parsed{std::move(image), *close + 1};
}

std::optional<std::size_t> match_bare_url(Chars a, std::size_t p, std::size_t end) {
  if (p >= a.size()) return std::nullopt;
  const char32_t c = a[p];
  // A cheap test that spares most characters the scheme list. It must cover the first letter of
  // every entry in kBareSchemes, or that scheme would not be found.
  if (c != U'h' && c != U'f' && c != U'n' && c != U'i' && c != U'm') return std::nullopt;
  bool found = std::any_of(std::begin(kBareSchemes), std::end(kBareSchemes),
                           [&](std::string_view s) { return matches_at(a, p, s); });
  if (!found) return std::nullopt;
  end = std::min(end, a.size());
  std::size_t q = p;
  // Full stops and commas do not end an address, so one written right after it becomes part of it.
  while (q < end) {
    switch (a[q]) {
      case U'\t': case U'\n': case U' ': case U'"': case U'<': case U'>':
      case U'[': case U']': case U'`': case U'{': case U'|': case U'}':
        return q;
      default:
        ++q;
    }
  }
  return q;
}

std::span<const Emoticon> parenthesised_emoticons() { return kParenthesised; }
std::span<const Emoticon> smiley_emoticons() { return kSmileys; }

std::optional<std::pair<char32_t, std::size_t>> match_token_symbol(Chars a, std::size_t p,
                                                                   std::span<const Emoticon> table) {
  for (const Emoticon& row : table) {
    if (!matches_at(a, p, row.token)) continue;
    std::size_t after = p + row.token.size();
    // A letter or digit right after the token means it is part of a word, so ":Dog" keeps its
    // characters. The tokens are ASCII, which is why their byte size also counts characters.
    if (after < a.size() && is_alnum(a[after])) continue;
    return std::pair{row.character, row.token.size()};
  }
  return std::nullopt;
}

}  // namespace velto_readers::jira
