/*
 * Turns a document tree into plain text, keeping the notes, the widths and the table measures of
 * one call in a State. Blocks pass through block, which checks the budget and the stack, to
 * block_now, which picks a renderer by type; containers then indent the strings their children
 * returned. Inlines pass through inline_ to inline_now and become a flat list of pieces, which
 * fill breaks into lines and join_pieces joins unbroken. Note bodies collect in State::notes while
 * the text around them is rendered, so the body has to be finished before render_document appends
 * them.
 */
#include "velto-writers/src/plain/plain.hpp"

#include <limits>
#include <span>
#include <type_traits>

#include "velto-ast/src/embedded.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/notes.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/plain/state.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::plain {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace unicode = velto_ast::unicode;
using common::lists::Joinable;

namespace {

// Given as the fill width in every wrap mode but Auto, so that no line is long enough to be broken
// for its length.
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// Walks follow the document's nesting; each block and inline checks the
// stack and continues on a fresh segment when it runs low.
constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// Subtracts but stops at zero. Deep nesting can use up the whole width, and a plain unsigned
// subtraction would wrap: less(1, 2) is 0 here, not a huge number that would turn filling off.
std::size_t less(std::size_t w, std::size_t by) { return w < by ? 0 : w - by; }

bool is_plain_or_para(const ast::Block& b) {
  return std::holds_alternative<ast::Plain>(b) || std::holds_alternative<ast::Para>(b);
}
// The result points into the block, so it lives no longer than the block does. Null marks a block
// of another kind, which figure takes as the end of the caption's leading paragraphs.
const ast::Inlines* paragraph_inlines(const ast::Block& b) {
  if (const auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

// A list is loose when some item's first block is not a Plain block.
bool loose_items(const std::vector<ast::Blocks>& items) {
  // Empty items are passed over, and blocks after the first do not count: an item holding a Plain
  // and then a nested list stays tight, while a single item that opens with a Para makes the whole
  // list loose.
  for (const ast::Blocks& item : items)
    if (!item.empty() && !std::holds_alternative<ast::Plain>(item.front())) return true;
  return false;
}

bool empty_attr(const ast::Attr& a) {
  return a.identifier.empty() && a.classes.empty() && a.attributes.empty();
}

// Writes typographic dashes, quotes and ellipses as their ASCII spellings, one decoded code point
// at a time, so U+2014 becomes three hyphens. Apostrophes and both single quotes fall together
// into the same straight mark.
std::string smart_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = unicode::decode(text, i);
    switch (c) {
      case 0x2013: out += "--"; break;
      case 0x2014: out += "---"; break;
      case 0x2018: case 0x2019: out += '\''; break;
      case 0x201C: case 0x201D: out += '"'; break;
      case 0x2026: out += "..."; break;
      // Copies the original bytes instead of encoding the code point again.
      default: out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string join_pieces(const Pieces& pieces, char line_break) {
  std::string out;
  for (const Piece& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      out += t->text;
    } else if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
      // Headers and simple-table cells pass a space, because they have to stay on one line; line
      // blocks, scripts and image figures pass a line feed.
      out += line_break;
    } else {
      out += ' ';
    }
  }
  return out;
}

// Works all or nothing, so a script is never half converted: "2+" as a superscript gives U+00B2
// U+207A, while "2n" gives none and the caller falls back to "^(2n)". Empty text maps to an empty
// string, which still counts as success.
std::optional<std::string> map_script(std::string_view text, bool subscript) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, len] = unicode::decode(text, i);
    i += len;
    char32_t m = 0;
    // White space has no raised or lowered form and is kept as it is, so that a space between two
    // digits does not spoil the mapping.
    if (c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == ' ' || c == 0xA0 ||
        c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) {
      m = c;
    } else if (c >= '0' && c <= '9') {
      // Superscript 1, 2 and 3 lie outside the block that holds the other digits, so they need a
      // table. The subscripts are contiguous and an offset will do: '3' gives 0x2080 + 3 = 0x2083.
      static constexpr char32_t kSuper[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                            0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
      m = subscript ? 0x2080 + (c - '0') : kSuper[c - '0'];
    } else if (c == '+') {
      m = subscript ? 0x208A : 0x207A;
    } else if (c == '-') {
      m = subscript ? 0x208B : 0x207B;
    } else if (c == 0x2212) {
      // The minus sign has a superscript form only.
      if (subscript) return std::nullopt;
      m = 0x207B;
    } else if (c == '=') {
      m = subscript ? 0x208C : 0x207C;
    } else if (c == '(') {
      m = subscript ? 0x208D : 0x207D;
    } else if (c == ')') {
      m = subscript ? 0x208E : 0x207E;
    } else {
      return std::nullopt;
    }
    unicode::append_utf8(out, m);
  }
  return out;
}

// The columns default to 72 and stay as set for the whole call. Nested blocks get their narrower
// width as an argument, so notes and tables can still refer to the document's own width.
State::State(const velto_core::WriterOptions& options)
    : columns(options.columns.value_or(72)),
      smart(options.extensions.contains(velto_core::Extension::Smart)),
      wrap(options.wrap) {}

std::string State::fill(const Pieces& pieces, std::size_t width, std::size_t start_column,
                        bool continuation) const {
  std::string out;
  common::fill::LineSink sink{{}, 0, &out, true, true};
  // Nesting can bring the width down to 0, so it is raised to 1 before filling. The other wrap
  // modes ignore the width altogether.
  const std::size_t w = wrap == velto_core::WrapMode::Auto ? std::max<std::size_t>(width, 1)
                                                           : kUnbounded;
  common::fill::fill_pieces(sink, pieces, w, start_column, wrap == velto_core::WrapMode::Preserve,
                            continuation, {});
  return out;
}

// Each level of quotes, items and definitions indents its whole content
// again, which grows with the square of the depth: charged, and given up
// once the budget is spent.
std::string State::indented(std::string_view text, std::string_view first, std::string_view rest) {
  if (budget::exhausted()) return {};
  std::string out = common::fill::indent_block(text, first, rest);
  // Charges the size of the indented copy, so text inside three quotes is charged once per level,
  // as it is copied once per level.
  budget::charge(out.size());
  return out;
}

// The continuation flag holds up to the first block that yields text. Blocks that render to
// nothing leave it standing for the next one, which is then really the first thing shown.
std::string State::blocks_to_string(const ast::Blocks& blocks, std::size_t width,
                                    bool continuation) {
  std::vector<Joinable> parts;
  parts.reserve(blocks.size());
  bool flag = continuation;
  for (const ast::Block& b : blocks) {
    std::string text = block(b, width, flag);
    if (!text.empty()) flag = false;
    // Records whether the block was a Plain along with its text, since join_loose gets no other
    // sign of the block's type.
    parts.emplace_back(std::holds_alternative<ast::Plain>(b), std::move(text));
  }
  return common::lists::join_loose(std::move(parts));
}

// Loose content goes to blocks_to_string. Tight content is joined here with single line feeds, and
// blocks that render to nothing are skipped so that they leave no blank line behind.
std::string State::blocks_at(const ast::Blocks& blocks, std::size_t width, bool loose,
                             bool continuation) {
  if (loose) return blocks_to_string(blocks, width, continuation);
  std::string out;
  bool flag = continuation;
  for (const ast::Block& b : blocks) {
    std::string text = block(b, width, flag);
    if (text.empty()) continue;
    flag = false;
    if (!out.empty()) out += '\n';
    out += text;
  }
  return out;
}

// Renderers recurse through this method and not through block_now, since both guards sit here: a
// spent budget cuts off the rest of the tree with empty strings, and a low stack moves the call to
// a fresh segment.
std::string State::block(const ast::Block& b, std::size_t width, bool continuation) {
  if (budget::exhausted()) return {};
  return velto_core::stack::maybe_grow(kRedZone, kSegment,
                                       [&] { return block_now(b, width, continuation); });
}

std::string State::block_now(const ast::Block& b, std::size_t width, bool continuation) {
  return std::visit(
      [&](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
          Pieces pieces;
          extend_pieces(x.content, pieces);
          return fill(pieces, width, 0, continuation);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          return line_block(x);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          std::string_view code = x.text;
          // Drops one final line feed, which ends the last line and does not start another.
          // Further ones stay: "a\n\n" keeps one, as a blank line of the code.
          if (code.ends_with('\n')) code.remove_suffix(1);
          // Code is indented but never filled, so its lines may run past the width.
          return indented(code, "    ", "    ");
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          return common::raw_passthrough(*x.format, x.text, "plain", 1);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          // The content is laid out two columns narrower to make room for the indent: at width 72
          // it is filled to 70.
          return indented(blocks_to_string(x.content, less(width, 2), true), "  ", "  ");
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          return ordered_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          return bullet_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          return definition_list(x, width);
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          Pieces pieces;
          extend_pieces(x.content, pieces);
          // A header stays on one line whatever its length, with line breaks turned into spaces.
          // Its level leaves no trace in the text.
          return join_pieces(pieces, ' ');
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          // The width is any number the caller gives: charged before it is
          // built.
          budget::charge(width);
          // Tested after the charge, so a rule wider than the remaining budget is given up before
          // its string is allocated.
          if (budget::exhausted()) return {};
          return std::string(width, '-');
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          return table(*x.table, width);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          return figure(x, width);
        } else {
          // A block type added to the variant fails to compile here until it gets a branch,
          // instead of being rendered as a Div.
          static_assert(std::is_same_v<T, ast::Div>);
          return blocks_to_string(x.content, width, false);
        }
      },
      b.variant());
}

// Lines are joined without filling, so the width plays no part. A line break inside one entry
// starts a new output line just as the next entry does, and an empty entry leaves a blank line.
std::string State::line_block(const ast::LineBlock& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    if (i > 0) out += '\n';
    Pieces pieces;
    extend_pieces(lines.lines[i], pieces);
    out += join_pieces(pieces, '\n');
  }
  return out;
}

std::string State::bullet_list(const ast::BulletList& list, std::size_t width) {
  const bool loose = loose_items(list.items);
  std::string out;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (i > 0) out += loose ? "\n\n" : "\n";
    // The two columns taken off the width are the ones the marker and the hanging indent put back.
    out += indented(blocks_at(list.items[i], less(width, 2), loose, true), "- ", "  ");
  }
  return out;
}

std::string State::ordered_list(const ast::OrderedList& list, std::size_t width) {
  const bool loose = loose_items(list.items);
  const ast::ListAttributes& la = list.list_attributes;
  std::string out;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    std::int64_t number;
    // The start number comes from the document and may lie near the top of the range. Signed
    // overflow would be undefined, so the number stops at the maximum and any further items repeat
    // it.
    if (__builtin_add_overflow(la.start, static_cast<std::int64_t>(i), &number))
      number = std::numeric_limits<std::int64_t>::max();
    const std::string marker = common::lists::ordered_marker(number, la.style, la.delim);
    // The marker plus one space, but at least four columns: a two-character marker such as "1."
    // takes 4, and a four-character one such as "100." takes 5. Characters are counted and not
    // bytes. The value is worked out per item, so long markers indent their own item further.
    const std::size_t m = std::max<std::size_t>(unicode::char_count(marker) + 1, 4);
    if (i > 0) out += loose ? "\n\n" : "\n";
    out += indented(blocks_at(list.items[i], less(width, m), loose, true),
                    common::lists::pad_marker(marker, m), std::string(m, ' '));
  }
  return out;
}

std::string State::definition_list(const ast::DefinitionList& list, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const ast::DefinitionItem& item = list.items[i];
    Pieces pieces;
    extend_pieces(item.term, pieces);
    std::string text = fill(pieces, width, 0, false);
    for (const ast::Blocks& def : item.definitions) {
      // Looseness is decided for each definition by itself, not for the whole list as in the other
      // lists, and an empty definition counts as loose.
      const bool loose = def.empty() || !std::holds_alternative<ast::Plain>(def.front());
      std::string body = indented(blocks_at(def, less(width, 2), loose, true), "  ", "  ");
      // An empty term has no line of its own, so the first definition then follows without a
      // separator.
      if (!text.empty()) text += loose ? "\n\n" : "\n";
      text += body;
    }
    if (i > 0) out += "\n\n";
    out += text;
  }
  return out;
}

std::string State::figure(const ast::Figure& fig, std::size_t width) {
  // An image alone in an unattributed figure is the image, its caption as
  // the description, as far as the caption opens with paragraphs.
  const ast::Image* image = nullptr;
  // The short form needs an exact shape: no attributes on the figure or the image, and a single
  // Plain that holds the image and nothing else. Anything else, such as an image in a Para, takes
  // the general path.
  if (empty_attr(*fig.attr) && fig.content.size() == 1) {
    if (const auto* plain = std::get_if<ast::Plain>(&fig.content[0]);
        plain && plain->content.size() == 1) {
      image = std::get_if<ast::Image>(&plain->content[0]);
      if (image && !empty_attr(*image->attr())) image = nullptr;
    }
  }
  const ast::Blocks& below = fig.caption->blocks;
  if (!image) {
    // Otherwise the figure's blocks, then every block of its caption.
    std::string out = blocks_to_string(fig.content, width, false);
    const std::string caption = blocks_to_string(below, width, false);
    if (!out.empty() && !caption.empty()) out += "\n\n";
    return out + caption;
  }
  // The caption's leading paragraphs describe the image; blocks from the
  // first other one on follow it.
  ast::Inlines description;
  std::size_t rest = 0;
  for (; rest < below.size(); ++rest) {
    const ast::Inlines* inlines = paragraph_inlines(below[rest]);
    if (!inlines) break;
    // Keeps the paragraphs of the caption on separate lines, since join_pieces below writes this
    // break as a line feed.
    if (rest > 0) description.push_back(ast::LineBreak{});
    description.insert(description.end(), inlines->begin(), inlines->end());
  }
  // With no leading paragraph in the caption, the image keeps its own description.
  if (rest == 0) description = image->content;
  Pieces pieces;
  // A new image with the chosen description goes through inline_, so it gets the same brackets and
  // the same comparison with its target as an image in running text.
  inline_(ast::Inline(ast::Image{*image->attr(), std::move(description), *image->target()}), pieces);
  std::string out = join_pieces(pieces, '\n');
  if (rest < below.size()) {
    const ast::Blocks after(below.begin() + static_cast<std::ptrdiff_t>(rest), below.end());
    // A count that only grows shows whether the copy left entries, even if the map was cleared in
    // between. Clearing also throws away the outer table's measures, which then have to be taken
    // again, so it is done only when needed.
    const std::size_t added = measures_added;
    out += "\n\n" + blocks_to_string(after, width, false);
    // The copy's cells go with it; another copy may take their addresses.
    if (measures_added != added) cell_measures.clear();
  }
  return out;
}

void State::extend_pieces(const ast::Inlines& inlines, Pieces& out) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const auto* str = std::get_if<ast::Str>(&inlines[i]);
    // The index is tested before the neighbour is read. "Hi!" followed by a link becomes "Hi\!",
    // while an exclamation mark at the end of the list goes the ordinary way.
    if (str && str->text.ends_with('!') && i + 1 < inlines.size() &&
        (std::holds_alternative<ast::Link>(inlines[i + 1]) ||
         std::holds_alternative<ast::Span>(inlines[i + 1]))) {
      // Keeps "!" before a link from reading as an image.
      out.push_back(Piece::text(str->text.substr(0, str->text.size() - 1) + "\\!"));
      continue;
    }
    inline_(inlines[i], out);
  }
}

// Nested inlines come back through here and not straight to inline_now, so that each level gets
// the stack check.
void State::inline_(const ast::Inline& inl, Pieces& out) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { inline_now(inl, out); });
}

void State::inline_now(const ast::Inline& inl, Pieces& out) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          out.push_back(Piece::text(smart ? smart_text(x.text) : x.text));
        } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                             std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Cite> ||
                             std::is_same_v<T, ast::Span>) {
          // These wrappers leave no mark. Their content goes into the caller's list, so a line can
          // still be broken inside them.
          extend_pieces(x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          out.push_back(Piece::text("~~"));
          extend_pieces(x.content, out);
          out.push_back(Piece::text("~~"));
        } else if constexpr (std::is_same_v<T, ast::Superscript> ||
                             std::is_same_v<T, ast::Subscript>) {
          constexpr bool sub = std::is_same_v<T, ast::Subscript>;
          Pieces inner;
          extend_pieces(x.content, inner);
          // The script is joined into one string and pushed as one piece, because map_script has
          // to see all of it before either form can be chosen.
          const std::string text = join_pieces(inner, '\n');
          auto mapped = map_script(text, sub);
          out.push_back(Piece::text(mapped ? std::move(*mapped)
                                           : std::string(sub ? "_(" : "^(") + text + ")"));
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          // Marks where this content begins, so that only the pieces added here are put in
          // capitals and not those of earlier siblings.
          const std::size_t first = out.size();
          extend_pieces(x.content, out);
          for (std::size_t i = first; i < out.size(); ++i)
            if (auto* t = std::get_if<Piece::Text>(&out[i].kind)) t->text = unicode::to_upper(t->text);
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          const bool single = x.quote_type == ast::QuoteType::SingleQuote;
          // With smart on, the marks are straight, in line with what smart_text does to quotes
          // inside a Str; otherwise they are curly.
          const char* open = smart ? (single ? "'" : "\"") : (single ? "\u2018" : "\u201C");
          const char* close = smart ? (single ? "'" : "\"") : (single ? "\u2019" : "\u201D");
          out.push_back(Piece::text(open));
          extend_pieces(x.content, out);
          out.push_back(Piece::text(close));
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          out.push_back(Piece::text(x.text.str()));
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          out.push_back(Piece{Piece::Space{}});
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          out.push_back(Piece{Piece::SoftBreak{}});
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          out.push_back(Piece{Piece::LineBreak{}});
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          math(x, out);
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          std::string raw = common::raw_passthrough(*x.format, x.text, "plain", 0);
          if (!raw.empty()) out.push_back(Piece::text(std::move(raw)));
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          if (x.content.size() == 1) {
            const auto* label = std::get_if<ast::Str>(&x.content[0]);
            // A link whose label is its own address is written once, as the address. For other
            // links the label alone is written and the target is left out.
            if (label && common::uri::is_uri(x.target()->url) &&
                common::uri::label_matches_url(label->text, x.target()->url)) {
              out.push_back(Piece::text(x.target()->url));
              return;
            }
          }
          extend_pieces(x.content, out);
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          out.push_back(Piece::text("["));
          // A description that only repeats the target is left out, which leaves "[]".
          if (velto_ast::ast::to_plain_text(x.content) != x.target()->url)
            extend_pieces(x.content, out);
          out.push_back(Piece::text("]"));
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          note(x, out);
        }
      },
      inl.variant());
}

void State::math(const ast::Math& m, Pieces& out) {
  const bool display = m.math_type == ast::MathType::DisplayMath;
  // Display math gets a line of its own through breaks on both sides; the second is pushed after
  // whichever form was chosen below.
  if (display) out.push_back(Piece{Piece::LineBreak{}});
  // No result means the formula could not be turned into inlines, and its TeX source is then
  // written between dollar signs.
  if (auto inlines = math::to_inlines(m.text)) {
    for (const ast::Inline& i : *inlines) inline_(i, out);
  } else if (display) {
    out.push_back(Piece::text("$$" + m.text + "$$"));
  } else {
    std::string_view tex = m.text;
    const std::size_t first = tex.find_first_not_of(" \t\n\r\f\v");
    // Blank source is handled apart, because substr throws when it starts at npos. For " x " the
    // first and last positions are both 1, the length is 1 and the result is "$x$".
    tex = first == std::string_view::npos
              ? std::string_view{}
              : tex.substr(first, tex.find_last_not_of(" \t\n\r\f\v") - first + 1);
    out.push_back(Piece::text("$" + std::string(tex) + "$"));
  }
  if (display) out.push_back(Piece{Piece::LineBreak{}});
}

// The slot is taken before the body is rendered, so notes inside it number
// after it.  The body is laid out at the document's width.
void State::note(const ast::Note& n, Pieces& out) {
  notes.emplace_back();
  // An index and not a reference: a note inside this body appends to the same vector, which may
  // move its elements. The outer note is then [1] and the inner one [2].
  const std::size_t slot = notes.size() - 1;
  const std::string marker = "[" + std::to_string(notes.size()) + "]";
  std::vector<Joinable> parts;
  const bool leads_with_paragraph = !n.content.empty() && is_plain_or_para(n.content.front());
  for (std::size_t i = 0; i < n.content.size(); ++i) {
    const ast::Block& b = n.content[i];
    std::string text;
    // The first paragraph shares the marker's line, so it is filled here with a start column,
    // which block has no way to take: for "[1]" the text begins at column 4.
    if (i == 0 && leads_with_paragraph) {
      Pieces pieces;
      extend_pieces(*paragraph_inlines(b), pieces);
      text = fill(pieces, columns, marker.size() + 1, false);
    } else {
      text = block(b, columns, false);
    }
    parts.emplace_back(std::holds_alternative<ast::Plain>(b), std::move(text));
  }
  const std::string body = common::lists::join_loose(std::move(parts));
  std::string text = marker;
  // A body that opens with a list or code starts on the line below the marker, and an empty body
  // leaves the marker alone.
  if (!body.empty()) text += (leads_with_paragraph ? " " : "\n") + body;
  notes[slot] = std::move(text);
  out.push_back(Piece::text(marker));
}

velto_core::Result<std::string> PlainWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  // A fresh state per call keeps note numbers and measures from leaking between documents, and
  // lets this method be const.
  State state(options);
  // Has to run before append_notes, since rendering the body is what fills state.notes.
  std::string body = state.blocks_to_string(doc.blocks, state.columns, false);
  return common::notes::append_notes(std::move(body), state.notes);
}

std::optional<std::string_view> PlainWriter::default_template() const {
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.plain");
  // No embedded file of that name is reported as having no template, not as an empty one.
  if (file == nullptr) return std::nullopt;
  return file->data;
}

}  // namespace velto_writers::plain
