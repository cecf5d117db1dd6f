/*
 * Rebuilds the block tree of one chapter so that it fits into the merged book. drop_toc_nav
 * removes the table of contents, collect_notes and collect_class_notes move note bodies into a
 * NoteMap, and transform_blocks then replaces references with copies of those bodies, drops or
 * unwraps certain divisions and runs normalize on attributes. The collecting must come first,
 * since normalize turns `epub:type` into classes and prefixes the identifiers used as keys. The
 * block passes take a list by value and return the new one; the Context carries the file name, the
 * notes, whether to expand them and the shared copy budget.
 */
#include "velto-readers/src/epub/transform.hpp"

#include <optional>
#include <set>
#include <variant>

#include "velto-core/src/stack.hpp"
#include "velto-core/src/walk.hpp"
#include "velto-readers/src/epub/text.hpp"

namespace velto_readers::epub {

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// Chapters nest as deep as their HTML does, so every walk below continues
// on a fresh stack segment when this one runs low.
template <class F>
decltype(auto) grow(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

const ast::RawBlock* raw_html(const ast::Block& block) {
  const auto* raw = std::get_if<ast::RawBlock>(&block);
  return raw && raw->format->name == "html" ? raw : nullptr;
}

// The character after `<nav` must end the tag name, so `<navigation>` does not match.
bool opening_nav(std::string_view text) {
  if (text.size() < 5 || !text.starts_with("<nav")) return false;
  char c = text[4];
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '>';
}

bool ascii_space(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// White space around the tag and the case of its letters do not matter, but anything else does:
// after trimming, exactly the six characters of `</nav>` must be left.
bool closing_nav(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  if (text.size() != 6 || text[0] != '<' || text[1] != '/' || text[5] != '>') return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(text[2]) == 'n' && lower(text[3]) == 'a' && lower(text[4]) == 'v';
}

// `epub:type="toc"`, read at the first `epub:type="` of the tag.
bool toc_nav(std::string_view text) {
  constexpr std::string_view kKey = "epub:type=\"";
  std::size_t at = text.find(kKey);
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + kKey.size());
  std::size_t close = rest.find('"');
  // The whole value must be `toc`; a list such as `toc landmarks` does not count here.
  return close != std::string_view::npos && rest.substr(0, close) == "toc";
}

// Looks for contents lists inside containers by calling drop_toc_nav on their children, which
// calls back here for each block it keeps. Blocks of other kinds, tables and definition lists
// among them, are not searched.
void drop_nav_inside(ast::Block& block) {
  std::visit(
      [](auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Figure> ||
                      std::is_same_v<T, ast::Div>) {
          b.content = drop_toc_nav(std::move(b.content));
        } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                             std::is_same_v<T, ast::BulletList>) {
          for (ast::Blocks& item : b.items) item = drop_toc_nav(std::move(item));
        }
      },
      block.variant());
}

bool has_class(const ast::Attr& attr, std::string_view name) {
  for (const std::string& c : attr.classes)
    if (c == name) return true;
  return false;
}

bool has_epub_type(const ast::Attr& attr) {
  for (const auto& [key, value] : attr.attributes)
    if (key == "epub:type") return true;
  return false;
}

// An EPUB 2 book has no "epub:type" to mark its notes: the writers give the
// note section the class "footnotes", each note a division with an
// identifier, opened by a back-reference (a link of class "footnote-back")
// with a full stop and a space after it, and each reference the class
// "footnote-ref".  The note is its blocks without that back-reference.
ast::Blocks without_back_reference(ast::Blocks blocks) {
  if (blocks.empty()) return blocks;
  ast::Inlines* first = nullptr;
  if (auto* p = std::get_if<ast::Para>(&blocks.front())) first = &p->content;
  if (auto* p = std::get_if<ast::Plain>(&blocks.front())) first = &p->content;
  if (!first || first->empty()) return blocks;
  auto* back = std::get_if<ast::Link>(&first->front());
  if (!back || !has_class(*back->attr(), "footnote-back")) return blocks;
  // `drop` counts the leading inlines to remove. For link, `.`, space, `Text` it goes 1, 2, 3 and
  // leaves `Text`; the stop and the space are each optional.
  std::size_t drop = 1;
  if (drop < first->size()) {
    if (auto* stop = std::get_if<ast::Str>(&(*first)[drop]); stop && stop->text == ".") ++drop;
  }
  if (drop < first->size() && std::holds_alternative<ast::Space>((*first)[drop])) ++drop;
  first->erase(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(drop));
  // A paragraph that held just the back-reference goes away entirely, so the note does not open
  // with an empty one.
  if (first->empty()) blocks.erase(blocks.begin());
  return blocks;
}

void collect_rows(std::vector<ast::Row>& rows, NoteMap& notes) {
  for (ast::Row& row : rows) {
    for (ast::Cell& cell : row.cells) cell.blocks = collect_notes(std::move(cell.blocks), notes);
  }
}

// Carries the search into quotes, figures, divisions, lists and table cells; together with
// collect_notes it recurses until the nested blocks run out. The lists are assigned back, since
// collect_notes returns what remains after the notes are taken.
void collect_inside(ast::Block& block, NoteMap& notes) {
  std::visit(
      [&](auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Figure> ||
                      std::is_same_v<T, ast::Div>) {
          b.content = collect_notes(std::move(b.content), notes);
        } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                             std::is_same_v<T, ast::BulletList>) {
          for (ast::Blocks& item : b.items) item = collect_notes(std::move(item), notes);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (ast::DefinitionItem& item : b.items) {
            for (ast::Blocks& d : item.definitions) d = collect_notes(std::move(d), notes);
          }
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          ast::Table& t = *b.table;
          collect_rows(t.head.rows, notes);
          for (ast::TableBody& body : t.bodies) {
            collect_rows(body.head, notes);
            collect_rows(body.body, notes);
          }
          collect_rows(t.foot.rows, notes);
        }
      },
      block.variant());
}

// What a copy of note blocks adds: one per node and the bytes of its texts.
std::size_t weight(ast::Blocks& blocks) {
  // A paragraph holding the one string `Hello` weighs 1 + 1 + 5 = 7.
  std::size_t total = 0;
  velto_core::walk::each_node(
      blocks,
      [&](ast::Block& b) {
        total += 1;
        if (const auto* code = std::get_if<ast::CodeBlock>(&b)) total += code->text.size();
        if (const auto* raw = std::get_if<ast::RawBlock>(&b)) total += raw->text.size();
      },
      [&](ast::Inline& in) {
        total += 1;
        std::visit(
            [&](const auto& i) {
              using T = std::decay_t<decltype(i)>;
              if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Code> ||
                            std::is_same_v<T, ast::Math> || std::is_same_v<T, ast::RawInline>) {
                total += i.text.size();
              }
            },
            in.variant());
      });
  return total;
}

void transform_into(ast::Block block, const Context& context, ast::Blocks& out);
void transform_inlines(ast::Inlines& inlines, const Context& context);

void transform_item_lists(std::vector<ast::Blocks>& items, const Context& context) {
  for (ast::Blocks& item : items) item = transform_blocks(std::move(item), context);
}

void transform_rows(std::vector<ast::Row>& rows, const Context& context) {
  for (ast::Row& row : rows) {
    for (ast::Cell& cell : row.cells) cell.blocks = transform_blocks(std::move(cell.blocks), context);
  }
}

// Decides whether a link is a note reference and builds what replaces it; std::nullopt leaves it a
// link. The role `noteref` is enough by itself, so a reference whose note is missing becomes a
// note with no blocks, whereas the class counts only with a collected note.
std::optional<ast::Inline> note_reference(const ast::Link& link, const Context& context) {
  const std::string& url = link.target()->url;
  if (url.empty() || url[0] != '#') return std::nullopt;
  std::string_view key = std::string_view(url).substr(1);
  // An EPUB 2 reference is known by its class, and only when the note it
  // names is in the chapter.
  bool by_class = has_class(*link.attr(), "footnote-ref") && context.notes && context.notes->contains(key);
  if (!by_class && !has_any_role(link.attr()->attributes, {"noteref"})) return std::nullopt;
  // Inside a note body a reference becomes a raw inline of format `noteref` holding the
  // identifier. Not expanding here ends the recursion when a note cites itself or two notes cite
  // each other.
  if (!context.expand_notes) return ast::Inline(ast::RawInline{ast::Format{"noteref"}, std::string(key)});
  ast::Blocks blocks;
  auto found = context.notes ? context.notes->find(key) : NoteMap::const_iterator{};
  if (context.notes && found != context.notes->end()) {
    CopyBudget* copies = context.copies;
    if (!copies || !copies->passed) {
      // Copied, not moved, because several references may name the same note. The map keeps
      // untransformed blocks, so each copy goes through normalize once and gets the `{file}_`
      // prefix once.
      blocks = found->second;
      if (copies) {
        // The cost is added after the copy is made, so one copy can exceed the limit before it is
        // cleared. From then on references get empty bodies, and read_package sees `passed` and
        // fails.
        copies->used += weight(blocks);
        if (copies->used > copies->limit) {
          copies->passed = true;
          blocks.clear();
        }
      }
    }
  }
  Context inside = context;
  inside.expand_notes = false;
  return ast::Inline(ast::Note{transform_blocks(std::move(blocks), inside)});
}

void transform_inline(ast::Inline& in, const Context& context) {
  if (const auto* link = std::get_if<ast::Link>(&in)) {
    // The replacement owns its strings, so assigning it to `in` can destroy the link it was read
    // from. The new inline is not visited again, as note_reference has already transformed its
    // blocks.
    if (auto replaced = note_reference(*link, context)) {
      in = std::move(*replaced);
      return;
    }
  }
  std::visit(
      [&](auto& i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted>) {
          transform_inlines(i.content, context);
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          if (i.citations) {  // an absent list is not made to walk it
            for (ast::Citation& c : *i.citations) {
              transform_inlines(c.citationPrefix, context);
              transform_inlines(c.citationSuffix, context);
            }
          }
          transform_inlines(i.content, context);
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          normalize(*i.attr, context.file);
        } else if constexpr (std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>) {
          normalize(*i.attr(), context.file);
          transform_inlines(i.content, context);
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          normalize(*i.attr, context.file);
          transform_inlines(i.content, context);
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          // A note that was already in the parsed chapter is treated like an expanded one:
          // references in it stay unexpanded.
          Context inside = context;
          inside.expand_notes = false;
          i.content = transform_blocks(std::move(i.content), inside);
        }
      },
      in.variant());
}

void transform_inlines(ast::Inlines& inlines, const Context& context) {
  grow([&] {
    for (ast::Inline& in : inlines) transform_inline(in, context);
  });
}

bool first_class_is(const ast::Attr& attr, std::initializer_list<std::string_view> names) {
  if (attr.classes.empty()) return false;
  for (std::string_view n : names) {
    if (attr.classes.front() == n) return true;
  }
  return false;
}

// Decides what a division leaves in `out`: its children alone, nothing, or itself with transformed
// content. The role tests must stand before normalize, which removes `epub:type`.
void transform_div(ast::Div div, const Context& context, ast::Blocks& out) {
  const ast::Attr& attr = *div.attr;
  if (has_any_role(attr.attributes, {"chapter", "subchapter"}) &&
      first_class_is(attr, {"aside", "section"})) {
    // The recursion here goes straight to transform_into without transform_blocks, so it needs its
    // own stack check.
    grow([&] {
      for (ast::Block& b : div.content) transform_into(std::move(b), context, out);
    });
    return;
  }
  if (has_any_role(attr.attributes, {"toc"})) return;
  // An `aside` in first place among the classes saves a title page from being dropped.
  if (has_any_role(attr.attributes, {"titlepage", "halftitlepage"}) && !first_class_is(attr, {"aside"}))
    return;
  normalize(*div.attr, context.file);
  div.content = transform_blocks(std::move(div.content), context);
  out.push_back(std::move(div));
}

// Divisions go their own way because one can yield none or several blocks; a block of another kind
// yields exactly one. Results are appended to `out` in order, which lets transform_div splice
// children into the surrounding list.
void transform_into(ast::Block block, const Context& context, ast::Blocks& out) {
  if (auto* div = std::get_if<ast::Div>(&block)) {
    transform_div(std::move(*div), context, out);
    return;
  }
  std::visit(
      [&](auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
          transform_inlines(b.content, context);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (ast::Inlines& line : b.lines) transform_inlines(line, context);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          normalize(*b.attr, context.file);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          b.content = transform_blocks(std::move(b.content), context);
        } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                             std::is_same_v<T, ast::BulletList>) {
          transform_item_lists(b.items, context);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (ast::DefinitionItem& item : b.items) {
            transform_inlines(item.term, context);
            transform_item_lists(item.definitions, context);
          }
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          normalize(*b.attr, context.file);
          transform_inlines(b.content, context);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          ast::Table& t = *b.table;
          normalize(t.attr, context.file);
          transform_rows(t.head.rows, context);
          for (ast::TableBody& body : t.bodies) {
            transform_rows(body.head, context);
            transform_rows(body.body, context);
          }
          transform_rows(t.foot.rows, context);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          normalize(*b.attr, context.file);
          // The caption's blocks and its optional short form are transformed like body text, so
          // note references in them are expanded as well.
          b.caption->blocks = transform_blocks(std::move(b.caption->blocks), context);
          if (b.caption->short_caption) transform_inlines(*b.caption->short_caption, context);
          b.content = transform_blocks(std::move(b.content), context);
        }
      },
      block.variant());
  out.push_back(std::move(block));
}

}  // namespace

// Compares whole tokens, so `footnotes` is not `footnote`. The first `epub:type` attribute
// decides, the same one normalize takes.
bool has_any_role(const std::vector<std::pair<std::string, std::string>>& attributes,
                  std::initializer_list<std::string_view> words) {
  for (const auto& [key, value] : attributes) {
    if (key != "epub:type") continue;
    for (std::string_view token : tokens(value)) {
      for (std::string_view w : words) {
        if (token == w) return true;
      }
    }
    return false;
  }
  return false;
}

// Gives an attribute its form in the merged book. In `ch1.xhtml`, identifier `n1` with the
// `epub:type` value `sidebar note` becomes `ch1.xhtml_n1` with the classes `sidebar` and `note`
// appended. The prefix keeps equal identifiers from differently named files apart and is the one
// rewrite_links writes; a second run would prefix again.
void normalize(ast::Attr& attr, std::string_view file) {
  for (auto it = attr.attributes.begin(); it != attr.attributes.end(); ++it) {
    if (it->first != "epub:type") continue;
    // Moved out before the erase, because the tokens are views into this string.
    std::string value = std::move(it->second);
    attr.attributes.erase(it);
    for (std::string_view token : tokens(value)) attr.classes.emplace_back(token);
    // The erase has invalidated `it`, so the loop must stop here.
    break;
  }
  if (!attr.identifier.empty()) {
    std::string prefixed;
    prefixed.reserve(file.size() + 1 + attr.identifier.size());
    prefixed.append(file).append("_").append(attr.identifier);
    attr.identifier = std::move(prefixed);
  }
}

ast::Blocks drop_toc_nav(ast::Blocks blocks) {
  return grow([&] {
    ast::Blocks out;
    out.reserve(blocks.size());
    // Counts the open navs, the contents list included. An inner `<nav>` raises it from 1 to 2 and
    // its `</nav>` lowers it to 1, so copying resumes after the outer end tag. The count belongs
    // to this list of blocks; a nav left open drops the rest of the list.
    std::size_t open = 0;
    for (ast::Block& block : blocks) {
      const ast::RawBlock* raw = raw_html(block);
      if (open > 0) {
        if (raw && opening_nav(raw->text)) {
          ++open;
        } else if (raw && closing_nav(raw->text)) {
          --open;
        }
        continue;
      }
      if (raw && opening_nav(raw->text) && toc_nav(raw->text)) {
        open = 1;
        continue;
      }
      drop_nav_inside(block);
      out.push_back(std::move(block));
    }
    return out;
  });
}

ast::Blocks collect_notes(ast::Blocks blocks, NoteMap& notes) {
  return grow([&] {
    ast::Blocks out;
    out.reserve(blocks.size());
    for (ast::Block& block : blocks) {
      if (auto* div = std::get_if<ast::Div>(&block);
          div && has_any_role(div->attr->attributes, {"footnote", "rearnote"})) {
        // A note without an identifier cannot be referred to and is dropped with its body. On a
        // repeated identifier the first note stays in the map, but the later division is removed
        // from the text as well.
        if (!div->attr->identifier.empty()) notes.try_emplace(div->attr->identifier, std::move(div->content));
        continue;
      }
      collect_inside(block, notes);
      out.push_back(std::move(block));
    }
    return out;
  });
}

// Walks the blocks twice: first to gather the fragments that `footnote-ref` links name, then to
// move the matching notes out of `footnotes` divisions. A note that no such link names stays in
// its section, so its text is not lost, and one with `epub:type` stays too, that marking being the
// concern of collect_notes. The section itself remains, even when emptied.
ast::Blocks collect_class_notes(ast::Blocks blocks, NoteMap& notes) {
  std::set<std::string, std::less<>> referenced;
  velto_core::walk::each_node(blocks, {}, [&](ast::Inline& in) {
    const auto* link = std::get_if<ast::Link>(&in);
    if (!link || !has_class(*link->attr(), "footnote-ref")) return;
    const std::string& url = link->target()->url;
    if (url.starts_with('#')) referenced.insert(url.substr(1));
  });
  if (referenced.empty()) return blocks;
  velto_core::walk::each_node(
      blocks,
      [&](ast::Block& block) {
        auto* section = std::get_if<ast::Div>(&block);
        if (!section || !has_class(*section->attr, "footnotes")) return;
        ast::Blocks rest;
        for (ast::Block& inner : section->content) {
          auto* note = std::get_if<ast::Div>(&inner);
          if (note && referenced.contains(note->attr->identifier) && !has_epub_type(*note->attr)) {
            notes.try_emplace(note->attr->identifier, without_back_reference(std::move(note->content)));
            continue;
          }
          rest.push_back(std::move(inner));
        }
        section->content = std::move(rest);
      },
      {});
  return blocks;
}

// Nested block lists come back through here, which gives their recursion a stack check.
ast::Blocks transform_blocks(ast::Blocks blocks, const Context& context) {
  return grow([&] {
    ast::Blocks out;
    out.reserve(blocks.size());
    for (ast::Block& block : blocks) transform_into(std::move(block), context, out);
    return out;
  });
}

}  // namespace velto_readers::epub
