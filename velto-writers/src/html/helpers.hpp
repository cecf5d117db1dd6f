// Escaping of text and attribute values, the in-band markers' protection,
// and the writing of an Attr as attributes, by output flavour.  Every
// attribute written here is preceded by the space marker, so that line
// filling may break a long start tag between attributes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/html/flavor.hpp"

namespace velto_writers::html::helpers {

using velto_ast::ast::Attr;
using KeyValues = std::vector<std::pair<velto_ast::ast::Text, velto_ast::ast::Text>>;

// The in-band markers of the renderer; reflow turns them into spaces and
// line breaks.
inline constexpr char kSpaceMarker = '\0';
inline constexpr char kEscapeMarker = '\x01';
inline constexpr char kSoftBreakMarker = '\x02';
inline constexpr char kBoundaryMarker = '\x03';

// Per byte, the reasons `escape_into` rewrites it: `kAlways`, `kQuote` as a
// double quote, `kApostrophe` as an apostrophe; 0 for a byte kept.  The C0
// controls but tab, line feed and carriage return are always rewritten (as
// nothing): no HTML or XML page may hold them.
inline constexpr std::uint8_t kAlways = 1, kQuote = 2, kApostrophe = 4;
inline constexpr std::array<std::uint8_t, 256> kEscapeClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {'&', '<', '>'}) t[c] = kAlways;
  for (unsigned char c = 0; c < 0x20; ++c)
    if (c != '\t' && c != '\n' && c != '\r') t[c] = kAlways;
  t['"'] = kQuote;
  t['\''] = kApostrophe;
  return t;
}();

// The classes escaped under the given options, tested with one mask per byte.
constexpr std::uint8_t escape_mask(bool quotes, bool apostrophes) {
  return kAlways | (quotes ? kQuote : 0) | (apostrophes ? kApostrophe : 0);
}

// "&", "<", ">" always; the double quote and the apostrophe when asked;
// C0 controls other than tab, line feed and carriage return dropped.
void escape_char(char c, bool quotes, bool apostrophes, std::string& out);
void escape_into(std::string& out, std::string_view text, bool quotes, bool apostrophes);
std::string escape_attr(std::string_view text);

// Raw text may hold the marker characters; protect hides them behind the
// escape marker and restore brings them back after reflow.
void protect_char(char c, std::string& out);
void protect_into(std::string& out, std::string_view text);
std::string restore(std::string text);
// The text without the characters XML 1.0 does not allow.
std::string strip_xml_invalid(std::string text);

bool is_html4_universal_attribute(std::string_view key);
// The pairs with a non-empty key, only the first of each key, in order.
std::vector<const std::pair<velto_ast::ast::Text, velto_ast::ast::Text>*> first_per_key(
    const KeyValues& pairs);
// The same identifier and classes, only the universal key-value pairs.
Attr heading_attr_html4(const Attr& attr);

void render_id_into(std::string& out, std::string_view identifier);
void render_class_into(std::string& out, const std::vector<velto_ast::ast::Text>& classes);
// Appends " cls" for each non-empty class, escaped, except the first one
// equal to `skip_once` (when given).
void append_spaced_classes(std::string& out, const std::vector<velto_ast::ast::Text>& classes,
                           std::string_view skip_once = {});
// Writes one key-value attribute; keys that are no valid attribute name are
// left out, since written as they are they would break the start tag.
void render_keyval_into(std::string& out, std::string_view prefix, std::string_view key,
                        std::string_view value);
// Attribute names the element already carries; a key-value pair that would
// write one of them again is left out, so each name appears once.
using Taken = std::span<const std::string_view>;
void render_keyvals_into(std::string& out, const KeyValues& pairs, HtmlFlavor flavor,
                         Taken taken = {});
void render_attr_into(std::string& out, const Attr& attr, bool id_last, HtmlFlavor flavor,
                      Taken taken = {});

void append_trailing_newline(std::string& text);

// Raw blocks and inlines of these formats pass through; case matters.
bool is_html_format(std::string_view format);

// An element that has no end tag (`br`, `img`, ...), by lower-case name.
bool is_void_element(std::string_view name);


}  // namespace velto_writers::html::helpers
