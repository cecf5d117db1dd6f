/*
 * Writes AST values as compact JSON text, with no spaces between tokens. Ser holds the whole
 * grammar once, as a template over its output, so the same code can either append to a string or
 * merely add up lengths in Count. Tagged nodes open with tag or open_content, write their payload
 * and close the object; nested blocks and inlines go through the list writers, which also guard
 * the stack. A whole document is walked twice, first to measure it and then to fill a string
 * reserved to that size.
 */
#include "velto-ast/src/codec/ser.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "velto-core/src/stack.hpp"

namespace velto_ast::codec::ser {
namespace {

using namespace velto_ast::ast;
// Literals appended as views: their length is known where they are written.
using namespace std::string_view_literals;

// Deep documents continue on a fresh segment instead of overflowing.
constexpr std::size_t kRedZone = 256 * 1024;
// Both sizes go to maybe_grow at each check. The red zone has to cover all that runs between one
// check and the next: an element's own writer with its attributes, strings and number buffers,
// down to the next nested list.
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// 0: copied; 1: "\u00XX"; otherwise the character after the backslash.
constexpr std::array<char, 256> make_escape() {
  std::array<char, 256> t{};
  for (int i = 0; i < 0x20; ++i) t[i] = 1;
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}
constexpr std::array<char, 256> ESCAPE = make_escape();

// The bytes a text would take, counted as it is written.
struct Count {
  // The operators and append overloads below mirror the std::string calls that Ser makes. A new
  // kind of call in Ser needs its counterpart here with the same length, or the measured size
  // drifts from the written one.
  std::size_t size = 0;

  void operator+=(char) { ++size; }
  void operator+=(std::string_view s) { size += s.size(); }
  void append(const char*, std::size_t n) { size += n; }
  void append(const char* first, const char* last) { size += static_cast<std::size_t>(last - first); }
  void append(std::size_t n, char) { size += n; }
  // substr cuts `n` down to what is left after `pos`, as std::string::append does, so the default
  // npos means the rest of the text.
  void append(std::string_view s, std::size_t pos, std::size_t n = std::string_view::npos) {
    size += s.substr(pos, n).size();
  }
};

// The writing itself, into `Out`: a std::string, or a counter of the bytes
// it would take (`Count`), so that the text can be given its exact size
// before it is written.  Members, so that they may call one another in
// any order.
template <class Out>
struct Ser {
  template <class Int>
  static void write_int(Out& out, Int v) {
    // A 64-bit integer takes at most 20 characters with its sign, so 24 are enough and the
    // to_chars result needs no error check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }

  // Leaves the object open: the caller must add either a closing brace or a content member and
  // then the brace. `name` is copied without escaping, so it must be a plain literal such as
  // "Para".
  static void tag(Out& out, std::string_view name) {
    out += "{\"t\":\""sv;
    out += name;
    out += '"';
  }
  // A node without payload.
  static void unit(Out& out, std::string_view name) {
    tag(out, name);
    out += '}';
  }
  // After this the output waits for exactly one JSON value and then a closing brace. Some helpers,
  // such as attr_text and format_text, write that brace themselves.
  static void open_content(Out& out, std::string_view name) {
    tag(out, name);
    out += ",\"c\":"sv;
  }

  template <class T, class A, class F>
  static void write_list(Out& out, const std::vector<T, A>& items, F&& each) {
    // The comma goes before each item but the first, so an empty vector gives [] and there is no
    // trailing comma to remove. `each` must write exactly one value per call.
    out += '[';
    bool first = true;
    for (const T& item : items) {
      if (!first) out += ',';
      first = false;
      each(item);
    }
    out += ']';
  }

  static void write_block_lists(Out& out, const std::vector<Blocks>& lists) {
    write_list(out, lists, [&](const Blocks& b) { write_block_list(out, b); });
  }

  // The value is used directly as an index, so the name_of tables must follow the declaration
  // order of their enumerations, and the value passed in must be a declared one. The names are
  // also the ones the decoder's tables accept.
  static std::string_view name_of(Alignment a) {
    static constexpr std::string_view names[] = {"AlignLeft", "AlignRight", "AlignCenter",
                                                 "AlignDefault"};
    return names[static_cast<int>(a)];
  }
  static std::string_view name_of(ListNumberStyle s) {
    static constexpr std::string_view names[] = {"DefaultStyle", "Example",    "Decimal",
                                                 "LowerRoman",   "UpperRoman", "LowerAlpha",
                                                 "UpperAlpha"};
    return names[static_cast<int>(s)];
  }
  static std::string_view name_of(ListNumberDelim d) {
    static constexpr std::string_view names[] = {"DefaultDelim", "Period", "OneParen", "TwoParens"};
    return names[static_cast<int>(d)];
  }
  static std::string_view name_of(QuoteType q) {
    // Two-valued enumerations are chosen by comparison: whatever is not SingleQuote is written as
    // DoubleQuote. A third enumerator would need a table like the others.
    return q == QuoteType::SingleQuote ? "SingleQuote" : "DoubleQuote";
  }
  static std::string_view name_of(MathType m) {
    return m == MathType::InlineMath ? "InlineMath" : "DisplayMath";
  }
  static std::string_view name_of(CitationMode m) {
    static constexpr std::string_view names[] = {"AuthorInText", "SuppressAuthor", "NormalCitation"};
    return names[static_cast<int>(m)];
  }

  static void wrap_inlines(Out& out, std::string_view name, const Inlines& content) {
    open_content(out, name);
    write_inline_list(out, content);
    out += '}';
  }

  // A cell is an array of five: attributes, alignment, row span, column span, blocks. parse_row
  // reads them back by position.
  static void write_cell(Out& out, const Cell& cell) {
    out += '[';
    write_attr(out, *cell.attr);
    out += ',';
    unit(out, name_of(cell.alignment));
    out += ',';
    write_int(out, cell.row_span);
    out += ',';
    write_int(out, cell.col_span);
    out += ',';
    write_block_list(out, cell.blocks);
    out += ']';
  }

  static void write_row(Out& out, const Row& row) {
    out += '[';
    write_attr(out, *row.attr);
    out += ',';
    write_list(out, row.cells, [&](const Cell& c) { write_cell(out, c); });
    out += ']';
  }

  static void write_rows(Out& out, const std::vector<Row>& rows) {
    write_list(out, rows, [&](const Row& r) { write_row(out, r); });
  }

  // Gives table head and foot their common shape, [attr, rows].
  static void write_attr_rows(Out& out, const Attr& attr, const std::vector<Row>& rows) {
    out += '[';
    write_attr(out, attr);
    out += ',';
    write_rows(out, rows);
    out += ']';
  }

  // A table is an array of six, in fixed order: attributes, caption, column specs, head, bodies,
  // foot. The object around it is opened and closed in block_now.
  static void write_table(Out& out, const Table& t) {
    out += '[';
    write_attr(out, t.attr);
    out += ',';
    write_caption(out, t.caption);
    out += ',';
    write_list(out, t.col_specs, [&](const ColSpec& cs) {
      out += '[';
      unit(out, name_of(cs.alignment));
      out += ',';
      // An unset width becomes the bare tag ColWidthDefault, while a set one carries a number, so
      // a width of 0 is written as 0.0 and stays distinct from the default.
      if (cs.width.width) {
        open_content(out, "ColWidth");
        write_width(out, *cs.width.width);
        out += '}';
      } else {
        unit(out, "ColWidthDefault");
      }
      out += ']';
    });
    out += ',';
    write_attr_rows(out, t.head.attr, t.head.rows);
    out += ',';
    write_list(out, t.bodies, [&](const TableBody& b) {
      out += '[';
      write_attr(out, b.attr);
      out += ',';
      write_int(out, b.row_head_columns);
      out += ',';
      write_rows(out, b.head);
      out += ',';
      write_rows(out, b.body);
      out += ']';
    });
    out += ',';
    write_attr_rows(out, t.foot.attr, t.foot.rows);
    out += ']';
  }

  // Unlike the AST nodes, a citation is an object with named keys and no tag, though its mode is a
  // tagged unit inside it.
  static void write_citation(Out& out, const Citation& c) {
    out += "{\"citationId\":"sv;
    write_string(out, c.citationId);
    out += ",\"citationPrefix\":"sv;
    write_inline_list(out, c.citationPrefix);
    out += ",\"citationSuffix\":"sv;
    write_inline_list(out, c.citationSuffix);
    out += ",\"citationMode\":"sv;
    unit(out, name_of(c.citationMode));
    out += ",\"citationNoteNum\":"sv;
    write_int(out, c.citationNoteNum);
    out += ",\"citationHash\":"sv;
    write_int(out, c.citationHash);
    out += '}';
  }

  // [attr, text] of Code and CodeBlock; [format, text] of the raw elements.
  static void attr_text(Out& out, const Attr& attr, std::string_view text) {
    out += '[';
    write_attr(out, attr);
    out += ',';
    write_string(out, text);
    // Closes the array opened above and also the object that the caller opened with open_content.
    // Callers must not add a brace of their own; format_text works the same way.
    out += "]}"sv;
  }
  static void format_text(Out& out, const Format& f, std::string_view text) {
    out += '[';
    write_string(out, f.name);
    out += ',';
    write_string(out, text);
    out += "]}"sv;
  }

  // Writes one block without looking at the stack, so it must be reached through write_block or
  // write_block_list. The chain has no final else: a new variant alternative without a branch
  // would compile, write nothing and leave a gap between commas in the list.
  static void block_now(Out& out, const Block& block) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Plain>) {
            open_content(out, "Plain");
            write_inline_list(out, x.content);
            out += '}';
          } else if constexpr (std::is_same_v<T, Para>) {
            open_content(out, "Para");
            write_inline_list(out, x.content);
            out += '}';
          } else if constexpr (std::is_same_v<T, LineBlock>) {
            open_content(out, "LineBlock");
            write_list(out, x.lines, [&](const Inlines& l) { write_inline_list(out, l); });
            out += '}';
          } else if constexpr (std::is_same_v<T, CodeBlock>) {
            open_content(out, "CodeBlock");
            attr_text(out, *x.attr, x.text);
          } else if constexpr (std::is_same_v<T, RawBlock>) {
            open_content(out, "RawBlock");
            format_text(out, *x.format, x.text);
          } else if constexpr (std::is_same_v<T, BlockQuote>) {
            open_content(out, "BlockQuote");
            write_block_list(out, x.content);
            out += '}';
          } else if constexpr (std::is_same_v<T, OrderedList>) {
            open_content(out, "OrderedList");
            // The list attributes form an inner array before the items, for example
            // [[3,{"t":"Decimal"},{"t":"Period"}],[...]] for a list that starts at 3.
            out += "[["sv;
            write_int(out, x.list_attributes.start);
            out += ',';
            unit(out, name_of(x.list_attributes.style));
            out += ',';
            unit(out, name_of(x.list_attributes.delim));
            out += "],"sv;
            write_block_lists(out, x.items);
            out += "]}"sv;
          } else if constexpr (std::is_same_v<T, BulletList>) {
            open_content(out, "BulletList");
            write_block_lists(out, x.items);
            out += '}';
          } else if constexpr (std::is_same_v<T, DefinitionList>) {
            open_content(out, "DefinitionList");
            // Each item is a pair of its term and a list of block lists, one block list per
            // definition.
            write_list(out, x.items, [&](const DefinitionItem& item) {
              out += '[';
              write_inline_list(out, item.term);
              out += ',';
              write_block_lists(out, item.definitions);
              out += ']';
            });
            out += '}';
          } else if constexpr (std::is_same_v<T, Header>) {
            open_content(out, "Header");
            out += '[';
            write_int(out, x.level);
            out += ',';
            write_attr(out, *x.attr);
            out += ',';
            write_inline_list(out, x.content);
            out += "]}"sv;
          } else if constexpr (std::is_same_v<T, HorizontalRule>) {
            unit(out, "HorizontalRule");
          } else if constexpr (std::is_same_v<T, TableBlock>) {
            open_content(out, "Table");
            write_table(out, *x.table);
            out += '}';
          } else if constexpr (std::is_same_v<T, Figure>) {
            open_content(out, "Figure");
            out += '[';
            write_attr(out, *x.attr);
            out += ',';
            write_caption(out, *x.caption);
            out += ',';
            write_block_list(out, x.content);
            out += "]}"sv;
          } else if constexpr (std::is_same_v<T, Div>) {
            open_content(out, "Div");
            out += '[';
            write_attr(out, *x.attr);
            out += ',';
            write_block_list(out, x.content);
            out += "]}"sv;
          }
        },
        block.variant());
  }

  // Link and Image differ in their tag alone and share the content [attr, inlines, target]. The
  // object is opened and closed here.
  static void link_like(Out& out, std::string_view name, const Attr& attr, const Inlines& content,
                 const Target& target) {
    open_content(out, name);
    out += '[';
    write_attr(out, attr);
    out += ',';
    write_inline_list(out, content);
    out += ',';
    write_target(out, target);
    out += "]}"sv;
  }

  // The counterpart of block_now for inlines, with the same two rules: reach it through a function
  // that checks the stack, and give each new alternative a branch.
  static void inline_now(Out& out, const Inline& inl) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // The commonest nodes by far are written with one literal each:
          // short appends cost a call apiece.
          if constexpr (std::is_same_v<T, Str>) {
            out += "{\"t\":\"Str\",\"c\":"sv;
            write_string(out, x.text);
            out += '}';
          } else if constexpr (std::is_same_v<T, Emph>) {
            wrap_inlines(out, "Emph", x.content);
          } else if constexpr (std::is_same_v<T, Underline>) {
            wrap_inlines(out, "Underline", x.content);
          } else if constexpr (std::is_same_v<T, Strong>) {
            wrap_inlines(out, "Strong", x.content);
          } else if constexpr (std::is_same_v<T, Strikeout>) {
            wrap_inlines(out, "Strikeout", x.content);
          } else if constexpr (std::is_same_v<T, Superscript>) {
            wrap_inlines(out, "Superscript", x.content);
          } else if constexpr (std::is_same_v<T, Subscript>) {
            wrap_inlines(out, "Subscript", x.content);
          } else if constexpr (std::is_same_v<T, SmallCaps>) {
            wrap_inlines(out, "SmallCaps", x.content);
          } else if constexpr (std::is_same_v<T, Quoted>) {
            open_content(out, "Quoted");
            out += '[';
            unit(out, name_of(x.quote_type));
            out += ',';
            write_inline_list(out, x.content);
            out += "]}"sv;
          } else if constexpr (std::is_same_v<T, Cite>) {
            open_content(out, "Cite");
            out += '[';
            write_list(out, *x.citations, [&](const Citation& c) { write_citation(out, c); });
            out += ',';
            write_inline_list(out, x.content);
            out += "]}"sv;
          } else if constexpr (std::is_same_v<T, Code>) {
            open_content(out, "Code");
            attr_text(out, *x.attr, x.text);
          } else if constexpr (std::is_same_v<T, Space>) {
            out += "{\"t\":\"Space\"}"sv;
          } else if constexpr (std::is_same_v<T, SoftBreak>) {
            out += "{\"t\":\"SoftBreak\"}"sv;
          } else if constexpr (std::is_same_v<T, LineBreak>) {
            unit(out, "LineBreak");
          } else if constexpr (std::is_same_v<T, Math>) {
            open_content(out, "Math");
            out += '[';
            unit(out, name_of(x.math_type));
            out += ',';
            write_string(out, x.text);
            out += "]}"sv;
          } else if constexpr (std::is_same_v<T, RawInline>) {
            open_content(out, "RawInline");
            format_text(out, *x.format, x.text);
          } else if constexpr (std::is_same_v<T, Link>) {
            link_like(out, "Link", *x.attr(), x.content, *x.target());
          } else if constexpr (std::is_same_v<T, Image>) {
            link_like(out, "Image", *x.attr(), x.content, *x.target());
          } else if constexpr (std::is_same_v<T, Note>) {
            open_content(out, "Note");
            // A note holds blocks inside an inline, so this call leads from the inline writers
            // back to the block writers.
            write_block_list(out, x.content);
            out += '}';
          } else if constexpr (std::is_same_v<T, Span>) {
            open_content(out, "Span");
            out += '[';
            write_attr(out, *x.attr);
            out += ',';
            write_inline_list(out, x.content);
            out += "]}"sv;
          }
        },
        inl.variant());
  }

  // Here the branches leave their object open and the one brace after the chain closes it. A
  // branch that added its own brace would break the text.
  static void meta_now(Out& out, const MetaValue& value) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, MetaMap>) {
            open_content(out, "MetaMap");
            write_meta_map(out, x.entries);
          } else if constexpr (std::is_same_v<T, MetaList>) {
            open_content(out, "MetaList");
            write_list(out, x.items, [&](const MetaValue& v) { write_meta(out, v); });
          } else if constexpr (std::is_same_v<T, MetaBool>) {
            open_content(out, "MetaBool");
            out += x.value ? "true" : "false";
          } else if constexpr (std::is_same_v<T, MetaString>) {
            open_content(out, "MetaString");
            write_string(out, x.text);
          } else if constexpr (std::is_same_v<T, MetaInlines>) {
            open_content(out, "MetaInlines");
            write_inline_list(out, x.content);
          } else if constexpr (std::is_same_v<T, MetaBlocks>) {
            open_content(out, "MetaBlocks");
            write_block_list(out, x.content);
          }
          out += '}';
        },
        value.variant());
  }

  static void write_block(Out& out, const Block& block) {
    // Entry for a single block from outside a list. Elements of a list go straight to block_now,
    // since write_block_list has already made the check.
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { block_now(out, block); });
  }
  static void write_inline(Out& out, const Inline& inl) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { inline_now(out, inl); });
  }
  static void write_meta(Out& out, const MetaValue& value) {
    // Metadata maps and lists can nest without passing through a block or inline list, so the
    // check is made here, once for each value.
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { meta_now(out, value); });
  }

  // Every descent into nested content passes through one of these lists, so
  // the stack is checked once per list rather than once per element.
  static void write_block_list(Out& out, const Blocks& blocks) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      write_list(out, blocks, [&](const Block& b) { block_now(out, b); });
    });
  }
  static void write_inline_list(Out& out, const Inlines& inlines) {
    // The check encloses the whole loop, so the elements run on whichever stack was chosen. An
    // emphasis inside an emphasis comes back through this function and is checked again at each
    // level.
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      write_list(out, inlines, [&](const Inline& i) { inline_now(out, i); });
    });
  }

  // Entries follow the iteration order of the map. Keys go through write_string, so quotes and
  // control characters in them are escaped like any other text.
  static void write_meta_map(Out& out, const Meta& meta) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : meta) {
      if (!first) out += ',';
      first = false;
      write_string(out, key);
      out += ':';
      write_meta(out, value);
    }
    out += '}';
  }

  // Writes [identifier, classes, attributes]: an identifier "a" with class "b" and attribute k=v
  // gives ["a",["b"],[["k","v"]]], and empty attributes give ["",[],[]].
  static void write_attr(Out& out, const Attr& attr) {
    out += '[';
    write_string(out, attr.identifier);
    out += ',';
    write_list(out, attr.classes, [&](const Text& c) { write_string(out, c); });
    out += ',';
    write_list(out, attr.attributes, [&](const std::pair<Text, Text>& kv) {
      out += '[';
      write_string(out, kv.first);
      out += ',';
      write_string(out, kv.second);
      out += ']';
    });
    out += ']';
  }

  static void write_target(Out& out, const Target& target) {
    out += '[';
    write_string(out, target.url);
    out += ',';
    write_string(out, target.title);
    out += ']';
  }

  static void write_caption(Out& out, const Caption& caption) {
    out += '[';
    // Tests whether a short caption is set, not whether it has content: a set but empty one is
    // written as [], which parse_caption reads back as set.
    if (caption.short_caption)
      write_inline_list(out, *caption.short_caption);
    else
      out += "null"sv;
    out += ',';
    write_block_list(out, caption.blocks);
    out += ']';
  }

  static void write_string(Out& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // `run` is the start of the bytes not yet copied. Plain stretches are appended in one call,
    // and each escaped byte ends a stretch: for a"b the quote at index 1 flushes a, `run` moves to
    // 2, and b follows after the loop.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Plain char may be signed, so without this cast a byte from 0x80 up could become a negative
      // index into ESCAPE.
      const auto byte = static_cast<unsigned char>(text[i]);
      const char esc = ESCAPE[byte];
      if (esc == 0) continue;
      out.append(text.data() + run, i - run);
      run = i + 1;
      if (esc == 1) {
        const char u[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15]};
        out.append(u, sizeof u);
      } else {
        out += '\\';
        out += esc;
      }
    }
    // Copies what follows the last escape, or the whole text if nothing needed one.
    out.append(text.data() + run, text.size() - run);
    out += '"';
  }

  static void write_width(Out& out, double width) {
    // JSON has no notation for infinity or NaN; the decoder takes null as the default width.
    if (!std::isfinite(width)) {
      out += "null"sv;
      return;
    }
    // Zero is handled apart to keep its sign: -0.0 is not less than 0, so the sign test below
    // would lose the minus.
    if (width == 0) {
      out += std::signbit(width) ? "-0.0" : "0.0";
      return;
    }
    if (width < 0) out += '-';
    // Shortest round-trip digits in scientific form: d[.ddd]e[-]X.
    char buf[40];
    // The sign is already written, so only the magnitude is converted. The shortest form of a
    // double has at most 17 digits plus point and exponent, which fits the 40 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(width), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    // Splits the text at the e: the digits are gathered without the point and the exponent is
    // parsed apart, so that the number can be laid out afresh below. 12.5 arrives as 1.25e+01 and
    // gives digits 125 and exponent 1.
    const std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, epos))
      if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exp10 = 0;  // of the first digit
    const char* exp_text = sci.data() + epos + 1;
    // from_chars accepts a minus but no plus, and to_chars writes a plus for exponents from 0 up.
    if (*exp_text == '+') ++exp_text;
    std::from_chars(exp_text, sci.data() + sci.size(), exp10);
    const int n = static_cast<int>(digits.size());
    // `k` is the number of digits before the decimal point, zero or negative when the value is
    // below 1, and `e` is the number of zeros to add after the digits if it is not negative. For
    // 12.5, n is 3, k is 2 and e is -1.
    const int k = exp10 + 1;
    const int e = k - n;
    if (e >= 0 && k <= 16) {
      // Whole numbers of up to 16 digits: 1500 has digits 15 and e = 2, giving 1500.0. The added
      // .0 keeps the text recognisable as a floating-point number.
      out += digits;
      out.append(static_cast<std::size_t>(e), '0');
      out += ".0"sv;
    } else if (1 <= k && k <= 16) {
      // The point falls inside the digits: 125 with k = 2 is cut into 12 and 5, giving 12.5.
      out.append(digits, 0, static_cast<std::size_t>(k));
      out += '.';
      out.append(digits, static_cast<std::size_t>(k));
    } else if (-4 <= k && k <= 0) {
      out += "0."sv;
      // Small values get -k zeros after the point: 0.00025 has digits 25 and k = -3, so three
      // zeros come first.
      out.append(static_cast<std::size_t>(-k), '0');
      out += digits;
    } else {
      // Everything else stays in scientific form, with a point only if there is more than one
      // digit: 1e16 has k = 17 and is written 1e16, and 0.0000015 has k = -5 and becomes 1.5e-6.
      out += digits[0];
      if (n > 1) {
        out += '.';
        out.append(digits, 1);
      }
      out += 'e';
      write_int(out, k - 1);
    }
  }
  // The members come in fixed order: version, meta, blocks. The version is an array of numbers,
  // with as many parts as the document holds.
  static void write_document(Out& out, const Document& doc) {
    out += "{\"rizozi-api-version\":["sv;
    bool first = true;
    for (std::uint32_t part : doc.api_version.parts) {
      if (!first) out += ',';
      first = false;
      write_int(out, part);
    }
    out += "],\"meta\":"sv;
    write_meta_map(out, doc.meta);
    out += ",\"blocks\":"sv;
    write_block_list(out, doc.blocks);
    out += '}';
  }
};

}  // namespace

using StringSer = Ser<std::string>;

// These functions expose the string instance of Ser. Each appends to `out` and leaves what is
// already there, so a caller can build a larger text piece by piece.
void write_block(std::string& out, const Block& block) { StringSer::write_block(out, block); }
void write_inline(std::string& out, const Inline& inl) { StringSer::write_inline(out, inl); }
void write_meta(std::string& out, const MetaValue& value) { StringSer::write_meta(out, value); }
void write_block_list(std::string& out, const Blocks& blocks) { StringSer::write_block_list(out, blocks); }
void write_inline_list(std::string& out, const Inlines& inlines) {
  StringSer::write_inline_list(out, inlines);
}
void write_meta_map(std::string& out, const Meta& meta) { StringSer::write_meta_map(out, meta); }
void write_attr(std::string& out, const Attr& attr) { StringSer::write_attr(out, attr); }
void write_target(std::string& out, const Target& target) { StringSer::write_target(out, target); }
void write_caption(std::string& out, const Caption& caption) { StringSer::write_caption(out, caption); }
void write_string(std::string& out, std::string_view text) { StringSer::write_string(out, text); }
void write_width(std::string& out, double width) { StringSer::write_width(out, width); }

std::size_t document_text_size(const Document& doc) {
  Count count;
  // Runs the complete writer, including escaping and number formatting, and stores no text. The
  // cost is a full walk of the document.
  Ser<Count>::write_document(count, doc);
  return count.size;
}

std::string write_document_string(const Document& doc) {
  // Sized first, the text is made in one block: grown by doubling, its last
  // growth would hold the old and the new block at once beside the
  // document, half as much again as the text itself.
  std::string out;
  // The measured size is exact because both passes run the same template on the same constant
  // document, so the second pass fits the reserved block without growing it.
  out.reserve(document_text_size(doc));
  StringSer::write_document(out, doc);
  return out;
}

}  // namespace velto_ast::codec::ser
