/*
 * Builds the identifier of a heading from its plain text. heading_identifier picks one of two slug
 * styles by the enabled extensions, optionally reduces the slug to ASCII, and passes it to the
 * parser's heading_ids, the state shared between headings. For the GFM style, emoji are first
 * replaced by their names through an index built on first use.
 */
#include "velto-readers/src/mediawiki/ids.hpp"

#include <unordered_map>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/emoji.hpp"
#include "velto-readers/src/mediawiki/source.hpp"
#include "velto-readers/src/transliterate.hpp"

namespace velto_readers::mediawiki {

namespace {

struct EmojiIndex {
  // Holds views, not copies, so the table's text must outlive the index.
  std::unordered_map<std::string_view, std::string_view> alias_of_text;
  std::size_t longest = 0;
};

const EmojiIndex& emoji_index() {
  static const EmojiIndex index = [] {
    EmojiIndex built;
    // In table order, so that of two entries with the same text the later
    // one wins.
    for (const NamedText& entry : emoji::shortcode_table()) {
      built.alias_of_text[entry.text] = entry.name;
      built.longest = std::max(built.longest, entry.text.size());
    }
    return built;
  }();
  return index;
}

}  // namespace

// White space runs become one underscore, and dropped characters do not end a run: "a & b" gives
// a_b. A hyphen does end it, so "a - b" gives a___b.
std::string mediawiki_slug(std::string_view text) {
  std::string out;
  bool after_space = false;
  for (std::size_t i = 0; i < text.size();) {
    auto d = velto_ast::unicode::decode(text, i);
    i += d.length;
    char32_t c = d.code_point;
    if (is_white_space(c)) {
      if (!after_space) out.push_back('_');
      after_space = true;
    } else if (c == U'-') {
      out.push_back('_');
      after_space = false;
    } else if (is_alphanumeric(c) || c == U'_' || c == U'.') {
      velto_ast::unicode::append_lower(out, c);
      after_space = false;
    }
  }
  // Cuts everything before the first letter: "1. Intro" becomes 1._intro and then intro. Text
  // without a letter, such as "2024", gives an empty slug.
  for (std::size_t i = 0; i < out.size();) {
    auto d = velto_ast::unicode::decode(out, i);
    bool letter = (d.code_point < 0x80 && ((d.code_point | 0x20) >= U'a' && (d.code_point | 0x20) <= U'z')) ||
                  velto_ast::unicode::is_alphabetic(d.code_point);
    if (letter) return out.substr(i);
    i += d.length;
  }
  return {};
}

std::string emoji_to_aliases(std::string_view text) {
  const EmojiIndex& index = emoji_index();
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool found = false;
    // Tries the longest match first, so an emoji sequence wins over a shorter emoji that begins
    // it. Lengths are in bytes.
    for (std::size_t len = std::min(index.longest, text.size() - i); len > 0; --len) {
      auto it = index.alias_of_text.find(text.substr(i, len));
      if (it != index.alias_of_text.end()) {
        out += it->second;
        i += len;
        found = true;
        break;
      }
    }
    if (found) continue;
    std::size_t len = velto_ast::unicode::decode(text, i).length;
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string heading_identifier(Parser& p, const ast::Inlines& inlines) {
  using velto_core::Extension;
  bool ascii = p.extensions.contains(Extension::AsciiIdentifiers);
  std::string text = ast::to_plain_text(inlines);
  // GFM style wins when both extensions are on.
  if (p.extensions.contains(Extension::GfmAutoIdentifiers)) {
    std::string base = ast::slug_gfm(emoji_to_aliases(text));
    // Transliteration can bring in characters a slug may not hold, so its result is slugged again.
    if (ascii) base = ast::slug_gfm(transliterate::transliterate_ascii(base));
    return p.heading_ids.assign_with_separator(std::move(base), '-');
  }
  if (p.extensions.contains(Extension::AutoIdentifiers)) {
    std::string base = mediawiki_slug(text);
    if (ascii) base = mediawiki_slug(transliterate::transliterate_ascii(base));
    return p.heading_ids.assign_with_separator(std::move(base), '_');
  }
  return {};
}

}  // namespace velto_readers::mediawiki
