#include "velto-core/src/walk.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <variant>
#include <vector>

namespace velto_core::walk {

namespace {

namespace ast = velto_ast::ast;

// One list still being walked and the position of its next element.
// Exactly one of the two pointers is set.
struct Frame {
  ast::Blocks* blocks = nullptr;
  ast::Inlines* inlines = nullptr;
  std::size_t next = 0;
};

// The walk as a loop over an explicit stack of frames: an element's child
// lists are pushed so that the first one is on top, and the frame below
// resumes after them, which is depth-first document order without
// recursion.  Each element is taken once and each list pushed once, so the
// walk is linear in the tree.
class Walk {
 public:
  explicit Walk(const Visitor& visitor) : visitor_(visitor) {}

  void run() {
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.blocks != nullptr) {
        if (top.next == top.blocks->size()) {
          stack_.pop_back();
          continue;
        }
        // The element lives in the document, not on the stack, so it stays
        // valid while its children are pushed.
        ast::Block& b = (*top.blocks)[top.next++];
        expand(b);
      } else {
        if (top.next == top.inlines->size()) {
          stack_.pop_back();
          continue;
        }
        ast::Inline& i = (*top.inlines)[top.next++];
        expand(i);
      }
    }
  }

  // Lists pushed between begin() and end() are walked in the order they
  // were pushed.
  std::size_t begin() const { return stack_.size(); }
  void end(std::size_t mark) { std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end()); }

  void push(ast::Blocks& bs) {
    if (!bs.empty()) stack_.push_back(Frame{&bs, nullptr, 0});
  }
  void push(ast::Inlines& is) {
    if (!is.empty()) stack_.push_back(Frame{nullptr, &is, 0});
  }

 private:
  void push_rows(std::vector<ast::Row>& rows) {
    for (ast::Row& r : rows)
      for (ast::Cell& c : r.cells) push(c.blocks);
  }

  void push_caption(ast::Caption& c) {
    if (c.short_caption) push(*c.short_caption);
    push(c.blocks);
  }

  void expand(ast::Block& b) {
    std::size_t mark = begin();
    std::visit(
        [&]<class T>(T& v) {
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                        std::is_same_v<T, ast::Header>) {
            push(v.content);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (ast::Inlines& line : v.lines) push(line);
          } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
            push(v.content);
          } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                               std::is_same_v<T, ast::BulletList>) {
            for (ast::Blocks& item : v.items) push(item);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            for (ast::DefinitionItem& item : v.items) {
              push(item.term);
              for (ast::Blocks& d : item.definitions) push(d);
            }
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            ast::Table& t = *v.table;
            push_caption(t.caption);
            push_rows(t.head.rows);
            for (ast::TableBody& body : t.bodies) {
              push_rows(body.head);
              push_rows(body.body);
            }
            push_rows(t.foot.rows);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            push_caption(*v.caption);
            push(v.content);
          }
          // CodeBlock, RawBlock and HorizontalRule hold no targets.
        },
        b.variant());
    end(mark);
  }

  void expand(ast::Inline& i) {
    std::size_t mark = begin();
    std::visit(
        [&]<class T>(T& v) {
          if constexpr (std::is_same_v<T, ast::Link>) {
            visitor_(*v.target, TargetKind::Link);
            push(v.content);
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            visitor_(*v.target, TargetKind::Image);
            push(v.content);
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            for (ast::Citation& c : v.citations) {
              push(c.citationPrefix);
              push(c.citationSuffix);
            }
            push(v.content);
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            push(v.content);
          } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                               std::is_same_v<T, ast::Strong> ||
                               std::is_same_v<T, ast::Strikeout> ||
                               std::is_same_v<T, ast::Superscript> ||
                               std::is_same_v<T, ast::Subscript> ||
                               std::is_same_v<T, ast::SmallCaps> ||
                               std::is_same_v<T, ast::Quoted> || std::is_same_v<T, ast::Span>) {
            push(v.content);
          }
          // Str, Code, Space, SoftBreak, LineBreak, Math and RawInline hold
          // no targets.
        },
        i.variant());
    end(mark);
  }

  const Visitor& visitor_;
  std::vector<Frame> stack_;
};

void only(ast::Blocks& blocks, TargetKind kind, const std::function<void(ast::Target&)>& f) {
  for_each_target(blocks, [&](ast::Target& t, TargetKind k) {
    if (k == kind) f(t);
  });
}

}  // namespace

void for_each_target(ast::Blocks& blocks, const Visitor& visitor) {
  Walk walk(visitor);
  walk.push(blocks);
  walk.run();
}

void visit_inlines(ast::Inlines& inlines, const Visitor& visitor) {
  Walk walk(visitor);
  walk.push(inlines);
  walk.run();
}

void for_each_link_target(ast::Blocks& blocks, const std::function<void(ast::Target&)>& f) {
  only(blocks, TargetKind::Link, f);
}

void for_each_image_target(ast::Blocks& blocks, const std::function<void(ast::Target&)>& f) {
  only(blocks, TargetKind::Image, f);
}

}  // namespace velto_core::walk
