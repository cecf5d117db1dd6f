#include <algorithm>
#include <limits>

#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/markdown/helpers.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace velto_writers::markdown {
namespace {

using E = Extension;
using common::fill::indent_block;

std::size_t minus(std::size_t width, std::size_t n) { return width > n ? width - n : 0; }

bool is_paragraph(const ast::Block& b) {
  return std::holds_alternative<ast::Plain>(b) || std::holds_alternative<ast::Para>(b);
}

// Loose only when an item holds a paragraph: an item of a rule, a heading
// or code alone keeps a list tight to every reader.
bool is_loose(const std::vector<ast::Blocks>& items, bool /*commonmark*/) {
  return std::any_of(items.begin(), items.end(), [&](const ast::Blocks& item) {
    return std::any_of(item.begin(), item.end(),
                       [](const ast::Block& b) { return std::holds_alternative<ast::Para>(b); });
  });
}

// A list of one item that is a paragraph alone reads back tight: an empty
// comment after a blank line, at the item's indentation, makes the item two
// blocks apart.
bool lone_paragraph(const std::vector<ast::Blocks>& items) {
  return items.size() == 1 && items[0].size() == 1 && std::holds_alternative<ast::Para>(items[0][0]);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Sets the tight flag for the life of the guard, then restores it.
class TightScope {
 public:
  explicit TightScope(State& state) : state_(state), saved_(state.tight) { state.tight = true; }
  TightScope(const TightScope&) = delete;
  TightScope& operator=(const TightScope&) = delete;
  ~TightScope() { state_.tight = saved_; }

 private:
  State& state_;
  bool saved_;
};

}  // namespace

std::string State::list_item(const ast::Blocks& blocks, std::size_t width, std::string_view first,
                             std::string_view rest) {
  if (blocks.size() == 1 && is_paragraph(blocks[0])) {
    const ast::Inlines& inl = std::holds_alternative<ast::Plain>(blocks[0])
                                  ? std::get<ast::Plain>(blocks[0]).content
                                  : std::get<ast::Para>(blocks[0]).content;
    Pieces pieces;
    extend_pieces(inl, pieces);
    markdown_common::trim_edge_breaks(pieces, hard_break());
    helpers::escape_leading_markers(pieces, extensions, commonmark);
    markdown_common::encode_edge_no_breaks(pieces);
    return fill_paragraph(pieces, width, first, rest);
  }
  TightScope scope(*this);
  std::string text = blocks_to_string(blocks, width);
  if (!blocks.empty() && std::holds_alternative<ast::HorizontalRule>(blocks[0]))
    markdown_common::rule_on_marker_line(text);
  bool code_first = !blocks.empty() && std::holds_alternative<ast::CodeBlock>(blocks[0]);
  if (code_first && text.starts_with("    ") && first.size() >= 2 && first.ends_with("  ")) {
    // Indented code on the marker line: past four blanks after the marker
    // the item's text starts one blank after it, so the item is indented
    // by only that much.
    std::size_t width_of_marker = first.find_last_not_of(' ') + 2;
    first = first.substr(0, width_of_marker);
    rest = rest.substr(0, width_of_marker);
  }
  return indent_marked(text, first, rest, code_first);
}

std::string indent_marked(std::string_view text, std::string_view first, std::string_view rest,
                          bool code_first, std::size_t bare_gap) {
  std::string_view line = text.substr(0, text.find('\n'));
  bool dashes = first.starts_with('-') && line.find('-') != std::string_view::npos &&
                line.find_first_not_of("- ") == std::string_view::npos;
  if (dashes || (text.starts_with(' ') && !code_first)) {
    // Blanks after a marker set the column of the text below it, so text
    // that opens indented (a table) would leave the blocks after it short
    // of that column; after "- " a line of dashes would make the marker
    // line a rule.  The text starts on the line after the marker instead,
    // where the item's column is `bare_gap` blanks past the marker,
    // whatever padding the marker line would have had.
    std::string_view marker = first.substr(0, first.find_last_not_of(' ') + 1);
    std::string_view column = rest.substr(0, std::min(rest.size(), marker.size() + bare_gap));
    return std::string(marker) + "\n" + indent_block(text, column, column);
  }
  return indent_block(text, first, rest);
}

std::string State::ordered_list(const ast::OrderedList& list, std::size_t width) {
  const auto& la = list.list_attributes;
  ast::ListNumberStyle style = ast::ListNumberStyle::Decimal;
  ast::ListNumberDelim delim = ast::ListNumberDelim::Period;
  if (has(E::FancyLists)) {
    style = la.style;
    delim = la.delim;
  } else if (commonmark && (la.delim == ast::ListNumberDelim::OneParen ||
                            la.delim == ast::ListNumberDelim::TwoParens)) {
    delim = ast::ListNumberDelim::OneParen;
  }
  std::int64_t start = has(E::Startnum) || commonmark ? la.start : 1;
  std::vector<std::string> parts;
  parts.reserve(list.items.size());
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    std::int64_t number = start;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    auto step = static_cast<std::int64_t>(std::min<std::size_t>(i, static_cast<std::size_t>(kMax)));
    number = start > kMax - step ? kMax : start + step;
    std::string marker = common::lists::ordered_marker(number, style, delim);
    std::size_t marker_width = std::max<std::size_t>(marker.size() + 1, 4);
    std::string prefix = common::lists::pad_marker(marker, marker_width);
    std::string rest(marker_width, ' ');
    parts.push_back(list_item(list.items[i], minus(width, marker_width), prefix, rest));
    if (lone_paragraph(list.items) && has(E::RawHtml)) parts.back() += "\n\n" + rest + "<!-- -->";
  }
  return join(parts, is_loose(list.items, commonmark) ? "\n\n" : "\n");
}

std::string State::bullet_list(const ast::BulletList& list, std::size_t width) {
  bool loose = is_loose(list.items, commonmark);
  if (has(E::TaskLists) && !list.items.empty()) {
    std::vector<bool> done;
    for (const auto& item : list.items) {
      auto box = helpers::checkbox(item);
      if (!box) break;
      done.push_back(*box);
    }
    if (done.size() == list.items.size()) return task_list(list.items, done, loose, width);
  }
  std::vector<std::string> parts;
  parts.reserve(list.items.size());
  const std::string marker{bullet, ' '};
  for (const auto& item : list.items) parts.push_back(list_item(item, minus(width, 2), marker, "  "));
  if (lone_paragraph(list.items) && has(E::RawHtml)) parts.back() += "\n\n  <!-- -->";
  return join(parts, loose ? "\n\n" : "\n");
}

std::string State::task_list(const std::vector<ast::Blocks>& items, const std::vector<bool>& done,
                             bool loose, std::size_t width) {
  std::vector<std::string> parts;
  parts.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    ast::Blocks stripped = helpers::strip_checkbox(items[i]);
    std::string text;
    {
      TightScope scope(*this);
      const std::size_t added = measures_added;
      text = blocks_to_string(stripped, minus(width, 2));
      // The copy's cells go with it; another copy may take their addresses.
      if (measures_added != added) cell_measures.clear();
    }
    parts.push_back(indent_block(text, std::string{bullet} + (done[i] ? " [x] " : " [ ] "), "  "));
  }
  if (lone_paragraph(items) && has(E::RawHtml)) parts.back() += "\n\n  <!-- -->";
  return join(parts, loose ? "\n\n" : "\n");
}

std::string State::definition_list(const ast::DefinitionList& list, std::size_t width) {
  std::vector<std::string> parts;
  parts.reserve(list.items.size());
  for (const auto& item : list.items) parts.push_back(definition_group(item, width));
  return join(parts, "\n\n");
}

std::string State::definition_group(const ast::DefinitionItem& item, std::size_t width) {
  // A term is one line, which must not read as the start of a block; it is
  // escaped as a paragraph's start is.
  Pieces term_pieces;
  extend_pieces(markdown_common::one_line(item.term), term_pieces);
  markdown_common::trim_edge_breaks(term_pieces, hard_break());
  helpers::escape_leading_markers(term_pieces, extensions, commonmark);
  std::string term = pieces_to_string(term_pieces);
  // A definition needs a term line: an empty term is a no-break space.
  if (term.find_first_not_of(" \t") == std::string::npos) term = "&#160;";
  bool tight_group = std::all_of(item.definitions.begin(), item.definitions.end(),
                                 [](const ast::Blocks& d) {
                                   return d.empty() ||
                                          (d.size() == 1 && std::holds_alternative<ast::Plain>(d[0]));
                                 });
  std::vector<std::string> defs;
  defs.reserve(item.definitions.size());
  for (const auto& d : item.definitions) {
    std::string text;
    {
      TightScope scope(*this);
      text = blocks_to_string(d, minus(width, 2));
    }
    defs.push_back(indent_marked(text, ": ", "  ",
                                 !d.empty() && std::holds_alternative<ast::CodeBlock>(d[0]), 0));
  }
  std::string_view sep = tight_group ? "\n" : "\n\n";
  return term + std::string(sep) + join(defs, sep);
}

std::string State::definition_list_fallback(const ast::DefinitionList& list, std::size_t width) {
  std::vector<std::string> parts;
  parts.reserve(list.items.size());
  for (const auto& item : list.items) {
    std::string term = inlines_oneline(item.term);
    std::vector<std::string> defs;
    for (const auto& d : item.definitions) defs.push_back(blocks_to_string(d, width));
    std::string body = join(defs, "\n\n");
    parts.push_back(body.empty() ? term + "  " : term + "  \n" + body);
  }
  return join(parts, "\n\n");
}

}  // namespace velto_writers::markdown
