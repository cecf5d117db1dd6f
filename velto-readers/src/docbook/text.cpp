/*
 * Turns text and element data into inline lists, attributes and section levels for the DocBook
 * converter, and edits finished trees. Character data is split by push_text into words and breaks,
 * joined across neighbours by normalize and stripped at the ends by trim; flush chains the last
 * two and emits a block. Section levels follow from a context that is passed down: section_level
 * takes the surrounding one and returns the one for the element's content. The functions that drop
 * line breaks call each other through blocks, inlines and metadata and rewrite the tree in place.
 */
#include "velto-readers/src/docbook/text.hpp"

#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::docbook {

namespace {

namespace unicode = velto_ast::unicode;

// These four are ASCII, so a split here cannot cut a UTF-8 sequence, and a no-break space stays
// part of its word.
bool is_break_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The content of the inline containers that `normalize` joins, or null.
ast::Inlines* joinable_content(ast::Inline& i) {
  return std::visit(
      [](auto& x) -> ast::Inlines* {
        using T = std::decay_t<decltype(x)>;
        // Containers left out, such as Link and Span, carry data of their own, so two neighbours
        // must stay apart.
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps>) {
          return &x.content;
        } else {
          return nullptr;
        }
      },
      static_cast<ast::InlineVariant&>(i));
}

bool is_blank(const ast::Inline& i) {
  return std::holds_alternative<ast::Space>(i) || std::holds_alternative<ast::SoftBreak>(i);
}

// Clamps instead of wrapping, so levels computed in 64 bits still fit the 32-bit fields.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Reads what follows a sect or refsect prefix: "3" and "+3" give 3, while an empty rest, a lone
// "+" or a character that is no digit gives nothing.
std::optional<std::int32_t> sect_number(std::string_view rest) {
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Leaving as soon as v passes the 32-bit maximum keeps the next multiplication by ten within
    // 64 bits, however long the digit string is.
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

// U+1100..U+115F and the other ranges of wide characters.
bool is_wide(char32_t c) {
  // Both ends of a range count as wide; a gap such as U+303F does not.
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
      {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},   {0x17000, 0x187FF}, {0x1B000, 0x1B2FF}, {0x1F200, 0x1F2FF}, {0x20000, 0x3FFFD},
  };
  for (auto [lo, hi] : kRanges) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

std::optional<char32_t> text_edge(std::string_view s, bool back) {
  if (s.empty()) return std::nullopt;
  return back ? unicode::decode_before(s, s.size()).code_point : unicode::decode(s, 0).code_point;
}

std::optional<char32_t> edge_char(const ast::Inline& i, bool back);

// Items without an edge character are passed over, so a list of an Emph and a trailing Space still
// answers with the last character of the Emph.
std::optional<char32_t> list_edge(const ast::Inlines& list, bool back) {
  if (back) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (auto c = edge_char(*it, true)) return c;
    }
  } else {
    for (const ast::Inline& x : list) {
      if (auto c = edge_char(x, false)) return c;
    }
  }
  return std::nullopt;
}

// Breaks, notes and quoted text, among others, have no edge character, so drop_wide_breaks_in
// keeps a line break directly beside them.
std::optional<char32_t> edge_char(const ast::Inline& i, bool back) {
  return std::visit(
      [&](const auto& x) -> std::optional<char32_t> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          return text_edge(x.text, back);
        } else if constexpr (std::is_same_v<T, ast::Math> || std::is_same_v<T, ast::Code>) {
          return text_edge(x.text, back);
        } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                             std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                             std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                             std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Cite> ||
                             std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image> ||
                             std::is_same_v<T, ast::Span>) {
          return list_edge(x.content, back);
        } else {
          return std::nullopt;
        }
      },
      static_cast<const ast::InlineVariant&>(i));
}

}  // namespace

// Appends one Str per word and one blank per run of white space: "a \n b" gives Str a, SoftBreak,
// Str b, because one newline in the run is enough. Nothing is joined with what `out` already ends
// with; normalize does that.
void push_text(std::string_view text, ast::Inlines& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (is_break_char(text[i])) {
      bool line = false;
      while (j < text.size() && is_break_char(text[j])) {
        line = line || text[j] == '\n' || text[j] == '\r';
        ++j;
      }
      if (line) {
        out.push_back(ast::SoftBreak{});
      } else {
        out.push_back(ast::Space{});
      }
    } else {
      while (j < text.size() && !is_break_char(text[j])) ++j;
      out.push_back(ast::Str{std::string(text.substr(i, j - i))});
    }
    i = j;
  }
}

// Folds each item into the last one kept, so a run of any length collapses in one pass. The
// children of containers are not normalized here, only moved into a neighbour of the same kind.
ast::Inlines normalize(ast::Inlines list) {
  ast::Inlines out;
  out.reserve(list.size());
  for (ast::Inline& item : list) {
    if (!out.empty()) {
      ast::Inline& last = out.back();
      if (auto* s = std::get_if<ast::Str>(&item)) {
        if (auto* prev = std::get_if<ast::Str>(&last)) {
          prev->text += s->text;
          continue;
        }
      } else if (std::holds_alternative<ast::Space>(item)) {
        if (is_blank(last)) continue;
      } else if (std::holds_alternative<ast::SoftBreak>(item)) {
        // A line break outranks a space: Space then SoftBreak, or the reverse, leaves one
        // SoftBreak.
        if (is_blank(last)) {
          last = ast::SoftBreak{};
          continue;
        }
      } else if (ast::Inlines* content = joinable_content(item)) {
        // Equal indexes mean the same variant alternative, so joinable_content(last) cannot be
        // null below.
        if (last.index() == item.index()) {
          ast::Inlines* prev = joinable_content(last);
          for (ast::Inline& c : *content) prev->push_back(std::move(c));
          continue;
        }
      }
    }
    out.push_back(std::move(item));
  }
  return out;
}

// Works on the outermost list only: blanks at the ends of a nested Emph stay. A list of nothing
// but blanks comes back empty.
ast::Inlines trim(ast::Inlines list) {
  std::size_t begin = 0;
  std::size_t end = list.size();
  while (begin < end && is_blank(list[begin])) ++begin;
  while (end > begin && is_blank(list[end - 1])) --end;
  if (begin == 0 && end == list.size()) return list;
  ast::Inlines out;
  out.reserve(end - begin);
  for (std::size_t k = begin; k < end; ++k) out.push_back(std::move(list[k]));
  return out;
}

// Ends the run of inlines collected so far as one block. A run of only blanks, such as the white
// space between two block elements, adds none.
void flush(ast::Inlines& pending, bool paragraph, ast::Blocks& out) {
  ast::Inlines content = trim(normalize(std::move(pending)));
  // A moved-from list has unspecified content; clearing it here leaves `pending` ready for the
  // next run, even on the early return below.
  pending.clear();
  if (content.empty()) return;
  if (paragraph) {
    out.push_back(ast::Para{std::move(content)});
  } else {
    out.push_back(ast::Plain{std::move(content)});
  }
}

// Joins the pieces before splitting, so a word or a run of white space interrupted by a child
// element counts as one: "foo", an element, "bar" gives foobar. Text inside child elements is not
// read, and blanks at the ends remain.
ast::Inlines direct_text(const std::vector<Node>& nodes) {
  std::string text;
  for (const Node& n : nodes) {
    if (const auto* t = std::get_if<std::string>(&n)) text += *t;
  }
  ast::Inlines out;
  push_text(text, out);
  return normalize(std::move(out));
}

ast::Attr attr_of(const Element& e) {
  ast::Attr attr;
  if (auto id = e.attr("id")) attr.identifier = std::string(*id);
  if (auto role = e.attr("role")) attr.attributes.emplace_back("role", std::string(*role));
  return attr;
}

// The identifier and classes of `attr` are not carried over, so a caller that wants to keep the
// identifier has to place it on another node.
ast::Attr classed(const ast::Attr& attr, std::string klass) {
  ast::Attr out;
  out.classes.push_back(std::move(klass));
  out.attributes = attr.attributes;
  return out;
}

ast::Attr wrapper_attr(const Pairs& pairs) {
  ast::Attr out;
  out.attributes.emplace_back("wrapper", "1");
  for (const auto& p : pairs) out.attributes.push_back(p);
  return out;
}

// Without pairs the blocks come back as they are, so no Div appears that would hold nothing but
// the wrapper mark.
ast::Blocks wrap_blocks(const Pairs& pairs, ast::Blocks blocks) {
  if (pairs.empty()) return blocks;
  ast::Blocks out;
  out.push_back(ast::Div{wrapper_attr(pairs), std::move(blocks)});
  return out;
}

ast::Inlines wrap_inlines(const Pairs& pairs, ast::Inlines inlines) {
  if (pairs.empty()) return inlines;
  ast::Inlines out;
  out.push_back(ast::Span{wrapper_attr(pairs), std::move(inlines)});
  return out;
}

// Joins the texts of the child elements in document order. Text directly in `e` is not read, so an
// element without child elements yields an empty list.
ast::Inlines person_name(const Element& e) {
  std::string joined;
  bool first = true;
  // A name of parts inside (a personname in an author) is read part by
  // part too.
  std::vector<const Element*> parts;
  for (const Element* c : e.elements()) {
    const std::vector<const Element*> inner = c->elements();
    // Goes down one level only: a child with elements is replaced by them, and its own direct text
    // is left out.
    if (inner.empty()) {
      parts.push_back(c);
    } else {
      parts.insert(parts.end(), inner.begin(), inner.end());
    }
  }
  for (const Element* c : parts) {
    std::string t = c->text();
    std::string_view v = t;
    // The minimum of one byte keeps the loop moving should decode report a zero length.
    while (!v.empty() && unicode::is_white_space(unicode::decode(v, 0).code_point))
      v.remove_prefix(std::max<std::size_t>(1, unicode::decode(v, 0).length));
    while (!v.empty() && unicode::is_white_space(unicode::decode_before(v, v.size()).code_point))
      v.remove_suffix(std::max<std::size_t>(1, unicode::decode_before(v, v.size()).length));
    // An empty part in the middle still adds its space: "A", "", "B" gives two spaces in a row,
    // which push_text turns into one Space.
    if (!first && !joined.empty()) joined += ' ';
    first = false;
    joined += v;
  }
  ast::Inlines out;
  push_text(joined, out);
  return trim(normalize(std::move(out)));
}

// Returns the header level and the context for the content, or nothing when `local` is no section.
// Numbered sections count from `base`, nested ones from `depth`. In a book without parts a chapter
// gets level 1 with depth and base 1, so a sect1 or section in it gets 2; with parts each of these
// is one deeper.
std::optional<std::pair<std::int32_t, SectionContext>> section_level(std::string_view local, SectionContext context,
                                                                     bool has_parts) {
  // The sums are done in 64 bits because depth and base may already stand at the 32-bit limit.
  const std::int64_t d = context.depth;
  const std::int64_t b = context.base;
  const std::int64_t p = has_parts ? 1 : 0;
  auto same = [](std::int64_t level, std::int64_t base) {
    return std::make_pair(saturate(level), SectionContext{saturate(level), saturate(base)});
  };
  if (local == "book") {
    // Zero depth and base mean the outermost position. There a book takes level 1 with or without
    // parts, and only its base, 2 or 1, makes room for them.
    if (d == 0 && b == 0) return std::make_pair(1, SectionContext{1, saturate(p + 1)});
    return same(p + (d - b) + 1, p + 1);
  }
  if (local == "article") {
    if (d == 0 && b == 0) return std::nullopt;
    return same(p + (d - b), p);
  }
  if (local == "part") return std::make_pair(1, SectionContext{2, 2});
  if (local == "chapter") return same(p + 1, p + 1);
  // These take the level of a chapter, but their content counts from the surrounding base and not
  // from the new level.
  if (local == "preface" || local == "appendix" || local == "glossary" || local == "bibliography") {
    return std::make_pair(saturate(p + 1), SectionContext{context.base, context.base});
  }
  if (local == "section" || local == "simplesect" || local == "refsection" || local == "qandadiv") {
    return same(d + 1, b);
  }
  if (local == "bibliodiv") return std::make_pair(1, context);
  std::string_view rest;
  // The names section and refsection also begin with these prefixes and must be handled above,
  // since their rest, "ion", is no number.
  if (local.starts_with("refsect")) {
    rest = local.substr(7);
  } else if (local.starts_with("sect")) {
    rest = local.substr(4);
  } else {
    return std::nullopt;
  }
  auto n = sect_number(rest);
  if (!n || *n < 1 || *n > 5) return std::nullopt;
  // Counts from the base and not the depth: in a chapter with base 1, sect2 gets level 3 even
  // without a sect1 around it.
  return same(b + *n, b);
}

// A direct title wins over one in info; the result is null when neither exists.
const Element* section_title_of(const Element& e) {
  if (const Element* t = e.child("title")) return t;
  if (const Element* info = e.child("info")) return info->child("title");
  return nullptr;
}

// Sets the label in bold before the text of the first block, and does nothing unless that block is
// a Para; a Plain gets no label.
void label_first_paragraph(ast::Blocks& blocks, std::string_view label) {
  if (blocks.empty()) return;
  auto* para = std::get_if<ast::Para>(&blocks.front());
  if (para == nullptr) return;
  ast::Inlines list;
  ast::Inlines strong;
  strong.push_back(ast::Str{std::string(label)});
  list.push_back(ast::Inline::Strong(std::move(strong)));
  // A Str and not a Space: normalize joins it to a following word, and it keeps a Strong that
  // opens the paragraph from fusing with the label.
  list.push_back(ast::Str{" "});
  for (ast::Inline& i : para->content) list.push_back(std::move(i));
  para->content = normalize(std::move(list));
}

// Each nested list is handled on its own, so a break that ends an Emph stays even with wide
// characters on both sides.
void drop_wide_breaks_in(ast::Inlines& inlines) {
  for (ast::Inline& i : inlines) {
    std::visit(
        [](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Note>) {
            drop_wide_breaks(x.content);
          } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                               std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                               std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                               std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                               std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                               std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>) {
            drop_wide_breaks_in(x.content);
          }
        },
        static_cast<ast::InlineVariant&>(i));
  }
  // One pass: a break goes when the characters on both sides are wide.
  ast::Inlines out;
  out.reserve(inlines.size());
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    if (std::holds_alternative<ast::SoftBreak>(inlines[k]) && !out.empty() && k + 1 < inlines.size()) {
      auto before = edge_char(out.back(), true);
      auto after = edge_char(inlines[k + 1], false);
      // Between 漢 and 字 the break goes; between 漢 and A it stays. The two Str left side by side
      // are not joined.
      if (before && after && is_wide(*before) && is_wide(*after)) continue;
    }
    out.push_back(std::move(inlines[k]));
  }
  inlines = std::move(out);
}

// A block kind without a branch is passed over silently, so a new kind that holds text needs a
// branch of its own.
void drop_wide_breaks(ast::Blocks& blocks) {
  for (ast::Block& b : blocks) {
    std::visit(
        [](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                        std::is_same_v<T, ast::Header>) {
            drop_wide_breaks_in(x.content);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (ast::Inlines& line : x.lines) drop_wide_breaks_in(line);
          } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
            drop_wide_breaks(x.content);
          } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
            for (ast::Blocks& item : x.items) drop_wide_breaks(item);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            for (ast::DefinitionItem& item : x.items) {
              drop_wide_breaks_in(item.term);
              for (ast::Blocks& d : item.definitions) drop_wide_breaks(d);
            }
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            drop_wide_breaks(x.caption->blocks);
            drop_wide_breaks(x.content);
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            ast::Table& t = *x.table;
            drop_wide_breaks(t.caption.blocks);
            auto rows = [](std::vector<ast::Row>& list) {
              for (ast::Row& r : list) {
                for (ast::Cell& c : r.cells) drop_wide_breaks(c.blocks);
              }
            };
            rows(t.head.rows);
            for (ast::TableBody& body : t.bodies) {
              rows(body.head);
              rows(body.body);
            }
            rows(t.foot.rows);
          }
        },
        static_cast<ast::BlockVariant&>(b));
  }
}

// Recurses through maps and lists, so nested metadata values follow the same rule as the body;
// other kinds stay as they are.
void drop_wide_breaks_in_meta(ast::MetaValue& value) {
  std::visit(
      [](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::MetaInlines>) {
          drop_wide_breaks_in(x.content);
        } else if constexpr (std::is_same_v<T, ast::MetaBlocks>) {
          drop_wide_breaks(x.content);
        } else if constexpr (std::is_same_v<T, ast::MetaMap>) {
          for (auto& [k, v] : x.entries) drop_wide_breaks_in_meta(v);
        } else if constexpr (std::is_same_v<T, ast::MetaList>) {
          for (ast::MetaValue& v : x.items) drop_wide_breaks_in_meta(v);
        }
      },
      static_cast<ast::MetaVariant&>(value));
}

}  // namespace velto_readers::docbook
