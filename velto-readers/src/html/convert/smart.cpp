/*
 * Resolves the raw text of HTML nodes into inlines in two stages. `Items` first decodes the text
 * into one entry per character or math span and fills tables giving, for each position, the next
 * quote mark that can close. Walkers then go over the entries by index, collecting plain
 * characters in a run that is emitted whenever a span or, in smart text, a paired quote interrupts
 * it. A quote pairs only if `can_open` and `closer` both agree; its inside is resolved by
 * recursion over the narrower range, and the walk resumes after the partner. `codify` stands apart
 * and works on finished inlines.
 */
#include "velto-readers/src/html/convert/smart.hpp"

#include <string>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/inline_scan.hpp"
#include "velto-readers/src/smart_fold.hpp"

#include "velto-readers/src/html/convert/helpers.hpp"

namespace velto_readers::html::convert::smart {

namespace {

namespace unicode = velto_ast::unicode;
// Marks "no closing quote from here on" in the partner tables, which hold 32-bit indices.
constexpr std::uint32_t kNone = UINT32_MAX;

bool is_space(char32_t c) {
  // Math items lie above the Unicode range and must not reach the table lookup.
  if (c > 0x10FFFF) return false;
  if (c < 0x85) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return unicode::is_white_space(c);
}

// Narrower than `is_space`: no vertical tab and no Unicode spaces. It can test single bytes of
// UTF-8, since the bytes of longer sequences are all 0x80 or above.
bool run_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_math_item(char32_t c) { return c > 0x10FFFF; }

bool opens_after(char32_t c) {
  return is_math_item(c) || is_space(c) || c == U'"' || c == U'\'' || c == U'-' || c == U'.' || c == U'\\' ||
         c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D;
}

bool is_alnum(char32_t c) {
  // The upper bound keeps math items out, so a `'` right before a math span can still close.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         (c >= 0x80 && c <= 0x10FFFF && unicode::is_alphanumeric(c));
}

void append_char(std::string& out, char32_t c) { unicode::append_utf8(out, c); }

ast::Inline math_inline(const MathSpan& m) {
  return ast::Math{m.display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, m.tex};
}

// The start of the last closing delimiter (k backslashes and `close`) that a
// scan can find, or none.  Every scan enters runs of backslashes at their
// first one, as this pass does, so a scan starting after it finds none.
std::optional<std::size_t> last_closer(std::string_view t, std::size_t k, char close) {
  std::optional<std::size_t> last;
  // Two backslashes are looked for at every offset, so in `\\\)` the match starts at 1. With one
  // backslash, the loop further down steps over escaped pairs: `\\)` holds no closer, while `\\\)`
  // has one at 2.
  if (k == 2) {
    for (std::size_t j = 0; j + 2 < t.size(); ++j)
      if (t[j] == '\\' && t[j + 1] == '\\' && t[j + 2] == close) last = j;
    return last;
  }
  for (std::size_t j = 0; j < t.size();) {
    if (t[j] == '\\') {
      if (j + 1 < t.size() && t[j + 1] == close) last = j;
      j += 2;
      continue;
    }
    ++j;
  }
  return last;
}

// The run collected since the last emission, into the accumulated code text.
void finalize_run(std::string& run, std::string& acc, bool fold) {
  if (run.empty()) return;
  // Moving leaves `run` in an unspecified state and folding leaves it full; the `clear` at the end
  // covers both, so the caller can go on filling it.
  std::string text = fold ? fold_smart_punct(run) : std::move(run);
  for (std::size_t i = 0; i < text.size();) {
    if (run_space(text[i])) {
      // Checking the end of `acc` collapses white space across runs as well: `acc` ending in "x "
      // and a run of " y" give "x y".
      if (acc.empty() || acc.back() != ' ') acc.push_back(' ');
      while (i < text.size() && run_space(text[i])) ++i;
    } else {
      acc.push_back(text[i++]);
    }
  }
  run.clear();
}

// Declared ahead because `code_quote` and `code_build` call each other for nested quotes.
std::string code_build(const Items& items, std::size_t start, std::size_t end);

// The quote mark at `i` in code text: with its partner before `end`, curly
// quotes around the built inside into `acc`; without, one curly mark into
// the run.  Gives the index the walk goes on from (less one).
std::size_t code_quote(const Items& items, std::size_t i, std::size_t end, std::string& run, std::string& acc) {
  const bool dbl = items[i] == U'"';
  const bool open = items.can_open(i);
  auto k = open ? items.closer(i, end) : std::nullopt;
  if (!k) {
    // An unpaired `'` becomes U+2019 even where it could open, which suits the apostrophe in
    // `don't`. An unpaired `"` takes its direction from `can_open`.
    append_char(run, dbl ? (open ? 0x201C : 0x201D) : 0x2019);
    return i;
  }
  // The text before the quote must go out first, or it would end up behind the opening mark. For
  // `"a"` at 0 the partner is 2: the inside covers index 1, and returning 2 lets the caller's
  // increment step past the closing mark.
  finalize_run(run, acc, true);
  append_char(acc, dbl ? 0x201C : 0x2018);
  acc += code_build(items, i + 1, *k);
  append_char(acc, dbl ? 0x201D : 0x2019);
  return *k;
}

std::string code_build(const Items& items, std::size_t start, std::size_t end) {
  std::string run, acc;
  end = std::min(end, items.size());
  for (std::size_t i = start; i < end; ++i) {
    char32_t c = items[i];
    if (const MathSpan* m = items.math(i)) {
      finalize_run(run, acc, true);
      // Inside quotes the result is a plain string, so a span is reduced to its TeX. It goes
      // straight to `acc`, past the folding and the white-space collapse, which would alter the
      // formula.
      acc += m->tex;
      continue;
    }
    if (c == U'"' || c == U'\'') {
      i = code_quote(items, i, end, run, acc);
      continue;
    }
    append_char(run, c);
  }
  finalize_run(run, acc, true);
  return acc;
}

// Formatting, small capitals, links and spans keep their kind around
// codified content.
ast::Inlines* wrapped_content(ast::Inline& in) {
  if (ast::Inlines* c = helpers::formatting_content(in)) return c;
  if (auto* x = std::get_if<ast::SmallCaps>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Link>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Span>(&in)) return &x->content;
  return nullptr;
}

}  // namespace

Items::Items(std::string_view text, MathDelimiters math) {
  // The byte count is an upper bound on the number of items.
  chars_.reserve(text.size());
  scan(text, math);
  // The extra last entry stays `kNone`, so that looking up `i + 1` is valid even for the last
  // character.
  next_double_.assign(chars_.size() + 1, kNone);
  next_single_.assign(chars_.size() + 1, kNone);
  for (std::size_t i = chars_.size(); i-- > 0;) {
    // Any `"` counts as a closing mark, so the nearest one ends a double quote and double quotes
    // don't nest directly in each other.
    next_double_[i] = chars_[i] == U'"' ? static_cast<std::uint32_t>(i) : next_double_[i + 1];
    // A `'` before a letter or digit is taken as an apostrophe, not a closing mark. In `'a'b'` the
    // mark at 2 is passed over and the one at 0 pairs with 4.
    bool closes = chars_[i] == U'\'' && (i + 1 == chars_.size() || !is_alnum(chars_[i + 1]));
    next_single_[i] = closes ? static_cast<std::uint32_t>(i) : next_single_[i + 1];
  }
}

void Items::scan(std::string_view t, MathDelimiters math) {
  auto push_span = [&](std::string tex, bool display) {
    // The item's value encodes the index its span is about to get, so this must come before the
    // push to `spans_`. `math` subtracts `kMathItem` again to find the span.
    chars_.push_back(kMathItem + static_cast<char32_t>(spans_.size()));
    spans_.push_back(MathSpan{std::move(tex), display});
  };
  // Failed look-aheads are not repeated: a dollar search remembers where it
  // ended, and the backslash and double-dollar searches run only while a
  // closer lies ahead.
  inline_scan::DollarMemo memo;
  std::optional<std::size_t> last_pair;
  if (math.dollars)
    if (std::size_t at = t.rfind("$$"); at != std::string_view::npos) last_pair = at;
  // Indexed by backslash count less one, then by bracket: 0 for `)`, 1 for `]`.
  std::optional<std::size_t> closers[2][2];
  if (math.single_backslash || math.double_backslash)
    for (std::size_t k : {1, 2})
      if (k == 1 ? math.single_backslash : math.double_backslash)
        for (int b = 0; b < 2; ++b) closers[k - 1][b] = last_closer(t, k, b ? ']' : ')');
  auto backslash = [&](std::size_t i, std::size_t k) -> std::optional<inline_scan::BackslashMath> {
    if (i + k >= t.size()) return std::nullopt;
    char open = t[i + k];
    if (open != '(' && open != '[') return std::nullopt;
    auto last = closers[k - 1][open == '['];
    // The closer has to start after the opening bracket. In `\(x\)` the opener is at 0 and the
    // closer at 3, and 2 is the least that passes.
    if (!last || *last < i + k + 1) return std::nullopt;
    return inline_scan::scan_backslash_math_bytes(t, i, k);
  };
  for (std::size_t i = 0; i < t.size();) {
    char c = t[i];
    if (c == '$' && math.dollars) {
      if (i + 1 < t.size() && t[i + 1] == '$') {
        // The closing pair may not overlap the opening one: in `$$$` the last pair starts at 1,
        // below the required 2, so no scan is run.
        if (last_pair && *last_pair >= i + 2)
          if (auto m = inline_scan::scan_display_math_bytes(t, i)) {
            push_span(std::move(m->text), true);
            i = m->end;
            continue;
          }
      } else if (auto m = inline_scan::scan_inline_math_bytes(t, i, &memo)) {
        push_span(std::move(m->text), false);
        i = m->end;
        continue;
      }
    } else if (c == '\\') {
      std::optional<inline_scan::BackslashMath> m;
      // The longer delimiter is tried first; the single-backslash form gets its turn only when
      // that yields nothing.
      if (math.double_backslash && i + 1 < t.size() && t[i + 1] == '\\') m = backslash(i, 2);
      if (!m && math.single_backslash) m = backslash(i, 1);
      if (m) {
        push_span(std::move(m->text), m->display);
        i = m->end;
        continue;
      }
    }
    // A delimiter that opened no span also lands here. Just its first character is taken as text,
    // and the scan goes on with the next one.
    auto d = unicode::decode(t, i);
    push_char(d.code_point);
    i += d.length;
  }
}

bool Items::can_open(std::size_t i) const {
  // The start of the node counts as a boundary. In `say "hi"` the first mark follows a space and
  // precedes `h`, so it opens; the last has nothing after it and cannot.
  bool before = i == 0 || opens_after(chars_[i - 1]);
  if (i + 1 >= chars_.size()) return false;
  return !is_space(chars_[i + 1]) && before;
}

void emit_math_only(const Items& items, ast::Inlines& out) {
  std::string run;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const MathSpan* m = items.math(i)) {
      helpers::push_text(out, run);
      run.clear();
      out.push_back(math_inline(*m));
    } else {
      append_char(run, items[i]);
    }
  }
  helpers::push_text(out, run);
}

std::optional<std::size_t> Items::closer(std::size_t i, std::size_t end) const {
  // The lookup starts one past the quote, or a `"` would find itself. If the nearest partner is at
  // or beyond `end`, later ones are too: in `"a 'b" c'` the inner range ends at 5, so the `'` at
  // 3, whose partner is 8, stays unpaired.
  std::uint32_t k = (chars_[i] == U'"' ? next_double_ : next_single_)[i + 1];
  if (k == kNone || k >= end) return std::nullopt;
  return k;
}

std::string fold_smart_punct(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '-' && c != '.') {
      out.push_back(text[i++]);
      continue;
    }
    // The whole run is measured before folding, because its length decides the result. Both marks
    // are ASCII, so a byte walk cannot split a multi-byte character.
    std::size_t j = i;
    while (j < text.size() && text[j] == c) ++j;
    out += c == '-' ? smart_fold::fold_dash_run_greedy(j - i) : smart_fold::fold_ellipsis_run(j - i);
    i = j;
  }
  return out;
}

ast::Inlines resolve_smart(const Items& items, std::size_t start, std::size_t end) {
  ast::Inlines out;
  std::string run;
  auto flush_run = [&] {
    if (run.empty()) return;
    helpers::push_text(out, fold_smart_punct(run));
    run.clear();
  };
  end = std::min(end, items.size());
  for (std::size_t i = start; i < end; ++i) {
    char32_t c = items[i];
    if (const MathSpan* m = items.math(i)) {
      flush_run();
      out.push_back(math_inline(*m));
      continue;
    }
    if (c == U'"' || c == U'\'') {
      bool open = items.can_open(i);
      auto k = open ? items.closer(i, end) : std::nullopt;
      if (k) {
        // Pending text goes out before the quotation to keep the order. The recursive call stops
        // before the partner, and setting `i` to it makes the loop skip the closing mark.
        flush_run();
        out.emplace_back(ast::Quoted{c == U'"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote,
                                     resolve_smart(items, i + 1, *k)});
        i = *k;
      } else {
        append_char(run, c == U'"' ? (open ? 0x201C : 0x201D) : 0x2019);
      }
      continue;
    }
    append_char(run, c);
  }
  flush_run();
  return out;
}

void emit_code(const Items& items, bool smart, ast::Inlines& out) {
  std::string run, acc;
  for (std::size_t i = 0; i < items.size(); ++i) {
    char32_t c = items[i];
    if (const MathSpan* m = items.math(i)) {
      // White space is collapsed even when `smart` is off; only folding and quotes depend on it.
      finalize_run(run, acc, smart);
      if (!acc.empty()) helpers::push_str(out, acc);
      // Starting `acc` afresh keeps earlier text from being emitted twice, and lets a space right
      // after the formula survive.
      acc.clear();
      out.push_back(math_inline(*m));
      continue;
    }
    if (smart && (c == U'"' || c == U'\'')) {
      i = code_quote(items, i, items.size(), run, acc);
      continue;
    }
    append_char(run, c);
  }
  finalize_run(run, acc, smart);
  if (!acc.empty()) helpers::push_str(out, acc);
}

void codify(ast::Inlines& out, ast::Inlines content, const ast::Attr& attr) {
  std::string buffer;
  auto emit = [&] {
    // Nothing is emitted for an empty buffer, so neighbouring wrappers get no empty `Code` between
    // them.
    if (buffer.empty()) return;
    out.emplace_back(ast::Code{attr, std::move(buffer)});
    buffer.clear();
  };
  for (ast::Inline& in : content) {
    if (auto* s = std::get_if<ast::Str>(&in)) {
      buffer += s->text;
    } else if (std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in)) {
      buffer.push_back(' ');
    } else if (ast::Inlines* inner = wrapped_content(in)) {
      // Text before the wrapper must be emitted first. `Str` "a", `Space` and a `Span` holding "b"
      // become `Code` "a " and a `Span` holding `Code` "b".
      emit();
      ast::Inlines coded;
      codify(coded, std::move(*inner), attr);
      *inner = std::move(coded);
      out.push_back(std::move(in));
    } else {
      emit();
      out.push_back(std::move(in));
    }
  }
  emit();
}

}  // namespace velto_readers::html::convert::smart
