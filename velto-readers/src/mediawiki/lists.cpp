/*
 * Turns a run of lines, each already split into markers and text, into nested list blocks. A
 * recursive builder takes a half-open range of lines at one marker level, cuts it into runs of one
 * kind, makes a list of each, and hands lines with more markers back to itself one level down. A
 * range passed down at level d must hold only lines with more than d markers. Text goes through
 * the inline parser, a term line being split at its free colon first.
 */
#include "velto-readers/src/mediawiki/lists.hpp"

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/mediawiki/blocks.hpp"
#include "velto-readers/src/mediawiki/inline.hpp"
#include "velto-readers/src/mediawiki/links.hpp"

namespace velto_readers::mediawiki {

namespace {

// Marker depths past this are flattened into plain lines.
constexpr std::size_t kMaxListDepth = 64;

enum class Kind { Bullet, Numbered, Definition };

// The markers ";" and ":" share a kind, so neighbouring term and definition lines end up in one
// list.
Kind kind_of(char marker) {
  if (marker == '*') return Kind::Bullet;
  if (marker == '#') return Kind::Numbered;
  return Kind::Definition;
}

class ListBuilder {
 public:
  ListBuilder(Parser& p, const std::vector<ListItem>& lines) : p_(p), lines_(lines) {}

  ast::Blocks build(std::size_t b, std::size_t e, std::size_t d) {
    return velto_core::stack::maybe_grow(64 * 1024, 8 * 1024 * 1024, [&] { return build_here(b, e, d); });
  }

 private:
  std::size_t count(std::size_t i) const { return lines_[i].markers.size(); }

  // The end of the run of lines deeper than level d from i.
  std::size_t deeper_run(std::size_t i, std::size_t e, std::size_t d) const {
    while (i < e && count(i) > d + 1) ++i;
    return i;
  }

  // An item that is a preformatted element holds it as a block, as the
  // wiki renders it; any other item is a line of inlines.
  ast::Block item_block(std::size_t i) {
    const Window& text = lines_[i].text;
    if (text.starts(text.begin, "<pre>") || text.starts(text.begin, "<pre ")) {
      ast::Blocks blocks = parse_blocks(p_, text);
      // Only a lone code block is taken; any other result is dropped and the same text is read
      // again as inlines.
      if (blocks.size() == 1 && std::holds_alternative<ast::CodeBlock>(blocks.front())) return std::move(blocks.front());
    }
    return plain_or_figure(parse_inlines(p_, text));
  }

  ast::Blocks build_here(std::size_t b, std::size_t e, std::size_t d) {
    ast::Blocks out;
    // This ends the recursion: from level 64 on, each line gives one plain block of its text, its
    // remaining markers are ignored, and a line without inlines gives nothing.
    if (d >= kMaxListDepth) {
      for (std::size_t i = b; i < e; ++i) {
        ast::Inlines inlines = parse_inlines(p_, lines_[i].text);
        if (!inlines.empty()) out.push_back(ast::Block(ast::Plain{std::move(inlines)}));
      }
      return out;
    }
    for (std::size_t i = b; i < e;) {
      // Only the marker at level d decides the run: at level 0, "*", "*#" and "*" make one bullet
      // list, and a following "#" starts a numbered one.
      Kind kind = kind_of(lines_[i].markers[d]);
      std::size_t j = i + 1;
      while (j < e && kind_of(lines_[j].markers[d]) == kind) ++j;
      switch (kind) {
        case Kind::Bullet: out.push_back(ast::Block(ast::BulletList{simple(i, j, d)})); break;
        case Kind::Numbered:
          out.push_back(ast::Block(ast::OrderedList{ast::ListAttributes{}, simple(i, j, d)}));
          break;
        case Kind::Definition: out.push_back(ast::Block(definitions(i, j, d))); break;
      }
      i = j;
    }
    return out;
  }

  std::vector<ast::Blocks> simple(std::size_t b, std::size_t e, std::size_t d) {
    std::vector<ast::Blocks> items;
    // With lines "*", "**", "**", "*" at level 0, the first item takes its own text and a nested
    // list of two, j becomes 3, and the last line is the second item.
    for (std::size_t i = b; i < e;) {
      if (count(i) == d + 1) {
        ast::Blocks item;
        item.push_back(item_block(i));
        std::size_t j = deeper_run(i + 1, e, d);
        if (j > i + 1) {
          for (auto& block : build(i + 1, j, d + 1)) item.push_back(std::move(block));
        }
        items.push_back(std::move(item));
        i = j;
      } else {
        // Deeper lines with no line of their own level before them still make an item, holding
        // nothing but the nested lists.
        std::size_t j = deeper_run(i, e, d);
        items.push_back(build(i, j, d + 1));
        i = j;
      }
    }
    return items;
  }

  ast::DefinitionList definitions(std::size_t b, std::size_t e, std::size_t d) {
    std::vector<ast::DefinitionItem> items;
    auto append = [](ast::Blocks& to, ast::Blocks from) {
      for (auto& block : from) to.push_back(std::move(block));
    };
    for (std::size_t i = b; i < e;) {
      if (count(i) == d + 1) {
        std::size_t j = deeper_run(i + 1, e, d);
        ast::Blocks nested;
        if (j > i + 1) nested = build(i + 1, j, d + 1);
        if (lines_[i].markers[d] == ';') {
          auto [term, definition] = split_term(lines_[i].text);
          ast::Inlines term_inlines = parse_inlines(p_, term);
          std::vector<ast::Blocks> defs;
          if (definition) {
            ast::Blocks def;
            def.push_back(plain_or_figure(parse_inlines(p_, *definition)));
            defs.push_back(std::move(def));
          }
          if (!nested.empty()) {
            // Nested lists belong to the definition; a term without one gets an empty definition
            // to hold them.
            if (defs.empty()) defs.emplace_back();
            append(defs.back(), std::move(nested));
          }
          // A term right after one that has no definition yet joins it: "; a" then "; b : c" give
          // one item with the term a, line break, b and the definition c.
          if (!items.empty() && items.back().definitions.empty()) {
            items.back().term.push_back(ast::Inline(ast::LineBreak{}));
            for (auto& in : term_inlines) items.back().term.push_back(std::move(in));
            items.back().definitions = std::move(defs);
          } else {
            items.push_back(ast::DefinitionItem{std::move(term_inlines), std::move(defs)});
          }
        } else {
          ast::Blocks def;
          def.push_back(item_block(i));
          append(def, std::move(nested));
          // A ":" line with no term before it still needs an item, so one with an empty term is
          // made.
          if (items.empty()) {
            items.push_back(ast::DefinitionItem{{}, {}});
          }
          items.back().definitions.push_back(std::move(def));
        }
        i = j;
      } else {
        std::size_t j = deeper_run(i, e, d);
        ast::Blocks nested = build(i, j, d + 1);
        if (items.empty()) {
          std::vector<ast::Blocks> defs;
          defs.push_back(std::move(nested));
          items.push_back(ast::DefinitionItem{{}, std::move(defs)});
        } else if (items.back().definitions.empty()) {
          items.back().definitions.push_back(std::move(nested));
        } else {
          append(items.back().definitions.back(), std::move(nested));
        }
        i = j;
      }
    }
    return ast::DefinitionList{std::move(items)};
  }

  Parser& p_;
  const std::vector<ListItem>& lines_;
};

}  // namespace

ast::Blocks build_lists(Parser& p, const std::vector<ListItem>& lines) {
  return ListBuilder(p, lines).build(0, lines.size(), 0);
}

std::pair<Window, std::optional<Window>> split_term(Window text) {
  for (std::size_t i = text.begin; i < text.end;) {
    Skip skip = skip_construct(text, text.end, i);
    if (skip.complete) {
      i = skip.end;
      continue;
    }
    // A colon inside a bare URL, such as the one after its scheme, does not split the line, so the
    // URL is stepped over whole.
    if (auto url = bare_url(text, i)) {
      i = url->second;
      continue;
    }
    // The first free colon splits, so "a : b : c" gives the term a and the definition "b : c".
    // With nothing after the colon the definition is an empty window, which still counts as one.
    if (text.at(i) == U':') return {trimmed(text.sub(text.begin, i)), trimmed(text.sub(i + 1, text.end))};
    ++i;
  }
  return {trimmed(text), std::nullopt};
}

}  // namespace velto_readers::mediawiki
