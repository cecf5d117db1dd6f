/*
 * Reads Jira markup into document blocks by moving `pos` forward over a view of the text.
 * parse_blocks tries the block forms in a fixed order; a try that fails leaves `pos` and the
 * output as they were, and text that no form claims becomes a paragraph. Bodies of quotes, panels,
 * list items and cells go through nested, which runs a new parser on a slice, one level deeper,
 * with positions counted from the slice's start. The parsers of one read share a ReadState with
 * the table padding budget, while each has its own search caches.
 */
#include "velto-readers/src/jira/block.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/jira/inline.hpp"
#include "velto-readers/src/jira/links.hpp"

namespace velto_readers::jira {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;

namespace {

// Both sizes go to maybe_grow wherever the parser recurses: in nested, build_lists and try_color.
constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;

// Trims macro parameters by the Unicode test; table cells and the start of heading text are
// trimmed with is_space instead.
Chars trim_white(Chars s) {
  while (!s.empty() && unicode::is_white_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && unicode::is_white_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string text_of(Chars s) { return slice_to_string(s, 0, s.size()); }

// Gives at least one part: an empty text yields one empty part, and "a||b" yields "a", "" and "b".
std::vector<Chars> split_bars(Chars s) {
  std::vector<Chars> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = s.find(U'|', start);
    if (bar == Chars::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, bar - start));
    start = bar + 1;
  }
}

// The first "=" divides the part, so "a=b=c" gives the key "a" and the value "b=c". A part without
// "=" is no pair.
std::optional<std::pair<std::string, std::string>> key_value(Chars part) {
  std::size_t eq = part.find(U'=');
  if (eq == Chars::npos) return std::nullopt;
  return std::pair{text_of(trim_white(part.substr(0, eq))), text_of(trim_white(part.substr(eq + 1)))};
}

void drop_trailing_breaks(ast::Inlines& inlines) {
  while (!inlines.empty() && std::holds_alternative<ast::LineBreak>(inlines.back())) inlines.pop_back();
}

bool is_break_or_space(const ast::Inline& node) {
  return std::holds_alternative<ast::Space>(node) || std::holds_alternative<ast::LineBreak>(node);
}

ast::Attr class_attr(std::string cls) {
  ast::Attr attr;
  attr.classes.push_back(std::move(cls));
  return attr;
}

bool is_marker(char32_t c) { return c == U'*' || c == U'#' || c == U'-'; }

// The marker run and text start of a list-item line at `at`: blanks and
// tabs, one or more of "*", "#" and "-", one space, then content.
std::optional<ListItem> list_item_at(Chars a, std::size_t at, std::size_t end) {
  std::size_t q = at;
  while (q < end && (a[q] == U' ' || a[q] == U'\t')) ++q;
  const std::size_t run = q;
  while (q < end && is_marker(a[q])) ++q;
  // In " ** x" the markers are "**" and the text starts at 4. A line of markers alone, such as
  // "----", fails here, which keeps rules from being read as items.
  if (q == run || q >= end || a[q] != U' ') return std::nullopt;
  if (is_blank(a, q + 1, end)) return std::nullopt;
  return ListItem{a.substr(run, q - run), q + 1, end};
}

bool is_rule_line(Chars a, std::size_t at, std::size_t end) {
  // The four dashes must stand at the line's very start with nothing but trimmed space after them:
  // five dashes, or an indent, make no rule.
  std::size_t te = trimmed_end(a, at, end);
  return te - at == 4 && matches_at(a, at, "----");
}

bool heading_prefix(Chars a, std::size_t at) {
  return at + 2 < a.size() && a[at] == U'h' && a[at + 1] >= U'1' && a[at + 1] <= U'6' &&
         a[at + 2] == U'.';
}

}  // namespace

// Cells are offsets into `a`, trimmed of space at both ends. "||a||b|" gives two header cells,
// [2,3) and [5,6); the last bar opens a third that is empty and unclosed, so it is dropped.
std::vector<RowCell> parse_table_row(Chars a, std::size_t start, std::size_t end) {
  std::vector<RowCell> cells;
  const std::size_t row_end = std::min(end, a.size());
  std::size_t i = start;
  while (i < row_end && is_space(a[i])) ++i;
  while (i < row_end && a[i] == U'|') {
    std::size_t run = i;
    while (i < row_end && a[i] == U'|') ++i;
    // A single bar opens a plain cell, two or more a header cell; header and plain cells may thus
    // mix in one row.
    const bool header = i - run >= 2;
    const std::size_t content = i;
    std::int64_t nesting = 0;
    bool separated = false;
    while (i < row_end) {
      const char32_t c = a[i];
      if (c == U'\\' && i + 1 < row_end) {
        // An escaped "|", bracket or brace is text: it neither ends the cell nor nests.
        i += 2;
        continue;
      }
      if (c == U'[' || c == U'{') {
        // A bar ends the cell only while the balance is exactly zero, so the bar inside a link
        // such as "[text|target]" stays in the cell.
        ++nesting;
      } else if (c == U']' || c == U'}') {
        if (nesting > INT32_MIN) --nesting;
      } else if (c == U'!' && nesting == 0) {
        // An image is stepped over whole, since its parameters may hold bars: "!a.png|width=3!"
        // must not end the cell. If no image parses here, the "!" is plain text.
        Allowance allowance{allowance_for(row_end - i)};
        if (auto image = parse_image(a, i, row_end, allowance)) {
          i = image->next;
          continue;
        }
      } else if (c == U'|' && nesting == 0) {
        separated = true;
        break;
      }
      ++i;
    }
    std::size_t s = content;
    std::size_t e = i;
    while (s < e && is_space(a[s])) ++s;
    while (e > s && is_space(a[e - 1])) --e;
    // An empty cell counts when a bar closes it: "| |" has one cell, while "|" alone has none and
    // so is no row.
    if (!separated && s == e) break;
    cells.push_back(RowCell{header, s, e});
    if (i >= row_end) break;
  }
  return cells;
}

std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>
verbatim_params(bool no_language, std::optional<Chars> params) {
  std::vector<Chars> parts;
  if (params && !params->empty()) parts = split_bars(*params);
  std::vector<std::pair<std::string, std::string>> attributes;
  if (no_language) {
    for (Chars part : parts) {
      if (auto kv = key_value(part)) attributes.push_back(std::move(*kv));
    }
    return {{}, std::move(attributes)};
  }
  std::string language = "java";
  // Only the first part can name the language; a later part without "=" is dropped.
  // "python|title=x" gives the class "python" and one attribute, while "title=x" or a blank first
  // part keeps "java".
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (auto kv = key_value(parts[k])) {
      attributes.push_back(std::move(*kv));
    } else if (k == 0) {
      Chars first = trim_white(parts[0]);
      if (!first.empty()) language = text_of(first);
    }
  }
  return {{std::move(language)}, std::move(attributes)};
}

// The parser keeps a view of the text and a reference to the state, so both must outlive it.
BlockParser::BlockParser(Chars chars, bool color_blocks, bool line_blocks, ReadState& state, int depth)
    : chars_(chars), len_(chars.size()), color_blocks_(color_blocks), line_blocks_(line_blocks),
      state_(state), depth_(depth) {}

// Line ends are asked for at rising positions, mostly within one line, so
// one search per line answers them all: paragraphs that start in the middle
// of a long line do not rescan the rest of it.
std::size_t BlockParser::eol(std::size_t i) const {
  auto hit = line_ends_.find(std::min(i, len_), [this](std::size_t from) -> std::optional<std::size_t> {
    std::size_t e = chars_.find(U'\n', from);
    if (e == Chars::npos) return std::nullopt;
    return e;
  });
  // A last line without a newline ends at len_. Callers compare the result with len_ to learn
  // whether a newline follows that can be stepped over.
  return hit ? *hit : len_;
}

std::size_t BlockParser::next_start(std::size_t i) const {
  std::size_t e = eol(i);
  return e < len_ ? e + 1 : len_;
}

// `pos` may stand in the middle of a line, after a closing "{quote}" for instance; then only the
// rest of that line is tested.
void BlockParser::skip_blank_lines() {
  while (pos < len_) {
    std::size_t end = eol(pos);
    if (!is_blank(chars_, pos, end)) return;
    pos = end < len_ ? end + 1 : len_;
  }
}

// Each turn moves `pos` forward or returns. Forms that succeed advance it, and parse_paragraph
// takes at least one character, so a macro that cannot be completed does not stall the loop.
ast::Blocks BlockParser::parse_blocks() {
  ast::Blocks out;
  while (true) {
    skip_blank_lines();
    if (pos >= len_) return out;
    if (auto tag = tag_here(pos); tag && try_macro(*tag, out)) continue;
    if (color_blocks_ && try_color(out)) continue;
    // Switched off inside table cells, where such lines are read as paragraphs.
    if (line_blocks_ && (try_heading(out) || try_rule(out) || try_quote_line(out))) continue;
    if (table_here(pos)) {
      parse_table(out);
      continue;
    }
    if (list_item_at(chars_, pos, eol(pos))) {
      parse_list(out);
      continue;
    }
    out.push_back(parse_paragraph());
  }
}

// Looks at the opening text alone; whether the macro can be completed is settled later. "{quote}"
// takes no parameters, so "{quote:x}" is no macro.
std::optional<MacroKind> BlockParser::macro_here(std::size_t at) const {
  if (at >= len_ || chars_[at] != U'{') return std::nullopt;
  if (matches_at(chars_, at, "{code}") || matches_at(chars_, at, "{code:")) return MacroKind::Code;
  if (matches_at(chars_, at, "{noformat}") || matches_at(chars_, at, "{noformat:")) return MacroKind::Noformat;
  if (matches_at(chars_, at, "{quote}")) return MacroKind::Quote;
  if (matches_at(chars_, at, "{panel}") || matches_at(chars_, at, "{panel:")) return MacroKind::Panel;
  return std::nullopt;
}

std::optional<BlockParser::Tag> BlockParser::tag_here(std::size_t at) {
  auto kind = macro_here(at);
  if (!kind) return std::nullopt;
  // The brace may lie on a later line than the opening one; without any brace there is no tag.
  auto close = brace_.find(at, [this](std::size_t from) -> std::optional<std::size_t> {
    std::size_t i = chars_.find(U'}', from);
    if (i == Chars::npos) return std::nullopt;
    return i;
  });
  if (!close) return std::nullopt;
  Tag tag{*kind, *close, std::nullopt, false};
  Chars text = chars_.substr(at + 1, *close - at - 1);
  // Parameters start after the first colon and may hold more of them: "{code:title=a:b}" gives
  // "title=a:b".
  if (std::size_t colon = text.find(U':'); colon != Chars::npos) tag.params = text.substr(colon + 1);
  tag.rest_blank = is_blank(chars_, *close + 1, eol(*close + 1));
  return tag;
}

bool BlockParser::try_macro(const Tag& tag, ast::Blocks& out) {
  switch (tag.kind) {
    case MacroKind::Code: return try_code(tag, out);
    case MacroKind::Noformat: return try_noformat(tag, out);
    case MacroKind::Quote: return try_quote(tag, out);
    case MacroKind::Panel: return try_panel(tag, out);
  }
  return false;
}

std::optional<std::size_t> BlockParser::find_closer(ForwardSearch& cache, std::size_t from,
                                                    std::string_view token) {
  // A closing tag not found after one position is not found after any
  // later one, so unclosed tags cost one scan between them.
  return cache.find(from, [&](std::size_t f) { return find_token(chars_, len_, f, token); });
}

// A tag that cannot be completed is no macro: the block loop reads on from
// the same place, so nothing after it is lost.
// The body of a code block starts on the line after its tag, which holds
// nothing else; the block ends with the first line that ends in "{code}".
std::optional<BlockParser::CodeSpan> BlockParser::code_span(const Tag& tag) {
  if (!tag.rest_blank) return std::nullopt;
  const std::size_t tag_line_end = eol(tag.close);
  // The tag sits on the last line, so there is no line for a body to start on.
  if (tag_line_end >= len_) return std::nullopt;
  const std::size_t body = tag_line_end + 1;
  auto closing = code_close_.find(body, [this](std::size_t ls) -> std::optional<std::size_t> {
    while (ls < len_) {
      std::size_t le = eol(ls);
      std::size_t te = trimmed_end(chars_, ls, le);
      // Text may stand before the closing tag on its line, so the start of the line is returned
      // and try_code cuts the tag off.
      if (te - ls >= 6 && matches_at(chars_, te - 6, "{code}")) return ls;
      if (le >= len_) break;
      ls = le + 1;
    }
    return std::nullopt;
  });
  if (!closing) return std::nullopt;
  return CodeSpan{body, *closing};
}

// When nothing follows the tag on its line, the body starts on the next line; otherwise right
// after the brace. try_noformat works out the same start for its slice, so the two must change
// together.
std::optional<std::size_t> BlockParser::noformat_close(const Tag& tag) {
  std::size_t body = tag.close + 1;
  if (tag.rest_blank) body = next_start(tag.close + 1);
  return find_closer(noformat_close_, body, "{noformat}");
}

// Quotes and panels give nothing here: only verbatim bodies can hold blank lines or marker lines
// that parse_list must not act on.
std::optional<std::size_t> BlockParser::verbatim_end(std::size_t at) {
  auto tag = tag_here(at);
  if (!tag) return std::nullopt;
  if (tag->kind == MacroKind::Code) {
    if (auto span = code_span(*tag)) return eol(span->closing);
  } else if (tag->kind == MacroKind::Noformat) {
    if (auto found = noformat_close(*tag)) return eol(*found);
  }
  return std::nullopt;
}

bool BlockParser::try_code(const Tag& tag, ast::Blocks& out) {
  auto span = code_span(tag);
  if (!span) return false;
  const std::size_t le = eol(span->closing);
  const std::size_t te = trimmed_end(chars_, span->closing, le);
  auto [classes, attributes] = verbatim_params(false, tag.params);
  ast::Attr attr{{}, std::move(classes), std::move(attributes)};
  // The six characters taken off are the closing "{code}". In "{code}", newline, "x = 1{code}" the
  // body starts at 7 and `te` is 18, so the slice [7,12) is "x = 1".
  out.push_back(ast::CodeBlock{std::move(attr), slice_to_string(chars_, span->body, te - 6)});
  pos = le < len_ ? le + 1 : len_;
  return true;
}

bool BlockParser::try_noformat(const Tag& tag, ast::Blocks& out) {
  std::size_t body = tag.close + 1;
  if (tag.rest_blank) body = next_start(tag.close + 1);
  auto found = noformat_close(tag);
  if (!found) return false;
  auto [classes, attributes] = verbatim_params(true, tag.params);
  ast::Attr attr{{}, std::move(classes), std::move(attributes)};
  out.push_back(ast::CodeBlock{std::move(attr), slice_to_string(chars_, body, *found)});
  // Steps over the ten characters of the closing tag only, so text after it on the same line is
  // read as the next block.
  pos = *found + 10;
  return true;
}

bool BlockParser::try_quote(const Tag& tag, ast::Blocks& out) {
  // Opening and closing tags look alike, so the first "{quote}" after this one closes it and
  // quotes do not nest directly.
  auto found = find_closer(quote_close_, tag.close + 1, "{quote}");
  if (!found) return false;
  ast::Blocks content = nested(tag.close + 1, *found, true, true);
  out.push_back(ast::BlockQuote{std::move(content)});
  pos = *found + 7;
  return true;
}

bool BlockParser::try_panel(const Tag& tag, ast::Blocks& out) {
  // Unlike a quote, a panel needs the rest of its opening line blank.
  if (!tag.rest_blank) return false;
  auto found = find_closer(panel_close_, tag.close + 1, "{panel}");
  if (!found) return false;
  std::optional<Chars> title;
  ast::Attr attr = class_attr("panel");
  if (tag.params && !tag.params->empty()) {
    for (Chars part : split_bars(*tag.params)) {
      part = trim_white(part);
      std::size_t eq = part.find(U'=');
      if (eq == Chars::npos) continue;
      Chars key = trim_white(part.substr(0, eq));
      Chars value = trim_white(part.substr(eq + 1));
      if (key == U"title") {
        // The title is held back from the attributes to become a header; if it is given twice, the
        // last one stands.
        title = value;
      } else {
        attr.attributes.emplace_back(text_of(key), text_of(value));
      }
    }
  }
  ast::Blocks children;
  // The header goes in before the body. A "title=" without a value still makes one, since the
  // optional is set.
  if (title) {
    ast::Inlines strong;
    strong.push_back(ast::Inline::Strong(plain_inlines(*title)));
    ast::Blocks header;
    header.push_back(ast::Plain{std::move(strong)});
    children.push_back(ast::Div{class_attr("panelheader"), std::move(header)});
  }
  for (auto& block : nested(tag.close + 1, *found, true, true)) children.push_back(std::move(block));
  out.push_back(ast::Div{std::move(attr), std::move(children)});
  pos = *found + 7;
  return true;
}

bool BlockParser::try_color(ast::Blocks& out) {
  if (!matches_at(chars_, pos, "{color:")) return false;
  const std::size_t open_end = eol(pos);
  std::size_t brace = pos + 7;
  while (brace < open_end && chars_[brace] != U'}') ++brace;
  // The brace must close on the opening line.
  if (brace >= open_end) return false;
  auto value = color_value(chars_.substr(pos + 7, brace - pos - 7));
  if (!value) return false;
  // The closing tag needs a later line of its own, and the depth is checked here because this path
  // builds its inner parser without going through nested.
  if (open_end >= len_ || depth_ >= kMaxBlockDepth) return false;
  std::optional<std::size_t> closing;
  for (std::size_t ls = open_end + 1; ls < len_;) {
    std::size_t le = eol(ls);
    // This test must come before line_starts_block, which also counts "{color}" as a block start
    // and would refuse the closing line.
    if (matches_at(chars_, ls, "{color}") && is_blank(chars_, ls + 7, le)) {
      closing = ls;
      break;
    }
    // A colour block holds paragraphs only: a list, heading, macro or second colour tag at a
    // line's start refuses the whole block, and the opening line is then read by the later forms.
    if (!is_blank(chars_, ls, le) && line_starts_block(ls)) return false;
    if (le >= len_) break;
    ls = le + 1;
  }
  if (!closing) return false;
  ast::Blocks paragraphs;
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    BlockParser inner(chars_.substr(brace + 1, *closing - brace - 1), true, true, state_, depth_ + 1);
    // The first paragraph is read without skipping blank lines, so an opening line with no text
    // before a blank line shows up as an empty paragraph, which the check below refuses.
    paragraphs.push_back(inner.parse_paragraph());
    while (true) {
      inner.skip_blank_lines();
      if (inner.pos >= inner.len_) break;
      paragraphs.push_back(inner.parse_paragraph());
    }
  });
  if (std::get<ast::Para>(paragraphs.front()).content.empty()) return false;
  ast::Attr attr;
  attr.attributes.emplace_back("color", std::move(*value));
  out.push_back(ast::Div{std::move(attr), std::move(paragraphs)});
  pos = next_start(*closing);
  return true;
}

// The character after a backslash is skipped, so an escaped macro does not count. Headings and
// quote lines that hold a bare macro are refused and become paragraphs, which stop in front of it.
bool BlockParser::bare_macro_on_line(std::size_t from) const {
  const std::size_t end = eol(from);
  for (std::size_t i = from; i < end; ++i) {
    if (chars_[i] == U'\\') {
      ++i;
    } else if (bare_block_macro_at(chars_, i)) {
      return true;
    }
  }
  return false;
}

bool BlockParser::try_heading(ast::Blocks& out) {
  if (!heading_prefix(chars_, pos) || bare_macro_on_line(pos + 3)) return false;
  const std::size_t le = eol(pos);
  const std::size_t te = trimmed_end(chars_, pos, le);
  std::size_t start = pos + 3;
  while (start < te && is_space(chars_[start])) ++start;
  ast::Inlines content = inlines_with(chars_, start, std::max(start, te), true, 0);
  drop_trailing_breaks(content);
  // The digit is the level: "h3." gives 3. Text may be missing, which leaves a heading without
  // content.
  out.push_back(ast::Header{chars_[pos + 1] - U'0', ast::Attr{}, std::move(content)});
  pos = le < len_ ? le + 1 : len_;
  return true;
}

bool BlockParser::try_rule(ast::Blocks& out) {
  if (!is_rule_line(chars_, pos, eol(pos))) return false;
  out.push_back(ast::HorizontalRule{});
  pos = next_start(pos);
  return true;
}

// The quote covers this one line, as a single paragraph; the next line starts a block of its own.
bool BlockParser::try_quote_line(ast::Blocks& out) {
  if (!matches_at(chars_, pos, "bq.") || bare_macro_on_line(pos + 3)) return false;
  const std::size_t le = eol(pos);
  const std::size_t te = trimmed_end(chars_, pos, le);
  std::size_t start = pos + 3;
  while (start < te && is_space(chars_[start])) ++start;
  ast::Inlines content = inlines_with(chars_, start, std::max(start, te), true, 0);
  drop_trailing_breaks(content);
  ast::Blocks quoted;
  quoted.push_back(ast::Para{std::move(content)});
  out.push_back(ast::BlockQuote{std::move(quoted)});
  pos = le < len_ ? le + 1 : len_;
  return true;
}

// Answers for a line's start whatever the parser's flags, and does not ask whether a macro has its
// closing tag: an unfinished "{code}" at a line's start still ends the paragraph before it.
bool BlockParser::line_starts_block(std::size_t at) const {
  return macro_here(at) || matches_at(chars_, at, "{color:") || matches_at(chars_, at, "{color}") ||
         heading_prefix(chars_, at) || is_rule_line(chars_, at, eol(at)) || matches_at(chars_, at, "bq.") ||
         table_here(at) || list_item_at(chars_, at, eol(at)).has_value();
}

// The bar must be the line's first character, and the row must yield a cell, so that parse_table
// is sure to take at least one row.
bool BlockParser::table_here(std::size_t at) const {
  return at < len_ && chars_[at] == U'|' && !parse_table_row(chars_, at, eol(at)).empty();
}

// The lines of a paragraph are taken one at a time, and each is searched for
// a block macro as it is taken, so a paragraph cut short by a macro never
// reads the lines it does not keep.  A macro at the paragraph's first
// character is text: the block loop only starts a paragraph there when the
// macro could not be completed.
ast::Block BlockParser::parse_paragraph() {
  const std::size_t start = pos;
  std::size_t line_stop = eol(start);
  std::size_t text_end = line_stop;
  std::size_t next = line_stop < len_ ? line_stop + 1 : len_;
  std::size_t i = start;
  while (true) {
    bool cut = false;
    while (i < line_stop) {
      if (chars_[i] == U'\\') {
        i += 2;
      } else if (i != start && bare_block_macro_at(chars_, i)) {
        cut = true;
        break;
      } else {
        ++i;
      }
    }
    if (cut) {
      // `pos` will stand on the macro itself, in the middle of the line, so the block loop tries
      // it next.
      text_end = i;
      next = i;
      break;
    }
    text_end = line_stop;
    if (line_stop >= len_) {
      next = len_;
      break;
    }
    const std::size_t ls = line_stop + 1;
    const std::size_t le = eol(ls);
    if (is_blank(chars_, ls, le) || line_starts_block(ls)) {
      next = ls;
      break;
    }
    // A backslash that ends the line has already carried `i` over the newline, to `ls`; otherwise
    // `i` stands on the newline and moves past it here.
    i = std::max(i, ls);
    line_stop = le;
  }
  pos = next;
  ast::Inlines content = inlines_with(chars_, start, trimmed_end(chars_, start, text_end), true, 0);
  drop_trailing_breaks(content);
  return ast::Para{std::move(content)};
}

// A code or noformat block opening an item's text or a continuation line
// keeps all its lines in the item, blank lines and lines that look like
// items or rules included, as the item's own parser reads it whole.
void BlockParser::parse_list(ast::Blocks& out) {
  std::vector<ListItem> items;
  while (pos < len_) {
    std::size_t le = eol(pos);
    // A rule ends the list, but any other line that is not blank and has no markers continues the
    // item above it, even one that would start a block elsewhere.
    if (is_blank(chars_, pos, le) || is_rule_line(chars_, pos, eol(pos))) break;
    std::size_t text = pos;
    if (auto item = list_item_at(chars_, pos, le)) {
      items.push_back(*item);
      text = item->text_start;
    }
    if (auto end = verbatim_end(text)) le = *end;
    // The first line is an item, as parse_blocks has checked, so there is one to extend. In "* a",
    // "b", "* c" the first item's text grows from [2,3) to [2,5) and takes in "b".
    items.back().text_end = le;
    pos = le < len_ ? le + 1 : len_;
  }
  build_lists(items, 0, items.size(), 1, out);
}

// Each level of markers is one level of this recursion, which continues on
// a fresh stack segment when the stack runs low: a line of a hundred
// thousand "*" nests as deep as it says.
void BlockParser::build_lists(const std::vector<ListItem>& items, std::size_t first, std::size_t last,
                              std::size_t depth, ast::Blocks& out) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    // The marker of item `k` at this depth, or 0 past the range or when the item has fewer
    // markers. A change of marker ends one list and begins another, so "* a" followed by "# b"
    // gives two lists.
    auto marker = [&](std::size_t k) -> char32_t {
      return k < last && items[k].markers.size() >= depth ? items[k].markers[depth - 1] : 0;
    };
    std::size_t k = first;
    while (k < last) {
      const char32_t c = marker(k);
      if (c == 0) {
        ++k;
        continue;
      }
      std::vector<ast::Blocks> entries;
      while (k < last && marker(k) == c) {
        ast::Blocks entry;
        // An item exactly this deep supplies the entry's own text. One that starts deeper, such as
        // a lone "** b", leaves the entry with nothing but the inner list.
        if (items[k].markers.size() == depth) {
          entry = nested(items[k].text_start, items[k].text_end, false, true);
          ++k;
        }
        // Deeper items under the same marker belong to this entry. For "* a", "** b", "* c" the
        // run after "a" is "b" alone, so "b" becomes a list inside the first of two entries.
        std::size_t run = k;
        while (run < last && items[run].markers.size() > depth && marker(run) == c) ++run;
        if (run > k) build_lists(items, k, run, depth + 1, entry);
        entries.push_back(std::move(entry));
        k = run;
      }
      if (c == U'#') {
        out.push_back(ast::OrderedList{ast::ListAttributes{}, std::move(entries)});
      } else {
        out.push_back(ast::BulletList{std::move(entries)});
      }
    }
  });
}

// Rows are gathered first because the width of the widest one is needed before any can be padded.
void BlockParser::parse_table(ast::Blocks& out) {
  std::vector<std::vector<RowCell>> rows;
  while (pos < len_ && chars_[pos] == U'|') {
    const std::size_t le = eol(pos);
    auto cells = parse_table_row(chars_, pos, le);
    if (cells.empty()) break;
    rows.push_back(std::move(cells));
    pos = le < len_ ? le + 1 : len_;
  }
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  auto table = std::make_unique<ast::Table>();
  table->col_specs.assign(columns, ast::ColSpec{});
  table->bodies.emplace_back();
  bool in_head = true;
  for (const auto& row : rows) {
    std::size_t width = row.size();
    // Rows of 3 and 1 cells cost 2 from the budget shared by the whole read. A row the budget
    // cannot cover stays short and sets the flag.
    if (columns - width <= state_.padding_left) {
      state_.padding_left -= columns - width;
      width = columns;
    } else {
      state_.padding_passed = true;
    }
    ast::Row out_row;
    bool all_header = true;
    for (std::size_t c = 0; c < width; ++c) {
      ast::Cell cell;
      if (c < row.size()) {
        // Padding cells are left out of this test, so a short row of header cells still counts as
        // a header row.
        all_header = all_header && row[c].header;
        if (row[c].end > row[c].start) {
          cell.blocks = nested(row[c].start, row[c].end, false, false);
          for (auto& block : cell.blocks) {
            auto* para = std::get_if<ast::Para>(&block);
            if (!para) continue;
            auto& in = para->content;
            // The bars already trimmed the cell as a whole, but a cell of several blocks can still
            // have breaks or spaces at the edges of each paragraph.
            auto lead = std::find_if_not(in.begin(), in.end(), is_break_or_space);
            in.erase(in.begin(), lead);
            while (!in.empty() && is_break_or_space(in.back())) in.pop_back();
          }
        }
      }
      out_row.cells.push_back(std::move(cell));
    }
    // Once a row fails, this stays false: only the leading header rows form the head, and a later
    // one goes into the body.
    in_head = in_head && all_header;
    if (in_head) {
      table->head.rows.push_back(std::move(out_row));
    } else {
      table->bodies.front().body.push_back(std::move(out_row));
    }
  }
  out.push_back(ast::TableBlock{std::move(*table)});
}

ast::Blocks BlockParser::nested(std::size_t start, std::size_t end, bool color_blocks, bool line_blocks) {
  // At the limit the slice becomes one paragraph, or no block when it holds no inline content, and
  // the recursion ends.
  if (depth_ >= kMaxBlockDepth) {
    ast::Inlines content = inlines_with(chars_, start, trimmed_end(chars_, start, end), true, 0);
    drop_trailing_breaks(content);
    ast::Blocks blocks;
    if (!content.empty()) blocks.push_back(ast::Para{std::move(content)});
    return blocks;
  }
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    BlockParser inner(chars_.substr(start, end - start), color_blocks, line_blocks, state_, depth_ + 1);
    return inner.parse_blocks();
  });
}

ast::Blocks blocks_from_str(std::string_view text, bool& padding_passed) {
  std::u32string chars = to_chars(text);
  // The padding budget grows with the input: a text of 1000 bytes may add 1048576 + 16000 empty
  // cells.
  ReadState state{1048576 + 16 * text.size()};
  ast::Blocks blocks = BlockParser(chars, true, true, state, 0).parse_blocks();
  padding_passed = state.padding_passed;
  return blocks;
}

}  // namespace velto_readers::jira
