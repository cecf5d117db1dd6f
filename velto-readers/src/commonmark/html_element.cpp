/*
 * Recognises the tags of block-level HTML elements and reads their names and attributes. Names are
 * looked up in a table that is sorted and turned into integer keys at compile time, so a lookup is
 * a binary search over numbers. Tag parsers lower the name, ask that table, and give nothing for
 * other elements or malformed tags. On top of them, a depth scan walks a text and pairs opening
 * with closing tags of one name to find where an element ends.
 */
#include "velto-readers/src/commonmark/html_element.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::commonmark::html_element {
namespace {

// The order is free, as a sorted copy is made below, but names must be in lower case and the size
// must grow with the list. Two names that agree in their first eight bytes stop the build.
constexpr std::array<std::string_view, 62> kBlockNames = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption",
    "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2",
    "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link",
    "main", "menu", "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param",
    "search", "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title",
    "tr", "track", "ul",
};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_alpha(c) || is_digit(c) || c == '-'; }
bool is_space_tab(char c) { return c == ' ' || c == '\t'; }
bool is_attr_start(char c) { return is_alpha(c) || c == '_' || c == ':'; }
bool is_attr_char(char c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '.' || c == ':' || c == '-'; }
bool is_unquoted_char(char c) {
  return !is_space_tab(c) && c != '"' && c != '\'' && c != '=' && c != '<' && c != '>' && c != '`';
}

std::size_t skip_space_tab(std::string_view s, std::size_t p) {
  while (p < s.size() && is_space_tab(s[p])) ++p;
  return p;
}

// Moves `p` past the name. Hyphens belong to it, so "<div-x>" has the name "div-x" and is not
// taken for a "div".
std::string_view tag_name_at(std::string_view s, std::size_t& p) {
  std::size_t start = p;
  while (p < s.size() && is_name_char(s[p])) ++p;
  return s.substr(start, p - start);
}

// Runs of blanks and line feeds separate words, and a value of blanks alone adds none.
void split_words(std::string_view value, std::vector<std::string>& out) {
  std::size_t p = 0;
  while (p < value.size()) {
    while (p < value.size() && (value[p] == ' ' || value[p] == '\t' || value[p] == '\n')) ++p;
    std::size_t start = p;
    while (p < value.size() && value[p] != ' ' && value[p] != '\t' && value[p] != '\n') ++p;
    if (p > start) out.push_back(bytes_to_string(value.substr(start, p - start)));
  }
}

}  // namespace

namespace {

// The first eight bytes of a name, the first the highest, zeros after its
// end: keys sort as their names do, and no two block names share one.
constexpr std::uint64_t name_key(std::string_view name) {
  std::uint64_t key = 0;
  const std::size_t n = name.size() < 8 ? name.size() : 8;
  // The cast keeps bytes from 0x80 up from being sign-extended over the bytes already in the key.
  for (std::size_t i = 0; i < n; ++i) key = key << 8 | static_cast<unsigned char>(name[i]);
  // "hr" gives 0x6872 moved up by 48 bits. The empty name is set apart because a shift by 64 bits
  // is undefined.
  return n == 0 ? 0 : key << (8 * (8 - n));
}

constexpr auto kSortedNames = [] {
  auto names = kBlockNames;
  std::sort(names.begin(), names.end());
  return names;
}();

constexpr auto kNameKeys = [] {
  std::array<std::uint64_t, kSortedNames.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = name_key(kSortedNames[i]);
  return keys;
}();

// Sizes are stored because a key alone cannot tell "blockquo" from "blockquote": both have the
// same first eight bytes.
constexpr auto kNameSizes = [] {
  std::array<std::uint8_t, kSortedNames.size()> sizes{};
  for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = static_cast<std::uint8_t>(kSortedNames[i].size());
  return sizes;
}();

constexpr bool strictly_increasing(const auto& keys) {
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i - 1] >= keys[i]) return false;
  }
  return true;
}
// The binary search needs sorted keys, and distinct ones make its first hit the only candidate.
static_assert(strictly_increasing(kNameKeys));

constexpr std::size_t kLongestName =
    std::max_element(kBlockNames.begin(), kBlockNames.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

}  // namespace

// The name must already be in lower case; "DIV" is not found. For "blockquote" the key covers
// "blockquo", the size 10 must agree, and then "te" is compared.
bool is_block_name(std::string_view lower_name) {
  // Integers are compared: a key and a size together fix a name of up to
  // eight bytes, and only the bytes past those of a longer one are left.
  if (lower_name.empty() || lower_name.size() > kLongestName) return false;
  const std::uint64_t key = name_key(lower_name);
  const auto* at = std::lower_bound(kNameKeys.begin(), kNameKeys.end(), key);
  if (at == kNameKeys.end() || *at != key) return false;
  const auto i = static_cast<std::size_t>(at - kNameKeys.begin());
  return kNameSizes[i] == lower_name.size() &&
         (lower_name.size() <= 8 || kSortedNames[i].substr(8) == lower_name.substr(8));
}

// Valid UTF-8 is copied as it is; otherwise the bytes are decoded one code point at a time and
// written out again. That loop ends only because a decoded step has a length above zero.
std::string bytes_to_string(std::string_view bytes) {
  if (velto_ast::unicode::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (std::size_t p = 0; p < bytes.size();) {
    auto d = velto_ast::unicode::decode(bytes, p);
    velto_ast::unicode::append_utf8(out, d.code_point);
    p += d.length;
  }
  return out;
}

std::string ascii_lower(std::string_view bytes) {
  std::string out = bytes_to_string(bytes);
  // Only A to Z change. The bytes of a multi-byte UTF-8 character all lie from 0x80 up, so none is
  // mistaken for a letter.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// `end` counts from the start of `text`: for `<div id="a">` it is 12. Only spaces and tabs
// separate attributes, so a line feed is accepted inside a quoted value and nowhere else.
std::optional<OpenTag> parse_open_tag(std::string_view text) {
  if (text.size() < 2 || text[0] != '<' || !is_alpha(text[1])) return std::nullopt;
  std::size_t p = 1;
  OpenTag tag;
  tag.name = ascii_lower(tag_name_at(text, p));
  if (!is_block_name(tag.name)) return std::nullopt;
  bool class_set = false;
  for (;;) {
    std::size_t before = p;
    p = skip_space_tab(text, p);
    if (p < text.size() && text[p] == '>') {
      tag.end = p + 1;
      return tag;
    }
    if (p + 1 < text.size() && text[p] == '/' && text[p + 1] == '>') {
      tag.self_closing = true;
      tag.end = p + 2;
      return tag;
    }
    // An attribute must follow at least one blank. Each further round consumes an attribute name,
    // so the loop cannot stall.
    if (p == before || p >= text.size() || !is_attr_start(text[p])) return std::nullopt;
    std::size_t name_start = p;
    while (p < text.size() && is_attr_char(text[p])) ++p;
    std::string name = ascii_lower(text.substr(name_start, p - name_start));
    std::string_view value;
    std::size_t q = skip_space_tab(text, p);
    if (q < text.size() && text[q] == '=') {
      q = skip_space_tab(text, q + 1);
      if (q < text.size() && (text[q] == '"' || text[q] == '\'')) {
        std::size_t close = text.find(text[q], q + 1);
        if (close == std::string_view::npos) return std::nullopt;
        value = text.substr(q + 1, close - q - 1);
        p = close + 1;
      } else {
        std::size_t start = q;
        while (q < text.size() && is_unquoted_char(text[q])) ++q;
        if (q == start) return std::nullopt;
        value = text.substr(start, q - start);
        p = q;
      }
    }
    // Without "=" the blanks after the name stay to separate the next one.
    if (name == "id") {
      // A later id replaces an earlier one.
      tag.attr.identifier = bytes_to_string(value);
    } else if (name == "class") {
      // The first class attribute that holds a word wins and later ones are dropped, while an
      // empty one leaves the place open.
      if (!class_set) {
        split_words(value, tag.attr.classes);
        class_set = !tag.attr.classes.empty();
      }
    } else {
      // Other attributes keep their order and their repeats; one without a value gets an empty
      // string.
      tag.attr.attributes.emplace_back(std::move(name), bytes_to_string(value));
    }
  }
}

std::optional<std::size_t> parse_close_tag(std::string_view text) {
  if (!text.starts_with("</")) return std::nullopt;
  std::size_t p = 2;
  if (!is_block_name(ascii_lower(tag_name_at(text, p)))) return std::nullopt;
  p = skip_space_tab(text, p);
  if (p >= text.size() || text[p] != '>') return std::nullopt;
  return p + 1;
}

// Compares in place instead of building a lowered copy, so `lower_name` must be in lower case. The
// result counts from the start of `text`, not from `offset`.
std::optional<std::size_t> close_tag_at(std::string_view text, std::size_t offset,
                                        std::string_view lower_name) {
  // The bound is tested first because `substr` throws when the offset is past the end.
  if (offset > text.size() || !text.substr(offset).starts_with("</")) return std::nullopt;
  std::size_t p = offset + 2;
  std::string_view name = tag_name_at(text, p);
  if (p >= text.size() || name.size() != lower_name.size()) return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_name[i]) return std::nullopt;
  }
  p = skip_space_tab(text, p);
  if (p >= text.size() || text[p] != '>') return std::nullopt;
  return p + 1;
}

// `depth` is the number of elements already open, and the depth reached is returned when no end is
// found, so a scan can go on in a further text. With depth 1, "<div></div></div>" rises to 2,
// falls to 1 and ends at offset 17. The name should be a block name, since other opening tags are
// not parsed and would not be counted.
DepthScan scan_depth(std::string_view text, std::string_view lower_name, unsigned depth) {
  std::size_t p = 0;
  while ((p = text.find('<', p)) != std::string_view::npos) {
    if (auto tag = parse_open_tag(text.substr(p))) {
      if (tag->name == lower_name && !tag->self_closing) ++depth;
      // The whole tag is skipped, so a "<" inside one of its quoted values is not read as another
      // tag.
      p += tag->end;
      continue;
    }
    if (auto end = close_tag_at(text, p, lower_name)) {
      // The closing tag met at depth 1 is the one that ends the element; deeper ones only close a
      // nested element.
      if (depth > 1) {
        --depth;
        p = *end;
        continue;
      }
      return DepthScan{0, true, *end};
    }
    // This "<" starts neither kind of tag, so the search resumes just after it.
    ++p;
  }
  return DepthScan{depth, false, 0};
}

}  // namespace velto_readers::commonmark::html_element
