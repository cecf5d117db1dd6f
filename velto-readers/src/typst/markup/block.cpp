// The block level of markup: headings, lists, raw blocks, code lines and
// paragraphs, each line's inside handed to the inline runs.
#include <algorithm>
#include <limits>

#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

using markup::is_digit;
using markup::is_space_or_tab;

namespace {

constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

// Compares against the headroom `kMaxSize - b`, which cannot wrap, whereas `a + b` could. Widths
// therefore stick at the maximum instead of starting again near zero and passing for shallow
// indents.
std::size_t saturating_add(std::size_t a, std::size_t b) { return a > kMaxSize - b ? kMaxSize : a + b; }

// Run::scan turns `<name>` into a span with an identifier and no content; that shape tells a label
// from other spans.
bool is_label_marker(const ast::Inline& inline_) {
  const auto* span = std::get_if<ast::Span>(&inline_);
  return span && span->content.empty() && !span->attr->identifier.empty();
}

void append_all(ast::Blocks& out, ast::Blocks more) {
  for (auto& block : more) out.push_back(std::move(block));
}

// Unscoped, so that a kind converts to the plain `int` that item_marker and list_items take.
enum ListKind { kBullet = 0, kEnum = 1, kTerm = 2 };

}  // namespace

namespace markup {

// Returns columns first and characters second: a tab is two columns but one character. A tab and a
// space give {3, 2}; indents are compared by the 3, `pos` advances by the 2. Moving `pos` is left
// to the caller.
std::pair<std::size_t, std::size_t> indent_width(const Parser& p, std::size_t from) {
  std::size_t width = 0;
  std::size_t i = from;
  for (; i < p.limit() && is_space_or_tab(p.chars[i]); ++i) width = saturating_add(width, p.chars[i] == U' ' ? 1 : 2);
  return {width, i - from};
}

bool blank_from(const Parser& p, std::size_t i) {
  while (i < p.limit() && is_space_or_tab(p.chars[i])) ++i;
  return i >= p.limit() || p.chars[i] == U'\n';
}

// Stops at the start of the first line with text, before its indentation, so that callers can
// still measure it with indent_width. When only blanks remain, `pos` goes to the limit and the
// callers' at_end() tests end their loops.
void skip_blank_lines(Parser& p) {
  while (true) {
    std::size_t i = p.pos;
    while (i < p.limit() && is_space_or_tab(p.chars[i])) ++i;
    if (i >= p.limit()) {
      p.pos = p.limit();
      return;
    }
    if (p.chars[i] != U'\n') return;
    p.pos = i + 1;
  }
}

// The end of the range counts as a separator, so a lone "-" there still opens an empty item.
bool separator_at(const Parser& p, std::size_t i) {
  return i >= p.limit() || p.chars[i] == U' ' || p.chars[i] == U'\t' || p.chars[i] == U'\n';
}

}  // namespace markup

using markup::blank_from;
using markup::indent_width;
using markup::separator_at;
using markup::skip_blank_lines;

// Reads blocks up to the limit or to a line shallower than `indent`, trying block_construct first
// and a paragraph second. `block_indent` and `code_mode` are parser state that an enclosing call
// relies on, so both are put back at the end.
ast::Blocks Parser::blocks(std::size_t indent) {
  std::size_t saved_indent = block_indent;
  block_indent = indent;
  bool saved_code_mode = code_mode;
  code_mode = false;
  ast::Blocks out;
  std::optional<std::size_t> header_at;
  while (true) {
    skip_blank_lines(*this);
    if (at_end()) break;
    std::size_t line_start = pos;
    auto [width, count] = indent_width(*this, pos);
    // The first block is taken at whatever indentation it has; the limit applies once there is
    // output.
    if (width < indent && !out.empty()) {
      pos = line_start;
      break;
    }
    pos += count;
    std::size_t before = pos;
    std::optional<ast::Blocks> construct = block_construct(width, indent);
    // When there is no construct, `pos` has not moved, so the paragraph starts at the same
    // character.
    ast::Blocks batch = construct ? std::move(*construct) : paragraph_from({}, indent);
    if (pos == before && batch.empty()) ++pos;  // never stall on a line

    // A label that opens the paragraph after a heading names the heading.
    if (header_at && !batch.empty()) {
      if (auto* para = std::get_if<ast::Para>(&batch.front());
          para && !para->content.empty() && is_label_marker(para->content.front())) {
        std::string name = std::get<ast::Span>(para->content.front()).attr->identifier;
        para->content.erase(para->content.begin());
        // Without this the paragraph would open with the break that followed the label. A
        // paragraph that held nothing else is dropped below.
        if (!para->content.empty() && is_separator(para->content.front())) para->content.erase(para->content.begin());
        if (para->content.empty()) batch.erase(batch.begin());
        auto& header = std::get<ast::Header>(out[*header_at]);
        // A label on the heading's own line was already set by block_construct and wins; the later
        // name is still recorded in `labels`.
        if (header.attr->identifier.empty()) header.attr->identifier = name;
        labels.insert(std::move(name));
      }
    }
    // An empty batch, such as code that yields no blocks, leaves `header_at` standing, so a label
    // can still reach the heading across it.
    if (!batch.empty()) {
      header_at.reset();
      // An index, because growing `out` could invalidate a pointer. It is computed before the
      // append: with 3 blocks in `out` and 2 in the batch, the heading lands at 3 + 2 - 1 = 4.
      if (std::holds_alternative<ast::Header>(batch.back())) header_at = out.size() + batch.size() - 1;
    }
    append_all(out, std::move(batch));
  }
  block_indent = saved_indent;
  code_mode = saved_code_mode;
  return out;
}

// Expects `pos` just past the indentation, with `width` as the column there. An empty optional
// means that no construct starts here and `pos` is where it was; an engaged one may still hold no
// blocks. `content_indent` is the least indent for further lines of a paragraph that opens with
// inline code.
std::optional<ast::Blocks> Parser::block_construct(std::size_t width, std::size_t content_indent) {
  char32_t c = at(pos);
  auto list = [&](ListKind kind) -> ast::Blocks {
    // A copy, so that the start number of this list does not carry over to later ones.
    ast::ListAttributes attributes = enum_settings;
    if (kind == kEnum && is_digit(c)) {
      // A numbered list starts at its first item's number, or at 1 when
      // that does not fit 64 bits.
      std::size_t digits = pos;
      while (is_digit(at(digits))) ++digits;
      auto number = Integer::from_str(slice(pos, digits));
      attributes.start = (number ? number->to_i64() : std::nullopt).value_or(1);
    }
    // The level is raised just while the items are read, so bullet lists nested in them are parsed
    // one level deeper.
    if (kind == kBullet) ++bullet_level;
    auto items = list_items(width, kind);
    if (kind == kBullet) --bullet_level;
    ast::Blocks out;
    if (kind == kTerm) {
      ast::DefinitionList list;
      for (auto& [term, body] : items) {
        ast::DefinitionItem item;
        item.term = std::move(term);
        // A description given as one block is that block's content.
        if (body.size() == 1) {
          auto* held = std::get_if<ast::Div>(&body.front());
          const ast::Attr* attr = held ? &*held->attr : nullptr;
          if (attr && attr->identifier.empty() && attr->classes.empty() && attr->attributes.empty()) {
            // `held` points into `body`, so the content is moved to a local first; assigning it
            // straight to `body` would replace the Div that owns it.
            ast::Blocks inner = std::move(held->content);
            body = std::move(inner);
          }
        }
        item.definitions.push_back(std::move(body));
        list.items.push_back(std::move(item));
      }
      out.push_back(std::move(list));
      return out;
    }
    std::vector<ast::Blocks> bodies;
    bodies.reserve(items.size());
    for (auto& item : items) bodies.push_back(std::move(item.second));
    if (kind == kBullet) {
      mark_items(bodies, list_markers);
      out.push_back(ast::BulletList{std::move(bodies)});
    } else {
      out.push_back(ast::OrderedList{attributes, std::move(bodies)});
    }
    return out;
  };
  // Item bodies count against the nesting bound, so a line of "- - - ..."
  // nests no deeper than any other content.
  bool lists_allowed = depth < kMaxDepth;
  switch (c) {
    case U'#': {
      Value value = code_expression();
      // The line goes on if the expression neither took its newline nor ended an include at this
      // position. An inline-like value then opens a paragraph with the rest of the line; otherwise
      // the value becomes blocks of its own.
      bool line_continues = pos > 0 && chars[pos - 1] != U'\n' && include_end != pos;
      if (value.is_inline_like() && line_continues) {
        ast::Inlines prefix = std::move(value).into_inlines();
        if (!prefix.empty() && is_separator(prefix.front())) prefix.erase(prefix.begin());
        return paragraph_from(std::move(prefix), content_indent);
      }
      ast::Blocks out = std::move(value).into_blocks();
      // If the expression left its newline, it is taken here; text after it on the same line
      // becomes a paragraph. Indent 0 lets that paragraph run on over lines of any indentation.
      if (pos == 0 || chars[pos - 1] != U'\n') {
        skip_spaces();
        if (at(pos) == U'\n') {
          ++pos;
        } else if (!at_end()) {
          append_all(out, paragraph_from({}, 0));
        }
      }
      return out;
    }
    case U'+':
      // The separator test keeps "+1" as text, and likewise "-5" and "/x" below.
      if (lists_allowed && separator_at(*this, pos + 1)) return list(kEnum);
      return std::nullopt;
    case U'-':
      if (lists_allowed && separator_at(*this, pos + 1)) return list(kBullet);
      return std::nullopt;
    case U'/':
      if (lists_allowed && separator_at(*this, pos + 1)) return list(kTerm);
      return std::nullopt;
    case U'=': {
      std::size_t start = pos;
      std::size_t level = 0;
      while (at(pos) == U'=') {
        ++pos;
        ++level;
      }
      // "==x" is text: `pos` goes back so that the paragraph gets the equals signs too.
      if (at_end() || !is_space_or_tab(chars[pos])) {
        pos = start;
        return std::nullopt;
      }
      skip_spaces();
      // Inline mode flattens block-level code into the heading's text. Paragraph mode would leave
      // it in `pending_blocks`, which this case does not pick up.
      ast::Inlines text = inline_run_from({}, 0, RunMode::Inline).value_or(ast::Inlines{});
      if (at(pos) == U'\n') ++pos;
      ast::Inlines label_markers;  // collected from the end, then turned round
      // For "= T <a> <b>" the markers are collected as b, a. The front one, b, names the heading,
      // and a goes into a paragraph after it.
      while (!text.empty() && is_label_marker(text.back())) {
        label_markers.push_back(std::move(text.back()));
        text.pop_back();
        while (!text.empty() && is_separator(text.back())) text.pop_back();
      }
      // The label that ends the heading's line names the heading; any
      // further labels before it stay as markers after it.
      ast::Attr attr;
      if (!label_markers.empty()) {
        std::string name = std::get<ast::Span>(label_markers.front()).attr->identifier;
        label_markers.erase(label_markers.begin());
        attr = ast::make_attr(name);
        labels.insert(std::move(name));
      }
      std::reverse(label_markers.begin(), label_markers.end());
      ast::Blocks out;
      auto level_value = static_cast<std::int64_t>(std::min<std::size_t>(level, std::numeric_limits<std::int64_t>::max()));
      out.push_back(ast::Header{level_value, std::move(attr), std::move(text)});
      if (!label_markers.empty()) out.push_back(ast::Para{std::move(label_markers)});
      return out;
    }
    case U'`': {
      // One or two backticks are left to the inline run.
      if (at(pos + 1) != U'`' || at(pos + 2) != U'`') return std::nullopt;
      auto [language, text] = raw_span();
      ast::Blocks out;
      out.push_back(typst::code_block(language, std::move(text)));
      return out;
    }
    default:
      break;
  }
  // The whole marker is tested, so "3. x" starts a list and "2024 was" stays a paragraph.
  if (is_digit(c) && lists_allowed && item_marker(kEnum).first) return list(kEnum);
  return std::nullopt;
}

// Tells whether a marker of `kind` stands at `pos` and how many characters it takes, without
// moving. In "12. x" the dot is at offset 2, which gives length 3. The enum kind accepts "+" and
// "12." alike, so both forms can mix in one list.
std::pair<bool, std::size_t> Parser::item_marker(int kind) const {
  char32_t c = at(pos);
  if (kind == kBullet || kind == kTerm) {
    bool found = c == (kind == kBullet ? U'-' : U'/') && separator_at(*this, pos + 1);
    return {found, 1};
  }
  if (c == U'+') return {separator_at(*this, pos + 1), 1};
  std::size_t i = pos;
  while (i < limit() && is_digit(chars[i])) ++i;
  if (i == pos || i >= limit() || chars[i] != U'.') return {false, 0};
  return {separator_at(*this, i + 1), i - pos + 1};
}

// Expects a marker of `kind` at `pos`, as block_construct has checked. Item bodies go back through
// block_construct, which returns here for nested lists. Ends with `pos` at the limit or at the
// start of the first line outside the list.
std::vector<std::pair<ast::Inlines, ast::Blocks>> Parser::list_items(std::size_t marker_indent, int kind) {
  std::vector<std::pair<ast::Inlines, ast::Blocks>> items;
  // One column deeper than the marker is enough to belong to the item; lining up with its text is
  // not required.
  std::size_t item_indent = saturating_add(marker_indent, 1);
  while (true) {
    auto [found, length] = item_marker(kind);
    if (!found) break;
    pos += length;
    std::size_t gap = 0;
    while (!at_end() && is_space_or_tab(chars[pos])) {
      gap = saturating_add(gap, chars[pos] == U' ' ? 1 : 2);
      ++pos;
    }
    // A list that opens on the same line takes this column as its own. In "- - a" the inner marker
    // is at 0 + 1 + 1 = 2, so a next line "  - b" of width 2 continues the inner list.
    std::size_t content_column = saturating_add(saturating_add(marker_indent, length), gap);

    ast::Inlines term;
    if (kind == kTerm) {
      std::size_t level = 0;
      std::optional<std::size_t> colon;
      // Looks for the colon outside brackets and skips escaped characters: in "/ f(a: b): c" it is
      // the second one. An unmatched closing bracket leaves the level at 0.
      for (std::size_t i = pos; i < limit() && chars[i] != U'\n'; ++i) {
        char32_t ch = chars[i];
        if (ch == U'\\') {
          ++i;
        } else if (ch == U'(' || ch == U'[') {
          ++level;
        } else if (ch == U')' || ch == U']') {
          if (level > 0) --level;
        } else if (ch == U':' && level == 0) {
          colon = i;
          break;
        }
      }
      // Without a colon the term stays empty and the text is all description. sub_blocks puts
      // `pos` back, hence the explicit move past the colon.
      if (colon) {
        term = blocks_to_inlines(sub_blocks(pos, *colon));
        pos = *colon + 1;
        skip_spaces();
      }
    }

    std::size_t saved_indent = block_indent;
    block_indent = item_indent;
    ++depth;
    ast::Blocks body;
    std::size_t width = content_column;
    // The first pass reads what follows the marker; later passes read further blocks at their own
    // width, while lines stay at `item_indent` or deeper.
    while (true) {
      if (auto construct = block_construct(width, item_indent)) {
        append_all(body, std::move(*construct));
      } else if (!blank_from(*this, pos)) {
        append_all(body, paragraph_from({}, item_indent));
      } else {
        // Nothing follows the marker. Taking the newline lets the item have its body on the lines
        // below.
        skip_spaces();
        if (at(pos) == U'\n') ++pos;
      }
      skip_blank_lines(*this);
      if (at_end()) break;
      std::size_t line_start = pos;
      auto [next_width, count] = indent_width(*this, pos);
      if (next_width < item_indent) {
        pos = line_start;
        break;
      }
      pos += count;
      width = next_width;
    }
    if (depth > 0) --depth;
    block_indent = saved_indent;
    items.emplace_back(std::move(term), std::move(body));

    skip_blank_lines(*this);
    if (at_end()) break;
    std::size_t line_start = pos;
    auto [next_width, count] = indent_width(*this, pos);
    // Deeper lines already went to the body, so another width here is a shallower one and belongs
    // to an enclosing level. Here and below, `pos` returns to the line start, where the caller
    // measures the indentation anew.
    if (next_width != marker_indent) {
      pos = line_start;
      break;
    }
    pos += count;
    if (!item_marker(kind).first) {
      pos = line_start;
      break;
    }
  }
  return items;
}

// Block-level code splits a paragraph, so the result can be several blocks: text, the code's
// blocks, text. `prefix` holds inlines already read from the first line.
ast::Blocks Parser::paragraph_from(ast::Inlines prefix, std::size_t indent) {
  ast::Inlines inlines;
  ast::Blocks out;
  bool first = true;
  auto close_para = [&] {
    if (!inlines.empty()) out.push_back(ast::Para{std::move(inlines)});
    inlines.clear();
  };
  while (true) {
    ast::Inlines line = inline_run_from(first ? std::move(prefix) : ast::Inlines{}, 0, RunMode::Paragraph)
                            .value_or(ast::Inlines{});
    first = false;
    if (inlines.empty()) {
      inlines = std::move(line);
    } else if (!line.empty()) {
      // A hard break already ends the line, so no soft break follows it.
      if (!std::holds_alternative<ast::LineBreak>(inlines.back())) inlines.push_back(ast::SoftBreak{});
      for (auto& inline_ : line) inlines.push_back(std::move(inline_));
    }
    // The run stopped in mid-line at block-level code. The text so far becomes a paragraph, the
    // blocks follow, and the loop goes on with the rest of the same line.
    if (pending_blocks) {
      ast::Blocks taken = std::move(*pending_blocks);
      pending_blocks.reset();
      trim_trailing_space(inlines);
      close_para();
      append_all(out, std::move(taken));
      skip_spaces();
      if (at_end()) break;
      continue;
    }
    // A run stops before its newline, so another character here means that the range has ended or
    // that code took the newline itself.
    if (at(pos) != U'\n') break;
    ++pos;
    if (at_end() || blank_from(*this, pos)) break;
    std::size_t line_start = pos;
    auto [width, count] = indent_width(*this, pos);
    if (width < indent) {
      pos = line_start;
      break;
    }
    pos += count;
    // The test looks at `pos`, so the indentation must be passed first; on a hit `pos` returns to
    // the line start for the block loop to measure.
    if (markup::interrupts_paragraph(*this)) {
      pos = line_start;
      break;
    }
  }
  close_para();
  return out;
}

namespace markup {

// Tells whether the line at `pos` starts a block of its own. `pos` comes back unchanged, but for
// "#" the expression is evaluated, since its value decides.
bool interrupts_paragraph(Parser& p) {
  std::size_t at = p.pos;
  char32_t c = p.at(at);
  if (c == U'#') {
    Value value = p.code_expression();
    bool interrupts = !value.is_inline_like() || p.include_end == p.pos;
    // The value is kept with its start and end, because `pos` goes back and the same expression is
    // met again. The end must be stored before `pos` is reset.
    p.expr_cache = ExprCache{at, p.pos, std::move(value)};
    p.pos = at;
    return interrupts;
  }
  if (c == U'+' || c == U'-' || c == U'/') return separator_at(p, at + 1);
  if (c == U'=') {
    std::size_t i = at;
    while (p.at(i) == U'=') ++i;
    return i < p.limit() && is_space_or_tab(p.chars[i]);
  }
  if (c == U'`') return p.at(at + 1) == U'`' && p.at(at + 2) == U'`';
  if (is_digit(c)) {
    std::size_t i = at;
    while (i < p.limit() && is_digit(p.chars[i])) ++i;
    // Stricter than item_marker, which also accepts a line end after the dot: a line "1990." that
    // closes a sentence stays in its paragraph.
    return p.at(i) == U'.' && i + 1 < p.limit() && is_space_or_tab(p.chars[i + 1]);
  }
  return false;
}

}  // namespace markup

// Parses a range of the same `chars` by narrowing `end`, and min() keeps it inside the current
// range. `pos` is restored, so callers must step past the range themselves. At the depth bound the
// range becomes plain text, which stops the recursion.
ast::Blocks Parser::sub_blocks(std::size_t start, std::size_t stop) {
  if (depth >= kMaxDepth) {
    ast::Blocks out;
    out.push_back(ast::Plain{text_inlines(slice(start, stop))});
    return out;
  }
  ++depth;
  std::size_t saved_pos = pos;
  std::size_t saved_end = end;
  pos = start;
  end = std::min(limit(), stop);
  ast::Blocks out = blocks(0);
  if (depth > 0) --depth;
  pos = saved_pos;
  end = saved_end;
  return out;
}

// Expects `pos` on "[". Without a matching bracket it steps over that one character, so that the
// parser still advances, and yields nothing.
ast::Blocks Parser::content_block() {
  auto [found, close] = balanced(U'[', U']');
  if (!found) {
    ++pos;
    return {};
  }
  std::size_t start = pos + 1;
  // A set rule holds to the end of the content block it stands in.
  ast::ListAttributes outer_enum = enum_settings;
  auto outer_markers = list_markers;
  ast::Blocks out = sub_blocks(start, close);
  enum_settings = outer_enum;
  list_markers = std::move(outer_markers);
  // Block parsing drops white space at the ends, so the source between the brackets is passed
  // along with the blocks.
  pad_content_edges(out, std::u32string_view(chars).substr(start, close - start));
  pos = close + 1;
  return out;
}

}  // namespace velto_readers::typst
