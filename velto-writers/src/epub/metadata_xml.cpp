// The caller's metadata XML, read by a tolerant scanner of its own: a flat
// sequence of elements whose content is taken as text up to the closing tag.
#include <array>
#include <charconv>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/epub/metadata.hpp"

namespace velto_writers::epub::metadata {
namespace {

namespace unicode = velto_ast::unicode;

// Attributes stay in source order with their values unescaped, and `text` is trimmed and
// unescaped. Names keep their prefix as written, and a self-closing element has empty text.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
};

// Byte length of the white-space character at `p`, 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t p) {
  auto d = unicode::decode(s, p);
  return unicode::is_white_space(d.code_point) ? d.length : 0;
}

// Leaves `p` on the first character that is not white space, or at the end of the input; callers
// test for the end before they read on.
void skip_space(std::string_view s, std::size_t& p) {
  while (p < s.size()) {
    std::size_t n = space_at(s, p);
    if (n == 0) return;
    p += n;
  }
}

// The end is found by decoding backwards, so a white-space character of several bytes is removed
// whole. Text of white space alone gives an empty view.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  skip_space(s, begin);
  std::size_t end = s.size();
  while (end > begin) {
    auto d = unicode::decode_before(s, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return s.substr(begin, end - begin);
}

// Can return an empty name without moving `p`, when it already stands on a stop character, so a
// calling loop has to advance by itself in that case.
std::string take_name(std::string_view s, std::size_t& p) {
  std::size_t start = p;
  while (p < s.size() && s[p] != '/' && s[p] != '=' && s[p] != '>' && space_at(s, p) == 0)
    p += unicode::decode(s, p).length;
  return std::string(s.substr(start, p - start));
}

// The character of a numeric reference body ("#233", "#xE9"); none when it
// is malformed or names a character XML does not allow.
std::optional<char32_t> numeric_reference(std::string_view body) {
  // "#" alone is too short, and "#x" passes here but has no digits left after the prefix is
  // removed.
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  int base = 10;
  std::string_view digits = body.substr(1);
  if (digits[0] == 'x' || digits[0] == 'X') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The number must use up every digit and fit 32 bits: "#12a" stops early and an overlong number
  // reports an error, so both are refused.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  auto c = static_cast<char32_t>(value);
  if (!velto_core::container::xml::is_xml_char(c) || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  return c;
}

// The five predefined entities and numeric references become characters.
// Anything else after "&" is copied as written and scanning goes on right
// after the "&", so a stray ampersand never hides the entity that follows
// it.  The text is later escaped again by the XML writer, which is why a
// reference left undecoded here would come out doubly escaped.
std::string unescape(std::string_view s) {
  // The output is never scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
  static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{{
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
  }};
  // Longer than any entity this decodes ("#x10FFFF" with leading zeros aside).
  constexpr std::size_t kLongestBody = 32;
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    // In "a & b &lt; c" the first "&" finds the semicolon of "&lt;", and the body " b &lt" matches
    // nothing. The "&" is copied and scanning resumes one byte later, where "lt" is found, giving
    // "a & b < c".
    std::size_t semi = s.find(';', amp + 1);
    bool done = false;
    if (semi != std::string_view::npos && semi - amp - 1 <= kLongestBody) {
      std::string_view body = s.substr(amp + 1, semi - amp - 1);
      for (const auto& [name, ch] : kNamed) {
        if (body == name) {
          out += ch;
          done = true;
          break;
        }
      }
      if (!done) {
        if (auto c = numeric_reference(body)) {
          unicode::append_utf8(out, *c);
          done = true;
        }
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

// Elements are not nested: <a><b>x</b></a> gives one element "a" whose text is "<b>x</b>". Text
// between elements is skipped. Broken input raises no error; whatever is unclosed runs to the end
// of the input.
std::vector<XmlElement> scan(std::string_view s) {
  std::vector<XmlElement> out;
  std::size_t p = 0;
  while (true) {
    p = s.find('<', p);
    if (p == std::string_view::npos) break;
    ++p;
    // Comments, declarations, processing instructions and stray closing tags are passed over up to
    // the next ">".
    if (p < s.size() && (s[p] == '!' || s[p] == '/' || s[p] == '?')) {
      std::size_t close = s.find('>', p);
      p = close == std::string_view::npos ? s.size() : close + 1;
      continue;
    }
    XmlElement e;
    e.name = take_name(s, p);
    bool has_content = false;
    // Reads attributes until the tag ends. Only a ">" without a "/" before it opens content; a "/"
    // or the end of the input leaves the text empty.
    while (true) {
      skip_space(s, p);
      if (p >= s.size()) break;
      if (s[p] == '/') {
        ++p;
        skip_space(s, p);
        if (p < s.size() && s[p] == '>') ++p;
        break;
      }
      if (s[p] == '>') {
        ++p;
        has_content = true;
        break;
      }
      std::string name = take_name(s, p);
      skip_space(s, p);
      std::string value;
      // The "=" and the quoted value are both optional; an attribute without a quoted value is
      // kept with an empty one.
      if (p < s.size() && s[p] == '=') {
        ++p;
        skip_space(s, p);
      }
      if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
        // The value ends at the same kind of quote that opened it, so an apostrophe may stand
        // inside double quotes.
        std::size_t close = s.find(s[p], p + 1);
        std::size_t end = close == std::string_view::npos ? s.size() : close;
        value = std::string(s.substr(p + 1, end - p - 1));
        p = close == std::string_view::npos ? s.size() : close + 1;
      }
      if (!name.empty()) {
        e.attributes.emplace_back(std::move(name), unescape(value));
      } else if (p < s.size()) {
        // A nameless attribute starts with "="; skipping one more character
        // also guarantees the loop advances.
        p += unicode::decode(s, p).length;
      }
    }
    if (has_content) {
      // The content runs to the first closing tag of exactly this name, or to the end of the
      // input. Trimming comes before unescaping, so a space written as "&#32;" at either edge
      // survives.
      std::string closing = "</" + e.name + ">";
      std::size_t end = s.find(closing, p);
      std::string_view content =
          s.substr(p, (end == std::string_view::npos ? s.size() : end) - p);
      e.text = unescape(trim(content));
      p = end == std::string_view::npos ? s.size() : end + closing.size();
    }
    // A nameless element, as from "< ", is still scanned to move past it, but is not reported.
    if (!e.name.empty()) out.push_back(std::move(e));
  }
  return out;
}

// The first attribute of that name wins, and the prefix is compared as plain text. The pointer
// refers into `e`.
const std::string* attribute(const XmlElement& e, std::string_view name) {
  for (const auto& [n, v] : e.attributes)
    if (n == name) return &v;
  return nullptr;
}

std::optional<std::string> non_empty_attribute(const XmlElement& e, std::string_view name) {
  const auto* v = attribute(e, name);
  if (v == nullptr || v->empty()) return std::nullopt;
  return *v;
}

// Relies on the caller to skip elements with empty text, which keeps `name_text` non-empty. No
// default role is set here, unlike for creators from the document metadata.
Creator creator_from_element(const XmlElement& e) {
  Creator c;
  c.name.push_back(ast::Str{e.text});
  c.name_text = e.text;
  c.role = non_empty_attribute(e, "opf:role");
  c.file_as = non_empty_attribute(e, "opf:file-as");
  return c;
}

ast::Inlines one_str(const std::string& text) {
  ast::Inlines out;
  out.push_back(ast::Str{text});
  return out;
}

}  // namespace

// Values from the XML win over those already in the record, and fields it does not mention are
// kept. For a single value such as the title, the last element counts. Repeatable ones are
// collected first and then replace the old list as a whole: two dc:creator elements replace all
// former creators instead of joining them.
void BookMeta::apply_metadata_xml(std::string_view xml) {
  std::vector<Identifier> new_identifiers;
  std::vector<Creator> new_creators;
  std::vector<Creator> new_contributors;
  std::vector<std::string> new_subjects;
  for (auto& e : scan(xml)) {
    static constexpr std::array<std::string_view, 10> kDublinCore{
        "dc:title",   "dc:rights",      "dc:date",    "dc:language",   "dc:publisher",
        "dc:description", "dc:subject", "dc:identifier", "dc:creator", "dc:contributor"};
    bool recognised = false;
    for (auto name : kDublinCore) recognised = recognised || e.name == name;
    // Other elements are added to `extra_meta` even with empty text, since an element like <meta
    // name="a" content="b"/> carries its data in the attributes.
    if (!recognised) {
      extra_meta.push_back(ExtraMeta{std::move(e.name), std::move(e.attributes), std::move(e.text)});
      continue;
    }
    // An empty Dublin Core element does not erase the value already there.
    if (e.text.empty()) continue;
    if (e.name == "dc:title") {
      title = one_str(e.text);
      title_text = e.text;
    } else if (e.name == "dc:rights") {
      rights = one_str(e.text);
      rights_text = e.text;
    } else if (e.name == "dc:date") {
      date = e.text;
    } else if (e.name == "dc:language") {
      language = e.text;
    } else if (e.name == "dc:publisher") {
      publisher = e.text;
    } else if (e.name == "dc:description") {
      description = e.text;
    } else if (e.name == "dc:subject") {
      new_subjects.push_back(e.text);
    } else if (e.name == "dc:identifier") {
      Identifier id{e.text, std::nullopt};
      if (const auto* scheme = attribute(e, "opf:scheme")) id.scheme = *scheme;
      new_identifiers.push_back(std::move(id));
    } else if (e.name == "dc:creator") {
      new_creators.push_back(creator_from_element(e));
    } else {
      // Only dc:contributor is left at this point. A name added to `kDublinCore` needs a branch of
      // its own above, or it would be stored as a contributor.
      new_contributors.push_back(creator_from_element(e));
    }
  }
  // The old list gives way only to a non-empty one, so an identifier that was present before the
  // merge is not lost without a replacement.
  if (!new_identifiers.empty()) identifiers = std::move(new_identifiers);
  if (!new_creators.empty()) creators = std::move(new_creators);
  if (!new_contributors.empty()) contributors = std::move(new_contributors);
  if (!new_subjects.empty()) subjects = std::move(new_subjects);
}

}  // namespace velto_writers::epub::metadata
