// Blocks, lists, definition lists, figures and captions.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/asciidoc/helpers.hpp"
#include "velto-writers/src/asciidoc/state.hpp"

namespace velto_writers::asciidoc {

namespace budget = velto_core::budget;

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view without_final_line_feed(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// A delimited block: the opening line goes into a hole written once the
// content is known, at least four characters and longer than any line of
// the content made of the delimiter character alone.
template <class F>
void delimited(State& s, char c, std::string_view head, F&& content) {
  std::size_t k = fence_index(c);
  Fences outer = s.fences;
  s.fences = Fences{};
  std::size_t hole = s.out.hole();
  content();
  std::uint64_t len = std::max<std::uint64_t>(4, s.fences[k] + 1);
  s.out.append("\n");
  s.emit_delimiter(c, len);
  budget::charge(len);
  std::string open(head);
  if (!budget::exhausted()) open.append(len, c);
  open += '\n';
  s.out.fill_hole(hole, std::move(open));
  for (std::size_t i = 0; i < outer.size(); ++i) s.fences[i] = std::max(s.fences[i], outer[i]);
  s.fences[k] = std::max(s.fences[k], len);
}

std::string_view list_style(ast::ListNumberStyle style) {
  switch (style) {
    case ast::ListNumberStyle::DefaultStyle:
    case ast::ListNumberStyle::Decimal: return "arabic";
    case ast::ListNumberStyle::LowerRoman: return "lowerroman";
    case ast::ListNumberStyle::UpperRoman: return "upperroman";
    case ast::ListNumberStyle::LowerAlpha: return "loweralpha";
    case ast::ListNumberStyle::UpperAlpha: return "upperalpha";
    case ast::ListNumberStyle::Example: return {};
  }
  return {};
}

std::uint64_t up(std::uint64_t d) {
  return d == std::numeric_limits<std::uint64_t>::max() ? d : d + 1;
}
std::uint64_t down(std::uint64_t d) { return d == 0 ? 0 : d - 1; }

const ast::Image* sole_image(const ast::Blocks& content) {
  if (content.size() != 1) return nullptr;
  const ast::Inlines* inl = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&content[0])) inl = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&content[0])) inl = &p->content;
  if (inl == nullptr || inl->size() != 1) return nullptr;
  return std::get_if<ast::Image>(&(*inl)[0]);
}

const ast::Inlines* paragraph_inlines(const ast::Block& b) {
  if (const auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

// A paragraph that makes no delimited block (display math does).
bool text_only(const ast::Block& b) {
  const ast::Inlines* inlines = paragraph_inlines(b);
  return inlines != nullptr && std::ranges::none_of(*inlines, [](const ast::Inline& in) {
    const auto* m = std::get_if<ast::Math>(&in);
    return m != nullptr && m->math_type == ast::MathType::DisplayMath;
  });
}

bool all_same(std::string_view line) {
  return line.find_first_not_of(line.front()) == std::string_view::npos;
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the processor would read a line of paragraph text as the start of
// a block: a delimiter or break, a comment, a heading, a block title, a list
// marker, an attribute entry, an admonition label or a literal line.
bool looks_like_block(std::string_view line) {
  if (line.empty()) return false;
  char c = line.front();
  auto blank_at = [&](std::size_t i) { return i < line.size() && (line[i] == ' ' || line[i] == '\t'); };
  if (c == ' ' || c == '\t') return true;
  if (all_same(line) && ((c == '-' && line.size() == 2) || ((c == '-' || c == '*') && line.size() == 3) || (c == '\'' && line.size() >= 3) ||
                          (line.size() >= 4 && std::string_view("-=.~_*+/").find(c) !=
                                                   std::string_view::npos))) {
    return true;
  }
  if (line.starts_with("//")) return true;
  std::size_t run = line.find_first_not_of(c);
  if (run == std::string_view::npos) run = line.size();
  if ((c == '=' || c == '.' || c == '-') && blank_at(run)) return true;
  if (c == '.' && line.size() >= 2 && !blank_at(1) && line[1] != '.') return true;
  std::size_t n = 0;
  while (n < line.size() && line[n] >= '0' && line[n] <= '9') ++n;
  if (n == 0 && line.size() >= 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) n = 1;
  if (n > 0 && n < line.size() && line[n] == '.' && blank_at(n + 1)) return true;
  std::size_t r = line.find_first_not_of("ivxIVX0123456789");
  if (r != std::string_view::npos && r > 0 && line[r] == ')' && blank_at(r + 1)) return true;
  if (c == ':') {
    std::size_t i = 1;
    if (i < line.size() && line[i] == '!') ++i;
    std::size_t word = i;
    while (i < line.size() && (is_word_char(line[i]) || line[i] == '-')) ++i;
    if (i > word && i < line.size() && line[i] == '!') ++i;
    if (i > word && i < line.size() && line[i] == ':' && (i + 1 == line.size() || blank_at(i + 1))) {
      return true;
    }
  }
  for (std::string_view label : {"NOTE: ", "TIP: ", "IMPORTANT: ", "WARNING: ", "CAUTION: "}) {
    if (line.starts_with(label)) return true;
  }
  return false;
}

}  // namespace

namespace {

// A run of two or more ":" (or ";") followed by a blank or the line's end
// makes the line a description-list item ("Term:: text", "x;; y"), whatever
// precedes it; an empty reference before the run's last character breaks it.
std::string guard_term_separators(std::string_view line) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c != ':' && c != ';') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && line[j] == c) ++j;
    const bool at_break = j == line.size() || line[j] == ' ' || line[j] == '\t';
    if (j - i >= 2 && at_break) {
      out.append(line, copied, j - 1 - copied);
      out += "{empty}";
      copied = j - 1;
    }
    i = j;
  }
  if (copied == 0) return std::string(line);
  out.append(line, copied, std::string_view::npos);
  return out;
}

}  // namespace

// An empty attribute reference in front keeps a line of text from being read
// as a block; references are replaced only after blocks are found.
std::string guard_lines(std::string text) {
  std::string out;
  std::size_t start = 0;
  bool changed = false;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    std::string separated = guard_term_separators(line);
    const bool term = separated.size() != line.size();
    // A line from "[" to "]" is a block's attribute list (a span's role
    // opening the line, a macro closing it): an empty reference ends it.
    const bool attributes = line.size() >= 2 && line.front() == '[' && line.back() == ']';
    if (looks_like_block(line) || term || attributes) {
      if (!changed) out.assign(text, 0, start);
      changed = true;
      if (looks_like_block(line)) out += "{empty}";
    }
    if (changed) {
      out += separated;
      if (attributes) out += "{empty}";
      if (end < text.size()) out += '\n';
    }
    start = end + 1;
  }
  return changed ? out : text;
}

namespace {

// Sets the block depth a "+" continuation belongs to, for one scope.
class ContinuationScope {
 public:
  ContinuationScope(std::uint64_t& depth, std::uint64_t value)
      : depth_(depth), saved_(std::exchange(depth, value)) {}
  ContinuationScope(const ContinuationScope&) = delete;
  ContinuationScope& operator=(const ContinuationScope&) = delete;
  ~ContinuationScope() { depth_ = saved_; }

 private:
  std::uint64_t& depth_;
  std::uint64_t saved_;
};

// Whether the text of a block ends in a list, whose last item would take a
// continuation after it for its own.
bool ends_in_list(const ast::Block* b) {
  while (true) {
    if (std::holds_alternative<ast::BulletList>(*b) || std::holds_alternative<ast::OrderedList>(*b) ||
        std::holds_alternative<ast::DefinitionList>(*b)) {
      return true;
    }
    const ast::Blocks* content = nullptr;
    if (const auto* d = std::get_if<ast::Div>(b)) {
      if (!helpers::admonition(*d->attr)) content = &d->content;
    } else if (const auto* f = std::get_if<ast::Figure>(b)) {
      if (sole_image(f->content) == nullptr) content = &f->content;
    }
    if (content == nullptr || content->empty()) return false;
    b = &content->back();
  }
}

// A block of a list item or a definition that more blocks follow.  One
// ending in a list goes into an open block, or the list's last item would
// take the blocks after it; inside an open block, which cannot hold another,
// it stays as it is.
bool opens_block(const State& s, const ast::Block& b, bool more) {
  return more && !s.open_block && ends_in_list(&b);
}

void item_block(State& s, const ast::Block& b, bool more, std::size_t width) {
  if (!opens_block(s, b, more)) {
    s.block(b, width);
    return;
  }
  Out::Mark before = s.out.mark();
  s.out.append("--\n");
  Out::Mark at = s.out.mark();
  {
    // Inside the open block the blocks are joined by blank lines again.
    const ContinuationScope scope(s.continuation_depth, 0);
    s.open_block = true;
    s.block(b, width);
    s.open_block = false;
  }
  if (!s.out.written_since(at)) {
    s.out.truncate(before);
    return;
  }
  s.out.append("\n--");
}

// The blocks of a container that writes no delimiter of its own (a plain
// division, a figure of other blocks): directly in a list item or a
// definition they are that item's blocks, joined to it by continuations.
void transparent(State& s, const ast::Blocks& content, std::size_t width) {
  const bool in_item = s.block_depth == s.continuation_depth;
  const ContinuationScope scope(s.continuation_depth,
                                in_item ? s.block_depth + 1 : s.continuation_depth);
  s.blocks(content, width);
}

}  // namespace

void State::blocks(const ast::Blocks& list, std::size_t width) {
  // Blocks of a list item or a definition are joined by list continuations:
  // a blank line would end the item.
  const bool continued = block_depth + 1 == continuation_depth;
  Out::Mark start = out.mark();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ast::Block& b = list[i];
    if (budget::exhausted()) return;
    Out::Mark before = out.mark();
    if (out.written_since(start)) out.append(continued ? "\n+\n" : "\n\n");
    Out::Mark at = out.mark();
    if (continued) {
      item_block(*this, b, i + 1 < list.size(), width);
    } else {
      block(b, width);
    }
    if (!out.written_since(at)) out.truncate(before);
  }
}

void State::paragraph(const ast::Inlines& inlines, std::size_t width, std::size_t start_column) {
  bool has_display = std::ranges::any_of(inlines, [](const ast::Inline& in) {
    const auto* m = std::get_if<ast::Math>(&in);
    return m != nullptr && m->math_type == ast::MathType::DisplayMath;
  });
  if (!has_display) {
    Pieces ps = pieces(inlines);
    emit(guard_lines(fill(ps, width, start_column)));
    return;
  }
  Out::Mark start = out.mark();
  // Directly in a list item or a definition the pieces are joined by list
  // continuations, or the first blank line would end the item.
  const bool continued = block_depth == continuation_depth;
  std::size_t run_begin = 0;
  auto flush = [&](std::size_t run_end) {
    auto blank = [](const ast::Inline& in) {
      return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
    };
    while (run_begin < run_end && blank(inlines[run_begin])) ++run_begin;
    while (run_end > run_begin && blank(inlines[run_end - 1])) --run_end;
    if (run_begin < run_end) {
      Pieces ps;
      for (std::size_t i = run_begin; i < run_end; ++i) {
        inline_(inlines[i], i > run_begin ? &inlines[i - 1] : nullptr,
                i + 1 < run_end ? &inlines[i + 1] : nullptr, ps);
      }
      std::string text = guard_lines(fill(ps, width, start_column));
      if (!text.empty()) {
        if (out.written_since(start)) out.append(continued ? "\n+\n" : "\n");
        emit(text);
      }
    }
  };
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const auto* m = std::get_if<ast::Math>(&inlines[i]);
    if (m == nullptr || m->math_type != ast::MathType::DisplayMath) continue;
    flush(i);
    run_begin = i + 1;
    if (out.written_since(start)) out.append(continued ? "\n+\n" : "\n\n");
    delimited(*this, '+', "[latexmath]\n", [&] { emit(m->text); });
  }
  flush(inlines.size());
}

void State::block(const ast::Block& b, std::size_t width) {
  if (budget::exhausted()) return;
  ++block_depth;
  struct Leave {
    std::uint64_t& depth;
    ~Leave() { --depth; }
  } leave{block_depth};
  on_enough_stack([&] {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
            paragraph(node.content, width);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            auto lines = [&] {
              for (std::size_t i = 0; i < node.lines.size(); ++i) {
                if (i > 0) out.append("\n");
                // No block may start inside the verse: display math stays in
                // the line, as a macro.
                Pieces ps = pieces(node.lines[i]);
                emit(guard_lines(fill(ps, width, 0)));
              }
            };
            // Its "--" would end an open block around it.
            if (open_block) {
              delimited(*this, '_', "[verse]\n", lines);
            } else {
              out.append("[verse]\n--\n");
              lines();
              out.append("\n--");
            }
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            std::string attrs = helpers::code_attributes(*node.attr);
            std::string_view code = without_final_line_feed(node.text);
            if (attrs.empty()) {
              delimited(*this, '.', "", [&] { emit(code); });
            } else {
              attrs += '\n';
              delimited(*this, '-', attrs, [&] { emit(code); });
            }
          } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
            if (ascii_iequals(node.format->name, "asciidoc")) emit(without_final_line_feed(node.text));
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            delimited(*this, '_', "", [&] {
              Out::Mark m = out.mark();
              blocks(node.content, width);
              out.trim_line_feeds(m);
            });
          } else if constexpr (std::is_same_v<T, ast::BulletList>) {
            bullet_depth = up(bullet_depth);
            budget::charge(bullet_depth);
            if (!budget::exhausted()) {
              std::string marker(bullet_depth, '*');
              list_items(node.items, marker, std::nullopt, true, width);
            }
            bullet_depth = down(bullet_depth);
          } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
            ordered_depth = up(ordered_depth);
            budget::charge(ordered_depth);
            if (!budget::exhausted()) {
              std::string marker(ordered_depth, '.');
              std::optional<std::string> line;
              std::string_view style = list_style(node.list_attributes.style);
              if (!style.empty()) {
                line = "[" + std::string(style);
                if (node.list_attributes.start != 1) {
                  *line += ", start=" + std::to_string(node.list_attributes.start);
                }
                *line += "]";
              }
              list_items(node.items, marker, line, false, width);
            }
            ordered_depth = down(ordered_depth);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            // A list in a definition takes the next marker, or its terms
            // would be read as the outer list's; the processor knows four.
            definition_depth = up(definition_depth);
            struct Leave {
              std::uint64_t& depth;
              ~Leave() { depth = down(depth); }
            } leave_list{definition_depth};
            constexpr std::array<std::string_view, 4> kMarkers = {"::", ":::", "::::", ";;"};
            const std::string_view marker =
                kMarkers[std::min<std::uint64_t>(definition_depth, kMarkers.size()) - 1];
            for (std::size_t i = 0; i < node.items.size(); ++i) {
              if (budget::exhausted()) return;
              if (i > 0) out.append("\n");
              const auto& item = node.items[i];
              // A term is one line, which with its marker must not read as
              // a block either (".::" is a block title).
              std::string term = guard_lines(one_line(inline_string(item.term)));
              if (!term.starts_with("{empty}") && looks_like_block(term + std::string(marker))) {
                term.insert(0, "{empty}");
              }
              emit(term);
              out.append(marker);
              Out::Mark bodies = out.mark();
              for (const auto& def : item.definitions) {
                Out::Mark before = out.mark();
                const bool later = out.written_since(bodies);
                out.append(later ? "\n+\n" : "\n");
                Out::Mark at = out.mark();
                definition_body(def, width, !later);
                if (!out.written_since(at)) out.truncate(before);
              }
            }
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            const auto& id = node.attr->identifier;
            if (!id.empty() && id != ast::slug(ast::to_plain_text(node.content))) {
              emit("[[" + helpers::anchor_id(id) + "]]\n");
            }
            // Six "=" is the deepest section; deeper headings are discrete.
            // So is a heading inside another block, where no section may
            // start, and one more than a level below the section it is in,
            // which the processor would take for a section out of sequence.
            std::int64_t level = std::min<std::int64_t>(std::max<std::int64_t>(node.level, 0), 5);
            const bool section = node.level <= 5 && block_depth == 1 && level <= section_level + 1;
            if (section) section_level = level;
            std::string line = section ? "" : "[discrete]\n";
            line.append(static_cast<std::size_t>(level) + 1, '=');
            line += ' ';
            // A section title is one line, which a run of ":" or ";" before
            // a blank would make a description-list term.
            line += guard_term_separators(one_line(inline_string(node.content)));
            emit(line);
          } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
            out.append("'''''");
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            table(*node.table, width);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            if (!node.attr->identifier.empty()) emit("[[" + helpers::anchor_id(node.attr->identifier) + "]]\n");
            if (const ast::Image* img = sole_image(node.content)) {
              render_caption(node.caption->blocks, *this);
              std::string text = "image::" + escape_url(img->target()->url) + "[" +
                                 image_args(*img->attr(), *img->target(),
                                            image_alt(img->content)) +
                                 "]";
              // A run of ":" or ";" before a blank in the description would
              // make the line a description-list term.
              emit(guard_term_separators(text));
            } else {
              transparent(*this, node.content, width);
            }
          } else if constexpr (std::is_same_v<T, ast::Div>) {
            if (!node.attr->identifier.empty()) emit("[[" + helpers::anchor_id(node.attr->identifier) + "]]\n");
            if (auto label = helpers::admonition(*node.attr)) {
              std::string head = "[" + std::string(*label) + "]\n";
              delimited(*this, '=', head, [&] {
                Out::Mark m = out.mark();
                blocks(node.content, width);
                out.trim_line_feeds(m);
              });
            } else {
              transparent(*this, node.content, width);
            }
          }
        },
        static_cast<const ast::BlockVariant&>(b));
  });
}

void State::list_items(const std::vector<ast::Blocks>& items, const std::string& marker,
                       const std::optional<std::string>& attribute_line, bool bullet,
                       std::size_t width) {
  if (attribute_line) {
    out.append(*attribute_line);
    out.append("\n");
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (budget::exhausted()) return;
    if (i > 0) out.append("\n");
    list_item(items[i], marker, bullet, width);
  }
}

void State::list_item(const ast::Blocks& item, const std::string& marker, bool bullet,
                      std::size_t width) {
  const ContinuationScope scope(continuation_depth, block_depth + 1);
  if (item.empty()) {
    // A marker alone on its line would read as text, not as an empty item.
    budget::charge(marker.size());
    out.append(marker);
    out.append(" {empty}");
    return;
  }
  for (std::size_t i = 0; i < item.size(); ++i) {
    if (budget::exhausted()) return;
    const ast::Block& b = item[i];
    const bool more = i + 1 < item.size();
    bool is_list =
        std::holds_alternative<ast::OrderedList>(b) || std::holds_alternative<ast::BulletList>(b);
    if (i > 0) {
      // A list opens on the next line, unless it goes into an open block.
      Out::Mark before = out.mark();
      out.append(is_list && !opens_block(*this, b, more) ? "\n" : "\n+\n");
      Out::Mark at = out.mark();
      item_block(*this, b, more, width);
      // A continuation with nothing after it would join the next item.
      if (!out.written_since(at)) out.truncate(before);
      continue;
    }
    if (is_list) {
      // The item's own marker comes first, with an empty text, or the
      // nested list's first item would stand in for it.
      budget::charge(marker.size() + 1);
      out.append(marker);
      out.append(" {empty}");
      Out::Mark before = out.mark();
      out.append(opens_block(*this, b, more) ? "\n+\n" : "\n");
      Out::Mark at = out.mark();
      item_block(*this, b, more, width);
      if (!out.written_since(at)) out.truncate(before);
      continue;
    }
    budget::charge(marker.size() + 1);
    out.append(marker);
    out.append(" ");
    if (!text_only(b)) {
      // Only text may share the marker's line: any other first block (a
      // table, a code or verse block, a rule) follows an empty item text
      // as a continuation, or its first line would be read as item text.
      Out::Mark before = out.mark();
      out.append("{empty}\n+\n");
      Out::Mark at = out.mark();
      item_block(*this, b, more, width);
      if (!out.written_since(at)) {
        out.truncate(before);
        out.append("{empty}");
      }
      continue;
    }
    auto box = bullet ? helpers::task_checkbox(b) : std::nullopt;
    if (box) {
      out.append(box->box);
      out.append(" ");
      ast::Inlines rest(box->content->begin() + static_cast<std::ptrdiff_t>(box->rest),
                        box->content->end());
      paragraph(rest, width);
    } else {
      block(b, width);
    }
  }
}

// Only the first block is indented: after a "+" continuation an indented
// paragraph would read as a literal block, and an indented "+" as text.
void State::definition_body(const ast::Blocks& list, std::size_t width, bool indent_first) {
  const ContinuationScope scope(continuation_depth, block_depth + 1);
  std::size_t inner = width >= 2 ? width - 2 : 0;
  bool first = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ast::Block& b = list[i];
    if (budget::exhausted()) return;
    Out::Mark before = out.mark();
    if (!first) out.append("\n+\n");
    Out::Mark at = out.mark();
    bool indent = first && indent_first;
    if (indent && !text_only(b)) {
      // Only text may follow the term indented: any other block follows an
      // empty definition text as a continuation, at the line start.
      out.append("  {empty}\n+\n");
      at = out.mark();
      indent = false;
    }
    if (indent) {
      block(b, inner);
    } else {
      item_block(*this, b, i + 1 < list.size(), width);
    }
    if (!out.written_since(at)) {
      out.truncate(before);
      continue;
    }
    if (indent) {
      std::string body = out.take_since(at);
      std::string indented = helpers::indent(body);
      budget::charge(indented.size() - body.size());
      if (budget::exhausted()) return;
      out.append(indented);
    }
    first = false;
  }
}

void render_caption(const ast::Blocks& caption, State& state) {
  std::string text;
  bool any = false;
  for (std::size_t p = 0; p < caption.size(); ++p) {
    const ast::Inlines* inl = paragraph_inlines(caption[p]);
    if (inl == nullptr) continue;
    if (any) text += ' ';
    any = true;
    text += state.inline_string(*inl);
  }
  // A block title is one line, and a title starting with a blank or a dot
  // would not be read as one.
  text = one_line(text);
  if (text.empty()) return;
  if (text.front() == '.' || text.front() == ' ' || text.front() == '\t') text.insert(0, "{empty}");
  state.emit("." + text + "\n");
}

}  // namespace velto_writers::asciidoc
