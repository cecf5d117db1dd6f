#include "velto-readers/src/commonmark/note_refs.hpp"

#include <algorithm>
#include <string>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/walk.hpp"

namespace velto_readers::commonmark::note_refs {
namespace {

namespace ast = velto_ast::ast;

// A mark is a link no text makes: a title of a control character, and the
// label in its URL.  A tag is the same with a title of its own.
constexpr std::string_view kTitle = "\x01note";
constexpr std::string_view kTagTitle = "\x01tag";

const ast::Target* marked(const ast::Inline& in, std::string_view title) {
  const auto* link = std::get_if<ast::Link>(&in);
  if (link == nullptr || !link->content.empty() || link->target()->title != title) return nullptr;
  return link->target();
}

std::string_view label_of(const ast::Target& t) { return std::string_view(t.url).substr(1); }

ast::Inline link_to(std::int64_t number) {
  const std::string n = std::to_string(number);
  ast::Inlines shown;
  shown.push_back(ast::Str{"[" + n + "]"});
  return ast::Link{ast::Attr{}, std::move(shown), ast::Target{"#fn" + n, ""}};
}

// The label a tagged note's content names, the tag taken out; empty when
// it holds none.
std::string take_tag(ast::Blocks& content) {
  if (content.empty()) return {};
  auto* plain = std::get_if<ast::Plain>(&content.front());
  if (plain == nullptr || plain->content.size() != 1) return {};
  const ast::Target* t = marked(plain->content.front(), kTagTitle);
  if (t == nullptr) return {};
  std::string label(label_of(*t));
  content.erase(content.begin());
  return label;
}

}  // namespace

ast::Inline mark(std::string_view label) {
  return ast::Link{ast::Attr{}, {}, ast::Target{"\x01" + std::string(label), std::string(kTitle)}};
}

ast::Blocks tagged(std::string_view label, ast::Blocks blocks) {
  ast::Inlines tag;
  tag.push_back(ast::Link{ast::Attr{}, {}, ast::Target{"\x01" + std::string(label), std::string(kTagTitle)}});
  blocks.insert(blocks.begin(), ast::Block(ast::Plain{std::move(tag)}));
  return blocks;
}

Numbering::Numbering(const std::map<std::string, ast::Blocks>& notes, std::uint64_t allowance)
    : notes_(notes), left_(allowance) {
  for (const auto& [label, blocks] : notes_) weights_.emplace(label, velto_core::budget::weight_of_blocks(blocks));
}

// Fills out the marks of `content`, the text of the innermost note of
// `open`, in document order: each copy is numbered as met and filled out
// before the marks after it, so the numbers follow the writers' walk.
void Numbering::fill(ast::Blocks& content, std::vector<Open>& open) {
  // The marks are gathered first and replaced after: a replacement is not
  // walked again, and replacing a node in place moves no other.
  std::vector<ast::Inline*> marks;
  velto_core::walk::each_node(content, {}, [&](ast::Inline& in) {
    if (marked(in, kTitle) != nullptr) marks.push_back(&in);
  });
  for (ast::Inline* at : marks) {
    const std::string label(label_of(*marked(*at, kTitle)));
    auto was = std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.label == label; });
    if (was != open.end()) {
      *at = link_to(was->number);
      continue;
    }
    auto note = notes_.find(label);
    if (!passed_.empty() || note == notes_.end()) {
      *at = ast::Str{};
      continue;
    }
    if (open.size() >= kMaxDepth) {
      passed_ = "Markdown notes held in notes past 256 levels";
      *at = ast::Str{};
      continue;
    }
    const std::uint64_t weight = weights_.at(note->first);
    if (weight > left_) {
      passed_ = "Markdown note copies past 64 bytes per input byte plus 16 MiB";
      *at = ast::Str{};
      continue;
    }
    left_ -= weight;
    ast::Blocks copy = note->second;
    open.push_back(Open{note->first, ++count_});
    fill(copy, open);
    open.pop_back();
    *at = ast::Note{std::move(copy)};
  }
}

void Numbering::number(ast::Blocks& blocks) {
  velto_core::walk::each_node(blocks, {}, [&](ast::Inline& in) {
    auto* note = std::get_if<ast::Note>(&in);
    if (note == nullptr) return;
    if (inside_ > 0) {
      // Met inside an outer note, numbered and filled out with it.
      --inside_;
      return;
    }
    const std::int64_t n = ++count_;
    const std::string label = take_tag(note->content);
    if (label.empty()) return;
    auto own = notes_.find(label);
    if (own == notes_.end()) return;
    std::vector<Open> open{Open{own->first, n}};
    fill(note->content, open);
    inside_ = count_ - n;
  });
}

}  // namespace velto_readers::commonmark::note_refs
