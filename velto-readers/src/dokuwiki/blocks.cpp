/*
 * Parses DokuWiki text into blocks, line by line, and holds two passes that run over finished
 * blocks. The parser tests each line against the block forms in a fixed order and treats what is
 * left as a paragraph; paragraph text is then searched for code regions before its inlines are
 * read. Nested text is parsed with a growing depth that bounds the recursion, and the flags travel
 * along with it. Heading identifiers and the removal of line breaks between wide characters work
 * on the tree alone, without the source text.
 */
#include "velto-readers/src/dokuwiki/blocks.hpp"

#include <optional>
#include <string>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/tabs.hpp"

namespace velto_readers::dokuwiki {

namespace {

// One text under block parsing: its lines are views into `whole`, which
// holds them joined by line feeds, so the rest of the text from any line is
// a view too.
struct Text {
  // The text is not owned: `whole`, the lines and the finder refer to the caller's characters,
  // which must stay alive as long as this object.
  View whole;
  std::vector<View> lines;
  Finder finder;
  explicit Text(View t) : whole(t), finder(t) {
    std::size_t start = 0;
    // Runs one step past the end so that the last line is added without a closing line feed. Empty
    // text therefore gives one empty line.
    for (std::size_t i = 0; i <= t.size(); ++i) {
      if (i == t.size() || t[i] == U'\n') {
        lines.push_back(t.substr(start, i - start));
        start = i + 1;
      }
    }
  }
  // Holds just for lines cut from `whole`, as it measures the distance between the two views. For
  // "a\nb" the second line has offset 2.
  std::size_t offset(std::size_t line) const {
    return static_cast<std::size_t>(lines[line].data() - whole.data());
  }
};

// Keeps nothing but the flags between calls; the position in the text is passed along as a cursor.
struct Parser {
  Flags flags;

  ast::Blocks parse_text(View text, unsigned depth);
  void parse_blocks(Text& text, std::size_t& cursor, unsigned depth, ast::Blocks& out);
  void split_on_embedded_code(View text, unsigned depth, ast::Blocks& out);
  void build_quote(const std::vector<std::pair<std::size_t, View>>& quote, std::size_t& at,
                   std::size_t level, unsigned counter, ast::Blocks& out);
};

struct HeaderSplit {
  View title;
  int level;
  View tail;
};

// A heading is a whole line: a run of equals signs, the title, and a run of
// two or more closing the line (blanks may follow).  Runs of equals signs
// inside the title are its text, and a line going on after its closing run
// is no heading, as the wiki reads them.
std::optional<HeaderSplit> header_split(View line) {
  // One space may come first; two or a tab make preformatted text.
  if (!line.empty() && line[0] == U' ' && line.size() > 1 && line[1] == U'=') line.remove_prefix(1);
  // A blank that is still in front after one space was removed rules out a heading.
  if (line.empty() || line[0] == U' ' || line[0] == U'\t') return std::nullopt;
  std::size_t open = 0;
  while (open < line.size() && line[open] == U'=') ++open;
  // Two to six signs are accepted. More signs mean a higher rank: six give level 1 and two give
  // level 5.
  if (open < 2 || open > 6) return std::nullopt;
  std::size_t end = line.size();
  while (end > open && is_ws(line[end - 1])) --end;
  // The closing run need not match the opening one: "=== a ==" is a heading of level 4.
  std::size_t close = end;
  while (close > open && line[close - 1] == U'=') --close;
  // A line of equals signs alone fails here, because the opening run has taken all of them:
  // "=====" leaves a closing run of length 0.
  if (end - close < 2 || close == open) return std::nullopt;
  return HeaderSplit{trim(line.substr(open, close - open)), 7 - static_cast<int>(open), View{}};
}

// How far a line changes the count of open notes ("((" … "))").
long note_balance(View line) {
  // Pairs do not overlap, so "(((" counts once. The result is negative when a line closes more
  // notes than it opens.
  long n = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == U'(' && line[i + 1] == U'(') {
      ++n;
      ++i;
    } else if (line[i] == U')' && line[i + 1] == U')') {
      --n;
      ++i;
    }
  }
  return n;
}

bool starts_named_tag(View line, View name) {
  // `name` must have four characters. A blank or ">" has to follow it, so "<codex>" is no match.
  if (line.size() <= 5 || line[0] != U'<' || line.substr(1, 4) != name) return false;
  return line[5] == U'>' || is_ws(line[5]);
}

// A quick test of how the line starts. Whether the region is ever closed is found out by
// parse_raw_region.
bool region_opener(View line) {
  return starts_named_tag(line, U"code") || starts_named_tag(line, U"file") ||
         starts_with(line, U"<HTML>") || starts_with(line, U"<PHP>");
}

struct Region {
  ast::Block block;
  // The offset just after the closing tag, counted in the text of the finder that was passed in.
  std::size_t end;
};

std::optional<Region> parse_raw_region(Finder& finder, std::size_t start) {
  View t = finder.text();
  if (start >= t.size() || t[start] != U'<') return std::nullopt;
  View rest = t.substr(start + 1);
  enum class Kind { Code, Html, Php } kind;
  View close;
  auto word_tag = [&](View name) {
    return starts_with(rest, name) && rest.size() > 4 && (rest[4] == U'>' || is_ws(rest[4]));
  };
  if (word_tag(U"code")) {
    kind = Kind::Code;
    close = U"</code>";
  } else if (word_tag(U"file")) {
    kind = Kind::Code;
    close = U"</file>";
  } else if (starts_with(rest, U"HTML>")) {
    kind = Kind::Html;
    close = U"</HTML>";
  } else if (starts_with(rest, U"PHP>")) {
    kind = Kind::Php;
    close = U"</PHP>";
  } else {
    return std::nullopt;
  }
  std::size_t gt = finder.find(start, U">");
  // A tag without its ">" or its closer is no region, and the caller goes on to read it as
  // ordinary text.
  if (gt == npos) return std::nullopt;
  std::size_t closing = finder.find(gt + 1, close);
  if (closing == npos) return std::nullopt;
  View content = t.substr(gt + 1, closing - gt - 1);
  // Drops the line feed after the opening tag, so the content starts with the next line. Further
  // empty lines are kept.
  if (!content.empty() && content[0] == U'\n') content.remove_prefix(1);
  std::string text = to_utf8(content);
  // The rule only fills the slot until one of the branches below sets the real block.
  Region region{ast::HorizontalRule{}, closing + close.size()};
  if (kind == Kind::Code) {
    // Splits the tag into its name, a language and a file name: "<code php a.php>" gives "code",
    // "php" and "a.php". Words after the third are ignored.
    View inner = t.substr(start + 1, gt - start - 1);
    std::vector<View> words;
    for (std::size_t i = 0; i < inner.size();) {
      while (i < inner.size() && is_ws(inner[i])) ++i;
      std::size_t b = i;
      while (i < inner.size() && !is_ws(inner[i])) ++i;
      if (i > b) words.push_back(inner.substr(b, i - b));
      if (words.size() == 3) break;
    }
    ast::Attr attr;
    // A "-" stands for no language, which allows a file name to be given without one.
    if (words.size() >= 2 && words[1] != U"-") attr.classes.push_back(to_utf8(words[1]));
    region.block = ast::CodeBlock{std::move(attr), std::move(text)};
    if (words.size() == 3) {
      // A file name after the language heads the code, which DokuWiki
      // offers for download under that name.
      std::get<ast::CodeBlock>(region.block).attr->attributes.emplace_back("filename", to_utf8(words[2]));
      // With a file name the result is a Div with the tag name as its class, holding the name as
      // text and then the code block.
      ast::Inlines name;
      name.push_back(ast::Str{to_utf8(words[2])});
      ast::Blocks held;
      held.push_back(ast::Plain{std::move(name)});
      held.push_back(std::move(region.block));
      region.block = ast::Div{ast::make_attr("", {to_utf8(words[0])}), std::move(held)};
    }
  } else if (kind == Kind::Html) {
    region.block = ast::RawBlock{ast::Format{"html"}, std::move(text)};
  } else {
    // The tags are put back around the code: "echo 1;" becomes "<?php echo 1; ?>".
    region.block = ast::RawBlock{ast::Format{"html"}, "<?php " + text + " ?>"};
  }
  return region;
}

// Columns of indentation, tabs to the next multiple of 4.
std::size_t indent_columns(View line) {
  std::size_t col = 0;
  for (char32_t c : line) {
    if (c == U' ') {
      ++col;
    } else if (c == U'\t') {
      // A space followed by a tab gives column 1 and then 1 / 4 * 4 + 4 = 4.
      col = col / 4 * 4 + 4;
    } else {
      break;
    }
  }
  return col;
}

bool is_rule(View line) {
  // At least four hyphens are needed, and nothing else may be on the line, not even a blank at its
  // end.
  if (line.size() <= 3) return false;
  for (char32_t c : line) {
    if (c != U'-') return false;
  }
  return true;
}

// The ">" count and the content of a quote line, or nothing. With
// `empty_ok` a line of ">" alone (or with one space) gives an empty content:
// inside a quote the wiki reads it as an empty quote line, which separates
// the lines around it; it does not begin a quote.
std::optional<std::pair<std::size_t, View>> quote_line(View line, bool empty_ok = false) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == U'>') ++n;
  if (n == 0) return std::nullopt;
  // The count stops at the first other character, and one space after it is dropped: ">> a" gives
  // 2 and "a", while "> > a" gives 1 and "> a".
  View content = line.substr(n);
  if (!content.empty() && content[0] == U' ') content.remove_prefix(1);
  if (content.empty() && !empty_ok) return std::nullopt;
  return std::make_pair(n, content);
}

bool list_line(View line) {
  std::size_t spaces = 0;
  bool ordered = false;
  std::size_t lead = leading_spaces(line);
  // Four or more leading spaces do not start a list, so such a line falls through to preformatted
  // text. The two values list_marker fills in are not used here.
  return (lead == 2 || lead == 3) && list_marker(line, spaces, ordered);
}

bool table_line(View line) {
  return !line.empty() && (line[0] == U'|' || line[0] == U'^') && !split_row(line).empty();
}

// Works on its own line table and cursor, so nested text never moves the cursor of the text around
// it.
ast::Blocks Parser::parse_text(View text, unsigned depth) {
  Text t(text);
  std::size_t cursor = 0;
  ast::Blocks out;
  parse_blocks(t, cursor, depth, out);
  return out;
}

// The order of the tests matters, as some lines fit more than one form. Every branch has to move
// the cursor past what it read, or the loop would not end.
void Parser::parse_blocks(Text& text, std::size_t& cursor, unsigned depth, ast::Blocks& out) {
  const auto& lines = text.lines;
  // Where the text's last "))" starts, found once on the first paragraph.
  std::size_t last_close = View::npos;
  while (cursor < lines.size()) {
    View line = lines[cursor];
    if (is_blank(line)) {
      ++cursor;
      continue;
    }
    if (auto h = header_split(line)) {
      out.push_back(ast::Header{h->level, ast::Attr{}, inline_content(h->title, flags, depth)});
      ++cursor;
      if (!is_blank(h->tail)) {
        // Past the depth limit the tail is kept as plain paragraph text.
        if (depth <= 31) {
          for (auto& b : parse_text(h->tail, depth + 1)) out.push_back(std::move(b));
        } else {
          out.push_back(ast::Para{inline_content(trim(h->tail), flags, depth)});
        }
      }
      continue;
    }
    if (region_opener(line)) {
      // An unclosed region falls through to the tests below, which can end in a paragraph.
      if (auto region = parse_raw_region(text.finder, text.offset(cursor))) {
        out.push_back(std::move(region->block));
        while (cursor + 1 < lines.size() && text.offset(cursor + 1) <= region->end) ++cursor;
        // The cursor now stands on the line in which the closing tag ends, so the rest runs from
        // the tag to the end of that line.
        std::size_t line_end = text.offset(cursor) + lines[cursor].size();
        View rest = text.whole.substr(region->end, line_end - region->end);
        ++cursor;
        // Text after the closing tag on its line is read, not discarded.
        if (!is_blank(rest)) split_on_embedded_code(rest, depth + 1, out);
        continue;
      }
    }
    if (table_line(line)) {
      out.push_back(parse_table(lines, cursor, flags, depth));
      continue;
    }
    // Must come before the indentation test, which would take a list line's two or three spaces
    // for preformatted text.
    if (list_line(line)) {
      out.push_back(parse_list(lines, cursor, text.finder, flags, depth));
      continue;
    }
    if (indent_columns(line) >= 2) {
      std::string code;
      // A blank line ends the block, even when more indented lines follow it.
      while (cursor < lines.size() && !lines[cursor].empty() && !is_blank(lines[cursor]) &&
             indent_columns(lines[cursor]) >= 2) {
        std::string expanded = tabs::expand_tabs(to_utf8(lines[cursor]), 4);
        // Copies from the third character on, which drops the two columns that mark the block. At
        // least two are there, as the loop has checked the indentation. A tab before "x" expands
        // to four spaces, of which two are kept.
        code.append(expanded, 2);
        code.push_back('\n');
        ++cursor;
      }
      out.push_back(ast::CodeBlock{ast::Attr{}, std::move(code)});
      continue;
    }
    if (is_rule(line)) {
      out.push_back(ast::HorizontalRule{});
      ++cursor;
      continue;
    }
    if (quote_line(line)) {
      std::vector<std::pair<std::size_t, View>> quote;
      while (cursor < lines.size()) {
        // Empty quote lines are accepted from here on, though one cannot start the quote.
        auto q = quote_line(lines[cursor], true);
        if (!q) break;
        quote.push_back(*q);
        ++cursor;
      }
      std::size_t at = 0;
      ast::Blocks inner;
      // Starts at level 1, whose BlockQuote is added below; build_quote itself adds those of
      // deeper levels.
      build_quote(quote, at, 1, depth, inner);
      out.push_back(ast::BlockQuote{std::move(inner)});
      continue;
    }
    // A note may hold paragraphs: blank lines inside an open "((" stay in
    // the paragraph, as long as a "))" follows somewhere after them.
    if (last_close == View::npos) {
      const std::size_t found = text.whole.rfind(U"))");
      // Zero when the text has no "))". No offset is below it, so blank lines then end the
      // paragraph as usual.
      last_close = found == View::npos ? 0 : found;
    }
    long notes = note_balance(line);
    // The first line is taken without another test. This lets a line whose region was never closed
    // become text and keeps the loop moving.
    std::size_t first = cursor++;
    while (cursor < lines.size()) {
      View l = lines[cursor];
      // For "((a", a blank line and "b))", the balance is 1 at the blank line and the closer lies
      // further on, so all three lines form one paragraph.
      if (notes > 0 && is_blank(l) && text.offset(cursor) < last_close) {
        ++cursor;
        continue;
      }
      // Another block form ends the paragraph without a blank line between them, even while a note
      // is open.
      if (is_blank(l) || header_split(l) || starts_named_tag(l, U"code") ||
          starts_named_tag(l, U"file") || starts_with(l, U"<PHP>") || starts_with(l, U"<HTML>") ||
          table_line(l) || list_line(l) || indent_columns(l) >= 2 || is_rule(l) || quote_line(l)) {
        break;
      }
      notes += note_balance(l);
      ++cursor;
    }
    // The paragraph is one view from its first line to its last, line feeds included, so a code
    // region may stretch over several of its lines.
    std::size_t b = text.offset(first);
    std::size_t e = text.offset(cursor - 1) + lines[cursor - 1].size();
    split_on_embedded_code(text.whole.substr(b, e - b), depth, out);
  }
}

bool code_opener_at(View text, std::size_t i) {
  // The sixth character must exist, since it is read to tell "<code>" or "<code " from a longer
  // name.
  if (i + 5 >= text.size() || text[i] != U'<') return false;
  View name = text.substr(i + 1, 4);
  return (name == U"code" || name == U"file") && (text[i + 5] == U'>' || is_ws(text[i + 5]));
}

// Text with code regions in it, as blocks: the text around each region in
// paragraphs (or plain blocks, in list items) and each region a code block.
void split_on_code(View text, Flags flags, unsigned depth, bool plain, ast::Blocks& out) {
  auto text_block = [&](View part) {
    // Blank text between two regions gives no empty paragraph.
    if (is_blank(part)) return;
    ast::Inlines inlines = inline_content(trim(part), flags, depth);
    if (plain) out.push_back(ast::Plain{std::move(inlines)});
    else out.push_back(ast::Para{std::move(inlines)});
  };
  // At the depth limit the text is not searched for regions and becomes a single block.
  if (depth < kMaxDepth) {
    Finder finder(text);
    std::size_t from = 0;
    // A "<code>" inside a nowiki region is text: the region is stepped over
    // as the inline scanner will read it.  Once a search for a closer fails
    // no later opener can close either, so each search runs at most once
    // over the rest of the text.
    bool pct_closers = true;
    bool nowiki_closers = true;
    for (std::size_t i = 0; i + 5 < text.size(); ++i) {
      if (pct_closers && text[i] == U'%' && text[i + 1] == U'%') {
        // On success the index is set to the closer's last character, and the loop's own step then
        // moves past it.
        std::size_t q = finder.find(i + 2, U"%%");
        if (q == npos) pct_closers = false;
        else i = q + 1;
        continue;
      }
      if (nowiki_closers && starts_with(text.substr(i), View(U"<nowiki>"))) {
        // The opener has 8 characters and the closer 9, so q + 8 is the closer's last one.
        const std::size_t q = finder.find(i + 8, U"</nowiki>");
        if (q == npos) nowiki_closers = false;
        else i = q + 8;
        continue;
      }
      if (!code_opener_at(text, i)) continue;
      auto region = parse_raw_region(finder, i);
      // An opener without a closer stays part of the text around it.
      if (!region) continue;
      // Text before the region goes out first to keep the order: "a <code>x</code> b" gives a, the
      // code block and b.
      text_block(text.substr(from, i - from));
      out.push_back(std::move(region->block));
      from = region->end;
      // The loop's step brings the index to `from`, so a region that follows directly is found
      // too.
      i = from - 1;
    }
    text = text.substr(from);
  }
  text_block(text);
}

void Parser::split_on_embedded_code(View text, unsigned depth, ast::Blocks& out) {
  split_on_code(text, flags, depth, false, out);
}


void Parser::build_quote(const std::vector<std::pair<std::size_t, View>>& quote, std::size_t& at,
                         std::size_t level, unsigned counter, ast::Blocks& out) {
  // Past the counter limit deeper lines belong to the deepest quote.
  auto level_of = [&](std::size_t i) {
    // Caps the level so that the recursion stops, while the text of deeper lines is still kept.
    return counter >= kMaxDepth ? std::min(quote[i].first, level) : quote[i].first;
  };
  while (at < quote.size()) {
    std::size_t l = level_of(at);
    // A shallower line ends this quote. It is not consumed, so the caller goes on with it.
    if (l < level) return;
    if (quote[at].second.empty()) {
      ++at;
      continue;
    }
    if (l == level) {
      ast::Inlines inlines;
      bool first = true;
      // Neighbouring lines of the same level form one block with line breaks between them. An
      // empty quote line ends it, and the next line starts a new block.
      while (at < quote.size() && level_of(at) == level && !quote[at].second.empty()) {
        if (!first) inlines.push_back(ast::LineBreak{});
        first = false;
        for (auto& in : inline_content(quote[at].second, flags, counter)) {
          inlines.push_back(std::move(in));
        }
        ++at;
      }
      out.push_back(ast::Plain{std::move(inlines)});
      continue;
    }
    ast::Blocks inner;
    // Goes down one level at a time, so ">>> a" after "> b" opens two quotes, one within the
    // other. The lines "> a", ">> b", "> c" give a, a quote holding b, and c.
    build_quote(quote, at, level + 1, counter + 1, inner);
    out.push_back(ast::BlockQuote{std::move(inner)});
  }
}

// Headings ---------------------------------------------------------------

void ids_in(ast::Blocks& blocks, bool gfm, bool ascii, heading_ids::IdRegistry& registry) {
  for (auto& block : blocks) {
    if (auto* h = std::get_if<ast::Header>(&block)) {
      std::string text = ast::to_plain_text(h->content);
      // The identifier is built from the converted text; the heading's content is left unchanged.
      if (ascii) text = velto_ast::unicode::nfd_ascii(text);
      h->attr->identifier = registry.assign(
          gfm ? heading_ids::SlugStyle::Gfm : heading_ids::SlugStyle::Plain, text);
    } else if (auto* q = std::get_if<ast::BlockQuote>(&block)) {
      ids_in(q->content, gfm, ascii, registry);
    } else if (auto* f = std::get_if<ast::Figure>(&block)) {
      ids_in(f->content, gfm, ascii, registry);
    } else if (auto* d = std::get_if<ast::Div>(&block)) {
      ids_in(d->content, gfm, ascii, registry);
    } else if (auto* o = std::get_if<ast::OrderedList>(&block)) {
      for (auto& item : o->items) ids_in(item, gfm, ascii, registry);
    } else if (auto* b = std::get_if<ast::BulletList>(&block)) {
      for (auto& item : b->items) ids_in(item, gfm, ascii, registry);
    }
  }
}

// East Asian line breaks -------------------------------------------------

struct Range {
  // Both ends belong to the range.
  char32_t from;
  char32_t to;
};
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x2FDF}, {0x2FF0, 0x303E},   {0x3041, 0x4DBF},
    {0x4E00, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1B000, 0x1B16F}, {0x1F200, 0x1F2FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Returns a pointer into the given inline, or null for kinds that hold no inlines. Notes hold
// blocks and are handled apart by strip_inlines.
const ast::Inlines* container_inlines(const ast::Inline& in) {
  return std::visit(
      [](const auto& v) -> const ast::Inlines* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                      std::is_same_v<T, ast::Span> || std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                      std::is_same_v<T, ast::Image>) {
          return &v.content;
        } else {
          return nullptr;
        }
      },
      in.variant());
}

// Finds the first or last character an inline shows, going into containers as far as needed.
std::optional<char32_t> edge_char(const ast::Inline& in, bool first, unsigned guard) {
  std::optional<std::string_view> text;
  if (auto* s = std::get_if<ast::Str>(&in)) text = s->text;
  if (auto* m = std::get_if<ast::Math>(&in)) text = m->text.view();
  if (auto* c = std::get_if<ast::Code>(&in)) text = c->text.view();
  if (auto* r = std::get_if<ast::RawInline>(&in)) text = r->text.view();
  if (text) {
    // Empty text gives no character, so the loops below move on to the next inline in the
    // container.
    if (text->empty()) return std::nullopt;
    std::u32string chars = to_chars(*text);
    return first ? chars.front() : chars.back();
  }
  const ast::Inlines* inner = container_inlines(in);
  // Stops the recursion in very deep nesting; a line break next to such an inline is then kept.
  if (!inner || guard > 256) return std::nullopt;
  if (first) {
    for (const auto& x : *inner) {
      if (auto c = edge_char(x, true, guard + 1)) return c;
    }
  } else {
    for (auto it = inner->rbegin(); it != inner->rend(); ++it) {
      if (auto c = edge_char(*it, false, guard + 1)) return c;
    }
  }
  return std::nullopt;
}

void strip_blocks(ast::Blocks& blocks);

void strip_inlines(ast::Inlines& inlines) {
  // Nested content is handled first, while the nodes are still in place; the loop below moves them
  // out.
  for (auto& in : inlines) {
    if (auto* n = std::get_if<ast::Note>(&in)) {
      strip_blocks(n->content);
    } else if (const ast::Inlines* inner = container_inlines(in)) {
      // Casting away const is allowed because the inline itself is reached through a non-const
      // list.
      strip_inlines(const_cast<ast::Inlines&>(*inner));
    }
  }
  ast::Inlines out;
  out.reserve(inlines.size());
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    // A break at either end of the list stays, as it has no neighbour on one side.
    if (std::holds_alternative<ast::SoftBreak>(inlines[i]) && !out.empty() &&
        i + 1 < inlines.size()) {
      // The left neighbour is read from `out` because its old place has been moved from. The right
      // one has not been moved yet.
      auto before = edge_char(out.back(), false, 0);
      auto after = edge_char(inlines[i + 1], true, 0);
      // Both sides must be wide: the break between "日" and "本" is dropped, while one between "日"
      // and "a" stays.
      if (before && after && is_east_asian_wide(*before) && is_east_asian_wide(*after)) continue;
    }
    out.push_back(std::move(inlines[i]));
  }
  inlines = std::move(out);
}

// Calls strip_inlines for blocks that hold text and itself for blocks that hold blocks. The two
// call each other, since notes inside text hold blocks again.
void strip_blocks(ast::Blocks& blocks) {
  for (auto& block : blocks) {
    if (auto* p = std::get_if<ast::Plain>(&block)) strip_inlines(p->content);
    if (auto* p = std::get_if<ast::Para>(&block)) strip_inlines(p->content);
    if (auto* h = std::get_if<ast::Header>(&block)) strip_inlines(h->content);
    if (auto* q = std::get_if<ast::BlockQuote>(&block)) strip_blocks(q->content);
    if (auto* f = std::get_if<ast::Figure>(&block)) strip_blocks(f->content);
    if (auto* d = std::get_if<ast::Div>(&block)) strip_blocks(d->content);
    if (auto* o = std::get_if<ast::OrderedList>(&block)) {
      for (auto& item : o->items) strip_blocks(item);
    }
    if (auto* b = std::get_if<ast::BulletList>(&block)) {
      for (auto& item : b->items) strip_blocks(item);
    }
  }
}

}  // namespace

// Finds where a code or file region ends without building its block, or gives npos when the region
// is not closed.
std::size_t code_region_end(Finder& finder, std::size_t start) {
  View t = finder.text();
  if (!code_opener_at(t, start)) return npos;
  const std::size_t gt = finder.find(start, U">");
  if (gt == npos) return npos;
  // The letter after "<" is enough to pick the closer, as code_opener_at has already checked the
  // name. Both closers have 7 characters.
  const std::size_t closing = finder.find(gt + 1, t[start + 1] == U'c' ? View(U"</code>") : View(U"</file>"));
  return closing == npos ? npos : closing + 7;
}

// List items get Plain blocks where running text would get paragraphs.
ast::Blocks item_blocks(View text, Flags flags, unsigned depth) {
  ast::Blocks out;
  split_on_code(text, flags, depth, true, out);
  return out;
}

bool is_east_asian_wide(char32_t c) {
  for (const auto& r : kWide) {
    if (c >= r.from && c <= r.to) return true;
  }
  return false;
}

// The caller passes the depth it has reached, so nested text counts towards the same limit.
ast::Blocks parse_blocks_str(View text, Flags flags, unsigned depth) {
  Parser parser{flags};
  return parser.parse_text(text, depth);
}

ast::Blocks parse_document(View text, Flags flags, bool& padding_passed) {
  // Padding cells added to short table rows, per document.
  std::size_t padding_left = 1048576 + 16 * text.size();
  // The flags are this function's own copy, and the counter they point to lives until it returns.
  // A text of 1000 characters starts with 1048576 + 16000 = 1064576.
  flags.padding_left = &padding_left;
  flags.padding_passed = &padding_passed;
  Parser parser{flags};
  return parser.parse_text(text, 0);
}

void assign_heading_ids(ast::Blocks& blocks, bool gfm, bool ascii,
                        heading_ids::IdRegistry& registry) {
  ids_in(blocks, gfm, ascii, registry);
}

void strip_wide_line_breaks(ast::Blocks& blocks) { strip_blocks(blocks); }

}  // namespace velto_readers::dokuwiki
