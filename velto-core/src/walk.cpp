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

class NodeWalk {
 public:
  NodeWalk(const std::function<void(ast::Block&)>& on_block,
           const std::function<void(ast::Inline&)>& on_inline)
      : on_block_(on_block), on_inline_(on_inline) {}

  template <class List>
  void run(List& list) {
    push(list);
    while (!stack_.empty()) {
      const bool done = stack_.back().blocks != nullptr ? run_top(*stack_.back().blocks, on_block_)
                                                         : run_top(*stack_.back().inlines, on_inline_);
      if (done) stack_.pop_back();
    }
  }

 private:
  // Walks the list on top of the stack from its next element until a node
  // pushes lists of its own (true once the list is done).  The nodes live
  // in the document, so the references outlast the pushes.
  template <class List, class Callback>
  bool run_top(List& list, const Callback& callback) {
    std::size_t next = stack_.back().next;
    while (next < list.size()) {
      auto& node = list[next++];
      if (callback) callback(node);
      const std::size_t mark = stack_.size();
      children(node);
      if (stack_.size() != mark) {
        stack_[mark - 1].next = next;
        // Pushed in document order; the first list must be on top.
        std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
        return false;
      }
    }
    return true;
  }

  void push(ast::Blocks& bs) {
    if (!bs.empty()) stack_.push_back(Frame{&bs, nullptr, 0});
  }
  void push(ast::Inlines& is) {
    if (!is.empty()) stack_.push_back(Frame{nullptr, &is, 0});
  }

  void push_rows(std::vector<ast::Row>& rows) {
    for (ast::Row& r : rows)
      for (ast::Cell& c : r.cells) push(c.blocks);
  }

  void push_caption(ast::Caption& c) {
    if (c.short_caption) push(*c.short_caption);
    push(c.blocks);
  }

  void children(ast::Block& b) {
    std::visit(
        [&]<class T>(T& v) {
          if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (ast::Inlines& line : v.lines) push(line);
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
          } else if constexpr (requires { v.content; }) {
            push(v.content);  // Plain, Para, Header, BlockQuote, Div
          }
        },
        b.variant());
  }

  void children(ast::Inline& i) {
    std::visit(
        [&]<class T>(T& v) {
          if constexpr (std::is_same_v<T, ast::Cite>) {
            if (v.citations) {  // an absent list is not made to walk it
              for (ast::Citation& c : *v.citations) {
                push(c.citationPrefix);
                push(c.citationSuffix);
              }
            }
            push(v.content);
          } else if constexpr (requires { v.content; }) {
            push(v.content);  // the wrappers, links, images, notes and spans
          }
        },
        i.variant());
  }

  const std::function<void(ast::Block&)>& on_block_;
  const std::function<void(ast::Inline&)>& on_inline_;
  std::vector<Frame> stack_;
};


// The target walk is the node walk looking at links and images; a link's
// target comes before anything inside its text because a node is handed
// over before its children.
std::function<void(ast::Inline&)> targets_of(const Visitor& visitor) {
  return [&visitor](ast::Inline& i) {
    if (auto* link = std::get_if<ast::Link>(&i)) {
      visitor(*link->target(), TargetKind::Link);
    } else if (auto* image = std::get_if<ast::Image>(&i)) {
      visitor(*image->target(), TargetKind::Image);
    }
  };
}

void only(ast::Blocks& blocks, TargetKind kind, const std::function<void(ast::Target&)>& f) {
  for_each_target(blocks, [&](ast::Target& t, TargetKind k) {
    if (k == kind) f(t);
  });
}

}  // namespace

void each_node(ast::Blocks& blocks, const std::function<void(ast::Block&)>& on_block,
               const std::function<void(ast::Inline&)>& on_inline) {
  NodeWalk(on_block, on_inline).run(blocks);
}

void each_node(ast::Inlines& inlines, const std::function<void(ast::Block&)>& on_block,
               const std::function<void(ast::Inline&)>& on_inline) {
  NodeWalk(on_block, on_inline).run(inlines);
}

void for_each_target(ast::Blocks& blocks, const Visitor& visitor) {
  each_node(blocks, nullptr, targets_of(visitor));
}

void visit_inlines(ast::Inlines& inlines, const Visitor& visitor) {
  each_node(inlines, nullptr, targets_of(visitor));
}

void for_each_link_target(ast::Blocks& blocks, const std::function<void(ast::Target&)>& f) {
  only(blocks, TargetKind::Link, f);
}

void for_each_image_target(ast::Blocks& blocks, const std::function<void(ast::Target&)>& f) {
  only(blocks, TargetKind::Image, f);
}

}  // namespace velto_core::walk
