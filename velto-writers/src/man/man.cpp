#include "velto-writers/src/man/man.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/embedded.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/man/fill.hpp"
#include "velto-writers/src/math/math.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}

namespace velto_writers::man {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
using common::tables::GridSlot;
using common::tables::RowSpanGrid;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;
constexpr std::string_view kParaBreak = "\n.PD 0\n.P\n.PD\n";

struct Font {
  bool bold = false;
  bool italic = false;
  bool code = false;

  std::string escape() const {
    std::string name = code ? "C" : "";
    if (bold) name += 'B';
    // There is no bold italic code font: code keeps the bold alone.
    if (italic && !(code && bold)) name += 'I';
    if (name.empty()) name = "R";
    if (name == "C") name = "CR";
    return "\\f[" + name + "]";
  }
};

void push_text(Fragments& out, std::string text) {
  if (text.empty()) return;
  std::size_t w = common::width::measure(text, true);
  out.push_back(Fragment{Fragment::Kind::Text, std::move(text), w});
}

void push_request(Fragments& out, std::string text) {
  out.push_back(Fragment{Fragment::Kind::Request, std::move(text), 0});
}

// Request lines and URLs may hold no line feed, space or control: those are
// percent-encoded, and a backslash is written as its escape.
std::string request_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\(rs";
    } else if (c <= 0x20 || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Whether an indented block's body holds nothing but empty paragraph
// requests (and the blank line an empty line block leaves): mandoc drops
// those requests and then reports the block around them as empty. A body
// that is one blank line is a vertical space both tools keep.
bool only_empty_paragraphs(std::string_view body) {
  bool any = false;
  while (!body.empty()) {
    const std::size_t end = std::min(body.find('\n'), body.size());
    const std::string_view line = body.substr(0, end);
    if (line == ".PP") {
      any = true;
    } else if (!line.empty()) {
      return false;
    }
    body.remove_prefix(std::min(end + 1, body.size()));
  }
  return any;
}

bool starts_request(std::string_view text) {
  return !text.empty() && (text[0] == '.' || text[0] == '\'');
}

// A cell's text block, from the line it starts on to its end, in the
// string being written.
struct TextBlock {
  std::size_t start;
  std::size_t end;
};

// Protects every line of `out` from `from` on that would end a tbl text
// block, passing over the text blocks of the cells nested in it (`done`,
// in order), whose lines were protected when they were written; those
// entries make way for one of the whole text, `block` its first line.
void protect_text_block(std::string& out, std::size_t from, std::size_t block,
                        std::vector<TextBlock>& done) {
  std::size_t first = done.size();
  while (first > 0 && done[first - 1].start >= from) --first;
  std::vector<std::size_t> marks;
  std::size_t next = first;
  std::size_t i = from;
  while (i < out.size()) {
    // Text blocks of nested cells start on a line of their own.
    if (next < done.size() && done[next].start == i && done[next].end <= out.size()) {
      i = done[next++].end;
      i = i < out.size() ? out.find('\n', i) : out.size();
      if (i == std::string::npos) break;
      ++i;
      continue;
    }
    while (next < done.size() && done[next].start < i) ++next;
    if (out.compare(i, 2, "T}") == 0) marks.push_back(i);
    const std::size_t end = out.find('\n', i);
    if (end == std::string::npos) break;
    i = end + 1;
  }
  if (!marks.empty()) {
    // Each line moves right by the escapes before it.
    const std::size_t old_size = out.size();
    out.resize(old_size + 2 * marks.size());
    std::size_t tail = old_size;
    for (std::size_t k = marks.size(); k-- > 0;) {
      const std::size_t at = marks[k];
      const std::size_t shift = 2 * (k + 1);
      std::memmove(out.data() + at + shift, out.data() + at, tail - at);
      out[at + shift - 2] = '\\';
      out[at + shift - 1] = '&';
      tail = at;
    }
  }
  done.resize(first);
  done.push_back(TextBlock{block, out.size()});
}

class State {
 public:
  State(std::size_t columns, velto_core::WrapMode wrap) : columns_(columns), wrap_(wrap) {}

  std::vector<std::string> notes;
  // Set while metadata is rendered: links by their text, notes left out.
  bool meta = false;
  // Set while a header or a definition term is rendered: the link requests
  // would end the request line that holds the text, so links are written
  // as text with their target after them.
  bool links_as_text = false;
  // Blocks inside a quote, a list item, a definition, a note or a cell: a
  // section request there would close the indentation it stands in.
  std::size_t nesting = 0;
  // Blocks inside a table cell's text block, where no block macro is read:
  // lists, quotes, code and tables there are written as lines of text.
  std::size_t cells = 0;
  // Blocks inside a cell of a table written as lines in a cell: every break
  // there is a space, so that each of its rows stays one line.
  std::size_t flat = 0;
  // The text that indents the lines of quotes, items and definitions in a
  // cell: unpaddable spaces.
  std::string cell_indent;
  // The cell text blocks the string being written holds, already
  // protected; `in_text_blocks` counts the cells around what is written
  // now, whose protection will take in lines written here.
  std::vector<TextBlock> text_blocks;
  std::size_t in_text_blocks = 0;
  // The bytes of the tables written inside the table being written, which
  // they have charged already.
  std::size_t charged_tables = 0;

  // The blocks joined by line feeds; blocks that give nothing are skipped.
  void blocks(std::string& out, std::span<const ast::Block> list) {
    blocks_of(out, list.size(), [&](std::size_t i) -> const ast::Block& { return list[i]; });
  }

  template <class At>
  void blocks_of(std::string& out, std::size_t n, At at) {
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (budget::exhausted()) return;
      const std::size_t mark = out.size();
      if (any) out += '\n';
      const std::size_t start = out.size();
      block(out, at(i));
      if (out.size() == start) {
        out.resize(mark);
      } else {
        any = true;
      }
    }
  }

  void block(std::string& out, const ast::Block& b) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      const std::size_t before = out.size();
      const bool was = started_;
      block_here(out, b);
      // A block that writes nothing leaves the paragraph as it was; a div
      // or a figure leaves it as its last block did.
      if (out.size() == before) {
        started_ = was;
      } else if (!std::holds_alternative<ast::Div>(b) && !std::holds_alternative<ast::Figure>(b)) {
        started_ = nesting == 0 && std::holds_alternative<ast::Header>(b);
      }
    });
  }

  Fragments fragments(const ast::Inlines& list, Font font) {
    Fragments out;
    fragments_into(out, list, font);
    return out;
  }

  std::string fill_inlines(const ast::Inlines& list) {
    return fill(fragments(list, Font{}), columns_, true, wrap_);
  }

  // Unfilled text for headers, terms and line-block lines.
  std::string inline_run(const ast::Inlines& list) {
    std::string out;
    bool line_start = true;
    // After a request that ends in "\c" the text goes on a line of its own
    // (text on the request line would be taken as its arguments), and a
    // space that led it is an unpaddable one, since a line starting with a
    // space breaks the output line.
    bool after_continuation = false;
    bool pending_space = false;
    auto continue_line = [&] {
      if (!after_continuation) return;
      out += '\n';
      if (pending_space) out += "\\ ";
      after_continuation = false;
      pending_space = false;
      line_start = !out.ends_with("\\ ");
    };
    for (const Fragment& f : fragments(list, Font{})) {
      switch (f.kind) {
        case Fragment::Kind::Text:
          continue_line();
          if (line_start && starts_request(f.text)) out += "\\&";
          out += f.text;
          line_start = false;
          break;
        case Fragment::Kind::Space:
          if (after_continuation) {
            pending_space = true;
          } else {
            out += ' ';
          }
          line_start = false;
          break;
        case Fragment::Kind::Request:
          after_continuation = false;
          pending_space = false;
          if (!out.empty() && out.back() != '\n' && f.text.rfind("\\c", 0) != 0) out += '\n';
          out += f.text;
          if (f.text.size() < 2 || f.text.compare(f.text.size() - 2, 2, "\\c") != 0) {
            out += '\n';
            line_start = true;
          } else {
            line_start = false;
            after_continuation = true;
          }
          break;
        case Fragment::Kind::Display:
          after_continuation = false;
          pending_space = false;
          if (out.empty() || out.back() != '\n') out += '\n';
          out += ".RS\n" + f.text + "\n.RE";
          out += '\n';
          line_start = true;
          break;
      }
    }
    return escape_line_start(velto_core::trim_trailing_line_feeds(std::move(out)));
  }

  // One line for a request argument: breaks and spaces as one space each.
  std::string meta_line(const ast::Inlines& list) {
    meta = true;
    std::string out;
    for (const Fragment& f : fragments(list, Font{})) {
      if (f.kind == Fragment::Kind::Space) {
        out += ' ';
      } else if (f.kind != Fragment::Kind::Request) {
        out += f.text;
      } else {
        out += ' ';
      }
    }
    for (char& c : out)
      if (c == '\n' || c == '\r') c = ' ';
    return escape_line_start(out);
  }

 private:
  std::size_t columns_;
  velto_core::WrapMode wrap_;
  // Set while the request written last starts a paragraph (a section
  // header, an item's marker, a term, the header of a note) and nothing
  // has followed it: a block there writes no paragraph request of its own.
  // After a header mandoc skips one; after an item or a term it would end
  // the item's indentation.
  bool started_ = false;

  void block_here(std::string& out, const ast::Block& b) {
    std::visit([&](const auto& node) { render(out, node); }, b.variant());
  }

  void render(std::string& out, const ast::Plain& b) {
    out += fill(fragments(b.content, Font{}), columns_, true, wrap_);
  }
  // What opens a paragraph: nothing where one is started; a blank line in
  // a table cell, whose text block mandoc reads no paragraph request in
  // and where groff's would reset the cell's indentation; else ".PP".
  // `empty`: nothing of the paragraph follows.
  void open_paragraph(std::string& out, bool empty) {
    if (started_) return;
    if (cells > 0) {
      if (!empty && flat == 0) {
        out += '\n';
        indent_cell_line(out);
      }
      return;
    }
    out += empty ? ".PP" : ".PP\n";
  }
  // A line break: a space where the cell's rows stay lines, and in a cell a
  // break request, after which the line is indented as its block is.
  void line_break(std::string& out) {
    if (flat > 0) {
      out += '\n';
    } else if (cells > 0) {
      out += "\n.br\n";
      indent_cell_line(out);
    } else {
      out += kParaBreak;
    }
  }
  // Indentation is written as it is made, so it is charged then; the table
  // around it counts it among what it has charged.
  void indent_cell_line(std::string& out) {
    if (cell_indent.empty()) return;
    out += cell_indent;
    budget::charge(cell_indent.size());
    charged_tables += cell_indent.size();
  }
  // Each level indents by four spaces, up to eight levels: a cell is
  // narrow, and deeper text indented further would grow with the square of
  // the depth.
  template <class F>
  void indented_in_cell(F body) {
    static constexpr std::string_view kLevel = "\\ \\ \\ \\ ";
    const std::size_t size = cell_indent.size();
    if (flat == 0 && size < 8 * kLevel.size()) cell_indent += kLevel;
    body();
    cell_indent.resize(size);
  }

  void render(std::string& out, const ast::Para& b) {
    std::string text = fill(fragments(b.content, Font{}), columns_, true, wrap_);
    open_paragraph(out, text.empty());
    out += text;
  }
  // Where a paragraph is already started, the empty lines that lead the
  // block are left out: they would be vertical space right after the
  // header's request, which mandoc skips.
  void render(std::string& out, const ast::LineBlock& b) {
    std::size_t i = 0;
    if (started_) {
      std::string first;
      while (i < b.lines.size() && (first = inline_run(b.lines[i])).empty()) ++i;
      if (i == b.lines.size()) return;
      out += first;
      ++i;
    } else {
      open_paragraph(out, false);
      if (i < b.lines.size()) out += inline_run(b.lines[i++]);
    }
    for (; i < b.lines.size(); ++i) {
      line_break(out);
      out += inline_run(b.lines[i]);
    }
  }
  void render(std::string& out, const ast::CodeBlock& b) {
    if (cells > 0) return cell_code(out, b);
    out += ".IP\n.EX";
    std::string_view code = b.text;
    while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
    if (!code.empty()) {
      std::size_t start = 0;
      while (start <= code.size()) {
        std::size_t end = code.find('\n', start);
        if (end == std::string_view::npos) end = code.size();
        out += '\n';
        out += escape_line_start(escape_text(code.substr(start, end - start)));
        start = end + 1;
      }
    }
    out += "\n.EE";
  }
  void render(std::string& out, const ast::RawBlock& b) {
    if (b.format->name != "man") return;
    std::string_view text = b.text;
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    out += text;
  }
  void render(std::string& out, const ast::BlockQuote& b) {
    if (cells > 0) return indented_in_cell([&] { blocks(out, b.content); });
    indented(out, ".RS\n", [&] { nested([&] { blocks(out, b.content); }); });
  }
  // Code in a cell: its lines in the code font, each a line of its own, with
  // every space unpaddable so that the text block keeps the runs.
  void cell_code(std::string& out, const ast::CodeBlock& b) {
    std::string_view code = b.text;
    while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
    open_paragraph(out, false);
    out += "\\f[CR]";
    for (std::size_t start = 0; start <= code.size();) {
      std::size_t end = std::min(code.find('\n', start), code.size());
      if (start > 0) line_break(out);
      std::string line = escape_text(code.substr(start, end - start));
      std::string spaced;
      for (char c : line) {
        if (c == ' ') {
          spaced += "\\ ";
        } else {
          spaced += c;
        }
      }
      // An empty line is a line of nothing, not a blank line.
      out += spaced.empty() ? "\\&" : escape_line_start(spaced);
      start = end + 1;
    }
    out += "\\f[R]";
  }
  void render(std::string& out, const ast::OrderedList& b) {
    const std::size_t n = b.items.size();
    std::vector<std::string> markers;
    markers.reserve(n);
    std::size_t widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t number = b.list_attributes.start;
      constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
      // kMax - number overflows for a negative start, where no sum can.
      number = number >= 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(kMax - number)
                   ? kMax
                   : number + static_cast<std::int64_t>(i);
      markers.push_back(common::lists::ordered_marker(number, b.list_attributes.style,
                                                      b.list_attributes.delim));
      widest = std::max(widest, common::width::measure(markers.back(), true));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (budget::exhausted()) return;
      if (i > 0) out += '\n';
      std::size_t w = common::width::measure(markers[i], true);
      std::string marker(widest - w, ' ');
      marker += markers[i];
      if (cells > 0) {
        cell_item(out, markers[i], i == 0, b.items[i]);
        continue;
      }
      list_item(out, marker, true, 4, b.items[i]);
    }
  }
  void render(std::string& out, const ast::BulletList& b) {
    for (std::size_t i = 0; i < b.items.size(); ++i) {
      if (budget::exhausted()) return;
      if (i > 0) out += '\n';
      if (cells > 0) {
        cell_item(out, "\\(bu", i == 0, b.items[i]);
        continue;
      }
      list_item(out, "\\(bu", false, 2, b.items[i]);
    }
  }
  void render(std::string& out, const ast::DefinitionList& b) {
    for (std::size_t i = 0; i < b.items.size(); ++i) {
      if (budget::exhausted()) return;
      const ast::DefinitionItem& item = b.items[i];
      if (i > 0) out += '\n';
      if (cells > 0) {
        cell_definition(out, i == 0, item);
        continue;
      }
      out += ".TP\n";
      // The request takes the next line as its tag: an empty term is a
      // zero-width one, so the tag line is not blank.
      const std::string term = text_line(item.term);
      out += term.empty() ? "\\&" : term;
      started_ = true;
      std::vector<const ast::Block*> all;
      for (const ast::Blocks& d : item.definitions)
        for (const ast::Block& blk : d) all.push_back(&blk);
      if (all.empty()) continue;
      nested([&] {
        const std::size_t mark = out.size();
        out += '\n';
        const std::size_t start = out.size();
        block(out, *all[0]);
        if (out.size() == start) out.resize(mark);
        if (all.size() > 1) {
          indented(out, "\n.RS\n", [&] {
            blocks_of(out, all.size() - 1,
                      [&](std::size_t k) -> const ast::Block& { return *all[k + 1]; });
          });
        }
      });
    }
  }
  void render(std::string& out, const ast::Header& b) {
    std::string text = text_line(b.content);
    if (nesting > 0) {
      // A section request would end the indentation around it: a nested
      // header is a bold paragraph.
      open_paragraph(out, text.empty());
      if (!text.empty()) out += "\\f[B]" + text + "\\f[R]";
      return;
    }
    out += b.level <= 1 ? ".SH " : ".SS ";
    // Without an argument the request would take the next line as its title.
    out += text.empty() ? "\"\"" : text;
  }

  // The text of a header or a term, which must stay on one line.
  std::string text_line(const ast::Inlines& list) {
    const bool was = links_as_text;
    links_as_text = true;
    std::string text = inline_run(list);
    links_as_text = was;
    return text;
  }

  // `open` (an ".RS" request line), what `body` writes, and ".RE"; a body
  // of empty paragraphs shows nothing, so it is left out with the pair.
  template <class F>
  void indented(std::string& out, std::string_view open, F body) {
    const std::size_t mark = out.size();
    out += open;
    started_ = false;
    const std::size_t start = out.size();
    body();
    if (only_empty_paragraphs(std::string_view(out).substr(start))) {
      out.resize(mark);
    } else {
      out += "\n.RE";
    }
  }

  template <class F>
  void nested(F f) {
    ++nesting;
    f();
    --nesting;
  }
  void render(std::string& out, const ast::HorizontalRule&) {
    open_paragraph(out, false);
    out += "   *   *   *   *   *";
  }
  void render(std::string& out, const ast::TableBlock& b) {
    if (cells > 0) return cell_table(out, *b.table);
    table(out, *b.table);
  }
  void render(std::string& out, const ast::Figure& b) {
    const std::size_t start = out.size();
    blocks(out, b.content);
    ast::Inlines caption;
    for (const ast::Block& blk : b.caption->blocks) {
      const ast::Inlines* content = nullptr;
      if (const auto* p = std::get_if<ast::Plain>(&blk)) content = &p->content;
      if (const auto* p = std::get_if<ast::Para>(&blk)) content = &p->content;
      if (content != nullptr) caption.insert(caption.end(), content->begin(), content->end());
    }
    std::string text = fill_inlines(caption);
    if (text.empty()) return;
    if (out.size() > start) out += '\n';
    out += text;
    started_ = false;
  }
  void render(std::string& out, const ast::Div& b) { blocks(out, b.content); }

  // The start of an item's or a term's line in a cell: the first opens a
  // paragraph, each later one (after the line feed between them) follows a
  // break request.
  void cell_line(std::string& out, bool first) {
    if (first) {
      open_paragraph(out, false);
    } else if (flat == 0) {
      out += ".br\n";
      indent_cell_line(out);
    }
  }
  // An item in a cell: its marker and first block on a line, the blocks
  // after it indented by text; a list among them follows on the next line.
  void cell_item(std::string& out, std::string_view marker, bool first, const ast::Blocks& items) {
    cell_line(out, first);
    out += marker;
    if (items.empty()) return;
    out += ' ';
    started_ = true;
    indented_in_cell([&] {
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (budget::exhausted()) return;
        const std::size_t mark = out.size();
        const bool was = started_;
        if (k > 0) out += '\n';
        const bool list = std::holds_alternative<ast::BulletList>(items[k]) ||
                          std::holds_alternative<ast::OrderedList>(items[k]) ||
                          std::holds_alternative<ast::DefinitionList>(items[k]);
        if (k > 0 && list && flat == 0) {
          out += ".br\n";
          indent_cell_line(out);
          started_ = true;
        }
        const std::size_t start = out.size();
        block(out, items[k]);
        if (out.size() == start) {
          out.resize(mark);
          started_ = was;
        }
      }
    });
  }
  // A definition in a cell: the term in bold on a line, its definitions
  // on the lines below, indented by text.
  void cell_definition(std::string& out, bool first, const ast::DefinitionItem& item) {
    cell_line(out, first);
    const std::string term = text_line(item.term);
    out += term.empty() ? "\\&" : "\\f[B]" + term + "\\f[R]";
    std::vector<const ast::Block*> all;
    for (const ast::Blocks& d : item.definitions)
      for (const ast::Block& blk : d) all.push_back(&blk);
    if (all.empty()) return;
    indented_in_cell([&] {
      line_break(out);
      started_ = true;
      blocks_of(out, all.size(), [&](std::size_t k) -> const ast::Block& { return *all[k]; });
    });
  }

  void list_item(std::string& out, std::string_view marker, bool quoted, int indent,
                 const ast::Blocks& items) {
    const std::size_t width = visible_width(marker) + 1;
    out += ".IP ";
    if (quoted) out += '"';
    out += marker;
    if (quoted) out += '"';
    out += ' ';
    out += std::to_string(width);
    if (items.empty()) return;
    started_ = true;
    nested([&] {
      const std::size_t mark = out.size();
      out += '\n';
      const std::size_t start = out.size();
      block(out, items[0]);
      if (out.size() == start) out.resize(mark);
      if (items.size() > 1) {
        indented(out, "\n.RS " + std::to_string(indent) + "\n",
                 [&] { blocks(out, std::span<const ast::Block>(items).subspan(1)); });
      }
    });
  }

  void table(std::string& out, const ast::Table& t) {
    const std::size_t start = out.size();
    open_paragraph(out, false);
    std::string caption;
    bool first = true;
    for (const ast::Block& blk : t.caption.blocks) {
      const ast::Inlines* content = nullptr;
      if (const auto* p = std::get_if<ast::Plain>(&blk)) content = &p->content;
      if (const auto* p = std::get_if<ast::Para>(&blk)) content = &p->content;
      if (content == nullptr) continue;
      if (!first) caption += kParaBreak;
      first = false;
      caption += fill(fragments(*content, Font{}), columns_, false, wrap_);
    }
    if (!caption.empty()) {
      out += caption;
      out += '\n';
    }
    const std::size_t inner_charged = std::exchange(charged_tables, 0);
    out += ".TS\ntab(@);\n";

    const std::vector<const ast::Row*> rows = common::tables::rows_in_order(t);

    // A row longer than the column specifications widens the table.
    std::size_t columns = t.col_specs.size();
    {
      RowSpanGrid probe = RowSpanGrid::for_columns(t.col_specs.size());
      for (const ast::Row* r : rows) columns = std::max(columns, probe.place_slots(r->cells).size());
    }
    if (columns == 0) columns = 1;
    bool widths = false;
    for (const ast::ColSpec& c : t.col_specs) widths = widths || !c.width.is_default();
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0) out += ' ';
      ast::ColSpec spec = i < t.col_specs.size() ? t.col_specs[i] : ast::ColSpec{};
      switch (spec.alignment) {
        case ast::Alignment::AlignRight: out += 'r'; break;
        case ast::Alignment::AlignCenter: out += 'c'; break;
        default: out += 'l'; break;
      }
      if (widths) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "w(%.1fn)", spec.width.width.value_or(0.0) * 70.0);
        out += buf;
      }
    }
    out += ".\n";

    RowSpanGrid grid = RowSpanGrid::for_columns(t.col_specs.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (budget::exhausted()) {
        charged_tables = inner_charged;
        return;
      }
      table_row(out, *rows[i], grid);
      if (i == 0 && !t.head.rows.empty()) out += "_\n";
    }
    out += ".TE";
    // What the nested tables wrote they charged.
    const std::size_t total = out.size() - start;
    budget::charge(total - std::min(total, charged_tables));
    charged_tables = inner_charged + total;
    if (in_text_blocks == 0) text_blocks.clear();
  }

  // A table in a cell, where tbl reads no table: its caption, then each row
  // a line of its own, the cells' text side by side, parted by bars.
  void cell_table(std::string& out, const ast::Table& t) {
    bool first = true;
    auto next_line = [&] {
      if (first) {
        open_paragraph(out, false);
      } else {
        line_break(out);
      }
      first = false;
    };
    for (const ast::Block& blk : t.caption.blocks) {
      const ast::Inlines* content = nullptr;
      if (const auto* p = std::get_if<ast::Plain>(&blk)) content = &p->content;
      if (const auto* p = std::get_if<ast::Para>(&blk)) content = &p->content;
      if (content == nullptr || content->empty()) continue;
      next_line();
      out += fill(fragments(*content, Font{}), columns_, false, wrap_);
    }
    const std::vector<const ast::Row*> rows = common::tables::rows_in_order(t);
    RowSpanGrid grid = RowSpanGrid::for_columns(t.col_specs.size());
    for (const ast::Row* row : rows) {
      if (budget::exhausted()) return;
      // A row that shows nothing takes no line.
      const std::size_t mark = out.size();
      const bool was_first = first, was_started = started_;
      next_line();
      const std::size_t start = out.size();
      const std::vector<GridSlot> slots = grid.place_slots(row->cells);
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i > 0) out += " | ";
        const auto* cell = std::get_if<GridSlot::Cell>(&slots[i].kind);
        if (cell == nullptr) continue;
        ++flat;
        started_ = true;
        nested([&] { blocks(out, cell->cell->blocks); });
        --flat;
      }
      if (out.size() == start) {
        out.resize(mark);
        first = was_first;
        started_ = was_started;
      }
    }
  }

  void table_row(std::string& out, const ast::Row& row, RowSpanGrid& grid) {
    std::vector<GridSlot> slots = grid.place_slots(row.cells);
    // Inside a cell's text block the lines that end this table's text
    // blocks are protected as that cell's own lines would be.
    const std::string_view close = in_text_blocks > 0 ? "\\&T}" : "T}";
    if (slots.empty()) {
      out += "T{\n";
      out += close;
      out += '\n';
      return;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (i > 0) out += '@';
      const auto* cell = std::get_if<GridSlot::Cell>(&slots[i].kind);
      out += "T{\n";
      if (cell != nullptr) {
        const ast::Blocks& content = cell->cell->blocks;
        const std::size_t mark = out.size();
        bool lead_space = false;
        if (content.size() == 1) {
          const ast::Inlines* inl = nullptr;
          if (const auto* p = std::get_if<ast::Plain>(&content[0])) inl = &p->content;
          if (const auto* p = std::get_if<ast::Para>(&content[0])) inl = &p->content;
          lead_space = inl != nullptr && !inl->empty() && std::holds_alternative<ast::Space>((*inl)[0]);
        }
        if (lead_space) out += "\\ ";
        const std::size_t text = out.size();
        ++cells;
        started_ = true;
        ++in_text_blocks;
        nested([&] { blocks(out, content); });
        --in_text_blocks;
        --cells;
        if (out.size() == text) {
          out.resize(mark);
        } else {
          protect_text_block(out, text, mark, text_blocks);
          out += '\n';
        }
      }
      out += close;
    }
    out += '\n';
  }

  void fragments_into(Fragments& out, const ast::Inlines& list, Font font) {
    for (const ast::Inline& x : list) fragment(out, x, font);
  }

  void fragment(Fragments& out, const ast::Inline& x, Font font) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { fragment_here(out, x, font); });
  }

  void styled(Fragments& out, Font prev, Font next, const ast::Inlines& content) {
    push_text(out, next.escape());
    fragments_into(out, content, next);
    push_text(out, prev.escape());
  }

  void wrapped(Fragments& out, std::string open, const ast::Inlines& content, Font font,
               std::string close) {
    push_text(out, std::move(open));
    fragments_into(out, content, font);
    push_text(out, std::move(close));
  }

  void fragment_here(Fragments& out, const ast::Inline& x, Font font) {
    if (const auto* s = std::get_if<ast::Str>(&x)) {
      push_text(out, escape_text(s->text));
    } else if (const auto* e = std::get_if<ast::Emph>(&x)) {
      styled(out, font, Font{font.bold, !font.italic, false}, e->content);
    } else if (const auto* e = std::get_if<ast::Underline>(&x)) {
      styled(out, font, Font{font.bold, !font.italic, false}, e->content);
    } else if (const auto* e = std::get_if<ast::Strong>(&x)) {
      styled(out, font, Font{!font.bold, font.italic, false}, e->content);
    } else if (const auto* e = std::get_if<ast::Strikeout>(&x)) {
      wrapped(out, "[STRIKEOUT:", e->content, font, "]");
    } else if (const auto* e = std::get_if<ast::Superscript>(&x)) {
      wrapped(out, "^", e->content, font, "^");
    } else if (const auto* e = std::get_if<ast::Subscript>(&x)) {
      wrapped(out, "~", e->content, font, "~");
    } else if (const auto* e = std::get_if<ast::SmallCaps>(&x)) {
      fragments_into(out, e->content, font);
    } else if (const auto* e = std::get_if<ast::Span>(&x)) {
      fragments_into(out, e->content, font);
    } else if (const auto* e = std::get_if<ast::Cite>(&x)) {
      fragments_into(out, e->content, font);
    } else if (const auto* q = std::get_if<ast::Quoted>(&x)) {
      if (q->quote_type == ast::QuoteType::DoubleQuote) {
        wrapped(out, "\\(lq", q->content, font, "\\(rq");
      } else {
        wrapped(out, "`", q->content, font, "'");
      }
    } else if (const auto* c = std::get_if<ast::Code>(&x)) {
      Font code = font;
      code.code = true;
      push_text(out, code.escape());
      push_text(out, escape_text(c->text));
      push_text(out, font.escape());
    } else if (std::holds_alternative<ast::Space>(x) || std::holds_alternative<ast::SoftBreak>(x)) {
      out.push_back(Fragment{Fragment::Kind::Space, {}, 0});
    } else if (std::holds_alternative<ast::LineBreak>(x)) {
      // A header or a term is one request line: a break there is a space.
      if (links_as_text) {
        out.push_back(Fragment{Fragment::Kind::Space, {}, 0});
      } else if (flat > 0) {
        out.push_back(Fragment{Fragment::Kind::Space, {}, 0});
      } else if (cells > 0) {
        // A paragraph request would start a paragraph inside the text block.
        push_request(out, ".br");
        if (!cell_indent.empty()) {
          push_text(out, cell_indent);
          budget::charge(cell_indent.size());
          charged_tables += cell_indent.size();
        }
      } else {
        push_request(out, ".PD 0\n.P\n.PD");
      }
    } else if (const auto* m = std::get_if<ast::Math>(&x)) {
      math(out, *m, font);
    } else if (const auto* r = std::get_if<ast::RawInline>(&x)) {
      if (r->format->name == "man") push_text(out, r->text.str());
    } else if (const auto* l = std::get_if<ast::Link>(&x)) {
      link(out, font, l->content, l->target()->url);
    } else if (const auto* img = std::get_if<ast::Image>(&x)) {
      push_text(out, "[IMAGE: ");
      ast::Inlines fallback;
      if (img->content.empty()) fallback.push_back(ast::Str{"image"});
      const ast::Inlines& alt = img->content.empty() ? fallback : img->content;
      if (link_request(img->target()->url)) {
        link(out, font, alt, img->target()->url);
      } else {
        fragments_into(out, alt, font);
      }
      push_text(out, "]");
    } else if (const auto* n = std::get_if<ast::Note>(&x)) {
      if (meta) return;
      const std::size_t k = notes.size();
      notes.emplace_back();
      // A note is written apart, after the page's text: outside the
      // cells and tables around its mark.
      std::string text;
      std::vector<TextBlock> blocks_around = std::move(text_blocks);
      text_blocks.clear();
      const std::size_t cells_around = std::exchange(in_text_blocks, 0);
      const std::size_t charged_around = std::exchange(charged_tables, 0);
      const std::size_t cells_of_mark = std::exchange(cells, 0);
      const std::size_t flat_of_mark = std::exchange(flat, 0);
      std::string indent_of_mark = std::exchange(cell_indent, {});
      // The note's header starts its first paragraph.
      const bool was = started_;
      started_ = true;
      nested([&] { blocks(text, n->content); });
      started_ = was;
      cells = cells_of_mark;
      flat = flat_of_mark;
      cell_indent = std::move(indent_of_mark);
      text_blocks = std::move(blocks_around);
      in_text_blocks = cells_around;
      charged_tables = charged_around;
      notes[k] = std::move(text);
      push_text(out, "[" + std::to_string(k + 1) + "]");
    }
  }

  void math(Fragments& out, const ast::Math& m, Font font) {
    const bool display = m.math_type == ast::MathType::DisplayMath;
    Fragments parts;
    if (auto inl = velto_writers::math::to_inlines(m.text)) {
      fragments_into(parts, *inl, font);
    } else if (m.text.view().find_first_not_of(" \t\n\r\f\v") != std::string_view::npos) {
      const char* delim = display ? "$$" : "$";
      parts.push_back(Fragment{Fragment::Kind::Text,
                               escape_text(std::string(delim) + m.text + delim), 0});
    }
    if (!display || meta || links_as_text || cells > 0) {
      for (Fragment& f : parts) out.push_back(std::move(f));
      return;
    }
    std::string text;
    for (const Fragment& f : parts) text += f.kind == Fragment::Kind::Space ? " " : f.text;
    // An empty display would be an indented block with nothing in it.
    if (text.find_first_not_of(' ') == std::string::npos) return;
    out.push_back(Fragment{Fragment::Kind::Display, escape_line_start(text), 0});
  }

  void link(Fragments& out, Font font, const ast::Inlines& content, const std::string& url) {
    auto req = link_request(url);
    if (!req || meta) {
      fragments_into(out, content, font);
      return;
    }
    const std::string label = ast::to_plain_text(content);
    const bool show_label =
        !label.empty() && !common::uri::label_matches_url(label, url) && label != req->shown;
    // Inside a table cell the link macros are not read; a link whose text
    // is its address is that text, as a link macro with nothing in it would
    // be an empty block.
    if (links_as_text || cells > 0 || !show_label) {
      if (show_label) {
        fragments_into(out, content, font);
        out.push_back(Fragment{Fragment::Kind::Space, {}, 0});
        push_text(out, "<" + escape_text(req->shown) + ">");
      } else {
        push_text(out, escape_text(req->shown));
      }
      return;
    }
    // The mail request takes the address alone.
    std::string text = "\\c\n." + req->open + " " + request_url(req->open == "MT" ? req->shown : url) + "\n";
    text += fill_inlines(content);
    text += '\n';
    text += "." + req->close + " \\c";
    push_request(out, std::move(text));
  }
};

}  // namespace

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': out += "\\(dq"; continue;
      case '\'': out += "\\(aq"; continue;
      case '-': out += "\\-"; continue;
      case '@': out += "\\(at"; continue;
      case '\\': out += "\\(rs"; continue;
      case '^': out += "\\(ha"; continue;
      case '`': out += "\\(ga"; continue;
      case '~': out += "\\(ti"; continue;
      case '\n':
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '.') out += "\\&";
        continue;
      default: break;
    }
    std::string_view rest = text.substr(i);
    auto starts = [&](std::string_view s) { return rest.substr(0, s.size()) == s; };
    struct Mapped {
      std::string_view utf8;
      std::string_view roff;
    };
    static constexpr Mapped kMapped[] = {
        {"\u00A0", "\\ "},   {"\u2013", "\\(en"}, {"\u2014", "\\(em"}, {"\u2018", "\\(oq"},
        {"\u2019", "\\(cq"}, {"\u201C", "\\(lq"}, {"\u201D", "\\(rq"}, {"\u2026", "\\&..."},
        // The typographic spaces (math text holds them) have no glyph in
        // roff: its own spacing escapes stand in, by width.
        {"\u2000", "\\ "},   {"\u2001", "\\ \\ "}, {"\u2002", "\\ "},   {"\u2003", "\\ \\ "},
        {"\u2004", "\\ "},   {"\u2005", "\\|"},    {"\u2006", "\\|"},   {"\u2007", "\\0"},
        {"\u2008", "\\|"},   {"\u2009", "\\|"},    {"\u200A", "\\^"},   {"\u202F", "\\|"},
        {"\u205F", "\\|"},
    };
    bool done = false;
    if (static_cast<unsigned char>(c) >= 0xC2) {
      for (const Mapped& m : kMapped) {
        if (starts(m.utf8)) {
          out += m.roff;
          i += m.utf8.size() - 1;
          done = true;
          break;
        }
      }
    }
    if (!done) out += c;
  }
  return out;
}

std::string escape_line_start(std::string_view text) {
  if (starts_request(text)) return "\\&" + std::string(text);
  return std::string(text);
}

std::size_t visible_width(std::string_view text) {
  std::size_t width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\\') {
      if (i + 1 >= text.size()) {
        width += 1;
        break;
      }
      const char next = text[i + 1];
      if (next == '&') {
        i += 2;
      } else if (next == '(') {
        width += 1;
        i = std::min(text.size(), i + 4);
      } else {
        width += 1;
        i += 2;
      }
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && text[j] != '\\') ++j;
    width += common::width::measure(text.substr(i, j - i), true);
    i = j;
  }
  return width;
}

std::optional<LinkRequest> link_request(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!common::uri::is_known_scheme(scheme)) return std::nullopt;
  std::string lower;
  for (char c : scheme) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "mailto") return LinkRequest{"MT", "ME", std::string(url.substr(colon + 1))};
  return LinkRequest{"UR", "UE", std::string(url)};
}

velto_core::Result<std::string> ManWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  State state(options.columns.value_or(72), options.wrap);
  std::string out;
  state.blocks(out, doc.blocks);
  if (!state.notes.empty()) {
    if (!out.empty()) out += '\n';
    out += ".SH NOTES";
    for (std::size_t i = 0; i < state.notes.size(); ++i) {
      out += "\n.SS [" + std::to_string(i + 1) + "]";
      // The header starts the note's first paragraph.
      std::string_view note = state.notes[i];
      if (note == ".PP") note = {};
      if (note.starts_with(".PP\n")) note.remove_prefix(4);
      if (!note.empty()) {
        out += '\n';
        out += note;
      }
    }
  }
  return velto_core::trim_trailing_line_feeds(std::move(out));
}

velto_core::Result<std::string> ManWriter::render_meta_inlines(
    const velto_ast::ast::Inlines& inlines, const velto_core::WriterOptions& options) const {
  State state(options.columns.value_or(72), options.wrap);
  return state.meta_line(inlines);
}

std::optional<std::string_view> ManWriter::default_template() const {
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.man");
  return file != nullptr ? std::optional<std::string_view>(file->data) : std::nullopt;
}

}  // namespace velto_writers::man
