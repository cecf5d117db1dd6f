#include "velto-writers/src/jira/jira.hpp"

#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/jira/escape.hpp"
#include "velto-writers/src/math/math.hpp"

namespace velto_writers::jira {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;
namespace budget = velto_core::budget;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

bool line_closed(const ast::Block& b) {
  return std::holds_alternative<ast::CodeBlock>(b) || std::holds_alternative<ast::BlockQuote>(b) ||
         std::holds_alternative<ast::Header>(b) || std::holds_alternative<ast::HorizontalRule>(b);
}

Context last_char(const std::string& out, std::size_t since) {
  if (out.size() <= since) return kNoChar;
  return unicode::decode_before(out, out.size()).code_point;
}

Context first_char(std::string_view text) {
  return text.empty() ? kNoChar : unicode::decode(text, 0).code_point;
}

// Whether a code line would end the block it is written in: a line whose
// text, trailing blanks aside, ends in the closing tag.
bool closes_code(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t e = end;
    while (e > start && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (e - start >= 6 && text.substr(e - 6, 6) == "{code}") return true;
    start = end + 1;
  }
  return false;
}

// Whether the text of `list` starts as a paragraph: lines of text, or a
// division's anchor.
bool opens_paragraph(const ast::Blocks& list) {
  const ast::Blocks* at = &list;
  while (!at->empty()) {
    const ast::Block& b = at->front();
    if (std::holds_alternative<ast::Para>(b) || std::holds_alternative<ast::Plain>(b) ||
        std::holds_alternative<ast::LineBlock>(b)) {
      return true;
    }
    if (auto* d = std::get_if<ast::Div>(&b)) {
      if (!d->attr->identifier.empty()) return true;
      at = &d->content;
    } else if (auto* f = std::get_if<ast::Figure>(&b)) {
      at = &f->content;
    } else {
      return false;
    }
  }
  return false;
}

// A paragraph line that would read as a heading ("h1. "), a quote ("bq. "),
// a list item ("# ") or a table row ("|") gets a backslash that the reader
// drops.
void guard_line_starts(std::string& out, std::size_t start) {
  std::string guarded;
  std::size_t copied = start;
  for (std::size_t line = start; line < out.size();) {
    std::size_t q = line;
    while (q < out.size() && (out[q] == ' ' || out[q] == '\t')) ++q;
    const std::string_view rest = std::string_view(out).substr(q);
    std::size_t at = std::string_view::npos;
    if (rest.size() >= 3 && rest[0] == 'h' && rest[1] >= '1' && rest[1] <= '6' && rest[2] == '.') {
      at = q + 2;
    } else if (rest.starts_with("bq.")) {
      at = q + 2;
    } else if (rest.starts_with("|")) {
      at = q;  // a table row
    } else {
      std::size_t r = 0;
      while (r < rest.size() && (rest[r] == '*' || rest[r] == '#' || rest[r] == '-')) ++r;
      if (r > 0 && r < rest.size() && rest[r] == ' ') at = q;
    }
    if (at != std::string_view::npos) {
      guarded.append(out, copied, at - copied);
      guarded += '\\';
      copied = at;
    }
    const std::size_t nl = out.find('\n', q);
    if (nl == std::string::npos) break;
    line = nl + 1;
  }
  if (guarded.empty()) return;
  guarded.append(out, copied, std::string::npos);
  out.replace(start, std::string::npos, guarded);
}

class State {
 public:
  explicit State(velto_core::WrapMode wrap) : wrap_(wrap) {}

  // A rendered note: its text, whether its last block closes its own line,
  // and whether its text may follow its number on the number's line.
  struct Note {
    std::string text;
    bool closed;
    bool after_number;
  };
  std::vector<Note> notes;

  // In a list item a blank line or a rule line ends the list: there the
  // blocks follow each other on the next line, neighbouring paragraphs
  // becoming lines of one, and rules are left out.
  void blocks(std::string& out, const ast::Blocks& list) {
    const bool in_item = around_.item_depth > 0;
    const ast::Block* previous = nullptr;
    for (const ast::Block& b : list) {
      if (budget::exhausted()) return;
      if (in_item && rule(b)) continue;
      if (previous != nullptr) out += in_item || line_closed(*previous) ? "\n" : "\n\n";
      block(out, b);
      previous = &b;
    }
  }

  // The last block of `list` that `blocks` writes.
  const ast::Block* last_written(const ast::Blocks& list) const {
    for (std::size_t i = list.size(); i-- > 0;) {
      if (around_.item_depth == 0 || !rule(list[i])) return &list[i];
    }
    return nullptr;
  }

  void block(std::string& out, const ast::Block& b) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { block_here(out, b); });
  }

  void inlines_bounded(std::string& out, const ast::Inlines& list, Context before, Context after) {
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
      Context prev = i == 0 ? before : last_char(out, start);
      Context next = i + 1 < list.size() ? leading_char(list[i + 1]) : after;
      inline_(out, list[i], prev, next);
    }
  }

 private:
  std::string run(const ast::Inlines& list, Context before, Context after) {
    std::string out;
    inlines_bounded(out, list, before, after);
    return out;
  }

  void block_here(std::string& out, const ast::Block& b) {
    const std::size_t start = out.size();
    open_address_ = false;
    if (auto* p = std::get_if<ast::Plain>(&b)) {
      inlines_bounded(out, p->content, kNoChar, kNoChar);
      return guard_line_starts(out, start);
    }
    if (auto* p = std::get_if<ast::Para>(&b)) {
      inlines_bounded(out, p->content, kNoChar, kNoChar);
      return guard_line_starts(out, start);
    }
    if (auto* lb = std::get_if<ast::LineBlock>(&b)) {
      for (std::size_t i = 0; i < lb->lines.size(); ++i) {
        if (i > 0) out += '\n';
        inlines_bounded(out, lb->lines[i], kNoChar, kNoChar);
      }
      return guard_line_starts(out, start);
    }
    if (auto* cb = std::get_if<ast::CodeBlock>(&b)) return code_block(out, *cb);
    if (auto* raw = std::get_if<ast::RawBlock>(&b)) {
      out += common::raw_passthrough(*raw->format, raw->text, "jira", 0);
      return;
    }
    if (auto* q = std::get_if<ast::BlockQuote>(&b)) return quote(out, *q);
    if (auto* ol = std::get_if<ast::OrderedList>(&b)) return list_levels(out, "#", ol->items, "");
    if (auto* bl = std::get_if<ast::BulletList>(&b)) return list_levels(out, "*", bl->items, "");
    if (auto* dl = std::get_if<ast::DefinitionList>(&b)) return definitions(out, *dl);
    if (auto* h = std::get_if<ast::Header>(&b)) {
      out += "h" + std::to_string(h->level) + ". ";
      if (!h->attr->identifier.empty()) out += "{anchor:" + h->attr->identifier + "}";
      ++around_.one_line;
      inlines_bounded(out, h->content, kNoChar, kNoChar);
      --around_.one_line;
      return;
    }
    if (std::holds_alternative<ast::HorizontalRule>(b)) {
      out += "----";
      return;
    }
    if (auto* t = std::get_if<ast::TableBlock>(&b)) return table(out, *t->table);
    if (auto* f = std::get_if<ast::Figure>(&b)) return blocks(out, f->content);
    if (auto* d = std::get_if<ast::Div>(&b)) {
      if (!d->attr->identifier.empty()) {
        std::string content;
        blocks(content, d->content);
        // In a list item an anchor with nothing after it would stand as a
        // line of the paragraphs around it.
        if (content.empty() && around_.item_depth > 0) return;
        out += "{anchor:" + d->attr->identifier + "}";
        // Only a paragraph may follow the anchor on its line: any other
        // block starts only at a line's start.
        const bool paragraph = !d->content.empty() && (std::holds_alternative<ast::Para>(d->content.front()) ||
                                                       std::holds_alternative<ast::Plain>(d->content.front()));
        // An anchor opening the content shares this one's line: a line
        // feed between them would be a line break.
        if (!paragraph && !content.empty() && !content.starts_with("{anchor:")) out += anchor_break();
        out += content;
        return;
      }
      return blocks(out, d->content);
    }
  }

  // An anchor before a block that must open a line stands on its own: a
  // blank line after it would end a list item around it, where one line
  // feed ends the anchor's paragraph as well.
  std::string_view anchor_break() const { return around_.item_depth > 0 ? "\n" : "\n\n"; }

  // A rule line ends the list it would stand in: in a list item it can only
  // open the item, after its marker, and is left out anywhere else.
  static bool rule(const ast::Block& b) { return std::holds_alternative<ast::HorizontalRule>(b); }

  // A code text that would end its own macro early is written in the other
  // macro, when that one's closer does not occur in it.
  void code_block(std::string& out, const ast::CodeBlock& cb) {
    if (!cb.attr->identifier.empty()) {
      out += "{anchor:" + cb.attr->identifier + "}";
      out += anchor_break();
    }
    const bool has_class = !cb.attr->classes.empty();
    const bool code_breaks = closes_code(cb.text);
    const bool noformat_breaks = cb.text.find("{noformat}") != std::string::npos;
    bool as_code = has_class;
    if (has_class && code_breaks && !noformat_breaks) as_code = false;
    if (!has_class && noformat_breaks && !code_breaks) as_code = true;
    if (as_code) {
      out += has_class ? "{code:" + cb.attr->classes.front() + "}\n" : "{code}\n";
      // The closer follows the text directly, as the reader keeps the line
      // feed before a closer on a line of its own.
      out += cb.text;
      out += "{code}";
    } else {
      out += "{noformat}\n";
      out += cb.text;
      out += "{noformat}";
    }
  }

  void quote(std::string& out, const ast::BlockQuote& q) {
    if (q.content.size() == 1) {
      const ast::Inlines* para = nullptr;
      if (auto* p = std::get_if<ast::Plain>(&q.content.front())) para = &p->content;
      if (auto* p = std::get_if<ast::Para>(&q.content.front())) para = &p->content;
      if (para) {
        std::string text = run(*para, kNoChar, kNoChar);
        out += text.find('\n') != std::string::npos ? "{quote}\n" + text + "\n{quote}" : "bq. " + text;
        return;
      }
    }
    out += "{quote}\n";
    blocks(out, q.content);
    const ast::Block* last = last_written(q.content);
    // In a list item an empty quote takes no blank line, and a code
    // block's closer ends its line: the list's lines are taken before the
    // quote is read, and its code lines are kept whole only when their
    // closing line is found.
    const bool in_item = around_.item_depth > 0;
    if (last == nullptr ? !in_item : !line_closed(*last) || (in_item && std::holds_alternative<ast::CodeBlock>(*last))) {
      out += '\n';
    }
    out += "{quote}";
  }

  // Every line of a level carries the markers of all enclosing levels, so
  // those bytes are charged: a deep ladder of lists ends in the budget error
  // instead of prefixes quadratic in its depth.
  void list_levels(std::string& out, std::string_view marker, const std::vector<ast::Blocks>& items,
                   std::string_view parent) {
    const std::string prefix = std::string(parent) + std::string(marker);
    budget::charge(prefix.size());
    bool first_line = true;
    auto line = [&] {
      if (!first_line) out += '\n';
      first_line = false;
    };
    for (const ast::Blocks& item : items) {
      if (budget::exhausted()) return;
      bool started = false;
      for (const ast::Block& b : item) {
        if (budget::exhausted()) return;
        const ast::Inlines* para = nullptr;
        if (auto* p = std::get_if<ast::Plain>(&b)) para = &p->content;
        if (auto* p = std::get_if<ast::Para>(&b)) para = &p->content;
        if (para) {
          line();
          if (!started) {
            out += prefix;
            out += ' ';
            budget::charge(prefix.size() + 1);
          }
          // Text after the marker or on a later line of the item would read
          // as markers of a deeper level, a heading or a quote.
          const std::size_t text_start = out.size();
          inlines_bounded(out, *para, kNoChar, kNoChar);
          guard_line_starts(out, text_start);
          started = true;
        } else if (auto* ol = std::get_if<ast::OrderedList>(&b)) {
          line();
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { list_levels(out, "#", ol->items, prefix); });
          started = true;
        } else if (auto* bl = std::get_if<ast::BulletList>(&b)) {
          line();
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { list_levels(out, "*", bl->items, prefix); });
          started = true;
        } else if (rule(b)) {
          if (started) continue;
          line();
          out += prefix;
          out += " ----";
          budget::charge(prefix.size() + 1);
          started = true;
        } else {
          // Any other block opening the item follows its marker, as the
          // item's text is read as blocks; a block that writes nothing
          // leaves no line.
          std::string text = item_block(b);
          if (text.empty()) continue;
          line();
          if (!started) {
            out += prefix;
            out += ' ';
            budget::charge(prefix.size() + 1);
          }
          out += text;
          started = true;
        }
      }
    }
  }

  // A block inside a list item, written on its own.
  std::string item_block(const ast::Block& b) {
    std::string text;
    ++around_.item_depth;
    block(text, b);
    --around_.item_depth;
    return text;
  }

  void definitions(std::string& out, const ast::DefinitionList& dl) {
    bool first = true;
    for (const auto& item : dl.items) {
      if (!first) out += '\n';
      first = false;
      // The term is strong text, its later lines guarded like an item's.
      out += "* ";
      const std::size_t term = out.size();
      after_address_ = false;
      emphasized(out, "*", item.term, kNoChar, kNoChar);
      guard_line_starts(out, term);
      // A definition's lists are nested in the term's item.
      for (const ast::Blocks& definition : item.definitions) {
        for (const ast::Block& b : definition) {
          std::string text;
          if (auto* ol = std::get_if<ast::OrderedList>(&b)) {
            list_levels(text, "#", ol->items, "*");
          } else if (auto* bl = std::get_if<ast::BulletList>(&b)) {
            list_levels(text, "*", bl->items, "*");
          } else if (!rule(b)) {
            text = item_block(b);
          }
          if (text.empty()) continue;
          out += '\n';
          out += text;
        }
      }
    }
  }

  void table(std::string& out, const ast::Table& t) {
    auto grid = common::tables::RowSpanGrid::for_columns(t.col_specs.size());
    bool first = true;
    auto rows = [&](const std::vector<ast::Row>& list, bool header) {
      for (const ast::Row& row : list) {
        if (budget::exhausted()) return;
        if (!first) out += '\n';
        first = false;
        const char* sep = header ? "||" : "|";
        out += sep;
        for (const auto& slot : grid.place_slots(row.cells)) {
          if (auto* placed = std::get_if<common::tables::GridSlot::Cell>(&slot.kind)) {
            out += ' ';
            ++around_.one_line;
            for (std::size_t i = 0; i < placed->cell->blocks.size(); ++i) {
              if (i > 0) out += '\n';
              block(out, placed->cell->blocks[i]);
            }
            --around_.one_line;
            out += ' ';
          } else {
            out += "  ";
          }
          out += sep;
        }
      }
    };
    rows(t.head.rows, true);
    for (const auto& body : t.bodies) {
      rows(body.head, false);
      rows(body.body, false);
    }
    rows(t.foot.rows, false);
  }

  Context leading_char(const ast::Inline& node) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&]() -> Context {
      switch (node.index()) {
        case 0: return first_char(normalize_whitespace(std::get<ast::Str>(node).text));
        // A mark inside one of its kind is left out (see `emphasized`).
        case 1: return mark_or_text(U'_', std::get<ast::Emph>(node).content);
        case 2: return mark_or_text(U'+', std::get<ast::Underline>(node).content);
        case 3: return mark_or_text(U'*', std::get<ast::Strong>(node).content);
        case 7: return mark_or_text(U'*', std::get<ast::SmallCaps>(node).content);
        case 4: return mark_or_text(U'-', std::get<ast::Strikeout>(node).content);
        case 5: return mark_or_text(U'^', std::get<ast::Superscript>(node).content);
        case 6: return mark_or_text(U'~', std::get<ast::Subscript>(node).content);
        case 8: return std::get<ast::Quoted>(node).quote_type == ast::QuoteType::SingleQuote ? U'\'' : U'"';
        case 9: return first_leading(std::get<ast::Cite>(node).content);
        case 10: return U'{';
        case 11: case 12: return U' ';
        case 13: return U'\n';
        case 14: {
          const auto& m = std::get<ast::Math>(node);
          if (m.math_type == ast::MathType::DisplayMath) return U'\n';
          if (auto converted = math::to_inlines(m.text)) return first_leading(*converted);
          return trimmed_empty(m.text) ? kNoChar : U'$';
        }
        case 15: return kNoChar;
        case 16: case 18: return U'[';
        case 17: return U'!';
        default: return first_leading(std::get<ast::Span>(node).content);
      }
    });
  }

  // Whether display math ends the text of `list` when the marks in `open`
  // are open around it: the last inline, or the last of a span, a citation
  // or a mark that is left out.
  static bool ends_in_display(const ast::Inlines& list, const std::string& open) {
    const ast::Inlines* at = &list;
    while (!at->empty()) {
      const ast::Inline& node = at->back();
      if (auto* m = std::get_if<ast::Math>(&node)) return m->math_type == ast::MathType::DisplayMath;
      const ast::Inlines* content = nullptr;
      char mark = 0;
      if (auto* e = std::get_if<ast::Emph>(&node)) content = &e->content, mark = '_';
      if (auto* e = std::get_if<ast::Underline>(&node)) content = &e->content, mark = '+';
      if (auto* e = std::get_if<ast::Strong>(&node)) content = &e->content, mark = '*';
      if (auto* e = std::get_if<ast::SmallCaps>(&node)) content = &e->content, mark = '*';
      if (auto* e = std::get_if<ast::Strikeout>(&node)) content = &e->content, mark = '-';
      if (auto* e = std::get_if<ast::Superscript>(&node)) content = &e->content, mark = '^';
      if (auto* e = std::get_if<ast::Subscript>(&node)) content = &e->content, mark = '~';
      if (auto* c = std::get_if<ast::Cite>(&node)) content = &c->content;
      if (auto* sp = std::get_if<ast::Span>(&node)) content = &sp->content;
      if (content == nullptr || (mark != 0 && open.find(mark) == std::string::npos)) return false;
      at = content;
    }
    return false;
  }

  Context mark_or_text(char32_t mark, const ast::Inlines& content) {
    return around_.open_marks.find(static_cast<char>(mark)) != std::string::npos ? first_leading(content) : mark;
  }

  Context first_leading(const ast::Inlines& list) {
    for (const auto& node : list) {
      if (Context c = leading_char(node); c != kNoChar) return c;
    }
    return kNoChar;
  }

  static bool trimmed_empty(std::string_view tex) {
    for (std::size_t i = 0; i < tex.size();) {
      auto d = unicode::decode(tex, i);
      if (!unicode::is_white_space(d.code_point)) return false;
      i += d.length;
    }
    return true;
  }

  void emphasized(std::string& out, std::string_view marker, const ast::Inlines& content, Context prev,
                  Context next) {
    const Context m = static_cast<unsigned char>(marker[0]);
    // A mark inside one of its kind would close it: the inner one is left
    // out, its text kept.
    if (around_.open_marks.find(marker[0]) != std::string::npos) return inlines_bounded(out, content, prev, next);
    const bool follows_address = after_address_;
    ++around_.emphasis_depth;
    around_.open_marks += marker[0];
    std::string inner = run(content, m, m);
    const bool opens_display = !content.empty() && leading_char(content.front()) == U'\n';
    around_.open_marks.pop_back();
    --around_.emphasis_depth;
    // Display math opening or closing the content keeps no break there: a
    // mark beside a blank neither opens nor closes.
    const std::string_view around = around_.one_line > 0 ? " \\\\ " : "\n";
    if (opens_display && inner.starts_with(around)) {
      inner.erase(0, around.size());
    }
    if (ends_in_display(content, std::string(around_.open_marks) + marker[0]) && inner.ends_with(around)) {
      inner.erase(inner.size() - around.size());
    }
    // Bare marks after an address, or closing one, would be read as more
    // of it.
    // At a line's start "*" or "-" before markers and a blank would open
    // a list item.
    const std::size_t run = inner.find_first_not_of("*#-");
    const bool item = (marker == "*" || marker == "-") && (prev == kNoChar || prev == U'\n') &&
                      run != std::string::npos && inner[run] == ' ';
    const bool bare = !follows_address && !std::exchange(open_address_, false) && !item && opening_boundary(prev) &&
                      (next == kNoChar || !is_alnum(next));
    if (bare) {
      out += marker;
    } else {
      out += '{';
      out += marker;
      out += '}';
    }
    out += inner;
    if (bare) {
      out += marker;
    } else {
      out += '{';
      out += marker;
      out += '}';
    }
  }

  // The reader takes an address from its scheme to the first blank, quote,
  // angle bracket, bracket, brace, bar or grave accent, escapes and all, so
  // the address is written as it is and only the text around it escaped.
  void text(std::string& out, std::string_view s, Context prev, Context next) {
    const std::string source = normalize_whitespace(s);
    std::size_t from = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
      const std::size_t end = address_end(source, i);
      if (end == i) continue;
      // A letter or digit before the scheme makes it text.
      if (is_alnum(i > 0 ? unicode::decode_before(source, i).code_point : prev)) continue;
      const Context after = static_cast<unsigned char>(source[i]);
      plain_text(out, std::string_view(source).substr(from, i - from),
                 from == 0 ? prev : last_char(out, 0), after);
      // The text after it starts with a character that ends the address;
      // when that is written escaped, the backslash would be read as more
      // of the address, which is then written in brackets.
      const std::size_t stop = source.find_first_of(' ', end);
      const std::size_t rest_end = stop == std::string::npos ? source.size() : stop;
      const Context rest_next = rest_end < source.size() ? U' ' : next;
      std::string trial = source.substr(i, end - i);
      const std::size_t length = trial.size();
      plain_text(trial, std::string_view(source).substr(end, rest_end - end), last_char(trial, 0), rest_next);
      const bool bracketed = trial.size() > length && trial[length] == '\\' &&
                             !std::string_view(source).substr(i).starts_with("mailto:");
      if (bracketed) out += '[';
      out.append(source, i, end - i);
      if (bracketed) out += ']';
      from = end;
      i = end - 1;
    }
    if (from == 0) return plain_text(out, source, prev, next);
    if (from < source.size()) {
      plain_text(out, std::string_view(source).substr(from), last_char(out, 0), next);
    } else {
      open_address_ = true;
    }
  }

  static std::size_t address_end(std::string_view s, std::size_t at) {
    static constexpr std::string_view kSchemes[] = {"https://", "http://", "ftp://", "news://",
                                                    "nntp://", "irc://", "mailto:"};
    const std::string_view rest = s.substr(at);
    bool found = false;
    for (std::string_view scheme : kSchemes) found = found || rest.starts_with(scheme);
    if (!found) return at;
    const std::size_t stop = rest.find_first_of("\t\n \"<>[]`{|}");
    return stop == std::string_view::npos ? s.size() : at + stop;
  }

  void plain_text(std::string& out, std::string_view text, Context prev, Context next) {
    if (text.empty()) return;
    // The reader reads character references and "!" opening an image
    // anywhere in a line: an "&" of the text that starts a reference is
    // written "&amp;", a bare "!" before a non-blank "\!".
    // The "&" of a reference is held by a private-use character while the
    // text is escaped, so the backslashes the escaper writes (as "&bsol;")
    // stay apart from it.
    constexpr std::string_view kHeld = "\xEE\x80\x80";  // U+E000
    std::string source(text);
    const bool holds = source.find('&') != std::string::npos && source.find(kHeld) == std::string::npos;
    if (holds) {
      std::string held;
      for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '&' && starts_reference(std::string_view(source).substr(i))) {
          held += kHeld;
        } else {
          held += source[i];
        }
      }
      source = std::move(held);
    }
    const std::string escaped = escape_text_with(source, prev, next);
    // A bracket the text does not close would open a link that a later
    // link's "]" closes.
    std::size_t last_close = std::string::npos;
    for (std::size_t i = escaped.size(); i-- > 0;) {
      if (escaped[i] == ']' && (i == 0 || escaped[i - 1] != '\\')) {
        last_close = i;
        break;
      }
    }
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      const char c = escaped[i];
      if (holds && std::string_view(escaped).substr(i, kHeld.size()) == kHeld) {
        out += "&amp;";
        i += kHeld.size() - 1;
        continue;
      }
      const bool bare = i == 0 ? !ends_in_backslash(out) : escaped[i - 1] != '\\';
      if (c == '!' && bare && i + 1 < escaped.size() && escaped[i + 1] != ' ') out += '\\';
      if (bare && std::string_view("*_+-^~").find(c) != std::string_view::npos) {
        const Context before = i == 0 ? last_char(out, 0) : unicode::decode_before(escaped, i).code_point;
        const Context after = i + 1 < escaped.size() ? unicode::decode(escaped, i + 1).code_point : next;
        auto blank = [](Context x) { return x == U' ' || x == U'\t' || x == U'\n'; };
        auto other_white = [&](Context x) { return x != kNoChar && is_white(x) && !blank(x); };
        const bool guarded =
            // before punctuation, the text's own or what follows it, it
            // could close an emphasis around the text;
            (after < 0x80 && std::string_view(").,'\"/<>=@#$%`").find(static_cast<char>(after)) !=
                                 std::string_view::npos) ||
            // the reader takes only blanks, tabs and line feeds for spaces,
            // so beside other white space (the thin spaces of converted
            // math) it could open or close one;
            other_white(before) || other_white(after) ||
            // and inside emphasis, where it could open one, it would stand
            // between the emphasis and its closing mark.
            (around_.emphasis_depth > 0 && !is_alnum(before) && after != kNoChar && !blank(after));
        if (guarded) out += '\\';
      }
      // In a row a bar ends the cell, and a bracket would be read as part
      // of a link holding the rest of the row.  In a link's text a bar or
      // a closing bracket would end the text.
      if ((c == '[' || c == ']' || c == '|') && bare && around_.one_line > 0) {
        out += '\\';
      } else if (c == '[' && bare && (last_close == std::string::npos || last_close < i)) {
        out += '\\';
      } else if ((c == ']' || c == '|') && bare && around_.link_depth > 0) {
        out += '\\';
      }
      out += c;
    }
  }

  static bool ends_in_backslash(const std::string& out) { return !out.empty() && out.back() == '\\'; }

  // "&name;", "&#digits;" or "&#xhex;".
  static bool starts_reference(std::string_view s) {
    std::size_t i = 1;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    auto is_hex = [&](char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::size_t from = i;
    if (i < s.size() && s[i] == '#') {
      ++i;
      if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        from = ++i;
        while (i < s.size() && is_hex(s[i])) ++i;
      } else {
        from = i;
        while (i < s.size() && is_digit(s[i])) ++i;
      }
    } else {
      while (i < s.size() && (is_alpha(s[i]) || (i > from && is_digit(s[i])))) ++i;
    }
    return i > from && i < s.size() && s[i] == ';';
  }

  void inline_(std::string& out, const ast::Inline& node, Context prev, Context next) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { inline_here(out, node, prev, next); });
  }

  void inline_here(std::string& out, const ast::Inline& node, Context prev, Context next) {
    after_address_ = std::exchange(open_address_, false);
    switch (node.index()) {
      case 0: return text(out, std::get<ast::Str>(node).text, prev, next);
      case 1: return emphasized(out, "_", std::get<ast::Emph>(node).content, prev, next);
      case 2: return emphasized(out, "+", std::get<ast::Underline>(node).content, prev, next);
      case 3: return emphasized(out, "*", std::get<ast::Strong>(node).content, prev, next);
      case 4: return emphasized(out, "-", std::get<ast::Strikeout>(node).content, prev, next);
      case 5: return emphasized(out, "^", std::get<ast::Superscript>(node).content, prev, next);
      case 6: return emphasized(out, "~", std::get<ast::Subscript>(node).content, prev, next);
      case 7: return emphasized(out, "*", std::get<ast::SmallCaps>(node).content, prev, next);
      case 8: {
        const auto& q = std::get<ast::Quoted>(node);
        const char quote = q.quote_type == ast::QuoteType::SingleQuote ? '\'' : '"';
        out += quote;
        inlines_bounded(out, q.content, static_cast<unsigned char>(quote), static_cast<unsigned char>(quote));
        out += quote;
        return;
      }
      case 9: return inlines_bounded(out, std::get<ast::Cite>(node).content, prev, next);
      case 10: {
        // Monospace cannot start or end with a blank: "{{ x}}" is text.
        std::string code = normalize_whitespace(std::get<ast::Code>(node).text);
        const std::size_t from = code.find_first_not_of(' ');
        if (from == std::string::npos) return;
        code.erase(0, from);
        out += "{{";
        out += escape_text_with(code, kNoChar, kNoChar);
        out += "}}";
        return;
      }
      // A blank opening a line, after display math, would leave a blank
      // line before more display math; the reader drops it anyway.
      case 11:
        if (out.empty() || out.back() != '\n') out += ' ';
        return;
      case 12:
        if (wrap_ == velto_core::WrapMode::Preserve && around_.one_line == 0) {
          out += '\n';
        } else if (out.empty() || out.back() != '\n') {
          out += ' ';
        }
        return;
      // A row is one line: in a cell a line break is the forced break "\\".
      case 13: out += around_.one_line > 0 ? " \\\\ " : "\n"; return;
      case 14: return math(out, std::get<ast::Math>(node), prev, next);
      case 15: {
        const auto& raw = std::get<ast::RawInline>(node);
        out += common::raw_passthrough(*raw.format, raw.text, "jira", 0);
        return;
      }
      case 16: return link(out, std::get<ast::Link>(node));
      case 17: return image(out, std::get<ast::Image>(node));
      case 18: {
        const auto& note = std::get<ast::Note>(node);
        // The body stands at the end of the document, outside the cell,
        // heading, link, emphasis or list item that holds the note here.
        Around around = std::exchange(around_, Around{});
        const bool open_address = open_address_;
        const bool after_address = after_address_;
        std::string body;
        blocks(body, note.content);
        around_ = std::move(around);
        open_address_ = open_address;
        after_address_ = after_address;
        const bool closed = !note.content.empty() && line_closed(note.content.back());
        // A parameterless code or noformat macro cuts the number's
        // paragraph where it stands; any other block opens only a line.
        const bool inline_start = opens_paragraph(note.content) || body.starts_with("{noformat}") ||
                                  body.starts_with("{code}");
        notes.emplace_back(std::move(body), closed, inline_start);
        out += "[" + std::to_string(notes.size()) + "]";
        return;
      }
      default: {
        const auto& span = std::get<ast::Span>(node);
        if (!span.attr->identifier.empty()) out += "{anchor:" + span.attr->identifier + "}";
        return inlines_bounded(out, span.content, prev, next);
      }
    }
  }

  void math(std::string& out, const ast::Math& m, Context prev, Context next) {
    const bool display = m.math_type == ast::MathType::DisplayMath;
    // Display math stands on lines of its own, between forced breaks in a
    // row or a heading, which are one line.  A break next to it is shared,
    // since two would end the paragraph, and none opens or closes a run.
    const std::string_view around = around_.one_line > 0 ? " \\\\ " : "\n";
    const bool break_before = prev != kNoChar && prev != U'\n';
    const bool break_after = next != kNoChar && next != U'\n';
    if (display) {
      prev = kNoChar;
      next = kNoChar;
      if (break_before) out += around;
    }
    if (auto converted = math::to_inlines(m.text)) {
      inlines_bounded(out, *converted, prev, next);
    } else if (!trimmed_empty(m.text)) {
      text(out, (display ? "$$" : "$") + m.text + (display ? "$$" : "$"), prev, next);
    }
    if (display && break_after) out += around;
  }

  void link(std::string& out, const ast::Link& l) {
    const std::size_t open = out.size();
    out += '[';
    ++around_.link_depth;
    inlines_bounded(out, l.content, kNoChar, kNoChar);
    --around_.link_depth;
    if (out.size() == open + 1 || ast::to_plain_text(l.content) == l.target()->url) {
      out.resize(open + 1);
    } else {
      out += '|';
    }
    out += l.target()->url;
    out += ']';
  }

  // A parameter's value with the characters that would end it, or the
  // image, escaped.
  static std::string parameter(std::string_view value) {
    std::string out;
    for (const char c : value) {
      if (c == '\n' || c == '\r' || c == '\t') {
        out += ' ';
        continue;
      }
      if (c == '\\' || c == '!' || c == ',') out += '\\';
      out += c;
    }
    return out;
  }

  void image(std::string& out, const ast::Image& img) {
    std::vector<std::string> params;
    if (!img.target()->title.empty()) params.push_back("title=" + parameter(img.target()->title));
    const std::string alt = ast::to_plain_text(img.content);
    if (!alt.empty()) params.push_back("alt=" + parameter(alt));
    for (const auto& [key, value] : img.attr()->attributes) params.push_back(key + "=" + parameter(value));
    out += '!';
    out += img.target()->url;
    if (!params.empty()) {
      out += '|';
      for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) out += ", ";
        out += params[i];
      }
    }
    out += '!';
  }

  // What the text being written stands in.
  struct Around {
    // Table cells and headings: one line.
    int one_line = 0;
    // List items.
    int item_depth = 0;
    // Links.
    int link_depth = 0;
    // Emphases, and their marks.
    int emphasis_depth = 0;
    std::string open_marks;
  };

  velto_core::WrapMode wrap_;
  Around around_;
  // Whether the output ends in an address the reader would read on into
  // what follows, and whether it did before the inline being written.
  bool open_address_ = false;
  bool after_address_ = false;
};

}  // namespace

velto_core::Result<std::string> JiraWriter::render_document(const velto_core::Document& doc,
                                                            const velto_core::WriterOptions& options) const {
  State state(options.wrap);
  std::string out;
  state.blocks(out, doc.blocks);
  if (state.notes.empty()) return out;
  for (std::size_t i = 0; i < state.notes.size(); ++i) {
    out += "\n\n\n\\[" + std::to_string(i + 1) + "]";
    out += state.notes[i].after_number ? " " : "\n";
    out += state.notes[i].text;
  }
  if (!state.notes.back().closed) out += '\n';
  return out;
}

}  // namespace velto_writers::jira
