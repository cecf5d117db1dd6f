/*
 * Parses Org lines into blocks. Parser::parse walks a range of lines, tries the block kinds in a
 * fixed order and takes a paragraph when none fits. The constructor finds the end lines of drawers
 * and greater blocks beforehand, and later tests look them up by line index. Bodies of drawers and
 * greater blocks are parsed by the same object over a sub-range, while a list item gets a new
 * Parser. The BlockContext carries metadata, header ids and inline state through all of them; a
 * pending caption or name belongs to one parse call.
 */
#include "velto-readers/src/org/blocks.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/org/drawers.hpp"
#include "velto-readers/src/org/greater.hpp"
#include "velto-readers/src/org/inline.hpp"
#include "velto-readers/src/org/keyword.hpp"
#include "velto-readers/src/org/lines.hpp"
#include "velto-readers/src/org/lists.hpp"
#include "velto-readers/src/org/tables.hpp"
#include "velto-readers/src/transliterate.hpp"

namespace velto_readers::org::blocks {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;
using velto_core::Extension;

namespace {


using keyword::Affiliated;

// A headline line: stars from the first column, then a space.
std::size_t headline_stars(std::string_view line) {
  // Gives the number of stars, or 0 when the line is no headline: "** a" gives 2, while "**a" and
  // a bare "*" give 0.
  std::size_t stars = 0;
  while (stars < line.size() && line[stars] == '*') ++stars;
  return stars > 0 && stars < line.size() && line[stars] == ' ' ? stars : 0;
}

bool is_comment(std::string_view line) {
  std::string_view t = lines::trim_start(line);
  return t == "#" || t.starts_with("# ");
}

bool is_rule(std::string_view line) {
  std::string_view t = lines::trim(line);
  return t.size() >= 5 && t.find_first_not_of('-') == std::string_view::npos;
}

bool is_keyword_line(std::string_view line) { return keyword::keyword_line(line).has_value(); }

bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '@' || c == '#' || c == '%' || c == ':';
}

// The byte offset of the last white-space character of `s`, if any.
std::optional<std::size_t> last_white(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    unicode::Decoded d = unicode::decode_before(s, end);
    end -= d.length;
    if (unicode::is_white_space(d.code_point)) return end;
  }
  return std::nullopt;
}

// Splits the tags off the end of a title; empty when there are none.
std::vector<std::string> split_tags(std::string_view& title) {
  // `title` is cut in place, and just when tags were found: "Plan :a:b:" gives the tags a and b
  // and leaves "Plan". A title that is nothing but ":a:" keeps it as text, since white space must
  // stand before the tags.
  std::vector<std::string> tags;
  std::string_view t = lines::trim_end(title);
  if (t.empty() || t.back() != ':') return tags;
  auto white = last_white(t);
  if (!white) return tags;
  std::size_t after = *white + unicode::decode(t, *white).length;
  std::string_view candidate = t.substr(after);
  if (candidate.size() < 2 || candidate.front() != ':') return tags;
  std::string_view inner = candidate.substr(1, candidate.size() - 2);
  if (inner.empty()) return tags;
  for (char c : inner)
    if (!is_tag_char(c)) return tags;
  std::size_t start = 0;
  while (start <= inner.size()) {
    std::size_t colon = inner.find(':', start);
    if (colon == std::string_view::npos) colon = inner.size();
    if (colon > start) tags.emplace_back(inner.substr(start, colon - start));
    start = colon + 1;
  }
  if (!tags.empty()) title = lines::trim_end(t.substr(0, *white));
  return tags;
}

ast::Inline span(ast::Attr attr, ast::Inlines content) {
  return ast::Span{std::move(attr), std::move(content)};
}

// Holds views into the caller's lines, which must outlive the parser. Ranges are half-open line
// indices into lines_, and the lookup tables use the same indices, so one Parser can serve many
// nested ranges of its lines without building them again.
class Parser {
 public:
  // `rests` holds the lines without their leading white space, when the
  // caller knows them (a list item's lines keep their line's rest), so
  // deep nesting does not scan the same indentation at every level.
  // `indented` says every line stood indented in the file (an item's
  // lines, cut at the item's column): there a "*" starts no headline.
  Parser(std::span<const std::string_view> lines, std::span<const std::string_view> rests,
         BlockContext& ctx, bool indented)
      : lines_(lines), ctx_(ctx), indented_(indented) {
    // Unequal sizes mean that the caller passed no rests. rests_ then points into own_rests_, so
    // it is set after that vector is filled, and the vector must not change afterwards.
    if (rests.size() == lines.size()) {
      rests_ = rests;
    } else {
      own_rests_.reserve(lines.size());
      for (std::string_view line : lines) own_rests_.push_back(lines::trim_start(line));
      rests_ = own_rests_;
    }
    // One backward pass gives, for every line, the next closing ":end:"
    // line, so no drawer search looks at a line twice.
    next_end_.assign(lines.size() + 1, static_cast<std::uint32_t>(lines.size()));
    // An entry equal to lines.size() means that no end line follows. The extra last entry lets a
    // lookup at i + 1 work for the last line too.
    for (std::size_t i = lines.size(); i-- > 0;)
      next_end_[i] = lines::is_drawer_end(rests_[i]) ? static_cast<std::uint32_t>(i) : next_end_[i + 1];
    // The end line of every greater block, found with one stack of open
    // blocks per name: only blocks of the same name nest.
    block_end_.assign(lines.size(), static_cast<std::uint32_t>(lines.size()));
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> open;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (auto name = greater::greater_block_open(rests_[i])) {
        std::string lower(*name);
        for (char& c : lower)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        open[lower].push_back(static_cast<std::uint32_t>(i));
      } else if (auto end = greater::greater_block_end(rests_[i])) {
        auto found = open.find(*end);
        if (found != open.end() && !found->second.empty()) {
          // An end line closes the nearest open block of its name, so inner blocks pair first.
          // Blocks left open keep lines.size(), which opened_block takes as having no end line.
          block_end_[found->second.back()] = static_cast<std::uint32_t>(i);
          found->second.pop_back();
        }
      }
    }
  }

  // `text_first`: the first line is a paragraph's whatever it holds, as Org
  // reads the rest of an item's marker line and of a footnote's label line.
  ast::Blocks parse(std::size_t begin, std::size_t end, std::size_t depth, bool text_first = false) {
    ast::Blocks out;
    // Every nested parse passes depth + 1, so this bounds the recursion however deep the input
    // nests.
    if (depth >= kMaxDepth) {
      raw_paragraph(begin, end, out);
      return out;
    }
    // Filled by keyword lines and used or dropped by a block that follows. Blank and comment lines
    // leave it alone, so a caption may stand apart from its block. Being local, it does not leak
    // out of a nested body.
    Affiliated affiliated;
    std::size_t i = begin;
    // A blank first line goes through the loop instead, as it would make an empty paragraph here.
    if (text_first && i < end && !rests_[i].empty()) i = paragraph(i, end, affiliated, out);
    // Each branch has to move i forward, or the loop would not end. ends_paragraph repeats these
    // tests: a new kind of block must be added there too, or its lines would be swallowed by a
    // paragraph above it.
    while (i < end) {
      std::string_view line = lines_[i];
      std::string_view rest = rests_[i];
      if (rest.empty()) {
        ++i;
      } else if (std::size_t stars = headline_at(line)) {
        i = headline(i, end, stars, out);
        affiliated.drop();
      } else if (auto name = opened_block(i, end)) {
        i = greater_block(i, end, *name, depth, affiliated, out);
      } else if (auto kw = keyword::keyword_line(rest)) {
        keyword::handle_keyword(*kw, line, ctx_.inlines, ctx_.meta, affiliated, out);
        ++i;
      } else if (is_comment(rest)) {
        ++i;
      } else if (is_rule(rest)) {
        out.push_back(ast::HorizontalRule{});
        affiliated.drop();
        ++i;
      } else if (drawers::is_fixed_width(rest)) {
        drawers::FixedWidth area = drawers::collect_fixed_width(lines_.first(end), i);
        out.push_back(ast::CodeBlock{ast::Attr{}, std::move(area.text)});
        affiliated.drop();
        i += area.consumed;
      } else if (auto name = opened_drawer(i, end)) {
        std::size_t close = next_end_[i + 1];
        if (!drawers::is_dropped_drawer(*name)) {
          ast::Attr attr;
          attr.classes.emplace_back(*name);
          attr.classes.emplace_back("drawer");
          ast::Blocks body = velto_core::stack::maybe_grow(
              kStackRedZone, kStackSegment, [&] { return parse(i + 1, close, depth + 1); });
          out.push_back(ast::Div{std::move(attr), std::move(body)});
        }
        affiliated.drop();
        i = close + 1;
      } else if (tables::is_table_line(rest)) {
        tables::CollectedTable table = tables::collect_table(lines_.first(end), i);
        out.push_back(tables::build_table(table.rows, ctx_.inlines, affiliated, ctx_.pad));
        i += table.consumed;
      } else if (lists::list_marker(line, rest, indented_)) {
        lists::ParsedList list = lists::parse_list(
            lines_.first(end), rests_.first(end), i, indented_,
            [&](std::span<const std::string_view> item, std::span<const std::string_view> rests) {
              return parse_nested(item, rests, depth + 1);
            },
            [&](std::size_t k) { return block_span(k, end); }, ctx_.inlines.extensions, ctx_.inlines);
        out.push_back(std::move(list.block));
        affiliated.drop();
        i += list.consumed;
      } else {
        i = paragraph(i, end, affiliated, out);
      }
    }
    return out;
  }

 private:
  std::span<const std::string_view> lines_;
  std::span<const std::string_view> rests_;
  std::vector<std::string_view> own_rests_;
  BlockContext& ctx_;
  bool indented_;
  std::vector<std::uint32_t> next_end_;
  std::vector<std::uint32_t> block_end_;

  std::size_t headline_at(std::string_view line) const { return indented_ ? 0 : headline_stars(line); }

  // The last line of the block or drawer opened at line `k`, or `k`.
  std::size_t block_span(std::size_t k, std::size_t end) const {
    if (opened_block(k, end)) return block_end_[k];
    if (opened_drawer(k, end)) return next_end_[k + 1];
    return k;
  }

  // Item lines of a list, which are not a range of these lines.
  ast::Blocks parse_nested(std::span<const std::string_view> item,
                           std::span<const std::string_view> rests, std::size_t depth) {
    return velto_core::stack::maybe_grow(kStackRedZone, kStackSegment, [&] {
      // The tables are indexed by line, so an item's own list of lines needs a Parser of its own.
      // Passing `depth` on keeps the bound counting across items.
      Parser nested(item, rests, ctx_, true);
      return nested.parse(0, item.size(), depth, true);
    });
  }

  // The name of a greater block opened at line `i`.  As in Org, a block
  // opens only when its end line follows; otherwise its line is text, so a
  // missing end line neither deletes (a comment block) nor swallows the
  // rest of the document.
  std::optional<std::string_view> opened_block(std::size_t i, std::size_t end) const {
    auto name = greater::greater_block_open(rests_[i]);
    // The table covers the whole list of lines, while `end` may be nearer: a block whose end line
    // lies beyond the body being parsed counts as unclosed.
    if (name && block_end_[i] >= end) return std::nullopt;
    return name;
  }

  std::size_t greater_block(std::size_t i, std::size_t end, std::string_view name,
                            std::size_t depth, Affiliated& affiliated, ast::Blocks& out) {
    std::size_t close = block_end_[i];
    std::string_view parameters = lines::trim(rests_[i].substr(8 + name.size()));
    // The builder gets both the raw lines of the body and a callback that parses them as blocks,
    // so they are parsed here when it makes that call. No result means no output, and a pending
    // caption then waits for a later block.
    auto block = greater::build_block(
        name, parameters, lines_.subspan(i + 1, close - i - 1),
        [&] {
          return velto_core::stack::maybe_grow(kStackRedZone, kStackSegment,
                                               [&] { return parse(i + 1, close, depth + 1); });
        },
        ctx_.inlines);
    if (block) out.push_back(apply_affiliated(std::move(*block), affiliated));
    return close + 1;
  }

  bool has_end_line(std::size_t from, std::size_t end) const {
    return from < end && next_end_[from] < end;
  }

  // A drawer opening line.  As in Org, a drawer opens only when a closing
  // line follows; otherwise its line is text, so a missing ":end:" neither
  // deletes ("properties", "logbook") nor swallows the rest of the document.
  std::optional<std::string_view> opened_drawer(std::size_t i, std::size_t end) const {
    auto name = drawers::drawer_open(rests_[i]);
    if (name && !has_end_line(i + 1, end)) return std::nullopt;
    return name;
  }

  // opened_block and opened_drawer demand an end line, so an unclosed opening does not by those
  // tests break the paragraph.
  bool ends_paragraph(std::size_t i, std::size_t end) const {
    std::string_view line = lines_[i];
    std::string_view rest = rests_[i];
    return rest.empty() || headline_at(line) != 0 || opened_block(i, end).has_value() ||
           is_keyword_line(rest) || is_comment(rest) || is_rule(rest) ||
           drawers::is_fixed_width(rest) || opened_drawer(i, end).has_value() ||
           tables::is_table_line(rest) || lists::list_marker(line, rest, indented_).has_value();
  }

  std::size_t paragraph(std::size_t i, std::size_t end, Affiliated& affiliated, ast::Blocks& out) {
    // Line i is taken without any test, which is what text_first relies on and what guarantees
    // progress in parse.
    std::string text(lines::trim_end(rests_[i]));
    std::size_t j = i + 1;
    for (; j < end && !ends_paragraph(j, end); ++j) {
      text += '\n';
      text += lines::trim_end(rests_[j]);
    }
    out.push_back(apply_affiliated(ast::Para{inline_::parse_inlines(text, ctx_.inlines)}, affiliated));
    return j;
  }

  // Content nested past the depth bound: its lines as one paragraph of text.
  void raw_paragraph(std::size_t begin, std::size_t end, ast::Blocks& out) const {
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
      std::string_view t = lines::trim_end(rests_[i]);
      if (t.empty()) continue;
      if (!text.empty()) text += '\n';
      text += t;
    }
    if (!text.empty()) out.push_back(ast::Para{inline_::literal_inlines(text)});
  }

  // Uses up the pending caption and name. A paragraph holding nothing but one image becomes a
  // Figure, with the name as its identifier; a code block takes the name alone; other blocks come
  // back unchanged, and the caption and name are lost.
  static ast::Block apply_affiliated(ast::Block block, Affiliated& affiliated) {
    if (!affiliated.caption && !affiliated.name) return block;
    std::optional<ast::Inlines> caption = std::move(affiliated.caption);
    std::optional<std::string> name = std::move(affiliated.name);
    // Moving out of an optional leaves it engaged, so without this the next block would find a
    // caption or name too.
    affiliated.drop();
    if (auto* para = std::get_if<ast::Para>(&block)) {
      if (para->content.size() == 1 && std::holds_alternative<ast::Image>(para->content[0])) {
        ast::Attr attr;
        attr.identifier = name.value_or("");
        ast::Caption cap;
        if (caption) cap.blocks.push_back(ast::Plain{std::move(*caption)});
        ast::Blocks content;
        content.push_back(ast::Plain{std::move(para->content)});
        return ast::Figure{std::move(attr), std::move(cap), std::move(content)};
      }
    } else if (auto* code = std::get_if<ast::CodeBlock>(&block)) {
      if (name) code->attr->identifier = std::move(*name);
    }
    return block;
  }

  // The headline at line `i` and its property drawer; gives the next line.
  std::size_t headline(std::size_t i, std::size_t end, std::size_t stars, ast::Blocks& out) {
    std::size_t next = i + 1;
    std::optional<std::string> custom_id;
    // The drawer belongs to the headline when it starts on the very next line and is closed. It is
    // skipped whole; of its properties just custom_id is used, the last one winning.
    if (next < end && lines::iequals(lines::trim(lines_[next]), ":properties:") &&
        has_end_line(next + 1, end)) {
      std::size_t close = next_end_[next + 1];
      for (std::size_t k = next + 1; k < close; ++k) {
        std::string_view t = lines::trim(lines_[k]);
        if (!t.starts_with(':')) continue;
        // Searching from 1 passes the leading colon: in ":CUSTOM_ID: intro" the second one stands
        // at 10, the name is the 9 characters between them, and the value is "intro".
        std::size_t colon = t.find(':', 1);
        if (colon == std::string_view::npos) continue;
        if (lines::iequals(t.substr(1, colon - 1), "custom_id"))
          custom_id = std::string(lines::trim(t.substr(colon + 1)));
      }
      next = close + 1;
    }

    std::string_view title = lines::trim(lines_[i].substr(stars));
    std::string_view keyword;
    for (std::string_view word : {std::string_view("TODO"), std::string_view("DONE")}) {
      if (title.starts_with(word) && (title.size() == word.size() || title[word.size()] == ' ')) {
        keyword = word;
        title = lines::trim_start(title.substr(word.size()));
        break;
      }
    }
    // Tags come off before the inlines are parsed, so they reach neither the title text nor the
    // generated identifier.
    std::vector<std::string> tags = split_tags(title);
    ast::Inlines title_inlines = inline_::parse_inlines(title, ctx_.inlines);

    ast::Attr attr;
    if (custom_id) {
      ctx_.ids.reserve_native(*custom_id);
      attr.identifier = std::move(*custom_id);
    } else {
      attr.identifier =
          assign_id(ctx_.ids, ast::to_plain_text(title_inlines), ctx_.inlines.extensions);
    }

    ast::Inlines content;
    if (!keyword.empty()) {
      ast::Attr kw;
      kw.classes.emplace_back(keyword == "TODO" ? "todo" : "done");
      kw.classes.emplace_back(keyword);
      ast::Inlines word;
      word.push_back(ast::Str{std::string(keyword)});
      content.push_back(span(std::move(kw), std::move(word)));
      content.push_back(ast::Space{});
    }
    for (ast::Inline& x : title_inlines) content.push_back(std::move(x));
    if (!tags.empty()) {
      content.push_back(ast::Space{});
      for (std::size_t k = 0; k < tags.size(); ++k) {
        if (k > 0) content.push_back(ast::Str{"\u00a0"});
        ast::Attr tag;
        tag.classes.emplace_back("tag");
        tag.attributes.emplace_back("tag-name", tags[k]);
        ast::Inlines caps;
        caps.push_back(ast::Str{tags[k]});
        ast::Inlines inner;
        inner.push_back(ast::Inline::SmallCaps(std::move(caps)));
        content.push_back(span(std::move(tag), std::move(inner)));
      }
    }
    // Levels stop at 6: a headline with eight stars also gets level 6.
    out.push_back(ast::Header{static_cast<std::int64_t>(std::min<std::size_t>(stars, 6)),
                              std::move(attr), std::move(content)});
    return next;
  }
};

}  // namespace

// Without AutoIdentifiers the result is empty and `ids` is not touched.
std::string assign_id(heading_ids::IdRegistry& ids, std::string_view text,
                      const velto_core::Extensions& extensions) {
  if (!extensions.contains(Extension::AutoIdentifiers)) return {};
  // Declared outside the branch because `text` becomes a view of it and must stay valid until the
  // slug is made.
  std::string folded;
  if (extensions.contains(Extension::AsciiIdentifiers)) {
    folded = transliterate::fold_to_ascii(text);
    text = folded;
  }
  std::string base = extensions.contains(Extension::GfmAutoIdentifiers) ? ast::slug_gfm(text)
                                                                         : ast::slug(text);
  return ids.assign_with_separator(std::move(base), '-');
}

ast::Blocks parse_blocks(std::span<const std::string_view> lines, BlockContext& ctx) {
  Parser parser(lines, {}, ctx, false);
  return parser.parse(0, lines.size(), 0);
}

// Differs from parse_blocks in text_first: a first line that is not blank becomes a paragraph even
// if it looks like a list item or a table row.
ast::Blocks parse_footnote_blocks(std::span<const std::string_view> lines, BlockContext& ctx) {
  Parser parser(lines, {}, ctx, false);
  return parser.parse(0, lines.size(), 0, true);
}

}  // namespace velto_readers::org::blocks
