/*
 * Flattens block content into inlines, joins and pads pieces of content, and picks values out of
 * argument lists. Flattening is a mutual recursion: blocks_to_inlines turns each block over to
 * block_inlines, which comes back to it for quotes, divs, list items and table cells. Blocks are
 * passed by value and moved from along the way, so a caller that still needs its content has to
 * clone it first, as the argument helpers do. Spaces and soft breaks at the edges of paragraphs
 * carry meaning here: the joining and padding code reads them to decide where one piece ends and
 * the next begins.
 */
#include "velto-readers/src/typst/content.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_readers::typst {

namespace {

// Content nests as deep as the evaluation lets it; its conversion to
// inlines continues on a fresh stack segment when the stack runs low.
constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;

// Points into the block itself, so callers edit the paragraph in place. The pointer dies with the
// block or when the vector holding it reallocates.
ast::Inlines* paragraph_inlines(ast::Block& block) {
  if (auto* p = std::get_if<ast::Plain>(&block)) return &p->content;
  if (auto* p = std::get_if<ast::Para>(&block)) return &p->content;
  return nullptr;
}

// Appends `piece` to `out`, a LineBreak first when both hold something.
void join_piece(ast::Inlines& out, ast::Inlines piece) {
  // Returning before the break is added means a block that yields no inlines leaves no stray
  // LineBreak behind.
  if (piece.empty()) return;
  if (!out.empty()) out.push_back(ast::LineBreak{});
  for (auto& inline_ : piece) out.push_back(std::move(inline_));
}

void concat(ast::Inlines& out, ast::Inlines piece) {
  for (auto& inline_ : piece) out.push_back(std::move(inline_));
}

ast::Inlines block_inlines(ast::Block block);

// Items follow each other with nothing between them, while the blocks inside one item are still
// parted by a LineBreak.
ast::Inlines items_inlines(std::vector<ast::Blocks> items) {
  ast::Inlines out;
  for (auto& item : items) concat(out, blocks_to_inlines(std::move(item)));
  return out;
}

// Block kinds not tested below fall through to the empty result, which join_piece then skips.
ast::Inlines block_inlines(ast::Block block) {
  if (auto* p = std::get_if<ast::Plain>(&block)) return std::move(p->content);
  if (auto* p = std::get_if<ast::Para>(&block)) return std::move(p->content);
  if (auto* h = std::get_if<ast::Header>(&block)) return std::move(h->content);
  ast::Inlines out;
  if (auto* c = std::get_if<ast::CodeBlock>(&block)) {
    out.push_back(ast::Code{std::move(c->attr), std::move(c->text)});
  } else if (auto* q = std::get_if<ast::BlockQuote>(&block)) {
    return blocks_to_inlines(std::move(q->content));
  } else if (auto* d = std::get_if<ast::Div>(&block)) {
    return blocks_to_inlines(std::move(d->content));
  } else if (auto* o = std::get_if<ast::OrderedList>(&block)) {
    return items_inlines(std::move(o->items));
  } else if (auto* b = std::get_if<ast::BulletList>(&block)) {
    return items_inlines(std::move(b->items));
  } else if (auto* dl = std::get_if<ast::DefinitionList>(&block)) {
    // A term T with definitions a and b comes out as T, ":", Space, a, b, with no separator
    // between definitions or between items.
    for (auto& item : dl->items) {
      concat(out, std::move(item.term));
      out.push_back(ast::Str{":"});
      out.push_back(ast::Space{});
      for (auto& definition : item.definitions) concat(out, blocks_to_inlines(std::move(definition)));
    }
  } else if (auto* t = std::get_if<ast::TableBlock>(&block)) {
    return table_to_inlines(std::move(*t->table));
  }
  return out;
}

}  // namespace

// A LineBreak does not count, so the trimming code below leaves hard breaks in place.
bool is_separator(const ast::Inline& inline_) {
  return std::holds_alternative<ast::Space>(inline_) || std::holds_alternative<ast::SoftBreak>(inline_);
}

// Each white character gives its own separator and runs are not collapsed: "a  b" becomes Str,
// Space, Space, Str, and "\r\n" gives two SoftBreaks.
ast::Inlines text_inlines(std::string_view text) {
  ast::Inlines out;
  std::size_t run = 0;
  auto close_run = [&](std::size_t at) {
    if (at > run) out.push_back(ast::Str{std::string(text.substr(run, at - run))});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      close_run(i);
      if (c == ' ' || c == '\t') {
        out.push_back(ast::Space{});
      } else {
        out.push_back(ast::SoftBreak{});
      }
      run = i + 1;
    }
  }
  close_run(text.size());
  return out;
}

ast::Inlines blocks_to_inlines(ast::Blocks blocks) {
  // Nested blocks and table cells all recurse through this function, so checking the stack here
  // covers every level of nesting.
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    ast::Inlines out;
    for (auto& block : blocks) join_piece(out, block_inlines(std::move(block)));
    return out;
  });
}

// Rows are parted by a LineBreak, but the cells of a row are run together without a separator. A
// row with no inlines adds no break.
ast::Inlines table_to_inlines(ast::Table table) {
  ast::Inlines out;
  auto rows = [&](std::vector<ast::Row>& list) {
    for (auto& row : list) {
      ast::Inlines line;
      for (auto& cell : row.cells) concat(line, blocks_to_inlines(std::move(cell.blocks)));
      join_piece(out, std::move(line));
    }
  };
  rows(table.head.rows);
  for (auto& body : table.bodies) {
    rows(body.head);
    rows(body.body);
  }
  rows(table.foot.rows);
  return out;
}

// Joins two runs of blocks at their seam. Para[a] followed by Para[b], Para[c] gives Para[a b],
// Para[c]. If the target ends in a SoftBreak, that break is removed and the paragraphs stay apart
// instead.
void append_content(ast::Blocks& target, ast::Blocks added) {
  if (added.empty()) return;
  bool dropped = false;
  if (!target.empty()) {
    ast::Inlines* last = paragraph_inlines(target.back());
    if (last && !last->empty() && std::holds_alternative<ast::SoftBreak>(last->back())) {
      last->pop_back();
      dropped = true;
      // A paragraph that held just the break would otherwise remain as an empty block.
      if (last->empty()) target.pop_back();
    }
  }
  std::size_t from = 0;
  if (!dropped && !target.empty() && std::holds_alternative<ast::Para>(target.back()) &&
      std::holds_alternative<ast::Para>(added.front())) {
    concat(std::get<ast::Para>(target.back()).content, std::move(std::get<ast::Para>(added.front()).content));
    // The first added block has been moved into the target's last paragraph, so the copy loop must
    // skip it.
    from = 1;
  } else if (ast::Inlines* first = paragraph_inlines(added.front());
             first && !first->empty() && is_separator(first->front())) {
    first->erase(first->begin());
    if (first->empty()) from = 1;
  }
  for (std::size_t i = from; i < added.size(); ++i) target.push_back(std::move(added[i]));
}

// Makes the edges of the content mirror the white space around its source. For source " a\n" and a
// paragraph holding a, the result is Space, a, SoftBreak.
void pad_content_edges(ast::Blocks& blocks, std::u32string_view source) {
  if (source.empty()) return;
  auto white = [](char32_t c) { return velto_ast::unicode::is_white_space(c); };
  std::size_t lead = 0;
  while (lead < source.size() && white(source[lead])) ++lead;
  auto separator = [](std::u32string_view run) -> ast::Inline {
    // One newline anywhere in the run decides it, so "  \n " becomes a single SoftBreak.
    if (run.find(U'\n') != std::u32string_view::npos) return ast::SoftBreak{};
    return ast::Space{};
  };
  // Past this branch the source has a non-white character, so the leading and trailing runs cannot
  // overlap.
  if (lead == source.size()) {
    ast::Inlines one;
    one.push_back(separator(source));
    blocks.push_back(ast::Plain{std::move(one)});
    return;
  }
  if (blocks.size() != 1) return;
  ast::Inlines* inlines = paragraph_inlines(blocks.front());
  if (!inlines) return;
  std::size_t trail = source.size();
  while (trail > 0 && white(source[trail - 1])) --trail;
  // An existing edge separator is removed before the one from the source goes in, so the two never
  // double up.
  if (!inlines->empty() && is_separator(inlines->front())) inlines->erase(inlines->begin());
  if (lead > 0) inlines->insert(inlines->begin(), separator(source.substr(0, lead)));
  if (!inlines->empty() && is_separator(inlines->back())) inlines->pop_back();
  if (trail < source.size()) inlines->push_back(separator(source.substr(trail)));
}

namespace {

// Searches from the end and skips named arguments. The result points into `args`, so it must not
// outlive them.
const Value* last_content_like(const std::vector<Arg>& args) {
  for (std::size_t i = args.size(); i-- > 0;) {
    if (args[i].name) continue;
    const Value& v = args[i].get();
    if (v.is<Value::Str>() || v.is<Value::Blocks>() || v.is<Value::Inlines>()) return &v;
  }
  return nullptr;
}

}  // namespace

ast::Blocks content_blocks(const std::vector<Arg>& args) {
  const Value* v = last_content_like(args);
  return v ? v->clone().into_blocks() : ast::Blocks{};
}

ast::Inlines content_inlines(const std::vector<Arg>& args) {
  const Value* v = last_content_like(args);
  return v ? v->clone().into_inlines() : ast::Inlines{};
}

const Value* first_positional(const std::vector<Arg>& args) {
  for (const Arg& arg : args) {
    if (!arg.name) return &arg.get();
  }
  return nullptr;
}

// When a name is given twice, the first one wins.
const Value* named(const std::vector<Arg>& args, std::string_view name) {
  for (const Arg& arg : args) {
    if (arg.name && *arg.name == name) return &arg.get();
  }
  return nullptr;
}

ast::Inlines first_inlines(const std::vector<Arg>& args) {
  const Value* v = first_positional(args);
  return v ? v->clone().into_inlines() : ast::Inlines{};
}

// Order is kept and empty arrays vanish: (1, (2, ()), 3) gives 1, 2, 3. `out` must not be `values`
// or an array inside it, because the work list holds pointers into those.
void flatten_values(const std::vector<Value>& values, std::vector<Value>& out) {
  // Arrays inside arrays are walked with a work list of (list, next index).
  std::vector<std::pair<const std::vector<Value>*, std::size_t>> work{{&values, 0}};
  while (!work.empty()) {
    auto& [list, next] = work.back();
    if (next == list->size()) {
      work.pop_back();
      continue;
    }
    // The index advances before emplace_back, which may reallocate `work` and leave `list` and
    // `next` dangling.
    const Value& v = (*list)[next++];
    if (const auto* a = v.get_if<Value::Array>()) {
      work.emplace_back(&a->items, 0);
    } else {
      out.push_back(v.clone());
    }
  }
}

// An offset past the end or inside a UTF-8 sequence gives a default Integer. In "éa", offset 1
// lands on a continuation byte, while offset 2 counts one character.
Integer characters_before(std::string_view text, std::size_t offset) {
  if (offset > text.size()) return Integer();
  // An offset equal to the size is valid, so the size test must come first to keep the index in
  // range.
  if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) return Integer();
  return Integer(static_cast<std::int64_t>(velto_ast::unicode::char_count(text.substr(0, offset))));
}

// An operator other than these six gives false.
bool ordered(Ordering order, std::string_view op) {
  if (op == "<") return order == Ordering::Less;
  if (op == ">") return order == Ordering::Greater;
  if (op == "==") return order == Ordering::Equal;
  if (op == "!=") return order != Ordering::Equal;
  if (op == "<=") return order != Ordering::Greater;
  if (op == ">=") return order != Ordering::Less;
  return false;
}

void trim_trailing_space(ast::Inlines& inlines) {
  if (!inlines.empty() && is_separator(inlines.back())) inlines.pop_back();
}

void flush(std::string& buffer, ast::Inlines& inlines) {
  if (buffer.empty()) return;
  inlines.push_back(ast::Str{std::move(buffer)});
  // A moved-from string has unspecified contents, so it is cleared before the caller reuses it.
  buffer.clear();
}

const ast::Inlines* inline_children(const ast::Inline& x) {
  return std::visit(
      [](const auto& node) -> const ast::Inlines* {
        using T = std::decay_t<decltype(node)>;
        // The test must be `if constexpr`, so that `node.content` is not compiled for node types
        // that lack such a member.
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                      std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                      std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>) {
          return &node.content;
        } else {
          return nullptr;
        }
      },
      x.variant());
}

}  // namespace velto_readers::typst
