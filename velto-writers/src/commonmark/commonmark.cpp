/*
 * Renders a document tree as CommonMark text by recursion. blocks_to_string walks sibling blocks
 * and puts separators between them, block turns one block into text, and containers call back into
 * blocks_to_string with the width their prefix leaves. What a block needs to know of its
 * surroundings travels in State: tight, bullet and fence_code are set just before a block is
 * rendered and then restored or cleared. Notes met on the way are stored in State under numbered
 * labels and appended after the body, so the body must be rendered first. The output budget is
 * charged along the way and ends the walk once spent.
 */
#include "velto-writers/src/commonmark/commonmark.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <utility>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/notes.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"

namespace velto_writers::commonmark {
namespace {

namespace mdc = markdown_common;

// Nesting follows the document, so deep walks continue on a fresh segment.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// Widths are unsigned, so plain subtraction would wrap to a huge width in deep nesting: minus(1,
// 2) is 0, which paragraph then raises to 1.
std::size_t minus(std::size_t width, std::size_t n) { return width > n ? width - n : 0; }

bool is_plain(const ast::Block& b) { return std::holds_alternative<ast::Plain>(b); }

bool is_paragraph(const ast::Block& b) {
  return std::holds_alternative<ast::Plain>(b) || std::holds_alternative<ast::Para>(b);
}

// Replaces byte for byte, so the length stays the same and a position found in the lowered copy
// also holds in the original text.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The closing tag of an HTML block that ends only there, when `html`
// opens one (up to three blanks, the tag name, then a blank, ">" or the
// line end).
std::string_view closing_tag(std::string_view html) {
  std::size_t i = 0;
  while (i < 3 && i < html.size() && html[i] == ' ') ++i;
  static constexpr std::pair<std::string_view, std::string_view> kTags[] = {
      {"<script", "</script>"}, {"<style", "</style>"}, {"<pre", "</pre>"},
      {"<textarea", "</textarea>"}};
  // Ten bytes are enough to hold the longest name tested, "<textarea", which has nine.
  std::string head = lower_ascii(html.substr(i, 10));
  // Comments, processing instructions, CDATA and declarations end at their
  // closing marks, blank lines or not.
  std::string_view rest = html.substr(i);
  if (rest.starts_with("<!--")) return "-->";
  if (rest.starts_with("<?")) return "?>";
  if (rest.starts_with("<![CDATA[")) return "]]>";
  if (rest.size() > 2 && rest.starts_with("<!") &&
      std::isalpha(static_cast<unsigned char>(rest[2])) != 0)
    return ">";
  for (auto [open, close] : kTags) {
    if (!std::string_view(head).starts_with(open)) continue;
    // The character after the name decides: "<pre>" and "<pre" at the end of the text open such a
    // block, while "<prefix>" does not.
    std::size_t after = i + open.size();
    if (after >= html.size()) return close;
    char c = html[after];
    if (c == ' ' || c == '\t' || c == '>' || c == '\n' || c == '\r') return close;
  }
  return {};
}

// A blank line would end most HTML blocks, so its second newline is written as a character
// reference: "a\n\nb" becomes "a\n&#10;b". With three newlines the third is copied, giving
// "a\n&#10;\nb", which still has no blank line.
std::string collapse_blank_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "\n\n") == 0) {
      out += "\n&#10;";
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::string collapse_html_block(std::string_view html) {
  std::string out;
  std::string_view close = closing_tag(html);
  if (!close.empty()) {
    // The block runs to the end of the line holding the closing tag; what
    // follows is collapsed as usual.
    std::size_t at = lower_ascii(html).find(close);
    // Without a closing tag the block runs to the end of the text and is all kept as it is. For
    // "<pre>a\n\nb</pre>\n\nc" the part through "</pre>" keeps its blank line and the rest becomes
    // "\n&#10;c".
    std::size_t end = html.size();
    if (at != std::string::npos) {
      std::size_t nl = html.find('\n', at);
      if (nl != std::string_view::npos) end = nl;
    }
    out = std::string(html.substr(0, end));
    out += collapse_blank_lines(html.substr(end));
  } else {
    out = collapse_blank_lines(html);
  }
  // Separators are added by the caller, so one final newline is dropped. A text of a single
  // newline ends up empty, and blocks_to_string then skips the block.
  if (out.ends_with('\n')) out.pop_back();
  return out;
}

velto_core::Result<std::string> CommonmarkWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  // A new State for each call keeps note numbers and list settings of one document out of the
  // next.
  State state;
  state.columns = options.line_width();
  state.wrap = options.wrap;
  std::string body = state.blocks_to_string(doc.blocks, state.columns, false);
  return common::notes::append_notes(std::move(body), state.notes);
}

std::string State::blocks_to_string(const ast::Blocks& blocks, std::size_t width, bool first) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    std::string out;
    const ast::Block* prev = nullptr;
    std::string_view prev_bullet = "- ";
    for (const auto& b : blocks) {
      // Set anew for each block, and true just when text of the same tight item comes before it;
      // block reads and clears it at once.
      fence_code = tight && prev != nullptr;
      const bool other_bullet = tight && prev != nullptr &&
                                std::holds_alternative<ast::BulletList>(*prev) &&
                                std::holds_alternative<ast::BulletList>(b);
      // Neighbouring bullet lists with the same marker would read back as one list, so in a tight
      // item they alternate: three in a row get "- ", "+ " and "- ". A different block between
      // them starts again at "- ".
      std::string_view marker = other_bullet && prev_bullet == "- " ? "+ " : "- ";
      std::string_view saved_bullet = std::exchange(bullet, marker);
      std::string text = block(b, width, first && prev == nullptr);
      bullet = saved_bullet;
      // Past the budget the write fails anyway; returning nothing keeps the
      // enclosing levels from copying ever longer prefixed texts.
      if (velto_core::budget::exhausted()) return std::string();
      // An empty text leaves prev alone, so separators and `first` go by the last block that wrote
      // something.
      if (text.empty()) continue;
      if (std::holds_alternative<ast::BulletList>(b)) prev_bullet = marker;
      if (prev != nullptr && other_bullet) {
        out += '\n';
      } else if (prev != nullptr) {
        out += mdc::block_separator(*prev, b, text, tight, true);
      }
      out += text;
      prev = &b;
    }
    return out;
  });
}

std::string State::paragraph(const ast::Inlines& inlines, std::size_t width, std::size_t offset,
                             bool first) {
  // A note body is rendered through this method too, by way of record_note and offset_note_body.
  // The ranges gathered for an outer paragraph are set aside so that an inner one neither sees nor
  // overwrites them.
  std::vector<Range> saved = std::exchange(html_ranges, {});
  Pieces pieces;
  extend_pieces(inlines, pieces, true);
  mdc::trim_edge_breaks(pieces, "\\");
  mdc::encode_edge_no_breaks(pieces);
  std::string out;
  common::fill::LineSink sink{{}, 0, &out, true, true};
  // Lines are filled to the width in Auto mode alone; the other modes get no limit. The lower
  // bound of 1 covers a width that nesting has used up.
  std::size_t w = wrap == velto_core::WrapMode::Auto ? std::max<std::size_t>(width, 1)
                                                      : std::numeric_limits<std::size_t>::max();
  common::fill::fill_pieces(sink, pieces, w, offset, wrap == velto_core::WrapMode::Preserve, first,
                            html_ranges);
  html_ranges = std::move(saved);
  return out;
}

std::string State::block(const ast::Block& b, std::size_t width, bool first) {
  // Cleared before anything nested is rendered, because offset_note_body calls block without
  // setting the flag and would otherwise inherit it.
  const bool fence = std::exchange(fence_code, false);
  std::string out = std::visit(
      [&](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
          return paragraph(x.content, width, 0, first);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          std::string s;
          for (std::size_t i = 0; i < x.lines.size(); ++i) {
            // A backslash before the newline is a hard line break in CommonMark, so the lines stay
            // apart within one paragraph.
            if (i > 0) s += "\\\n";
            s += inlines_oneline(x.lines[i], true);
          }
          return s;
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          const ast::Attr& attr = *x.attr;
          // Code an indented block cannot carry (none, or blank first or
          // last lines) is fenced too, and so is code after another block
          // of a tight item, which a blank line would make loose.
          if (markdown_common::attr_is_empty(attr) && mdc::indentable_code(x.text) && !fence)
            return mdc::indent_code(x.text);
          std::string info;
          // The first class serves as the info string; an attribute without one still leads to a
          // fence, but with no info.
          if (!attr.classes.empty() && !attr.classes[0].empty()) info = " " + attr.classes[0];
          // The fence must be longer than any run of backticks in the code, or that run could
          // close it: a longest run of 3 gives a fence of 4, while a run of 1 gives max(3, 2) = 3.
          std::size_t longest = 0;
          std::size_t run = 0;
          for (char c : x.text) {
            run = c == '`' ? run + 1 : 0;
            longest = std::max(longest, run);
          }
          return mdc::fenced_code(x.text, std::string(std::max<std::size_t>(3, longest + 1), '`'),
                                  info);
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          // Raw text of another format gives an empty string, which blocks_to_string leaves out
          // along with its separator.
          if (!markdown_common::is_html_format(x.format->name)) return {};
          return collapse_html_block(x.text);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          return mdc::quote_block(blocks_to_string(x.content, minus(width, 2), true));
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          return ordered_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          return bullet_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          std::string s;
          for (std::size_t i = 0; i < x.items.size(); ++i) {
            const ast::DefinitionItem& item = x.items[i];
            if (i > 0) s += "\n\n";
            std::string defs;
            for (std::size_t d = 0; d < item.definitions.size(); ++d) {
              if (d > 0) defs += "\n\n";
              // Definitions are rendered before their term, so a note recorded in them takes its
              // number ahead of one recorded by term_line.
              defs += blocks_to_string(item.definitions[d], width, false);
            }
            s += term_line(item.term);
            // Two blanks before the newline make a hard line break, which puts the definition on
            // its own line below the term.
            s += "  ";
            if (!defs.empty()) {
              s += '\n';
              s += defs;
            }
          }
          return s;
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          // CommonMark headings have levels 1 to 6, so level 0 is written as "#" and level 9 as
          // "######". They also hold a single line, hence one_line below.
          std::int64_t level = std::clamp<std::int64_t>(x.level, 1, 6);
          return std::string(static_cast<std::size_t>(level), '#') + " " +
                 inlines_oneline(mdc::one_line(x.content), false);
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          return mdc::rule(width);
        } else if constexpr (std::is_same_v<T, ast::TableBlock> || std::is_same_v<T, ast::Figure>) {
          // Tables and figures are written as HTML, and blank lines in the result are collapsed so
          // that the HTML block is not cut short.
          ast::Blocks one;
          one.push_back(b);
          return collapse_html_block(
              html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr));
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          return div(x, width);
        }
      },
      b.variant());
  // Nested text is charged again at each enclosing level that copies it: a paragraph in a quote
  // counts once for itself and once as part of the quote. blocks_to_string tests the budget right
  // after this.
  velto_core::budget::charge(out.size());
  return out;
}

std::string State::div(const ast::Div& d, std::size_t width) {
  Pieces pieces;
  mdc::push_html(pieces,
                 "<div" +
                     common::html_attr::render_attr_tokens(*d.attr, &common::html_attr::escape_attr) +
                     ">",
                 true);
  std::string out;
  common::fill::LineSink sink{{}, 0, &out, true, true};
  std::size_t w = wrap == velto_core::WrapMode::Auto ? std::max<std::size_t>(width, 1)
                                                      : std::numeric_limits<std::size_t>::max();
  common::fill::fill_pieces(sink, pieces, w, 0, wrap == velto_core::WrapMode::Preserve, false, {});
  std::string content = blocks_to_string(d.content, width, false);
  // The blank line ends the HTML block of the opening tag, so the content is read as Markdown
  // again; the one before "</div>" sets the closing tag apart. An empty div keeps a single blank
  // line between its tags.
  out += "\n\n";
  if (!content.empty()) {
    out += content;
    out += "\n\n";
  }
  out += "</div>";
  return out;
}

std::string State::list_item(const ast::Blocks& blocks, std::size_t width, std::string_view first,
                             std::string_view rest) {
  // Blocks inside the item see tight as true, and the caller's value comes back afterwards, so a
  // list nested in an item does not change how the outer one goes on.
  bool saved = std::exchange(tight, true);
  std::string contents = blocks_to_string(blocks, width, true);
  tight = saved;
  // A hyphen bullet followed by a rule of hyphens is a line that CommonMark reads as one long
  // rule, not as an item, so the rule is changed in place.
  if (!blocks.empty() && std::holds_alternative<ast::HorizontalRule>(blocks[0]))
    mdc::rule_on_marker_line(contents);
  if (contents.starts_with("    ") && first.size() >= 2 && first.ends_with("  ")) {
    // Indented code on the marker line: past four blanks after the marker
    // the item's text starts one blank after it, so the item is indented
    // by only that much.
    std::size_t width_of_marker = first.find_last_not_of(' ') + 2;
    first = first.substr(0, width_of_marker);
    rest = rest.substr(0, width_of_marker);
  }
  return common::fill::indent_block(contents, first, rest);
}

namespace {

// Loose when an item holds a paragraph: an item of a rule, a heading or
// code alone keeps a list tight.
bool loose(const std::vector<ast::Blocks>& items) {
  // One paragraph in any item makes the whole list loose. Paragraphs deeper down, in a nested list
  // or a quote, do not count.
  return std::any_of(items.begin(), items.end(), [](const ast::Blocks& item) {
    return std::any_of(item.begin(), item.end(),
                       [](const ast::Block& b) { return std::holds_alternative<ast::Para>(b); });
  });
}

// A list of one item that is a paragraph alone would read back tight: an
// empty comment after a blank line makes the item two blocks apart.
bool lone_paragraph(const std::vector<ast::Blocks>& items) {
  return items.size() == 1 && items[0].size() == 1 && std::holds_alternative<ast::Para>(items[0][0]);
}

}  // namespace

std::string State::bullet_list(const ast::BulletList& list, std::size_t width) {
  std::string_view joiner = loose(list.items) ? "\n\n" : "\n";
  std::string out;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (i > 0) out += joiner;
    out += list_item(list.items[i], minus(width, 2), bullet, "  ");
  }
  // Indented by the two columns of the bullet, so the comment belongs to the item and does not end
  // the list.
  if (lone_paragraph(list.items)) out += "\n\n  <!-- -->";
  return out;
}

std::string State::ordered_list(const ast::OrderedList& list, std::size_t width) {
  const ast::ListAttributes& la = list.list_attributes;
  // CommonMark knows just "1." and "1)", so both parenthesis forms become ")" and everything else
  // a period. Numbers are written in decimal whatever the list's style.
  ast::ListNumberDelim delim =
      la.delim == ast::ListNumberDelim::OneParen || la.delim == ast::ListNumberDelim::TwoParens
          ? ast::ListNumberDelim::OneParen
          : ast::ListNumberDelim::Period;
  std::string_view joiner = loose(list.items) ? "\n\n" : "\n";
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::string out;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (i > 0) out += joiner;
    std::int64_t number = la.start;
    std::int64_t step = static_cast<std::int64_t>(std::min<std::size_t>(i, kMax));
    // Numbers stop at the largest value instead of overflowing: from a start of kMax - 1 the items
    // get kMax - 1, kMax and kMax again.
    number = number > kMax - step ? kMax : number + step;
    std::string marker =
        common::lists::ordered_marker(number, ast::ListNumberStyle::Decimal, delim);
    // Room for the marker and at least one blank, but no less than four columns: "1." takes 4 and
    // "100." takes 5. The width is worked out per item, so items of one list can be indented
    // differently.
    std::size_t w = std::max<std::size_t>(4, marker.size() + 1);
    std::string first = common::lists::pad_marker(marker, w);
    out += list_item(list.items[i], minus(width, w), first, std::string(w, ' '));
    if (lone_paragraph(list.items)) out += "\n\n" + std::string(w, ' ') + "<!-- -->";
  }
  return out;
}

std::string State::record_note(const ast::Blocks& blocks) {
  std::size_t k = notes.size();
  // The slot is taken before the body is rendered, so a note inside this one gets a later number:
  // the outer is [1] and the inner [2]. The inner one may also move the vector's storage, so the
  // text is stored by index below.
  notes.emplace_back();
  std::string label = "[" + std::to_string(k + 1) + "]";
  // The first line starts after the label and a blank: for "[1]" that is an offset of 4 columns.
  std::string body = offset_note_body(blocks, label.size() + 1);
  std::string text = label;
  // A paragraph can follow the label on its line; a list, code or other block must start a line of
  // its own to be read as one.
  if (!body.empty()) text += (is_paragraph(blocks[0]) ? " " : "\n") + body;
  velto_core::budget::charge(text.size());
  notes[k] = std::move(text);
  return label;
}

std::string State::note_body(const ast::Blocks& blocks) { return offset_note_body(blocks, 0); }

std::string State::offset_note_body(const ast::Blocks& blocks, std::size_t offset) {
  std::vector<common::lists::Joinable> parts;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ast::Block& b = blocks[i];
    std::string text;
    // The first paragraph alone shares its line with the label, so it goes around block to pass
    // the offset on. Other blocks start at column 0.
    if (i == 0 && is_paragraph(b)) {
      const ast::Inlines& inl = std::holds_alternative<ast::Plain>(b) ? std::get<ast::Plain>(b).content
                                                                      : std::get<ast::Para>(b).content;
      text = render_offset_paragraph(inl, offset);
    } else {
      // Uses the full column width, not that of the place where the note was met, since notes are
      // written after the body and outside its lists and quotes.
      text = block(b, columns, false);
    }
    parts.emplace_back(is_plain(b), std::move(text));
  }
  return common::lists::join_loose(std::move(parts));
}

std::string State::render_offset_paragraph(const ast::Inlines& inlines, std::size_t offset) {
  return paragraph(inlines, columns, offset, false);
}

}  // namespace velto_writers::commonmark
