/*
 * Collects runs of formatted text, spaces, breaks and ready nodes as a flat list of leaves, then
 * regroups neighbours that share formatting into nested containers. InlineBuilder holds back the
 * text being gathered and one pending space, and settles them when later content arrives. Open
 * fields form a stack: when a field with a link target ends, its result is cut off the end of the
 * leaves and comes back as a single link leaf. The last two functions bypass the builder and read
 * a code paragraph's text without collapsing white space.
 */
#include "velto-readers/src/docx/inline.hpp"

#include <algorithm>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/docx/helpers.hpp"

namespace velto_readers::docx::inline_ {

namespace unicode = velto_ast::unicode;
using helpers::local_name;

namespace {

// The wrappers still to be put around a node. The list shrinks as the grouping goes deeper, and
// the node is moved out once it is empty.
struct Pair {
  std::vector<Wrapper> wrappers;
  ast::Inline node;
};

bool has(const std::vector<Wrapper>& list, const Wrapper& w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

ast::Inline wrap(const Wrapper& w, ast::Inlines content) {
  using K = Wrapper::Kind;
  switch (w.kind) {
    case K::Custom:
      return ast::Span{helpers::custom_style_attr(w.name), std::move(content)};
    case K::Emph:
      return ast::Inline::Emph(std::move(content));
    case K::Strong:
      return ast::Inline::Strong(std::move(content));
    case K::Mark:
      return ast::Span{ast::make_attr({}, {"mark"}), std::move(content)};
    case K::SmallCaps:
      return ast::Inline::SmallCaps(std::move(content));
    case K::Strikeout:
      return ast::Inline::Strikeout(std::move(content));
    case K::Superscript:
      return ast::Inline::Superscript(std::move(content));
    case K::Subscript:
      return ast::Inline::Subscript(std::move(content));
    case K::Underline:
      break;
  }
  return ast::Inline::Underline(std::move(content));
}

bool is_space(const ast::Inline& i) { return std::holds_alternative<ast::Space>(i); }

// Regroups pairs [begin, end) into `out`.  Each level removes one wrapper
// from the pairs it takes, so the recursion is as deep as the wrapper lists
// are long.  A wrapper's run never exceeds the chosen one, so each pair is
// looked at once per wrapper of the front pair and level.
void build_grouped(std::vector<Pair>& pairs, std::size_t begin, std::size_t end, ast::Inlines& out) {
  std::size_t i = begin;
  while (i < end) {
    Pair& front = pairs[i];
    if (front.wrappers.empty()) {
      out.push_back(std::move(front.node));
      ++i;
      continue;
    }
    // Picks the front pair's wrapper that reaches over the most pairs. For a with Emph and Strong
    // followed by b with Strong, Emph covers 1 pair and Strong 2, which gives Strong[Emph[a], b].
    std::size_t best_run = 0;
    std::size_t best = 0;
    for (std::size_t w = 0; w < front.wrappers.size(); ++w) {
      std::size_t run = 1;
      while (i + run < end && has(pairs[i + run].wrappers, front.wrappers[w])) ++run;
      // Strictly greater, so on a tie the wrapper listed earlier wins and ends up outside.
      if (run > best_run) {
        best_run = run;
        best = w;
      }
    }
    // A copy, because the erase below changes the list this element sits in.
    Wrapper chosen = front.wrappers[best];
    for (std::size_t k = i; k < i + best_run; ++k) {
      auto& list = pairs[k].wrappers;
      // Removes repeated entries too, so a style named twice on a run still gives one container.
      list.erase(std::remove(list.begin(), list.end(), chosen), list.end());
    }
    ast::Inlines content;
    build_grouped(pairs, i, i + best_run, content);
    i += best_run;
    // Spaces at either end move out of the container: Strong[Space, b, Space] becomes Space,
    // Strong[b], Space. Content of spaces alone yields no container.
    std::size_t lead = 0;
    while (lead < content.size() && is_space(content[lead])) ++lead;
    std::size_t trail = content.size();
    while (trail > lead && is_space(content[trail - 1])) --trail;
    for (std::size_t k = 0; k < lead; ++k) out.push_back(ast::Space{});
    if (trail > lead) {
      ast::Inlines inner;
      inner.reserve(trail - lead);
      for (std::size_t k = lead; k < trail; ++k) inner.push_back(std::move(content[k]));
      out.push_back(wrap(chosen, std::move(inner)));
    }
    for (std::size_t k = trail; k < content.size(); ++k) out.push_back(ast::Space{});
  }
}

}  // namespace

// The order decides the nesting when runs tie in build_grouped: a lone run that is both bold and
// italic becomes Emph[Strong[...]].
std::vector<Wrapper> wrappers(const RunFmt& fmt) {
  using K = Wrapper::Kind;
  std::vector<Wrapper> out;
  // Reversed, so on a tie the style added last is the outermost.
  for (auto it = fmt.styles.rbegin(); it != fmt.styles.rend(); ++it) out.push_back({K::Custom, *it});
  if (fmt.italic) out.push_back({K::Emph, {}});
  if (fmt.bold) out.push_back({K::Strong, {}});
  if (fmt.highlight) out.push_back({K::Mark, {}});
  if (fmt.small_caps) out.push_back({K::SmallCaps, {}});
  if (fmt.strike) out.push_back({K::Strikeout, {}});
  if (fmt.superscript) out.push_back({K::Superscript, {}});
  if (fmt.subscript) out.push_back({K::Subscript, {}});
  if (fmt.underline) out.push_back({K::Underline, {}});
  return out;
}

ast::Inlines build_nested(std::vector<Leaf> leaves) {
  std::vector<Pair> pairs;
  pairs.reserve(leaves.size());
  for (Leaf& leaf : leaves) pairs.push_back({wrappers(leaf.fmt), std::move(leaf.node)});
  leaves.clear();
  ast::Inlines out;
  build_grouped(pairs, 0, pairs.size(), out);
  return out;
}

void InlineBuilder::flush_text() {
  if (text_.empty()) return;
  leaves_.push_back({text_fmt_, ast::Str{std::move(text_)}});
  text_.clear();
}

void InlineBuilder::resolve_space() {
  // The pending space is cleared even when it is dropped, which happens while no content has been
  // written yet.
  std::optional<RunFmt> space = std::exchange(pending_space_, std::nullopt);
  if (space && has_content_) leaves_.push_back({std::move(*space), ast::Space{}});
}

void InlineBuilder::push_text(const RunFmt& fmt, std::string_view text) {
  if (instruction_open()) return;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      flush_text();
      // Replaces an earlier pending space, so a stretch of white space leaves one Space with the
      // formatting of its last character.
      pending_space_ = fmt;
      ++pos;
      continue;
    }
    std::size_t len = unicode::decode(text, pos).length;
    // A decoded length of zero would leave the loop standing still.
    if (len == 0) len = 1;
    resolve_space();
    // Text gathers into one Str while the formatting stays equal; a change closes the Str under
    // the old formatting.
    if (!text_.empty() && !(text_fmt_ == fmt)) flush_text();
    if (text_.empty()) text_fmt_ = fmt;
    text_.append(text.substr(pos, len));
    has_content_ = true;
    pos += len;
  }
}

void InlineBuilder::push_space(const RunFmt& fmt) {
  if (instruction_open()) return;
  flush_text();
  pending_space_ = fmt;
}

void InlineBuilder::push_break(const RunFmt& fmt) {
  if (instruction_open()) return;
  flush_text();
  // White space just before a break is dropped.
  pending_space_.reset();
  leaves_.push_back({fmt, ast::LineBreak{}});
  has_content_ = true;
}

void InlineBuilder::push_node(RunFmt fmt, ast::Inline node) {
  if (instruction_open()) return;
  flush_text();
  resolve_space();
  leaves_.push_back({std::move(fmt), std::move(node)});
  has_content_ = true;
}

// Trailing white space is dropped. The leaves are moved out, so the builder is spent after this
// call.
ast::Inlines InlineBuilder::finish() && {
  flush_text();
  pending_space_.reset();
  return build_nested(std::move(leaves_));
}

// Nothing needs flushing here: pushes are refused until the separator, and field_separate flushes
// earlier text before it records the start.
void InlineBuilder::field_begin() { fields_.push_back(FieldFrame{}); }

void InlineBuilder::field_separate() {
  flush_text();
  // Writes a space that precedes the result now, so it stays in front of the link and not inside
  // it.
  resolve_space();
  if (!fields_.empty()) fields_.back().result_start = leaves_.size();
}

void InlineBuilder::field_end() {
  flush_text();
  if (fields_.empty()) return;
  FieldFrame frame = std::move(fields_.back());
  fields_.pop_back();
  std::optional<std::string> url = helpers::field_link_target(frame.instruction);
  // Without a link target the result leaves stay where they are as ordinary content.
  if (!url) return;
  std::size_t start = frame.result_start && *frame.result_start <= leaves_.size() ? *frame.result_start
                                                                                   : leaves_.size();
  std::vector<Leaf> result(std::make_move_iterator(leaves_.begin() + static_cast<std::ptrdiff_t>(start)),
                           std::make_move_iterator(leaves_.end()));
  leaves_.erase(leaves_.begin() + static_cast<std::ptrdiff_t>(start), leaves_.end());
  ast::Inlines content = build_nested(std::move(result));
  if (content.empty()) return;
  // The link carries no formatting of its own, since its content has already been grouped. Bold
  // text running across a link therefore becomes Strong, Link[Strong], Strong.
  leaves_.push_back({RunFmt{}, ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(*url), {}}}});
  has_content_ = true;
}

void InlineBuilder::append_instruction(std::string_view text) {
  if (!fields_.empty()) fields_.back().instruction.append(text);
}

void push_code_runs(const xml::Element& element, std::string& out) {
  for (const xml::Element& c : element.elements()) {
    std::string_view local = local_name(c.name);
    if (local == "t") {
      c.collect_text(out);
    } else if (local == "tab") {
      out += '\t';
    } else if (local == "br") {
      auto type = c.attr("type");
      // Page and column breaks carry another type and add nothing.
      if (!type || *type == "textWrapping") out += '\n';
    } else if (local == "cr") {
      out += '\n';
    } else if (local == "noBreakHyphen") {
      out += "\u2011";
    } else if (local == "sym") {
      auto code = c.attr("char");
      if (auto ch = code ? helpers::parse_sym_char(*code) : std::nullopt)
        unicode::append_utf8(out, *ch);
    } else if (local == "rPr" || local == "pPr" || local == "del" || local == "delText" ||
               local == "instrText") {
      // Paragraph properties must be skipped because their tab stops are "tab" elements too and
      // would otherwise be written as tabs.
      continue;
    } else {
      push_code_runs(c, out);
    }
  }
}

std::string code_paragraph_text(const xml::Element& p) {
  std::string out;
  push_code_runs(p, out);
  return out;
}

}  // namespace velto_readers::docx::inline_
