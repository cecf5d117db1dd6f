#include "velto-writers/src/dokuwiki/dokuwiki.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/pieces.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace velto_writers::dokuwiki {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// What a soft break becomes where it stands (with wrap mode preserve).
enum class Soft { Newline, Space, CellBreak };

bool ascii_ifind(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) {
      char a = hay[i + k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      same = a == needle[k];
    }
    if (same) return true;
  }
  return false;
}

std::size_t ascii_ipos(std::string_view hay, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (ascii_ifind(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// Inline code kept whole: the usual "%%" form unless the code could end it.
// `text` for inside a literal run of inline code, with `reopen` (the run's
// closer and opener) between two apostrophes in a row: monospace ends at the
// first "''" after it opens, literal runs included.
std::string apart_apostrophes(std::string_view text, std::string_view reopen) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && text[i] == '\'' && text[i - 1] == '\'') out += reopen;
    out += text[i];
  }
  return out;
}

std::string inline_code(std::string_view code) {
  // Literal "%%" text may not open or close on a blank.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const bool blank_ends = !code.empty() && (blank(code.front()) || blank(code.back()));
  if (code.find("%%") == std::string_view::npos && !code.ends_with('%') && !blank_ends) {
    return "''%%" + apart_apostrophes(code, "%%%%") + "%%''";
  }
  if (!ascii_ifind(code, "</nowiki>")) {
    return "''<nowiki>" + apart_apostrophes(code, "</nowiki><nowiki>") + "</nowiki>''";
  }
  std::string out = "''";
  std::size_t i = 0;
  while (i < code.size()) {
    if (code[i] == '%') {
      out += "<nowiki>%</nowiki>";
      ++i;
      continue;
    }
    std::size_t end = code.find('%', i);
    if (end == std::string_view::npos) end = code.size();
    out += "%%";
    out += apart_apostrophes(code.substr(i, end - i), "%%%%");
    out += "%%";
    i = end;
  }
  return out + "''";
}

// A language name that cannot break the opening tag.
bool plain_language(std::string_view lang) {
  if (lang.empty()) return false;
  return std::all_of(lang.begin(), lang.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '+' || c == '#' || c == '.';
  });
}

// The file name of code read from "<code lang name>": a division of the
// name, then the code that carries it.
const ast::CodeBlock* named_code(const ast::Div& d) {
  if (d.content.size() != 2 || !std::holds_alternative<ast::Plain>(d.content[0])) return nullptr;
  const auto* cb = std::get_if<ast::CodeBlock>(&d.content[1]);
  if (!cb) return nullptr;
  const std::string shown = ast::to_plain_text(std::get<ast::Plain>(d.content[0]).content);
  for (const auto& [key, value] : cb->attr->attributes) {
    if (key == "filename" && value == shown && !value.empty() &&
        std::none_of(value.begin(), value.end(), [](char c) { return c == ' ' || c == '>' || c == '\n'; }))
      return cb;
  }
  return nullptr;
}

// Code as one or more "<code>"/"<file>" blocks, none holding its own closer.
std::string code_form(const ast::CodeBlock& cb, std::string_view filename = {}) {
  std::string lang;
  if (!cb.attr->classes.empty() && plain_language(cb.attr->classes.front())) lang = " " + cb.attr->classes.front();
  if (!filename.empty()) lang = (lang.empty() ? std::string(" -") : lang) + " " + std::string(filename);
  std::string out;
  std::string_view rest = cb.text;
  do {
    const std::size_t code_end = ascii_ipos(rest, "</code>");
    const std::size_t file_end = ascii_ipos(rest, "</file>");
    // The longest piece without the closer: up to its last character.
    const std::size_t code_len = code_end == std::string_view::npos ? rest.size() : code_end + 6;
    const std::size_t file_len = file_end == std::string_view::npos ? rest.size() : file_end + 6;
    const bool as_code = code_len >= file_len;
    const std::size_t len = as_code ? code_len : file_len;
    if (!out.empty()) out += '\n';
    const char* tag = as_code ? "code" : "file";
    out += std::string("<") + tag + lang + ">\n";
    out += rest.substr(0, len);
    out += std::string("\n</") + tag + ">";
    rest.remove_prefix(len);
  } while (!rest.empty());
  return out;
}

const ast::Inlines* para_content(const ast::Block& b) {
  if (auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

const std::vector<ast::Blocks>* list_items(const ast::Block& b, const char** marker) {
  if (auto* l = std::get_if<ast::OrderedList>(&b)) {
    *marker = "-";
    return &l->items;
  }
  if (auto* l = std::get_if<ast::BulletList>(&b)) {
    *marker = "*";
    return &l->items;
  }
  return nullptr;
}

// Whether a div's text ends on a line of its own already.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = text.find(from, i);
    if (at == std::string::npos) break;
    out.append(text, i, at - i);
    out += to;
    i = at + from.size();
  }
  if (i == 0) return;
  out.append(text, i);
  text = std::move(out);
}

// Text made one line, for a list item or a table cell: a line break is
// its forced break alone, and other line ends become forced breaks.
void one_line(std::string& text) {
  replace_all(text, "\\\\\n", "\\\\ ");
  replace_all(text, "\n", "\\\\ ");
}

// A table's cells are rendered once, bottom up: a cell's text that holds
// more than a few words is kept aside (see pieces.hpp).
using common::pieces::Hole;
using common::pieces::Piece;
using common::pieces::Store;
using common::pieces::filled;

// A cell's text up to this size, without holes, goes into its row's text
// itself: a text grows with every level it is copied up, so it is copied
// a bounded number of times before it is kept aside.
constexpr std::size_t kInlineCell = 64;

// `one_line` on a text with holes, which keep their places in it: a hole
// never stands next to a line end (a cell stands between the markers of
// its row).
void one_line(std::string& text, std::vector<Hole>& holes) {
  if (holes.empty()) return one_line(text);
  if (text.find('\n') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t h = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (; h < holes.size() && holes[h].at == i; ++h) holes[h].at = out.size();
    if (text[i] != '\n') {
      out += text[i];
    } else if (i >= 2 && text[i - 1] == '\\' && text[i - 2] == '\\') {
      out += ' ';
    } else {
      out += "\\\\ ";
    }
  }
  for (; h < holes.size(); ++h) holes[h].at = out.size();
  text = std::move(out);
}

class Renderer {
 public:
  Renderer(velto_core::WrapMode wrap, Soft soft, bool in_table) : wrap_(wrap), soft_(soft), in_table_(in_table) {}
  // A renderer whose cells go to another renderer's store.
  Renderer(velto_core::WrapMode wrap, Soft soft, bool in_table, Store& store)
      : wrap_(wrap), soft_(soft), in_table_(in_table), store_(store) {}
  // A renderer that writes at the end of `target` (another renderer's
  // text, with its holes) its text made one line, as `one_line` makes it,
  // as it goes.
  Renderer(velto_core::WrapMode wrap, Soft soft, bool in_table, std::string& target, std::vector<Hole>& holes,
           Store& store)
      : wrap_(wrap), soft_(soft), in_table_(in_table), out_(target), holes_(holes), store_(store), one_line_(true),
        base_(target.size()) {}

  // The text written, its holes filled in.
  std::string take() { return filled(std::move(out_), holes_, store_); }

  // Writes text; every line that gets content starts with the quote prefix,
  // and an empty line inside a quote is the prefix alone, since an empty
  // line would end the quote there.
  void put(std::string_view text) {
    std::size_t i = 0;
    while (i <= text.size()) {
      std::size_t nl = text.find('\n', i);
      const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      if (end > i) {
        if (pending_) {
          out_ += quote_;
          out_ += ' ';
          budget::charge(quote_.size() + 1);
          pending_ = false;
        }
        out_.append(text.substr(i, end - i));
      }
      if (nl == std::string_view::npos) break;
      if (end == i && pending_ && !quote_.empty()) {
        out_ += quote_;
        budget::charge(quote_.size());
      }
      if (!one_line_) {
        out_ += '\n';
      } else if (out_.size() >= base_ + 2 && out_.ends_with("\\\\")) {
        out_ += ' ';
      } else {
        out_ += "\\\\ ";
      }
      pending_ = !quote_.empty();
      i = nl + 1;
    }
  }

  void blocks(const ast::Blocks& list, std::string_view sep = "\n\n") {
    bool any = false;
    for (const ast::Block& b : list) {
      if (budget::exhausted()) return;
      const std::size_t mark = out_.size();
      const bool was_pending = pending_;
      if (any) put(sep);
      const std::size_t body = out_.size();
      block(b);
      if (out_.size() == body) {
        cut(mark);
        pending_ = was_pending;
      } else {
        any = true;
      }
    }
  }

  void block(const ast::Block& b) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { block_here(b); });
  }

  void inlines(const ast::Inlines& list) {
    for (const ast::Inline& i : list) {
      if (budget::exhausted()) return;
      inline_(i);
    }
  }

  // Inline text opening a line of its own.
  void line(const ast::Inlines& list) {
    line_start_ = true;
    inlines(list);
    line_start_ = false;
  }

  void list(const std::vector<ast::Blocks>& items, std::size_t indent, const char* marker) {
    budget::charge(indent);
    if (budget::exhausted()) return;
    const std::string prefix = std::string(indent, ' ') + marker + " ";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (budget::exhausted()) return;
      if (i > 0) put("\n");
      budget::charge(prefix.size());
      item(items[i], indent, prefix);
    }
  }

  void cell_block(const ast::Block& b) {
    const char* marker = nullptr;
    if (auto* items = list_items(b, &marker)) return list(*items, 0, marker);
    if (auto* d = std::get_if<ast::Div>(&b)) {
      bool any = false;
      for (const ast::Block& inner : d->content) {
        const std::size_t mark = out_.size();
        if (any) put("\n\n");
        const std::size_t body = out_.size();
        velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { cell_block(inner); });
        if (out_.size() == body) cut(mark);
        else any = true;
      }
      return;
    }
    block(b);
  }

  void caption_lines(const ast::Blocks& list, std::vector<std::string>& lines) {
    for (const ast::Block& b : list) {
      if (budget::exhausted()) return;
      velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { caption_block(b, lines); });
    }
  }

 private:
  std::string sub_inlines(const ast::Inlines& list, Soft soft, bool line_start) {
    Renderer r(wrap_, soft, in_table_);
    r.line_start_ = line_start;
    r.inlines(list);
    return r.take();
  }

  void caption_block(const ast::Block& b, std::vector<std::string>& lines) {
    auto text = [&](const ast::Inlines& in) { lines.push_back(sub_inlines(in, Soft::CellBreak, true)); };
    if (auto* c = para_content(b)) return text(*c);
    if (auto* h = std::get_if<ast::Header>(&b)) return text(h->content);
    if (auto* lb = std::get_if<ast::LineBlock>(&b)) {
      for (const auto& l : lb->lines) text(l);
      return;
    }
    if (auto* cb = std::get_if<ast::CodeBlock>(&b)) return lines.push_back(inline_code(cb->text));
    if (auto* raw = std::get_if<ast::RawBlock>(&b)) {
      return lines.push_back(common::raw_passthrough(*raw->format, raw->text, "dokuwiki", 2));
    }
    if (auto* q = std::get_if<ast::BlockQuote>(&b)) return caption_lines(q->content, lines);
    if (auto* d = std::get_if<ast::Div>(&b)) return caption_lines(d->content, lines);
    if (auto* f = std::get_if<ast::Figure>(&b)) return caption_lines(f->content, lines);
    const char* marker = nullptr;
    if (auto* items = list_items(b, &marker)) {
      for (const auto& item : *items) caption_lines(item, lines);
      return;
    }
    if (auto* dl = std::get_if<ast::DefinitionList>(&b)) {
      for (const auto& it : dl->items) {
        text(it.term);
        for (const auto& d : it.definitions) caption_lines(d, lines);
      }
      return;
    }
    if (auto* t = std::get_if<ast::TableBlock>(&b)) return caption_lines(t->table->caption.blocks, lines);
  }

  void block_here(const ast::Block& b) {
    if (auto* c = para_content(b)) return line(*c);
    if (auto* lb = std::get_if<ast::LineBlock>(&b)) {
      for (std::size_t i = 0; i < lb->lines.size(); ++i) {
        if (i > 0) put("\\\\\n");
        line(lb->lines[i]);
      }
      return;
    }
    if (auto* cb = std::get_if<ast::CodeBlock>(&b)) return put(code_form(*cb));
    if (auto* raw = std::get_if<ast::RawBlock>(&b)) {
      return put(common::raw_passthrough(*raw->format, raw->text, "dokuwiki", 2));
    }
    if (auto* q = std::get_if<ast::BlockQuote>(&b)) {
      budget::charge(1);
      if (budget::exhausted()) return;
      quote_ += '>';
      const bool was_pending = pending_;
      const std::size_t start = out_.size();
      pending_ = true;
      const Soft soft = soft_;
      soft_ = Soft::Newline;
      blocks(q->content);
      soft_ = soft;
      quote_.pop_back();
      // A quote that wrote nothing leaves its line as it was.
      if (out_.size() == start) pending_ = was_pending;
      else if (pending_) pending_ = !quote_.empty();
      return;
    }
    const char* marker = nullptr;
    if (auto* items = list_items(b, &marker)) return list(*items, 2, marker);
    if (auto* dl = std::get_if<ast::DefinitionList>(&b)) {
      for (std::size_t i = 0; i < dl->items.size(); ++i) {
        if (budget::exhausted()) return;
        if (i > 0) put("\n");
        definition(dl->items[i]);
      }
      return;
    }
    if (auto* h = std::get_if<ast::Header>(&b)) {
      // The wiki has five levels: a single "=" on each side is text.
      const std::int64_t level = std::clamp<std::int64_t>(h->level, 1, 5);
      const std::string bar(static_cast<std::size_t>(7 - level), '=');
      std::string text;
      for (const ast::Inline& i : h->content) bare(i, text);
      put(bar + " " + text + " " + bar);
      return;
    }
    if (std::holds_alternative<ast::HorizontalRule>(b)) return put("\n----");
    if (auto* t = std::get_if<ast::TableBlock>(&b)) return table(*t->table);
    if (auto* f = std::get_if<ast::Figure>(&b)) {
      const std::size_t start = out_.size();
      blocks(f->content);
      const bool had = out_.size() > start;
      if (!f->caption->blocks.empty()) {
        const std::size_t mark = out_.size();
        const bool was_pending = pending_;
        if (had) put("\n");
        const std::size_t body = out_.size();
        blocks(f->caption->blocks);
        if (out_.size() == body) {
          cut(mark);
          pending_ = was_pending;
        }
      }
      if (out_.size() > start) put("\n");
      return;
    }
    if (auto* d = std::get_if<ast::Div>(&b)) {
      if (const ast::CodeBlock* cb = named_code(*d)) {
        return put(code_form(*cb, ast::to_plain_text(std::get<ast::Plain>(d->content[0]).content)));
      }
      const std::size_t start = out_.size();
      blocks(d->content);
      if (out_.size() > start && !ends_inline(d->content)) put("\n");
      return;
    }
  }

  // Whether the text of these blocks ends inline: the last block is a Plain
  // or a Header, looking through a last quote or Div.  The answer is kept
  // for every list the walk passes, so Divs nested a million deep cost one
  // walk in all rather than one per level.
  bool ends_inline(const ast::Blocks& blocks) {
    std::vector<const ast::Blocks*> path;
    const ast::Blocks* at = &blocks;
    bool result = false;
    for (;;) {
      if (auto it = ends_inline_.find(at); it != ends_inline_.end()) {
        result = it->second;
        break;
      }
      path.push_back(at);
      if (at->empty()) {
        result = true;
        break;
      }
      const ast::Block& last = at->back();
      if (std::holds_alternative<ast::Plain>(last) || std::holds_alternative<ast::Header>(last)) {
        result = true;
        break;
      }
      if (auto* q = std::get_if<ast::BlockQuote>(&last)) at = &q->content;
      else if (auto* d = std::get_if<ast::Div>(&last)) at = &d->content;
      else break;
    }
    for (const ast::Blocks* p : path) ends_inline_[p] = result;
    return result;
  }

  // List items: the text on the marker line, nested lists after it.
  void item(const ast::Blocks& blocks, std::size_t indent, const std::string& prefix) {
    if (blocks.empty()) return put(std::string_view(prefix).substr(0, prefix.size() - 1));
    const ast::Inlines* first = para_content(blocks.front());
    const Soft soft = soft_;
    if (first != nullptr) {
      bool only_lists = true;
      const char* marker = nullptr;
      for (std::size_t i = 1; i < blocks.size() && only_lists; ++i) only_lists = list_items(blocks[i], &marker);
      const bool with_code = blocks.size() == 2 && std::holds_alternative<ast::CodeBlock>(blocks[1]);
      if (with_code || only_lists) {
        put(prefix);
        soft_ = Soft::Space;
        line(*first);
        soft_ = soft;
        if (with_code) return put(code_form(std::get<ast::CodeBlock>(blocks[1])));
        for (std::size_t i = 1; i < blocks.size(); ++i) {
          put("\n");
          auto* items = list_items(blocks[i], &marker);
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { list(*items, indent + 2, marker); });
        }
        return;
      }
    }
    put(prefix);
    item_line({&blocks}, indent + 2);
  }

  // The blocks of a list item that stock DokuWiki shows in the item: an
  // item is one line, so its blocks are joined with forced line breaks (an
  // empty line between two blocks), a code block stands where it is (the
  // item goes on after its end tag), and lists follow as nested lists.
  void item_line(std::initializer_list<const ast::Blocks*> lists, std::size_t indent) {
    item_line(std::span<const ast::Blocks* const>(lists.begin(), lists.size()), indent);
  }

  // The blocks of `lists`, one list after another, as one item's.
  void item_line(std::span<const ast::Blocks* const> lists, std::size_t indent) {
    bool text_before = false;
    const char* marker = nullptr;
    for (const ast::Blocks* group : lists) {
      for (const ast::Block& b : *group) {
        if (budget::exhausted()) return;
        if (auto* items = list_items(b, &marker)) {
          put("\n");
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { list(*items, indent, marker); });
          // Text after a nested list can only go on in its last item: set
          // apart there as a block of its own.
          text_before = true;
          continue;
        }
        if (auto* cb = std::get_if<ast::CodeBlock>(&b)) {
          put(code_form(*cb));
          text_before = false;
          continue;
        }
        if (auto* d = std::get_if<ast::Div>(&b); d && named_code(*d)) {
          put(code_form(*named_code(*d), ast::to_plain_text(std::get<ast::Plain>(d->content[0]).content)));
          text_before = false;
          continue;
        }
        // The block is written in place, one line, after the break from
        // the text before it (or the quote's prefix) that are taken back
        // again if it writes nothing.
        const std::size_t mark = out_.size();
        const bool was_pending = pending_;
        bool prefix = false;
        if (text_before) {
          put("\\\\ \\\\ ");
        } else if (pending_) {
          out_ += quote_;
          out_ += ' ';
          pending_ = false;
          prefix = true;
        }
        const std::size_t body = out_.size();
        Renderer r(wrap_, Soft::Space, in_table_, out_, holes_, store_);
        velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { r.cell_block(b); });
        if (out_.size() == body) {
          cut(mark);
          pending_ = was_pending;
          continue;
        }
        if (prefix) budget::charge(quote_.size() + 1);
        text_before = true;
      }
    }
  }

  void definition(const ast::DefinitionItem& it) {
    const Soft soft = soft_;
    soft_ = Soft::Space;
    put("  * **");
    line(it.term);
    put("** ");
    soft_ = soft;
    if (it.definitions.empty()) return;
    const bool simple = std::all_of(it.definitions.begin(), it.definitions.end(), [](const ast::Blocks& d) {
      return d.size() == 1 && para_content(d.front()) != nullptr;
    });
    if (simple) {
      soft_ = Soft::Space;
      for (std::size_t i = 0; i < it.definitions.size(); ++i) {
        if (i > 0) put("; ");
        inlines(*para_content(it.definitions[i].front()));
      }
      soft_ = soft;
      return;
    }
    std::vector<const ast::Blocks*> all;
    for (const auto& d : it.definitions) all.push_back(&d);
    item_line(all, 4);
  }

  // Drops the text from `mark` on, and the holes in it.
  void cut(std::size_t mark) {
    out_.resize(mark);
    // A hole is never last in the text it was put in (its row's marker
    // follows it), so one at the mark came after it.
    while (!holes_.empty() && holes_.back().at >= mark) holes_.pop_back();
  }

  // A cell's text, made one line, with its holes.
  Piece cell_text(const ast::Cell& cell) {
    Renderer r(wrap_, Soft::CellBreak, true, store_);
    bool any = false;
    for (const ast::Block& b : cell.blocks) {
      const std::size_t mark = r.out_.size();
      if (any) r.put("\n\n");
      const std::size_t body = r.out_.size();
      r.cell_block(b);
      if (r.out_.size() == body) r.cut(mark);
      else any = true;
    }
    Piece p{std::move(r.out_), std::move(r.holes_), 0};
    one_line(p.text, p.holes);
    p.length = velto_ast::unicode::char_count(p.text);
    for (const Hole& h : p.holes) p.length += store_[h.piece].length;
    return p;
  }

  void table(const ast::Table& t) {
    if (budget::exhausted()) return;
    const std::size_t columns = t.col_specs.size();
    auto grid = common::tables::RowSpanGrid::for_columns(columns);
    // A slot covered by a column span is written empty, which the wiki
    // reads as the span; one covered by a row span holds ":::", the wiki's
    // row span; an empty cell holds at least a space, since no text at all
    // would span the cell before it.
    enum class Kind { Cell, ColSpan, RowSpan };
    struct RenderedRow {
      std::vector<Piece> slots;
      std::vector<Kind> kinds;
      bool header;
    };
    std::vector<RenderedRow> rows;
    auto place = [&](const ast::Row& row, bool header) {
      RenderedRow r{{}, {}, header};
      std::int64_t span_left = 0;
      for (const auto& slot : grid.place_slots(row.cells)) {
        if (auto* c = std::get_if<common::tables::GridSlot::Cell>(&slot.kind)) {
          r.slots.push_back(cell_text(*c->cell));
          r.kinds.push_back(Kind::Cell);
          span_left = c->cell->col_span > 1 ? c->cell->col_span - 1 : 0;
        } else if (span_left > 0) {
          r.slots.emplace_back();
          r.kinds.push_back(Kind::ColSpan);
          --span_left;
        } else {
          r.slots.push_back(Piece{":::", {}, 3});
          r.kinds.push_back(Kind::RowSpan);
        }
      }
      while (r.slots.size() < columns) {
        r.slots.emplace_back();
        r.kinds.push_back(Kind::Cell);
      }
      rows.push_back(std::move(r));
    };
    for (const auto& row : t.head.rows) place(row, true);
    for (const auto& body : t.bodies) {
      for (const auto& row : body.head) place(row, false);
      for (const auto& row : body.body) place(row, false);
    }
    for (const auto& row : t.foot.rows) place(row, false);
    if (budget::exhausted()) return;
    std::vector<std::size_t> width(columns, 0);
    for (const auto& r : rows)
      for (std::size_t j = 0; j < r.slots.size() && j < columns; ++j)
        width[j] = std::max(width[j], r.slots[j].length);
    for (std::size_t& w : width) w = std::max<std::size_t>(w, 1);
    // The wiki reads no table inside a list item or a table cell, where the
    // cell marks would show as text or split the outer cell: there a row is
    // its cells' text parted by a bar written as text, one line a row, and
    // nothing is padded.
    const bool nested = in_table_ || one_line_;
    // The spaces before and after a slot's text.
    auto padding = [&](std::size_t j, const Piece& s, Kind kind) -> std::pair<std::size_t, std::size_t> {
      if (kind == Kind::ColSpan || nested) return {0, 0};
      const std::size_t q = j < columns ? width[j] : 1;
      const std::size_t u = s.length;
      const ast::Alignment align = j < columns ? t.col_specs[j].alignment : ast::Alignment::AlignDefault;
      auto spaces = [&](std::size_t extra) { return q + extra >= u ? q + extra - u : 0; };
      switch (align) {
        case ast::Alignment::AlignLeft: return {0, spaces(2)};
        case ast::Alignment::AlignRight: return {spaces(2), 0};
        case ast::Alignment::AlignCenter: {
          const std::size_t x = spaces(4);
          return {x / 2, x - x / 2};
        }
        case ast::Alignment::AlignDefault: break;
      }
      return {0, spaces(0)};
    };
    // The padded rows are charged before they are made, so a table that
    // padding would blow up fails before its text takes the memory.  The
    // text in a cell's holes was charged by the tables that made it.
    std::uint64_t size = 0;
    for (const auto& r : rows) {
      size += 2;
      for (std::size_t j = 0; j < r.slots.size(); ++j) {
        const auto [before, after] = padding(j, r.slots[j], r.kinds[j]);
        size += 1 + before + r.slots[j].text.size() + after;
      }
    }
    budget::charge(size);
    if (budget::exhausted()) return;
    std::string text;
    Renderer cap(wrap_, Soft::CellBreak, false);
    std::vector<std::string> lines;
    cap.caption_lines(t.caption.blocks, lines);
    std::string caption;
    for (const auto& l : lines) {
      if (l.empty()) continue;
      if (!caption.empty()) caption += "\\\\\n";
      caption += l;
    }
    if (!caption.empty()) text += caption + "\n";
    budget::charge(text.size());
    std::vector<Hole> holes;
    // A short slot's text goes in the row; a longer one is kept aside.
    auto put_slot = [&](Piece& s) {
      if (s.holes.empty() && s.text.size() <= kInlineCell) {
        text += s.text;
      } else {
        holes.push_back({text.size(), store_.size()});
        store_.push_back(std::move(s));
      }
    };
    const std::string bar = " " + escape("|", false, in_table_) + " ";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) text += '\n';
      if (nested) {
        bool first = true;
        for (std::size_t j = 0; j < rows[i].slots.size(); ++j) {
          if (rows[i].kinds[j] != Kind::Cell) continue;
          if (!first) text += bar;
          first = false;
          put_slot(rows[i].slots[j]);
        }
        continue;
      }
      const char delim = rows[i].header ? '^' : '|';
      for (std::size_t j = 0; j < rows[i].slots.size(); ++j) {
        Piece& s = rows[i].slots[j];
        const auto [before, after] = padding(j, s, rows[i].kinds[j]);
        text += delim;
        text.append(before, ' ');
        put_slot(s);
        text.append(after, ' ');
      }
      text += delim;
    }
    // A hole is never last in its text (the cuts rely on it): an empty
    // "%%%%", which the wiki shows as nothing, ends an inner table's text.
    if (!holes.empty() && holes.back().at == text.size()) text += "%%%%";
    put(text, holes);
  }

  // Writes a text with holes, which go to the same places in `out_`.
  void put(std::string_view text, const std::vector<Hole>& holes) {
    std::size_t from = 0;
    for (const Hole& h : holes) {
      put(text.substr(from, h.at - from));
      holes_.push_back({out_.size(), h.piece});
      from = h.at;
    }
    put(text.substr(from));
  }

  void bare(const ast::Inline& in, std::string& out) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { bare_here(in, out); });
  }

  void bare_all(const ast::Inlines& list, std::string& out) {
    for (const ast::Inline& i : list) bare(i, out);
  }

  void bare_here(const ast::Inline& in, std::string& out) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math> || std::is_same_v<T, ast::Code>) {
            out += escape(v.text, false, in_table_);
          } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                               std::is_same_v<T, ast::LineBreak>) {
            out += ' ';
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            const bool single = v.quote_type == ast::QuoteType::SingleQuote;
            out += single ? "\u2018" : "\u201C";
            bare_all(v.content, out);
            out += single ? "\u2019" : "\u201D";
          } else if constexpr (std::is_same_v<T, ast::RawInline> || std::is_same_v<T, ast::Note>) {
          } else {
            bare_all(v.content, out);
          }
        },
        static_cast<const ast::InlineVariant&>(in));
  }

  void inline_(const ast::Inline& in) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { inline_here(in); });
  }

  // Formatting of a kind already open is only its content: the wiki does
  // not nest a kind in itself, and its markers there would close the outer
  // one.  A note opens afresh.
  void wrapped(std::string_view open, const ast::Inlines& content, std::string_view close, unsigned kind) {
    if (open_ & kind) return inlines(content);
    open_ |= kind;
    markup(open);
    line_start_ = false;
    inlines(content);
    markup(close);
    open_ &= ~kind;
  }

  // Writes markup after text: a last character of the text that would
  // make a pair with the markup's first ("a/" before "//", "[" before
  // "[[") is set apart as literal text first.
  void markup(std::string_view text) {
    if (!text.empty() && !out_.empty() && out_.size() == text_end_ && out_.back() == text.front() &&
        std::string_view("/*_'[{(\\").find(text.front()) != std::string_view::npos) {
      out_.pop_back();
      out_ += "%%";
      out_ += text.front();
      out_ += "%%";
      budget::charge(4);
    }
    put(text);
  }

  // Whether the wiki links `url` by itself when it stands bare in the text:
  // a scheme, "://" and more. A page name or a relative path does not link.
  static bool links_by_itself(std::string_view url) {
    std::size_t i = 0;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.')) {
      ++i;
    }
    return i > 0 && std::isalpha(static_cast<unsigned char>(url[0])) &&
           url.substr(i).starts_with("://") && url.size() > i + 3;
  }

  void link(const ast::Link& l) {
    const std::string label = ast::to_plain_text(l.content);
    const std::string& url = l.target()->url;
    if (common::uri::label_matches_url(label, url) && url.find(' ') == std::string::npos &&
        links_by_itself(url)) {
      return markup(url);
    }
    const bool plain_label = !l.content.empty() && std::all_of(l.content.begin(), l.content.end(), [](const ast::Inline& i) {
      return std::holds_alternative<ast::Str>(i) || std::holds_alternative<ast::Space>(i) ||
             std::holds_alternative<ast::SoftBreak>(i);
    });
    const std::string address = url.starts_with("mailto:") ? url.substr(7) : std::string();
    if (!address.empty() && address.find('@') != std::string::npos &&
        address.find_first_of(" |]") == std::string::npos) {
      if (plain_label && label == address) return markup("<" + label + ">");
      // Another label: the wiki's own link to an address, with that label
      // (a "mailto:" in brackets would be a page name).
      return markup("[[" + address + "|" + label + "]]");
    }
    std::string target = url.starts_with("/") ? url.substr(1) : url;
    replace_all(target, "|", "%7C");
    // An image alone is the link's title, shown as the image.
    if (l.content.size() == 1 && std::holds_alternative<ast::Image>(l.content.front())) {
      return markup("[[" + target + "|" + image_markup(std::get<ast::Image>(l.content.front())) + "]]");
    }
    // The wiki shows a link's text as it stands, markup and "%%" included,
    // so the label is its plain text, unescaped.
    markup("[[" + target + "|" + label + "]]");
  }

  void image(const ast::Image& img) { markup(image_markup(img)); }

  static std::string image_markup(const ast::Image& img) {
    std::string ref = img.target()->url;
    replace_all(ref, "|", "%7C");
    replace_all(ref, "}}", "%7D%7D");
    const auto w = attr_dimension(*img.attr(), "width");
    const auto h = attr_dimension(*img.attr(), "height");
    if (w && h) ref += "?" + std::to_string(*w) + "x" + std::to_string(*h);
    else if (w) ref += "?" + std::to_string(*w);
    else if (h) ref += "?0x" + std::to_string(*h);
    std::string label;
    // Like a link's text, a media label is shown as it stands.
    if (!img.target()->title.empty()) label = img.target()->title;
    else label = ast::to_plain_text(img.content);
    // A label cannot hold the closing braces: the image goes without one.
    if (label.find("}}") != std::string::npos || label.ends_with('}')) label.clear();
    return label.empty() ? "{{" + ref + "}}" : "{{" + ref + "|" + label + "}}";
  }

  void inline_here(const ast::Inline& in) {
    const bool at_start = line_start_;
    line_start_ = false;
    if (auto* s = std::get_if<ast::Str>(&in)) {
      put(escape(s->text, at_start, in_table_));
      text_end_ = out_.size();
      return;
    }
    if (auto* v = std::get_if<ast::Emph>(&in)) return wrapped("//", v->content, "//", 1);
    if (auto* v = std::get_if<ast::Underline>(&in)) return wrapped("__", v->content, "__", 2);
    if (auto* v = std::get_if<ast::Strong>(&in)) return wrapped("**", v->content, "**", 4);
    if (auto* v = std::get_if<ast::Strikeout>(&in)) return wrapped("<del>", v->content, "</del>", 8);
    if (auto* v = std::get_if<ast::Superscript>(&in)) return wrapped("<sup>", v->content, "</sup>", 16);
    if (auto* v = std::get_if<ast::Subscript>(&in)) return wrapped("<sub>", v->content, "</sub>", 32);
    if (auto* v = std::get_if<ast::SmallCaps>(&in)) {
      line_start_ = at_start;
      return inlines(v->content);
    }
    if (auto* v = std::get_if<ast::Span>(&in)) {
      line_start_ = at_start;
      return inlines(v->content);
    }
    if (auto* v = std::get_if<ast::Cite>(&in)) {
      line_start_ = at_start;
      return inlines(v->content);
    }
    if (auto* q = std::get_if<ast::Quoted>(&in)) {
      const bool single = q->quote_type == ast::QuoteType::SingleQuote;
      return wrapped(single ? "\u2018" : "\u201C", q->content, single ? "\u2019" : "\u201D", 0);
    }
    if (auto* c = std::get_if<ast::Code>(&in)) return markup(inline_code(c->text));
    // Blanks opening a line would make it an indented code block or a list
    // item; they show as nothing in the wiki, so none is written.
    const bool blank = std::holds_alternative<ast::Space>(in) ||
                       (std::holds_alternative<ast::SoftBreak>(in) &&
                        (wrap_ != velto_core::WrapMode::Preserve || soft_ == Soft::Space));
    if (blank && at_start) {
      line_start_ = true;
      return;
    }
    if (std::holds_alternative<ast::Space>(in)) return put(" ");
    if (std::holds_alternative<ast::SoftBreak>(in)) {
      if (wrap_ != velto_core::WrapMode::Preserve || soft_ == Soft::Space) return put(" ");
      if (soft_ == Soft::CellBreak) return put("\\\\ ");
      put("\n");
      line_start_ = true;
      return;
    }
    if (std::holds_alternative<ast::LineBreak>(in)) {
      // A quote's lines are its own, and a list item is one line: a break
      // there stays on the line, so the item or formatting goes on.
      if (!quote_.empty() || soft_ == Soft::Space) return markup("\\\\ ");
      markup("\\\\\n");
      line_start_ = true;
      return;
    }
    if (auto* m = std::get_if<ast::Math>(&in)) {
      const char* d = m->math_type == ast::MathType::DisplayMath ? "$$" : "$";
      return put(d + m->text + d);
    }
    if (auto* r = std::get_if<ast::RawInline>(&in)) {
      return put(common::raw_passthrough(*r->format, r->text, "dokuwiki", 2));
    }
    if (auto* l = std::get_if<ast::Link>(&in)) return link(*l);
    if (auto* img = std::get_if<ast::Image>(&in)) return image(*img);
    if (auto* n = std::get_if<ast::Note>(&in)) {
      const Soft soft = soft_;
      soft_ = soft == Soft::CellBreak ? soft : Soft::Newline;
      const unsigned open = open_;
      open_ = 0;
      if (!quote_.empty() || soft == Soft::Space) {
        // In a quote every line is a line of the quote, and a list item is
        // one line: the note is one line there, its blocks joined with
        // forced breaks.
        Renderer r(wrap_, Soft::Space, in_table_, store_);
        r.blocks(n->content);
        std::string text = std::move(r.out_);
        std::vector<Hole> holes = std::move(r.holes_);
        one_line(text, holes);
        // A ")" last in the note would make the closing "))" read one
        // early, the last ")" left outside the note.  (Text, not a hole,
        // is last: a hole is followed by its row's marker.)
        if (text.ends_with(')')) text.replace(text.size() - 1, 1, "%%)%%");
        markup("((");
        put(text, holes);
        put("))");
      } else {
        markup("((");
        blocks(n->content);
        put("\n))");
      }
      open_ = open;
      soft_ = soft;
      return;
    }
  }

  velto_core::WrapMode wrap_;
  Soft soft_;
  bool in_table_;
  bool line_start_ = false;
  // The formatting kinds open where the text is written (one bit each).
  unsigned open_ = 0;
  // Where the last text written ends in `out_`.
  std::size_t text_end_ = std::string::npos;
  bool pending_ = false;
  std::string quote_;
  std::string own_;
  std::string& out_ = own_;
  std::vector<Hole> own_holes_;
  std::vector<Hole>& holes_ = own_holes_;
  Store own_store_;
  Store& store_ = own_store_;
  // Line ends are written as `one_line` writes them, in the text from
  // `base_` on.
  bool one_line_ = false;
  std::size_t base_ = 0;
  std::unordered_map<const ast::Blocks*, bool> ends_inline_;
};

}  // namespace

velto_core::Result<std::string> DokuwikiWriter::render_document(const velto_core::Document& doc,
                                                                const velto_core::WriterOptions& options) const {
  Renderer r(options.wrap, Soft::Newline, false);
  r.blocks(doc.blocks);
  return r.take();
}

}  // namespace velto_writers::dokuwiki
