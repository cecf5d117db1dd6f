/*
 * Turns loosely written XML into trees of Element without reporting errors. scan_document finds
 * the next "<" outside any element and hands it to parse_element, which reads the tag with
 * start_tag and then keeps the open elements on a heap stack until end tags or the end of the text
 * close them. One byte position moves forward through these calls, each going on where the last
 * one stopped. Text and attribute values go through decode_entities; names do not.
 */
#include "velto-readers/src/opml/scan.hpp"

#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/xml_entities.hpp"

namespace velto_readers::opml::scan {

namespace unicode = velto_ast::unicode;

// Moves all descendants into one flat list, so that every element destroyed here has no children
// left and its own destructor ends at once. Plain member destruction would call itself once per
// level and could exhaust the stack.
Element::~Element() {
  std::vector<Element> pending = std::move(children);
  while (!pending.empty()) {
    Element last = std::move(pending.back());
    pending.pop_back();
    for (Element& c : last.children) pending.push_back(std::move(c));
    last.children.clear();
  }
}

const std::string* Element::attr(std::string_view key) const {
  auto found = attrs.find(key);
  return found == attrs.end() ? nullptr : &found->second;
}

// Needs pos < text.size(), since the byte there is read unchecked.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
  unicode::Decoded d = unicode::decode(text, pos);
  return unicode::is_white_space(d.code_point) ? d.length : 0;
}

std::string read_name(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size() && text[pos] != '/' && text[pos] != '>' && white_space_at(text, pos) == 0) ++pos;
  return std::string(text.substr(start, pos - start));
}

namespace {

void skip_white_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    std::size_t n = white_space_at(text, pos);
    if (n == 0) return;
    pos += n;
  }
}

// Just past the next `what` searched from `from`, or none.
std::optional<std::size_t> past(std::string_view text, std::size_t from, std::string_view what) {
  std::size_t at = text.find(what, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at + what.size();
}

// At "<?" or "<!": where the skipped construct ends, or none when its end
// is missing.
std::optional<std::size_t> skip_markup(std::string_view text, std::size_t pos) {
  if (text.substr(pos, 2) == "<?") return past(text, pos, "?>");
  // Tested before the plain ">" case because a comment may hold ">" itself: `<!-- a>b -->` has to
  // end at "-->".
  if (text.substr(pos, 4) == "<!--") return past(text, pos, "-->");
  return past(text, pos, ">");
}

bool at_markup(std::string_view text, std::size_t pos) {
  return text.substr(pos, 2) == "<?" || text.substr(pos, 2) == "<!";
}

enum class Tag { None, Ended, Open };

// The start tag at `pos` ("<"): its name and attributes.  `Ended` when the
// element has no content ("/", or the end of the text, inside the tag).
Tag start_tag(std::string_view text, std::size_t& pos, Element& out) {
  ++pos;
  out.name = read_name(text, pos);
  if (out.name.empty()) {
    auto end = past(text, pos, ">");
    pos = end ? *end : text.size();
    return Tag::None;
  }
  while (true) {
    skip_white_space(text, pos);
    if (pos >= text.size()) return Tag::Ended;
    // A "/" outside a quoted value ends the tag, and the rest up to ">" is dropped: `<a b="1"/>`
    // gives b = "1" and Ended.
    if (text[pos] == '/') {
      auto end = past(text, pos, ">");
      pos = end ? *end : text.size();
      return Tag::Ended;
    }
    if (text[pos] == '>') {
      ++pos;
      return Tag::Open;
    }
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != '/' && text[pos] != '=' && text[pos] != '>' &&
           white_space_at(text, pos) == 0)
      ++pos;
    if (pos == start) {  // an "=" without a name
      ++pos;
      continue;
    }
    std::string name(text.substr(start, pos - start));
    // Stays empty when there is no "=" or no quote after it. An unquoted value is then read as a
    // further name: `a=1` gives a and 1, both empty.
    std::string value;
    skip_white_space(text, pos);
    if (pos < text.size() && text[pos] == '=') {
      ++pos;
      skip_white_space(text, pos);
      if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        char quote = text[pos++];
        std::size_t end = text.find(quote, pos);
        // An unclosed quote takes the rest of the text as its value, and the tag then comes out as
        // Ended.
        if (end == std::string_view::npos) end = text.size();
        value = xml_entities::decode_entities(text.substr(pos, end - pos));
        pos = end < text.size() ? end + 1 : end;
      }
    }
    out.attrs.insert_or_assign(std::move(name), std::move(value));
  }
}

// An element still waiting for its end, with the text gathered so far. Text on both sides of a
// child lands in one string: `<a>x<b/>y</a>` gives "xy".
struct Open {
  Element element;
  std::string text;
};

// Stores the text of a finished element.
Element finish(Open open) {
  if (!open.text.empty()) open.element.attrs.insert_or_assign("__text", std::move(open.text));
  return std::move(open.element);
}

}  // namespace

// Gives none when no name follows "<". Otherwise there is a result, since the end of the text
// closes whatever is still open.
std::optional<Element> parse_element(std::string_view text, std::size_t& pos) {
  Element root;
  Tag tag = start_tag(text, pos, root);
  if (tag == Tag::None) return std::nullopt;
  if (tag == Tag::Ended) return root;
  std::vector<Open> stack;
  stack.push_back(Open{std::move(root), {}});
  // Closes the innermost open element; the outermost is the result.
  auto close = [&]() -> std::optional<Element> {
    Element done = finish(std::move(stack.back()));
    stack.pop_back();
    if (stack.empty()) return done;
    stack.back().element.children.push_back(std::move(done));
    return std::nullopt;
  };
  while (true) {
    std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) lt = text.size();
    if (lt > pos) stack.back().text += xml_entities::decode_entities(text.substr(pos, lt - pos));
    pos = lt;
    if (pos >= text.size()) {
      std::optional<Element> done;
      while (!done) done = close();
      return done;
    }
    if (text.substr(pos, 2) == "</") {
      pos += 2;
      // The name is read and ignored: an end tag closes the innermost element, so in `<a><b></a>`
      // the "</a>" closes b.
      read_name(text, pos);
      auto end = past(text, pos, ">");
      pos = end ? *end : text.size();
      if (auto done = close()) return done;
      continue;
    }
    if (at_markup(text, pos)) {
      auto end = skip_markup(text, pos);
      pos = end ? *end : text.size();
      continue;
    }
    Element child;
    Tag child_tag = start_tag(text, pos, child);
    if (child_tag == Tag::None) {
      std::size_t next = text.find('<', pos);
      pos = next == std::string_view::npos ? text.size() : next + 1;
    } else if (child_tag == Tag::Ended) {
      stack.back().element.children.push_back(std::move(child));
    } else {
      stack.push_back(Open{std::move(child), {}});
    }
  }
}

// Text between top-level elements is passed over. The scan stops early, keeping what it has, at an
// unfinished comment or declaration or at a "<" without a name, so a stray top-level `</x>` ends
// it.
std::vector<Element> scan_document(std::string_view text) {
  std::vector<Element> top;
  std::size_t pos = 0;
  while (true) {
    pos = text.find('<', pos);
    if (pos == std::string_view::npos) return top;
    if (at_markup(text, pos)) {
      auto end = skip_markup(text, pos);
      if (!end) return top;
      pos = *end;
      continue;
    }
    auto element = parse_element(text, pos);
    if (!element) return top;
    top.push_back(std::move(*element));
  }
}

}  // namespace velto_readers::opml::scan
