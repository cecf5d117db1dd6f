/*
 * Builds a tolerant element tree from DocBook text in two stages. The first works on plain text:
 * entities declared in the DOCTYPE are collected, resolved against one another and substituted, so
 * markup inside an entity value is later read as real markup. The second walks the result once
 * with a stack of open elements, decoding character references as it stores text and attribute
 * values. Malformed input never raises an error; it is kept literally, skipped, or ends the walk
 * early. Repeated forward searches share a cached answer, and expansion is bounded by a byte
 * budget, so hostile or broken text stays affordable.
 */
#include "velto-readers/src/docbook/tree.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/tabs.hpp"

namespace velto_readers::docbook {

namespace {

namespace unicode = velto_ast::unicode;

// No named character reference is longer than this, so a longer candidate
// is never looked up.
constexpr std::size_t kLongestNamedReference = 32;
// Reaching the limit is no error: references still unresolved after the last pass stay in the
// values as written.
constexpr int kResolutionPasses = 8;

// The next position at or after `from` of a character in `set`; positions
// asked for never decrease, and the last answer is reused while it lies
// ahead, so a run of failed searches costs one scan of the text.
class NextOf {
 public:
  NextOf(std::string_view text, std::string_view set) : text_(text), set_(set) {}

  std::size_t find(std::size_t from) {
    // The cached answer holds only if no match can lie between `from` and it, hence the check
    // against the start of the last search. After a search from 10 that found 40, asking from 25
    // returns 40 at once, while asking from 41 or from 5 scans again. A cached npos holds for
    // every later start.
    if (searched_ && from >= searched_from_ && (found_ == std::string_view::npos || found_ >= from)) {
      return found_;
    }
    searched_ = true;
    searched_from_ = from;
    found_ = text_.find_first_of(set_, from);
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view set_;
  bool searched_ = false;
  std::size_t searched_from_ = 0;
  std::size_t found_ = std::string_view::npos;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of a DOCTYPE whose "<" is at `lt`: just after its ">", or npos.
std::size_t doctype_end(std::string_view text, std::size_t lt) {
  // True between "[" and "]", where a ">" ends a single declaration and not the DOCTYPE.
  bool subset = false;
  std::size_t i = lt + 2;
  while (i < text.size()) {
    char c = text[i];
    // Quoted literals are jumped over whole, so a bracket or ">" inside one changes nothing. An
    // unclosed quote means no end can be found.
    if (c == '"' || c == '\'') {
      std::size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 1;
      continue;
    }
    if (c == '[') subset = true;
    if (c == ']') subset = false;
    if (c == '>' && !subset) return i + 1;
    ++i;
  }
  return std::string_view::npos;
}

// Reads all of `s` as digits and gives nothing for an empty string, a foreign character or a value
// above 32 bits. One leading "+" is accepted. With `hex`, "1F" gives 1 * 16 + 15 = 31.
std::optional<std::uint32_t> parse_number(std::string_view s, bool hex) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so `value` is at most 0xFFFFFFFF before the next multiplication
    // and the 64-bit arithmetic cannot wrap, however many digits follow.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// "xlink:href" gives "href", and a name without a colon is returned whole. The result views the
// caller's characters and lives only as long as they do.
std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The prefix is ignored, so of "xml:id" and "id" on one element the one written first wins. The
// view points into this element's attribute list and must not outlive a change to it.
std::optional<std::string_view> Element::attr(std::string_view local) const {
  for (const auto& [name, value] : attributes) {
    if (local_name(name) == local) return value;
  }
  return std::nullopt;
}

std::optional<std::string> Element::attribute(std::string_view local) const {
  auto value = attr(local);
  if (!value) return std::nullopt;
  return std::string(*value);
}

const Element* Element::child(std::string_view local) const {
  for (const Node& n : children) {
    if (const auto* e = std::get_if<Element>(&n); e != nullptr && local_name(e->name) == local) return e;
  }
  return nullptr;
}

std::vector<const Element*> Element::elements() const {
  std::vector<const Element*> out;
  for (const Node& n : children) {
    if (const auto* e = std::get_if<Element>(&n)) out.push_back(e);
  }
  return out;
}

// Walks depth first with its own stack in place of recursion. Each entry remembers which child
// comes next, so a parent resumes after its nested element and the text comes out in document
// order.
std::string Element::text() const {
  std::string out;
  // (element, next child) pairs.
  std::vector<std::pair<const Element*, std::size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [e, next] = stack.back();
    if (next == e->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before the push below, which may reallocate the stack and leave `e`
    // and `next` dangling. `n` refers into the tree and stays valid.
    const Node& n = e->children[next++];
    if (const auto* t = std::get_if<std::string>(&n)) {
      out += *t;
    } else {
      stack.emplace_back(&std::get<Element>(n), 0);
    }
  }
  return out;
}

EntityTable declared_entities(std::string_view text) {
  EntityTable table;
  if (text.size() <= 8) return table;
  std::size_t lt = text.find("<!DOCTYPE");
  if (lt == std::string_view::npos) return table;
  std::size_t end = doctype_end(text, lt);
  // An unterminated DOCTYPE is taken to run to the end of the text, so its declarations still
  // count.
  if (end == std::string_view::npos) end = text.size();
  std::size_t open = text.find('[', lt);
  if (open == std::string_view::npos || open >= end) return table;
  // The last "]" before the end closes the subset, so one inside an entity value does not cut it
  // short.
  std::size_t close = text.rfind(']', end - 1);
  if (close == std::string_view::npos || close <= open) return table;
  std::string_view subset = text.substr(open + 1, close - open - 1);

  NextOf name_end(subset, " \t\n\f\r>");
  NextOf next_double(subset, "\"");
  NextOf next_single(subset, "'");
  std::size_t i = 0;
  while (i + 8 <= subset.size()) {
    std::size_t at = subset.find("<!ENTITY", i);
    if (at == std::string_view::npos) break;
    std::size_t p = at + 8;
    while (p < subset.size() && is_space(subset[p])) ++p;
    std::size_t name_stop = name_end.find(p);
    if (name_stop == std::string_view::npos) name_stop = subset.size();
    std::string_view name = subset.substr(p, name_stop - p);
    p = name_stop;
    while (p < subset.size() && is_space(subset[p])) ++p;
    // A declaration that is given up resumes the search just after its keyword, so a following one
    // is still found.
    i = at + 8;
    // Only a quoted value directly after the name is taken. In `<!ENTITY % x "y">` the name reads
    // as "%" and "x" follows, and in `<!ENTITY x SYSTEM "y">` the keyword follows, so both are
    // passed over.
    if (p >= subset.size() || (subset[p] != '"' && subset[p] != '\'')) continue;
    std::size_t value_end = (subset[p] == '"' ? next_double : next_single).find(p + 1);
    if (value_end == std::string_view::npos) continue;
    // Names already known as character references keep their standard meaning. For a name declared
    // twice the first declaration stays, since emplace does not overwrite.
    if (!name.empty() && !entities::lookup_named(name)) {
      table.emplace(std::string(name), std::string(subset.substr(p + 1, value_end - p - 1)));
    }
    i = value_end + 1;
  }
  return table;
}

void resolve_entities(EntityTable& table) {
  for (int pass = 0; pass < kResolutionPasses; ++pass) {
    // Every value is expanded from this snapshot, so the outcome of a pass does not depend on map
    // order. With a = "&b;", b = "&c;" and c = "x", the first pass gives a = "&c;" and b = "x",
    // the second a = "x", and the third changes nothing and stops.
    const EntityTable copy = table;
    std::uint64_t budget = kEntityBudget;
    bool changed = false;
    for (auto& [name, value] : table) {
      // The pass limit also ends self-reference: a = "x&a;" doubles its run of x each pass, to 256
      // after eight. The budget, shared by all values of a pass, holds back faster growth.
      std::string next = substitute_entities(value, copy, budget);
      if (next != value) {
        value = std::move(next);
        changed = true;
      }
    }
    if (!changed) break;
  }
}

std::string substitute_entities(std::string_view text, const EntityTable& table, std::uint64_t& budget) {
  if (table.empty() || text.find('&') == std::string_view::npos) return std::string(text);
  // A candidate longer than the longest declared name cannot match, so it is rejected without a
  // lookup.
  std::size_t longest = 0;
  for (const auto& [name, value] : table) longest = std::max(longest, name.size());
  NextOf semicolon(text, ";");
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = text.find_first_of("&<", i);
    if (at == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, at - i));
    if (text[at] == '<') {
      // A "<" that opens neither a comment nor CDATA is copied alone and scanning goes on inside
      // the tag, so references in attribute values are replaced too.
      std::size_t skip_to = at + 1;
      if (text.substr(at, 4) == "<!--") {
        std::size_t close = text.find("-->", at + 4);
        skip_to = close == std::string_view::npos ? text.size() : close + 3;
      } else if (text.substr(at, 9) == "<![CDATA[") {
        std::size_t close = text.find("]]>", at + 9);
        skip_to = close == std::string_view::npos ? text.size() : close + 3;
      }
      out.append(text.substr(at, skip_to - at));
      i = skip_to;
      continue;
    }
    std::size_t semi = semicolon.find(at + 1);
    if (semi != std::string_view::npos && semi - at - 1 <= longest) {
      auto found = table.find(text.substr(at + 1, semi - at - 1));
      // A replacement that no longer fits the budget leaves its reference as written; a shorter
      // one later may still fit. Inserted text is not scanned again here, which is why the table
      // is resolved beforehand.
      if (found != table.end() && budget >= found->second.size()) {
        budget -= found->second.size();
        out += found->second;
        i = semi + 1;
        continue;
      }
    }
    // Only the "&" is consumed, so a reference starting before the semicolon just found is still
    // seen: in "&x &a;" the second one is replaced.
    out += '&';
    i = at + 1;
  }
  return out;
}

// Whatever is not a known reference stays literal, starting with its "&". Output is not decoded
// again, so "&amp;lt;" gives "&lt;" and not "<".
std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  NextOf semicolon(text, ";");
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = text.find('&', i);
    if (at == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, at - i));
    i = at + 1;
    std::size_t semi = semicolon.find(at + 1);
    if (semi == std::string_view::npos) {
      out += '&';
      continue;
    }
    std::string_view body = text.substr(at + 1, semi - at - 1);
    if (body.empty() || body.front() != '#') {
      auto named = body.size() <= kLongestNamedReference ? entities::lookup_named(body) : std::nullopt;
      if (!named) {
        out += '&';
        continue;
      }
      out += *named;
      i = semi + 1;
      continue;
    }
    body.remove_prefix(1);
    bool hex = !body.empty() && (body.front() == 'x' || body.front() == 'X');
    if (hex) body.remove_prefix(1);
    auto number = parse_number(body, hex);
    if (!number) {
      out += '&';
      continue;
    }
    char32_t c = *number;
    // Zero, surrogates and values past the last code point become U+FFFD. Numbers beyond 32 bits
    // never get here: parse_number refuses them and the reference stays literal.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    unicode::append_utf8(out, c);
    i = semi + 1;
  }
  return out;
}

namespace {

// Holds the open elements by value, the nameless root at the bottom. An element joins its parent's
// children only when it closes, so until then its content is reachable through the stack alone.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) { stack_.emplace_back(); }

  Element run() {
    while (pos_ < text_.size() && step()) {
    }
    while (stack_.size() > 1) close_top();
    return std::move(stack_.front());
  }

 private:
  Element& top() { return stack_.back(); }

  void close_top() {
    // The element is moved out before the pop, after which `top()` is its parent. The stack must
    // hold at least two entries, or the root itself would be popped.
    Element done = std::move(stack_.back());
    stack_.pop_back();
    top().children.emplace_back(std::move(done));
  }

  // Returns false when tokenizing ends here.
  bool step() {
    std::string_view rest = text_.substr(pos_);
    if (rest.front() != '<') {
      std::size_t end = text_.find('<', pos_);
      if (end == std::string_view::npos) end = text_.size();
      top().children.emplace_back(decode_entities(text_.substr(pos_, end - pos_)));
      pos_ = end;
      return true;
    }
    // Comments, CDATA and DOCTYPE must be tested before the general "<!" case, which would stop at
    // the first ">" inside them.
    if (rest.starts_with("<!--")) {
      std::size_t close = text_.find("-->", pos_ + 4);
      if (close == std::string_view::npos) return false;
      pos_ = close + 3;
      return true;
    }
    if (rest.starts_with("<![CDATA[")) {
      std::size_t close = text_.find("]]>", pos_ + 9);
      // Unclosed CDATA keeps the rest of the text, whereas an unclosed comment or declaration ends
      // tokenizing and drops it. The content is stored undecoded.
      std::size_t end = close == std::string_view::npos ? text_.size() : close;
      top().children.emplace_back(std::string(text_.substr(pos_ + 9, end - pos_ - 9)));
      pos_ = close == std::string_view::npos ? text_.size() : close + 3;
      return true;
    }
    if (rest.starts_with("<!DOCTYPE")) {
      std::size_t end = doctype_end(text_, pos_);
      if (end == std::string_view::npos) return false;
      pos_ = end;
      return true;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      std::size_t close = text_.find('>', pos_ + 2);
      if (close == std::string_view::npos) return false;
      pos_ = close + 1;
      return true;
    }
    if (rest.starts_with("</")) {
      std::size_t close = text_.find('>', pos_ + 2);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
      // The name in an end tag is not compared: it closes the innermost open element, and with
      // only the root open it is ignored.
      if (stack_.size() >= 2) close_top();
      return true;
    }
    start_tag();
    return true;
  }

  static bool name_stop(char c) { return is_space(c) || c == '/' || c == '>'; }

  void start_tag() {
    Element e;
    std::size_t p = pos_ + 1;
    std::size_t start = p;
    while (p < text_.size() && !name_stop(text_[p])) ++p;
    e.name = std::string(text_.substr(start, p - start));
    bool self_closing = false;
    while (true) {
      while (p < text_.size() && is_space(text_[p])) ++p;
      if (p >= text_.size()) break;
      char c = text_[p];
      if (c == '/') {
        self_closing = true;
        ++p;
        continue;
      }
      if (c == '>') {
        ++p;
        break;
      }
      // A stray "=" gives an empty name, but the code below steps over it, so every round advances
      // and the loop ends.
      std::size_t name_start = p;
      while (p < text_.size() && !name_stop(text_[p]) && text_[p] != '=') ++p;
      std::string name(text_.substr(name_start, p - name_start));
      std::string value;
      while (p < text_.size() && is_space(text_[p])) ++p;
      if (p < text_.size() && text_[p] == '=') {
        ++p;
        while (p < text_.size() && is_space(text_[p])) ++p;
        if (p < text_.size() && (text_[p] == '"' || text_[p] == '\'')) {
          std::size_t close = text_.find(text_[p], p + 1);
          std::size_t end = close == std::string_view::npos ? text_.size() : close;
          value = decode_entities(text_.substr(p + 1, end - p - 1));
          p = close == std::string_view::npos ? text_.size() : close + 1;
        }
      }
      if (!name.empty()) e.attributes.emplace_back(std::move(name), std::move(value));
    }
    pos_ = p;
    // With the root and 511 elements open, a further element is stored as already closed and what
    // follows goes to the innermost open one. This bounds the depth of the tree, and with it the
    // recursion needed to destroy it.
    if (self_closing || stack_.size() > kMaxOpenElements) {
      top().children.emplace_back(std::move(e));
    } else {
      stack_.push_back(std::move(e));
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Element> stack_;
};

}  // namespace

Element parse_document(std::string_view input, std::size_t tab_width) {
  std::string text;
  if (tab_width != 0 && input.find('\t') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      std::size_t lf = input.find('\n', start);
      // Lines are expanded one at a time and the line feed is put back between them, so each call
      // sees a single line.
      std::string_view piece = input.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
      text += tabs::expand_tabs(piece, tab_width);
      if (lf == std::string_view::npos) break;
      text += '\n';
      start = lf + 1;
    }
  } else {
    text = std::string(input);
  }
  EntityTable table = declared_entities(text);
  resolve_entities(table);
  // The document gets a budget of its own, apart from those spent while resolving the table.
  std::uint64_t budget = kEntityBudget;
  text = substitute_entities(text, table, budget);
  // The view and the tokenizer refer to the local `text`; the returned tree owns copies of its
  // strings, so it may outlive both.
  std::string_view view = text;
  if (view.size() > 2 && view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  return Tokenizer(view).run();
}

}  // namespace velto_readers::docbook
