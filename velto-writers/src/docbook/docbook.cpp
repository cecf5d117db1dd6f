/*
 * Writes a document as DocBook 5 XML. render_document first compares a lower bound of the
 * indentation with the output budget, then makes the identifiers XML names and sets up a Renderer
 * that appends blocks to one string at absolute indentation. Inlines become filler pieces, which
 * are wrapped and then indented; headers become nested sections whose extents blocks_span works
 * out in advance. Lines that must stay at the left margin begin with a NUL mark, which
 * strip_markers removes when no template is used. Loops look at the budget and stop early once it
 * is spent, so output cut short that way is incomplete.
 */
#include "velto-writers/src/docbook/docbook.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-ast/src/embedded.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-highlight/src/registry.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/epub/identifiers.hpp"
#include "velto-writers/src/epub/targets.hpp"
#include "velto-writers/src/math/math.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::docbook {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace fill = velto_writers::common::fill;
namespace dims = velto_writers::common::dimensions;
using fill::Piece;
using velto_core::WrapMode;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;
// Added to top-level sections when no template supplies a root element. The xlink prefix has to be
// declared for the xlink:href attributes that links carry.
constexpr std::string_view kNamespaces =
    " xmlns=\"http://docbook.org/ns/docbook\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

// Recursive walks run their bodies through this, because their depth follows the nesting of the
// document. The result of the callable is passed through unchanged.
template <class F>
decltype(auto) grow(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

// Indentation grows with depth times the lines at that depth, faster than
// the document, so every space of it is charged to the output budget.
void pad(std::string& out, std::size_t n) {
  out.append(n, ' ');
  budget::charge(n);
}

std::string spaces(std::size_t n) {
  budget::charge(n);
  return std::string(n, ' ');
}

// The characters XML 1.0 allows. Other control characters, surrogates, U+FFFE and U+FFFF are
// excluded: they make a document ill-formed even as numeric references. There is no upper limit
// here, so html_text tests its own.
bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         c >= 0x10000;
}

std::string escaped(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = velto_ast::unicode::decode(text, i);
    // Forbidden characters are dropped, not replaced. That includes NUL, so text passing through
    // here cannot be mistaken for the mark that paragraph and code_block put at the start of a
    // line.
    if (xml_char(d.code_point)) kept.append(text.substr(i, d.length));
    i += d.length;
  }
  return common::html_attr::escape_xml(kept, true);
}

// The text of raw HTML: HTML is no DocBook, and copying its tags
// would leave elements the schema does not know (or ill-formed XML), so only
// the text between them is kept.  The predefined XML entities and numeric
// references are read; any other reference is kept as written.
std::string html_text(std::string_view html) {
  std::string text;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // A comment may contain ">", so it ends at its own closing sequence and not at the first
      // angle bracket.
      const bool comment = html.substr(i, 4) == "<!--";
      std::size_t end = comment ? html.find("-->", i + 4) : html.find('>', i + 1);
      // A tag or comment that is never closed swallows the rest of the text.
      if (end == std::string_view::npos) break;
      // A line break between words stays a word break.
      std::string_view tag = html.substr(i + 1, std::min<std::size_t>(end - i - 1, 3));
      // Setting bit 0x20 folds the letters to lower case. The view holds at most three characters,
      // so "BR", "br/" and "br " match while "bri" does not.
      if (tag.size() >= 2 && (tag[0] | 0x20) == 'b' && (tag[1] | 0x20) == 'r' &&
          (tag.size() == 2 || tag[2] == '/' || tag[2] == ' ')) {
        text += ' ';
      }
      i = end + (comment ? 3 : 1);
      continue;
    }
    if (c == '&') {
      std::size_t semi = html.find(';', i + 1);
      // A reference is short: "&#x10FFFF;" has its semicolon nine places after the ampersand. With
      // a semicolon further off than ten, the ampersand is taken as plain text.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view name = html.substr(i + 1, semi - i - 1);
        static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
            {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00A0"}};
        bool done = false;
        for (const auto& [n, v] : kNamed) {
          if (name == n) {
            text += v;
            done = true;
          }
        }
        if (!done && name.size() > 1 && name[0] == '#') {
          const bool hex = name[1] == 'x' || name[1] == 'X';
          std::uint32_t code = 0;
          // At least one digit must follow, so "#x" alone is refused.
          bool ok = name.size() > (hex ? 2u : 1u);
          for (char d : name.substr(hex ? 2 : 1)) {
            int v = d >= '0' && d <= '9' ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            // Testing before the multiplication keeps the value small: at most 0x10FFFF * 16 + 15,
            // which fits 32 bits however many digits follow.
            if (v < 0 || code > 0x10FFFF) {
              ok = false;
              break;
            }
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
          }
          // A number outside Unicode, or one XML forbids, is not decoded, and the reference stays
          // as it was written.
          if (ok && code <= 0x10FFFF && xml_char(code)) {
            text += velto_ast::unicode::encode(static_cast<char32_t>(code));
            done = true;
          }
        }
        if (done) {
          i = semi + 1;
          continue;
        }
      }
    }
    // An ampersand that started no known reference is copied like any other character; callers
    // escape the result afterwards.
    text += c;
    ++i;
  }
  return text;
}

// Raw HTML's text as words, for a paragraph of its own.
ast::Inlines html_words(std::string_view html) {
  ast::Inlines out;
  const std::string text = html_text(html);
  std::size_t i = 0;
  while (i < text.size()) {
    // A no-break space is not among the separators, so words joined by one stay a single Str.
    std::size_t start = text.find_first_not_of(" \t\n\r", i);
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t\n\r", start);
    if (end == std::string::npos) end = text.size();
    // Blanks go between words, so white space at either end of the HTML leaves no Space.
    if (!out.empty()) out.emplace_back(ast::Space{});
    out.emplace_back(ast::Str{text.substr(start, end - start)});
    i = end;
  }
  return out;
}

// Writes the attribute even when the value is empty; it serves fileref, linkend and xlink:href,
// which are written whatever they hold. The value is escaped here, so callers pass it raw.
void push_pointer(std::string& attrs, std::string_view name, std::string_view value) {
  attrs += ' ';
  attrs += name;
  attrs += "=\"";
  attrs += escaped(value);
  attrs += '"';
}

// For optional attributes: an empty value leaves the attribute out.
void push_attribute(std::string& attrs, std::string_view name, std::string_view value) {
  if (!value.empty()) push_pointer(attrs, name, value);
}

// An XML name cannot begin with a digit, so "1a" becomes "id_1a". Definitions and references must
// both go through this function, or a link would miss its target.
std::string identifier(std::string_view id) {
  if (id.empty()) return {};
  if (velto_ast::unicode::is_alphabetic(velto_ast::unicode::decode(id, 0).code_point)) return std::string(id);
  return "id_" + std::string(id);
}

std::string role(const std::vector<std::string>& classes) {
  std::string out;
  for (const auto& c : classes) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

// The closing half of an element whose start tag line and content are
// already in `out` from `mark` on.
void close_element(std::string& out, std::size_t mark, std::size_t indent, std::string_view name) {
  // Up to two trailing line feeds come down to one, and a missing one is added, so the closing tag
  // starts a line of its own. With no content the line feed after the start tag, which lies before
  // the mark, does that job.
  if (out.size() > mark && out.back() == '\n') out.pop_back();
  if (out.size() > mark && out.back() != '\n') out += '\n';
  pad(out, indent);
  out += "</";
  out += name;
  out += '>';
}

// Returns the position just after the start tag's line. close_element needs it as its mark, and
// callers compare it with the size of the output to see whether the element is still empty.
std::size_t open_element(std::string& out, std::size_t indent, std::string_view name, std::string_view attrs) {
  pad(out, indent);
  out += '<';
  out += name;
  out += attrs;
  out += ">\n";
  return out.size();
}

// An element around content that is already indented.
void element(std::string& out, std::size_t indent, std::string_view name, std::string_view attrs,
             std::string_view content) {
  std::size_t mark = open_element(out, indent, name, attrs);
  out += content;
  close_element(out, mark, indent, name);
}

std::string indented(std::string_view text, std::size_t indent) {
  std::string prefix = spaces(indent);
  // spaces() has charged the prefix once; the lines after the first are charged here.
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  budget::charge(lines * indent);
  // Text that begins with a line feed, as fill_line may return, gets no prefix in front of it;
  // otherwise the empty first line would consist of blanks.
  return fill::indent_block(text, text.starts_with('\n') ? std::string_view{} : std::string_view(prefix), prefix);
}

// Removes up to `count` leading spaces from each line; with a count of 4, a line indented by two
// loses two. Images and notes are rendered at absolute indentation but travel as text pieces that
// are indented again with their paragraph, so their own indentation has to come off first.
std::string dedent(std::string_view text, std::size_t count) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::size_t n = 0;
    while (n < count && n < line.size() && line[n] == ' ') ++n;
    out += line.substr(n);
    if (nl == std::string_view::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

// Pixels, percentages with at least one fractional digit, lengths.
std::optional<std::string> dimension(const ast::Attr& attr, std::string_view key) {
  auto value = dims::attribute_value(attr, key);
  if (!value) return std::nullopt;
  auto d = dims::parse_dimension(*value);
  if (!d) return std::nullopt;
  if (const auto* px = std::get_if<dims::Pixels>(&*d)) return std::to_string(px->value) + "px";
  if (const auto* pc = std::get_if<dims::Percent>(&*d)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, pc->value);
    std::string s(buf, r.ptr);
    // to_chars gives the shortest form, so 50 prints as "50" and becomes "50.0%", while 12.5 is
    // left as it is.
    if (s.find_first_of(".eE") == std::string::npos && std::isfinite(pc->value)) s += ".0";
    return s + "%";
  }
  const auto& len = std::get<dims::Length>(*d);
  return dims::format_length_dimension(len.value, len.unit);
}

std::string image_data(const ast::Attr& attr, std::string_view url, std::size_t indent) {
  std::string attrs;
  push_pointer(attrs, "fileref", url);
  push_attribute(attrs, "xml:id", identifier(attr.identifier));
  push_attribute(attrs, "role", role(attr.classes));
  if (auto w = dimension(attr, "width")) push_attribute(attrs, "width", *w);
  // The attribute for the height of an image is called depth in DocBook.
  if (auto h = dimension(attr, "height")) push_attribute(attrs, "depth", *h);
  std::string out = spaces(indent);
  out += "<imagedata";
  out += attrs;
  out += " />";
  return out;
}

bool percent_kept(unsigned char c) {
  // Bytes of non-ASCII characters stay as they are.
  if (c >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~!*'();:@&=+$,/?#[]%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Serves to compare the text of a mail link with its address: a blank in the text compares as
// "%20". The percent sign is kept, so text that is already encoded is not encoded twice.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (percent_kept(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void plain_text(std::string& out, const ast::Inlines& inlines);

// Appends what an inline shows as text, unescaped, so callers must escape the result. Breaks
// become one blank, math gives its source, and raw content and notes give nothing; script() writes
// the notes separately.
void plain_text_one(std::string& out, const ast::Inline& in) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math> || std::is_same_v<T, ast::Code>) {
          out += x.text;
        } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                             std::is_same_v<T, ast::LineBreak>) {
          out += ' ';
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          bool single = x.quote_type == ast::QuoteType::SingleQuote;
          out += single ? "\u2018" : "\u201C";
          plain_text(out, x.content);
          out += single ? "\u2019" : "\u201D";
        } else if constexpr (std::is_same_v<T, ast::RawInline> || std::is_same_v<T, ast::Note>) {
        } else {
          plain_text(out, x.content);
        }
      },
      in.variant());
}

void plain_text(std::string& out, const ast::Inlines& inlines) {
  grow([&] {
    for (const auto& in : inlines) plain_text_one(out, in);
  });
}

// The notes among some inlines, not those inside notes.
void notes_in(const ast::Inlines& inlines, std::vector<const ast::Note*>& out) {
  grow([&] {
    for (const auto& in : inlines) {
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Note>) {
              // The pointers refer to the nodes themselves, so the inlines must outlive the
              // vector.
              out.push_back(&x);
            } else if constexpr (requires { x.content; }) {
              notes_in(x.content, out);
            }
          },
          in.variant());
    }
  });
}

// Decides whether a paragraph becomes a para or a literallayout. Notes are not entered: their
// blocks are written by a walk of their own, and a break in there says nothing about the paragraph
// around them.
bool has_line_break(const ast::Inline& in) {
  return grow([&]() -> bool {
    return std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::LineBreak>) {
            return true;
          } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                               std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                               std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                               std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                               std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                               std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>) {
            return std::any_of(x.content.begin(), x.content.end(), has_line_break);
          } else {
            return false;
          }
        },
        in.variant());
  });
}

bool is_text(const Piece& p) { return std::holds_alternative<Piece::Text>(p.kind); }

// Calls `f` on every block reached, in document order and each block
// before its children, descending into blocks and notes; stops as soon as
// `f` returns true, and then returns true.
template <class F>
bool visit_blocks(const ast::Blocks& blocks, F& f);

// The callable is passed by reference through the whole walk, so one that gathers state, such as
// the minimum in top_heading_level, sees all blocks with the same state.
template <class F>
bool visit_inlines(const ast::Inlines& inlines, F& f) {
  return grow([&] {
    for (const auto& in : inlines) {
      bool stop = std::visit(
          [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Note>) {
              return visit_blocks(x.content, f);
            } else if constexpr (requires { x.content; }) {
              return visit_inlines(x.content, f);
            } else {
              return false;
            }
          },
          in.variant());
      if (stop) return true;
    }
    return false;
  });
}

template <class F>
bool visit_rows(const std::vector<ast::Row>& rows, F& f) {
  for (const auto& r : rows)
    for (const auto& c : r.cells)
      if (visit_blocks(c.blocks, f)) return true;
  return false;
}

template <class F>
bool visit_blocks(const ast::Blocks& blocks, F& f) {
  return grow([&] {
    for (const auto& b : blocks) {
      // The block is tested before its children, so holds_table_or_figure stops at the outermost
      // table or figure.
      if (f(b)) return true;
      bool stop = std::visit(
          [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                          std::is_same_v<T, ast::Header>) {
              return visit_inlines(x.content, f);
            } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
              return std::any_of(x.lines.begin(), x.lines.end(),
                                 [&](const ast::Inlines& l) { return visit_inlines(l, f); });
            } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
              return visit_blocks(x.content, f);
            } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
              return std::any_of(x.items.begin(), x.items.end(),
                                 [&](const ast::Blocks& item) { return visit_blocks(item, f); });
            } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
              for (const auto& item : x.items) {
                if (visit_inlines(item.term, f)) return true;
                for (const auto& d : item.definitions)
                  if (visit_blocks(d, f)) return true;
              }
              return false;
            } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
              const ast::Table& t = *x.table;
              if (visit_blocks(t.caption.blocks, f) || visit_rows(t.head.rows, f)) return true;
              for (const auto& body : t.bodies)
                if (visit_rows(body.head, f) || visit_rows(body.body, f)) return true;
              return visit_rows(t.foot.rows, f);
            } else if constexpr (std::is_same_v<T, ast::Figure>) {
              return visit_blocks(x.caption->blocks, f) || visit_blocks(x.content, f);
            } else {
              return false;
            }
          },
          b.variant());
      if (stop) return true;
    }
    return false;
  });
}

// The smallest header level anywhere in the document, in notes and table cells too; empty when
// there is no header. The callback returns false throughout, since a later header may have a
// smaller level.
std::optional<std::int64_t> top_heading_level(const ast::Blocks& blocks) {
  std::optional<std::int64_t> top;
  auto f = [&](const ast::Block& b) {
    if (const auto* h = std::get_if<ast::Header>(&b)) top = top ? std::min(*top, h->level) : h->level;
    return false;
  };
  visit_blocks(blocks, f);
  return top;
}

// The placement of one group of rows: how many further rows a row span
// still covers in each column.
constexpr std::size_t kMaxSpan = 1000;

// Places the cells of successive rows. The rows of a group must pass through one grid in order,
// because `pending` carries row spans from one row to the next; a new group takes a fresh grid, so
// that spans end with their group.
struct CellGrid {
  std::vector<std::int64_t> pending;
  // The number of leading row head columns. A cell that starts among them cannot span past them.
  std::size_t row_heads = 0;
  // Measuring: a cell past the last column adds columns rather than being
  // dropped; `reached` is the widest row so far.  A cell reaching past
  // `cap` stops the measure, with `overflow` the columns it needed.
  bool widen = false;
  std::size_t cap = std::numeric_limits<std::size_t>::max();
  std::size_t reached = 0;
  std::size_t overflow = 0;

  // The cell in each column; measuring, nothing.
  std::vector<const ast::Cell*> place(const std::vector<ast::Cell>& cells) {
    std::size_t n = pending.size();
    std::vector<const ast::Cell*> slots(widen ? 0 : n, nullptr);
    // Remembers which columns earlier rows cover, before this row adds spans. Only those are
    // counted down at the end: a cell with a row span of 3 sets 2 here, the next row lowers it to
    // 1, the one after to 0, and then the column is free.
    std::vector<bool> covered(n);
    for (std::size_t c = 0; c < n; ++c) covered[c] = pending[c] > 0;
    std::size_t col = 0;
    for (const auto& cell : cells) {
      while (col < pending.size() && pending[col] > 0) ++col;
      if (col >= pending.size() && !widen) break;
      // With one row head column, a cell in column 0 with a column span of 3 is cut to 1.
      // Elsewhere a span ends at the last column, or while measuring at kMaxSpan.
      std::size_t boundary = col < row_heads ? row_heads : widen ? col + kMaxSpan : pending.size();
      std::size_t span = 1;
      if (cell.col_span > 1)
        span = std::min<std::size_t>({static_cast<std::uint64_t>(cell.col_span), kMaxSpan, boundary - col});
      span = std::max<std::size_t>(span, 1);
      // The rows still to cover after this one; spans of 0 or 1 and negative ones cover none.
      std::int64_t down = cell.row_span >= 2 ? cell.row_span - 1 : 0;
      if (widen) {
        // Returns in the middle of the row, with `pending` only partly brought up to date. The
        // grid is of no further use then, and table_width starts over with new ones.
        if (col + span > cap) {
          overflow = col + span;
          return slots;
        }
        reached = std::max(reached, col + span);
        // Columns past the end are free; they are kept only to be covered.
        if (down > 0 && col + span > pending.size()) pending.resize(col + span, 0);
      } else {
        slots[col] = &cell;
      }
      // While measuring, a cell may reach past the stored columns. Those have no entry unless a
      // row span needed one, hence the limit.
      for (std::size_t k = col; k < std::min(col + span, pending.size()); ++k) pending[k] = down;
      col += span;
    }
    // Only the columns that existed at the start of the row are counted down; columns added by
    // this row were not covered before it.
    for (std::size_t c = 0; c < n; ++c)
      if (covered[c]) --pending[c];
    return slots;
  }
};

// The number of columns a table is written with: its column
// specifications, widened to its widest row (as the rows place their cells)
// so that no cell is dropped.  None when one row that wide would be more
// than the output budget allows; that much has then been charged.
std::optional<std::size_t> table_width(const ast::Table& t) {
  const std::size_t n = t.col_specs.size();
  // A first limit for the width, wide enough for ordinary tables to be measured in one pass. It
  // keeps one huge span from making the grid large before the budget has been asked.
  std::size_t cap = std::max<std::size_t>(2 * n, 4096);
  while (true) {
    std::size_t width = n;
    std::size_t overflow = 0;
    auto measure = [&](const std::vector<ast::Row>& rows, std::int64_t heads) {
      CellGrid grid{std::vector<std::int64_t>(n, 0),
                    std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(heads, 0)), n), true, cap};
      for (const auto& row : rows) {
        grid.place(row.cells);
        if (grid.overflow != 0) {
          overflow = grid.overflow;
          return false;
        }
      }
      width = std::max(width, grid.reached);
      return true;
    };
    // Once one group has gone past the limit, the short-circuit skips the remaining groups, and
    // `overflow` keeps the width that was needed.
    bool done = measure(t.head.rows, 0);
    for (const auto& body : t.bodies) done = done && measure(body.head, 0) && measure(body.body, body.row_head_columns);
    done = done && measure(t.foot.rows, 0);
    if (done) return width;
    // Every row writes an entry of at least 16 bytes per column.
    std::uint64_t least = static_cast<std::uint64_t>(overflow) * 16;
    // The charge is first tried and taken back. Only if it would exhaust the budget is it made for
    // good, so that the caller returning early leaves the budget spent.
    if (budget::refunded([&] {
          budget::charge(least);
          return budget::exhausted();
        })) {
      budget::charge(least);
      return std::nullopt;
    }
    // The overflow was larger than the old limit, so the limit grows at every turn and the loop
    // ends. A row needing 5000 columns under a limit of 4096 raises it to 10000.
    cap = 2 * overflow;
  }
}

bool is_admonition(std::string_view c) {
  return c == "tip" || c == "note" || c == "danger" || c == "warning" || c == "caution" || c == "important";
}

// A lower bound of the indentation that rendering charges to the budget:
// the tag lines of sections, block quotes, lists, list items, definition
// entries, admonitions and tables, and the closing tags of notes, each at the least
// indentation its ancestors guarantee.  Deep nesting asks for far more
// spaces than the budget allows; one pass over the document tells so
// before the budget's worth of spaces is written.  Captions and image
// descriptions are left out, which only lowers the bound.
class IndentFloor {
 public:
  std::uint64_t total() const { return total_; }

  // With `sections`, headers open sections as the writer nests them; a Div
  // may end some of them (its leading chain can reach a header), so the
  // count takes it to end them all, which keeps the bound low.
  void blocks(const ast::Blocks& bs, std::uint64_t at, bool sections = false) {
    grow([&] {
      std::vector<std::int64_t> open;
      for (const auto& b : bs) {
        if (sections) {
          if (const auto* h = std::get_if<ast::Header>(&b)) {
            while (!open.empty() && open.back() >= h->level) open.pop_back();
            // Headers of levels 1, 2 and 2 find zero, one and one sections open, so their tags
            // count at `at`, `at` + 2 and `at` + 2.
            std::uint64_t here = at + 2 * open.size();
            tags(here);
            notes_in(h->content, here);
            open.push_back(h->level);
            continue;
          }
          if (std::holds_alternative<ast::Div>(b)) open.clear();
        }
        block(b, at + 2 * open.size(), sections);
      }
    });
  }

 private:
  std::uint64_t total_ = 0;

  void add(std::uint64_t n) {
    // The sum sticks at the largest value on overflow, which still compares as far beyond the
    // budget.
    if (__builtin_add_overflow(total_, n, &total_)) total_ = std::numeric_limits<std::uint64_t>::max();
  }
  // Two tag lines at `at` spaces each.
  void tags(std::uint64_t at) { add(at > std::numeric_limits<std::uint64_t>::max() / 2 ? at : 2 * at); }

  // The offsets mirror the Renderer: list item content stands 4 deeper than its list, definitions
  // 6 and table cells 10. If the Renderer indents less somewhere, the number here has to follow,
  // or the total would no longer be a lower bound and documents that fit would be refused.
  void block(const ast::Block& b, std::uint64_t at, bool sections) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
            // A paragraph with a line break is a literal layout, whose notes
            // start again at the left margin.
            paragraph(x.content, at);
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            notes_in(x.content, at);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (const auto& l : x.lines) notes_in(l, at);
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            tags(at);
            blocks(x.content, at + 2);
          } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
            tags(at);
            for (const auto& item : x.items) {
              tags(at + 2);
              blocks(item, at + 4);
            }
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            tags(at);
            for (const auto& item : x.items) {
              tags(at + 2);
              notes_in(item.term, at + 6);
              for (const auto& d : item.definitions) blocks(d, at + 6);
            }
          } else if constexpr (std::is_same_v<T, ast::Div>) {
            // An admonition, or the section its leading header makes; its
            // title, if any, takes no sections.
            if (!x.attr->classes.empty() && is_admonition(x.attr->classes.front())) {
              tags(at);
              blocks(x.content, at + 2);
            } else {
              blocks(x.content, at, sections);
            }
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            blocks(x.content, at);
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            table(*x.table, at);
          }
        },
        b.variant());
  }

  // The table, group and body tags, and the blocks of the cells the row
  // grid places (cells past the last column are not written).
  void table(const ast::Table& t, std::uint64_t at) {
    tags(at);
    tags(at + 2);
    tags(at + 4);
    std::size_t n = t.col_specs.size();
    auto rows = [&](const std::vector<ast::Row>& group, std::int64_t heads) {
      CellGrid grid{std::vector<std::int64_t>(n, 0),
                    std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(heads, 0)), n)};
      for (const auto& row : group)
        for (const ast::Cell* cell : grid.place(row.cells))
          if (cell != nullptr) blocks(cell->blocks, at + 10);
    };
    rows(t.head.rows, 0);
    for (const auto& body : t.bodies) {
      rows(body.head, 0);
      rows(body.body, body.row_head_columns);
    }
    rows(t.foot.rows, 0);
  }

  void paragraph(const ast::Inlines& inlines, std::uint64_t at) {
    std::vector<const ast::Note*> found;
    bool broken = false;
    collect(inlines, found, broken, true);
    // Renderer::paragraph builds the pieces of a literal layout at indentation 0, so the notes in
    // it count from there.
    for (const auto* n : found) note(*n, broken ? 0 : at);
  }

  void notes_in(const ast::Inlines& inlines, std::uint64_t at) {
    std::vector<const ast::Note*> found;
    bool broken = false;
    collect(inlines, found, broken, true);
    for (const auto* n : found) note(*n, at);
  }

  void note(const ast::Note& n, std::uint64_t at) {
    // One line and not two: the start tag of a footnote stands within the text, and only the
    // closing tag is padded.
    add(at);
    blocks(n.content, at + 2);
  }

  // The notes of an inline list (not those inside notes), and whether a
  // line break occurs outside notes.  Notes in image descriptions are left
  // out; their line breaks still count.
  void collect(const ast::Inlines& inlines, std::vector<const ast::Note*>& found, bool& broken, bool keep) {
    grow([&] {
      for (const auto& in : inlines) {
        std::visit(
            [&](const auto& x) {
              using T = std::decay_t<decltype(x)>;
              if constexpr (std::is_same_v<T, ast::Note>) {
                if (keep) found.push_back(&x);
              } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
                broken = true;
              } else if constexpr (std::is_same_v<T, ast::Image>) {
                // The description is flattened to plain text, which leaves its notes out, while a
                // break in it still turns the paragraph into a literal layout.
                collect(x.content, found, broken, false);
              } else if constexpr (requires { x.content; }) {
                collect(x.content, found, broken, keep);
              }
            },
            in.variant());
      }
    });
  }
};

// Where a block list stands: where sections may open, among other blocks,
// or inside a title, which holds text alone.
enum class Place { Sections, Blocks, Title };

// The state of one render_document call, which fills in the fields before the walk begins. The
// methods append to the caller's string and take the absolute indentation of what they write; an
// element left empty is detected by comparing the size of that string. They are const, and the two
// memo maps are mutable so that they can still be filled.
struct Renderer {
  velto_highlight::registry::Registry syntax_registry;
  // When set, its registry is used to name code languages in place of syntax_registry.
  std::shared_ptr<velto_core::Highlighter> highlighter;
  std::size_t fill_width = 72;
  // The columns already taken on the line where the body begins. fill_line applies it to text at
  // indentation 0 that opens the output.
  std::size_t first_line_offset = 0;
  // The smallest header level in the document; section depth is counted from it.
  std::int64_t top_level = 1;
  bool declare_namespaces = false;
  // The identifiers the document holds: a link to another is no cross
  // reference, which would point at nothing.
  std::set<std::string, std::less<>> identifiers;
  // Whether text right in a section or the document is a paragraph: in
  // the default template's article, where it can stand nowhere else.
  bool paragraphs_at_top = false;
  WrapMode wrap = WrapMode::Auto;
  // Tightness kept per item, so that nested lists are looked at once and
  // not again at every level above them.
  mutable std::unordered_map<const ast::Blocks*, bool> tight_memo;
  // The level each Div's leading chain reaches, kept so that nested Divs
  // follow the chain once and not again from every level above.
  mutable std::unordered_map<const ast::Block*, std::optional<std::int64_t>> chain_memo;

  std::optional<std::int64_t> chain_level(const ast::Block& b) const;

  // ---- inlines ----
  void push_inline(std::vector<Piece>& out, const ast::Inline& in, std::size_t indent) const;
  void push_pieces(std::vector<Piece>& out, const ast::Inlines& inlines, std::size_t indent) const {
    grow([&] {
      for (const auto& in : inlines) {
        // Once the budget is spent, the remaining inlines are skipped and what has been gathered
        // stays incomplete.
        if (budget::exhausted()) return;
        push_inline(out, in, indent);
      }
    });
  }
  std::vector<Piece> pieces(const ast::Inlines& inlines, std::size_t indent) const {
    std::vector<Piece> out;
    push_pieces(out, inlines, indent);
    return out;
  }
  // The tags are text pieces with no blank beside them, so the filler cannot break a line between
  // a tag and the word it touches.
  void wrap_inline(std::vector<Piece>& out, std::string_view name, std::string_view attrs,
                   const ast::Inlines& inlines, std::size_t indent) const {
    std::string start = "<";
    start += name;
    start += attrs;
    start += '>';
    out.push_back(Piece::text(std::move(start)));
    push_pieces(out, inlines, indent);
    out.push_back(Piece::text("</" + std::string(name) + ">"));
  }
  // A superscript or subscript takes text only: what it holds is written
  // as its plain text, and the notes in it follow it.
  void script(std::vector<Piece>& out, std::string_view name, const ast::Inlines& inlines,
              std::size_t indent) const {
    std::string text;
    plain_text(text, inlines);
    // The whole element is a single piece, so its text is not wrapped even if it holds blanks.
    out.push_back(Piece::text("<" + std::string(name) + ">" + escaped(text) + "</" + std::string(name) + ">"));
    std::vector<const ast::Note*> notes;
    notes_in(inlines, notes);
    for (const ast::Note* n : notes) push_inline(out, ast::Inline(*n), indent);
  }
  std::string fill_line(std::span<const Piece> run, std::size_t indent, bool cont) const;
  std::string laid_out(std::span<const Piece> ps, std::size_t indent, bool cont) const {
    std::string out;
    std::size_t start = 0;
    bool first = true;
    // The loop runs one step past the end, so that the last run is written without a break piece
    // after it. For "a", break, "b" it fills "a" and then "b" with a line feed between them.
    for (std::size_t i = 0; i <= ps.size(); ++i) {
      if (i < ps.size() && !std::holds_alternative<Piece::LineBreak>(ps[i].kind)) continue;
      if (!first) out += '\n';
      out += fill_line(ps.subspan(start, i - start), indent, first && cont);
      first = false;
      start = i + 1;
    }
    return out;
  }
  // The tags join the pieces before filling, so their width counts when lines are broken.
  std::string enclosed_pieces(std::string_view start, std::vector<Piece> ps, std::string_view end,
                              std::size_t indent) const {
    ps.insert(ps.begin(), Piece::text(std::string(start)));
    ps.push_back(Piece::text(std::string(end)));
    return indented(laid_out(ps, indent, false), indent);
  }
  // Writes one title element with the inlines in it.
  std::string inline_element(const ast::Inlines& inlines, std::size_t indent) const {
    return enclosed_pieces("<title>", pieces(inlines, indent), "</title>", indent);
  }
  // Returns an empty string when there is nothing to show or the budget is spent; otherwise the
  // text comes back filled and indented, without a final line feed.
  std::string filled(const ast::Inlines& inlines, std::size_t indent, bool cont) const {
    std::string text = laid_out(pieces(inlines, indent), indent, cont);
    if (text.empty() || budget::exhausted()) return {};
    return indented(text, indent);
  }

  // ---- blocks ----
  void blocks(std::string& out, const ast::Blocks& bs, std::size_t indent, bool plain_as_para,
              Place place) const;
  void blocks_span(std::string& out, std::span<const ast::Block> bs, std::size_t indent, bool plain_as_para,
                   Place place, std::span<const std::size_t> lengths = {}) const;
  void section(std::string& out, std::int64_t level, const ast::Attr& attr, const ast::Inlines& title,
               std::span<const ast::Block> body, std::size_t indent, std::span<const std::size_t> lengths = {}) const;
  void block(std::string& out, const ast::Block& b, std::size_t indent, bool plain_as_para, Place place,
             bool cont) const;
  void paragraph(std::string& out, std::string_view attrs, const ast::Inlines& inlines, std::size_t indent) const;
  void list_items(std::string& out, const std::vector<ast::Blocks>& items, std::size_t indent) const;
  void line_block(std::string& out, const std::vector<ast::Inlines>& lines, std::size_t indent) const;
  void definition_list(std::string& out, const ast::DefinitionList& dl, std::size_t indent) const;
  void figure(std::string& out, const ast::Figure& f, std::size_t indent, Place place) const;
  void div(std::string& out, const ast::Div& d, std::size_t indent, Place place) const;
  void code_block(std::string& out, const ast::CodeBlock& c, std::size_t indent) const;
  void table(std::string& out, const ast::Table& t, std::size_t indent) const;
  bool item_is_tight(const ast::Blocks& item) const;
  bool holds_table_or_figure(const ast::Blocks& bs) const;
};

std::string Renderer::fill_line(std::span<const Piece> run, std::size_t indent, bool cont) const {
  // Leading blanks are left out of the line but remembered, since they decide below whether the
  // text may move to a new line.
  std::size_t lead = 0;
  while (lead < run.size() && (std::holds_alternative<Piece::Space>(run[lead].kind) ||
                               std::holds_alternative<Piece::SoftBreak>(run[lead].kind)))
    ++lead;
  std::span<const Piece> rest = run.subspan(lead);
  // A fill width of 72 at indentation 10 leaves 62 columns. At 72 or deeper the width stays at 1,
  // which puts each word on its own line. Without automatic wrapping there is no limit.
  std::size_t width = wrap == WrapMode::Auto ? std::max<std::size_t>(fill_width > indent ? fill_width - indent : 0, 1)
                                             : std::numeric_limits<std::size_t>::max();
  std::size_t offset = cont && indent == 0 ? first_line_offset : 0;
  std::string out;
  fill::LineSink sink{{}, 0, &out, true, true};
  fill::fill_pieces(sink, rest, width, offset, wrap == WrapMode::Preserve, false, {});
  // A blank stood before the first word, so a line break is allowed there. The word is the text
  // pieces up to the first blank, cut at its first line feed.
  if (cont && lead != 0 && wrap != WrapMode::None) {
    std::string word;
    for (const auto& p : rest) {
      if (!is_text(p)) break;
      word += std::get<Piece::Text>(p.kind).text;
    }
    word = word.substr(0, word.find('\n'));
    // The extra column is for the blank that would stand before the word. If both do not fit, the
    // text starts with a line feed, which indented() leaves without a prefix.
    if (common::width::measure(word, true) + 1 > fill_width) return "\n" + out;
  }
  return out;
}

void Renderer::push_inline(std::vector<Piece>& out, const ast::Inline& in, std::size_t indent) const {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          // An empty Str gives no piece, so it does not count as text where callers look for any.
          if (!x.text.empty()) out.push_back(Piece::text(escaped(x.text)));
        } else if constexpr (std::is_same_v<T, ast::Emph>) {
          wrap_inline(out, "emphasis", "", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Underline>) {
          wrap_inline(out, "emphasis", " role=\"underline\"", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Strong>) {
          wrap_inline(out, "emphasis", " role=\"strong\"", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          wrap_inline(out, "emphasis", " role=\"strikethrough\"", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          wrap_inline(out, "emphasis", " role=\"smallcaps\"", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Superscript>) {
          script(out, "superscript", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Subscript>) {
          script(out, "subscript", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          wrap_inline(out, "quote", "", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          push_pieces(out, x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          out.push_back(Piece::text("<literal>" + escaped(x.text) + "</literal>"));
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          out.push_back(Piece{Piece::Space{}});
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          out.push_back(Piece{Piece::SoftBreak{}});
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          out.push_back(Piece{Piece::LineBreak{}});
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          // Math with an inline form is written as ordinary inlines. Failing that, the source
          // stands between dollar signs, two on each side for display math, and a source of blanks
          // alone writes nothing.
          if (auto ins = math::to_inlines(x.text)) {
            push_pieces(out, *ins, indent);
            return;
          }
          std::string_view t = x.text;
          std::size_t a = t.find_first_not_of(" \t\n\r\f\v");
          if (a == std::string_view::npos) return;
          std::string_view delim = x.math_type == ast::MathType::DisplayMath ? "$$" : "$";
          out.push_back(Piece::text(std::string(delim) + escaped(x.text) + std::string(delim)));
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          std::string f = velto_ast::unicode::to_lower(x.format->name);
          if (f == "docbook") {
            // Raw DocBook goes in verbatim, without escaping or a check that it is well-formed.
            out.push_back(Piece::text(x.text.str()));
          } else if (f == "html") {
            std::string text = escaped(html_text(x.text));
            if (!text.empty()) out.push_back(Piece::text(std::move(text)));
          }
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          const std::string& url = x.target()->url;
          if (url.starts_with("mailto:")) {
            std::string_view address = std::string_view(url).substr(7);
            std::string e = "<email>" + escaped(address) + "</email>";
            // When the link's text is the address itself, the email element says everything.
            // Otherwise the text is kept and the element follows in parentheses, so a link reading
            // "Write" becomes "Write (...)".
            if (x.content.size() == 1) {
              if (const auto* s = std::get_if<ast::Str>(&x.content.front());
                  s != nullptr && percent_encoded(s->text) == address) {
                out.push_back(Piece::text(std::move(e)));
                return;
              }
            }
            std::size_t before = out.size();
            push_pieces(out, x.content, indent);
            // The blank before the parenthesis is added only if the link's content wrote some
            // text.
            bool any = std::any_of(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(), [](const Piece& p) {
              return is_text(p) && !std::get<Piece::Text>(p.kind).text.empty();
            });
            if (any) out.push_back(Piece{Piece::Space{}});
            out.push_back(Piece::text("(" + e + ")"));
            return;
          }
          // A fragment that names no identifier of the document is written as an ordinary
          // xlink:href, because linkend must refer to an existing element.
          bool internal = url.starts_with('#') && identifiers.contains(std::string_view(url).substr(1));
          std::string attrs;
          if (internal) {
            push_pointer(attrs, "linkend", identifier(std::string_view(url).substr(1)));
          } else {
            push_pointer(attrs, "xlink:href", epub::targets::encode_uri(url));
          }
          push_attribute(attrs, "xml:id", identifier(x.attr()->identifier));
          push_attribute(attrs, "role", role(x.attr()->classes));
          // An xref generates its own text from its target, so it suits an internal link without
          // content; an external link stays a link even when empty.
          wrap_inline(out, internal && x.content.empty() ? "xref" : "link", attrs, x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          std::string io;
          // The inner elements are built in `io` at their final depth and then wrapped, so that
          // their relative indentation is right before the whole is dedented.
          std::size_t mark = open_element(io, indent + 2, "imageobject", "");
          if (!x.target()->title.empty()) {
            ast::Inlines t;
            t.emplace_back(ast::Str{x.target()->title});
            element(io, indent + 4, "objectinfo", "", inline_element(t, indent + 6) + "\n");
            io += '\n';
          }
          io += image_data(*x.attr(), x.target()->url, indent + 4);
          close_element(io, mark, indent + 2, "imageobject");
          if (!x.content.empty()) {
            io += '\n';
            std::string phrase = "<phrase>";
            std::string plain;
            plain_text(plain, x.content);
            phrase += escaped(plain);
            phrase += "</phrase>";
            std::string ind = spaces(indent + 4);
            element(io, indent + 2, "textobject", "", fill::indent_block(phrase, ind, ind));
          }
          std::string whole;
          element(whole, indent, "inlinemediaobject", "", io);
          // The filler treats the element as one piece, and indented() later adds the paragraph's
          // indentation to its lines; without the dedent they would be indented twice.
          out.push_back(Piece::text(dedent(whole, indent)));
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          std::string text = "<footnote>\n";
          std::size_t mark = text.size();
          // A footnote holds paragraphs, never bare text.
          blocks(text, x.content, indent + 2, true, Place::Blocks);
          if (text.size() == mark) element(text, indent + 2, "para", "", "");
          // Each level of nested notes copies the text inside it once more;
          // the copies are charged so that deep nesting ends in the budget
          // error rather than in cubic time.
          budget::charge(text.size());
          if (budget::exhausted()) return;
          // The same trimming as in close_element, so that the closing tag starts its own line.
          if (text.size() > mark && text.back() == '\n') text.pop_back();
          if (text.size() > mark && text.back() != '\n') text += '\n';
          pad(text, indent);
          text += "</footnote>";
          out.push_back(Piece::text(dedent(text, indent)));
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          // The identifier becomes an empty anchor before the content; the classes and other
          // attributes of the span are not written.
          if (!x.attr->identifier.empty())
            out.push_back(Piece::text("<anchor xml:id=\"" + escaped(identifier(x.attr->identifier)) + "\" />"));
          push_pieces(out, x.content, indent);
        }
      },
      in.variant());
}

// The header level a block's leading chain reaches: the block itself when
// it is a header, else the first child of each Div down the chain.
std::optional<std::int64_t> Renderer::chain_level(const ast::Block& b) const {
  // The Divs passed on the way down are gathered here, since whatever level is found at the end of
  // the chain holds for all of them: a Div holding a Div that starts with a level 2 header gives 2
  // for both.
  std::vector<const ast::Block*> path;
  const ast::Block* cur = &b;
  std::optional<std::int64_t> level;
  while (true) {
    if (auto it = chain_memo.find(cur); it != chain_memo.end()) {
      level = it->second;
      break;
    }
    const auto* d = std::get_if<ast::Div>(cur);
    if (d == nullptr) {
      if (const auto* h = std::get_if<ast::Header>(cur)) level = h->level;
      break;
    }
    path.push_back(cur);
    // An empty Div ends the chain, and no level is found.
    if (d->content.empty()) break;
    cur = &d->content.front();
  }
  for (const ast::Block* p : path) chain_memo.emplace(p, level);
  return level;
}

bool Renderer::item_is_tight(const ast::Blocks& item) const {
  // An item is tight when it is empty or opens with a Plain block, whatever follows that block.
  if (item.empty() || std::holds_alternative<ast::Plain>(item.front())) return true;
  // Apart from that, only an item that consists of a single list can be tight, and it is when all
  // items of that list are. An item opening with a Para is loose.
  if (item.size() != 1) return false;
  const std::vector<ast::Blocks>* items = nullptr;
  if (const auto* o = std::get_if<ast::OrderedList>(&item.front())) items = &o->items;
  if (const auto* b = std::get_if<ast::BulletList>(&item.front())) items = &b->items;
  if (items == nullptr) return false;
  if (auto it = tight_memo.find(&item); it != tight_memo.end()) return it->second;
  bool tight = grow([&] {
    return std::all_of(items->begin(), items->end(), [&](const ast::Blocks& i) { return item_is_tight(i); });
  });
  tight_memo.emplace(&item, tight);
  return tight;
}

// The walk stops at the first table or figure, which comes before anything
// inside it, so a block is only ever looked at for the nearest figure
// around it: nested figures cost time linear in their size.
bool Renderer::holds_table_or_figure(const ast::Blocks& bs) const {
  auto f = [](const ast::Block& b) {
    return std::holds_alternative<ast::TableBlock>(b) || std::holds_alternative<ast::Figure>(b);
  };
  return visit_blocks(bs, f);
}

void Renderer::blocks(std::string& out, const ast::Blocks& bs, std::size_t indent, bool plain_as_para,
                      Place place) const {
  blocks_span(out, std::span<const ast::Block>(bs), indent, plain_as_para, place);
}

// `lengths`, when given, holds for each header of `bs` the number of blocks
// its section spans, itself included.
void Renderer::blocks_span(std::string& out, std::span<const ast::Block> bs, std::size_t indent, bool plain_as_para,
                           Place place, std::span<const std::size_t> lengths) const {
  grow([&] {
    std::size_t start = out.size();
    // Section ends for the whole list in one pass: the next block whose
    // leading chain reaches a header of a level at most this one's.  A
    // section inside ends where it would in the whole list (every header in
    // it is of a higher level), so nested sections take their part of the
    // same lengths rather than scanning again.
    std::vector<std::size_t> own;
    // The lengths are worked out once for a list of blocks. A section's body arrives with its part
    // of them already and skips the scan.
    if (place == Place::Sections && lengths.size() != bs.size()) {
      own.assign(bs.size(), 0);
      // By default a section runs to the end of the list; the stack below shortens those that end
      // earlier.
      for (std::size_t j = 0; j < bs.size(); ++j) own[j] = bs.size() - j;
      std::vector<std::pair<std::int64_t, std::size_t>> open;
      for (std::size_t j = 0; j < bs.size(); ++j) {
        auto lv = chain_level(bs[j]);
        if (lv) {
          while (!open.empty() && open.back().first >= *lv) {
            // Header levels 1, 2, 1 at positions 0, 1, 2: the third closes the second with length
            // 1 and the first with length 2, and keeps length 1 itself.
            own[open.back().second] = j - open.back().second;
            open.pop_back();
          }
        }
        // Only a header opens a section here. A Div whose chain reaches a header can end the open
        // ones but is not pushed, since it writes its own section.
        if (const auto* h = std::get_if<ast::Header>(&bs[j])) open.emplace_back(h->level, j);
      }
      lengths = own;
    }
    std::size_t i = 0;
    while (i < bs.size() && !budget::exhausted()) {
      std::size_t before = out.size();
      // The separator is written ahead of the block, and `before` remembers the size without it.
      bool sep = out.size() > start && out.back() != '\n';
      if (sep) out += '\n';
      std::size_t mark = out.size();
      const ast::Block& b = bs[i];
      if (const auto* h = std::get_if<ast::Header>(&b); h != nullptr && place == Place::Sections) {
        // The length includes the header, so the section's body is the n - 1 blocks after it, and
        // the loop goes on behind them.
        std::size_t n = lengths[i];
        section(out, h->level, *h->attr, h->content, bs.subspan(i + 1, n - 1), indent, lengths.subspan(i + 1, n - 1));
        i += n;
      } else {
        // The last argument is true for the block that opens this list's output; first_line_offset
        // matters for that one alone.
        block(out, b, indent, plain_as_para, place, before == start);
        ++i;
      }
      // The block wrote nothing, so the line feed put in front of it is taken back.
      if (out.size() == mark) out.resize(before);
    }
  });
}

void Renderer::section(std::string& out, std::int64_t level, const ast::Attr& attr, const ast::Inlines& title,
                       std::span<const ast::Block> body, std::size_t indent,
                       std::span<const std::size_t> lengths) const {
  std::string attrs;
  // Sections further down inherit the namespaces, so only the outermost level declares them.
  if (declare_namespaces && level <= top_level) attrs += kNamespaces;
  push_attribute(attrs, "xml:id", identifier(attr.identifier));
  if (std::find(attr.classes.begin(), attr.classes.end(), "unnumbered") != attr.classes.end())
    push_attribute(attrs, "role", "unnumbered");
  // Levels are the document's own numbers: their distance can pass the
  // type's range, so it is taken in unsigned arithmetic.
  bool deep = level > top_level &&
              static_cast<std::uint64_t>(level) - static_cast<std::uint64_t>(top_level) >= 5;
  // With a top level of 1, levels 1 to 5 are sections and level 6, five below the top, is a
  // simplesect, since DocBook numbers no deeper nesting in its section scheme.
  std::string_view name = deep ? "simplesect" : "section";
  std::size_t mark = open_element(out, indent, name, attrs);
  out += inline_element(title, indent + 2);
  out += '\n';
  std::size_t m = out.size();
  // A simplesect takes no sections: the headers below it are bridgeheads.
  if (name == "simplesect") {
    blocks_span(out, body, indent + 2, true, Place::Blocks);
  } else {
    blocks_span(out, body, indent + 2, false, Place::Sections, lengths);
  }
  // A section holds at least one block after its title.
  if (out.size() == m) element(out, indent + 2, "para", "", "");
  close_element(out, mark, indent, name);
}

void Renderer::paragraph(std::string& out, std::string_view attrs, const ast::Inlines& inlines,
                         std::size_t indent) const {
  // A para would lose hard line breaks, as white space in it is not significant; a paragraph that
  // has one is written as a literallayout instead.
  if (!std::any_of(inlines.begin(), inlines.end(), has_line_break)) {
    element(out, indent, "para", attrs, filled(inlines, indent + 2, true));
    return;
  }
  // Marks a line that must keep to the left margin, where added blanks would show. strip_markers
  // takes the mark away with the blanks before it; with a template the body is returned with the
  // marks still in place.
  out += '\0';
  out += "<literallayout";
  out += attrs;
  out += '>';
  // The pieces are built at indentation 0 and not filled, as each line feed in a literal layout is
  // shown.
  for (const auto& p : pieces(inlines, 0)) {
    if (std::holds_alternative<Piece::Space>(p.kind) || std::holds_alternative<Piece::SoftBreak>(p.kind)) {
      out += ' ';
    } else if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
      out += '\n';
      out += '\0';
    } else {
      std::string_view t = std::get<Piece::Text>(p.kind).text;
      std::size_t nl = t.find('\n');
      out += t.substr(0, nl);
      // A piece such as a footnote may span several lines. Its later lines lose their leading
      // spaces and are marked like the others.
      while (nl != std::string_view::npos) {
        std::size_t next = t.find('\n', nl + 1);
        std::string_view line = t.substr(nl + 1, next == std::string_view::npos ? std::string_view::npos : next - nl - 1);
        std::size_t a = line.find_first_not_of(' ');
        line = a == std::string_view::npos ? std::string_view{} : line.substr(a);
        out += '\n';
        // A line of code inside a note already has its mark, and a second one would survive
        // strip_markers, which removes one per line.
        if (!line.starts_with('\0')) out += '\0';
        out += line;
        nl = next;
      }
    }
  }
  out += "</literallayout>";
}

void Renderer::list_items(std::string& out, const std::vector<ast::Blocks>& items, std::size_t indent) const {
  for (std::size_t k = 0; k < items.size() && !budget::exhausted(); ++k) {
    if (k > 0) out += '\n';
    std::size_t mark = open_element(out, indent, "listitem", "");
    const std::size_t m = out.size();
    // Plain blocks are written as paragraphs, because a list item may not hold bare text.
    blocks(out, items[k], indent + 2, true, Place::Blocks);
    // A list item holds at least one block.
    if (out.size() == m) element(out, indent + 2, "para", "", "");
    close_element(out, mark, indent, "listitem");
  }
}

void Renderer::line_block(std::string& out, const std::vector<ast::Inlines>& lines, std::size_t indent) const {
  std::vector<std::vector<Piece>> rows(1);
  // The start tag shares the first row with the first line of text, since a line feed between them
  // would show as an empty line. The closing tag joins the last row for the same reason.
  rows.back().push_back(Piece::text("<literallayout>"));
  auto has_text = [](const std::vector<Piece>& r) {
    return std::any_of(r.begin(), r.end(),
                       [](const Piece& p) { return is_text(p) && !std::get<Piece::Text>(p.kind).text.empty(); });
  };
  bool seen = false;
  for (const auto& line : lines) {
    std::vector<Piece> ps = pieces(line, indent);
    bool any = std::any_of(ps.begin(), ps.end(), [](const Piece& p) {
      return !is_text(p) || !std::get<Piece::Text>(p.kind).text.empty();
    });
    // A line with no pieces but empty text is skipped. One that holds only blanks counts and can
    // start a row.
    if (!any) continue;
    // `seen` keeps the first line on the row of the start tag. Later lines open a new row unless
    // the last one is still without text, as after a trailing line break.
    if (seen && has_text(rows.back())) rows.emplace_back();
    for (auto& p : ps) {
      if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
        rows.emplace_back();
      } else {
        rows.back().push_back(std::move(p));
      }
    }
    seen = true;
  }
  rows.back().push_back(Piece::text("</literallayout>"));
  std::size_t width = wrap == WrapMode::Auto ? std::max<std::size_t>(fill_width > indent ? fill_width - indent : 0, 1)
                                             : std::numeric_limits<std::size_t>::max();
  std::string text;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) text += '\n';
    fill::LineSink sink{{}, 0, &text, true, true};
    // Rows are filled one by one, so wrapping does not move words from one line of the block to
    // another.
    fill::fill_pieces(sink, rows[k], width, 0, wrap == WrapMode::Preserve, false, {});
  }
  out += indented(text, indent);
}

void Renderer::definition_list(std::string& out, const ast::DefinitionList& dl, std::size_t indent) const {
  // A variable list holds at least one entry: an empty list shows nothing.
  if (dl.items.empty()) return;
  // One loose definition makes the whole list loose. An item without definitions does not count
  // against it.
  bool tight = std::all_of(dl.items.begin(), dl.items.end(), [&](const ast::DefinitionItem& item) {
    return std::all_of(item.definitions.begin(), item.definitions.end(),
                       [&](const ast::Blocks& d) { return item_is_tight(d); });
  });
  std::size_t mark = open_element(out, indent, "variablelist", tight ? " spacing=\"compact\"" : "");
  for (std::size_t k = 0; k < dl.items.size() && !budget::exhausted(); ++k) {
    const auto& item = dl.items[k];
    if (k > 0) out += '\n';
    std::size_t em = open_element(out, indent + 2, "varlistentry", "");
    element(out, indent + 4, "term", "", filled(item.term, indent + 6, true));
    out += '\n';
    std::size_t lm = open_element(out, indent + 4, "listitem", "");
    const std::size_t body = out.size();
    for (const auto& d : item.definitions) {
      // One block list for all definitions: blocks join with one line feed.
      std::size_t before = out.size();
      bool sep = out.size() > lm && out.back() != '\n';
      if (sep) out += '\n';
      std::size_t m = out.size();
      // Each definition is a separate call for the same list item, so the joining line feed is
      // handled around it just as blocks_span does between blocks, and taken back if the
      // definition wrote nothing.
      blocks(out, d, indent + 6, true, Place::Blocks);
      if (out.size() == m) out.resize(before);
    }
    // A list item holds at least one block.
    if (out.size() == body) element(out, indent + 6, "para", "", "");
    close_element(out, lm, indent + 4, "listitem");
    close_element(out, em, indent + 2, "varlistentry");
  }
  close_element(out, mark, indent, "variablelist");
}

void caption_inlines(ast::Inlines& out, const ast::Blocks& bs);

void caption_rows(ast::Inlines& out, const std::vector<ast::Row>& rows, bool& first) {
  for (const auto& r : rows) {
    // `first` is shared by the head, bodies and foot of a table, so a break stands between any two
    // rows and none before the first.
    if (!first) out.emplace_back(ast::LineBreak{});
    first = false;
    for (const auto& c : r.cells) caption_inlines(out, c.blocks);
  }
}

void caption_block(ast::Inlines& out, const ast::Block& b) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> || std::is_same_v<T, ast::Header>) {
          out.insert(out.end(), x.content.begin(), x.content.end());
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (std::size_t k = 0; k < x.lines.size(); ++k) {
            if (k > 0) out.emplace_back(ast::LineBreak{});
            out.insert(out.end(), x.lines[k].begin(), x.lines[k].end());
          }
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          // Code and raw blocks become their inline counterparts, with attributes and format kept,
          // so push_inline treats them as it would elsewhere.
          out.emplace_back(ast::Code{*x.attr, x.text});
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          out.emplace_back(ast::RawInline{x.format, x.text});
        } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Figure> ||
                             std::is_same_v<T, ast::Div>) {
          caption_inlines(out, x.content);
        } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
          for (const auto& item : x.items) caption_inlines(out, item);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (const auto& item : x.items) {
            out.insert(out.end(), item.term.begin(), item.term.end());
            out.emplace_back(ast::Str{":"});
            out.emplace_back(ast::Space{});
            for (const auto& d : item.definitions) caption_inlines(out, d);
          }
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          const ast::Table& t = *x.table;
          bool first = true;
          caption_rows(out, t.head.rows, first);
          for (const auto& body : t.bodies) {
            caption_rows(out, body.head, first);
            caption_rows(out, body.body, first);
          }
          caption_rows(out, t.foot.rows, first);
        }
      },
      b.variant());
}

void caption_inlines(ast::Inlines& out, const ast::Blocks& bs) {
  grow([&] {
    for (std::size_t k = 0; k < bs.size() && !budget::exhausted(); ++k) {
      // Blocks are separated by hard breaks, so "A" and "B" as two paragraphs become "A", break,
      // "B". That gives two lines in a title and a literal layout in paragraph().
      if (k > 0) out.emplace_back(ast::LineBreak{});
      caption_block(out, bs[k]);
    }
  });
}

void Renderer::figure(std::string& out, const ast::Figure& f, std::size_t indent, Place place) const {
  // A DocBook figure is a formal element and may not hold another figure or a table. Such a figure
  // is taken apart: an anchor for its identifier, then the content, then the caption as ordinary
  // blocks.
  if (holds_table_or_figure(f.content)) {
    std::size_t start = out.size();
    auto sep = [&] {
      if (out.size() > start) out += '\n';
    };
    if (!f.attr->identifier.empty()) {
      pad(out, indent);
      out += "<anchor xml:id=\"" + escaped(identifier(f.attr->identifier)) + "\" />";
    }
    // A part that writes nothing takes its separator with it, so no empty line is left behind.
    for (const ast::Blocks* part : {&f.content, &f.caption->blocks}) {
      std::size_t before = out.size();
      sep();
      std::size_t m = out.size();
      blocks(out, *part, indent, true, place == Place::Title ? Place::Title : Place::Blocks);
      if (out.size() == m) out.resize(before);
    }
    return;
  }
  std::string body;
  const ast::Image* image = nullptr;
  if (f.content.size() == 1) {
    // A figure made of exactly one image becomes a mediaobject; any other content is written as
    // blocks.
    if (const auto* p = std::get_if<ast::Plain>(&f.content.front()); p != nullptr && p->content.size() == 1)
      image = std::get_if<ast::Image>(&p->content.front());
  }
  if (image != nullptr) {
    std::string object;
    element(object, indent + 4, "imageobject", "",
            image_data(*image->attr(), image->target()->url, indent + 6));
    if (!image->content.empty()) {
      object += '\n';
      object += enclosed_pieces("<textobject><phrase>", pieces(image->content, indent + 4), "</phrase></textobject>",
                                indent + 4);
    }
    element(body, indent + 2, "mediaobject", "", object);
  } else {
    blocks(body, f.content, indent + 2, true, Place::Blocks);
  }
  // Without content no figure element is opened, and the caption is not written either.
  if (body.empty()) return;
  ast::Inlines title;
  caption_inlines(title, f.caption->blocks);
  std::string attrs;
  push_attribute(attrs, "xml:id", identifier(f.attr->identifier));
  std::size_t mark = open_element(out, indent, "figure", attrs);
  out += inline_element(title, indent + 2);
  out += '\n';
  out += body;
  close_element(out, mark, indent, "figure");
}

void Renderer::div(std::string& out, const ast::Div& d, std::size_t indent, Place place) const {
  const ast::Attr& attr = *d.attr;
  const bool admonition = !attr.classes.empty() && is_admonition(attr.classes.front());
  // A Div led by a header is that header's section, unless it is an
  // admonition, which would be lost.
  if (place == Place::Sections && !d.content.empty() && !admonition) {
    if (const auto* h = std::get_if<ast::Header>(&d.content.front())) {
      // The section can carry one identifier, so two different ones rule out merging the Div with
      // its header.
      bool ids_clash = !attr.identifier.empty() && !h->attr->identifier.empty() && attr.identifier != h->attr->identifier;
      // A later header of the same or a smaller level would end the section inside the Div, which
      // then is more than one section. With a level 2 header first, a following level 3 is fine
      // and another level 2 is not.
      bool later = std::any_of(d.content.begin() + 1, d.content.end(), [&](const ast::Block& b) {
        auto lv = chain_level(b);
        return lv && *lv <= h->level;
      });
      if (!ids_clash && !later) {
        // A copy of the header's attributes takes over the Div's identifier when the header has
        // none, so links to the Div find the section.
        ast::Attr ha = *h->attr;
        if (ha.identifier.empty()) ha.identifier = attr.identifier;
        // No lengths are passed, so blocks_span works them out for the blocks of this Div.
        section(out, h->level, ha, h->content, std::span<const ast::Block>(d.content).subspan(1), indent);
        return;
      }
    }
  }
  if (admonition) {
    // DocBook has no danger admonition; a warning is the nearest.
    const std::string name = attr.classes.front() == "danger" ? "warning" : attr.classes.front();
    std::string attrs;
    push_attribute(attrs, "xml:id", identifier(attr.identifier));
    std::string title;
    std::span<const ast::Block> body(d.content);
    if (!d.content.empty()) {
      // A leading Div whose sole class is "title" supplies the admonition's title and is taken out
      // of the body. An empty one still gives an empty title element.
      if (const auto* t = std::get_if<ast::Div>(&d.content.front());
          t != nullptr && t->attr->classes.size() == 1 && t->attr->classes.front() == "title") {
        body = body.subspan(1);
        const ast::Inlines* ins = nullptr;
        if (t->content.size() == 1) {
          // A title of one Plain or Para uses its inlines directly; `ins` stays null for anything
          // else, which is flattened below.
          if (const auto* p = std::get_if<ast::Plain>(&t->content.front())) ins = &p->content;
          if (const auto* p = std::get_if<ast::Para>(&t->content.front())) ins = &p->content;
        }
        if (t->content.empty()) {
          title = enclosed_pieces("<title>", {}, "</title>", indent + 2);
        } else if (ins != nullptr) {
          title = enclosed_pieces("<title>", pieces(*ins, indent + 2), "</title>", indent + 2);
        } else {
          // A title takes text: a title of several blocks is their text.
          ast::Inlines text;
          caption_inlines(text, t->content);
          title = enclosed_pieces("<title>", pieces(text, indent + 2), "</title>", indent + 2);
          // Titles in titles copy the text inside them once per level; the
          // copies are charged, like those of notes, so that deep nesting
          // ends in the budget error rather than in quadratic time.
          budget::charge(title.size());
          if (budget::exhausted()) return;
        }
      }
    }
    std::size_t mark = open_element(out, indent, name, attrs);
    out += title;
    if (!title.empty()) out += '\n';
    std::size_t m = out.size();
    // Admonitions take no sections: headers in them are bridgeheads.
    blocks_span(out, body, indent + 2, true, Place::Blocks);
    // An admonition holds at least one block.
    if (out.size() == m) element(out, indent + 2, "para", "", "");
    close_element(out, mark, indent, name);
    return;
  }
  // Without an identifier the Div leaves no element of its own, and its content is written in its
  // place, with the same rules on sections.
  if (attr.identifier.empty()) {
    blocks(out, d.content, indent, true, place);
    return;
  }
  if (d.content.size() == 1) {
    // A single paragraph can bear the identifier itself, so no anchor is needed.
    if (const auto* p = std::get_if<ast::Para>(&d.content.front())) {
      std::string attrs;
      push_attribute(attrs, "xml:id", identifier(attr.identifier));
      paragraph(out, attrs, p->content, indent);
      return;
    }
  }
  pad(out, indent);
  out += "<anchor xml:id=\"" + escaped(identifier(attr.identifier)) + "\" />";
  std::size_t before = out.size();
  out += '\n';
  std::size_t m = out.size();
  blocks(out, d.content, indent, true, place);
  // If the content wrote nothing, the line feed goes but the anchor stays, so links to the Div
  // keep their target.
  if (out.size() == m) out.resize(before);
}

void Renderer::code_block(std::string& out, const ast::CodeBlock& c, std::size_t indent) const {
  const auto& reg = highlighter ? highlighter->registry() : syntax_registry;
  std::string language;
  for (const auto& cls : c.attr->classes) {
    // The classes are tried in order and the first one that names a language decides.
    if (auto g = reg.resolve(cls)) {
      const std::string& name = (*g)->name;
      // A class that equals the registry's name apart from case keeps its own spelling; an alias
      // is replaced by the name in lower case. If "js" resolves to a grammar named "JavaScript",
      // the attribute reads "javascript".
      language = velto_ast::unicode::to_lower(cls) == velto_ast::unicode::to_lower(name)
                     ? cls
                     : velto_ast::unicode::to_lower(name);
      break;
    }
    std::string lower = cls;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    // Python is recognised even when the registry does not resolve the class.
    if (lower == "python" || lower == "py") {
      language = "python";
      break;
    }
  }
  std::string attrs;
  push_attribute(attrs, "language", language);
  pad(out, indent);
  out += "<programlisting";
  out += attrs;
  out += ">\n";
  std::string tail = escaped(c.text);
  // The closing tag goes on its own line, without adding an empty line to code that already ends
  // in a line feed.
  if (!tail.empty() && tail.back() != '\n') tail += '\n';
  tail += "</programlisting>";
  // Each line of code is marked to stay at the left margin, the closing tag's line included: "a",
  // line feed, "b" gives three marked lines. Indentation would otherwise become part of the
  // listing.
  out += '\0';
  for (char ch : tail) {
    out += ch;
    if (ch == '\n') out += '\0';
  }
}

void Renderer::table(std::string& out, const ast::Table& t, std::size_t d) const {
  // Without a width the budget has already been spent, so nothing more is written.
  auto width = table_width(t);
  if (!width) return;
  std::size_t n = *width;
  ast::Inlines title;
  caption_inlines(title, t.caption.blocks);
  // A table without columns has no cell to show, and a group of no columns
  // is no DocBook: only its caption is kept.
  if (n == 0) {
    if (!title.empty()) paragraph(out, "", title, d);
    return;
  }
  // A DocBook table requires a title; informaltable is the element for one without.
  std::string_view name = title.empty() ? "informaltable" : "table";
  std::string table_attrs;
  push_attribute(table_attrs, "xml:id", identifier(t.attr.identifier));
  std::size_t tm = open_element(out, d, name, table_attrs);
  if (!title.empty()) {
    out += inline_element(title, d + 2);
    out += '\n';
  }
  std::size_t gm = open_element(out, d + 2, "tgroup", " cols=\"" + std::to_string(n) + "\"");
  for (const auto& cs : t.col_specs) {
    std::string attrs;
    if (cs.width.width) {
      // Widths are fractions of the whole, written as proportions: 0.25 becomes "25*". Decimals
      // are cut off.
      double w = *cs.width.width * 100;
      std::uint64_t v = 0;
      // Converting a double outside the integer's range is undefined in C++, so NaN, negative and
      // huge values are settled before the cast.
      if (std::isnan(w) || w <= 0) {
        v = 0;
      } else if (w >= 18446744073709551615.0) {
        v = std::numeric_limits<std::uint64_t>::max();
      } else {
        v = static_cast<std::uint64_t>(w);
      }
      attrs += " colwidth=\"" + std::to_string(v) + "*\"";
    }
    switch (cs.alignment) {
      case ast::Alignment::AlignRight: attrs += " align=\"right\""; break;
      case ast::Alignment::AlignCenter: attrs += " align=\"center\""; break;
      default: attrs += " align=\"left\""; break;
    }
    pad(out, d + 4);
    out += "<colspec" + attrs + " />\n";
  }
  // Columns that exist only because a row is wider than the specifications get a default entry, so
  // that there are as many colspecs as cols announces.
  for (std::size_t c = t.col_specs.size(); c < n; ++c) {
    pad(out, d + 4);
    out += "<colspec align=\"left\" />\n";
  }
  // Rows are written straight into the output, so a table inside a cell is
  // not copied again by every table around it.
  const std::size_t r = d + 6;
  // Row heads are limited to the specified columns, exactly as in table_width, so that cells are
  // placed here as they were when the width was measured.
  auto grid_for = [&](std::int64_t heads) {
    return CellGrid{std::vector<std::int64_t>(n, 0),
                    std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(heads, 0)),
                                          t.col_specs.size())};
  };
  auto write_row = [&](const std::vector<const ast::Cell*>& slots) {
    std::size_t mark = open_element(out, r, "row", "");
    for (std::size_t c = 0; c < slots.size(); ++c) {
      if (c > 0) out += '\n';
      // A column covered by a span has no cell in its slot and gets an empty entry, which gives
      // every row the same number of entries.
      std::size_t em = open_element(out, r + 2, "entry", "");
      // An entry may hold bare text, so Plain blocks are not made into paragraphs here.
      if (slots[c] != nullptr) blocks(out, slots[c]->blocks, r + 4, false, Place::Blocks);
      close_element(out, em, r + 2, "entry");
    }
    close_element(out, mark, r, "row");
  };
  CellGrid head_grid = grid_for(0);
  std::size_t first_body_head = 0;
  if (!t.head.rows.empty() && !budget::exhausted()) {
    // The first head row is the thead when one of its cells has content;
    // an empty one is left out.
    auto slots = head_grid.place(t.head.rows.front().cells);
    // The first head row is used up whether or not a thead is written for it.
    first_body_head = 1;
    if (std::any_of(slots.begin(), slots.end(), [](const ast::Cell* c) { return c != nullptr && !c->blocks.empty(); })) {
      std::size_t hm = open_element(out, d + 4, "thead", "");
      write_row(slots);
      close_element(out, hm, d + 4, "thead");
      // close_element leaves no line feed after the closing tag, so the one before tbody is added
      // here.
      out += '\n';
    }
  }
  std::size_t bm = open_element(out, d + 4, "tbody", "");
  // Shared by all groups of rows, so that the separating line feed is missing only before the
  // first row in the tbody.
  bool first = true;
  auto write_rows = [&](CellGrid& grid, std::span<const ast::Row> rows) {
    for (const auto& row : rows) {
      if (budget::exhausted()) break;
      auto slots = grid.place(row.cells);
      if (!first) out += '\n';
      first = false;
      write_row(slots);
    }
  };
  // Further head rows go to the body. They use the grid of the first one, so its row spans still
  // cover their columns.
  write_rows(head_grid, std::span<const ast::Row>(t.head.rows).subspan(first_body_head));
  for (const auto& b : t.bodies) {
    CellGrid heads = grid_for(0);
    write_rows(heads, b.head);
    CellGrid body = grid_for(b.row_head_columns);
    write_rows(body, b.body);
  }
  // The foot is written as the last rows of the tbody, not as a tfoot.
  CellGrid foot = grid_for(0);
  write_rows(foot, t.foot.rows);
  close_element(out, bm, d + 4, "tbody");
  close_element(out, gm, d + 2, "tgroup");
  close_element(out, tm, d, name);
}

void Renderer::block(std::string& out, const ast::Block& b, std::size_t indent, bool plain_as_para,
                     Place place, bool cont) const {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain>) {
          // Sections and a whole document hold no bare text.
          if (plain_as_para || (place == Place::Sections && paragraphs_at_top)) {
            paragraph(out, "", x.content, indent);
          } else {
            // Bare text is filled in place; `cont` lets it take account of what already stands on
            // the first line of the output.
            out += filled(x.content, indent, cont);
          }
        } else if constexpr (std::is_same_v<T, ast::Para>) {
          paragraph(out, "", x.content, indent);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          line_block(out, x.lines, indent);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          code_block(out, x, indent);
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          std::string_view text = x.text;
          while (text.ends_with('\n')) text.remove_suffix(1);
          const std::string format = velto_ast::unicode::to_lower(x.format->name);
          if (format == "html") {
            ast::Inlines words = html_words(text);
            // HTML that holds no words leaves nothing behind, not even an empty para.
            if (!words.empty()) paragraph(out, "", words, indent);
            return;
          }
          if (text.empty() || format != "docbook") return;
          std::string p = spaces(indent);
          // Raw DocBook is indented but otherwise written verbatim.
          out += fill::indent_block(text, p, p);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          std::size_t mark = open_element(out, indent, "blockquote", "");
          const std::size_t m = out.size();
          blocks(out, x.content, indent + 2, true, Place::Blocks);
          // A quote holds at least one block.
          if (out.size() == m) element(out, indent + 2, "para", "", "");
          close_element(out, mark, indent, "blockquote");
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          std::string attrs;
          switch (x.list_attributes.style) {
            // With the default style no numeration is written, and the choice is left to whatever
            // renders the DocBook.
            case ast::ListNumberStyle::DefaultStyle: break;
            case ast::ListNumberStyle::Example:
            case ast::ListNumberStyle::Decimal: push_attribute(attrs, "numeration", "arabic"); break;
            case ast::ListNumberStyle::LowerRoman: push_attribute(attrs, "numeration", "lowerroman"); break;
            case ast::ListNumberStyle::UpperRoman: push_attribute(attrs, "numeration", "upperroman"); break;
            case ast::ListNumberStyle::LowerAlpha: push_attribute(attrs, "numeration", "loweralpha"); break;
            case ast::ListNumberStyle::UpperAlpha: push_attribute(attrs, "numeration", "upperalpha"); break;
          }
          if (std::all_of(x.items.begin(), x.items.end(), [&](const ast::Blocks& i) { return item_is_tight(i); }))
            attrs += " spacing=\"compact\"";
          // 1 is the usual start and is not written out.
          if (x.list_attributes.start != 1)
            push_attribute(attrs, "startingnumber", std::to_string(x.list_attributes.start));
          std::size_t mark = open_element(out, indent, "orderedlist", attrs);
          list_items(out, x.items, indent + 2);
          close_element(out, mark, indent, "orderedlist");
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          bool tight = std::all_of(x.items.begin(), x.items.end(), [&](const ast::Blocks& i) { return item_is_tight(i); });
          std::size_t mark = open_element(out, indent, "itemizedlist", tight ? " spacing=\"compact\"" : "");
          list_items(out, x.items, indent + 2);
          close_element(out, mark, indent, "itemizedlist");
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          definition_list(out, x, indent);
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          // Where sections are not allowed, a header keeps its text as a
          // bridgehead; in a title, which takes no bridgehead, as a strong
          // paragraph like the other blocks there.
          if (place == Place::Sections) return;
          std::string attrs;
          push_attribute(attrs, "xml:id", identifier(x.attr->identifier));
          if (place == Place::Title) {
            ast::Inlines strong;
            // Wrapping the content in Strong lets paragraph() handle the header like other text,
            // including any line breaks in it.
            strong.emplace_back(ast::Strong{x.content});
            paragraph(out, attrs, strong, indent);
            return;
          }
          out += enclosed_pieces("<bridgehead" + attrs + ">", pieces(x.content, indent), "</bridgehead>", indent);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          table(out, *x.table, indent);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          figure(out, x, indent, place);
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          div(out, x, indent, place);
        }
      },
      b.variant());
}

std::string strip_markers(std::string body) {
  std::string out;
  out.reserve(body.size());
  std::size_t pos = 0;
  // The loop ends at the break below, once no line feed follows; a body ending in one still has
  // its empty last line copied.
  while (pos <= body.size()) {
    std::size_t nl = body.find('\n', pos);
    std::size_t end = nl == std::string::npos ? body.size() : nl;
    std::string_view line(body.data() + pos, end - pos);
    std::size_t z = line.find('\0');
    // The mark counts only when nothing but spaces precedes it. It is then removed together with
    // those spaces, so six spaces, the mark and "code" leave "code" at the margin.
    if (z != std::string_view::npos && line.find_first_not_of(' ') == z) line = line.substr(z + 1);
    out += line;
    if (nl == std::string::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

velto_core::Result<std::string> render_fragment(const DocbookWriter& w, const ast::Document& doc,
                                                const velto_core::WriterOptions& options) {
  // The options are copied because a fragment must not be rendered as a standalone document, while
  // the caller's options stay unchanged.
  velto_core::WriterOptions copy = options.clone();
  copy.standalone = false;
  auto r = budget::scope(doc, [&] { return w.render_document(doc, copy); });
  if (!r) return r;
  std::string text = std::move(*r);
  while (text.ends_with('\n')) text.pop_back();
  // The trailing line feeds are gone at this point, so the fragment can be set into a line of a
  // template.
  return text;
}

}  // namespace

std::uint64_t indentation_floor(const ast::Blocks& blocks) {
  IndentFloor floor;
  // Starts at the left margin with sections allowed, as render_document does for the body.
  floor.blocks(blocks, 0, true);
  return floor.total();
}

velto_core::Result<std::string> DocbookWriter::render_document(const velto_core::Document& doc,
                                                               const velto_core::WriterOptions& options) const {
  std::size_t columns = options.line_width();
  // The slot says where in the template the body is placed; without one the body starts at column
  // 0 with no indentation.
  std::size_t column = options.body_slot ? options.body_slot->column : 0;
  std::size_t ind = options.body_slot ? options.body_slot->indent : 0;
  Renderer r;
  r.highlighter = options.highlight.highlighter;
  // The body is written as if at the left margin, so the slot's indentation comes off the line
  // width: 72 columns with a slot indented by 2 leave 70.
  r.fill_width = columns > ind ? columns - ind : 0;
  r.first_line_offset = column > ind ? column - ind : 0;
  // A document without headers counts as having its top at level 1.
  r.top_level = top_heading_level(doc.blocks).value_or(1);
  bool templated = options.standalone || options.template_text != nullptr;
  // A template brings its own root element with the namespaces; without one the top sections must
  // declare them.
  r.declare_namespaces = !templated;
  r.paragraphs_at_top = options.standalone && options.template_text == nullptr;
  r.wrap = options.wrap;
  // Fail at once, without writing, when the indentation alone is more
  // than the budget allows.
  std::uint64_t least = indentation_floor(doc.blocks);
  // As in table_width, the charge is tried and taken back, and made for good only if it cannot be
  // met. The empty string returned then stands for a spent budget, not for an empty document.
  if (budget::refunded([&] {
        budget::charge(least);
        return budget::exhausted();
      })) {
    budget::charge(least);
    return std::string();
  }
  // Identifiers become distinct XML names, and links follow them.
  ast::Blocks blocks = doc.blocks;
  // The identifiers must be made XML names before they are collected, since push_inline looks up
  // link targets among the new names. The work is done on a copy, as the document is const.
  epub::identifiers::make_xml_names(blocks);
  r.identifiers = epub::identifiers::identifiers_of(blocks);
  std::string body;
  r.blocks(body, blocks, 0, false, Place::Sections);
  // Removes at most two line feeds from the end, so that the caller decides what follows the body.
  for (int k = 0; k < 2 && body.ends_with('\n'); ++k) body.pop_back();
  // The default template's article holds at least one block after its info.
  if (options.standalone && options.template_text == nullptr && body.empty()) element(body, 0, "para", "", "");
  // With a template the marks stay in the body, because the indentation of its slot is still to
  // come; they say which lines must not receive it.
  if (templated) return body;
  return strip_markers(std::move(body));
}

velto_core::Result<std::string> DocbookWriter::render_meta_inlines(const ast::Inlines& inlines,
                                                                   const velto_core::WriterOptions& options) const {
  ast::Document doc;
  // As a Plain block the inlines come out as bare text, without a para around them.
  doc.blocks.emplace_back(ast::Plain{inlines});
  return render_fragment(*this, doc, options);
}

velto_core::Result<std::string> DocbookWriter::render_meta_blocks(const ast::Blocks& blocks,
                                                                  const velto_core::WriterOptions& options) const {
  ast::Document doc;
  doc.blocks = blocks;
  return render_fragment(*this, doc, options);
}

std::optional<std::string_view> DocbookWriter::default_template() const {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file = velto_embedded::find(velto_embedded::writer_templates(), "default.docbook5");
  // An empty view stands in when the lookup finds no file, so the result holds a value in either
  // case.
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::docbook
