/*
 * Turns a token list into nested Emph and Strong inlines, and holds the passes that rework an
 * inline list afterwards. resolve_emphasis flattens the tokens into numbered units, a Resolver
 * reads them by trial and error into a flat list of pieces, and a stack then builds the tree from
 * those pieces. The unit number ties these steps together, since the flags, the run lengths and
 * the inlines are parallel arrays under it. The later passes are independent of the Resolver and
 * differ in which containers they descend into.
 */
#include "velto-readers/src/mediawiki/emphasis.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

namespace {

constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// Recursion that follows the nesting of the markup goes through here, as the input decides how
// deep it gets.
template <class F>
decltype(auto) grow(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

// The resolver's output is a flat sequence with group markers, so a failed
// attempt is dropped by cutting the sequence back and nothing is copied.
struct Piece {
  enum Kind : std::uint8_t { Unit, Apostrophe, OpenEmph, OpenStrong, Close } kind;
  // Set for Unit pieces only, as an index into the Resolver's units; the other kinds leave it at
  // 0.
  std::uint32_t unit = 0;
};

enum class Mode { Top, Strong, Emph };

struct Resolver {
  // One entry per unit: true for an inline, false for a single apostrophe, so a run of three takes
  // three units.
  std::vector<bool> is_inline;
  // Units that only part two runs of apostrophes: they show nothing.
  std::vector<bool> is_separator;
  // Apostrophes left from this unit to the end of its run, 0 for an inline: a run of three reads
  // 3, 2, 1.
  std::vector<std::uint32_t> runs;
  // For every unit, the length of the first run at or after it (0 for none).
  std::vector<std::uint32_t> next_run;
  std::vector<Piece> out;
  std::size_t budget = 0;

  // pos is the first unit not yet read. closed tells whether the group met its closing run; the
  // top level counts as closed at the end of the units.
  struct Result {
    std::size_t pos;
    bool closed;
  };

  // Reads a group whose content starts at from. On success its pieces stay in out and a moves past
  // the closing run. On failure out is cut back and a is untouched, so the caller can try another
  // reading at the same place.
  bool attempt(std::size_t from, Mode mode, std::size_t& a) {
    // One budget serves the whole text, nested attempts included. Once it is spent no group opens
    // any more, but groups already open can still close.
    if (budget == 0) return false;
    --budget;
    std::size_t mark = out.size();
    out.push_back({mode == Mode::Strong ? Piece::OpenStrong : Piece::OpenEmph});
    Result r = grow([&] { return parse(from, mode); });
    // A group holds something, if only the empty nowiki that parts its two
    // runs; quotes run together (''''a) open nothing.
    if (r.closed && out.size() > mark + 1) {
      out.push_back({Piece::Close});
      a = r.pos;
      return true;
    }
    out.resize(mark);
    return false;
  }

  Result parse(std::size_t a, Mode mode) {
    const std::size_t n = is_inline.size();
    while (true) {
      // Running out of units inside a group means it never closed, which makes attempt drop it.
      if (a >= n) return {a, mode == Mode::Top};
      if (is_inline[a]) {
        out.push_back({Piece::Unit, static_cast<std::uint32_t>(a)});
        ++a;
        continue;
      }
      // This counts from a, not from the start of the run, so a run can be split. In ''''a''' the
      // bold takes three of the four, the fourth is read with g = 1 as text, and the result is a
      // bold 'a.
      std::uint32_t g = runs[a];
      // Five or more while italics are open close them first: the three
      // left close the bold around them, or open bold.
      if (mode == Mode::Emph && g >= 5) return {a + 2, true};
      // Five that open both nest by which closes first: when the next run
      // closes the bold (three, or four as an apostrophe and three) the
      // italics are outside, as in '''''a'''b''; otherwise, and when five
      // close both at once, the bold is.
      if (mode == Mode::Top && g >= 5 && (next_run[a + g] == 3 || next_run[a + g] == 4) &&
          attempt(a + 2, Mode::Emph, a))
        continue;
      // Three are tried as bold before two are tried as italics. In '''a'' the bold never closes,
      // so the same place is read again as italics starting at unit 2, which gives an italic 'a.
      if (g >= 3) {
        if (mode == Mode::Strong) return {a + 3, true};
        if (attempt(a + 3, Mode::Strong, a)) continue;
      }
      // Reached with three or four only when no bold could open inside the italics: in ''a''' two
      // apostrophes close and the third is left as text after the group.
      if (mode == Mode::Emph && g >= 2) return {a + 2, true};
      if ((g >= 2 && mode == Mode::Top) || (g == 2 && mode == Mode::Strong)) {
        if (attempt(a + 2, Mode::Emph, a)) continue;
      }
      out.push_back({Piece::Apostrophe});
      ++a;
    }
  }
};

// A LineBreak does not count, so forced breaks are neither trimmed nor merged.
bool is_space_like(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
}

// The inline list of the containers the passes rebuild, or null.
ast::Inlines* styled_content(ast::Inline& in, bool with_quoted_link_image) {
  return std::visit(
      [&](auto& node) -> ast::Inlines* {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Span>) {
          return &node.content;
        } else if constexpr (std::is_same_v<T, ast::Quoted> || std::is_same_v<T, ast::Link> ||
                             std::is_same_v<T, ast::Image>) {
          // Only apply_smart_quotes asks for these; coalesce leaves their content alone, and
          // preformat_transform handles Link by itself.
          return with_quoted_link_image ? &node.content : nullptr;
        } else {
          return nullptr;
        }
      },
      in.variant());
}

bool is_wide(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x4DBF},
      {0x4E00, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
      {0x1B000, 0x1B2FF}, {0x1F200, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
  // Both ends of a pair are included: U+FF60 is wide, U+FF61 is not.
  for (auto [lo, hi] : kWide)
    if (c >= lo && c <= hi) return true;
  return false;
}

std::optional<char32_t> edge_char(const ast::Inline& in, bool last) {
  return std::visit(
      [&](const auto& node) -> std::optional<char32_t> {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math> ||
                      std::is_same_v<T, ast::Code> || std::is_same_v<T, ast::RawInline>) {
          if (node.text.empty()) return std::nullopt;
          return last ? velto_ast::unicode::decode_before(node.text, node.text.size()).code_point
                      : velto_ast::unicode::decode(node.text, 0).code_point;
        } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                             std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                             std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                             std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                             std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                             std::is_same_v<T, ast::Span>) {
          const ast::Inlines& list = node.content;
          // A child without a character, such as a Space or an empty Str, is passed over, so the
          // result can come from deeper in the list than its outermost child.
          for (std::size_t k = 0; k < list.size(); ++k) {
            const ast::Inline& child = last ? list[list.size() - 1 - k] : list[k];
            if (auto c = grow([&] { return edge_char(child, last); })) return c;
          }
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      in.variant());
}

struct SmartUnit {
  enum Kind : std::uint8_t { Quote, Char, Space, Other } kind;
  char32_t c = 0;
  // Points into the list that apply_smart_quotes holds, which must not change while the units are
  // in use. It stays null for Quote and Char.
  const ast::Inline* inline_ = nullptr;
};

void flush_smart_buf(std::string& buf, ast::Inlines& out) {
  if (buf.empty()) return;
  out.push_back(ast::Inline(ast::Str{std::move(buf)}));
  buf.clear();
}

ast::Inlines resolve_double_quotes(const std::vector<SmartUnit>& units, const std::vector<std::size_t>& next_quote,
                                   std::size_t s, std::size_t e) {
  ast::Inlines out;
  std::string buf;
  for (std::size_t i = s; i < e; ++i) {
    const SmartUnit& u = units[i];
    switch (u.kind) {
      case SmartUnit::Char: velto_ast::unicode::append_utf8(buf, u.c); break;
      case SmartUnit::Space:
      case SmartUnit::Other:
        flush_smart_buf(buf, out);
        out.push_back(*u.inline_);
        break;
      case SmartUnit::Quote: {
        // A quote followed by white space, or by the end of the range, cannot open and stays a
        // plain character.
        bool opens = i + 1 < e && units[i + 1].kind != SmartUnit::Space &&
                     !(units[i + 1].kind == SmartUnit::Char && is_white_space(units[i + 1].c));
        std::size_t close = opens ? next_quote[i + 1] : kNone;
        if (close != kNone && close < e) {
          flush_smart_buf(buf, out);
          // close is the nearest quote after i, so the inner range holds no quote and this
          // recursion goes one level deep. In "b c" the quotes are units 0 and 4, and the inner
          // range is 1 to 4, end excluded.
          ast::Inlines inner = resolve_double_quotes(units, next_quote, i + 1, close);
          strip_outer_whitespace(inner);
          out.push_back(ast::Inline(ast::Quoted{ast::QuoteType::DoubleQuote, std::move(inner)}));
          i = close;
        } else {
          buf.push_back('"');
        }
        break;
      }
    }
  }
  flush_smart_buf(buf, out);
  return out;
}

}  // namespace

ast::Inlines resolve_emphasis(std::vector<Tok> tokens) {
  ast::Inlines inlines;
  Resolver r;
  bool after_run = false;
  for (Tok& t : tokens) {
    if (auto* in = std::get_if<tok::Inline>(&t)) {
      inlines.push_back(std::move(in->inline_));
      r.is_inline.push_back(true);
    } else if (auto* run = std::get_if<tok::Apostrophes>(&t)) {
      // Two runs with nothing read between them were parted in the text
      // (by an empty nowiki, as ''a''<nowiki/>''b''): they stay two runs,
      // held apart by a unit that shows nothing.
      if (after_run) {
        inlines.push_back(ast::Inline(ast::Str{}));
        r.is_inline.push_back(true);
        r.is_separator.push_back(true);
      }
      r.is_inline.insert(r.is_inline.end(), run->length, false);
      r.is_separator.insert(r.is_separator.end(), run->length, false);
      // Placeholders that keep the indexes of inlines in step with is_inline. They are not shown,
      // since apostrophes left as text come from Apostrophe pieces.
      inlines.insert(inlines.end(), run->length, ast::Inline(ast::Space{}));
    } else if (auto* raw = std::get_if<tok::RawHtml>(&t)) {
      inlines.push_back(ast::Inline(ast::RawInline{ast::Format{"html"}, std::move(raw->text)}));
      r.is_inline.push_back(true);
    }
    after_run = std::holds_alternative<tok::Apostrophes>(t);
    r.is_separator.resize(r.is_inline.size(), false);
  }
  const std::size_t n = r.is_inline.size();
  // The extra entry at n stays 0, so next_run[a + g] can be read when a run ends the text. For
  // ''a''' runs is 2 1 0 3 2 1 0 and next_run is 2 1 3 3 2 1 0.
  r.runs.assign(n + 1, 0);
  r.next_run.assign(n + 1, 0);
  for (std::size_t j = n; j-- > 0;) {
    r.runs[j] = r.is_inline[j] ? 0 : r.runs[j + 1] + 1;
    r.next_run[j] = r.is_inline[j] ? r.next_run[j + 1] : r.runs[j];
  }
  // Failed groups are read again from other starting points, which could multiply with nesting;
  // the cap bounds that work. Five units get 104 attempts.
  r.budget = std::min<std::size_t>(8 * n + 64, 200000);
  r.parse(0, Mode::Top);

  // The bottom list is the result, and each open group adds one list above it. Opens and closes
  // balance because failed attempts were cut out of the pieces.
  std::vector<ast::Inlines> stack(1);
  std::vector<Piece::Kind> kinds;
  for (const Piece& piece : r.out) {
    switch (piece.kind) {
      case Piece::Unit:
        // Moving is sound because a unit occurs at most once in the surviving pieces.
        if (!r.is_separator[piece.unit]) stack.back().push_back(std::move(inlines[piece.unit]));
        break;
      case Piece::Apostrophe: stack.back().push_back(ast::Inline(ast::Str{"'"})); break;
      case Piece::OpenEmph:
      case Piece::OpenStrong:
        kinds.push_back(piece.kind);
        stack.emplace_back();
        break;
      case Piece::Close: {
        ast::Inlines content = std::move(stack.back());
        stack.pop_back();
        Piece::Kind kind = kinds.back();
        kinds.pop_back();
        // Around an empty nowiki alone the group shows nothing.
        if (content.empty()) break;
        strip_outer_whitespace(content);
        stack.back().push_back(kind == Piece::OpenStrong ? ast::Inline::Strong(std::move(content))
                                                         : ast::Inline::Emph(std::move(content)));
        break;
      }
    }
  }
  return std::move(stack.front());
}

void strip_outer_whitespace(ast::Inlines& inlines) {
  std::size_t front = 0;
  while (front < inlines.size() && is_space_like(inlines[front])) ++front;
  std::size_t back = inlines.size();
  while (back > front && is_space_like(inlines[back - 1])) --back;
  // The tail goes first, so that front still points at the right element.
  if (back < inlines.size()) inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(back), inlines.end());
  if (front > 0) inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(front));
}

// Joins neighbouring Str nodes and folds runs of spaces into one, in styled containers too: the
// pieces a, ' and b become the single Str a'b.
ast::Inlines coalesce(ast::Inlines inlines) {
  ast::Inlines out;
  out.reserve(inlines.size());
  for (ast::Inline& in : inlines) {
    if (ast::Inlines* content = styled_content(in, false)) *content = grow([&] { return coalesce(std::move(*content)); });
    if (!out.empty()) {
      if (auto* str = std::get_if<ast::Str>(&in)) {
        if (auto* prev = std::get_if<ast::Str>(&out.back())) {
          prev->text += str->text;
          continue;
        }
      }
      if (is_space_like(in) && is_space_like(out.back())) {
        // A SoftBreak wins over a Space, whichever comes first.
        if (std::holds_alternative<ast::SoftBreak>(in)) out.back() = ast::Inline(ast::SoftBreak{});
        continue;
      }
    }
    out.push_back(std::move(in));
  }
  return out;
}

// Drops a SoftBreak between two wide characters. Only this list's own breaks are examined, though
// the neighbouring characters may lie inside containers.
ast::Inlines drop_east_asian_breaks(ast::Inlines inlines) {
  ast::Inlines out;
  out.reserve(inlines.size());
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    if (std::holds_alternative<ast::SoftBreak>(inlines[i]) && !out.empty() && i + 1 < inlines.size()) {
      // The left neighbour is read from out because its slot in inlines has already been moved
      // from.
      auto before = edge_char(out.back(), true);
      auto after = edge_char(inlines[i + 1], false);
      if (before && after && is_wide(*before) && is_wide(*after)) continue;
    }
    out.push_back(std::move(inlines[i]));
  }
  return out;
}

ast::Inlines apply_smart_quotes(ast::Inlines inlines) {
  // Nested lists are finished first, since each container then counts as one opaque unit. A quote
  // inside an Emph therefore cannot pair with one outside it.
  for (ast::Inline& in : inlines) {
    if (ast::Inlines* content = styled_content(in, true))
      *content = grow([&] { return apply_smart_quotes(std::move(*content)); });
  }
  std::vector<SmartUnit> units;
  for (const ast::Inline& in : inlines) {
    if (const auto* str = std::get_if<ast::Str>(&in)) {
      for (std::size_t i = 0; i < str->text.size();) {
        auto d = velto_ast::unicode::decode(str->text, i);
        i += d.length;
        units.push_back({d.code_point == U'"' ? SmartUnit::Quote : SmartUnit::Char, d.code_point});
      }
    } else if (std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in) ||
               std::holds_alternative<ast::LineBreak>(in)) {
      units.push_back({SmartUnit::Space, 0, &in});
    } else {
      units.push_back({SmartUnit::Other, 0, &in});
    }
  }
  std::vector<std::size_t> next_quote(units.size() + 1, kNone);
  for (std::size_t i = units.size(); i-- > 0;)
    next_quote[i] = units[i].kind == SmartUnit::Quote ? i : next_quote[i + 1];
  return resolve_double_quotes(units, next_quote, 0, units.size());
}

// Gathers text and spaces into Code nodes with no-break spaces: Str "a b", Space, Str "c" become
// one Code. Any other inline ends the current Code and keeps its place between two of them.
ast::Inlines preformat_transform(ast::Inlines inlines) {
  ast::Inlines out;
  std::string buf;
  auto flush = [&] {
    if (buf.empty()) return;
    out.push_back(ast::Inline(ast::Code{ast::Attr{}, std::move(buf)}));
    buf.clear();
  };
  for (ast::Inline& in : inlines) {
    if (auto* str = std::get_if<ast::Str>(&in)) {
      // Going byte by byte is enough, as no byte of a multi-byte UTF-8 character equals a space.
      for (char c : str->text) {
        if (c == ' ') buf += "\u00A0";
        else buf.push_back(c);
      }
      continue;
    }
    if (is_space_like(in)) {
      buf += "\u00A0";
      continue;
    }
    flush();
    if (ast::Inlines* content = styled_content(in, false)) {
      *content = grow([&] { return preformat_transform(std::move(*content)); });
    } else if (auto* link = std::get_if<ast::Link>(&in)) {
      link->content = grow([&] { return preformat_transform(std::move(link->content)); });
    }
    out.push_back(std::move(in));
  }
  flush();
  return out;
}

}  // namespace velto_readers::mediawiki
