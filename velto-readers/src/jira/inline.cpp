/*
 * Turns a character range of Jira markup into inline nodes in two passes. The scanner walks left
 * to right, gathers plain characters in a pending string, and pushes finished nodes, text and
 * undecided emphasis markers as tokens; the pairing pass then joins markers into wrappers and lets
 * leftovers fall back to text. Citations, monospace spans, colour spans and link texts re-enter
 * the same parser one depth further in, so their markers cannot pair with those outside. Closer
 * searches are limited by step allowances or answered from results kept for the range, which
 * bounds the work that unclosed openers cause.
 */
#include "velto-readers/src/jira/inline.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/jira/links.hpp"

namespace velto_readers::jira {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;

namespace {

struct Delim {
  char32_t ch;
  bool can_open;
  bool can_close;
  // Set once the content above this opener held two levels of its wrapper:
  // the content only grows, so every later closer of its character is
  // refused too.
  bool refused = false;
};

using Tok = std::variant<ast::Inline, std::string, Delim>;

// The cases are positions in the variant behind ast::Inline, so they hold only while its
// alternatives keep this order. Zero means the node is no wrapper; a nonzero result is what lets
// callers dereference wrapper_content without a null test.
char32_t marker_of(const ast::Inline& node) {
  switch (node.index()) {
    case 1: return U'_';  // Emph
    case 2: return U'+';  // Underline
    case 3: return U'*';  // Strong
    case 4: return U'-';  // Strikeout
    case 5: return U'^';  // Superscript
    case 6: return U'~';  // Subscript
    default: return 0;
  }
}

template <class Node>
auto* wrapper_content(Node& node) {
  using Result = std::conditional_t<std::is_const_v<Node>, const ast::Inlines*, ast::Inlines*>;
  return std::visit(
      [](auto& payload) -> Result {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript>) {
          return &payload.content;
        } else {
          return nullptr;
        }
      },
      node.variant());
}

ast::Inline wrap(char32_t marker, ast::Inlines content) {
  switch (marker) {
    case U'*': return ast::Inline::Strong(std::move(content));
    case U'_': return ast::Inline::Emph(std::move(content));
    case U'+': return ast::Inline::Underline(std::move(content));
    case U'-': return ast::Inline::Strikeout(std::move(content));
    case U'^': return ast::Inline::Superscript(std::move(content));
    default: return ast::Inline::Subscript(std::move(content));
  }
}

// Appends with the joins of the pairing pass: a Str after a Str is one
// Str, and a wrapper after a wrapper of the same kind takes its children.
void append_inline(ast::Inlines& out, ast::Inline node) {
  if (auto* s = std::get_if<ast::Str>(&node)) {
    if (!out.empty()) {
      if (auto* last = std::get_if<ast::Str>(&out.back())) {
        last->text += s->text;
        return;
      }
    }
    out.push_back(std::move(node));
    return;
  }
  // Neighbours of one kind fuse: "*a**b*" pairs into two Strongs and leaves as one. The children
  // move across as they are, so the Strs "a" and "b" stay separate inside it.
  if (marker_of(node) != 0 && !out.empty() && out.back().index() == node.index()) {
    ast::Inlines* into = wrapper_content(out.back());
    ast::Inlines* from = wrapper_content(node);
    into->reserve(into->size() + from->size());
    for (auto& child : *from) into->push_back(std::move(child));
    return;
  }
  out.push_back(std::move(node));
}

void append_text(ast::Inlines& out, std::string text) {
  append_inline(out, ast::Str{std::move(text)});
}

// Moves the nodes and strings out of the tokens, so the caller must drop or replace that range
// afterwards. A marker still unpaired here becomes its own character and joins the text beside it.
template <class It>
ast::Inlines finalize(It first, It last) {
  ast::Inlines out;
  for (It it = first; it != last; ++it) {
    if (auto* atom = std::get_if<ast::Inline>(&*it)) {
      append_inline(out, std::move(*atom));
    } else if (auto* text = std::get_if<std::string>(&*it)) {
      append_text(out, std::move(*text));
    } else {
      append_text(out, unicode::encode(std::get<Delim>(*it).ch));
    }
  }
  return out;
}

// Matches emphasis markers over the scan's tokens.  `openers` indexes the
// delimiters on the stack that may open, so a closer finds its nearest
// opener without walking the stack.
ast::Inlines pair_tokens(std::vector<Tok> tokens) {
  std::vector<Tok> stack;
  stack.reserve(tokens.size());
  std::vector<std::size_t> openers;
  for (Tok& tok : tokens) {
    auto* delim = std::get_if<Delim>(&tok);
    if (!delim) {
      stack.push_back(std::move(tok));
      continue;
    }
    // Only the innermost opener is tried. In "*a _b*" the last star meets the open "_", finds no
    // match and is kept as text, so the whole phrase stays plain.
    if (delim->can_close && !openers.empty()) {
      std::size_t o = openers.back();
      Delim& opener = std::get<Delim>(stack[o]);
      // An opener directly below its closer would wrap nothing and lose both
      // markers, so it is no match.
      if (opener.ch == delim->ch && !opener.refused && o + 1 < stack.size()) {
        ast::Inlines content = finalize(stack.begin() + static_cast<std::ptrdiff_t>(o) + 1, stack.end());
        // Two levels of one wrapper are the limit. Three "{*}" on each side of a letter give
        // Strong in Strong, and the outermost pair stays as two literal stars.
        if (same_marker_depth(content, delim->ch) >= 2) {
          opener.refused = true;
          stack.resize(o + 1);
          // finalize emptied the tokens above the opener, so the joined nodes take their place.
          // The refused closer goes on below and may still serve as an opener.
          for (auto& node : content) stack.emplace_back(std::move(node));
        } else {
          char32_t ch = delim->ch;
          // This destroys the token that opener refers to, so opener must not be used after it.
          // Entry o is the last in openers, hence no remaining index points past the new end.
          stack.resize(o);
          openers.pop_back();
          stack.emplace_back(wrap(ch, std::move(content)));
          continue;
        }
      }
    }
    if (delim->can_open) openers.push_back(stack.size());
    stack.push_back(std::move(tok));
  }
  return finalize(stack.begin(), stack.end());
}

constexpr std::uint32_t kNone = UINT32_MAX;
// One more than the largest allowance allowance_for returns, so a count that hit the cap exceeds
// every allowance. Two capped counts add up to 400002 at most and cannot overflow 32 bits.
constexpr std::uint32_t kStepCap = 200001;
constexpr std::uint8_t kClose = 1;
constexpr std::uint8_t kOpen = 2;

std::uint32_t add_steps(std::uint32_t a, std::uint32_t b) { return std::min(kStepCap, a + b); }

}  // namespace

MonospaceIndex::MonospaceIndex(Chars a, std::size_t start, std::size_t end) : start_(start) {
  const std::size_t len = a.size();
  const std::size_t m = end - start;
  // The entries from m on are not filled in, here or in f below, so a lookup at m reads as no
  // close and zero steps, and a scan can run off the end without a bounds test.
  kind_.assign(m + 3, 0);
  std::size_t openers = 0;
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t i = start + k;
    // A letter may follow the closer and precede the opener: "{{mmap}}ed"
    // and "x{{86}}" are how a code word touching a word is written.
    if (a[i] == U'}' && i + 1 < len && a[i + 1] == U'}' && i > 0 && !is_space(a[i - 1])) {
      kind_[k] = kClose;
    } else if (a[i] == U'{' && i + 1 < len && a[i + 1] == U'{' && i + 2 < len && !is_space(a[i + 2])) {
      kind_[k] = kOpen;
      ++openers;
    }
  }
  // A chain of nested spans needs one opener per level, and depths count from 0: three openers
  // give top 2 and three passes.
  const int top = static_cast<int>(std::min<std::size_t>(kMaxInlineDepth, openers == 0 ? 0 : openers - 1));
  // f: the scan from each position at the depth being built; deeper: the
  // searches of the openers one depth further in (none past the last).
  std::vector<Step> f(m + 3);
  std::vector<Step> g(m + 3);
  std::vector<Step> deeper(m + 3);
  for (int d = top; d >= 0; --d) {
    for (std::size_t k = m; k-- > 0;) {
      if (kind_[k] == kClose) {
        f[k] = Step{static_cast<std::uint32_t>(k), 1};
      } else if (kind_[k] == kOpen) {
        f[k] = after_nested(k, f, deeper);
      } else {
        f[k] = Step{f[k + 1].hit, add_steps(1, f[k + 1].steps)};
      }
    }
    // An opener's own search starts two characters on and skips a closer found right there. In
    // "{{}}}}" the closer at 2 is passed over and the one at 3 is taken, so the content is "}".
    for (std::size_t k = 0; k < m; ++k) {
      if (kind_[k] != kOpen) continue;
      const std::size_t j = k + 2;  // the first position after the opener cannot close
      if (j >= m) {
        g[k] = Step{};
      } else if (kind_[j] == kOpen) {
        g[k] = after_nested(j, f, deeper);
      } else {
        g[k] = Step{f[j + 1].hit, add_steps(1, f[j + 1].steps)};
      }
    }
    // The searches of this depth become the deeper level of the next pass outward. The old array
    // left in g needs no clearing, because each pass rewrites the entry of every opener and only
    // those are read.
    std::swap(g, deeper);
  }
  closers_ = std::move(deeper);
}

// Pays one step for the opener, plus the nested search whether or not it succeeded, plus the rest.
// In "{{a{{b}}c}}" the inner opener at 3 closes at 6 in 2 steps, the scan resumes at 8 and reaches
// 9 in 2 more, so the result is 9 after 5 steps.
MonospaceIndex::Step MonospaceIndex::after_nested(std::size_t k, const std::vector<Step>& f,
                                                  const std::vector<Step>& deeper) const {
  const Step& nested = deeper[k];
  const std::size_t m = f.size() - 3;
  const std::size_t resume = nested.hit == kNone ? k + 1 : std::min<std::size_t>(nested.hit + 2, m);
  const Step& rest = f[resume];
  return Step{rest.hit, add_steps(add_steps(1, nested.steps), rest.steps)};
}

std::optional<std::size_t> MonospaceIndex::close_of(std::size_t open, std::size_t allowance) const {
  const Step& s = closers_[open - start_];
  if (s.hit == kNone || s.steps > allowance) return std::nullopt;
  return start_ + s.hit;
}

namespace {

// Holds the state of one scan over one range, and is good for one run. Text waits in pending_
// until another token must be pushed; flush has to come before that push, or the text would land
// after it.
class Scanner {
 public:
  // end may lie past the text, so the main loop stops at scan_end_. The one allowance is shared by
  // the image, link, colour and anchor searches of the whole range.
  Scanner(Chars a, std::size_t start, std::size_t end, bool bare, int depth)
      : a_(a), start_(start), end_(end), scan_end_(std::min(end, a.size())), bare_(bare),
        depth_(depth), allowance_{allowance_for(end - start)} {}

  std::vector<Tok> run() {
    std::size_t p = start_;
    while (p < scan_end_) p = step(p);
    flush();
    return std::move(tokens_);
  }

 private:
  std::size_t step(std::size_t p) {
    const char32_t c = a_[p];
    if (is_space(c)) {
      flush();
      // A run of whitespace becomes one node, and a line feed anywhere in it decides which: "a \n
      // b" gives a, LineBreak, b.
      bool line_feed = false;
      while (p < scan_end_ && is_space(a_[p])) line_feed |= a_[p++] == U'\n';
      if (line_feed) {
        emit(ast::LineBreak{});
      } else {
        emit(ast::Space{});
      }
      return p;
    }
    // Tried before the switch, so that marker characters inside an address stay part of it. A
    // scheme that continues a word does not count.
    if (bare_ && (p == 0 || !is_alnum(a_[p - 1]))) {
      if (auto e = match_bare_url(a_, p, end_)) {
        flush();
        ast::Text url = slice_to_string(a_, p, *e);
        ast::Inlines content;
        content.emplace_back(ast::Str{url});
        emit(ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(url), {}}});
        return *e;
      }
    }
    switch (c) {
      case U'!':
        if (auto image = parse_image(a_, p, end_, allowance_)) return atom(std::move(*image));
        break;
      case U'[':
        if (auto link = parse_link(a_, p, end_, depth_, allowance_)) return atom(std::move(*link));
        break;
      case U'&':
        if (auto ref = entities::read_reference(a_, p, std::min(end_, a_.size()), false)) {
          pending_ += ref->text;
          return ref->end;
        }
        break;
      case U'(':
        if (auto e = match_token_symbol(a_, p, parenthesised_emoticons())) return symbol(p, *e);
        break;
      case U':':
      case U';':
        if (auto e = match_token_symbol(a_, p, smiley_emoticons())) return symbol(p, *e);
        break;
      case U'*': case U'_': case U'+': case U'^': case U'~':
        return marker(p);
      case U'-':
        return dash(p);
      case U'?':
        if (auto next = citation(p)) return *next;
        break;
      case U'{':
        if (auto next = brace(p)) return *next;
        break;
      case U'\\':
        return escape(p);
      default:
        break;
    }
    // Plain characters arrive here, and so do openers that matched nothing. Just the one character
    // becomes text, so what follows a failed "[" is still scanned for markup.
    unicode::append_utf8(pending_, c);
    return p + 1;
  }

  std::size_t atom(Parsed parsed) {
    flush();
    tokens_.emplace_back(std::move(parsed.inline_));
    return parsed.next;
  }

  std::size_t symbol(std::size_t p, std::pair<char32_t, std::size_t> found) {
    unicode::append_utf8(pending_, found.first);
    return p + found.second;
  }

  std::size_t marker(std::size_t p) {
    const char32_t c = a_[p];
    // Neighbours are read from the whole text, so a marker at the edge of a range still sees the
    // characters outside it. In "2*3" the star stands between digits, so it can neither open nor
    // close and stays text.
    const bool after_word = p > 0 && is_alnum(a_[p - 1]);
    const bool can_open = !after_word && p + 1 < a_.size() && !is_space(a_[p + 1]);
    const bool can_close = p > 0 && !is_space(a_[p - 1]) && (p + 1 >= a_.size() || !is_alnum(a_[p + 1]));
    if (!can_open && !can_close) {
      unicode::append_utf8(pending_, c);
      return p + 1;
    }
    flush();
    tokens_.emplace_back(Delim{c, can_open, can_close});
    return p + 1;
  }

  std::size_t dash(std::size_t p) {
    // A run is measured once: the markers that step through it one
    // hyphen at a time reuse its end.
    if (!(p > 0 && a_[p - 1] == U'-' && p < dash_end_)) {
      dash_end_ = p;
      while (dash_end_ < scan_end_ && a_[dash_end_] == U'-') ++dash_end_;
    }
    const std::size_t n = dash_end_ - p;
    const bool after_word = p > 0 && is_alnum(a_[p - 1]);
    if (dash_end_ < a_.size() && (a_[dash_end_] == U' ' || a_[dash_end_] == U'\t')) {
      // Before a blank, two hyphens make an en dash and three an em dash, with extras kept in
      // front. After a word the first hyphen is kept and not counted, so "a--- " yields "a-" and
      // an en dash.
      const std::size_t m = after_word ? n - 1 : n;
      if (m >= 2) {
        if (after_word) pending_ += '-';
        if (m == 2) {
          pending_ += "\u2013";
        } else {
          pending_.append(m - 3, '-');
          pending_ += "\u2014";
        }
        return dash_end_;
      }
    }
    return marker(p);
  }

  std::optional<std::size_t> citation(std::size_t p) {
    if (!matches_at(a_, p, "??") || (p > 0 && is_alnum(a_[p - 1])) || p + 2 >= a_.size() ||
        is_space(a_[p + 2]) || p + 2 >= end_) {
      return std::nullopt;
    }
    // Whether "??" closes at j depends on j alone, so the search from one
    // opener answers the openers after it up to its hit.
    auto close = closers_.find(p + 3, [this](std::size_t from) -> std::optional<std::size_t> {
      const std::size_t limit = std::min(end_, a_.size());
      for (std::size_t j = from; j < limit; ++j) {
        if (a_[j] == U'?' && j + 1 < a_.size() && a_[j + 1] == U'?' && !is_space(a_[j - 1]) &&
            (j + 2 >= a_.size() || !is_alnum(a_[j + 2]))) {
          return j;
        }
      }
      return std::nullopt;
    });
    if (!close) return std::nullopt;
    ast::Inlines content = inlines_with(a_, p + 2, *close, bare_, depth_ + 1);
    pending_ += "\u2014";
    flush();
    emit(ast::Space{});
    emit(ast::Emph{std::move(content)});
    return *close + 2;
  }

  std::optional<std::size_t> find_closing_brace(std::size_t from) {
    for (std::size_t i = from; i < scan_end_; ++i) {
      if (!allowance_.take()) return std::nullopt;
      if (a_[i] == U'}') return i;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> brace(std::size_t p) {
    // "{*}" is a marker that opens and closes inside a word: "H{~}2{~}O".
    if (p + 2 < scan_end_ && a_[p + 2] == U'}' && is_emphasis_marker(a_[p + 1])) {
      flush();
      tokens_.emplace_back(Delim{a_[p + 1], true, true});
      return p + 3;
    }
    if (p + 1 < a_.size() && a_[p + 1] == U'{') {
      if (p + 2 >= a_.size() || is_space(a_[p + 2])) return std::nullopt;
      // Built at the first "{{" and kept, since one index answers every opener of this range. Each
      // opener gets its own allowance from the length left: 10 characters allow 144 steps.
      if (!monospace_) monospace_.emplace(a_, start_, scan_end_);
      auto close = monospace_->close_of(p, allowance_for(end_ - p));
      if (!close) return std::nullopt;
      ast::Inlines content = inlines_with(a_, p + 2, *close, bare_, depth_ + 1);
      flush();
      emit(ast::Code{ast::Attr{}, ast::to_plain_text(content)});
      return *close + 2;
    }
    if (matches_at(a_, p, "{color:")) return color_span(p);
    if (matches_at(a_, p, "{anchor:")) {
      if (p + 8 >= end_) return std::nullopt;
      auto close = find_closing_brace(p + 8);
      if (!close) return std::nullopt;
      ast::Attr attr;
      for (std::size_t i = p + 8; i < *close; ++i) {
        if (!is_space(a_[i])) unicode::append_utf8(attr.identifier, a_[i]);
      }
      flush();
      emit(ast::Span{std::move(attr), {}});
      return *close + 1;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> color_span(std::size_t p) {
    if (p + 7 >= end_) return std::nullopt;
    auto close = find_closing_brace(p + 7);
    if (!close) return std::nullopt;
    auto value = color_value(a_.substr(p + 7, *close - p - 7));
    if (!value) return std::nullopt;
    std::size_t q = *close + 1;
    // Counts the colour spans open at q. In "{color:red}a{color:blue}b{color}c{color}" it rises to
    // 2 and falls to 1 at the first "{color}", so the second one ends the outer span.
    std::size_t open = 1;
    while (true) {
      if (q >= scan_end_ || !allowance_.take()) return std::nullopt;
      if (matches_at(a_, q, "{color:")) {
        ++open;
        q += 7;
      } else if (matches_at(a_, q, "{color}")) {
        if (open == 1) break;
        --open;
        q += 7;
      } else {
        ++q;
      }
    }
    ast::Inlines content = inlines_with(a_, *close + 1, q, bare_, depth_ + 1);
    ast::Attr attr;
    attr.attributes.emplace_back("color", std::move(*value));
    flush();
    emit(ast::Span{std::move(attr), std::move(content)});
    return q + 7;
  }

  static bool is_emphasis_marker(char32_t c) {
    return c == U'*' || c == U'_' || c == U'+' || c == U'-' || c == U'^' || c == U'~';
  }

  static bool escapable(char32_t c) {
    switch (c) {
      case U'!': case U'"': case U'#': case U'%': case U'&': case U'\'': case U'(': case U')':
      case U'*': case U',': case U'-': case U'.': case U'/': case U':': case U';': case U'?':
      case U'@': case U'[': case U']': case U'_': case U'{': case U'}':
      // The other markers, so that every character a writer escapes reads back.
      case U'+': case U'^': case U'|': case U'~':
        return true;
      default:
        return false;
    }
  }

  std::size_t escape(std::size_t p) {
    if (p + 1 >= scan_end_) {
      pending_ += '\\';
      return p + 1;
    }
    const char32_t next = a_[p + 1];
    if (escapable(next)) {
      unicode::append_utf8(pending_, next);
      return p + 2;
    }
    if (next != U'\\') {
      pending_ += '\\';
      return p + 1;
    }
    // With a third backslash, two are spent on one literal backslash and the third is scanned
    // afresh; otherwise the pair is a line break.
    if (p + 2 < scan_end_ && a_[p + 2] == U'\\') {
      pending_ += '\\';
      return p + 2;
    }
    // The flush must come first. With "b" still pending in "a b\\", the last token would be the
    // Space before it, and that would be removed instead of a Space next to the break.
    flush();
    if (!tokens_.empty()) {
      if (auto* last = std::get_if<ast::Inline>(&tokens_.back()); last && std::holds_alternative<ast::Space>(*last)) {
        tokens_.pop_back();
      }
    }
    emit(ast::LineBreak{});
    p += 2;
    while (p < scan_end_ && is_space(a_[p])) ++p;
    return p;
  }

  void flush() {
    if (pending_.empty()) return;
    tokens_.emplace_back(std::move(pending_));
    pending_.clear();
  }

  void emit(ast::Inline node) { tokens_.emplace_back(std::move(node)); }

  Chars a_;
  std::size_t start_;
  std::size_t end_;
  std::size_t scan_end_;
  bool bare_;
  int depth_;
  Allowance allowance_;
  std::string pending_;
  std::vector<Tok> tokens_;
  std::size_t dash_end_ = 0;
  ForwardSearch closers_;
  std::optional<MonospaceIndex> monospace_;
};

}  // namespace

// Passes through wrappers of other kinds without counting them: an Emph around two nested Strongs
// has depth 2 for U'*'.
int node_marker_depth(const ast::Inline& node, char32_t marker) {
  char32_t own = marker_of(node);
  if (own == 0) return 0;
  const ast::Inlines* children = wrapper_content(node);
  return same_marker_depth(*children, marker) + (own == marker ? 1 : 0);
}

int same_marker_depth(const ast::Inlines& inlines, char32_t marker) {
  int deepest = 0;
  for (const auto& node : inlines) deepest = std::max(deepest, node_marker_depth(node, marker));
  return deepest;
}

ast::Inlines inlines_with(Chars a, std::size_t start, std::size_t end, bool bare_urls, int depth) {
  // Depth 32 is still parsed; 33 becomes one Str, which ends the recursion through spans and link
  // texts.
  if (depth > kMaxInlineDepth) {
    ast::Inlines out;
    std::string text = slice_to_string(a, start, std::min(end, a.size()));
    if (!text.empty()) out.emplace_back(ast::Str{std::move(text)});
    return out;
  }
  if (start >= end || start >= a.size()) return {};
  return pair_tokens(Scanner(a, start, end, bare_urls, depth).run());
}

ast::Inlines plain_inlines(Chars text) {
  ast::Inlines out;
  std::string word;
  for (char32_t c : text) {
    if (!is_space(c)) {
      unicode::append_utf8(word, c);
      continue;
    }
    if (!word.empty()) out.emplace_back(ast::Str{std::move(word)});
    word.clear();
    // Runs shrink to one Space, but those at the ends are kept: " a  b " gives Space, a, Space, b,
    // Space.
    if (out.empty() || !std::holds_alternative<ast::Space>(out.back())) out.emplace_back(ast::Space{});
  }
  if (!word.empty()) out.emplace_back(ast::Str{std::move(word)});
  return out;
}

std::optional<std::string> color_value(Chars text) {
  auto hex = [](char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
  };
  if (text.empty()) return std::nullopt;
  if (text.front() == U'#') {
    if (text.size() == 7 && std::all_of(text.begin() + 1, text.end(), hex)) {
      return slice_to_string(text, 0, text.size());
    }
    return std::nullopt;
  }
  auto alphabetic = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x80 && unicode::is_alphabetic(c));
  };
  // Names are tried before bare digits, so "abcdef" comes back as written while "00ff00" becomes
  // "#00ff00". "abc123" is neither, because it holds digits but starts with a letter.
  if (std::all_of(text.begin(), text.end(), alphabetic)) return slice_to_string(text, 0, text.size());
  if (text.size() == 6 && std::all_of(text.begin(), text.end(), hex) && text.front() >= U'0' &&
      text.front() <= U'9') {
    return "#" + slice_to_string(text, 0, text.size());
  }
  return std::nullopt;
}

}  // namespace velto_readers::jira
