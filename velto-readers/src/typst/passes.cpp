#include "velto-readers/src/typst/passes.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/walk.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/elements.hpp"

namespace velto_readers::typst {

namespace {

// The inline lists a block holds directly (those of nested blocks and
// inlines are reached as the walk visits them).
template <class Pass>
void block_lists(ast::Block& block, const Pass& pass) {
  if (auto* p = std::get_if<ast::Plain>(&block)) {
    pass(p->content);
  } else if (auto* p = std::get_if<ast::Para>(&block)) {
    pass(p->content);
  } else if (auto* h = std::get_if<ast::Header>(&block)) {
    pass(h->content);
  } else if (auto* l = std::get_if<ast::LineBlock>(&block)) {
    for (auto& line : l->lines) pass(line);
  } else if (auto* d = std::get_if<ast::DefinitionList>(&block)) {
    for (auto& item : d->items) pass(item.term);
  } else if (auto* t = std::get_if<ast::TableBlock>(&block)) {
    if (t->table->caption.short_caption) pass(*t->table->caption.short_caption);
  } else if (auto* f = std::get_if<ast::Figure>(&block)) {
    if (f->caption->short_caption) pass(*f->caption->short_caption);
  }
}

// The inline list an inline holds: the content of a wrapper, a span, a
// link or image text, or a citation's content (not its affixes).
ast::Inlines* inline_list(ast::Inline& inline_) {
  ast::Inlines* list = nullptr;
  std::visit(
      [&](auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (!std::is_same_v<T, ast::Note> && requires { node.content; }) {
          if constexpr (std::is_same_v<std::decay_t<decltype(node.content)>, ast::Inlines>) list = &node.content;
        }
      },
      inline_.variant());
  return list;
}

bool is_label_marker(const ast::Inline& inline_) {
  const auto* span = std::get_if<ast::Span>(&inline_);
  return span && span->content.empty() && !span->attr->identifier.empty();
}

std::optional<char32_t> text_edge(std::string_view text, bool last) {
  if (text.empty()) return std::nullopt;
  if (last) return velto_ast::unicode::decode_before(text, text.size()).code_point;
  return velto_ast::unicode::decode(text, 0).code_point;
}

std::optional<char32_t> edge_char(const ast::Inline& inline_, bool last) {
  if (const auto* s = std::get_if<ast::Str>(&inline_)) return text_edge(s->text, last);
  if (const auto* m = std::get_if<ast::Math>(&inline_)) return text_edge(m->text, last);
  if (const auto* c = std::get_if<ast::Code>(&inline_)) return text_edge(c->text, last);
  if (std::holds_alternative<ast::Image>(inline_) || std::holds_alternative<ast::Note>(inline_)) return std::nullopt;
  std::optional<char32_t> found;
  const ast::Inlines* children = nullptr;
  std::visit(
      [&](const auto& node) {
        if constexpr (requires { node.content; }) {
          if constexpr (std::is_same_v<std::decay_t<decltype(node.content)>, ast::Inlines>) children = &node.content;
        }
      },
      inline_.variant());
  if (!children) return std::nullopt;
  if (last) {
    for (auto it = children->rbegin(); it != children->rend() && !found; ++it) found = edge_char(*it, true);
  } else {
    for (auto it = children->begin(); it != children->end() && !found; ++it) found = edge_char(*it, false);
  }
  return found;
}

}  // namespace

// Each node is visited before its children, so a pass sees a list before
// the lists nested inside it; the walk keeps its own work list.
void visit_inlines(ast::Inlines& inlines, const InlinePass& pass) {
  pass(inlines);
  velto_core::walk::each_node(inlines, [&](ast::Block& block) { block_lists(block, pass); },
                              [&](ast::Inline& inline_) {
                                if (ast::Inlines* list = inline_list(inline_)) pass(*list);
                              });
}

void walk_inlines(ast::Blocks& blocks, const InlinePass& pass) {
  velto_core::walk::each_node(blocks, [&](ast::Block& block) { block_lists(block, pass); },
                              [&](ast::Inline& inline_) {
                                if (ast::Inlines* list = inline_list(inline_)) pass(*list);
                              });
}

// The merging passes compact the list in place: a document's lists can hold
// millions of inlines, and a second list as large costs more than the work.
void merge_text_runs(ast::Inlines& inlines) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    auto* str = std::get_if<ast::Str>(&inlines[i]);
    auto* last = kept == 0 ? nullptr : std::get_if<ast::Str>(&inlines[kept - 1]);
    if (str && last) {
      last->text += str->text;
      continue;
    }
    if (kept != i) inlines[kept] = std::move(inlines[i]);
    ++kept;
  }
  inlines.resize(kept);
}

void collapse_separators(ast::Inlines& inlines) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    if (kept > 0 && is_separator(inlines[i]) && is_separator(inlines[kept - 1])) {
      if (std::holds_alternative<ast::SoftBreak>(inlines[i])) inlines[kept - 1] = ast::SoftBreak{};
      continue;
    }
    if (kept != i) inlines[kept] = std::move(inlines[i]);
    ++kept;
  }
  inlines.resize(kept);
}

void merge_citations(ast::Inlines& inlines) {
  // A dropped Space can be given back only where it was, so the pending
  // space is written before the element that follows it; the kept prefix
  // never overtakes the read position since one Space was skipped.
  std::size_t kept = 0;
  bool space_pending = false;
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    auto* last = kept == 0 ? nullptr : std::get_if<ast::Cite>(&inlines[kept - 1]);
    if (last && std::holds_alternative<ast::Space>(inlines[i]) && !space_pending) {
      space_pending = true;
      continue;
    }
    if (auto* cite = std::get_if<ast::Cite>(&inlines[i]); cite && last) {
      for (auto& c : *cite->citations) last->citations->push_back(std::move(c));
      for (auto& content : cite->content) last->content.push_back(std::move(content));
      space_pending = false;
      continue;
    }
    if (space_pending) inlines[kept++] = ast::Space{};
    if (kept != i) inlines[kept] = std::move(inlines[i]);
    ++kept;
    space_pending = false;
  }
  if (space_pending) inlines[kept++] = ast::Space{};
  inlines.resize(kept);
}

void resolve_references(ast::Blocks& blocks, std::set<std::string> labels) {
  walk_inlines(blocks, [&](ast::Inlines& inlines) {
    for (const auto& inline_ : inlines) {
      if (is_label_marker(inline_)) labels.insert(std::get<ast::Span>(inline_).attr->identifier);
    }
  });
  walk_inlines(blocks, [&](ast::Inlines& inlines) {
    for (auto& inline_ : inlines) {
      auto* link = std::get_if<ast::Link>(&inline_);
      if (!link) continue;
      const auto& classes = link->attr()->classes;
      if (std::find(classes.begin(), classes.end(), "ref") == classes.end()) continue;
      const std::string& url = link->target()->url;
      if (url.empty() || url[0] != '#' || labels.contains(url.substr(1))) continue;
      inline_ = citation(url.substr(1), ast::CitationMode::NormalCitation);
    }
  });
}

bool is_east_asian_wide(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x1100, 0x115F},   {0x2E80, 0x2EFF},   {0x2F00, 0x2FDF}, {0x2FF0, 0x2FFF}, {0x3000, 0x303E},
      {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F},
      {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},   {0x1B000, 0x1B16F}, {0x1F200, 0x1F2FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (auto [from, to] : kRanges) {
    if (c >= from && c <= to) return true;
  }
  return false;
}

std::optional<char32_t> last_char(const ast::Inline& inline_) { return edge_char(inline_, true); }

std::optional<char32_t> first_char(const ast::Inline& inline_) { return edge_char(inline_, false); }

namespace {

// One list's pass; nested lists are reached by the walk.
void strip_wide_in_list(ast::Inlines& inlines) {
  auto wide = [](std::optional<char32_t> c) { return c && is_east_asian_wide(*c); };
  // Compacted in place: a deleted break's place goes to the next element,
  // which is looked at the same way.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    if (kept > 0 && std::holds_alternative<ast::SoftBreak>(inlines[i]) && i + 1 < inlines.size() &&
        wide(last_char(inlines[kept - 1])) && wide(first_char(inlines[i + 1]))) {
      continue;
    }
    if (kept != i) inlines[kept] = std::move(inlines[i]);
    ++kept;
  }
  inlines.resize(kept);
}

}  // namespace

void strip_wide_in_inlines(ast::Inlines& inlines) { visit_inlines(inlines, strip_wide_in_list); }

void strip_wide_line_breaks(ast::Blocks& blocks) { walk_inlines(blocks, strip_wide_in_list); }

}  // namespace velto_readers::typst
