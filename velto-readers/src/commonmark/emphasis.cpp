/*
 * Pairs runs of delimiter characters in a node list and replaces what lies between two runs with
 * one wrapped inline. `process_emphasis` sets up a `Resolver`, which links the runs into a list,
 * walks it forward from closer to closer and searches back from each for an opener. Slots are
 * emptied rather than erased, so node indices hold throughout. `resolve_mark` pairs "==" runs into
 * a rebuilt list and calls `process_emphasis` on the content of each; it has to come first on the
 * same nodes, because `process_emphasis` turns "=" runs into text.
 */
#include "velto-readers/src/commonmark/emphasis.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velto_readers::commonmark::emphasis {
namespace {

namespace ast = velto_ast::ast;
using velto_core::Extension;
using velto_core::Extensions;
using inline_::Delim;
using inline_::Nodes;

// The largest value of its type, so a test such as `o >= lowest` lets it through: loops over the
// links must compare with it explicitly.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// '=' belongs here although `opener_matches` refuses it, so that leftover "=" runs become text.
// Delimiters of other characters are passed over by `Resolver::run` and by
// `convert_delimiter_to_text`.
bool is_emphasis_char(char32_t c) {
  return c == '*' || c == '_' || c == '~' || c == '^' || c == '=' || c == '"' || c == '\'';
}

// A run in the list of those still in play. `prev` and `next` index `entries`, `node` indexes the
// node list, and `count` is what earlier pairs have left of the run. Entries stand in node order,
// so comparing two indices compares positions in the text.
struct Entry {
  std::size_t prev = kNone;
  std::size_t next = kNone;
  std::size_t node = 0;
  std::size_t count = 0;
  // The run's length as read: the rule of three asks it in CommonMark mode.
  std::size_t length = 0;
  bool can_open = false;
  bool can_close = false;
  char32_t ch = 0;
};

using FloorKey = std::tuple<char32_t, std::size_t, bool, bool>;

bool text_has_blank(std::string_view s) { return s.find_first_of(" \t") != std::string_view::npos; }

// Looks into wrappers already built as well, so a blank inside finished emphasis counts like one
// in plain text.
bool breaks_between(const Nodes& nodes, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const auto& n = nodes[i];
    if (std::holds_alternative<inline_::SoftBreakNode>(n) || std::holds_alternative<inline_::LineBreakNode>(n)) {
      return true;
    }
    if (auto* t = std::get_if<inline_::TextNode>(&n); t && text_has_blank(t->text())) return true;
    if (auto* in = std::get_if<inline_::InlineNode>(&n); in && inline_carries_break(in->inline_)) return true;
  }
  return false;
}

// `use` is the number of characters taken off each of the two runs.
struct Pairing {
  std::size_t use = 0;
  enum class Kind { Emph, Strong, Strikeout, Subscript, Superscript, DoubleQuote, SingleQuote } kind;
};

// An aggregate: `process_emphasis` fills it by position, so the order of the members matters.
struct Resolver {
  Nodes& nodes;
  Extensions ext;
  bool greedy;
  bool text_runs;
  std::vector<Entry> entries;
  std::size_t head = kNone;

  bool has(Extension e) const { return ext.contains(e); }

  // Strikeout without subscripts in CommonMark mode: a run of one or two
  // tildes closes only a run of its own length, and a longer run is text.
  // As GitHub reads it, the nearest opening run is taken whatever its
  // length; of another length, the closer pairs with none.
  bool tilde_strikeout() const {
    return !greedy && has(Extension::Strikeout) && !has(Extension::Subscript);
  }

  // With "~~~a~~~" both counts are 3, and the runs are spent whole on one subscript instead of a
  // strikeout and a subscript. Even counts such as 4 and 4 do not qualify.
  bool whole_run_subscript(const Entry& o, const Entry& c) const {
    return greedy && o.ch == '~' && has(Extension::Subscript) && o.count >= 3 && o.count % 2 == 1 &&
           o.count == c.count;
  }

  bool opener_matches(const Entry& o, const Entry& c) const {
    if (!o.can_open || o.ch != c.ch) return false;
    std::size_t L = o.count, t = c.count;
    char32_t ch = c.ch;
    bool general = true;
    if (greedy && (ch == '*' || ch == '_')) {
      // In greedy mode more than three '*' or '_' never open, so "****a****" stays literal.
      if (L > 3) return false;
      if (L == 3 && t >= 3) general = false;
    }
    bool whole = whole_run_subscript(o, c);
    if (whole) general = false;
    if (general) {
      if (ch == '=') return false;
      if (ch == '~' && tilde_strikeout()) {
        // Any length: a closer that meets a run of another length leaves
        // both text (see `run`).
      } else if (ch == '~') {
        // Without subscripts, two tildes are needed on both sides and strikeout must be on. With
        // them, a longer opener may also meet a single "~", and `pairing` then takes one character
        // from each.
        bool ok = L >= 2 ? (has(Extension::Subscript) || (t >= 2 && has(Extension::Strikeout)))
                         : has(Extension::Subscript);
        if (!ok) return false;
      }
    }
    // `run` later calls `std::get<Delim>` on both nodes, which throws for any other kind of node.
    if (!std::holds_alternative<Delim>(nodes[o.node]) || !std::holds_alternative<Delim>(nodes[c.node])) {
      return false;
    }
    // CommonMark measures the runs as they were read, before earlier pairs
    // took from them.
    const std::size_t lo = greedy ? L : o.length, lc = greedy ? t : c.length;
    // In "*a**b*" the middle run can open and close, and 1 + 2 is a multiple of 3, so it does not
    // close the first "*". The last "*" skips the middle run for the same reason and pairs with
    // the first. Lengths 3 and 3 may pair, since both are multiples.
    if ((o.can_close || c.can_open) && (lo + lc) % 3 == 0 && !(lo % 3 == 0 && lc % 3 == 0)) return false;
    if (greedy) {
      bool strike_pair = ch == '~' && t >= 2 && has(Extension::Strikeout);
      // Superscripts and ordinary subscripts may not span a blank, so "^a b^" stays text.
      // Strikeouts and whole-run subscripts may.
      if ((ch == '^' || (ch == '~' && !whole && !strike_pair)) && breaks_between(nodes, o.node + 1, c.node)) {
        return false;
      }
      // Keeps "**a*" literal in greedy mode, where `pairing` would otherwise make emphasis after a
      // stray "*".
      if ((ch == '*' || ch == '_') && ((L == 2 && t == 1) || (L == 1 && t == 2))) return false;
    }
    return true;
  }

  // Expects a pair that `opener_matches` accepted. For "***a***" greedy mode takes one character
  // first, giving Strong around Emph; CommonMark mode takes two first, giving Emph around Strong.
  Pairing pairing(const Entry& o, const Entry& c) const {
    using K = Pairing::Kind;
    std::size_t L = o.count, t = c.count;
    if (greedy && (c.ch == '*' || c.ch == '_') && L == 3 && t >= 3) return {1, K::Emph};
    if (whole_run_subscript(o, c)) return {L, K::Subscript};
    switch (c.ch) {
      case '*':
      case '_':
        return L >= 2 && t >= 2 ? Pairing{2, K::Strong} : Pairing{1, K::Emph};
      case '~':
        if (tilde_strikeout()) return {L, K::Strikeout};
        return L >= 2 && t >= 2 && has(Extension::Strikeout) ? Pairing{2, K::Strikeout}
                                                             : Pairing{1, K::Subscript};
      case '^':
        return {1, K::Superscript};
      case '"':
        return {1, K::DoubleQuote};
      default:
        return {1, K::SingleQuote};
    }
  }

  // Clears the entry's own links too, so callers read `next` before they call this.
  void unlink(std::size_t e) {
    Entry& x = entries[e];
    if (x.prev != kNone) entries[x.prev].next = x.next;
    if (x.next != kNone) entries[x.next].prev = x.prev;
    if (head == e) head = x.next;
    x.prev = x.next = kNone;
  }

  ast::Inline wrap(Pairing::Kind kind, ast::Inlines content) const {
    using K = Pairing::Kind;
    switch (kind) {
      case K::Emph: return ast::Inline::Emph(std::move(content));
      case K::Strong: return ast::Inline::Strong(std::move(content));
      case K::Strikeout: return ast::Inline::Strikeout(std::move(content));
      case K::Subscript: return ast::Inline::Subscript(std::move(content));
      case K::Superscript: return ast::Inline::Superscript(std::move(content));
      case K::DoubleQuote: return ast::Quoted{ast::QuoteType::DoubleQuote, std::move(content)};
      case K::SingleQuote: break;
    }
    return ast::Quoted{ast::QuoteType::SingleQuote, std::move(content)};
  }

  void run(std::size_t bottom) {
    std::size_t delims = 0;
    for (std::size_t i = bottom; i < nodes.size(); ++i) {
      auto* d = std::get_if<Delim>(&nodes[i]);
      delims += d && is_emphasis_char(d->ch);
    }
    if (delims == 0) return;
    // An upper bound, as long tilde runs may be skipped below. Nothing is added to `entries` after
    // the filling loop, so the references `c` and `o` stay valid while pairing.
    entries.reserve(delims);
    for (std::size_t i = bottom; i < nodes.size(); ++i) {
      auto* d = std::get_if<Delim>(&nodes[i]);
      if (!d || !is_emphasis_char(d->ch)) continue;
      if (d->ch == '~' && d->count > 2 && tilde_strikeout()) {
        convert_delimiter_to_text(nodes, i);
        continue;
      }
      // Filled where it stays: an entry built aside and copied in was read
      // back in wider pieces than it was written, which stalls.
      Entry& e = entries.emplace_back();
      e.node = i;
      e.count = e.length = d->count;
      e.can_open = d->can_open;
      e.can_close = d->can_close;
      e.ch = d->ch;
      if (const std::size_t at = entries.size() - 1; at > 0) {
        e.prev = at - 1;
        entries[at - 1].next = at;
      }
    }
    if (!entries.empty()) head = 0;
    // The lowest entry each kind of closer may still pair with.  There are
    // few kinds, so a list searched in order beats a map.
    std::vector<std::pair<FloorKey, std::size_t>> floor;
    auto floor_of = [&](const FloorKey& key) -> std::size_t* {
      for (auto& [k, v] : floor)
        if (k == key) return &v;
      return nullptr;
    };
    std::size_t cur = head;
    while (cur != kNone) {
      Entry& c = entries[cur];
      if (!c.can_close) {
        cur = c.next;
        continue;
      }
      // Holds the properties of a closer that decide which openers it matches, so a failed search
      // by one closer also bounds the search of later closers with the same key.
      FloorKey key{c.ch, (greedy ? c.count : c.length) % 3, c.can_open, c.count >= 2};
      std::size_t* f = floor_of(key);
      std::size_t lowest = f == nullptr ? 0 : *f;
      std::size_t opener = kNone;
      // An opener right before the closer is passed over (nothing lies
      // between them), but a later closer may still pair with it.
      std::size_t passed = kNone;
      // The bound is compared by index, so it still works when the entry it names has since left
      // the list.
      for (std::size_t o = c.prev; o != kNone && o >= lowest; o = entries[o].prev) {
        if (!opener_matches(entries[o], c)) continue;
        // At least one slot must lie between the runs, because the wrapper is written to the slot
        // right after the opener.
        if (entries[o].node + 1 < c.node) {
          opener = o;
          break;
        }
        passed = o;
      }
      // A pair nested too deep stays literal; an opener further out would
      // enclose the same nodes, so the search ends here.
      if (opener != kNone && wrapper_depth(nodes, entries[opener].node + 1, c.node) > kMaxInlineDepth) {
        opener = kNone;
      }
      if (opener != kNone && c.ch == '~' && tilde_strikeout() && entries[opener].count != c.count) {
        const std::size_t next = c.next;
        // The opener stays in the list: in "~~a~ b~~" the single "~" becomes text and the last run
        // still pairs with the first.
        if (!c.can_open) {
          convert_delimiter_to_text(nodes, c.node);
          unlink(cur);
        }
        cur = next;
        continue;
      }
      if (opener == kNone) {
        std::size_t bottom = passed != kNone ? passed : cur;
        if (f != nullptr) {
          *f = bottom;
        } else {
          floor.emplace_back(key, bottom);
        }
        std::size_t next = c.next;
        // A run that can also open stays linked for later closers; one that cannot has no further
        // use.
        if (!c.can_open) {
          convert_delimiter_to_text(nodes, c.node);
          unlink(cur);
        }
        cur = next;
        continue;
      }
      Entry& o = entries[opener];
      Pairing p = pairing(o, c);
      // Measured before the content is taken out, since it reads the wrappers standing in these
      // slots. Content with a wrapper of depth 2 gives 3.
      std::uint32_t depth = wrapper_depth(nodes, o.node + 1, c.node);
      // The content is collapsed where it stands and its slots emptied.
      ast::Inlines content =
          inline_::collapse(std::span(nodes).subspan(o.node + 1, c.node - o.node - 1), text_runs);
      for (std::size_t i = o.node + 1; i < c.node; ++i) nodes[i] = inline_::EmptySlot{};
      nodes[o.node + 1] = inline_::InlineNode{wrap(p.kind, std::move(content)), depth};
      for (Entry* x : {&o, &c}) {
        // The entry and its node must agree: matching reads the entry's count, while conversion to
        // text reads the node's.
        x->count = x->count > p.use ? x->count - p.use : 0;
        std::get<Delim>(nodes[x->node]).count = x->count;
      }
      // Drops the runs between the two from the list, as their nodes are now part of the wrapper.
      o.next = cur;
      c.prev = opener;
      std::size_t after = c.next;
      bool opener_left = o.count > 0, closer_left = c.count > 0;
      if (!opener_left) {
        nodes[o.node] = inline_::EmptySlot{};
        unlink(opener);
      }
      if (!closer_left) {
        nodes[c.node] = inline_::EmptySlot{};
        unlink(cur);
      }
      // What is left of the opener is visited again and leads on to the closer through `next`. If
      // only the closer is left, it searches further out.
      cur = opener_left ? opener : closer_left ? cur : after;
    }
    for (std::size_t e = head; e != kNone; e = entries[e].next) convert_delimiter_to_text(nodes, entries[e].node);
  }
};

}  // namespace

// Reads the depth stored with each wrapper, so no tree is walked. A range without wrappers gives
// 1.
std::uint32_t wrapper_depth(const Nodes& nodes, std::size_t from, std::size_t to) {
  std::uint32_t deepest = 0;
  for (std::size_t i = from; i < to && i < nodes.size(); ++i) {
    if (auto* in = std::get_if<inline_::InlineNode>(&nodes[i])) deepest = std::max(deepest, in->depth);
  }
  return deepest + 1;
}

void convert_delimiter_to_text(Nodes& nodes, std::size_t index) {
  auto* d = std::get_if<Delim>(&nodes[index]);
  if (!d || !is_emphasis_char(d->ch)) return;
  // Unpaired double quotes become opening curly quotes and single ones apostrophes, one for each
  // character still in the run. The text is complete before the node is overwritten, because that
  // destroys what `d` points to.
  std::string unit = d->ch == '"' ? "\u201c" : d->ch == '\'' ? "\u2019" : std::string(1, static_cast<char>(d->ch));
  std::string text;
  for (std::size_t k = 0; k < d->count; ++k) text += unit;
  nodes[index] = inline_::TextNode{std::move(text)};
}

void process_emphasis(Nodes& nodes, std::size_t stack_bottom, Extensions extensions, bool greedy,
                      bool text_runs) {
  Resolver r{nodes, extensions, greedy, text_runs, {}, kNone};
  r.run(stack_bottom);
}

void resolve_mark(Nodes& nodes, Extensions extensions, bool greedy) {
  // One pass into a new list keeps pairing linear; `openers` holds the
  // indices in `out` of "==" runs that may still open, nearest last.
  Nodes out;
  out.reserve(nodes.size());
  std::vector<std::size_t> openers;
  auto is_mark = [](const inline_::Node& n, bool open) -> Delim* {
    auto* d = std::get_if<Delim>(const_cast<inline_::Node*>(&n));
    if (!d || d->ch != '=' || d->count < 2 || !(open ? d->can_open : d->can_close)) return nullptr;
    return d;
  };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Delim* closer = i > 0 ? is_mark(nodes[i], false) : nullptr;
    // Past the nesting bound every opener further out would enclose the
    // same content, so none of them can pair any more.
    if (closer && !openers.empty() && wrapper_depth(out, openers.back() + 1, out.size()) > kMaxInlineDepth) {
      openers.clear();
    }
    if (closer && !openers.empty()) {
      // The remaining openers have smaller indices, so cutting `out` back to `o + 1` leaves them
      // valid.
      std::size_t o = openers.back();
      openers.pop_back();
      std::uint32_t depth = wrapper_depth(out, o + 1, out.size());
      Nodes inner(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(o) + 1),
                  std::make_move_iterator(out.end()));
      out.resize(o + 1);
      // Runs inside the mark pair only with each other; those left over become text and cannot
      // reach past its edges.
      process_emphasis(inner, 0, extensions, greedy);
      ast::Span span{ast::make_attr({}, {"mark"}), inline_::collapse(inner)};
      out.push_back(inline_::InlineNode{std::move(span), depth});
      // Two characters are used on each side and the rest stay as text: "===a===" becomes "=", the
      // span, "=".
      if (closer->count > 2) out.push_back(inline_::TextNode{std::string(closer->count - 2, '=')});
      auto& od = std::get<Delim>(out[o]);
      if (od.count > 2) {
        out[o] = inline_::TextNode{std::string(od.count - 2, '=')};
      } else {
        out[o] = inline_::EmptySlot{};
      }
      // A run that has closed a mark is not kept, so it cannot open another.
      continue;
    }
    out.push_back(std::move(nodes[i]));
    if (is_mark(out.back(), true)) openers.push_back(out.size() - 1);
  }
  // Only "=" runs are settled here, single ones included. Other delimiters stay in the list for a
  // later `process_emphasis`.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (auto* d = std::get_if<Delim>(&out[i]); d && d->ch == '=') convert_delimiter_to_text(out, i);
  }
  nodes = std::move(out);
}

// Keeps its own list of pending inlines instead of recursing, and stops at the first break found.
bool inline_carries_break(const ast::Inline& root) {
  std::vector<const ast::Inline*> todo{&root};
  auto push_all = [&](const ast::Inlines& v) {
    for (const auto& x : v) todo.push_back(&x);
  };
  while (!todo.empty()) {
    const ast::Inline* in = todo.back();
    todo.pop_back();
    bool hit = std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                        std::is_same_v<T, ast::LineBreak>) {
            return true;
          } else if constexpr (std::is_same_v<T, ast::Str>) {
            return text_has_blank(x.text);
          } else if constexpr (std::is_same_v<T, ast::Code> || std::is_same_v<T, ast::Math> ||
                               std::is_same_v<T, ast::RawInline> || std::is_same_v<T, ast::Note>) {
            // Their content is not examined, so a code span with a space in it does not count as a
            // break.
            return false;
          } else {
            // Every remaining kind of inline must have a `content` of inlines, or this does not
            // compile.
            push_all(x.content);
            return false;
          }
        },
        in->variant());
    if (hit) return true;
  }
  return false;
}

}  // namespace velto_readers::commonmark::emphasis
