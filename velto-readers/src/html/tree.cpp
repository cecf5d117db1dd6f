#include "velto-readers/src/html/tree.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/html/classify.hpp"

namespace velto_readers::html::tree {

namespace {

namespace unicode = velto_ast::unicode;
using namespace std::string_view_literals;

using classify::same_name;

bool in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return same_name(n, name); });
}

// Whether a new start tag `tag` closes an open element `top` implicitly.
bool closes(std::string_view tag, std::string_view top) {
  if (tag == "a") return top == "a";
  if (tag == "tr") return in(top, {"tr", "td", "th"});
  if (tag == "td" || tag == "th") return top == "td" || top == "th";
  if (tag == "thead" || tag == "tbody" || tag == "tfoot")
    return in(top, {"thead", "tbody", "tfoot", "tr", "td", "th"});
  if (tag == "option") return top == "option";
  return false;
}

bool is_heading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Start tags that end an open paragraph, as browsers read them.
bool closes_paragraph(std::string_view tag) {
  static constexpr std::string_view kNames[] = {
      "address", "article", "aside",  "blockquote", "center", "details", "dialog",  "dir",
      "div",     "dl",      "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
      "main",    "menu",    "nav",    "ol",         "p",      "search",  "section", "summary",
      "ul",      "pre",     "listing", "form",      "plaintext", "xmp",  "table",   "hr",
      "li",      "dd",      "dt"};
  static const std::unordered_set<std::string_view> kSet(std::begin(kNames), std::end(kNames));
  return is_heading(tag) || kSet.contains(tag);
}

// Elements that bound the search for an open element an implied end tag
// closes: a paragraph inside a table cell or a button is not closed by a
// block outside it.
bool bounds_scope(std::string_view name) {
  return in(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template",
                   "button", "svg", "math"});
}

// Elements a new list item or definition does not reach past to close an
// open one: another list, a table, a section of the page.
bool bounds_item(std::string_view name) {
  return bounds_scope(name) ||
         in(name, {"ul", "ol", "menu", "dl", "dir", "article", "aside", "blockquote", "body", "center",
                   "details", "fieldset", "figure", "footer", "form", "header", "main", "nav",
                   "section", "summary", "select", "iframe", "pre", "listing", "xmp"});
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    auto d = unicode::decode(s, b);
    if (!unicode::is_white_space(d.code_point)) break;
    b += d.length;
  }
  std::size_t e = s.size();
  while (e > b) {
    auto d = unicode::decode_before(s, e);
    if (!unicode::is_white_space(d.code_point)) break;
    e -= d.length;
  }
  return s.substr(b, e - b);
}

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

bool blank_anchor(const Element& e) {
  return std::all_of(e.children.begin(), e.children.end(), [](const Node& n) {
    if (std::holds_alternative<Comment>(n)) return true;
    auto* t = std::get_if<Text>(&n);
    return t && trim_white_space(t->text).empty();
  });
}

}  // namespace

// The builder's stack of open elements, with a count of open elements per
// name so that an end tag that matches nothing is known at once.  What it
// builds comes from the memory of the tree it fills.
class Builder final : public tokenize::TokenSink {
 public:
  explicit Builder(std::size_t expected) : tree_(expected), memory_(tree_.memory_.get()) { stack_.push_back(open({})); }

  void start(tokenize::StartTag tag) {
    const std::string& name = tag.name;
    if (name == "li") {
      close_open_item({"li"});
    } else if (name == "dd" || name == "dt") {
      close_open_item({"dd", "dt"});
    }
    if (is_open("p") && closes_paragraph(name)) close_to(in_scope("p"));
    if (is_heading(name) && stack_.size() > 1 && is_heading(stack_.back().name)) pop(false);
    while (stack_.size() > 1 && closes(name, stack_.back().name)) pop(false);
    Element e = open(keep(tag.name));
    e.attrs.reserve(tag.attrs.size());
    for (const auto& [k, v] : tag.attrs) e.attrs.emplace_back(keep(k), keep(v));
    if (tag.self_closing || is_void(e.name)) {
      e.closed = true;
      e.void_tag = !tag.self_closing;
      stack_.back().children.emplace_back(place(std::move(e)));
      return;
    }
    // Parts of tables, lists and definition lists may go a few levels past
    // the bound, so that content past it lands in a cell or an item, where
    // it is read, and not in a container that reads no text.
    if (stack_.size() > kMaxDepth &&
        stack_.size() > kMaxDepth + (in(e.name, {"tr", "td", "th", "thead", "tbody", "tfoot", "caption", "li",
                                                 "dt", "dd"})
                                         ? 8
                                         : 0)) {
      ++skipped_[tag.name];
      return;
    }
    ++open_[tag.name];
    stack_.push_back(std::move(e));
  }

  void end(std::string name) {
    if (is_void(name)) return;
    // The end tag of an element that the depth bound did not open.
    if (auto s = skipped_.empty() ? skipped_.end() : skipped_.find(name); s != skipped_.end() && s->second > 0) {
      --s->second;
      return;
    }
    // Any heading's end tag ends the open heading.
    if (is_heading(name) && !is_open(name)) {
      for (std::size_t i = stack_.size() - 1; i >= 1 && !bounds_scope(stack_[i].name); --i) {
        if (!is_heading(stack_[i].name)) continue;
        close_to(i);
        return;
      }
    }
    auto o = open_.find(name);
    if (o == open_.end() || o->second == 0) {
      // Browsers ignore the end of a body or page that never began: what
      // came before it is the body.
      if (name == "body" || name == "html" || name == "head") return;
      Element e = open(keep(name));
      e.closed = true;
      e.end_only = true;
      stack_.back().children.emplace_back(place(std::move(e)));
      return;
    }
    while (stack_.back().name != name) pop(false);
    pop(true);
  }

  void append(Node node) { stack_.back().children.push_back(node); }

  void token(tokenize::Token t) override {
    if (auto* s = std::get_if<tokenize::StartTag>(&t)) {
      start(std::move(*s));
    } else if (auto* e = std::get_if<tokenize::EndTag>(&t)) {
      end(std::move(e->name));
    } else if (auto* x = std::get_if<tokenize::Text>(&t)) {
      append(Text{keep(x->text)});
    } else {
      append(Comment{keep(std::get<tokenize::Comment>(t).text)});
    }
  }

  // Text without a character reference is its source: the page outlives
  // the tree.
  void raw_text(std::string_view source) override {
    if (source.find('&') == std::string_view::npos)
      append(Text{source});
    else
      append(Text{keep(tokenize::decode_entities(source))});
  }

  Tree finish() {
    while (stack_.size() > 1) {
      if (stack_.back().name == "a" && blank_anchor(stack_.back())) {
        --open_[std::string(stack_.back().name)];
        stack_.pop_back();
      } else {
        pop(false);
      }
    }
    tree_.top_ = std::move(stack_.front().children);
    stack_.clear();
    return std::move(tree_);
  }

 private:
  // An element of this tree, without attributes or children yet.
  Element open(std::string_view name) const {
    return Element{name, std::pmr::vector<Attribute>(memory_), std::pmr::vector<Node>(memory_), false, false, false};
  }
  // Moves a finished element into the tree's memory.
  const Element* place(Element&& e) const {
    return std::pmr::polymorphic_allocator<Element>(memory_).new_object<Element>(std::move(e));
  }
  // A copy of `s` in the tree's memory.
  std::string_view keep(std::string_view s) const {
    if (s.empty()) return {};
    auto* p = static_cast<char*>(memory_->allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  bool is_open(std::string_view name) const {
    auto o = open_.find(name);
    return o != open_.end() && o->second > 0;
  }

  // The index in the stack of the innermost open `name` that no scope
  // boundary hides, or 0 (the root) for none.
  std::size_t in_scope(std::string_view name) const {
    if (!is_open(name)) return 0;
    for (std::size_t i = stack_.size() - 1; i >= 1; --i) {
      if (stack_[i].name == name) return i;
      if (bounds_scope(stack_[i].name)) return 0;
    }
    return 0;
  }

  // Pops the element at `index` and everything opened inside it; 0 pops nothing.
  void close_to(std::size_t index) {
    if (index == 0) return;
    while (stack_.size() > index) pop(false);
  }

  // A new list item or definition ends the open one of `names` it meets first.
  void close_open_item(std::initializer_list<std::string_view> names) {
    if (std::none_of(names.begin(), names.end(), [&](std::string_view n) { return is_open(n); })) return;
    for (std::size_t i = stack_.size() - 1; i >= 1; --i) {
      if (in(stack_[i].name, names)) {
        close_to(i);
        return;
      }
      if (bounds_item(stack_[i].name)) return;
    }
  }

  void pop(bool closed) {
    Element& top = stack_.back();
    --open_.find(top.name)->second;
    top.closed = closed;
    const Element* done = place(std::move(top));
    stack_.pop_back();
    stack_.back().children.emplace_back(done);
  }

  // Looked up by views, without a string made for each lookup.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Counts = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;

  Tree tree_;
  std::pmr::memory_resource* memory_;
  std::vector<Element> stack_;
  Counts open_;
  Counts skipped_;
};

namespace {
}  // namespace

std::optional<std::string> Element::attribute(std::string_view key) const { return attr_value(*this, key); }

std::string Element::inner_text() const { return collect_text(*this); }

std::vector<const Element*> Element::element_children() const {
  std::vector<const Element*> out;
  for (const Node& n : children)
    if (auto* e = n.element()) out.push_back(e);
  return out;
}

bool is_void(std::string_view name) {
  return in(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                   "param", "source", "track", "wbr"});
}

Tree::Tree(std::size_t expected)
    : memory_(std::make_unique<std::pmr::monotonic_buffer_resource>(std::max<std::size_t>(expected, 4096))),
      top_(memory_.get()) {}

Tree build_tree(std::vector<tokenize::Token> tokens) {
  Builder b(64 * tokens.size());
  for (tokenize::Token& t : tokens) b.token(std::move(t));
  tokens.clear();
  return b.finish();
}

Tree build_tree(std::string_view text) {
  Builder b(2 * text.size());
  tokenize::tokenize(text, b);
  return b.finish();
}

namespace {

// Nodes that stand after the body, or before or after the `html` element,
// still belong to the body, as browsers read them: a page may close its
// body early and go on.  An `html` or `body` element there gives its
// children, a `head` nothing, and comments there stay outside the body.
void append_trailing(std::span<const Node> nodes, std::vector<const Node*>& body) {
  for (const Node& n : nodes) {
    if (std::holds_alternative<Comment>(n)) continue;
    const Element* e = n.element();
    if (e && e->name == "head") continue;
    if (e && (e->name == "html" || e->name == "body")) {
      append_trailing(e->children, body);
      continue;
    }
    body.push_back(&n);
  }
}

// Elements whose place is the head.
bool head_only(std::string_view name) {
  return in(name, {"title", "meta", "link", "style", "script", "base", "noscript", "template"});
}

// What a head holds from its first text or element that belongs to no
// head on: browsers end the head there and show the rest in the body
// (leaving out the head's own elements and comments).
void append_from_head(const Element& head, std::vector<const Node*>& body) {
  bool body_started = false;
  for (const Node& n : head.children) {
    if (std::holds_alternative<Comment>(n)) continue;
    const Element* e = n.element();
    if (e && head_only(e->name)) continue;
    if (auto* t = std::get_if<Text>(&n); t && !body_started && trim_white_space(t->text).empty()) continue;
    body_started = true;
    body.push_back(&n);
  }
}

}  // namespace

Located locate(std::span<const Node> top) {
  std::span<const Node> level = top;
  // What precedes and what follows the first `html` element of each
  // level, outermost first: it belongs to the body all the same.
  std::vector<std::span<const Node>> before_html, after_html;
  for (;;) {
    auto html = std::find_if(level.begin(), level.end(), [](const Node& n) {
      return n.element() && n.element()->name == "html";
    });
    if (html == level.end()) break;
    const auto at = static_cast<std::size_t>(html - level.begin());
    before_html.push_back(level.first(at));
    after_html.push_back(level.subspan(at + 1));
    level = html->element()->children;
  }
  Located out;
  for (std::span<const Node> before : before_html) append_trailing(before, out.body);
  for (const Node& n : level) {
    if (!(n.element() && n.element()->name == "head")) continue;
    if (!out.head) out.head = n.element();
    append_from_head(*n.element(), out.body);
  }
  auto body = std::find_if(level.begin(), level.end(),
                           [](const Node& n) { return n.element() && n.element()->name == "body"; });
  if (body != level.end()) {
    for (const Node& c : body->element()->children) out.body.push_back(&c);
    append_trailing(level.subspan(static_cast<std::size_t>(body - level.begin()) + 1), out.body);
  } else {
    for (const Node& n : level)
      if (!(n.element() && n.element()->name == "head")) out.body.push_back(&n);
  }
  for (auto rest = after_html.rbegin(); rest != after_html.rend(); ++rest) append_trailing(*rest, out.body);
  return out;
}

const std::string_view* find_attr(const Element& element, std::string_view name) {
  for (const auto& [k, v] : element.attrs)
    if (same_name(k, name)) return &v;
  return nullptr;
}

std::optional<std::string> attr_value(const Element& element, std::string_view name) {
  if (const std::string_view* v = find_attr(element, name)) return std::string(*v);
  return std::nullopt;
}

void gather_text(std::span<const Node> nodes, std::string& out) {
  for (const Node& n : nodes) {
    if (auto* t = std::get_if<Text>(&n)) {
      out += t->text;
    } else if (auto* e = n.element()) {
      gather_text(e->children, out);
    }
  }
}

std::string collect_text(const Element& element) {
  std::string out;
  gather_text(element.children, out);
  return out;
}

std::optional<std::string> style_property(std::string_view style, std::string_view property) {
  std::size_t from = 0;
  while (from <= style.size()) {
    std::size_t semi = style.find(';', from);
    std::string_view piece = style.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
    std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos && ascii_iequal(trim_white_space(piece.substr(0, colon)), property))
      return std::string(trim_white_space(piece.substr(colon + 1)));
    if (semi == std::string_view::npos) break;
    from = semi + 1;
  }
  return std::nullopt;
}

void append_escaped_value(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
}

std::string serialize_element(const Element& element) {
  // Attribute values are escaped as in a start tag of raw output: a value
  // holding a quote would otherwise turn into different markup.
  std::string out = "<" + std::string(element.name);
  for (const auto& [k, v] : element.attrs) {
    out.append(" ").append(k).append("=\"");
    append_escaped_value(out, v);
    out.push_back('"');
  }
  out.push_back('>');
  gather_text(element.children, out);
  out.append("</").append(element.name).append(">");
  return out;
}

}  // namespace velto_readers::html::tree
