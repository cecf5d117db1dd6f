// Show rules: a rule is applied at once to the rest of its block sequence,
// which it rewrites in one walk over the blocks and inlines read so far.
#include <algorithm>
#include <cmath>
#include <memory>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/document.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/operators.hpp"
#include "velto-readers/src/typst/parser.hpp"
#include "velto-readers/src/typst/show.hpp"

namespace velto_readers::typst {

namespace {

// Handed to maybe_grow at each level of blocks() and inlines(), which call each other as deep as
// the content nests.
constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 1024 * 1024;
// Spans one text or pattern selector may cut out of one text.
constexpr std::size_t kMaxSpans = 1'048'576;
// What one substitution costs beyond the weight of what it yields.
constexpr std::uint64_t kSubstituteSteps = 32;
// What a walk over a text rule's mark costs.
constexpr std::uint64_t kMarkSteps = 16;

using show::Selector;

// Every where-field has to hold, so one unknown field or one value that is not a number rejects
// the heading, and an empty list accepts it. Both "level" and "depth" are compared with the same
// header level: where(level: 2) picks a level 2 header, and where(level: "2") picks none.
bool heading_test(const Selector& s, std::int64_t level) {
  for (const auto& [field, value] : s.where) {
    if (field != "level" && field != "depth") return false;
    if (!(value.is<Value::Int>() || value.is<Value::Number>())) return false;
    if (!(*value.as_number() == static_cast<double>(level))) return false;
  }
  return true;
}

// The caller says which form it holds: block_selected passes true for a CodeBlock, inline_selected
// false for a Code. So raw.where(block: true) picks code blocks only, and a field other than
// "block" makes the selector pick nothing.
bool raw_test(const Selector& s, bool block) {
  for (const auto& [field, value] : s.where) {
    if (field != "block" || truth(value) != block) return false;
  }
  return true;
}

}  // namespace

namespace show {

bool block_selected(const Selector& s, const ast::Block& b) {
  if (s.kind != Selector::Kind::Element) return false;
  const std::string& n = s.element;
  if (n == "heading") return std::holds_alternative<ast::Header>(b) && heading_test(s, std::get<ast::Header>(b).level);
  if (n == "raw") return std::holds_alternative<ast::CodeBlock>(b) && raw_test(s, true);
  // Only headings and raw text, dealt with above, have fields that can be tested. For the other
  // elements a where-clause picks nothing, rather than being ignored and picking too much.
  if (!s.where.empty()) return false;
  if (n == "par") return std::holds_alternative<ast::Para>(b);
  if (n == "list") return std::holds_alternative<ast::BulletList>(b);
  if (n == "enum") return std::holds_alternative<ast::OrderedList>(b);
  if (n == "line") return std::holds_alternative<ast::HorizontalRule>(b);
  if (n == "terms") return std::holds_alternative<ast::DefinitionList>(b);
  if (n == "table") return std::holds_alternative<ast::TableBlock>(b);
  if (n == "quote") return std::holds_alternative<ast::BlockQuote>(b);
  if (n == "figure") return std::holds_alternative<ast::Figure>(b);
  return false;
}

// The class "ref" tells a reference from an ordinary link. inline_selected asks for it under "ref"
// and for its absence under "link", so a Link falls under exactly one of the two names.
static bool has_ref_class(const ast::Link& l) {
  for (const auto& c : l.attr()->classes) {
    if (c == "ref") return true;
  }
  return false;
}

std::optional<Value> inline_selected(const Selector& s, const ast::Inline& x) {
  if (s.kind != Selector::Kind::Element) return std::nullopt;
  const std::string& n = s.element;
  // Copies the inline, so the node in the tree stays whole until the caller replaces it.
  auto one = [&x]() {
    ast::Inlines out;
    out.push_back(x);
    return Value(Value::Inlines{std::move(out)});
  };
  if (n == "raw") {
    if (std::holds_alternative<ast::Code>(x) && raw_test(s, false)) return one();
    return std::nullopt;
  }
  if (!s.where.empty()) return std::nullopt;
  // The transform gets a plain string here, not content, so a closure can treat what it is given
  // as text.
  if (n == "text") {
    if (const auto* str = std::get_if<ast::Str>(&x)) return Value::Str{str->text};
    return std::nullopt;
  }
  bool hit = false;
  if (n == "emph") hit = std::holds_alternative<ast::Emph>(x);
  else if (n == "strong") hit = std::holds_alternative<ast::Strong>(x);
  else if (n == "underline") hit = std::holds_alternative<ast::Underline>(x);
  else if (n == "strike") hit = std::holds_alternative<ast::Strikeout>(x);
  else if (n == "super") hit = std::holds_alternative<ast::Superscript>(x);
  else if (n == "sub") hit = std::holds_alternative<ast::Subscript>(x);
  else if (n == "smallcaps") hit = std::holds_alternative<ast::SmallCaps>(x);
  else if (n == "quote") hit = std::holds_alternative<ast::Quoted>(x);
  else if (n == "image") hit = std::holds_alternative<ast::Image>(x);
  else if (n == "footnote") hit = std::holds_alternative<ast::Note>(x);
  else if (n == "math.equation") hit = std::holds_alternative<ast::Math>(x);
  else if (n == "cite") hit = std::holds_alternative<ast::Cite>(x);
  else if (n == "ref") {
    const auto* l = std::get_if<ast::Link>(&x);
    // A Cite answers to "ref" as well as to "cite", whatever its classes.
    hit = std::holds_alternative<ast::Cite>(x) || (l && has_ref_class(*l));
  } else if (n == "link") {
    const auto* l = std::get_if<ast::Link>(&x);
    hit = l && !has_ref_class(*l);
  }
  if (hit) return one();
  return std::nullopt;
}

}  // namespace show

namespace {

using show::Rule;
using show::Transform;
using RuleList = std::vector<std::shared_ptr<const Rule>>;

// What a text rule made, while an enclosing rule may still rewrite it: a
// Span marked with the rule's number.  No rule rewrites text inside its own
// mark; the marks are taken out once the outermost text rule is done.
const std::string& guard_name() {
  // The leading NUL byte keeps the name apart from ordinary identifiers, so that guard_of does not
  // take a document's own Span for a mark.
  static const std::string name = std::string(1, '\0') + "show-guard";
  return name;
}

// Reads back the number that cut() wrote as the mark's first class, in decimal: for "12" the id
// goes 0, 1, 12. The digits are not checked, so nothing else may be stored in that class.
std::optional<std::uint32_t> guard_of(const ast::Inline& x) {
  const auto* span = std::get_if<ast::Span>(&x);
  if (!span || span->attr->identifier != guard_name() || span->attr->classes.empty()) return std::nullopt;
  std::uint32_t id = 0;
  for (char c : span->attr->classes.front()) id = id * 10 + static_cast<std::uint32_t>(c - '0');
  return id;
}

// Whether a rule of `ids` made none of the text (`guards` made it).
bool any_unguarded(Parser& p, const std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& guards) {
  // The charge follows the size of the nested search: 8 ids against 4 guards cost 1 + 32 / 16 = 3.
  // With no ids the answer is false, so a rule without inner rules never starts a reprocess.
  p.charge(1 + ids.size() * guards.size() / 16);
  for (std::uint32_t id : ids) {
    if (std::find(guards.begin(), guards.end(), id) == guards.end()) return true;
  }
  return false;
}

// Tells whether some enclosing text rule is still reading its content. Such a rule will walk the
// result later and needs the marks, so apply_show leaves them in while this holds.
bool has_text_frame(const Parser& p) {
  for (const ShowFrame& f : p.show_frames) {
    if (f.text) return true;
  }
  return false;
}

// Declared ahead because the two call each other: Rewriter::cut() reprocesses what it makes, and
// reprocess() runs a Rewriter for each rule.
Value reprocess(Parser& p, Value value, const RuleList& rules, const std::vector<std::uint32_t>& guards);

// One rule's walk over the content it governs.
struct Rewriter {
  Parser& p;
  // Selector and transform are held by reference, so both must outlive the walk.
  const Selector& selector;
  const Transform& transform;
  // A text rule's number, the rules that rewrite what it makes, and the
  // rules that made the text being walked.
  std::uint32_t id = 0;
  const Rule* rule = nullptr;
  // Whether cut() wraps what it makes in a mark. This is needed when another text rule may walk
  // the result afterwards.
  bool mark = false;
  std::vector<std::uint32_t> guards;
  // Only takes the marks out.
  bool strip = false;

  // Runs the transform on one picked value and returns what takes its place. At the depth limit or
  // after a failure the value comes back untouched, so the content survives. The depth is raised
  // for the whole call, which bounds rules whose transforms set off further rules.
  Value substitute(Value value) {
    if (p.depth >= kMaxDepth || p.failure) return value;
    // A call one level deeper would be refused and give none: the value
    // stays as it is instead of vanishing.
    bool calls = transform.kind == Transform::Kind::Closure || transform.kind == Transform::Kind::Function;
    if (calls && p.depth + 1 >= kMaxDepth) return value;
    ++p.depth;
    Value result;
    switch (transform.kind) {
      case Transform::Kind::Closure: {
        std::vector<Arg> args;
        args.emplace_back(std::nullopt, std::move(value));
        result = p.call_bound(transform.closure.parameters, transform.closure.body_start,
                              transform.closure.body_end, std::move(args));
        break;
      }
      case Transform::Kind::Name: {
        std::vector<Arg> args;
        // The call gets a copy because the original is still needed: when the call yields none,
        // the picked content stays. A closure that yields none, by contrast, removes it.
        args.emplace_back(std::nullopt, value.clone());
        result = p.call(transform.name, std::move(args));
        if (result.is<Value::None>()) result = std::move(value);
        break;
      }
      case Transform::Kind::Function: {
        // The pointer is not tested: show_statement sets this kind only together with a value that
        // holds a Func.
        const auto& f = *transform.value.get_if<Value::Func>();
        std::vector<Arg> args;
        args.emplace_back(std::nullopt, std::move(value));
        result = p.invoke(f.callee, f.args, std::move(args));
        break;
      }
      case Transform::Kind::Value:
        // Paid before the clone is made, so that a large value put in many places uses up the
        // budget and not just memory.
        p.charge(weight(transform.value));
        result = transform.value.clone();
        break;
      case Transform::Kind::Set:
        result = std::move(value);
        break;
    }
    if (p.depth > 0) --p.depth;
    // Rules compound (each earlier rule rewrites what a later one made), so
    // every substitution pays for what it yields.
    p.charge(kSubstituteSteps + weight(result));
    return result;
  }

  // Rebuilds the list. A picked block is replaced and its replacement is not walked again by this
  // rule, so a heading rule that itself yields a heading ends after one round. Other blocks stay
  // and only their contents are rewritten. Once the budget is spent, the remaining blocks are
  // moved over as they are, so none is lost.
  ast::Blocks blocks(ast::Blocks in) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      ast::Blocks out;
      out.reserve(in.size());
      for (ast::Block& b : in) {
        if (p.failure || !p.charge(1)) {
          out.push_back(std::move(b));
          continue;
        }
        if (block_selected(selector, b)) {
          ast::Blocks one;
          one.push_back(std::move(b));
          for (ast::Block& r : substitute(Value::Blocks{std::move(one)}).into_blocks()) out.push_back(std::move(r));
          continue;
        }
        parts(b);
        out.push_back(std::move(b));
      }
      return out;
    });
  }

  // Rewrites a block's contents in place by moving each child list out and storing the walked list
  // back. Kinds without a branch, such as CodeBlock, are left alone, which is why a text rule does
  // not reach into code blocks.
  void parts(ast::Block& b) {
    std::visit(
        [&](auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                        std::is_same_v<T, ast::Header>) {
            node.content = inlines(std::move(node.content));
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (auto& line : node.lines) line = inlines(std::move(line));
          } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
            node.content = blocks(std::move(node.content));
          } else if constexpr (std::is_same_v<T, ast::BulletList> || std::is_same_v<T, ast::OrderedList>) {
            for (auto& item : node.items) item = blocks(std::move(item));
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            for (auto& item : node.items) {
              item.term = inlines(std::move(item.term));
              for (auto& d : item.definitions) d = blocks(std::move(d));
            }
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            caption(node.table->caption);
            auto rows = [&](std::vector<ast::Row>& list) {
              for (auto& row : list) {
                for (auto& cell : row.cells) cell.blocks = blocks(std::move(cell.blocks));
              }
            };
            rows(node.table->head.rows);
            for (auto& body : node.table->bodies) {
              rows(body.head);
              rows(body.body);
            }
            rows(node.table->foot.rows);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            caption(*node.caption);
            node.content = blocks(std::move(node.content));
          }
        },
        b.variant());
  }

  void caption(ast::Caption& c) {
    if (c.short_caption) c.short_caption = inlines(std::move(*c.short_caption));
    c.blocks = blocks(std::move(c.blocks));
  }

  // The order of the tests matters. Marks come first, since they are Spans and would otherwise be
  // entered like any other; then elements the selector picks; then text to be cut; and last the
  // descent into children. As in blocks(), replacements are not walked again, and a spent budget
  // passes the rest through.
  ast::Inlines inlines(ast::Inlines in) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      ast::Inlines out;
      out.reserve(in.size());
      for (ast::Inline& x : in) {
        if (p.failure || !p.charge(1)) {
          out.push_back(std::move(x));
          continue;
        }
        if (auto guard = guard_of(x)) {
          // A mark costs its walk, its list and its node.
          p.charge(kMarkSteps);
          auto& children = std::get<ast::Span>(x).content;
          if (strip) {
            // Marks may lie within marks, so the children are walked as well before they take the
            // mark's place.
            for (ast::Inline& c : inlines(std::move(children))) out.push_back(std::move(c));
            continue;
          }
          // Text made by this very rule is passed over whole; walking it could make the rule
          // rewrite its own output. Element rules do enter marks, since they carry no text rule's
          // number.
          if (selector.kind != Selector::Kind::Element && *guard == id) {
            out.push_back(std::move(x));
            continue;
          }
          // While the mark's children are walked, its number is on the list, so cut() knows which
          // rules made the text. The pop has to match, or later siblings would seem to be made by
          // that rule too.
          guards.push_back(*guard);
          children = inlines(std::move(children));
          guards.pop_back();
          out.push_back(std::move(x));
          continue;
        }
        if (auto value = inline_selected(selector, x)) {
          for (ast::Inline& r : substitute(std::move(*value)).into_inlines()) out.push_back(std::move(r));
          continue;
        }
        // For a text or pattern selector inline_selected returned nothing above, so its strings
        // arrive here.
        if (auto* s = std::get_if<ast::Str>(&x); s && selector.kind != Selector::Kind::Element) {
          cut(s->text, out);
          continue;
        }
        if (auto* children = inline_children(x)) {
          *children = inlines(std::move(*children));
        } else if (auto* note = std::get_if<ast::Note>(&x)) {
          // A footnote holds blocks, not inlines, so it needs the other walk.
          note->content = blocks(std::move(note->content));
        }
        out.push_back(std::move(x));
      }
      return out;
    });
  }

  // A text cut at the selector's spans, each span replaced.
  void cut(const std::string& text, ast::Inlines& out) {
    // Relies on the spans coming in text order, since `from` moves to the end of each. With
    // "abcabc" and the pattern "b" the spans are 1 to 2 and 4 to 5, and the output is "a", the
    // replacement, "ca", the replacement, "c".
    auto spans = regex::match_sequence(selector.pattern, text, kMaxSpans);
    p.charge(spans.size());
    std::size_t from = 0;
    for (const auto& span : spans) {
      if (span.start > from) out.push_back(ast::Str{text.substr(from, span.start - from)});
      Value replaced = substitute(Value::Str{text.substr(span.start, span.end - span.start)});
      // Skipped when every rule below has already had a part in this text. Take rule 1, "a" to
      // "b", with the inner rule 2, "b" to "a". A source "b" reaches rule 1 as "a" inside mark 2;
      // rule 1 makes "b" of it, and since 2 is among the guards the exchange stops there.
      if (rule && any_unguarded(p, rule->below, guards)) {
        // The rules that hold where this text stands rewrite what the rule
        // made, all but those that made it.
        guards.push_back(id);
        replaced = reprocess(p, std::move(replaced), rule->inner, guards);
        guards.pop_back();
      }
      if (mark) {
        // Lets apply_show skip the walk that takes marks out when none was made.
        ++p.show_marks;
        ast::Inlines held = std::move(replaced).into_inlines();
        ast::Inlines marked;
        marked.push_back(ast::Span{ast::make_attr(guard_name(), {std::to_string(id)}), std::move(held)});
        replaced = Value::Inlines{std::move(marked)};
      }
      for (ast::Inline& r : std::move(replaced).into_inlines()) out.push_back(std::move(r));
      from = span.end;
    }
    // With no span at all this puts the whole text back. An empty text adds nothing.
    if (from < text.size()) out.push_back(ast::Str{text.substr(from)});
  }
};

// The rules, each after its own inner rules, over what an enclosing rule
// made; a rule that made the text leaves it alone.
Value reprocess(Parser& p, Value value, const RuleList& rules, const std::vector<std::uint32_t>& guards) {
  // At the depth limit the text stays as the rule made it, without the inner rules' changes.
  if (p.depth >= kMaxDepth || p.failure) return value;
  ++p.depth;
  // Goes from the back of the list, and each rule's inner rules run before the rule itself. That
  // is the order in which source text meets them: a nested show statement is applied while its
  // content is read, before the enclosing rule walks the result.
  for (auto it = rules.rbegin(); it != rules.rend() && !p.failure; ++it) {
    const Rule& rule = **it;
    if (any_unguarded(p, rule.below, guards)) value = reprocess(p, std::move(value), rule.inner, guards);
    if (std::find(guards.begin(), guards.end(), rule.id) != guards.end()) continue;
    // Leaves by break and not by return, so that the depth raised above is lowered again.
    if (!p.charge(kSubstituteSteps + guards.size())) break;
    Rewriter r{p, rule.selector, rule.transform};
    r.id = rule.id;
    r.rule = &rule;
    r.mark = true;
    r.guards = guards;
    // The result stands inside a line of text, so a value of blocks is flattened to inlines here.
    value = Value::Inlines{r.inlines(std::move(value).into_inlines())};
  }
  --p.depth;
  return value;
}

}  // namespace

// Reads the selector, the ":" and the transform, then reads the governed content itself and
// returns it rewritten. Nested show statements in that content are therefore applied first. When
// the selector or the ":" cannot be read, the line is skipped and the content after it is left for
// the caller to read without the rule.
Value Parser::show_statement() {
  // Taken before spaces are skipped, because the test for `leading` needs the position right after
  // "#show".
  std::size_t entry = pos;
  skip_spaces();
  std::optional<Selector> selector;
  if (at(pos) != U':') {
    char32_t c = at(pos);
    if (c == U'"') {
      Value literal = string_literal();
      selector = Selector{Selector::Kind::Text, regex::Pattern{literal.as_text(), nullptr}, {}, {}};
    } else if (!at_end() && markup::is_identifier_start(c)) {
      std::string path = read_path();
      // Evaluates a parenthesised argument list and moves past its ")". Without a "(" or its
      // partner it gives nothing and leaves `pos` alone, so no selector comes about.
      auto call_args = [this]() -> std::optional<std::vector<Arg>> {
        if (at(pos) != U'(') return std::nullopt;
        auto [found, close] = balanced(U'(', U')');
        if (!found) return std::nullopt;
        auto args = arguments(pos + 1, close);
        pos = close + 1;
        return args;
      };
      if (path == "regex") {
        if (auto args = call_args()) {
          const Value* first = first_positional(*args);
          std::string text = first ? first->as_text() : std::string();
          // The pattern is paid for by its length before it is looked up. One that does not
          // compile leaves the selector unset, and the rule is dropped below.
          charge(text.size());
          if (auto compiled = regexes.get(text)) {
            selector = Selector{Selector::Kind::Regex, regex::Pattern{{}, std::move(compiled)}, {}, {}};
          }
        }
      } else if (path.ends_with(".where")) {
        if (auto args = call_args()) {
          Selector s;
          // Cuts off the 6 characters of ".where": "heading.where" has 13, which leaves the 7 of
          // "heading". Only named arguments become fields; positional ones are passed over.
          s.element = path.substr(0, path.size() - 6);
          for (Arg& a : *args) {
            if (a.name) s.where.emplace_back(*a.name, std::move(a.get()));
          }
          selector = std::move(s);
        }
      } else {
        Selector s;
        // Any name is accepted here. One that neither block_selected nor inline_selected knows
        // simply picks nothing.
        s.element = path;
        selector = std::move(s);
      }
    }
    if (!selector) {
      skip_to_line_end();
      return Value::None{};
    }
    skip_spaces();
    if (at(pos) != U':') {
      skip_to_line_end();
      return Value::None{};
    }
  }
  ++pos;  // the ":"
  skip_spaces();

  // The transform, an expression that ends with its line.
  Transform transform;
  // Kept so that a path which turns out to begin a call can be read again as a whole expression.
  std::size_t start = pos;
  // Saved and put back after the transform; the governed content must not be read in line mode.
  bool saved_mode = line_mode;
  line_mode = true;
  if (auto params = closure_parameters()) {
    transform.kind = Transform::Kind::Closure;
    transform.closure.parameters = std::move(*params);
    // Only the body's source range is recorded. The body is evaluated anew for each match, with
    // the picked value as its argument.
    transform.closure.body_start = pos;
    skip_body();
    transform.closure.body_end = pos;
  } else if (!at_end() && markup::is_identifier_start(at(pos))) {
    std::string path = read_path();
    // The tests run from the most specific to the least: the two keywords, a function defined in
    // the document, a bound function value, then a bare name that is looked up only when something
    // matches. A path followed by "(" or "[" that got this far is an expression.
    if (path == "none") {
      // The kind stays Value, so what the rule picks is replaced by nothing.
      transform.value = Value::None{};
    } else if (path == "set") {
      // The set rule's arguments may go on over lines.
      skip_spaces();
      // The name of the element being set is read only to get past it; a set transform changes no
      // content.
      read_path();
      if (at(pos) == U'(') {
        auto [found, close] = balanced(U'(', U')');
        if (found) pos = close + 1;
      }
      skip_to_line_end();
      transform.kind = Transform::Kind::Set;
    } else if (auto f = functions.find(path); f != functions.end()) {
      transform.kind = Transform::Kind::Closure;
      transform.closure = Closure{f->second.parameters, f->second.body_start, f->second.body_end};
    } else if (auto b = bindings.find(path);
               b != bindings.end() && b->second.is<Value::Func>() && at(pos) != U'(' && at(pos) != U'[') {
      transform.kind = Transform::Kind::Function;
      transform.value = b->second.clone();
    } else if (at(pos) != U'(' && at(pos) != U'[') {
      transform.kind = Transform::Kind::Name;
      transform.name = path;
    } else {
      pos = start;
      transform.value = argument_value();
    }
  } else if (auto closure = closure_argument()) {
    transform.value = Value::Func{{}, std::move(*closure)};
  } else {
    transform.value = disjunction();
  }
  // A function value (`template.with(title: ...)`) is called on what the
  // rule governs rather than put in its place.
  if (transform.kind == Transform::Kind::Value && transform.value.is<Value::Func>()) {
    transform.kind = Transform::Kind::Function;
  }
  line_mode = saved_mode;
  if (failure) return Value::None{};

  // Among a code block's statements the rule governs the statements after
  // it, evaluated as code.
  if (code_mode) return code_show(selector, transform);

  // The governed content: the rest of the block sequence, unless the next
  // line is indented less than it.
  std::size_t run_start = pos;
  // Looks ahead without moving `pos`, to measure the indent of the next line that has anything on
  // it. A line end sets the width back to 0 and a tab counts 2, so a tab and a space give 3; with
  // a block_indent of 4 the rule then governs nothing. Content on the rule's own line is governed
  // whatever the width.
  std::size_t run = pos;
  bool newline = false;
  std::size_t width = 0;
  while (run < limit()) {
    char32_t c = chars[run];
    if (c == U'\n' || c == U'\r') {
      newline = true;
      width = 0;
    } else if (c == U' ') {
      ++width;
    } else if (c == U'\t') {
      width += 2;
    } else if (c != U'\f') {
      break;
    }
    ++run;
  }
  bool text_rule = selector && selector->kind != Selector::Kind::Element;
  // Given out before the content is read, so an enclosing text rule has a lower number than those
  // inside it. 0 stands for a rule that is not a text rule.
  std::uint32_t id = text_rule ? ++show_ids : 0;
  // A text rule that stands where an enclosing text rule's content begins
  // rewrites the text that rule makes.
  bool leading = text_rule && !show_frames.empty() && show_frames.back().text && entry >= 5 &&
                 show_frames.back().start + 5 == entry &&
                 std::u32string_view(chars).substr(entry - 5, 5) == U"#show";
  ShowFrame mine;
  ast::Blocks governed;
  if (!(newline && width < block_indent)) {
    // The frame starts at the first character that is not blank. If that is 40, a nested "#show"
    // there ends at 45, and 40 + 5 == 45 makes the nested rule leading.
    show_frames.push_back(ShowFrame{run, text_rule, {}});
    governed = blocks(block_indent);
    // Fetched through back() again after the call: nested show statements push frames of their
    // own, and a reference taken earlier might dangle.
    mine = std::move(show_frames.back());
    show_frames.pop_back();
    // The blanks before the content were passed over while it was read as blocks of its own. One
    // separator goes back in front, so that its first word does not run into text standing before
    // the rule.
    if (run > run_start && !governed.empty()) {
      auto* content = std::get_if<ast::Para>(&governed.front()) ? &std::get<ast::Para>(governed.front()).content
                      : std::get_if<ast::Plain>(&governed.front()) ? &std::get<ast::Plain>(governed.front()).content
                                                                    : nullptr;
      if (content) {
        if (newline) {
          content->insert(content->begin(), ast::SoftBreak{});
        } else {
          content->insert(content->begin(), ast::Space{});
        }
      }
    }
  }
  if (failure) return Value::None{};

  auto rule = std::make_shared<Rule>();
  rule->id = id;
  // Flattens the numbers of all rules further in. If rule 1 has the leading rule 2, and 2 has 3
  // below it, then 1 gets 2 and 3. This must happen before the list is moved into `inner`.
  for (const auto& r : mine.leading) {
    rule->below.push_back(r->id);
    rule->below.insert(rule->below.end(), r->below.begin(), r->below.end());
  }
  rule->inner = std::move(mine.leading);
  // While the rule is applied, only its number, `inner` and `below` are read through the pointer.
  // Selector and transform go in as references and may be moved into the rule only afterwards.
  Value result = apply_show(selector, transform, Value::Blocks{std::move(governed)}, rule.get(), leading);
  if (leading) {
    rule->selector = std::move(*selector);
    rule->transform = std::move(transform);
    // This rule's own frame is already popped, so back() is the enclosing text rule's; `leading`
    // guarantees that there is one.
    show_frames.back().leading.push_back(std::move(rule));
  }
  return result;
}

// The rest of the code block is evaluated first and `pos` set to its end, so the caller does not
// run those statements a second time. The rule has no inner rules here, so cut() reprocesses
// nothing.
Value Parser::code_show(const std::optional<Selector>& selector, const Transform& transform) {
  std::size_t stop = limit();
  Value governed = code_range(pos, stop);
  pos = stop;
  if (failure) return Value::None{};
  Rule rule;
  rule.id = selector && selector->kind != Selector::Kind::Element ? ++show_ids : 0;
  return apply_show(selector, transform, std::move(governed), &rule);
}

// Without a selector the transform gets the governed content as one value; with one, a Rewriter
// walks the content and replaces the parts picked.
Value Parser::apply_show(const std::optional<Selector>& selector, const Transform& transform, Value governed,
                         const Rule* rule, bool mark) {
  if (!selector) {
    if (transform.kind == Transform::Kind::Set) return governed;
    // The Rewriter needs some selector to refer to, though substitute() does not look at it.
    Selector none;
    Rewriter r{*this, none, transform};
    if (transform.kind == Transform::Kind::Value) return r.substitute(std::move(governed));
    // A template that cannot be found or evaluated leaves the document as
    // if the rule were absent, keeping the title and authors it was given.
    Value kept = governed.clone();
    charge(weight(kept));
    // Compared after the call: if the count moved while a function value was called, the arguments
    // bound to that value are handed to template_metadata.
    std::size_t unanswered = pass_throughs;
    Value result = r.substitute(std::move(governed));
    if (failure) return Value::None{};
    if (pass_throughs != unanswered && transform.kind == Transform::Kind::Function) {
      template_metadata(transform.value.get_if<Value::Func>()->args, metadata);
    }
    if (result.is<Value::None>()) return kept;
    return result;
  }
  Rewriter r{*this, *selector, transform};
  if (rule) r.id = rule->id;
  r.rule = rule;
  r.mark = mark;
  Value result;
  // Inlines and blocks keep their form through the walk. Other values, such as a string, become
  // inlines first, so that text rules can find their text.
  if (auto* inlines = governed.get_if<Value::Inlines>()) {
    result = Value::Inlines{r.inlines(std::move(inlines->inlines))};
  } else if (auto* blocks = governed.get_if<Value::Blocks>()) {
    result = Value::Blocks{r.blocks(std::move(blocks->blocks))};
  } else if (governed.is<Value::None>()) {
    return governed;
  } else {
    result = Value::Inlines{r.inlines(std::move(governed).into_inlines())};
  }
  // Marks stay as long as an enclosing text rule is still open, since its walk depends on them.
  // With no mark made, the second walk is saved.
  if (selector->kind == Selector::Kind::Element || has_text_frame(*this) || show_marks == 0) return result;
  show_marks = 0;
  // The outermost text rule is done: its marks and those of the rules
  // inside it come out.
  Selector nothing;
  // A default selector is of kind Element but names none, so this walk picks nothing and the
  // transform is not used; it only unwraps marks.
  Rewriter unmark{*this, nothing, transform};
  unmark.strip = true;
  if (auto* inlines = result.get_if<Value::Inlines>()) return Value::Inlines{unmark.inlines(std::move(inlines->inlines))};
  if (auto* blocks = result.get_if<Value::Blocks>()) return Value::Blocks{unmark.blocks(std::move(blocks->blocks))};
  return result;
}

}  // namespace velto_readers::typst
