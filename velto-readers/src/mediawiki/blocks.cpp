/*
 * Splits a window of wiki text into blocks: the first character of a line picks a construct, and a
 * line that none claims is read as a paragraph. Constructs append to the shared output and return
 * where reading goes on, with a flag for whether that is a line's start. Paragraphs and headings
 * look ahead with similar line tests to find where they must stop. The entry points at the end
 * count nesting in the `Parser`, and at the depth limit they return the text unparsed.
 */
#include "velto-readers/src/mediawiki/blocks.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/mediawiki/emphasis.hpp"
#include "velto-readers/src/mediawiki/ids.hpp"
#include "velto-readers/src/mediawiki/inline.hpp"
#include "velto-readers/src/mediawiki/links.hpp"
#include "velto-readers/src/mediawiki/lists.hpp"
#include "velto-readers/src/mediawiki/tables.hpp"
#include "velto-readers/src/mediawiki/tags.hpp"

namespace velto_readers::mediawiki {

namespace {

// Byte sizes, 256 KiB and 16 MiB, given to `maybe_grow` by the entry points that count depth.
constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;

// The way out at the depth limit: the trimmed source becomes one string in one paragraph with its
// markup left as text, and a blank window gives no block.
ast::Blocks degraded_blocks(Window w) {
  Window t = trimmed(w);
  if (t.begin >= t.end) return {};
  ast::Blocks out;
  out.push_back(ast::Block(ast::Para{{ast::Inline(ast::Str{to_utf8(t.all())})}}));
  return out;
}

// Moves pending tokens into the output as at most one paragraph.
void flush_para_segment(std::vector<Tok>& pending, ast::Blocks& out, bool smart, bool east_asian) {
  if (pending.empty()) return;
  ast::Inlines inlines = resolve_emphasis(std::move(pending));
  // A moved-from vector has no specified content, so it is emptied before the caller collects the
  // next segment in it.
  pending.clear();
  strip_outer_whitespace(inlines);
  inlines = coalesce(std::move(inlines));
  if (east_asian) inlines = drop_east_asian_breaks(std::move(inlines));
  if (smart) inlines = apply_smart_quotes(std::move(inlines));
  // A segment of white space alone has been trimmed to nothing and makes no paragraph.
  if (!inlines.empty()) out.push_back(para_or_figure(std::move(inlines)));
}

// Reads one window once: `run` and `take` move the output away, so another window needs another
// object.
class BlockParser {
 public:
  friend ast::Blocks velto_readers::mediawiki::parse_cell_blocks(Parser& p, Window w);

  BlockParser(Parser& p, Window w) : p_(p), w_(w) {}

  // `mid_line`: the window starts in the middle of a line (an HTML
  // element's content after its tag), where the wiki starts no line
  // construct.
  ast::Blocks run(bool mid_line = false) {
    std::size_t pos = w_.begin;
    // Only a construct that needs a line's start is held back: "* a" straight after a tag is text,
    // but a tag or template there is still recognised.
    bool line_start = !(mid_line && pos < w_.end && starts_line_construct(pos));
    while (pos < w_.end) {
      // Text left over after a block on the same line is read as a paragraph, which ends at a line
      // start or at the window's end.
      if (!line_start) {
        pos = paragraph(pos);
        line_start = true;
        continue;
      }
      std::size_t le = line_end(pos);
      if (blank(pos, le)) {
        pos = after_line(le);
        continue;
      }
      std::optional<std::pair<std::size_t, bool>> next;
      switch (w_.at(pos)) {
        case U' ': next = preformatted(pos); break;
        case U'-': next = rule(pos, le); break;
        case U'*': case U'#': case U':': case U';': next = wiki_list(pos); break;
        case U'<': next = block_tag(pos); break;
        case U'=': next = heading(pos, le); break;
        // "{|" always goes to the table reader; any other brace is tried as a template.
        case U'{': next = pos + 1 < w_.end && w_.at(pos + 1) == U'|' ? table(pos) : template_block(pos); break;
        default: break;
      }
      // An empty result means that the line only looked like the construct. The paragraph reader
      // then takes it and always moves past at least that line, so the loop cannot stall.
      if (next) {
        pos = next->first;
        line_start = next->second;
      } else {
        pos = paragraph(pos);
        line_start = true;
      }
    }
    return std::move(out_);
  }

 private:
  // The wiki takes verbatim and ref elements out of the text before it
  // reads lines, so a line feed inside one that is closed ends no line.
  std::size_t line_end(std::size_t pos) const { return mediawiki::line_end(w_, pos); }
  // The window's last line may have no line feed to step over.
  std::size_t after_line(std::size_t le) const { return le < w_.end ? le + 1 : w_.end; }
  bool blank(std::size_t from, std::size_t to) const {
    for (; from < to; ++from)
      if (!is_white_space(w_.at(from))) return false;
    return true;
  }
  // The next line start when the rest of the line is blank.
  std::pair<std::size_t, bool> finish_inline_block(std::size_t pos) const {
    // For "{{x}} text" the template is its own block, and reading goes on in the middle of the
    // line.
    std::size_t le = line_end(pos);
    if (blank(pos, le)) return {after_line(le), true};
    return {pos, false};
  }

  std::optional<std::pair<std::size_t, bool>> preformatted(std::size_t pos) {
    ast::Inlines inlines;
    bool first = true;
    // The block lasts as long as lines begin with a space, even one with nothing else on it; an
    // empty line ends it.
    while (pos < w_.end && w_.at(pos) == U' ') {
      std::size_t le = line_end(pos);
      if (!first) inlines.push_back(ast::Inline(ast::LineBreak{}));
      first = false;
      // The one space that marks the line is dropped, and further spaces reach the lexer.
      ast::Inlines line = preformat_transform(resolve_emphasis(lex(p_, w_.sub(pos + 1, le), true, false)));
      for (auto& in : line) inlines.push_back(std::move(in));
      pos = after_line(le);
      if (le >= w_.end) break;
    }
    out_.push_back(ast::Block(ast::Para{std::move(inlines)}));
    return std::pair{pos, true};
  }

  static bool is_marker(char32_t c) { return c == U'*' || c == U'#' || c == U':' || c == U';'; }

  std::optional<std::pair<std::size_t, bool>> wiki_list(std::size_t pos) {
    std::size_t k = pos;
    while (k < w_.end && is_marker(w_.at(k))) ++k;
    // The first line's markers must all be alike: "**" starts a list, "*#" makes the line a
    // paragraph. Later lines may mix them freely.
    for (std::size_t m = pos; m < k; ++m)
      if (w_.at(m) != w_.at(pos)) return std::nullopt;
    std::vector<ListItem> items;
    while (pos < w_.end && is_marker(w_.at(pos))) {
      std::size_t le = line_end(pos);
      std::size_t m = pos;
      // Markers are kept as text for `build_lists`; `is_marker` admits only ASCII, so the
      // narrowing cast loses nothing.
      std::string markers;
      while (m < le && is_marker(w_.at(m))) markers.push_back(static_cast<char>(w_.at(m++)));
      items.push_back(ListItem{std::move(markers), trimmed(w_.sub(m, le))});
      pos = after_line(le);
      if (le >= w_.end) break;
    }
    for (auto& block : build_lists(p_, items)) out_.push_back(std::move(block));
    return std::pair{pos, true};
  }

  bool is_rule(std::size_t pos, std::size_t le) const {
    std::size_t k = pos;
    while (k < le && w_.at(k) == U'-') ++k;
    // "----" is a rule, also with white space behind it; "---" and "---- x" are not.
    return k - pos >= 4 && blank(k, le);
  }

  std::optional<std::pair<std::size_t, bool>> rule(std::size_t pos, std::size_t le) {
    if (!is_rule(pos, le)) return std::nullopt;
    out_.push_back(ast::Block(ast::HorizontalRule{}));
    return std::pair{after_line(le), true};
  }

  std::optional<std::pair<std::size_t, bool>> block_tag(std::size_t pos) {
    auto block = parse_block_tag(p_, w_, pos);
    if (!block) return std::nullopt;
    out_.push_back(std::move(block->first));
    return finish_inline_block(block->second);
  }

  std::optional<std::pair<std::size_t, bool>> table(std::size_t pos) {
    std::size_t end = table_block_end(w_, pos);
    for (ast::Block& b : build_table(p_, w_.sub(pos, end))) out_.push_back(std::move(b));
    return finish_inline_block(end);
  }

  std::optional<std::pair<std::size_t, bool>> template_block(std::size_t pos) {
    if (pos + 2 >= w_.end || w_.at(pos + 1) != U'{') return std::nullopt;
    char32_t third = w_.at(pos + 2);
    // Requiring a letter, digit or colon turns away "{{{" and "{{ x".
    if (!is_alphanumeric(third) && third != U':') return std::nullopt;
    std::size_t end = w_.src->brace_end(pos);
    // The closing braces are looked up in the whole source, so an end past this window must be
    // refused, or the block would take text outside it.
    if (end == kNone || end > w_.end) return std::nullopt;
    out_.push_back(ast::Block(ast::RawBlock{ast::Format{"mediawiki"}, to_utf8(w_.view(pos, end))}));
    return finish_inline_block(end);
  }

  std::size_t equals_run(std::size_t pos, std::size_t limit) const {
    std::size_t k = pos;
    while (k < limit && w_.at(k) == U'=') ++k;
    return k - pos;
  }

  // The first run of "=" outside constructs in [from, to): whether it is at
  // least `level` long, and where it starts.
  std::pair<bool, std::size_t> header_closer(std::size_t from, std::size_t to, std::size_t level) const {
    std::size_t i = from;
    while (i < to) {
      // An "=" inside a complete construct is stepped over and cannot close the heading.
      Skip skip = skip_construct(w_, to, i);
      if (skip.complete) {
        i = skip.end;
        continue;
      }
      // The first run decides, even when it is too short: in "== a = b ==" the single "=" is met
      // first, so the line is no heading.
      if (w_.at(i) == U'=') return {equals_run(i, to) >= level, i};
      ++i;
    }
    return {false, to};
  }

  std::optional<std::pair<std::size_t, bool>> heading(std::size_t pos, std::size_t le) {
    std::size_t level = equals_run(pos, le);
    if (level < 1 || level > 6) return std::nullopt;
    // The closing run may stand on a later line of the region, so a heading can span several
    // lines.
    std::size_t region = header_region_end(pos);
    auto [found, closer] = header_closer(pos + level, region, level);
    if (!found) return std::nullopt;
    ast::Inlines inlines = parse_inlines(p_, trimmed(w_.sub(pos + level, closer)));
    ast::Attr attr;
    attr.identifier = heading_identifier(p_, inlines);
    out_.push_back(ast::Block(ast::Header{static_cast<std::int64_t>(level), std::move(attr), std::move(inlines)}));
    // Only `level` signs are consumed: after "== a ===" one "=" is left and starts a paragraph.
    return finish_inline_block(closer + level);
  }

  // A heading, a list, a rule, a table or preformatted text, which only a
  // line's start makes.
  bool starts_line_construct(std::size_t ls) {
    std::size_t le = line_end(ls);
    if (ls >= le || blank(ls, le)) return false;
    switch (w_.at(ls)) {
      case U' ': case U'#': case U'*': case U':': case U';': return true;
      case U'-': return is_rule(ls, le);
      case U'=': return is_header_line(ls);
      case U'{': return ls + 1 < w_.end && w_.at(ls + 1) == U'|';
      default: return false;
    }
  }

  // Looks at the first characters without parsing, so it can say yes where the construct is then
  // declined, as for "*#" or "{{ x". The paragraph before ends there all the same, and the line
  // starts a new one.
  bool line_starts_block(std::size_t ls) {
    std::size_t le = line_end(ls);
    if (ls >= le) return false;
    switch (w_.at(ls)) {
      case U' ': case U'#': case U'*': case U':': case U';': return true;
      case U'-': return is_rule(ls, le);
      case U'<': return starts_block_tag(w_, ls);
      case U'=': return is_header_line(ls);
      case U'{': return ls + 1 < w_.end && (w_.at(ls + 1) == U'{' || w_.at(ls + 1) == U'|');
      default: return false;
    }
  }

  // Applies the same level and closer tests as `heading`, so the lookahead and the later parse
  // agree. The answer is stored because a line is asked about from several places.
  bool is_header_line(std::size_t ls) {
    if (auto it = header_lines_.find(ls); it != header_lines_.end()) return it->second;
    std::size_t level = equals_run(ls, line_end(ls));
    bool answer = false;
    if (level >= 1 && level <= 6) {
      std::size_t region = header_region_end(ls);
      answer = header_closer(ls + level, region, level).first;
    }
    header_lines_[ls] = answer;
    return answer;
  }

  // The heading region of a line: it and the following lines up to a blank
  // line or a line that starts a block.  Answers are kept per line and found
  // from the last candidate line backwards, so each line is looked at once.
  std::size_t header_region_end(std::size_t ls) {
    if (auto it = region_ends_.find(ls); it != region_ends_.end()) return it->second;
    std::vector<std::size_t> lines{ls};
    for (std::size_t cur = ls;;) {
      std::size_t le = line_end(cur);
      if (le >= w_.end) break;
      std::size_t next = le + 1;
      // A line whose region is already known ends the walk, since the pass below can use its
      // stored answer.
      if (next >= w_.end || blank(next, line_end(next)) || region_ends_.count(next)) break;
      lines.push_back(next);
      cur = next;
    }
    // Going backwards, the next line's region is stored before it is needed, so
    // `line_starts_block` and the nested call return without deep recursion, even for many lines
    // that begin with "=".
    for (std::size_t k = lines.size(); k-- > 0;) {
      std::size_t le = line_end(lines[k]);
      // A region is at least its own line. For "= a", "b" and an empty line, "b" ends at its own
      // end, and "= a" takes over that end.
      std::size_t end = le;
      std::size_t next = le + 1;
      if (le < w_.end && next < w_.end && !blank(next, line_end(next)) && !line_starts_block(next))
        end = header_region_end(next);
      region_ends_[lines[k]] = end;
    }
    return region_ends_[ls];
  }

  // Whether a cell's text must start with a paragraph.
  bool forces_paragraph() {
    if (w_.begin >= w_.end) return false;
    char32_t c = w_.at(w_.begin);
    // At the very start of a cell these markers are plain text, so "* a" is a paragraph there and
    // only a later line can open a list. A ":" or a space is not held back.
    return c == U'#' || c == U'*' || c == U';' || (c == U'=' && is_header_line(w_.begin));
  }

  ast::Blocks take() { return std::move(out_); }

  // Reads the paragraph from `start`; returns where the next block starts.
  std::size_t paragraph(std::size_t start) {
    RefScan refs(w_, start);
    std::size_t last = line_end(start);
    std::size_t end = w_.end;
    while (last < w_.end) {
      std::size_t next = last + 1;
      if (next >= w_.end) break;
      // The scan must reach the next line's start before its depth is read, or a ref opened on the
      // current line would be missed.
      refs.advance(next);
      std::size_t nle = line_end(next);
      if (blank(next, nle)) {
        // A blank line inside an open ref does not end the paragraph. Outside one it does, and the
        // line is consumed as well.
        if (refs.depth() == 0) {
          end = after_line(nle);
          break;
        }
      } else if (line_starts_block(next)) {
        // A line that starts a block ends the paragraph unless an open ref has block content; it
        // is not consumed, so the main loop reads it next.
        if (refs.depth() == 0 || !refs.block_bodied()) {
          end = next;
          break;
        }
      }
      last = nle;
    }
    // `last` is the end of the last accepted line, so the line that ended the paragraph is not
    // part of the text.
    Window text = trimmed(w_.sub(start, last));
    if (text.begin < text.end) {
      bool smart = p_.extensions.contains(velto_core::Extension::Smart);
      bool east_asian = p_.extensions.contains(velto_core::Extension::EastAsianLineBreaks);
      std::vector<Tok> pending;
      for (Tok& t : lex(p_, text, false, true)) {
        if (auto* raw = std::get_if<tok::RawHtml>(&t)) {
          // The text gathered so far goes out first, which keeps source order: text, raw HTML and
          // text give a paragraph, a raw block and a second paragraph.
          flush_para_segment(pending, out_, smart, east_asian);
          out_.push_back(ast::Block(ast::RawBlock{ast::Format{"html"}, std::move(raw->text)}));
        } else if (std::holds_alternative<tok::ParaBreak>(t)) {
          flush_para_segment(pending, out_, smart, east_asian);
        } else if (auto* block = std::get_if<tok::Block>(&t)) {
          flush_para_segment(pending, out_, smart, east_asian);
          out_.push_back(std::move(block->block));
        } else {
          pending.push_back(std::move(t));
        }
      }
      // Text after the last block token, or the whole text if there was none, is still pending
      // here.
      flush_para_segment(pending, out_, smart, east_asian);
    }
    return end;
  }

  Parser& p_;
  Window w_;
  ast::Blocks out_;
  // Both maps are keyed by a line's start offset, and their answers depend on where this window
  // ends, so they must not be shared between windows.
  std::unordered_map<std::size_t, std::size_t> region_ends_;
  std::unordered_map<std::size_t, bool> header_lines_;
};

}  // namespace

ast::Blocks parse_blocks(Parser& p, Window w) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    if (p.depth >= kMaxBlockDepth) return degraded_blocks(w);
    // Raised for the duration of the parse and lowered after it, so `depth` counts open calls and
    // not blocks read so far.
    ++p.depth;
    ast::Blocks blocks = BlockParser(p, w).run();
    --p.depth;
    return blocks;
  });
}

ast::Blocks parse_cell_blocks(Parser& p, Window w) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    if (p.depth >= kMaxBlockDepth) return degraded_blocks(w);
    ++p.depth;
    BlockParser first(p, w);
    bool forced = first.forces_paragraph();
    std::size_t rest = forced ? first.paragraph(w.begin) : w.begin;
    // Lowered before the calls below, because `parse_blocks` raises it again itself; otherwise a
    // cell would count as two levels.
    --p.depth;
    if (!forced) return parse_blocks(p, w);
    ast::Blocks blocks = first.take();
    // Reading resumes where the forced paragraph stopped, now with line constructs allowed from
    // the first line.
    for (auto& block : parse_blocks(p, w.sub(rest, w.end))) blocks.push_back(std::move(block));
    return blocks;
  });
}

ast::Blocks element_blocks(Parser& p, Window w) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    if (p.depth >= kMaxBlockDepth) return degraded_blocks(w);
    ++p.depth;
    // The content follows a tag on the same line, so it is read as starting in mid-line.
    ast::Blocks blocks = BlockParser(p, w).run(true);
    --p.depth;
    return blocks;
  });
}

ast::Blocks note_blocks(Parser& p, Window w) {
  ast::Blocks blocks = parse_blocks(p, w);
  // A note of one paragraph becomes plain text; with several blocks, or one of another type, the
  // result stays as parsed.
  if (blocks.size() == 1) {
    if (auto* para = std::get_if<ast::Para>(&blocks.front()))
      blocks.front() = ast::Block(ast::Plain{std::move(para->content)});
  }
  return blocks;
}

}  // namespace velto_readers::mediawiki
