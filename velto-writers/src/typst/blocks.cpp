// The block renderer: each block appended to one text, joined by a blank
// line (one newline after a heading); lists, terms, figures, divisions and
// labels.
#include <algorithm>
#include <string>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/typst/render.hpp"

namespace velto_writers::typst {

namespace budget = velto_core::budget;

namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;
// Bounds the level in header(), and with it the run of "=" signs written for one heading.
constexpr std::int64_t kMaxHeadingLevel = 32;

void block(const ast::Block& b, const Settings& s, Out& out);

// Appends blocks to `out`, one after another across calls, with the joining
// rule: a rendering that comes out empty is dropped and changes nothing.
class Joiner {
 public:
  Joiner(const Settings& s, Out& out) : s_(s), out_(out) {}

  void add(const ast::Block& b) {
    // Once the budget is spent, further blocks are skipped, but callers still write the closing
    // brackets of what they opened.
    if (budget::exhausted()) return;
    // Taken before the separator, so that the reset below removes the separator too when the block
    // writes nothing.
    const Out::Mark mark = out_.mark();
    if (any_) out_ += after_header_ ? "\n" : "\n\n";
    const std::size_t body = out_.size();
    block(b, s_, out_);
    if (out_.size() == body) {
      out_.reset(mark);
      return;
    }
    any_ = true;
    after_header_ = std::holds_alternative<ast::Header>(b);
  }

 private:
  const Settings& s_;
  Out& out_;
  bool any_ = false;
  bool after_header_ = false;
};

// The code points Unicode counts as white space. The zero width space U+200B lies just past the
// 2000 to 200A range and stays part of a word.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The identifier's words, split at white space; the input is valid UTF-8.
std::vector<std::string> words_of(std::string_view id) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < id.size();) {
    const auto lead = static_cast<unsigned char>(id[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte, and each following byte adds six bits. For
    // C2 A0 the lead leaves 2, and 2 * 64 + 0x20 gives U+00A0, a separator.
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len && i + k < id.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(id[i + k]) & 0x3F);
    }
    if (is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has no specified content, so it is cleared before the next word is
      // collected.
      current.clear();
    } else {
      current.append(id.substr(i, len));
    }
    i += len;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// The fence must be longer than any run of backticks in the code, or the code would close it
// early. A longest run of 3 gives 4 backticks; a run of 1 still gives the minimum of 3.
std::string fence_for(std::string_view code) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

void list_items(std::string_view marker, const std::vector<ast::Blocks>& items, const Settings& s,
                Out& out) {
  // One item that opens with anything but Plain makes the whole list loose, with blank lines
  // between all items. Empty items do not count against a tight list.
  const bool tight = std::all_of(items.begin(), items.end(), [](const ast::Blocks& item) {
    return item.empty() || std::holds_alternative<ast::Plain>(item.front());
  });
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (budget::exhausted()) return;
    if (i > 0) out += tight ? "\n" : "\n\n";
    out.item(marker, [&] { blocks(items[i], s, out); });
  }
}

// The counter's first symbol inside its delimiters: LowerRoman with TwoParens gives "(i)". Styles
// and delimiters not named here fall back to "1" and a period.
std::string numbering_pattern(const ast::ListAttributes& la) {
  std::string counter = "1";
  switch (la.style) {
    case ast::ListNumberStyle::LowerRoman: counter = "i"; break;
    case ast::ListNumberStyle::UpperRoman: counter = "I"; break;
    case ast::ListNumberStyle::LowerAlpha: counter = "a"; break;
    case ast::ListNumberStyle::UpperAlpha: counter = "A"; break;
    default: break;
  }
  switch (la.delim) {
    case ast::ListNumberDelim::OneParen: return counter + ")";
    case ast::ListNumberDelim::TwoParens: return "(" + counter + ")";
    default: return counter + ".";
  }
}

void ordered_list(const ast::OrderedList& list, const Settings& s, Out& out) {
  // Returning before the wrapper is written leaves the output unchanged, so Joiner drops the list
  // and its separator.
  if (list.items.empty()) return;
  const auto& la = list.list_attributes;
  const bool plain_numbers = la.start == 1 &&
                             (la.style == ast::ListNumberStyle::DefaultStyle ||
                              la.style == ast::ListNumberStyle::Decimal) &&
                             (la.delim == ast::ListNumberDelim::DefaultDelim ||
                              la.delim == ast::ListNumberDelim::Period);
  // Inside a list with a numbering of its own, a plain list states the
  // default again: the set rule reaches every list below it.
  if (plain_numbers && !s.enum_set) {
    list_items("+ ", list.items, s, out);
    return;
  }
  // Changed on a copy, so lists beside this one keep the caller's state. After a plain list has
  // restated the default, enum_set is false again and plain lists directly below need no wrapper.
  // The #block keeps the set rule from reaching text after the list.
  Settings inner = s;
  inner.enum_set = !plain_numbers;
  // Typst numbers from zero at the lowest.
  out += "#block[\n#set enum(numbering: \"" + numbering_pattern(la) +
         "\", start: " + std::to_string(std::max<std::int64_t>(la.start, 0)) + ")\n";
  list_items("+ ", list.items, inner, out);
  out += "\n]";
}

void definition_list(const ast::DefinitionList& list, const Settings& s, Out& out) {
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (budget::exhausted()) return;
    const auto& item = list.items[i];
    if (i > 0) out += '\n';
    Settings in_term = s;
    // The first bare colon would end the term in Typst. Only the term gets this setting; the
    // definitions are rendered with the caller's.
    in_term.escape_colons = true;
    out += "/ " + inline_run(item.term, in_term) + ": #block[\n";
    // One Joiner spans all definitions of the term, so blocks of different definitions are
    // separated just like blocks within one.
    Joiner joined(s, out);
    for (const auto& definition : item.definitions) {
      for (const auto& b : definition) joined.add(b);
    }
    out += "\n]";
  }
}

void header(const ast::Header& h, const Settings& s, Out& out) {
  const std::string text = inline_run(h.content, s);
  const auto& classes = h.attr->classes;
  // The "=" markup takes no arguments, so switching the numbering off needs the function form.
  if (std::find(classes.begin(), classes.end(), "unnumbered") != classes.end()) {
    out += "#heading(level: " + std::to_string(std::clamp<std::int64_t>(h.level, 1, kMaxHeadingLevel)) +
           ", numbering: none)[" + text + "]";
  } else {
    out += std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(h.level, 1, kMaxHeadingLevel)), '=');
    out += ' ';
    out += text;
  }
  // Typst attaches a label to the element before it, so it has to follow the heading.
  if (auto l = label(h.attr->identifier)) out += "\n" + *l;
}

// Finds an image that is the sole inline of a sole Plain or Para; anything beside it, even a
// space, gives null.
const ast::Image* lone_image(const ast::Blocks& content) {
  if (content.size() != 1) return nullptr;
  const ast::Inlines* inlines = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&content.front())) inlines = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&content.front())) inlines = &p->content;
  if (inlines == nullptr || inlines->size() != 1) return nullptr;
  return std::get_if<ast::Image>(&inlines->front());
}

void figure(const ast::Figure& f, const Settings& s, Out& out) {
  // The arguments of #figure( are in code mode. An image call can stand there as it is, while
  // other content needs square brackets to return to markup.
  out += "#figure(";
  if (const ast::Image* image = lone_image(f.content); image && remote_image(image->target()->url)) {
    out += remote_image_link(*image, s).substr(1);  // in code, without the "#"
  } else if (image) {
    out += image_call(*image->attr(), image->content, *image->target());
  } else {
    out += '[';
    blocks(f.content, s, out);
    out += ']';
  }
  // Rendered to a string of its own so that trailing newlines can be cut before the closing
  // bracket.
  std::string caption = blocks_text(f.caption->blocks, s);
  while (!caption.empty() && caption.back() == '\n') caption.pop_back();
  budget::charge(caption.size());
  out += ",\n  caption: [\n    " + caption + "\n  ]\n)";
}

void div(const ast::Div& d, const Settings& s, Out& out) {
  out += "#block[\n";
  blocks(d.content, s, out);
  // Content ending in Plain is closed by a single newline; any other ending, or no content, gets a
  // blank line before the bracket.
  if (d.content.empty() || !std::holds_alternative<ast::Plain>(d.content.back())) out += '\n';
  out += "\n]";
  if (auto l = label(d.attr->identifier)) out += " " + *l;
}

void line_block(const ast::LineBlock& lb, const Settings& s, Out& out) {
  for (std::size_t i = 0; i < lb.lines.size(); ++i) {
    // In Typst a backslash followed by white space breaks the line; without the space after it, it
    // would escape the next character instead.
    if (i > 0) out += " \\ ";
    out += inline_run(lb.lines[i], s);
  }
}

void block_now(const ast::Block& b, const Settings& s, Out& out) {
  if (const auto* x = std::get_if<ast::Plain>(&b)) {
    fill_inlines_into(x->content, s, out);
  } else if (const auto* x = std::get_if<ast::Para>(&b)) {
    fill_inlines_into(x->content, s, out);
  } else if (const auto* x = std::get_if<ast::LineBlock>(&b)) {
    line_block(*x, s, out);
  } else if (const auto* x = std::get_if<ast::CodeBlock>(&b)) {
    const std::string fence = fence_for(x->text);
    out += fence;
    // Typst reads the word glued to the opening fence as the language, so only the first class is
    // used.
    if (!x->attr->classes.empty()) out += x->attr->classes.front();
    out += '\n';
    out += x->text;
    out += '\n';
    out += fence;
  } else if (const auto* x = std::get_if<ast::RawBlock>(&b)) {
    out += common::raw_passthrough(*x->format, x->text, "typst", 2);
  } else if (const auto* x = std::get_if<ast::BlockQuote>(&b)) {
    out += "#quote(block: true)[\n";
    blocks(x->content, s, out);
    out += "\n]";
  } else if (const auto* x = std::get_if<ast::BulletList>(&b)) {
    list_items("- ", x->items, s, out);
  } else if (const auto* x = std::get_if<ast::OrderedList>(&b)) {
    ordered_list(*x, s, out);
  } else if (const auto* x = std::get_if<ast::DefinitionList>(&b)) {
    definition_list(*x, s, out);
  } else if (const auto* x = std::get_if<ast::Header>(&b)) {
    header(*x, s, out);
  } else if (std::holds_alternative<ast::HorizontalRule>(b)) {
    out += "#line(length: 100%)";
  } else if (const auto* x = std::get_if<ast::TableBlock>(&b)) {
    render_table(*x->table, s, out);
  } else if (const auto* x = std::get_if<ast::Figure>(&b)) {
    figure(*x, s, out);
  } else if (const auto* x = std::get_if<ast::Div>(&b)) {
    div(*x, s, out);
  }
}

// Nesting recurses through blocks, Joiner::add, this function and block_now. The stack check sits
// here because each block passes through at every depth.
void block(const ast::Block& b, const Settings& s, Out& out) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { block_now(b, s, out); });
}

}  // namespace

// Each call has its own Joiner, so the first block of a nested list gets no separator, whatever
// already stands in out.
void blocks(const ast::Blocks& list, const Settings& s, Out& out) {
  Joiner joined(s, out);
  for (const auto& b : list) joined.add(b);
}

std::string blocks_text(const ast::Blocks& list, const Settings& s) {
  Out out(s.store);
  blocks(list, s, out);
  return std::move(out).take();
}

void Out::put(std::string_view t, const std::vector<Hole>& holes) {
  if (holes.empty()) {
    *this += t;
    return;
  }
  // Indentation added while appending would shift the hole positions, so the holes are filled
  // first and the finished text is indented as a whole.
  if (!indent_.empty()) {
    *this += filled(std::string(t), holes, *store_);
    return;
  }
  const std::size_t base = text_.size();
  text_ += t;
  // Positions in t become positions in the whole text: with 100 bytes already written, a hole at 4
  // is recorded at 104.
  for (const Hole& h : holes) holes_.push_back({base + h.at, h.piece});
}

// Indentation waits until a line has text, so blank lines stay empty: with an indent of two
// spaces, "a\n\nb" becomes "a\n\n  b". pending_ outlives the call, so a newline ending one append
// indents the text of the next.
Out& Out::operator+=(std::string_view t) {
  if (indent_.empty()) {
    text_ += t;
    return *this;
  }
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t newline = t.find('\n', i);
    const std::size_t end = newline == std::string_view::npos ? t.size() : newline;
    // A carriage return before a newline goes with it.
    const std::size_t stop = newline != std::string_view::npos && end > i && t[end - 1] == '\r' ? end - 1 : end;
    if (pending_ && stop > i) {
      // With the budget spent the indentation is left out, but the text itself is still appended.
      if (!budget::exhausted()) {
        text_ += indent_;
        budget::charge(indent_.size());
      }
      pending_ = false;
    }
    text_.append(t.substr(i, stop - i));
    if (newline == std::string_view::npos) break;
    text_ += '\n';
    pending_ = true;
    i = newline + 1;
  }
  return *this;
}

bool label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

std::optional<std::string> label(std::string_view identifier) {
  // Needed before the next test, since all_of holds for an empty string and would yield "<>".
  if (identifier.empty()) return std::nullopt;
  if (std::all_of(identifier.begin(), identifier.end(), label_char)) {
    return "<" + std::string(identifier) + ">";
  }
  // Other identifiers take the string form, with white space trimmed and each run of it made one
  // space: " a  b " gives #label("a b"). One of white space alone gives no label.
  std::string joined;
  for (const auto& w : words_of(identifier)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  if (joined.empty()) return std::nullopt;
  return "#label(\"" + escape_string(joined) + "\")";
}

}  // namespace velto_writers::typst
