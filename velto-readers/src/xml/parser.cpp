/*
 * Turns the bytes of XML markup into a tree of elements and text, tolerating malformed input. A
 * scanner walks the bytes by position, while a stack of open elements holds the path from an
 * unnamed root to the current one. Text and finished elements are appended to the innermost open
 * element, and closing an element moves it into its parent. Names, values and text pass a UTF-8
 * check first, so a piece with invalid bytes is dropped or left empty while the scan goes on.
 */
#include <cstring>

#include "velto-readers/src/xml/tree.hpp"
#include "velto-readers/src/xml_entities.hpp"

namespace velto_readers::xml {

namespace {

using velto_core::ByteView;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(ByteView b) {
  std::size_t i = 0;
  while (i < b.size()) {
    std::uint8_t c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // Only the second byte can need a narrower range, which the lead byte decides: E0 80 80 would
    // be an overlong form, so after E0 the range starts at A0.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The length test comes first because it keeps the reads of the following bytes inside the
    // input.
    if (i + len > b.size() || b[i + 1] < lo || b[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Scanner {
  ByteView in;
  std::size_t pos = 0;

  bool at_end() const { return pos >= in.size(); }
  std::uint8_t peek() const { return in[pos]; }
  bool starts_with(std::string_view s) const {
    return in.size() - pos >= s.size() && std::memcmp(in.data() + pos, s.data(), s.size()) == 0;
  }
  // Offset of `s` at or after `from`, or npos.
  std::size_t find(std::string_view s, std::size_t from) const {
    std::string_view hay = velto_core::as_text(in);
    return from > hay.size() ? std::string_view::npos : hay.find(s, from);
  }
  std::optional<std::string> text(std::size_t start, std::size_t end) const {
    return slice_str(in, start, end);
  }
  void skip_space() {
    while (!at_end() && is_space(peek())) ++pos;
  }
};

struct Tree {
  std::vector<Element> open;  // open[0] is the root and is never closed
  std::size_t limit;

  Element& innermost() { return open.back(); }
  // Needs at least two open elements. The element is moved out before the pop, after which back()
  // is its parent.
  void close_innermost() {
    Element e = std::move(open.back());
    open.pop_back();
    open.back().children.emplace_back(std::move(e));
  }
};

// Reads a start tag from just after its "<"; returns whether it closed itself.
bool read_start_tag(Scanner& s, Element& e) {
  std::size_t start = s.pos;
  while (!s.at_end() && !is_space(s.peek()) && s.peek() != '/' && s.peek() != '>') ++s.pos;
  e.name = s.text(start, s.pos).value_or(std::string());
  bool self_closing = false;
  for (;;) {
    s.skip_space();
    if (s.at_end()) break;
    std::uint8_t c = s.peek();
    if (c == '/') {
      // A slash anywhere between attributes marks the tag as self-closing, not just one right
      // before the ">"; a slash inside quotes is consumed with the value.
      self_closing = true;
      ++s.pos;
      continue;
    }
    if (c == '>') {
      ++s.pos;
      break;
    }
    std::size_t name_start = s.pos;
    // This takes no characters when the next one is "=", but that "=" is then consumed below, so
    // each round of the loop advances.
    while (!s.at_end() && !is_space(s.peek()) && s.peek() != '/' && s.peek() != '=' &&
           s.peek() != '>') {
      ++s.pos;
    }
    std::string name = s.text(name_start, s.pos).value_or(std::string());
    s.skip_space();
    std::string value;
    if (!s.at_end() && s.peek() == '=') {
      ++s.pos;
      s.skip_space();
      if (!s.at_end() && (s.peek() == '"' || s.peek() == '\'')) {
        char quote = static_cast<char>(s.peek());
        std::size_t value_start = s.pos + 1;
        std::size_t end = s.find(std::string_view(&quote, 1), value_start);
        if (end == std::string_view::npos) end = s.in.size();
        // A value that is not valid UTF-8 stays empty, and the attribute is kept.
        if (auto raw = s.text(value_start, end)) value = xml_entities::decode_entities(*raw);
        s.pos = end == s.in.size() ? end : end + 1;
      }
      // An unquoted value is never read; its first character starts a name.
    }
    if (!name.empty()) e.attributes.emplace_back(std::move(name), std::move(value));
  }
  return self_closing;
}

}  // namespace

std::optional<std::string> slice_str(ByteView bytes, std::size_t start, std::size_t end) {
  if (start > end || end > bytes.size()) return std::nullopt;
  ByteView part = bytes.subspan(start, end - start);
  if (!valid_utf8(part)) return std::nullopt;
  return std::string(velto_core::as_text(part));
}

Element parse_tolerant(ByteView input, std::size_t nesting_limit) {
  Scanner s{input};
  if (s.starts_with("\xEF\xBB\xBF")) s.pos = 3;
  Tree tree{{}, nesting_limit};
  tree.open.emplace_back();
  constexpr auto npos = std::string_view::npos;
  while (!s.at_end()) {
    if (s.peek() != '<') {
      std::size_t end = s.find("<", s.pos);
      if (end == npos) end = input.size();
      if (auto text = s.text(s.pos, end)) {
        tree.innermost().children.emplace_back(xml_entities::decode_entities(*text));
      }
      s.pos = end;
    } else if (s.starts_with("<!--")) {
      // The first dash of the closing "-->" lies at least four bytes in, so
      // "<!-->" does not close itself.
      std::size_t end = input.size() - s.pos < 7 ? npos : s.find("-->", s.pos + 4);
      // An unclosed comment ends the scan and drops the rest, whereas an unclosed CDATA section
      // keeps its text up to the end of input.
      if (end == npos) break;
      s.pos = end + 3;
    } else if (s.starts_with("<![CDATA[")) {
      std::size_t start = s.pos + 9;
      std::size_t end = s.find("]]>", start);
      std::size_t stop = end == npos ? input.size() : end;
      // CDATA text is added without entity decoding, so "&amp;" stays five characters.
      if (auto text = s.text(start, stop)) tree.innermost().children.emplace_back(std::move(*text));
      s.pos = end == npos ? input.size() : end + 3;
    } else if (s.starts_with("<!") || s.starts_with("<?")) {
      // Declarations are skipped unread: nothing a DOCTYPE names is fetched.
      std::size_t end = s.find(">", s.pos + 2);
      if (end == npos) break;
      s.pos = end + 1;
    } else if (s.starts_with("</")) {
      // The name in an end tag is not compared: the tag closes the innermost element, and one met
      // at the root is ignored.
      std::size_t end = s.find(">", s.pos + 2);
      s.pos = end == npos ? input.size() : end + 1;
      if (tree.open.size() > 1) tree.close_innermost();
    } else {
      ++s.pos;
      Element e;
      bool self_closing = read_start_tag(s, e);
      // The root counts towards the limit: with a limit of 3, two nested elements can be open, and
      // a third is attached without being opened.
      if (!self_closing && tree.open.size() < tree.limit) {
        tree.open.push_back(std::move(e));
      } else {
        tree.innermost().children.emplace_back(std::move(e));
      }
    }
  }
  while (tree.open.size() > 1) tree.close_innermost();
  return std::move(tree.open.front());
}

// Returns the first top-level element, moved out of the root. Text around it and later siblings
// are discarded, and input without an element gives nullopt.
std::optional<Element> parse(ByteView input, std::size_t nesting_limit) {
  Element root = parse_tolerant(input, nesting_limit);
  for (Node& n : root.children) {
    if (auto* e = std::get_if<Element>(&n)) return std::move(*e);
  }
  return std::nullopt;
}

}  // namespace velto_readers::xml
