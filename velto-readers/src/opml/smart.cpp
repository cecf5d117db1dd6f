/*
 * Folds punctuation and pairs quotes in a list of inlines and in lists nested inside them.
 * smart_inlines folds one inline at a time with fold_inline, then gathers characters and spaces
 * into a Run until some other inline interrupts it. resolve_run turns the run into items, links
 * opening to closing quotes, and renders the linked pairs as Quoted. Folding comes first because
 * the quote tests look at the dashes and ellipses it makes. Code text goes through curl_code,
 * which shares the classifying and linking but replaces quotes in place.
 */
#include "velto-readers/src/opml/smart.hpp"

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/html/convert/smart.hpp"

namespace velto_readers::opml::smart {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;

namespace {

constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

constexpr std::size_t kNoInline = static_cast<std::size_t>(-1);

// One token of a run: a character (quotes among them) or a neutral inline
// (its index in the run's list of them), which its neighbours see as a
// space.
struct RunTok {
  char32_t ch = U' ';
  std::size_t neutral = kNoInline;
  bool quote() const { return neutral == kNoInline && (ch == U'"' || ch == U'\''); }
};

struct Run {
  std::vector<RunTok> toks;
  ast::Inlines neutrals;
};

// `partner` is the index, in the same list of items, of the matching quote: larger than the item's
// own index on an opener, smaller on a closer, unset on a quote that stays unpaired.
struct Item {
  enum class Kind { Text, Quote, Neutral } kind = Kind::Text;
  std::string text;        // Text
  char32_t ch = 0;         // Quote
  char32_t fallback = 0;   // Quote
  bool can_open = false;   // Quote
  bool can_close = false;  // Quote
  std::optional<std::size_t> partner;
  std::size_t neutral = kNoInline;  // Neutral: index into the run's inlines
};

bool is_white(char32_t c) { return unicode::is_white_space(c); }

bool letter_or_digit(char32_t c) {
  // Setting bit 0x20 maps A-Z onto a-z ('A', 0x41, becomes 0x61) and brings no other ASCII
  // character into that range.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

std::vector<Item> classify_run(const std::vector<RunTok>& toks) {
  std::vector<Item> items;
  for (std::size_t k = 0; k < toks.size(); ++k) {
    const RunTok& t = toks[k];
    if (t.neutral != kNoInline) {
      Item item;
      item.kind = Item::Kind::Neutral;
      item.neutral = t.neutral;
      items.push_back(std::move(item));
      continue;
    }
    if (!t.quote()) {
      if (items.empty() || items.back().kind != Item::Kind::Text) items.emplace_back();
      unicode::append_utf8(items.back().text, t.ch);
      continue;
    }
    // A neutral carries a space as its `ch`, so a quote beside one sees white space; at the ends
    // of the run the neighbour is none.
    std::optional<char32_t> previous, next;
    if (k > 0) previous = toks[k - 1].ch;
    if (k + 1 < toks.size()) next = toks[k + 1].ch;
    Item item;
    item.kind = Item::Kind::Quote;
    item.ch = t.ch;
    item.can_open = opens_quote(previous, next);
    // A single quote before a letter or digit cannot close, which keeps the apostrophe of "don't"
    // from ending a quotation. Left unpaired, it still becomes U+2019.
    item.can_close = t.ch == U'"' || !(next && letter_or_digit(*next));
    item.fallback = t.ch == U'\'' ? U'\u2019' : (item.can_open ? U'\u201C' : U'\u201D');
    items.push_back(std::move(item));
  }
  return items;
}

// `openers` holds the quotes still waiting for a partner, innermost last. Pairing drops the
// waiting quotes above the match, so pairs nest and never cross: in `"a 'b" c'` the double quotes
// pair, the first single quote is dropped, and both single ones fall back to U+2019.
void match_quotes(std::vector<Item>& items) {
  std::vector<std::size_t> openers;
  for (std::size_t j = 0; j < items.size(); ++j) {
    Item& q = items[j];
    if (q.kind != Item::Kind::Quote) continue;
    std::size_t s = openers.size();
    while (s > 0 && items[openers[s - 1]].ch != q.ch) --s;
    if (s == 0) {
      if (q.can_open) openers.push_back(j);
      continue;
    }
    std::size_t i = openers[s - 1];
    // A quote that finds a waiting opener of its kind but cannot close it is not pushed either, so
    // at most one opener of a kind waits at a time. Adjacent single quotes stay unpaired, while
    // `""` can make an empty quotation.
    if (!q.can_close || (q.ch == U'\'' && j == i + 1)) continue;
    items[i].partner = j;
    q.partner = i;
    openers.resize(s - 1);
  }
}

void flush(std::string& pending, ast::Inlines& out) {
  if (pending.empty()) return;
  out.emplace_back(ast::Str{std::move(pending)});
  pending.clear();
}

// The items from `pos` up to a closer (which is consumed) or the end.
ast::Inlines render_items(const std::vector<Item>& items, const ast::Inlines& neutrals,
                          std::size_t& pos) {
  ast::Inlines out;
  std::string pending;
  while (pos < items.size()) {
    const Item& item = items[pos];
    if (item.kind == Item::Kind::Text) {
      pending += item.text;
      ++pos;
    } else if (item.kind == Item::Kind::Neutral) {
      flush(pending, out);
      out.push_back(neutrals[item.neutral]);
      ++pos;
    } else if (!item.partner) {
      unicode::append_utf8(pending, item.fallback);
      ++pos;
    } else if (*item.partner < pos) {
      // Because pairs nest, this closer belongs to the opener whose call is running; stepping past
      // it lets that caller go on behind the quotation.
      ++pos;
      break;
    } else {
      flush(pending, out);
      ++pos;
      // Quotations nest as deep as the text's quotes do.
      ast::Inlines inner =
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return render_items(items, neutrals, pos); });
      out.emplace_back(ast::Quoted{item.ch == U'"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote,
                                   std::move(inner)});
    }
  }
  flush(pending, out);
  return out;
}

ast::Inlines resolve_run(Run& run) {
  std::vector<Item> items = classify_run(run.toks);
  match_quotes(items);
  std::size_t pos = 0;
  ast::Inlines out;
  while (pos < items.size()) {
    ast::Inlines part = render_items(items, run.neutrals, pos);
    for (ast::Inline& i : part) out.push_back(std::move(i));
  }
  run.toks.clear();
  run.neutrals.clear();
  return out;
}

// Code text keeps its characters: quotes are curled in place.
std::string curl_code(std::string_view text) {
  std::vector<RunTok> toks;
  for (std::size_t i = 0; i < text.size();) {
    unicode::Decoded d = unicode::decode(text, i);
    toks.push_back(RunTok{d.code_point});
    i += d.length;
  }
  std::vector<Item> items = classify_run(toks);
  match_quotes(items);
  std::string out;
  for (std::size_t j = 0; j < items.size(); ++j) {
    const Item& item = items[j];
    if (item.kind == Item::Kind::Text) {
      out += item.text;
    } else if (!item.partner) {
      unicode::append_utf8(out, item.fallback);
    } else {
      bool opens = *item.partner > j;
      char32_t c = item.ch == U'"' ? (opens ? U'\u201C' : U'\u201D') : (opens ? U'\u2018' : U'\u2019');
      unicode::append_utf8(out, c);
    }
  }
  return out;
}

ast::Inline fold_inline(ast::Inline inline_) {
  std::visit(
      [](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          x.text = fold_text(x.text);
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          x.text = curl_code(fold_text(x.text));
        } else if constexpr (std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Note>) {
          // Left as written.
        } else if constexpr (requires(T& t) { { t.content } -> std::same_as<ast::Inlines&>; }) {
          // Nested content forms runs of its own, so a quote inside it never pairs with one
          // outside.
          x.content = smart_inlines(std::move(x.content));
        }
      },
      inline_.variant());
  return inline_;
}

bool is_neutral(const ast::Inline& i) {
  return std::holds_alternative<ast::Space>(i) || std::holds_alternative<ast::SoftBreak>(i) ||
         std::holds_alternative<ast::LineBreak>(i);
}

}  // namespace

std::string fold_text(std::string_view text) { return html::convert::smart::fold_smart_punct(text); }

bool opens_quote(std::optional<char32_t> previous, std::optional<char32_t> next) {
  // The start of a run counts as white space, and so do the marks listed below. After a letter a
  // quote cannot open: in `a"b` it cannot, in `-"b` it can.
  bool before = !previous || is_white(*previous);
  if (!before) {
    switch (*previous) {
      case U'\u2013': case U'\u2014': case U'\u2018': case U'\u2019': case U'\u201C': case U'\u201D':
      case U'\u2026': case U'"': case U'$': case U'\'': case U'-': case U'.': case U'\\':
        before = true;
        break;
      default:
        break;
    }
  }
  return before && next && !is_white(*next);
}

ast::Inlines smart_inlines(ast::Inlines inlines) {
  ast::Inlines out;
  Run run;
  auto resolve = [&] {
    for (ast::Inline& i : resolve_run(run)) out.push_back(std::move(i));
  };
  for (ast::Inline& raw : inlines) {
    ast::Inline folded = fold_inline(std::move(raw));
    if (auto* s = std::get_if<ast::Str>(&folded)) {
      for (std::size_t i = 0; i < s->text.size();) {
        unicode::Decoded d = unicode::decode(s->text, i);
        run.toks.push_back(RunTok{d.code_point});
        i += d.length;
      }
    } else if (is_neutral(folded)) {
      // The index is taken before the push, so it names the slot the inline is about to fill.
      run.toks.push_back(RunTok{U' ', run.neutrals.size()});
      run.neutrals.push_back(std::move(folded));
    } else {
      // The gathered run goes out first to keep the order. Text after this inline starts a new
      // run, so a quote standing right there has no previous character.
      resolve();
      out.push_back(std::move(folded));
    }
  }
  resolve();
  return out;
}

}  // namespace velto_readers::opml::smart
