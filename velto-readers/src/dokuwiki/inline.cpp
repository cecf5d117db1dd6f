/*
 * Turns a stretch of wiki text into inline nodes with a left-to-right scan that calls itself for
 * the content of emphasis, quotes and monospace. A nested scan that meets its closer hands back
 * its nodes; one that reaches the end of the text is discarded, its opening mark becomes literal,
 * and the text after the mark is read again. Nested scans share one Scanner, whose budget pays for
 * that rereading: once it is spent, these openers are taken as plain text. Each call of
 * scan_content starts a new Scanner, and inline_content trims the result.
 */
#include "velto-readers/src/dokuwiki/inline.hpp"

#include <algorithm>
#include <utility>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/dokuwiki/links.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/smart_fold.hpp"
#include "velto-readers/src/url_schemes.hpp"

namespace velto_readers::dokuwiki {

namespace {

namespace sf = velto_readers::smart_fold;

// Says what ends a scan. None runs to the end of the text, Quote ends at one character, Pair and
// Mono at two equal ones. Mono ignores the character in Closer, since its mark is fixed.
enum class CloserKind { None, Quote, Pair, Mono };
struct Closer {
  CloserKind kind = CloserKind::None;
  char32_t ch = 0;
};

bool ascii_alpha(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool scheme_char(char32_t c) {
  return ascii_alpha(c) || ascii_digit(c) || c == U'+' || c == U'-' || c == U'.';
}

// Joins neighbouring strings and gaps. Dropping an empty Str lets the gaps on both sides of it
// meet and merge too.
void coalesce(ast::Inlines& inlines) {
  ast::Inlines out;
  out.reserve(inlines.size());
  for (auto& in : inlines) {
    if (auto* s = std::get_if<ast::Str>(&in)) {
      if (s->text.empty()) continue;
      if (!out.empty()) {
        if (auto* prev = std::get_if<ast::Str>(&out.back())) {
          prev->text += s->text;
          continue;
        }
      }
    }
    bool soft = std::holds_alternative<ast::SoftBreak>(in);
    if (soft || std::holds_alternative<ast::Space>(in)) {
      if (!out.empty()) {
        bool prev_soft = std::holds_alternative<ast::SoftBreak>(out.back());
        if (prev_soft || std::holds_alternative<ast::Space>(out.back())) {
          // Two soft breaks stay a soft break, but a Space on either side turns the pair into one
          // Space.
          if (!(prev_soft && soft)) out.back() = ast::Space{};
          continue;
        }
      }
    }
    out.push_back(std::move(in));
  }
  inlines = std::move(out);
}

// The state of one scan: its output and the literal text not yet flushed.
struct Out {
  ast::Inlines inlines;
  std::string pending;
  void flush() {
    if (pending.empty()) return;
    inlines.push_back(ast::Str{std::move(pending)});
    // A moved-from string has an unspecified value, so it is cleared before new text is appended.
    pending.clear();
  }
  // The pending text goes out first; otherwise it would land after the node that follows it in the
  // source.
  void emit(ast::Inline in) {
    flush();
    inlines.push_back(std::move(in));
  }
  void text(char32_t c) { velto_ast::unicode::append_utf8(pending, c); }
  void text(View t) {
    for (char32_t c : t) text(c);
  }
};

struct ScanResult {
  ast::Inlines inlines;
  // False when the text ended before the closer was met; the inlines then reach to the end of the
  // text, and the callers drop them.
  bool found;
};

class Scan {
 public:
  explicit Scan(Scanner& s) : s_(s), t_(s.text) {}

  // On success pos stands just past the closer, on failure at the end of the text. The flags sq
  // and dq say whether a single or double quote is already open around this scan.
  ScanResult scan(std::size_t& pos, Closer closer, bool sq, bool dq, unsigned depth);

 private:
  bool closes(std::size_t p, std::size_t start, Closer closer) const;
  bool bare_url(std::size_t& pos, Out& out) const;
  void emphasis(std::size_t& pos, bool sq, bool dq, unsigned depth, Out& out);
  void apostrophe(std::size_t& pos, bool sq, bool dq, unsigned depth, Out& out);
  void handle_quote(std::size_t& pos, char32_t q, bool sq, bool dq, unsigned depth, Out& out);
  bool math(std::size_t& pos, Out& out);
  bool construct(std::size_t& pos, unsigned depth, Out& out);
  std::optional<char32_t> at(std::size_t p) const {
    return p < t_.size() ? std::optional<char32_t>(t_[p]) : std::nullopt;
  }

  Scanner& s_;
  View t_;
};

bool Scan::closes(std::size_t p, std::size_t start, Closer closer) const {
  switch (closer.kind) {
    case CloserKind::None:
      return false;
    case CloserKind::Quote:
      return t_[p] == closer.ch && sf::can_close_quote(t_, t_.size(), p, closer.ch);
    case CloserKind::Pair:
    case CloserKind::Mono: {
      char32_t c = closer.kind == CloserKind::Mono ? U'\'' : closer.ch;
      // A closing pair needs content before it and no whitespace right in front. In "**a **" the
      // second pair therefore does not close, and in "****" the pair at 2 equals start and is
      // refused.
      return t_[p] == c && p + 1 < t_.size() && t_[p + 1] == c && p > start && !is_ws(t_[p - 1]);
    }
  }
  return false;
}

bool Scan::bare_url(std::size_t& pos, Out& out) const {
  std::size_t p = pos;
  if (p > 0) {
    char32_t prev = t_[p - 1];
    if (ascii_alpha(prev) || ascii_digit(prev) || velto_ast::unicode::is_alphanumeric(prev)) {
      return false;
    }
  }
  std::size_t e = p;
  while (e < t_.size() && scheme_char(t_[e])) ++e;
  if (t_.substr(e, 3) != U"://") return false;
  std::string scheme;
  for (std::size_t i = p; i < e; ++i) {
    char32_t c = t_[i];
    // Lowercased for the lookup only; the link keeps the case as written. The cast loses nothing,
    // as scheme_char admits ASCII alone.
    scheme.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c + 32 : c));
  }
  if (!url_schemes::is_scheme(scheme)) return false;
  std::size_t body = e + 3;
  std::size_t end = body;
  std::size_t open = 0;
  while (end < t_.size()) {
    char32_t c = t_[end];
    if (is_ws(c) || c == U'<') break;
    if (c == U'(') ++open;
    if (c == U')') {
      if (open == 0) break;
      --open;
    }
    if (c == U']' && open == 0) break;
    ++end;
  }
  const View trailing = U"!\"'*,.:?_~";
  while (end > body) {
    char32_t c = t_[end - 1];
    if (trailing.find(c) != npos) {
      --end;
      continue;
    }
    // A last ";" is not the address's, but what stands before it is: the
    // wiki keeps "&copy" of "…/&copy;" in the address, as written.
    if (c == U';') {
      --end;
      continue;
    }
    break;
  }
  if (end <= body) return false;
  std::string url = to_utf8(t_.substr(p, end - p));
  ast::Inlines text;
  text.push_back(ast::Str{url});
  out.emit(ast::Link{ast::Attr{}, std::move(text), ast::Target{std::move(url), {}}});
  pos = end;
  return true;
}

void Scan::emphasis(std::size_t& pos, bool sq, bool dq, unsigned depth, Out& out) {
  std::size_t p = pos;
  char32_t c = t_[p];
  s_.charge(1);
  std::size_t inner = p + 2;
  auto result = scan(inner, Closer{CloserKind::Pair, c}, sq, dq, depth + 1);
  if (result.found) {
    if (c == U'*') out.emit(ast::Strong{std::move(result.inlines)});
    if (c == U'/') out.emit(ast::Emph{std::move(result.inlines)});
    if (c == U'_') out.emit(ast::Underline{std::move(result.inlines)});
    pos = inner;
    return;
  }
  // A failed scan ran to the end of the text, so the charge is everything from the opener on. The
  // nested nodes are dropped and reading resumes after the two literal marks.
  s_.charge(inner - p);
  out.text(c);
  out.text(c);
  pos = p + 2;
}

// Without smart punctuation the next pair of apostrophes is looked up directly; with it, a nested
// scan looks for the closer, so that pairs consumed by inner markup do not end the monospace.
void Scan::apostrophe(std::size_t& pos, bool sq, bool dq, unsigned depth, Out& out) {
  std::size_t p = pos;
  bool pair = at(p + 1) == U'\'';
  bool opens = pair && depth <= 31 && p + 2 < t_.size() && !is_ws(t_[p + 2]);
  if (opens && !s_.flags.smart) {
    std::size_t q = s_.finder.find(p + 2, U"''");
    // With no closer, empty content or whitespace before the closer, one apostrophe becomes text
    // and the next is tried as an opener in its turn.
    if (q == npos || q == p + 2 || sf::is_ws_opt(t_[q - 1])) {
      out.text(U'\'');
      pos = p + 1;
      return;
    }
    Flags plain = s_.flags;
    plain.smart = false;
    // The substring gets its own Scanner, because finder results and the dollar memo are positions
    // in one particular text. The depth is passed on so that nesting still counts from the
    // outside.
    ast::Inlines inner = scan_content(t_.substr(p + 2, q - p - 2), plain, depth + 1);
    out.emit(ast::Code{ast::Attr{}, ast::to_plain_text(inner)});
    pos = q + 2;
    return;
  }
  if (opens && s_.budget > 0) {
    s_.charge(1);
    std::size_t inner = p + 2;
    auto result = scan(inner, Closer{CloserKind::Mono, 0}, false, false, depth + 1);
    if (result.found) {
      std::string text;
      push_mono_text(result.inlines, text);
      out.emit(ast::Code{ast::Attr{}, std::move(text)});
      pos = inner;
      return;
    }
    // A failed attempt pays for the positions it covered, as emphasis does,
    // so a run of unclosed pairs cannot rescan the text once per pair.
    s_.charge(inner - p);
  }
  if (s_.flags.smart) {
    handle_quote(pos, U'\'', sq, dq, depth, out);
  } else {
    out.text(U'\'');
    pos = p + 1;
  }
}

void Scan::handle_quote(std::size_t& pos, char32_t q, bool sq, bool dq, unsigned depth,
                        Out& out) {
  std::size_t p = pos;
  bool flank = sf::left_flanking(t_, t_.size(), p);
  // The mark used if no quoted span is formed: a single quote becomes an apostrophe, a double one
  // opens or closes by its flank.
  char32_t mark = q == U'\'' ? U'\u2019' : (flank ? U'\u201C' : U'\u201D');
  bool inside = q == U'"' ? dq : sq;
  if (!inside && flank && depth < kMaxDepth && s_.budget > 0) {
    s_.charge(1);
    std::size_t inner = p + 1;
    auto result = scan(inner, Closer{CloserKind::Quote, q}, sq || q == U'\'', dq || q == U'"',
                       depth + 1);
    // An empty span is accepted for double quotes only. An empty single pair falls back to literal
    // marks, one per call.
    if (result.found && (!result.inlines.empty() || q == U'"')) {
      out.emit(ast::Quoted{q == U'\'' ? ast::QuoteType::SingleQuote : ast::QuoteType::DoubleQuote,
                           std::move(result.inlines)});
      pos = inner;
      return;
    }
    s_.charge(inner - p);
  }
  out.text(mark);
  pos = p + 1;
}

// Leaves pos alone when it returns false, so the dollar is then read as text.
bool Scan::math(std::size_t& pos, Out& out) {
  std::size_t p = pos;
  if (p + 1 >= t_.size() || is_ws(t_[p + 1])) return false;
  if (t_[p + 1] == U'$') {
    std::size_t q = s_.finder.find(p + 2, U"$$");
    if (q == npos || q == p + 2) return false;
    out.emit(ast::Math{ast::MathType::DisplayMath, to_utf8(t_.substr(p + 2, q - p - 2))});
    pos = q + 2;
    return true;
  }
  auto& memo = s_.dollar_closer;
  std::size_t from = p + 2;
  // Whether a dollar can close depends only on its neighbours, so an earlier search also answers
  // for later starts up to its hit. A search from 2 that found 9 serves a start at 5, but 10 needs
  // a new one. If nothing was found, no later start searches again.
  if (!(memo.from != npos && from >= memo.from && (memo.at == npos || from <= memo.at))) {
    memo.from = from;
    memo.at = npos;
    for (std::size_t q = from; q < t_.size(); ++q) {
      // The digit rule keeps prices as text: in "$5-$10" the second dollar is followed by "1" and
      // cannot close.
      if (t_[q] == U'$' && !is_ws(t_[q - 1]) && !(q + 1 < t_.size() && ascii_digit(t_[q + 1]))) {
        memo.at = q;
        break;
      }
    }
  }
  if (memo.at == npos) return false;
  out.emit(ast::Math{ast::MathType::InlineMath, to_utf8(t_.substr(p + 1, memo.at - p - 1))});
  pos = memo.at + 1;
  return true;
}

bool Scan::construct(std::size_t& pos, unsigned depth, Out& out) {
  if (s_.budget == 0) return false;
  std::size_t p = pos;
  char32_t c = t_[p];
  auto next = at(p + 1);
  std::optional<Construct> got;
  if (c == U'[' && next == U'[' && depth <= 31) got = parse_link(s_, p);
  if (c == U'{' && next == U'{' && depth <= 31) got = parse_media(s_, p);
  if (c == U'(' && next == U'(' && depth <= 31) got = parse_footnote(s_, p, depth);
  if (c == U'<' && depth < kMaxDepth) got = parse_angle(s_, p, depth);
  if (c == U'~' && next == U'~') got = parse_macro(s_, p);
  if (c == U'%' && next == U'%') got = parse_nowiki_pct(s_, p);
  if (!got) return false;
  out.flush();
  for (auto& in : got->inlines) out.inlines.push_back(std::move(in));
  // Charges at least 1, so each accepted construct uses up budget.
  s_.charge(std::max<std::size_t>(1, got->end - p));
  pos = got->end;
  return true;
}

ScanResult Scan::scan(std::size_t& pos, Closer closer, bool sq, bool dq, unsigned depth) {
  Out out;
  const std::size_t start = pos;
  const bool smart = s_.flags.smart;
  while (pos < t_.size()) {
    char32_t c = t_[pos];
    // Tested before anything else, as the same characters could also open a new span.
    if (closer.kind != CloserKind::None && closes(pos, start, closer)) {
      out.flush();
      pos += closer.kind == CloserKind::Quote ? 1 : 2;
      coalesce(out.inlines);
      return ScanResult{std::move(out.inlines), true};
    }
    if (ascii_alpha(c) && bare_url(pos, out)) continue;
    auto next = at(pos + 1);
    switch (c) {
      case U' ':
      case U'\t':
      case U'\n': {
        // One newline anywhere in the run makes the whole run a soft break.
        bool line = false;
        while (pos < t_.size() && (t_[pos] == U' ' || t_[pos] == U'\t' || t_[pos] == U'\n')) {
          line = line || t_[pos] == U'\n';
          ++pos;
        }
        if (line) {
          out.emit(ast::SoftBreak{});
        } else {
          out.emit(ast::Space{});
        }
        continue;
      }
      case U'*':
      case U'/':
      case U'_':
        if (next == c) {
          if (depth <= 31 && pos + 2 < t_.size() && !is_ws(t_[pos + 2]) && s_.budget > 0) {
            emphasis(pos, sq, dq, depth, out);
          } else {
            out.text(c);
            out.text(c);
            pos += 2;
          }
          continue;
        }
        break;
      case U'\'':
        apostrophe(pos, sq, dq, depth, out);
        continue;
      case U'"':
        if (smart) {
          handle_quote(pos, c, sq, dq, depth, out);
          continue;
        }
        break;
      case U'-':
      case U'.':
        if (smart) {
          // The run is taken whole, because the folding depends on its length.
          std::size_t e = pos;
          while (e < t_.size() && t_[e] == c) ++e;
          out.pending += c == U'-' ? sf::fold_dash_run_greedy(e - pos) : sf::fold_ellipsis_run(e - pos);
          pos = e;
          continue;
        }
        break;
      case U'$':
        if (s_.flags.dollars && math(pos, out)) continue;
        break;
      case U'\\':
        if (next == U'\\') {
          if (pos + 2 >= t_.size() || is_ws(t_[pos + 2])) {
            out.emit(ast::LineBreak{});
            // Skips the one whitespace character that completes the break; at the end of the text
            // there is none to skip.
            pos += pos + 2 < t_.size() ? 3 : 2;
          } else {
            out.text(U"\\\\");
            pos += 2;
          }
          continue;
        }
        if (s_.flags.dollars && next == U'$') {
          // The backslash stays in the text, and stepping over the dollar keeps it from opening
          // math.
          out.text(U"\\$");
          pos += 2;
          continue;
        }
        break;
      case U'&':
        if (auto ref = entities::read_reference(t_, pos, t_.size(), true)) {
          out.pending += ref->text;
          pos = ref->end;
          continue;
        }
        break;
      case U'[':
      case U'{':
      case U'(':
      case U'<':
      case U'~':
      case U'%':
        if (construct(pos, depth, out)) continue;
        break;
      default:
        break;
    }
    out.text(c);
    ++pos;
  }
  out.flush();
  coalesce(out.inlines);
  // Reaching the end counts as success only for a scan that had no closer to find.
  return ScanResult{std::move(out.inlines), closer.kind == CloserKind::None};
}

}  // namespace

Scanner::Scanner(View t, Flags f) : text(t), finder(t), flags(f), budget(initial_budget(t.size())) {}

std::size_t Scanner::initial_budget(std::size_t length) {
  constexpr std::size_t kCap = 200000;
  // Returning early keeps the multiplication below from overflowing. A length of 100 gives 864,
  // and from 25000 on the cap applies.
  if (length >= kCap / 8) return kCap;
  return std::min(kCap, 8 * length + 64);
}

ast::Inlines scan_content(View text, Flags flags, unsigned depth) {
  Scanner scanner(text, flags);
  std::size_t pos = 0;
  return Scan(scanner).scan(pos, Closer{}, false, false, depth).inlines;
}

// Trims spaces and soft breaks at both ends, while a LineBreak there stays. Text made only of gaps
// gives an empty list.
ast::Inlines inline_content(View text, Flags flags, unsigned depth) {
  ast::Inlines inlines = scan_content(text, flags, depth);
  auto is_gap = [](const ast::Inline& in) {
    return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
  };
  while (!inlines.empty() && is_gap(inlines.back())) inlines.pop_back();
  std::size_t lead = 0;
  while (lead < inlines.size() && is_gap(inlines[lead])) ++lead;
  inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(lead));
  return inlines;
}

// Flattens nodes to the text of a Code node: gaps become one space, quoted spans get their curly
// marks back, and raw inlines and notes are left out.
void push_mono_text(const ast::Inlines& inlines, std::string& out) {
  for (const auto& in : inlines) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math> ||
                        std::is_same_v<T, ast::Code>) {
            out += v.text;
          } else if constexpr (std::is_same_v<T, ast::Space> ||
                               std::is_same_v<T, ast::SoftBreak> ||
                               std::is_same_v<T, ast::LineBreak>) {
            out.push_back(' ');
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            bool single = v.quote_type == ast::QuoteType::SingleQuote;
            out += single ? "\u2018" : "\u201C";
            push_mono_text(v.content, out);
            out += single ? "\u2019" : "\u201D";
          } else if constexpr (std::is_same_v<T, ast::RawInline> || std::is_same_v<T, ast::Note>) {
          } else {
            // Handles every remaining node type through its content member, so a new type without
            // one needs its own branch to compile.
            push_mono_text(v.content, out);
          }
        },
        in.variant());
  }
}

}  // namespace velto_readers::dokuwiki
