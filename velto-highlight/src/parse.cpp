/*
 * Turns the XML text of a syntax definition into a Grammar. Entities declared in the document type
 * are first replaced in the raw text, then XmlReader's events are gathered into a tree of Nodes,
 * and last the tree is read into contexts, rules, keyword lists and settings. Built-in references
 * such as "&lt;" wait until unescape_xml runs on single values, so an escaped "<" is not taken for
 * markup. Broken XML, runaway expansion, too deep nesting and the lack of a language element give
 * a ParseError. Past that point unknown elements are skipped and unusable values fall back to a
 * default.
 */
#include "velto-highlight/src/parse.hpp"

#include <charconv>
#include <variant>

#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::parse {
namespace {

using grammar::ContextSwitch;
using grammar::ContextTarget;
using grammar::Grammar;
using grammar::Rule;
namespace m = grammar::matcher;

// The whitespace set is fixed here, so trimming and name scanning do not depend on the locale.
constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  // b exists, so the search from the back succeeds too. For " ab " b is 1 and the last hit is 2,
  // which gives a length of 2.
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

bool is_space(char c) { return kSpace.find(c) != std::string_view::npos; }

// ---------------------------------------------------------------------------
// Entities declared in the document type: collected textually and substituted
// before the XML is read, since the XML reader expands none itself.

std::map<std::string, std::string, std::less<>> collect_entities(std::string_view text) {
  std::map<std::string, std::string, std::less<>> entities;
  constexpr std::string_view kDecl = "<!ENTITY";
  // The search resumes one byte after the start of a declaration, not after its end, so one that
  // is passed over below cannot hide the next.
  for (std::size_t at = text.find(kDecl); at != std::string_view::npos;
       at = text.find(kDecl, at + 1)) {
    std::size_t p = at + kDecl.size();
    while (p < text.size() && is_space(text[p])) ++p;
    std::size_t name_start = p;
    while (p < text.size() && !is_space(text[p])) ++p;
    std::string_view name = text.substr(name_start, p - name_start);
    while (p < text.size() && is_space(text[p])) ++p;
    // Only a name followed directly by a quoted value counts. In "<!ENTITY % x 'v'>" the name read
    // is "%" and the next character is x, so parameter entities are passed over, as are external
    // ones with SYSTEM or PUBLIC.
    if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) continue;
    std::size_t close = text.find(text[p], p + 1);
    if (close == std::string_view::npos) continue;
    entities.insert_or_assign(std::string(name), std::string(text.substr(p + 1, close - p - 1)));
  }
  return entities;
}

// Replaced asks for another pass, Unchanged means the text has settled, and TooLarge ends the
// parse with an error.
enum class Pass { Replaced, Unchanged, TooLarge };

// One pass over `text`, into `out`; stops once `out` would exceed `limit`.
Pass substitute_once(const std::map<std::string, std::string, std::less<>>& entities,
                     std::string_view text, std::string& out, std::size_t limit) {
  bool replaced = false;
  out.clear();
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t amp = text.find('&', p);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(p, amp - p));
    std::size_t semi = text.find(';', amp + 1);
    if (semi != std::string_view::npos) {
      // The map's std::less<> lets it be searched with a view, without building a string for each
      // reference. Names that were not declared, normally "lt" and "amp" among them, are not found
      // and stay for unescape_xml.
      auto it = entities.find(text.substr(amp + 1, semi - amp - 1));
      if (it != entities.end()) {
        // Checked before the copy, so an oversized value is never appended.
        if (out.size() + it->second.size() > limit) return Pass::TooLarge;
        out += it->second;
        // Scanning goes on after the reference, not inside the inserted value; references within
        // the value are left to the next pass.
        p = semi + 1;
        replaced = true;
        continue;
      }
    }
    out += '&';
    // Steps over the ampersand alone rather than up to the semicolon. In "a & b &x;" the first
    // candidate name is " b &x", which is unknown, and the next search still finds "&x;".
    p = amp + 1;
  }
  out.append(text.substr(p));
  return replaced ? Pass::Replaced : Pass::Unchanged;
}

// Values may use other entities, hence repeated passes; the pass bound stops
// a self-referencing entity, the size bound nested entities that multiply
// the text (each pass may multiply it again).
constexpr int kEntityPasses = 16;
constexpr std::size_t kExpansionFactor = 16;
// The fixed part lets a small file use large entities: a text of 100,000 bytes may grow to 16 *
// 100,000 + 1,048,576 = 2,648,576 bytes.
constexpr std::size_t kExpansionSlack = std::size_t{1} << 20;

std::expected<std::string, ParseError> substitute_entities(std::string_view text) {
  // The values are collected once from the original text, while each pass rewrites the whole text,
  // declarations included.
  auto entities = collect_entities(text);
  std::string current(text);
  if (entities.empty()) return current;
  std::size_t limit = text.size() * kExpansionFactor + kExpansionSlack;
  std::string next;
  // Running out of passes is no error. With a declared as "&a;" each pass replaces the reference
  // by itself, and after the last one the text is returned with it still in place.
  for (int pass = 0; pass < kEntityPasses; ++pass) {
    Pass result = substitute_once(entities, current, next, limit);
    if (result == Pass::TooLarge) {
      return std::unexpected(
          ParseError{"entity expansion exceeds " + std::to_string(limit) + " bytes"});
    }
    if (result == Pass::Unchanged) break;
    // Makes the finished pass the input of the next and hands its old buffer over for reuse. After
    // an Unchanged pass both hold the same text, so leaving the loop without a swap loses nothing.
    std::swap(current, next);
  }
  return current;
}

// ---------------------------------------------------------------------------
// The streaming XML reader: reports tags, text and CDATA in document order,
// expands no references and rejects an end tag that does not match.

struct EndTag {
  std::string name;
};
struct Text {
  // A view into the reader's text with its references still undecoded; read_tree decodes them.
  std::string_view raw;
};
struct CData {
  // Also a view, but to be taken literally: "&lt;" in here is four characters.
  std::string_view text;
};
struct EndOfInput {};

using Event = std::variant<StartTag, EndTag, Text, CData, EndOfInput>;

// Set `text`, then call next() until it gives EndOfInput or an error. Text and CData events point
// into `text`, which must outlive them.
struct XmlReader {
  std::string_view text;
  std::size_t pos = 0;
  std::vector<std::string> open;  // names of the open elements
  // Set along with the StartTag of an element such as "<a/>". No EndTag follows and the name is
  // not put on `open`, so the caller must close the element itself and clear the flag.
  bool pending_empty_end = false;

  static std::string at_offset(std::size_t offset) {
    return " at byte " + std::to_string(offset);
  }

  std::expected<Event, ParseError> fail(std::string what, std::size_t offset) const {
    return std::unexpected(ParseError{what + at_offset(offset)});
  }

  static bool ends_name(char c) {
    // "=" splits a name from its value, "/" keeps "<a/>" from reading as a longer name, and "<"
    // lets a tag that was never closed be noticed.
    return is_space(c) || c == '/' || c == '>' || c == '=' || c == '<';
  }

  // May return an empty name without moving `pos`; a caller that loops has to advance by itself in
  // that case.
  std::string_view read_name() {
    std::size_t start = pos;
    while (pos < text.size() && !ends_name(text[pos])) ++pos;
    return text.substr(start, pos - start);
  }

  void skip_space() {
    while (pos < text.size() && is_space(text[pos])) ++pos;
  }

  // Skips to `terminator`; false when the text ends first.
  bool skip_past(std::string_view terminator) {
    std::size_t at = text.find(terminator, pos);
    // On failure `pos` stays where it was.
    if (at == std::string_view::npos) return false;
    pos = at + terminator.size();
    return true;
  }

  // A document type declaration may hold an internal subset in brackets,
  // with quoted values that contain ">".
  bool skip_doctype() {
    // In "<!DOCTYPE x [<!ENTITY a 'p>q'>]>" the bracket raises depth to 1, the quoted value is
    // jumped over as a whole, the ">" that ends the entity is ignored at depth 1, "]" brings depth
    // back to 0 and the last ">" ends the declaration.
    int depth = 0;
    while (pos < text.size()) {
      char c = text[pos++];
      if (c == '"' || c == '\'') {
        std::size_t close = text.find(c, pos);
        if (close == std::string_view::npos) return false;
        pos = close + 1;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        // A stray "]" must not take depth below zero, or no later ">" would be seen at depth 0 and
        // the rest of the text would be swallowed.
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        return true;
      }
    }
    return false;
  }

  std::expected<Event, ParseError> next() {
    while (true) {
      // Given even while elements are still open; read_tree decides what becomes of those.
      if (pos >= text.size()) return EndOfInput{};
      if (text[pos] != '<') {
        std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) lt = text.size();
        std::string_view raw = text.substr(pos, lt - pos);
        pos = lt;
        return Text{raw};
      }
      std::size_t start = pos;
      std::string_view rest = text.substr(pos);
      // Comments and CDATA also begin with "<!", so both are tested before the general
      // declaration. Otherwise a ">" inside them could end them early.
      if (rest.starts_with("<!--")) {
        // Moving past the opening first keeps its own dashes from counting as part of the
        // terminator, as they would in "<!-->".
        pos += 4;
        if (!skip_past("-->")) return fail("unterminated comment", start);
        // Text before and after a comment arrives as two Text events, which read_tree joins again
        // by appending.
        continue;
      }
      if (rest.starts_with("<![CDATA[")) {
        pos += 9;
        std::size_t close = text.find("]]>", pos);
        if (close == std::string_view::npos) return fail("unterminated CDATA section", start);
        std::string_view body = text.substr(pos, close - pos);
        pos = close + 3;
        return CData{body};
      }
      if (rest.starts_with("<?")) {
        pos += 2;
        if (!skip_past("?>")) return fail("unterminated processing instruction", start);
        continue;
      }
      if (rest.starts_with("<!")) {
        pos += 2;
        if (!skip_doctype()) return fail("unterminated declaration", start);
        continue;
      }
      if (rest.starts_with("</")) {
        pos += 2;
        std::string name(read_name());
        skip_space();
        if (pos >= text.size() || text[pos] != '>') return fail("malformed end tag", start);
        ++pos;
        // With nothing open there is no name to compare, so a surplus end tag is reported like any
        // other and read_tree ignores it.
        if (!open.empty()) {
          if (open.back() != name) {
            return fail("mismatched end tag: expected </" + open.back() + ">, found </" + name +
                            ">",
                        start);
          }
          open.pop_back();
        }
        return EndTag{std::move(name)};
      }
      return read_start_tag(start);
    }
  }

  std::expected<Event, ParseError> read_start_tag(std::size_t start) {
    ++pos;
    StartTag tag;
    tag.name = std::string(read_name());
    if (tag.name.empty()) return fail("malformed tag", start);
    while (true) {
      skip_space();
      if (pos >= text.size()) return fail("unterminated tag <" + tag.name + ">", start);
      char c = text[pos];
      if (c == '>') {
        ++pos;
        // Only elements that await an end tag are recorded. This keeps `open` in step with
        // read_tree's stack, which holds the same elements above its root.
        open.push_back(tag.name);
        return tag;
      }
      if (c == '/') {
        if (pos + 1 < text.size() && text[pos + 1] == '>') {
          pos += 2;
          pending_empty_end = true;
          return tag;
        }
        ++pos;  // a stray slash is not an attribute
        continue;
      }
      // A new "<" before the closing ">" ends the parse here; read_attribute would otherwise find
      // an empty name and step over it.
      if (c == '<') return fail("unterminated tag <" + tag.name + ">", start);
      // Whitespace, ">", "/" and "<" have been dealt with, so read_attribute either reads a name
      // or stands on "=". It moves `pos` in both cases, so the loop ends.
      tag.attributes.push_back(read_attribute());
    }
  }

  // name="value" or name='value'; anything else is kept as a malformed
  // attribute so that its element still reads.
  StartTag::Attribute read_attribute() {
    StartTag::Attribute attribute;
    attribute.name = std::string(read_name());
    if (attribute.name.empty()) {
      ++pos;  // a lone "=": skip it
      attribute.malformed = true;
      return attribute;
    }
    skip_space();
    // A bare name with no value. `pos` already stands on whatever comes next, which the tag loop
    // handles.
    if (pos >= text.size() || text[pos] != '=') {
      attribute.malformed = true;
      return attribute;
    }
    ++pos;
    skip_space();
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
      std::size_t close = text.find(text[pos], pos + 1);
      // If the quote is never closed, control falls through to the skipping loop below, as it does
      // for a value without quotes.
      if (close != std::string_view::npos) {
        attribute.raw_value = std::string(text.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        return attribute;
      }
    }
    while (pos < text.size() && !is_space(text[pos]) && text[pos] != '>' && text[pos] != '<') {
      // A slash stops the skipping only directly before ">". "a=x/y" is passed over as one value,
      // while "<b a=x/>" still closes as an empty element.
      if (text[pos] == '/' && pos + 1 < text.size() && text[pos + 1] == '>') break;
      ++pos;
    }
    attribute.malformed = true;
    return attribute;
  }
};

// ---------------------------------------------------------------------------
// The element tree.

// Rule elements nest; the bound keeps the recursive rule builder's stack
// small on a hostile definition.
constexpr std::size_t kMaxDepth = 256;

// Builds the tree with an explicit stack whose back is the innermost open element. An element is
// attached to its parent only once it is complete, so siblings keep document order.
std::expected<Node, ParseError> read_tree(std::string_view text) {
  XmlReader reader;
  reader.text = text;
  std::vector<Node> stack(1);  // the nameless root
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (std::holds_alternative<EndOfInput>(*event)) break;
    if (auto* tag = std::get_if<StartTag>(&*event)) {
      Node node = element_from_start(*tag);
      if (reader.pending_empty_end) {
        reader.pending_empty_end = false;
        // An empty element is complete at once. It never enters the stack, so the depth bound does
        // not apply to it.
        stack.back().children.push_back(std::move(node));
      } else {
        // The root takes one place, so 256 elements may be open at a time and opening another
        // fails.
        if (stack.size() > kMaxDepth) {
          return std::unexpected(ParseError{"elements nested too deeply" +
                                            XmlReader::at_offset(reader.pos)});
        }
        stack.push_back(std::move(node));
      }
    } else if (std::holds_alternative<EndTag>(*event)) {
      // The root must stay on the stack, so an end tag with nothing open changes nothing.
      if (stack.size() > 1) {
        Node done = std::move(stack.back());
        stack.pop_back();
        stack.back().children.push_back(std::move(done));
      }
    } else if (auto* piece = std::get_if<Text>(&*event)) {
      // Appended rather than assigned, because comments, CDATA sections and child elements split
      // the text of one element into several pieces.
      stack.back().text += utf8::to_valid(unescape_xml(piece->raw));
    } else if (auto* cdata = std::get_if<CData>(&*event)) {
      stack.back().text += utf8::to_valid(cdata->text);
    }
  }
  // Elements still open are never attached.
  stack.resize(1);
  return std::move(stack.front());
}

// ---------------------------------------------------------------------------
// Grammar building.

const Node* first_child(const Node& node, std::string_view name) {
  for (const Node& child : node.children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

// Null means the attribute is absent, which callers can thus tell from an empty value. The pointer
// refers into the node and lasts no longer than it.
const std::string* attr(const Node& node, std::string_view name) {
  auto it = node.attributes.find(std::string(name));
  return it == node.attributes.end() ? nullptr : &it->second;
}

std::string attr_or_empty(const Node& node, std::string_view name) {
  const std::string* value = attr(node, name);
  return value ? *value : std::string();
}

bool truthy_attr(const Node& node, std::string_view name) {
  const std::string* value = attr(node, name);
  return value && is_truthy(*value);
}

// An absent attribute gives a default switch. Where absence has to stay visible, as for
// lineEmptyContext, attr is used directly.
ContextSwitch switch_attr(const Node& node, std::string_view name) {
  const std::string* value = attr(node, name);
  return value ? ContextSwitch::parse(*value) : ContextSwitch{};
}

std::optional<char32_t> first_char_attr(const Node& node, std::string_view name) {
  const std::string* value = attr(node, name);
  return value ? utf8::first_char(*value) : std::nullopt;
}

// The whole text must be a number that fits, with no spaces around it; otherwise the priority is
// 0. "+7" gives 7 and "-3" gives -3, while "7x" and " 7" give 0.
std::int64_t parse_priority(const std::string* text) {
  if (!text) return 0;
  std::string_view s = *text;
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // std::from_chars takes no plus sign, so it was removed above; without this test "+-5" would
    // then read as -5.
    if (s.starts_with('-')) return 0;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return value;
}

std::optional<std::uint64_t> parse_column(const std::string* text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  if (s.starts_with('+')) s.remove_prefix(1);
  // Demands a digit after at most one plus sign, so "++5" and "-5" give no column. The rule itself
  // is kept, just without a column condition.
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Calls build_rule, which calls this again for nested rules; the depth bound in read_tree limits
// the recursion. Order is kept because the tokenizer tries rules in the order they are written.
std::vector<Rule> build_rules(const Node& parent) {
  std::vector<Rule> rules;
  for (const Node& child : parent.children) {
    if (auto rule = build_rule(child)) rules.push_back(std::move(*rule));
  }
  return rules;
}

// Gives nothing for an element name it does not know or a character rule without its characters.
// build_rule then drops the rule.
std::optional<grammar::Matcher> build_matcher(const Node& node, bool insensitive) {
  const std::string& name = node.name;
  auto text = [&](std::string_view key) { return attr_or_empty(node, key); };
  if (name == "DetectChar") {
    auto c = first_char_attr(node, "char");
    if (!c) return std::nullopt;
    return m::DetectChar{*c};
  }
  if (name == "Detect2Chars" || name == "RangeDetect") {
    auto c1 = first_char_attr(node, "char");
    auto c2 = first_char_attr(node, "char1");
    if (!c1 || !c2) return std::nullopt;
    if (name == "RangeDetect") return m::RangeDetect{*c1, *c2};
    return m::Detect2Chars{*c1, *c2};
  }
  if (name == "AnyChar") return m::AnyChar{text("String")};
  if (name == "StringDetect") return m::StringDetect{text("String"), insensitive};
  if (name == "WordDetect") return m::WordDetect{text("String"), insensitive};
  if (name == "RegExpr") {
    return m::RegExpr{text("String"), insensitive, truthy_attr(node, "minimal")};
  }
  // Holds the name of a list, not its words, so a list may grow through includes after the rule
  // was built.
  if (name == "keyword") return m::Keyword{text("String")};
  if (name == "Int") return m::Int{};
  if (name == "Float") return m::Float{};
  if (name == "HlCOct") return m::HlCOct{};
  if (name == "HlCHex") return m::HlCHex{};
  if (name == "HlCStringChar") return m::HlCStringChar{};
  if (name == "HlCChar") return m::HlCChar{};
  if (name == "DetectSpaces") return m::DetectSpaces{};
  if (name == "DetectIdentifier") return m::DetectIdentifier{};
  if (name == "LineContinue") return m::LineContinue{first_char_attr(node, "char").value_or(U'\\')};
  // The target stays a reference: it may name a context further down or in another grammar, and
  // the tokenizer resolves it on use.
  if (name == "IncludeRules") {
    return m::IncludeRules{ContextTarget::parse(text("context")),
                           truthy_attr(node, "includeAttrib")};
  }
  return std::nullopt;
}

grammar::Context build_context(const Node& node) {
  grammar::Context context;
  context.name = attr_or_empty(node, "name");
  context.attribute = attr_or_empty(node, "attribute");
  context.rules = build_rules(node);
  context.line_end_context = switch_attr(node, "lineEndContext");
  context.line_begin_context = switch_attr(node, "lineBeginContext");
  context.fallthrough_context = switch_attr(node, "fallthroughContext");
  // Stays unset when the attribute is absent. The tokenizer applies this switch on an empty line
  // only if it is set.
  if (const std::string* empty = attr(node, "lineEmptyContext")) {
    context.line_empty_context = ContextSwitch::parse(*empty);
  }
  // Naming a fallthroughContext is enough to turn falling through on. With the flag alone the
  // context is a stay, for which the tokenizer pops one frame.
  context.fallthrough =
      truthy_attr(node, "fallthrough") || !context.fallthrough_context.is_stay();
  context.dynamic = truthy_attr(node, "dynamic");
  return context;
}

void read_list(const Node& list, Grammar& g) {
  std::string list_name = attr_or_empty(list, "name");
  std::vector<std::string> words;
  for (const Node& child : list.children) {
    if (child.name == "item") {
      words.emplace_back(trim(child.text));
    } else if (child.name == "include") {
      ContextTarget target = ContextTarget::parse(trim(child.text));
      // Starts out as an include from this same grammar, so g.name must already be set;
      // parse_grammar fills it in before it reads the highlighting. An external target then
      // replaces the language.
      grammar::KeywordInclude include{list_name, g.name, {}};
      // List includes share the syntax of context targets, so what is called a context here is the
      // name of a list.
      if (auto* local = std::get_if<ContextTarget::Local>(&target.value)) {
        include.target = local->name;
      } else {
        auto& external = std::get<ContextTarget::External>(target.value);
        include.language = external.language;
        include.target = external.context.value_or("");
      }
      g.keyword_includes.push_back(std::move(include));
    }
  }
  // Comes last because it moves list_name, which each include above copied. A later list of the
  // same name replaces these words.
  g.lists.insert_or_assign(std::move(list_name), std::move(words));
}

// Lists may occur any number of times, whereas only the first itemDatas and the first contexts
// element are read.
void read_highlighting(const Node& highlighting, Grammar& g) {
  for (const Node& child : highlighting.children) {
    if (child.name == "list") read_list(child, g);
  }
  if (const Node* item_datas = first_child(highlighting, "itemDatas")) {
    for (const Node& item : item_datas->children) {
      if (item.name != "itemData") continue;
      g.item_data.insert_or_assign(attr_or_empty(item, "name"),
                                   token::from_default_style(attr_or_empty(item, "defStyleNum")));
    }
  }
  if (const Node* contexts = first_child(highlighting, "contexts")) {
    for (const Node& context : contexts->children) {
      // Position matters: frames refer to contexts by index, and a reference to another language
      // that names no context enters its context 0.
      if (context.name == "context") g.contexts.push_back(build_context(context));
    }
  }
}

void read_keyword_settings(const Node& language, grammar::KeywordSettings& settings) {
  const Node* general = first_child(language, "general");
  const Node* keywords = general ? first_child(*general, "keywords") : nullptr;
  // Without a keywords element the settings keep the defaults they came with.
  if (!keywords) return;
  // Case matters if the element is there but does not say. If it does say, a value that is_truthy
  // rejects, such as "yes", turns it off.
  settings.case_sensitive = true;
  if (const std::string* cs = attr(*keywords, "casesensitive")) {
    settings.case_sensitive = is_truthy(*cs);
  }
  settings.weak = attr_or_empty(*keywords, "weakDeliminator");
  settings.additional = attr_or_empty(*keywords, "additionalDeliminator");
}

std::vector<std::string> split_extensions(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    std::size_t semi = text.find(';');
    // When no semicolon is left, semi is npos and substr takes the whole rest. "*.c; *.h;" gives
    // "*.c" and "*.h"; the empty piece at the end is dropped.
    std::string_view piece = trim(text.substr(0, semi));
    if (!piece.empty()) out.emplace_back(piece);
    // Must come before the removal: npos + 1 wraps to 0, so nothing would be removed and the loop
    // would never end.
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return out;
}

// Appends the numeric reference `digits` (after "#") to `out`; false when it
// is not a reference.
bool decode_numeric(std::string_view digits, std::string& out) {
  // "65" and "x41" both give the letter A. On failure `out` is untouched, which lets unescape_xml
  // copy the reference as it stood.
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return false;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  // Values past the last code point and the surrogate range name no character that UTF-8 can
  // encode.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  utf8::append(out, value);
  return true;
}

}  // namespace

// Decodes in a single pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string unescape_xml(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t amp = text.find('&', p);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(p, amp - p));
    std::size_t semi = text.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      out += '&';
      p = amp + 1;
      continue;
    }
    std::string_view name = text.substr(amp + 1, semi - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      // decode_numeric appends the character itself when it succeeds. The branch runs only when it
      // fails or the name is unknown, and then "&foo;" is kept whole.
      out += '\'';
    } else if (!(name.starts_with('#') && decode_numeric(name.substr(1), out))) {
      out.append(text.substr(amp, semi + 1 - amp));
    }
    p = semi + 1;
  }
  out.append(text.substr(p));
  return out;
}

bool is_truthy(std::string_view text) {
  text = trim(text);
  // Just these spellings count, after trimming; "yes" and "tRUE" are false.
  return text == "true" || text == "True" || text == "TRUE" || text == "1";
}

Node element_from_start(const StartTag& tag) {
  Node node;
  node.name = tag.name;
  for (const auto& attribute : tag.attributes) {
    // A malformed attribute counts as absent, so a later well-formed one of the same name is still
    // taken.
    if (attribute.malformed) continue;
    // try_emplace keeps the first of repeated names.
    node.attributes.try_emplace(attribute.name, unescape_xml(utf8::to_valid(attribute.raw_value)));
  }
  return node;
}

std::optional<Rule> build_rule(const Node& node) {
  bool insensitive = truthy_attr(node, "insensitive");
  auto matcher = build_matcher(node, insensitive);
  // Returns before the children are built, so an unknown element takes everything nested in it
  // along.
  if (!matcher) return std::nullopt;
  Rule rule{.column = parse_column(attr(node, "column")),
            .children = build_rules(node),
            .attribute = std::nullopt,
            .context = switch_attr(node, "context"),
            .matcher = std::move(*matcher),
            .look_ahead = truthy_attr(node, "lookAhead"),
            .first_non_space = truthy_attr(node, "firstNonSpace"),
            .dynamic = truthy_attr(node, "dynamic"),
            .cache = {}};
  // Unset is kept apart from an empty name; try_rule is handed the attribute of the context as a
  // default.
  if (const std::string* a = attr(node, "attribute")) rule.attribute = *a;
  return rule;
}

std::expected<Grammar, ParseError> parse_grammar(std::string_view text) {
  auto substituted = substitute_entities(text);
  if (!substituted) return std::unexpected(substituted.error());
  auto root = read_tree(*substituted);
  if (!root) return std::unexpected(root.error());
  // Looked for only directly under the nameless root, so a language element nested deeper does not
  // count.
  const Node* language = first_child(*root, "language");
  if (!language) return std::unexpected(ParseError{"no language element"});

  Grammar g;
  g.name = attr_or_empty(*language, "name");
  g.section = attr_or_empty(*language, "section");
  g.extensions = split_extensions(attr_or_empty(*language, "extensions"));
  g.priority = parse_priority(attr(*language, "priority"));
  g.hidden = truthy_attr(*language, "hidden");
  // A definition without highlighting still parses. Its grammar has no contexts, and the tokenizer
  // then gives each line as Normal text.
  if (const Node* highlighting = first_child(*language, "highlighting")) {
    read_highlighting(*highlighting, g);
  }
  read_keyword_settings(*language, g.keywords);
  return g;
}

}  // namespace velto_highlight::parse
