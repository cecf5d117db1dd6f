// Copies of bound values and the budget that bounds their total work.
#include <limits>

#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Compares against the room left above `b` before adding, so the sum stops at the maximum. A
// wrapped total would come out small and make a huge value look cheap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

// Adds up the size of a value with its own stack instead of recursion, so deep nesting cannot
// exhaust the call stack. An entry is either a plain number or a pointer into the value, which
// must therefore outlive the walk unchanged. An array of "ab" and "c" weighs 8: one for the array,
// 1 + 1 + 2 for the first string and 1 + 1 + 1 for the second.
class Walk {
 public:
  explicit Walk(const Value& value) { stack_.push_back(&value); }

  std::uint64_t run() {
    std::uint64_t total = 0;
    while (!stack_.empty()) {
      // The entry is copied before it is popped, because the handlers below push onto the same
      // stack and could move its storage.
      Weighed item = stack_.back();
      stack_.pop_back();
      // Every entry costs one by itself, so empty strings and empty containers are not free. A
      // number entry costs this one on top of the amount it carries.
      total = saturating_add(total, 1);
      if (const auto* n = std::get_if<std::uint64_t>(&item)) {
        total = saturating_add(total, *n);
      } else if (const auto* v = std::get_if<const Value*>(&item)) {
        value(**v);
      } else if (const auto* b = std::get_if<const ast::Block*>(&item)) {
        block(**b);
      } else {
        inline_(*std::get<const ast::Inline*>(item));
      }
    }
    return total;
  }

 private:
  void push(std::uint64_t n) { stack_.push_back(n); }
  void push(const ast::Inlines& list) {
    for (const auto& i : list) stack_.push_back(&i);
  }
  void push(const ast::Blocks& list) {
    for (const auto& b : list) stack_.push_back(&b);
  }
  void push_args(const std::vector<Arg>& args) {
    for (const Arg& arg : args) stack_.push_back(&arg.get());
  }

  // Pushes the parts of one value and adds nothing directly. Types without a branch, such as None,
  // Bool and the numbers, weigh just the one already counted in `run`.
  void value(const Value& v) {
    if (const auto* s = v.get_if<Value::Str>()) return push(s->text.size());
    if (const auto* s = v.get_if<Value::Ident>()) return push(s->text.size());
    if (const auto* l = v.get_if<Value::Label>()) return push(l->name.size());
    if (const auto* r = v.get_if<Value::Regex>()) return push(r->pattern.size());
    if (const auto* a = v.get_if<Value::Array>()) {
      for (const Value& item : a->items) stack_.push_back(&item);
    } else if (const auto* d = v.get_if<Value::Dict>()) {
      for (const DictEntry& entry : d->entries) {
        // The key's length goes on the stack as a number of its own, so each entry costs one plus
        // the key's length besides its value.
        push(entry.key.size());
        stack_.push_back(&entry.value);
      }
    } else if (const auto* b = v.get_if<Value::Blocks>()) {
      push(b->blocks);
    } else if (const auto* i = v.get_if<Value::Inlines>()) {
      push(i->inlines);
    } else if (const auto* t = v.get_if<Value::TablePart>()) {
      push_args(t->args);
    } else if (const auto* f = v.get_if<Value::Func>()) {
      push_args(f->args);
    }
  }

  void caption(const ast::Caption& c) {
    if (c.short_caption) push(*c.short_caption);
    push(c.blocks);
  }

  // Chooses the parts to push by node type at compile time. A block type with no branch compiles
  // and counts as one, so a new type that holds text or children needs a branch here to have them
  // weighed.
  void block(const ast::Block& b) {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                        std::is_same_v<T, ast::Header>) {
            push(node.content);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (const auto& line : node.lines) push(line);
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            push(node.text.size());
          } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
            push(node.format->name.size() + node.text.size());
          } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
            push(node.content);
          } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
            for (const auto& item : node.items) push(item);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            for (const auto& item : node.items) {
              push(item.term);
              for (const auto& d : item.definitions) push(d);
            }
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            // The caption, like the table and the raw format elsewhere, is held through a pointer
            // that is followed without a check, so nodes must be built with it set.
            caption(*node.caption);
            push(node.content);
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            const ast::Table& t = *node.table;
            caption(t.caption);
            auto rows = [&](const std::vector<ast::Row>& list) {
              for (const auto& row : list) {
                for (const auto& cell : row.cells) push(cell.blocks);
              }
            };
            rows(t.head.rows);
            for (const auto& body : t.bodies) {
              rows(body.head);
              rows(body.body);
            }
            rows(t.foot.rows);
          }
        },
        b.variant());
  }

  void inline_(const ast::Inline& i) {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math> ||
                        std::is_same_v<T, ast::Code>) {
            push(node.text.size());
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            push(node.format->name.size() + node.text.size());
          } else if constexpr (std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>) {
            push(node.target()->url.size() + node.target()->title.size());
            push(node.content);
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            for (const auto& c : *node.citations) {
              push(c.citationId.size());
              push(c.citationPrefix);
              push(c.citationSuffix);
            }
            push(node.content);
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            // Catches the remaining inline types that have a `content` member, so a new style
            // wrapper is weighed without a change here. Types without one add only their own one.
            push(node.content);
          } else if constexpr (requires { node.content; }) {
            push(node.content);
          }
        },
        i.variant());
  }

  std::vector<Weighed> stack_;
};

}  // namespace

// Gives the same figures as the walk, only faster: a scalar is 1, and a string of 5 bytes is 7,
// made of one for the value, one for its length entry and 5 for the text.
std::uint64_t weight(const Value& value) {
  // Scalars and texts are weighed without the work stack.
  if (value.is<Value::None>() || value.is<Value::Bool>() || value.is<Value::Int>() || value.is<Value::Number>()) {
    return 1;
  }
  if (const auto* s = value.get_if<Value::Str>()) return saturating_add(2, s->text.size());
  return Walk(value).run();
}

// Returns an empty optional when the name is not bound, and None when it is bound but the budget
// cannot pay for the copy. The cost is worked out before cloning, so a refused value is never
// copied.
std::optional<Value> Parser::bound_copy(const std::string& name) {
  auto found = bindings.find(name);
  if (found == bindings.end()) return std::nullopt;
  std::uint64_t cost = weight(found->second);
  if (copy_budget < cost) {
    // Emptying the budget makes the refusal final: every value weighs at least 1, so all later
    // copies fail too. With 10 left and a cost of 12, even a small value asked for next gives
    // None. Comparing first also keeps the unsigned subtraction below from wrapping.
    copy_budget = 0;
    return Value(Value::None{});
  }
  copy_budget -= cost;
  return found->second.clone();
}

}  // namespace velto_readers::typst
