#include "velto-readers/src/commonmark/note_refs.hpp"

#include <string>

#include "velto-core/src/walk.hpp"

namespace velto_readers::commonmark::note_refs {
namespace {

namespace ast = velto_ast::ast;

// A mark is a link no text makes: a title of a control character, and the
// label or the relation in its URL.
constexpr std::string_view kTitle = "\x01note";
constexpr std::string_view kThis = "\x01this";
constexpr std::string_view kAround = "\x01around";

ast::Target* marked(ast::Inline& in) {
  auto* link = std::get_if<ast::Link>(&in);
  if (link == nullptr || !link->content.empty() || link->target()->title != kTitle) return nullptr;
  return link->target();
}

ast::Inline link_to(std::int64_t number) {
  const std::string n = std::to_string(number);
  ast::Inlines shown;
  shown.push_back(ast::Str{"[" + n + "]"});
  return ast::Link{ast::Attr{}, std::move(shown), ast::Target{"#fn" + n, ""}};
}

}  // namespace

ast::Inline mark(std::string_view label) {
  return ast::Link{ast::Attr{}, {}, ast::Target{"\x01" + std::string(label), std::string(kTitle)}};
}

ast::Inline mark_this() {
  return ast::Link{ast::Attr{}, {}, ast::Target{std::string(kThis), std::string(kTitle)}};
}

void place(ast::Blocks& blocks, std::string_view outer, std::string_view inner) {
  velto_core::walk::each_node(blocks, {}, [&](ast::Inline& in) {
    ast::Target* t = marked(in);
    if (t == nullptr || t->url == kThis || t->url == kAround) return;
    const std::string_view label = std::string_view(t->url).substr(1);
    if (label == inner) {
      t->url = kThis;
    } else if (label == outer) {
      t->url = kAround;
    } else {
      // A third note in the chain: the text holds notes two deep at most.
      in = ast::Str{};
    }
  });
}

void Numbering::number(ast::Blocks& blocks) {
  velto_core::walk::each_node(blocks, {}, [&](ast::Inline& in) {
    auto* note = std::get_if<ast::Note>(&in);
    if (note == nullptr) return;
    const std::int64_t n = ++count_;
    if (inside_ > 0) {
      // Met inside an outer note, whose walk below numbered it already.
      --inside_;
      return;
    }
    // An outer note: the notes inside it, numbered as the walk will meet
    // them, and the marks each holds.
    std::int64_t k = n;
    velto_core::walk::each_node(note->content, {}, [&](ast::Inline& held) {
      if (auto* in_note = std::get_if<ast::Note>(&held)) {
        const std::int64_t m = ++k;
        velto_core::walk::each_node(in_note->content, {}, [&](ast::Inline& x) {
          if (ast::Target* t = marked(x)) x = link_to(t->url == kAround ? n : m);
        });
        return;
      }
      if (ast::Target* t = marked(held)) held = link_to(n);
    });
    inside_ = k - n;
  });
}

}  // namespace velto_readers::commonmark::note_refs
