// Block rendering: each container renders its content at a smaller width
// and indents it; `blocks_led` joins the renderings with separators chosen
// by the neighbouring blocks.
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/rst/state.hpp"

namespace velto_writers::rst {

namespace uc = velto_ast::unicode;
using common::fill::indent_block;

namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kRule = "--------------";

std::size_t minus(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

bool is_rst(const ast::Format& f) { return inline_::ascii_iequals(f.name, "rst"); }

template <class T>
bool is(const ast::Block* b) {
  return b != nullptr && std::holds_alternative<T>(*b);
}

bool foreign_raw(const ast::Block* b) {
  const auto* r = b == nullptr ? nullptr : std::get_if<ast::RawBlock>(b);
  return r != nullptr && !is_rst(*r->format);
}

// A code block without a language: only "numberLines", or no class.
bool plain_code(const ast::CodeBlock& c) {
  return std::all_of(c.attr->classes.begin(), c.attr->classes.end(),
                     [](const std::string& k) { return k == "numberLines"; });
}

bool is_display_math(const ast::Inline& in) {
  const auto* m = std::get_if<ast::Math>(&in);
  return m != nullptr && m->math_type == ast::MathType::DisplayMath;
}

bool contains_display_math(const ast::Inline& root) {
  std::vector<const ast::Inline*> stack{&root};
  while (!stack.empty()) {
    const ast::Inline* in = stack.back();
    stack.pop_back();
    if (is_display_math(*in)) return true;
    if (const auto* c = std::get_if<ast::Cite>(in)) {
      for (const auto& x : c->content) stack.push_back(&x);
    } else if (const auto* s = std::get_if<ast::Span>(in)) {
      for (const auto& x : s->content) stack.push_back(&x);
    } else if (const auto* q = std::get_if<ast::Quoted>(in)) {
      for (const auto& x : q->content) stack.push_back(&x);
    } else if (const auto* k = std::get_if<ast::SmallCaps>(in)) {
      for (const auto& x : k->content) stack.push_back(&x);
    }
  }
  return false;
}

bool has_display_math(const ast::Inlines& inlines) {
  return std::any_of(inlines.begin(), inlines.end(), contains_display_math);
}

// Whether a line break stands among the inlines or inside a Cite, Span or
// quotation there: text that is no markup, which a line block can break.
bool has_line_break(const ast::Inlines& inlines) {
  std::vector<const ast::Inline*> stack;
  for (const auto& x : inlines) stack.push_back(&x);
  while (!stack.empty()) {
    const ast::Inline* in = stack.back();
    stack.pop_back();
    if (std::holds_alternative<ast::LineBreak>(*in)) return true;
    const ast::Inlines* inner = nullptr;
    if (const auto* c = std::get_if<ast::Cite>(in)) inner = &c->content;
    if (const auto* s = std::get_if<ast::Span>(in)) inner = &s->content;
    if (const auto* q = std::get_if<ast::Quoted>(in)) inner = &q->content;
    if (const auto* k = std::get_if<ast::SmallCaps>(in)) inner = &k->content;
    if (inner != nullptr) {
      for (const auto& x : *inner) stack.push_back(&x);
    }
  }
  return false;
}

bool writes_nothing(const ast::Inline& in) {
  const auto* raw = std::get_if<ast::RawInline>(&in);
  return raw != nullptr && !is_rst(*raw->format) && !inline_::ascii_iequals(raw->format->name, "latex") &&
         !inline_::ascii_iequals(raw->format->name, "tex");
}

bool blank_or_nothing(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in) ||
         std::holds_alternative<ast::LineBreak>(in) || writes_nothing(in);
}

// Emphasis, strong, struck-out text or a role whose content starts or ends
// with blanks (or raw text left out) appended as its trimmed copy with those
// inlines outside it, where the writer puts them anyway: a quotation mark
// then goes on the markup, not past its blank.  False when there is none.
bool trimmed_markup(const ast::Inline& in, ast::Inlines& out) {
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript>) {
          const ast::Inlines& c = x.content;
          std::size_t first = 0, last = c.size();
          while (first < last && blank_or_nothing(c[first])) ++first;
          while (last > first && blank_or_nothing(c[last - 1])) --last;
          if (first == last || (first == 0 && last == c.size())) return false;
          // Inside markup a break is a blank, and stays one outside it.
          auto push_edge = [&](const ast::Inline& e) {
            if (std::holds_alternative<ast::SoftBreak>(e) || std::holds_alternative<ast::LineBreak>(e)) {
              out.push_back(ast::Inline{ast::Space{}});
            } else {
              out.push_back(e);
            }
          };
          for (std::size_t i = 0; i < first; ++i) push_edge(c[i]);
          T copy{ast::Inlines(c.begin() + static_cast<std::ptrdiff_t>(first),
                              c.begin() + static_cast<std::ptrdiff_t>(last))};
          out.push_back(ast::Inline{std::move(copy)});
          for (std::size_t i = last; i < c.size(); ++i) push_edge(c[i]);
          return true;
        } else {
          return false;
        }
      },
      static_cast<const ast::InlineVariant&>(in));
}

// Every Cite, Span and SmallCaps replaced by its content, and every quotation by its
// marks around its content, at any depth.  The marks go on the words: blanks
// and breaks at a quotation's ends stand outside, as in running text.
ast::Inlines unwrap_transparent(const ast::Inlines& inlines) {
  struct Level {
    const ast::Inlines* list;
    std::size_t i;
    const char* close;
    std::size_t open_at;  // index of the opening mark in `out`
  };
  ast::Inlines out;
  std::vector<Level> stack{{&inlines, 0, nullptr, 0}};
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.i == top.list->size()) {
      if (top.close != nullptr) {
        std::size_t end = out.size();
        while (end > top.open_at + 1 && blank_or_nothing(out[end - 1])) --end;
        std::size_t begin = top.open_at + 1;
        while (begin < end && blank_or_nothing(out[begin])) ++begin;
        if (begin < end) {
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(end), ast::Inline{ast::Str{top.close}});
          // The opening mark moves past the blanks before the first word.
          std::rotate(out.begin() + static_cast<std::ptrdiff_t>(top.open_at),
                      out.begin() + static_cast<std::ptrdiff_t>(top.open_at + 1),
                      out.begin() + static_cast<std::ptrdiff_t>(begin));
        } else {
          out.push_back(ast::Str{top.close});
        }
      }
      stack.pop_back();
      continue;
    }
    const ast::Inline& in = (*top.list)[top.i++];
    if (const auto* c = std::get_if<ast::Cite>(&in)) {
      stack.push_back({&c->content, 0, nullptr, 0});
    } else if (const auto* s = std::get_if<ast::Span>(&in)) {
      stack.push_back({&s->content, 0, nullptr, 0});
    } else if (const auto* k = std::get_if<ast::SmallCaps>(&in)) {
      stack.push_back({&k->content, 0, nullptr, 0});
    } else if (const auto* q = std::get_if<ast::Quoted>(&in)) {
      const bool dbl = q->quote_type == ast::QuoteType::DoubleQuote;
      const std::size_t open_at = out.size();
      out.push_back(ast::Str{dbl ? "\u201C" : "\u2018"});
      stack.push_back({&q->content, 0, dbl ? "\u201D" : "\u2019", open_at});
    } else if (!trimmed_markup(in, out)) {
      out.push_back(in);
    }
  }
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}


bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }
bool ends_item(std::string_view s, std::size_t i) { return i == s.size() || s[i] == ' '; }

// "1.", "#)", "(a)", "iv." and the like, followed by a blank or the end.
bool enumerator_start(std::string_view s) {
  std::size_t i = 0;
  const bool paren = !s.empty() && s[0] == '(';
  if (paren) ++i;
  const std::size_t begin = i;
  if (i < s.size() && s[i] == '#') {
    ++i;
  } else if (i < s.size() && is_digit(s[i])) {
    while (i < s.size() && is_digit(s[i])) ++i;
  } else {
    constexpr std::string_view kRoman = "ivxlcdmIVXLCDM";
    while (i < s.size() && kRoman.find(s[i]) != std::string_view::npos) ++i;
    if (i == begin && i < s.size() && is_alpha(s[i])) ++i;
  }
  if (i == begin || i >= s.size()) return false;
  if (paren ? s[i] != ')' : (s[i] != '.' && s[i] != ')')) return false;
  return ends_item(s, i + 1);
}

// ":name: ..." as a field marker reads it: the name neither starts with a
// colon or a blank nor ends with a blank, and holds no colon followed by a
// blank or a backtick.
bool field_start(std::string_view s) {
  if (s.size() < 2 || s[0] != ':' || s[1] == ':' || s[1] == ' ') return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] != ':') continue;
    if (i + 1 == s.size() || s[i + 1] == ' ') return s[i - 1] != ' ';
    if (s[i + 1] == '`') return false;
  }
  return false;
}

bool starts_like_block(std::string_view s) {
  if (s.empty()) return false;
  // The writer's own inline literals and substitution references.
  if (s.starts_with("``")) return false;
  const char c = s[0];
  if (std::string_view("-*+").find(c) != std::string_view::npos && ends_item(s, 1)) return true;
  for (std::string_view bullet : {"\u2022", "\u2023", "\u2043"}) {
    if (s.starts_with(bullet) && ends_item(s, bullet.size())) return true;
  }
  if (c == '|' && ends_item(s, 1)) return true;
  if (enumerator_start(s) || field_start(s)) return true;
  if ((c == '-' || c == '+' || c == '/') && s.size() > 1 && is_alnum(s[1])) return true;
  // The reader takes "--" followed by more hyphens for a long option too.
  if (s.starts_with("--") && s.size() > 2 && (is_alnum(s[2]) || s[2] == '-')) return true;
  if (s.starts_with(">>>") && ends_item(s, 3)) return true;
  if (s.starts_with("..") && ends_item(s, 2)) return true;
  if (is_ascii_punct(c) && s.find_first_not_of(c) == std::string_view::npos) return true;
  if (c == '=' && s.find_first_not_of("= ") == std::string_view::npos) return true;
  if (c == '+' && s.size() > 1 && (s[1] == '-' || s[1] == '=')) return true;
  return false;
}

std::string shortest(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string guard_line_starts(std::string text) {
  std::string out;
  out.reserve(text.size() + 8);
  const auto lines = split_lines(text);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string_view line = lines[k];
    if (k > 0) out += '\n';
    const std::size_t p = std::min(line.find_first_not_of(' '), line.size());
    const std::string_view rest = line.substr(p);
    if (!rest.empty() && rest.find_first_not_of('\\') == std::string_view::npos) {
      // Escaped backslashes alone would underline the line before: an
      // escaped space breaks the run.
      out.append(line.substr(0, p));
      out += "\\ ";
      out.append(rest);
    } else if (!rest.empty() && rest[0] != '\\' && starts_like_block(rest)) {
      out.append(line.substr(0, p));
      out += '\\';
      out.append(rest);
    } else {
      out.append(line);
    }
  }
  if (out.ends_with("::")) out.insert(out.size() - 1, "\\");
  return out;
}

namespace {

// Tabs as the spaces they stand for, to the next multiple of 8 characters
// of the line: indented, a tab would reach a different stop, and readers
// expand it where the indentation leaves it.
std::string expand_tabs(std::string_view line) {
  std::string out;
  std::size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      const std::size_t n = 8 - column % 8;
      out.append(n, ' ');
      column += n;
      continue;
    }
    out += c;
    // Continuation bytes of UTF-8 add no character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
  return out;
}

}  // namespace

std::string literal_directive(std::string_view head, std::string_view text) {
  const auto lines = split_lines(text);
  std::size_t j = 0;
  while (j < lines.size() && lines[lines.size() - 1 - j].empty()) ++j;
  std::string out(head);
  if (j == lines.size()) {
    out.append(j > 1 ? j - 1 : 0, '\n');
    return out;
  }
  out += "\n\n";
  for (std::size_t i = 0; i + j < lines.size(); ++i) {
    if (i > 0) out += '\n';
    if (!lines[i].empty()) {
      out += "   ";
      if (lines[i].find('\t') == std::string_view::npos) {
        out.append(lines[i]);
      } else {
        out += expand_tabs(lines[i]);
      }
    }
  }
  out.append(j > 2 ? j - 2 : 0, '\n');
  return out;
}

std::vector<std::string> dimension_options(const ast::Attr& attr) {
  namespace dims = common::dimensions;
  std::vector<std::string> out;
  for (std::string_view key : {"width", "height"}) {
    auto value = dims::attribute_value(attr, key);
    if (!value) continue;
    auto d = dims::parse_dimension(*value);
    if (!d) continue;
    std::string text;
    if (const auto* px = std::get_if<dims::Pixels>(&*d)) {
      text = std::to_string(px->value) + "px";
    } else if (const auto* pc = std::get_if<dims::Percent>(&*d)) {
      text = shortest(pc->value) + "%";
    } else {
      const auto& len = std::get<dims::Length>(*d);
      text = dims::format_length_dimension(len.value, len.unit);
    }
    out.push_back(":" + std::string(key) + ": " + text);
  }
  return out;
}

namespace {

// The inlines of a Plain or Para, or none.
const ast::Inlines* paragraph_inlines(const ast::Block& b) {
  if (const auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

// A directive head as the text of a comment.
std::string comment_of(std::string_view head) {
  return "..\n" + indent_block(std::string(head), "   ", "   ");
}

// The lead of a container before its first rendered block.
std::string_view lead_for(Lead lead, const ast::Block& b) {
  if (lead == Lead::None) return {};
  if (std::holds_alternative<ast::BlockQuote>(b)) return "..\n\n";
  if (lead == Lead::Caption) {
    // Lines broken by hand are no caption docutils takes.
    const ast::Inlines* inl = paragraph_inlines(b);
    const bool paragraph =
        inl != nullptr && std::none_of(inl->begin(), inl->end(), [](const ast::Inline& in) {
          return std::holds_alternative<ast::LineBreak>(in) || contains_display_math(in);
        });
    return paragraph ? std::string_view() : "..\n\n";
  }
  // A list item's first block starts on its marker line: a marker alone
  // on its line is no item to every reader ("#." is read as text).
  return {};
}

}  // namespace

const ast::Block* State::blocks_led(std::span<const ast::Block> blocks, std::size_t width, bool sections,
                                    bool lead_in, Lead lead) {
  const ast::Block* first = nullptr;
  const ast::Block* prev = nullptr;
  for (const ast::Block& b : blocks) {
    if (velto_core::budget::exhausted()) break;
    const std::size_t mark = out.queued();
    const std::size_t size = out.size();
    if (prev == nullptr) {
      out.queue(std::string(lead_for(lead, b)));
    } else {
      const bool quote = std::holds_alternative<ast::BlockQuote>(b);
      const bool same_list =
          (is<ast::BulletList>(prev) && std::holds_alternative<ast::BulletList>(b)) ||
          (is<ast::OrderedList>(prev) && std::holds_alternative<ast::OrderedList>(b)) ||
          (is<ast::DefinitionList>(prev) && std::holds_alternative<ast::DefinitionList>(b));
      if (quote &&
          (is<ast::CodeBlock>(prev) || is<ast::BlockQuote>(prev) || is<ast::OrderedList>(prev) ||
           is<ast::BulletList>(prev) || is<ast::DefinitionList>(prev) ||
           is<ast::TableBlock>(prev) || is<ast::Figure>(prev) || is<ast::Div>(prev) ||
           foreign_raw(prev) || (!sections && is<ast::Header>(prev)))) {
        // Indented text right after a directive would be its content (a
        // rubric, the heading of a container, is one too), and right after
        // a quote or a list it would join them.
        out.queue("\n\n..\n\n");
      } else if (same_list) {
        // Two lists of a kind, one after the other, would read as one.
        out.queue("\n\n..\n\n");
      } else {
        bool single = false;
        const auto* prev_plain = std::get_if<ast::Plain>(prev);
        if (prev_plain != nullptr && !has_display_math(prev_plain->content)) {
          if (const auto* p = std::get_if<ast::Plain>(&b)) {
            // A formula is a directive: a paragraph of its own.
            single = !has_display_math(p->content);
          } else if (const auto* p = std::get_if<ast::Para>(&b)) {
            // A paragraph with line breaks is a line block, which must not
            // continue the text before it.
            single = !has_display_math(p->content) && !has_line_break(p->content);
          } else if (const auto* c = std::get_if<ast::CodeBlock>(&b)) {
            // Under a line of one or two columns "::" would be a title's
            // underline; empty code is a comment, which a blank line must
            // part from the text.
            single = plain_code(*c) && last_line_width > 2 &&
                     c->text.find_first_not_of('\n') != std::string::npos;
          }
        }
        out.queue(single ? "\n" : "\n\n");
      }
    }
    if (sections && std::holds_alternative<ast::HorizontalRule>(b) &&
        (prev == nullptr || is<ast::Header>(prev) || is<ast::HorizontalRule>(prev))) {
      // A transition may neither begin a section nor follow another.
      out.queue("..\n\n");
    }
    block(b, width, sections, lead_in && first == nullptr);
    if (out.size() == size) {
      out.unqueue(mark);
      continue;
    }
    if (first == nullptr) first = &b;
    prev = &b;
  }
  // Nor end the document.
  if (sections && is<ast::HorizontalRule>(prev)) out.write("\n\n..");
  return first;
}

std::string State::blocks_text(const ast::Blocks& blocks, std::size_t width,
                               std::string_view first, std::string_view rest, Lead lead) {
  Out saved = std::exchange(out, Out{});
  if (!first.empty() || !rest.empty()) out.push(std::string(first), std::string(rest));
  blocks_led(blocks, width, false, false, lead);
  std::string text = std::exchange(out, std::move(saved)).take();
  return text;
}

void State::block(const ast::Block& b, std::size_t width, bool sections, bool lead_in) {
  on_enough_stack([&] {
    if (velto_core::budget::exhausted()) return;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // Text of white space alone (no-break spaces) would be a blank
          // line, which ends what holds it.
          auto visible = [](std::string text) {
            return inline_::trim_white_space(text).empty() ? std::string() : text;
          };
          if constexpr (std::is_same_v<T, ast::Plain>) {
            if (has_display_math(x.content)) {
              out.write(para_with_math(x.content, width));
            } else {
              const std::string text = visible(guard_line_starts(lay(x.content, width, lead_in)));
              const std::size_t nl = text.rfind('\n');
              last_line_width = common::width::measure(
                  nl == std::string::npos ? std::string_view(text) : std::string_view(text).substr(nl + 1),
                  true);
              out.write(text);
            }
          } else if constexpr (std::is_same_v<T, ast::Para>) {
            out.write(visible(paragraph(x.content, width, lead_in)));
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            std::string text;
            for (std::size_t i = 0; i < x.lines.size(); ++i) {
              if (i > 0) text += '\n';
              text += line_block_line(x.lines[i], width);
            }
            out.write(text);
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            const auto& classes = x.attr->classes;
            auto lang = std::find_if(classes.begin(), classes.end(),
                                     [](const std::string& c) { return c != "numberLines"; });
            std::string head = "::";
            if (lang != classes.end()) {
              // The directive takes one word; a class with blanks gives
              // its first word as the language and the others as classes.
              std::vector<std::string> words;
              for (std::string_view rest = *lang; !rest.empty();) {
                const std::size_t b = rest.find_first_not_of(" \t\n");
                if (b == std::string_view::npos) break;
                rest.remove_prefix(b);
                const std::size_t e = std::min(rest.find_first_of(" \t\n"), rest.size());
                words.emplace_back(rest.substr(0, e));
                rest.remove_prefix(e);
              }
              head = ".. code::";
              if (!words.empty()) head += " " + words[0];
              if (words.size() > 1) {
                head += "\n   :class:";
                for (std::size_t i = 1; i < words.size(); ++i) head += " " + words[i];
              }
              if (std::find(classes.begin(), classes.end(), "numberLines") != classes.end()) {
                head += "\n   :number-lines:";
                if (auto from = common::dimensions::attribute_value(*x.attr, "startFrom")) {
                  head += " " + std::string(*from);
                }
              }
            }
            const bool empty = x.text.find_first_not_of('\n') == std::string::npos;
            // The code directive requires content, and "::" without a
            // literal block after it is text: empty code is a comment.
            out.write(empty ? comment_of(head) : literal_directive(head, x.text));
          } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
            if (is_rst(*x.format)) {
              std::string_view t = x.text;
              if (t.ends_with('\n')) t.remove_suffix(1);
              out.write(t);
            } else if (x.text.find_first_not_of(" \t\n") != std::string::npos) {
              // A raw directive without content is an error; empty raw
              // text shows nothing anyway.
              out.write(literal_directive(".. raw:: " + x.format->name, x.text));
            }
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            // A quote right inside a quote would be read as the same one.
            indented(x.content, width, Lead::Quote);
          } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
            const auto& la = x.list_attributes;
            const bool automatic = la.start == 1 &&
                                   la.style == ast::ListNumberStyle::DefaultStyle &&
                                   la.delim == ast::ListNumberDelim::DefaultDelim;
            std::vector<std::string> markers;
            std::size_t w = 0;
            const auto max = std::numeric_limits<std::int64_t>::max();
            for (std::size_t i = 0; i < x.items.size(); ++i) {
              const auto k = static_cast<std::int64_t>(std::min<std::size_t>(i, max));
              std::int64_t n = 0;
              if (__builtin_add_overflow(la.start, k, &n)) n = max;
              markers.push_back(automatic ? "#."
                                          : common::lists::ordered_marker(n, la.style, la.delim));
              w = std::max(w, uc::char_count(markers.back()));
            }
            // A first numeral of one letter other than "i" reads as a letter,
            // and the next item would then end the list and its paragraph:
            // such items are set apart.
            const bool roman = la.style == ast::ListNumberStyle::LowerRoman ||
                               la.style == ast::ListNumberStyle::UpperRoman;
            const bool letter = la.start == 5 || la.start == 10 || la.start == 50 ||
                                la.start == 100 || la.start == 500 || la.start == 1000;
            items(x.items, markers, w + 1, width, roman && letter);
          } else if constexpr (std::is_same_v<T, ast::BulletList>) {
            items(x.items, std::vector<std::string>(x.items.size(), "-"), 2, width);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            definition_list(x, width);
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            out.write(header(x, sections));
          } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
            // Where sections are not allowed, neither are transitions.
            if (sections) out.write(kRule);
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            table(*x.table);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            figure(x, width);
          } else {
            div(x, width);
          }
        },
        static_cast<const ast::BlockVariant&>(b));
  });
}

std::string State::lay(const ast::Inlines& inlines, std::size_t width, bool lead_in) {
  Tokens toks;
  tokens(inlines, false, toks);
  const Pieces pieces = inline_::to_pieces(toks);
  std::size_t w = std::max<std::size_t>(width, 1);
  bool preserve = wrap == velto_core::WrapMode::Preserve;
  if (!in_table) {
    if (wrap != velto_core::WrapMode::Auto) w = kUnbounded;
  } else {
    if (wrap == velto_core::WrapMode::None) w = kUnbounded;
    lead_in = false;
  }
  std::string out;
  common::fill::LineSink sink{{}, 0, &out, true, true};
  common::fill::fill_pieces(sink, pieces, w, 0, preserve, lead_in, {});
  // A note reference brings its own leading space; at the start of a line
  // that space would indent it, which reads as a quote or an error.
  std::string trimmed;
  trimmed.reserve(out.size());
  bool line_start = true;
  bool keep = lead_in;
  for (char c : out) {
    if (line_start && c == ' ' && !keep) continue;
    line_start = c == '\n';
    if (line_start) keep = false;
    trimmed += c;
  }
  return trimmed;
}

std::string State::line_block_line(const ast::Inlines& inlines, std::size_t width) {
  // A line of a line block has no breaks of its own: a break there is a
  // blank, where a continuation line of white space would end the block.
  if (std::any_of(inlines.begin(), inlines.end(),
                  [](const ast::Inline& in) { return std::holds_alternative<ast::LineBreak>(in); })) {
    ast::Inlines line;
    for (const auto& in : inlines) {
      if (std::holds_alternative<ast::LineBreak>(in)) {
        line.push_back(ast::Space{});
      } else {
        line.push_back(in);
      }
    }
    return indent_block(lay(line, minus(width, 2), false), "| ", "  ");
  }
  return indent_block(lay(inlines, minus(width, 2), false), "| ", "  ");
}

std::string State::paragraph(const ast::Inlines& inlines, std::size_t width, bool lead_in) {
  if (has_line_break(inlines)) {
    std::string out;
    ast::Inlines segment;
    // Breaks around nothing are no text: the paragraph writes nothing.
    bool shown = false;
    auto add = [&] {
      std::string line = line_block_line(segment, width);
      shown = shown || !inline_::trim_white_space(std::string_view(line).substr(
                                std::min<std::size_t>(2, line.size()))).empty();
      out += line;
      segment.clear();
    };
    for (const auto& in : unwrap_transparent(inlines)) {
      if (!std::holds_alternative<ast::LineBreak>(in)) {
        segment.push_back(in);
        continue;
      }
      add();
      out += '\n';
    }
    add();
    return shown ? out : std::string();
  }
  if (!has_display_math(inlines)) {
    return guard_line_starts(lay(inlines, width, lead_in));
  }
  return para_with_math(inlines, width);
}

std::string State::para_with_math(const ast::Inlines& source, std::size_t width) {
  struct Part {
    bool math;
    std::string text;
    bool glued_before;
    bool glued_after;
  };
  const ast::Inlines inlines = unwrap_transparent(source);
  std::vector<Part> parts;
  bool glued = false;
  bool first_formula = true;
  std::size_t marked = std::numeric_limits<std::size_t>::max();
  std::size_t cut = 0;
  auto text_part = [&](std::size_t from, std::size_t to, bool after) {
    ast::Inlines segment(inlines.begin() + static_cast<std::ptrdiff_t>(from),
                         inlines.begin() + static_cast<std::ptrdiff_t>(to));
    std::string text = guard_line_starts(lay(segment, width, false));
    if (text.empty()) return;
    const bool glued_after = after && !segment.empty() && !is_space_like(segment.back());
    parts.push_back({false, std::move(text), glued, glued_after});
    glued = false;
  };
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    if (!is_display_math(inlines[i])) continue;
    text_part(cut, i, true);
    parts.push_back({true, std::get<ast::Math>(inlines[i]).text.str(), glued, false});
    glued = i + 1 < inlines.size() && !is_space_like(inlines[i + 1]);
    if (first_formula) {
      if (i + 1 < inlines.size() && std::holds_alternative<ast::Space>(inlines[i + 1])) {
        marked = parts.size();
      }
      first_formula = false;
    }
    cut = i + 1;
  }
  text_part(cut, inlines.size(), false);
  std::vector<std::string> items;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    const std::string prefix = (p.glued_before || k == marked) ? "\\ " : "";
    // Text before a formula ends its paragraph: an escaped space there
    // would stay a backslash.
    if (!p.math) {
      items.push_back(prefix + p.text);
      continue;
    }
    if (p.text.find('\n') != std::string::npos) {
      std::vector<std::string> lines{".. math::", ""};
      for (std::string_view line : split_lines(p.text)) {
        lines.push_back(line.empty() ? std::string() : "   " + std::string(line));
      }
      while (lines.back().empty()) lines.pop_back();
      std::string d;
      for (std::size_t i = 0; i < lines.size(); ++i) d += (i > 0 ? "\n" : "") + lines[i];
      items.push_back(std::move(d));
    } else {
      items.push_back(".. math:: " + std::string(inline_::trim_white_space(p.text)));
    }
  }
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "\n\n" : "") + items[i];
  return out;
}

std::string State::inline_line(const ast::Inlines& inlines) {
  Tokens toks;
  tokens(inlines, false, toks);
  return std::string(inline_::trim_white_space(inline_::flatten(toks)));
}

std::string State::header(const ast::Header& h, bool sections) {
  std::string title = inline_line(h.content);
  const std::string& id = h.attr->identifier;
  // A rubric needs its text; an empty heading holds nothing.
  if (title.empty()) return {};
  if (!sections) {
    std::string out = ".. rubric:: " + title;
    if (!id.empty()) out += "\n   :name: " + id;
    return out;
  }
  title = guard_line_starts(std::move(title));
  // Readers number section levels by the order in which adornments first
  // appear, so a heading never goes more than one level below the one
  // written before it.
  const std::int64_t level = std::clamp<std::int64_t>(h.level, 1, last_header_level + 1);
  last_header_level = level;
  static constexpr std::string_view kAdornments = "=-~^'\"`:._*+#";
  const char c = kAdornments[static_cast<std::size_t>(
      std::min<std::int64_t>(level - 1, static_cast<std::int64_t>(kAdornments.size()) - 1))];
  std::string out = title + "\n" + std::string(common::width::measure(title, true), c);
  if (!id.empty()) {
    std::string automatic = velto_ast::ast::slug(velto_ast::ast::to_plain_text(h.content));
    if (automatic.empty()) automatic = "section";
    if (automatic != id) out = ".. _" + id + ":\n\n" + out;
  }
  return out;
}

namespace {
bool tight_item(const ast::Blocks& item) {
  return item.empty() || (item.size() == 1 && std::holds_alternative<ast::Plain>(item[0]));
}
}  // namespace

void State::items(const std::vector<ast::Blocks>& list, const std::vector<std::string>& markers,
                  std::size_t marker_width, std::size_t width, bool loose) {
  const std::string rest(marker_width, ' ');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.queue(tight_item(list[i - 1]) && !loose ? "\n" : "\n\n");
    out.push(common::lists::pad_marker(markers[i], marker_width), rest, true);
    blocks_led(list[i], minus(width, marker_width), false, true, Lead::Item);
    // An empty item still writes its marker.
    out.touch();
    out.pop();
  }
}

void State::indented(std::span<const ast::Block> blocks, std::size_t width, Lead lead) {
  out.push("   ", "   ");
  blocks_led(blocks, minus(width, 3), false, false, lead);
  out.pop();
}

void State::definition_list(const ast::DefinitionList& list, std::size_t width) {
  bool written = false;
  bool prev_tight = false;
  for (const auto& item : list.items) {
    const std::size_t mark = out.queued();
    const std::size_t size = out.size();
    if (written) out.queue(prev_tight ? "\n" : "\n\n");
    Tokens toks;
    tokens(item.term, false, toks);
    // A term is one line, without blanks at its ends: a line break in it
    // is a space.
    std::string term;
    bool space = false;
    for (const Piece& p : inline_::to_pieces(toks)) {
      if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
        if (space && !term.empty()) term += ' ';
        space = false;
        term += t->text;
      } else {
        space = true;
      }
    }
    // A definition needs a term line.  A term of white space alone (a
    // no-break space) keeps it before an escaped blank, which the line's
    // trailing white space cannot lose; where there is no text, two escaped
    // blanks (one would be read as a one-character title adornment).
    const std::string_view trimmed = inline_::trim_white_space(term);
    if (trimmed.empty()) {
      term = term.find_first_not_of(" \t") == std::string::npos ? "\\ \\ " : term + "\\ ";
    } else {
      term = std::string(trimmed);
    }
    out.write(guard_line_starts(std::move(term)));
    const std::size_t term_mark = out.queued();
    if (out.size() != size) out.queue("\n");
    bool tight = true;
    for (const auto& def : item.definitions) {
      tight = tight && def.size() == 1 && std::holds_alternative<ast::Plain>(def[0]);
    }
    // A term has one definition: several are written as one body, so
    // that what separates their blocks is chosen as between any blocks
    // (two lists in a row would read as one).
    const std::size_t def_size = out.size();
    if (item.definitions.size() == 1) {
      indented(item.definitions[0], width, Lead::Quote);
    } else {
      ast::Blocks body;
      for (const auto& def : item.definitions) body.insert(body.end(), def.begin(), def.end());
      indented(body, width, Lead::Quote);
    }
    const bool def_written = out.size() != def_size;
    if (!def_written) out.unqueue(term_mark);
    if (out.size() == size) {
      out.unqueue(mark);
      continue;
    }
    written = true;
    // A term with no definition is a paragraph: the next term needs a
    // blank line, or its definition's indentation is unexpected.
    prev_tight = tight && def_written;
  }
}

namespace {


// Directives without content that the reader keeps as a Div of their name,
// with the options each accepts.
struct BareDirective {
  std::string_view name;
  std::initializer_list<std::string_view> options;
  bool title;
};
constexpr std::string_view kContents = "contents";
const BareDirective* bare_directive(std::string_view name) {
  static const BareDirective kBare[] = {
      {kContents, {"depth", "local", "backlinks"}, true},
      {"title", {}, true},
      {"sectnum", {"depth", "prefix", "suffix", "start"}, false},
      {"section-numbering", {"depth", "prefix", "suffix", "start"}, false},
  };
  for (const auto& d : kBare) {
    if (d.name == name) return &d;
  }
  return nullptr;
}


}  // namespace

void State::div(const ast::Div& d, std::size_t width) {
  const ast::Attr& attr = *d.attr;
  const std::string_view first_class =
      attr.classes.empty() ? std::string_view() : std::string_view(attr.classes[0]);
  if (attr.classes.empty() && attr.attributes.empty() && !attr.identifier.empty() && d.content.size() == 1) {
    // Directives that may not stand inside a container (a table of
    // contents) take a name from a target before them.
    const auto* inner = std::get_if<ast::Div>(&d.content[0]);
    if (inner != nullptr && !inner->attr->classes.empty() && bare_directive(inner->attr->classes[0]) != nullptr &&
        attr.identifier.find_first_of(":`\\\n") == std::string::npos) {
      out.write(".. _" + attr.identifier + ":\n\n");
      div(*inner, width);
      return;
    }
  }
  // A title is written only where a directive takes one: writing it
  // registers the notes and images it holds, which the content would then
  // register a second time.
  auto title_of = [&](const ast::Inlines* title) {
    if (title == nullptr) return std::string();
    const Saved saved = save();
    std::string line = inline_line(*title);
    if (line.empty()) restore(saved);
    return line;
  };
  if (const BareDirective* bare = bare_directive(first_class)) {
    const std::string line =
        bare->title && d.content.size() == 1 ? title_of(paragraph_inlines(d.content[0])) : std::string();
    // The title directive requires its argument.
    const bool needs_title = bare->name == "title";
    if ((d.content.empty() && !needs_title) || (bare->title && !line.empty())) {
      std::string head = ".. " + std::string(bare->name) + "::";
      if (!line.empty()) head += " " + line;
      for (const auto& [key, value] : attr.attributes) {
        if (std::find(bare->options.begin(), bare->options.end(), key) == bare->options.end()) {
          continue;
        }
        head += "\n   :" + key + ":";
        if (!value.empty()) head += " " + value;
      }
      if (bare->name == kContents && attr.classes.size() > 1) {
        head += "\n   :class:";
        for (std::size_t i = 1; i < attr.classes.size(); ++i) head += " " + attr.classes[i];
      }
      out.write(head);
      return;
    }
  }
  static constexpr std::string_view kAdmonitions[] = {
      "tip", "hint", "note", "error", "danger", "caution", "warning", "attention", "important"};
  std::string head;
  std::span<const ast::Block> content(d.content);
  const std::string title_line = first_class == "admonition" && !content.empty()
                                     ? title_of(paragraph_inlines(content.front()))
                                     : std::string();
  if (std::find(std::begin(kAdmonitions), std::end(kAdmonitions), first_class) !=
      std::end(kAdmonitions)) {
    head = ".. " + attr.classes[0] + "::";
    // The directive gives its own title; the reader keeps it as a Div.
    if (!content.empty()) {
      const auto* t = std::get_if<ast::Div>(&content.front());
      if (t != nullptr && t->attr->identifier.empty() && t->attr->attributes.empty() &&
          t->attr->classes.size() == 1 && t->attr->classes[0] == "title") {
        content = content.subspan(1);
      }
    }
  } else if (first_class == "admonition" && !title_line.empty()) {
    // The generic admonition's title is its argument, its first paragraph.
    head = ".. admonition:: " + title_line;
    content = content.subspan(1);
  } else {
    // The reader gives a container the class "container" first.
    head = ".. container::";
    for (std::size_t i = first_class == "container" ? 1 : 0; i < attr.classes.size(); ++i) {
      head += " " + attr.classes[i];
    }
  }
  if (!attr.identifier.empty()) head += "\n   :name: " + attr.identifier;
  // The head waits for content: a directive that requires some and has
  // none is written as a comment.
  const std::size_t mark = out.queued();
  const std::size_t size = out.size();
  out.queue(head);
  out.queue("\n\n");
  indented(content, width, Lead::Quote);
  if (out.size() == size) {
    out.unqueue(mark);
    out.write(comment_of(head));
  }
}

void State::figure(const ast::Figure& f, std::size_t width) {
  const ast::Image* img = nullptr;
  for (const auto& b : f.content) {
    const ast::Inlines* inl = paragraph_inlines(b);
    if (inl == nullptr) continue;
    for (const auto& in : *inl) {
      if ((img = std::get_if<ast::Image>(&in)) != nullptr) break;
    }
    if (img != nullptr) break;
  }
  if (img == nullptr) {
    // A figure directive needs an image: without one the caption stands
    // for the figure.
    blocks_led(f.caption->blocks, width, false, false);
    return;
  }
  std::string head = ".. figure:: " + inline_::encode_url(img->target()->url);
  if (!f.attr->identifier.empty()) head += "\n   :name: " + f.attr->identifier;
  std::string alt = velto_ast::ast::to_plain_text(img->content);
  if (alt.empty()) alt = img->target()->title;
  if (!alt.empty()) head += "\n   :alt: " + alt;
  for (const auto& line : dimension_options(*img->attr())) head += "\n   " + line;
  out.write(head);
  const std::size_t mark = out.queued();
  out.queue("\n\n");
  indented(f.caption->blocks, width, Lead::Caption);
  out.unqueue(std::min(mark, out.queued()));
}

}  // namespace velto_writers::rst
