/*
 * Turns Org text into inline elements in one pass from left to right over code points. At each
 * position the parser tries a plainly written link, then the construct that the character may
 * open, and otherwise takes the character as text. Content between markers goes to a nested parser
 * over a slice of the same text, one level deeper. Plain characters gather in a pending string
 * that is flushed before an element is added. Many searches for a closing mark draw on a step
 * budget or on tables of next positions, which keeps unmatched openers cheap.
 */
#include "velto-readers/src/org/inline.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/org/citations.hpp"
#include "velto-readers/src/org/entities.hpp"

namespace velto_readers::org::inline_ {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;
using velto_core::Extension;

namespace {

constexpr std::uint64_t kBudgetCap = 200000;

bool is_white(char32_t c) { return unicode::is_white_space(c); }

// The underscore is not a word character here, so a script without braces ends before the next
// one: "x_a_b" gives the subscripts "a" and "b".
bool is_word(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The zero-width space, Org's escape character, which Org mode counts as a
// blank around and inside an emphasis marker.
constexpr char32_t kZwsp = 0x200B;
bool is_marker_blank(char32_t c) { return is_white(c) || c == kZwsp; }

// Characters that may follow a closing marker; post_ok adds the end of the text. "*a*b" holds no
// emphasis, since "b" is not among them.
bool is_closing_char(char32_t c) {
  switch (c) {
    case '!': case '"': case '\'': case ')': case ',': case '-': case '.':
    case ':': case ';': case '?': case '[': case '}': case kZwsp:
      return true;
    default:
      return is_white(c);
  }
}

bool is_scheme_char(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

std::string to_utf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) unicode::append_utf8(out, c);
  return out;
}

// With one array entry per code point, looking a character back or ahead is plain indexing. The
// byte count is an upper bound for the reserve.
std::u32string decode_all(std::string_view text) {
  std::u32string cps;
  cps.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unicode::Decoded d = unicode::decode(text, i);
    cps.push_back(d.code_point);
    i += d.length;
  }
  return cps;
}

bool ends_with_image_extension(std::string_view target) {
  static constexpr std::string_view kExtensions[] = {".png", ".jpg",  ".jpeg", ".gif",
                                                     ".svg", ".webp", ".bmp",  ".tiff"};
  std::string lower(target);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view ext : kExtensions)
    if (lower.ends_with(ext)) return true;
  return false;
}

std::string process_target(std::string target) {
  // One leading "file:" goes, so "file:a.png" becomes "a.png"; any other scheme stays.
  if (target.size() > 4 && target.starts_with("file:")) target.erase(0, 5);
  return target;
}

ast::Inline make_link(std::string url, ast::Inlines content) {
  return ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(url), {}}};
}

// The word joiner, which stands between a marker and text that would keep
// it from opening or closing: a blank, or a joiner of the text's own.
constexpr char32_t kJoiner = 0x2060;
bool is_joined_at_marker(char32_t c) { return is_marker_blank(c) || c == kJoiner; }

// The text of an emphasis or verbatim between `begin` and `end`, without
// a joiner that escapes an edge: one just inside a marker, beside a blank
// or another joiner.
std::pair<std::size_t, std::size_t> unjoined(std::u32string_view t, std::size_t begin,
                                             std::size_t end) {
  // The length test keeps the neighbour inside the range and leaves a text that is a single joiner
  // alone. The second test works on the begin that the first may have moved.
  if (end - begin >= 2 && t[begin] == kJoiner && is_joined_at_marker(t[begin + 1])) ++begin;
  if (end - begin >= 2 && t[end - 1] == kJoiner && is_joined_at_marker(t[end - 2])) --end;
  return {begin, end};
}

// A verbatim's text: a joiner after its marker character, before a character
// after which that marker would close the verbatim (or another joiner), is
// the escape that keeps it open.
ast::Inline make_code(std::u32string_view cps, char32_t mark) {
  std::string text;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == kJoiner && i > 0 && cps[i - 1] == mark && i + 1 < cps.size() &&
        (is_closing_char(cps[i + 1]) || cps[i + 1] == '\\' || cps[i + 1] == kJoiner))
      continue;
    // A verbatim may run over a line feed, which becomes a space in the code text.
    unicode::append_utf8(text, c == '\n' ? U' ' : c);
  }
  const bool verbatim = mark == '=';
  ast::Attr attr;
  if (verbatim) attr.classes.emplace_back("verbatim");
  return ast::Code{std::move(attr), std::move(text)};
}

// For every position, the first position at or after it where a condition
// holds (the text's length when none does).  The searches that spend no
// budget answer from these, so a line of unmatched openers stays linear.
class NextTable {
 public:
  template <class Pred>
  void build(std::size_t n, Pred pred) {
    // The extra last entry stands for "none" and gives the backward loop its start. For ">" in
    // "a>b" the table is 1, 1, 3, 3.
    next_.assign(n + 1, static_cast<std::uint32_t>(n));
    for (std::size_t i = n; i-- > 0;) next_[i] = pred(i) ? static_cast<std::uint32_t>(i) : next_[i + 1];
    built_ = true;
  }
  bool built() const { return built_; }
  // Positions past the end are clamped to the last entry, so a caller may ask from beyond the text
  // and gets its length.
  std::size_t from(std::size_t i) const { return next_[std::min(i, next_.size() - 1)]; }

 private:
  std::vector<std::uint32_t> next_;
  bool built_ = false;
};

// For each "{" of a text, the position of the "}" that brings the count
// back to zero on the same line.
struct BraceMatches {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> match;
  bool built = false;

  void build(std::u32string_view t) {
    // Unclosed braces keep kNone. In "{a{b}" the "}" at 4 matches the brace at 2, and the one at 0
    // has no match. A line feed forgets the open braces, which confines matches to one line.
    match.assign(t.size(), kNone);
    std::vector<std::uint32_t> opens;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '{') {
        opens.push_back(static_cast<std::uint32_t>(i));
      } else if (t[i] == '}' && !opens.empty()) {
        match[opens.back()] = static_cast<std::uint32_t>(i);
        opens.pop_back();
      } else if (t[i] == '\n') {
        opens.clear();
      }
    }
    built = true;
  }
};

// The values index the parser's tables_, and Count gives that array its size, so it has to stay
// last.
enum class Table : std::uint8_t {
  LineFeed, Gt, White, SchemeBreak, Colon, ColonSlashSlash, DollarClose, SingleClose,
  DoubleClose, Count
};

// The text, the root text and the context are held by view or reference and must outlive the
// parser. braces_ may point at the parser's own own_braces_, so a copy would go on using the
// matches of the object it was copied from. A parser is good for one run, which moves the output
// away.
class Parser {
 public:
  Parser(std::u32string_view text, const InlineContext& ctx, std::size_t depth)
      : Parser(text, ctx, depth, text, nullptr, 0) {}

  // A nested call over `text`, which starts `offset` code points into
  // `root`, the text of the outermost call, whose brace matches it shares.
  Parser(std::u32string_view text, const InlineContext& ctx, std::size_t depth,
         std::u32string_view root, BraceMatches* braces, std::size_t offset)
      : t_(text), ctx_(ctx), depth_(depth), root_(root),
        braces_(braces ? braces : &own_braces_), offset_(offset) {
    std::uint64_t n = text.size();
    // Eight steps for each code point plus 64, so 100 code points get 864. Testing n first keeps 8
    // * n from overflowing; the cap is reached at 24992 code points, where 8 * n + 64 is exactly
    // 200000.
    budget_ = n > (kBudgetCap - 64) / 8 ? kBudgetCap : std::min(kBudgetCap, 8 * n + 64);
  }

  ast::Inlines run() {
    std::size_t p = 0;
    const std::size_t n = t_.size();
    while (p < n) {
      // At the depth limit no construct is tried, which ends the recursion. literal_inlines relies
      // on this: it starts at the limit to get text, spaces and soft breaks alone.
      if (depth_ >= kMaxDepth) {
        p = literal_step(p);
        continue;
      }
      if ((p == 0 || !is_word(t_[p - 1])) && t_[p] >= 'a' && t_[p] <= 'z') {
        if (auto next = plain_url(p)) {
          p = *next;
          continue;
        }
      }
      std::optional<std::size_t> next = construct(p);
      p = next ? *next : literal_step(p);
    }
    flush();
    return std::move(out_);
  }

 private:
  std::u32string_view t_;
  const InlineContext& ctx_;
  std::size_t depth_;
  std::uint64_t budget_ = 0;
  ast::Inlines out_;
  std::string pending_;
  NextTable tables_[static_cast<int>(Table::Count)];
  std::u32string_view root_;
  BraceMatches own_braces_;
  BraceMatches* braces_;
  std::size_t offset_;

  std::size_t size() const { return t_.size(); }
  char32_t at(std::size_t i) const { return i < t_.size() ? t_[i] : 0; }
  bool post_ok(std::size_t i) const { return i >= t_.size() || is_closing_char(t_[i]); }

  // Takes one step from a budget that is never refilled. The scans of this parser share it, so
  // once it is used up they fail at once and their openers are read as text. A nested parser gets
  // a budget of its own, sized by its slice.
  bool spend() {
    if (budget_ == 0) return false;
    --budget_;
    return true;
  }

  // Text has to reach out_ before the element that follows it, or the order of the source is lost.
  // The clear gives the moved-from string a known state again.
  void flush() {
    if (pending_.empty()) return;
    out_.push_back(ast::Str{std::move(pending_)});
    pending_.clear();
  }
  void emit(ast::Inline inline_) {
    flush();
    out_.push_back(std::move(inline_));
  }

  // Spaces, tabs and line feeds keep their meaning; every other character
  // is text.
  std::size_t literal_step(std::size_t p) {
    char32_t c = t_[p];
    // A run of blanks gives a single Space, while each line feed gives its own SoftBreak.
    if (c == ' ' || c == '\t') {
      while (p < size() && (t_[p] == ' ' || t_[p] == '\t')) ++p;
      emit(ast::Space{});
      return p;
    }
    if (c == '\n') {
      emit(ast::SoftBreak{});
      return p + 1;
    }
    unicode::append_utf8(pending_, c);
    return p + 1;
  }

  ast::Inlines nested(std::size_t begin, std::size_t end) {
    return velto_core::stack::maybe_grow(kStackRedZone, kStackSegment, [&] {
      return Parser(t_.substr(begin, end - begin), ctx_, depth_ + 1, root_, braces_,
                    offset_ + begin)
          .run();
    });
  }

  // Builds a table on its first use and hands out the same one afterwards, so each kind costs one
  // pass over the text however many openers ask for it.
  const NextTable& table(Table which) {
    NextTable& tab = tables_[static_cast<int>(which)];
    if (tab.built()) return tab;
    const std::size_t n = size();
    auto is = [&](std::size_t i, char32_t c) { return i < n && t_[i] == c; };
    switch (which) {
      case Table::LineFeed: tab.build(n, [&](std::size_t i) { return t_[i] == '\n'; }); break;
      case Table::Gt: tab.build(n, [&](std::size_t i) { return t_[i] == '>'; }); break;
      case Table::White: tab.build(n, [&](std::size_t i) { return is_white(t_[i]); }); break;
      case Table::SchemeBreak:
        tab.build(n, [&](std::size_t i) { return !is_scheme_char(t_[i]); });
        break;
      case Table::Colon: tab.build(n, [&](std::size_t i) { return t_[i] == ':'; }); break;
      case Table::ColonSlashSlash:
        tab.build(n, [&](std::size_t i) { return is(i, ':') && is(i + 1, '/') && is(i + 2, '/'); });
        break;
      case Table::DollarClose:
        tab.build(n, [&](std::size_t i) {
          // A dollar sign closes only right after a non-blank and not before a word character. In
          // "$5 and $6" the second sign follows a space, so there is no formula.
          return t_[i] == '$' && i > 0 && !is_white(t_[i - 1]) && (i + 1 >= n || !is_word(t_[i + 1]));
        });
        break;
      case Table::SingleClose:
      case Table::DoubleClose: {
        char32_t q = which == Table::SingleClose ? U'\'' : U'"';
        tab.build(n, [&](std::size_t i) {
          return t_[i] == q && i > 0 && !is_white(t_[i - 1]) && post_ok(i + 1);
        });
        break;
      }
      case Table::Count: break;
    }
    return tab;
  }

  // The first position from `i` on where `which` holds, if it comes before
  // the end of the line.
  std::optional<std::size_t> on_line(Table which, std::size_t i) {
    std::size_t found = table(which).from(i);
    // A table without a match answers the text's length, which the first test catches; the second
    // rejects a match that lies beyond the line feed.
    if (found >= size() || found >= table(Table::LineFeed).from(i)) return std::nullopt;
    return found;
  }

  // The closing brace of the brace at `open`, when it closes on the same
  // line.  Where the count from a brace returns to zero does not depend on
  // what comes before it, so one table over the outermost text answers
  // every nested call (a match past a nested text's end is none there).
  std::optional<std::size_t> matching_brace(std::size_t open) {
    if (!braces_->built) braces_->build(root_);
    std::uint32_t close = braces_->match[offset_ + open];
    // Matches are positions in root_, so the end of this slice is compared in the same terms
    // before offset_ is taken off.
    if (close == BraceMatches::kNone || close >= offset_ + size()) return std::nullopt;
    return close - offset_;
  }

  // Gives the position after the construct, or none with out_ and pending_ untouched. The second
  // try for "_" needs that: a failed underline leaves nothing behind before the subscript is read.
  std::optional<std::size_t> construct(std::size_t p) {
    const bool smart = ctx_.extensions.contains(Extension::Smart);
    switch (t_[p]) {
      case '*': case '/': case '+':
        return emphasis(p);
      case '_':
        if (auto next = emphasis(p)) return next;
        return subsup(p, false);
      case '=': case '~':
        return verbatim(p);
      case '^':
        return subsup(p, true);
      case '$':
        return at(p + 1) == '$' ? display_dollars(p) : inline_dollar(p);
      case '\\':
        return backslash(p);
      case '[':
        if (at(p + 1) == '[') return bracket_link(p);
        if (at(p + 1) == 'f' && at(p + 2) == 'n' && at(p + 3) == ':') return footnote(p);
        if (ctx_.extensions.contains(Extension::Citations) && at(p + 1) == 'c' &&
            at(p + 2) == 'i' && at(p + 3) == 't' && at(p + 4) == 'e' &&
            (at(p + 5) == ':' || at(p + 5) == '/'))
          return citation(p);
        return std::nullopt;
      case '<':
        return at(p + 1) == '<' ? target(p) : angle_link(p);
      case '@':
        return at(p + 1) == '@' ? snippet(p) : std::nullopt;
      case '-': case '.':
        return dashes(p);
      case '\'': case '"':
        // Without Smart, quotation marks stay as written; the dashes and dots above are replaced
        // either way.
        return smart ? quote(p) : std::nullopt;
      case ' ': case '\t': case '\n':
        return literal_step(p);
      default:
        return std::nullopt;
    }
  }

  // The closing marker of emphasis or verbatim opened by `m` at `p`.
  std::optional<std::size_t> scan_emphasis(std::size_t p, char32_t m) {
    // A marker opens at the start of the text or after white space, a zero-width space, "-", "(",
    // "{" or a straight quotation mark, so "a*b*" holds no emphasis.
    if (p > 0) {
      char32_t prev = t_[p - 1];
      if (!is_white(prev) && prev != '-' && prev != '(' && prev != '{' && prev != '\'' &&
          prev != '"' && prev != kZwsp)
        return std::nullopt;
    }
    if (p + 1 >= size() || is_marker_blank(t_[p + 1])) return std::nullopt;
    int line_feeds = 0;
    for (std::size_t q = p + 1;; ++q) {
      if (!spend() || q >= size()) return std::nullopt;
      // The second line feed ends the search, so marked text covers two lines at most.
      if (t_[q] == '\n' && ++line_feeds == 2) return std::nullopt;
      // Requiring q > p + 1 puts at least one character between the markers, so "**" stays text.
      if (q > p + 1 && t_[q] == m && !is_marker_blank(t_[q - 1]) && post_ok(q + 1)) return q;
    }
  }

  std::optional<std::size_t> emphasis(std::size_t p) {
    char32_t m = t_[p];
    auto q = scan_emphasis(p, m);
    if (!q) return std::nullopt;
    const auto [begin, end] = unjoined(t_, p + 1, *q);
    ast::Inlines content = nested(begin, end);
    switch (m) {
      case '*': emit(ast::Inline::Strong(std::move(content))); break;
      case '/': emit(ast::Inline::Emph(std::move(content))); break;
      case '+': emit(ast::Inline::Strikeout(std::move(content))); break;
      default: emit(ast::Inline::Underline(std::move(content))); break;
    }
    return *q + 1;
  }

  std::optional<std::size_t> verbatim(std::size_t p) {
    auto q = scan_emphasis(p, t_[p]);
    if (!q) return std::nullopt;
    const auto [begin, end] = unjoined(t_, p + 1, *q);
    emit(make_code(t_.substr(begin, end - begin), t_[p]));
    return *q + 1;
  }

  std::optional<std::size_t> subsup(std::size_t p, bool super) {
    // A script needs something to attach to. The start of a nested slice counts as having nothing
    // before it.
    if (p == 0 || is_white(t_[p - 1]) || t_[p - 1] == '_') return std::nullopt;
    ast::Inlines content;
    std::size_t next;
    if (at(p + 1) == '{') {
      auto close = matching_brace(p + 1);
      if (!close) return std::nullopt;
      content = nested(p + 2, *close);
      next = *close + 1;
    } else {
      std::size_t start = p + 1;
      if (at(start) == '+' || at(start) == '-') ++start;
      // The script ends at its last word character. Commas, dots and backslashes belong to it only
      // when another word character follows them: "x_1,2." gives "1,2" and leaves the final dot as
      // text.
      std::optional<std::size_t> last;
      for (std::size_t e = start; e < size(); ++e) {
        char32_t c = t_[e];
        if (is_word(c)) {
          last = e;
        } else if (c != ',' && c != '.' && c != '\\') {
          break;
        }
      }
      if (!last) return std::nullopt;
      // Cut from p + 1 rather than start, so a sign is kept: "x^-1" gives "-1".
      content.push_back(ast::Str{to_utf8(t_.substr(p + 1, *last - p))});
      next = *last + 1;
    }
    emit(super ? ast::Inline::Superscript(std::move(content))
               : ast::Inline::Subscript(std::move(content)));
    return next;
  }

  std::optional<std::size_t> display_dollars(std::size_t p) {
    if (p + 3 >= size()) return std::nullopt;
    // Unlike a formula between single dollar signs, this one may cross line feeds, so its search
    // is paid from the budget instead of a table.
    for (std::size_t k = p + 2; k + 1 < size(); ++k) {
      if (!spend()) return std::nullopt;
      if (t_[k] == '$' && t_[k + 1] == '$') {
        emit(ast::Math{ast::MathType::DisplayMath, to_utf8(t_.substr(p + 2, k - p - 2))});
        return k + 2;
      }
    }
    return std::nullopt;
  }

  std::optional<std::size_t> inline_dollar(std::size_t p) {
    // Refusing a neighbouring dollar sign on either side keeps a failed "$$" from being read again
    // as an inline formula.
    if (p > 0 && (is_word(t_[p - 1]) || t_[p - 1] == '$')) return std::nullopt;
    if (p + 1 >= size() || is_white(t_[p + 1]) || t_[p + 1] == '$') return std::nullopt;
    auto j = on_line(Table::DollarClose, p + 1);
    if (!j) return std::nullopt;
    emit(ast::Math{ast::MathType::InlineMath, to_utf8(t_.substr(p + 1, *j - p - 1))});
    return *j + 1;
  }

  std::optional<std::size_t> backslash(std::size_t p) {
    char32_t c = at(p + 1);
    if (p + 1 >= size()) return std::nullopt;
    if (c == '(' || c == '[') {
      if (p + 2 >= size()) return std::nullopt;
      // The closer has to be of the opener's kind: "\(" is not ended by "\]".
      char32_t close = c == '(' ? U')' : U']';
      for (std::size_t k = p + 2; k + 1 < size(); ++k) {
        if (!spend()) return std::nullopt;
        if (t_[k] == '\\' && t_[k + 1] == close) {
          emit(ast::Math{c == '(' ? ast::MathType::InlineMath : ast::MathType::DisplayMath,
                         to_utf8(t_.substr(p + 2, k - p - 2))});
          return k + 2;
        }
      }
      return std::nullopt;
    }
    if (c == '\\') {
      emit(ast::LineBreak{});
      // Blanks and one line feed after the break are taken along; otherwise a SoftBreak would
      // follow the LineBreak.
      std::size_t q = p + 2;
      while (q < size() && (t_[q] == ' ' || t_[q] == '\t')) ++q;
      if (q < size() && t_[q] == '\n') ++q;
      return q;
    }
    if (is_ascii_letter(c)) {
      std::size_t end = p + 1;
      while (end < size() && is_ascii_letter(t_[end])) ++end;
      std::string name = to_utf8(t_.substr(p + 1, end - p - 1));
      std::size_t next = end;
      // An empty pair of braces ends a name that letters would otherwise continue: "\alpha{}s" is
      // the entity followed by "s".
      if (at(end) == '{' && at(end + 1) == '}') next = end + 2;
      if (auto glyph = entities::entity(name)) {
        // The glyph goes to pending_, so it shares one Str with the text around it. An unknown
        // name is passed on as raw LaTeX instead.
        pending_ += *glyph;
      } else {
        emit(ast::RawInline{ast::Format{"latex"}, "\\" + name});
      }
      return next;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> bracket_link(std::size_t p) {
    if (p + 3 >= size()) return std::nullopt;
    std::optional<std::size_t> close;
    for (std::size_t k = p + 2; k + 1 < size(); ++k) {
      if (!spend()) return std::nullopt;
      if (t_[k] == ']' && t_[k + 1] == ']') {
        close = k;
        break;
      }
    }
    if (!close) return std::nullopt;
    std::u32string_view inside = t_.substr(p + 2, *close - p - 2);
    // The first "][" parts target from description, and only the description is parsed for markup.
    // In "[[a][b]]" at 0 the split is 1, so the description starts at 0 + 2 + 1 + 2 = 5.
    std::size_t split = inside.find(U"][");
    if (split != std::u32string_view::npos) {
      std::string target = process_target(to_utf8(inside.substr(0, split)));
      emit(make_link(std::move(target), nested(p + 2 + split + 2, *close)));
    } else {
      std::string written = to_utf8(inside);
      std::string target = process_target(written);
      // Only a link without a description can become an image: "[[file:a.png]]" gives an Image of
      // "a.png". "[[file:a.txt]]" links to "a.txt" and shows "file:a.txt", the text as written.
      if (ends_with_image_extension(target)) {
        emit(ast::Image{ast::Attr{}, {}, ast::Target{std::move(target), {}}});
      } else {
        ast::Inlines text;
        text.push_back(ast::Str{std::move(written)});
        emit(make_link(std::move(target), std::move(text)));
      }
    }
    return *close + 2;
  }

  // The "]" that balances the "[" at `p`, counting brackets on the budget.
  std::optional<std::size_t> closing_bracket(std::size_t p) {
    // The caller must pass the position of a "[". Counting it first means that depth is at least
    // one at every "]", so the unsigned count cannot wrap.
    std::size_t depth = 0;
    for (std::size_t k = p; k < size(); ++k) {
      if (!spend()) return std::nullopt;
      if (t_[k] == '[') {
        ++depth;
      } else if (t_[k] == ']' && --depth == 0) {
        return k;
      }
    }
    return std::nullopt;
  }

  std::optional<std::size_t> citation(std::size_t p) {
    auto close = closing_bracket(p);
    if (!close) return std::nullopt;
    std::string inner = to_utf8(t_.substr(p + 1, *close - p - 1));
    std::optional<std::string_view> style;
    // construct has already matched "cite:" or "cite/", so index 4 holds the sign and the rest
    // begins at 5. "cite/t:@a" gives the style "t" and the items "@a"; a style without a colon
    // makes it no citation.
    std::string_view items = std::string_view(inner).substr(5);
    if (inner[4] == '/') {
      std::size_t colon = items.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      style = items.substr(0, colon);
      items = items.substr(colon + 1);
    }
    // Prefixes and suffixes are parsed by a new outermost parser, so the depth has to travel in
    // the context; without it, nested citations would not count towards kMaxDepth. The footnote
    // copies are still counted on the same total, as that member is a reference.
    InlineContext nested_ctx{ctx_.extensions, ctx_.notes, ctx_.copies, depth_ + 1};
    auto cites = velto_core::stack::maybe_grow(kStackRedZone, kStackSegment, [&] {
      return citations::parse_citation_items(items, style, nested_ctx);
    });
    if (!cites) return std::nullopt;
    emit(ast::Cite{std::move(*cites), plain_words(to_utf8(t_.substr(p, *close - p + 1)))});
    return *close + 1;
  }

  std::optional<std::size_t> footnote(std::size_t p) {
    auto close = closing_bracket(p);
    if (!close) return std::nullopt;
    std::u32string_view content = t_.substr(p + 4, *close - p - 4);
    std::size_t colon = content.find(U':');
    // Without a colon this is a reference such as "[fn:1]"; with one, as in "[fn:1:text]" or
    // "[fn::text]", the note's text stands in place. An unknown label gives an empty Note.
    if (colon == std::u32string_view::npos) {
      ast::Note note;
      auto found = ctx_.notes.find(to_utf8(content));
      if (found != ctx_.notes.end()) {
        // The weight is compared before it is subtracted, so the unsigned rest cannot wrap. A
        // definition that no longer fits is not copied; the flag records it and the Note stays
        // empty.
        if (found->second.weight <= ctx_.copies.left) {
          ctx_.copies.left -= found->second.weight;
          note.content = found->second.blocks;
        } else {
          ctx_.copies.passed = true;
        }
      }
      emit(std::move(note));
    } else {
      std::size_t begin = p + 4 + colon + 1;
      std::size_t end = *close;
      while (begin < end && is_white(t_[begin])) ++begin;
      while (end > begin && is_white(t_[end - 1])) --end;
      ast::Note note;
      note.content.push_back(ast::Para{nested(begin, end)});
      emit(std::move(note));
    }
    return *close + 1;
  }

  std::optional<std::size_t> target(std::size_t p) {
    std::size_t k = p + 2;
    while (k < size() && t_[k] != '<' && t_[k] != '>' && t_[k] != '\n') ++k;
    // The name needs at least one character and may hold no angle bracket or line feed.
    if (k >= size() || t_[k] != '>' || k <= p + 2 || at(k + 1) != '>') return std::nullopt;
    ast::Attr attr;
    attr.identifier = to_utf8(t_.substr(p + 2, k - p - 2));
    emit(ast::Span{std::move(attr), {}});
    std::size_t q = k + 2;
    while (q < size() && (t_[q] == ' ' || t_[q] == '\t')) ++q;
    return q;
  }

  // A URI between angle brackets: no white space, and either "://"
  // somewhere or a scheme of letters, digits, "+", "-" and "." before a
  // colon that is neither first nor last.
  std::optional<std::size_t> angle_link(std::size_t p) {
    auto gt = on_line(Table::Gt, p + 1);
    if (!gt) return std::nullopt;
    std::size_t begin = p + 1, end = *gt;
    if (table(Table::White).from(begin) < end) return std::nullopt;
    // The three characters of "://" must fit before the ">". When there is none, the table answers
    // the text's length, and adding 3 makes the test fail.
    bool uri = table(Table::ColonSlashSlash).from(begin) + 3 <= end;
    if (!uri) {
      std::size_t colon = table(Table::Colon).from(begin);
      // The colon is itself no scheme character, so the first break lies at the colon exactly when
      // everything before it is valid. "<a:b>" passes, "<a:>" and "<:b>" do not.
      uri = colon < end && colon != begin && colon + 1 != end &&
            table(Table::SchemeBreak).from(begin) >= colon;
    }
    if (!uri) return std::nullopt;
    std::string text = to_utf8(t_.substr(begin, end - begin));
    ast::Inlines content;
    content.push_back(ast::Str{text});
    emit(make_link(std::move(text), std::move(content)));
    return end + 1;
  }

  std::optional<std::size_t> plain_url(std::size_t p) {
    // Web addresses, and the other link types of Org written plainly
    // ("mailto:a@b.c", "file:/x", "id:...", "info:org#Tables").
    static constexpr std::u32string_view kPrefixes[] = {
        U"https://", U"http://", U"ftp://", U"mailto:", U"file:", U"news:", U"shell:", U"elisp:", U"doi:",
        U"id:", U"info:", U"irc:", U"help:", U"attachment:"};
    std::size_t prefix = 0;
    for (std::u32string_view pre : kPrefixes)
      if (t_.substr(p).starts_with(pre)) {
        prefix = pre.size();
        break;
      }
    if (prefix == 0) return std::nullopt;
    // A type other than the web's needs a path after its colon.
    if (t_[p + prefix - 1] == ':' && (p + prefix >= size() || is_white(t_[p + prefix]) || t_[p + prefix] == '(' || t_[p + prefix] == ')' ||
        t_[p + prefix] == '<' || t_[p + prefix] == '>' || t_[p + prefix] == '[' || t_[p + prefix] == ']'))
      return std::nullopt;
    std::size_t end = p;
    while (end < size()) {
      char32_t c = t_[end];
      if (is_white(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']') break;
      ++end;
    }
    while (end - p > prefix) {
      char32_t c = t_[end - 1];
      if (c != '.' && c != ',' && c != ';' && c != ':' && c != '!' && c != '?' && c != '"' &&
          c != '\'')
        break;
      --end;
    }
    std::string url = to_utf8(t_.substr(p, end - p));
    ast::Inlines content;
    content.push_back(ast::Str{url});
    emit(make_link(std::move(url), std::move(content)));
    return end;
  }

  std::optional<std::size_t> snippet(std::size_t p) {
    std::size_t c = p + 2;
    while (c < size() && (is_ascii_letter(t_[c]) || is_ascii_digit(t_[c]) || t_[c] == '-')) ++c;
    // A format name and a colon are required, so "@@html:<b>@@" gives the raw text "<b>" for the
    // format "html", while "@@:x@@" is plain text.
    if (c == p + 2 || at(c) != ':' || c + 2 >= size()) return std::nullopt;
    for (std::size_t k = c + 1; k + 1 < size(); ++k) {
      if (!spend()) return std::nullopt;
      if (t_[k] == '@' && t_[k + 1] == '@') {
        emit(ast::RawInline{ast::Format{to_utf8(t_.substr(p + 2, c - p - 2))},
                            to_utf8(t_.substr(c + 1, k - c - 1))});
        return k + 2;
      }
    }
    return std::nullopt;
  }

  std::optional<std::size_t> dashes(std::size_t p) {
    char32_t c = t_[p];
    if (c == '.') {
      if (at(p + 1) == '.' && at(p + 2) == '.') {
        pending_ += "\u2026";
        return p + 3;
      }
      return std::nullopt;
    }
    if (at(p + 1) != '-') return std::nullopt;
    // Three hyphens are tried before two, or "---" would become an en dash and a hyphen. The signs
    // go to pending_ and so stay in one Str with the words beside them.
    if (at(p + 2) == '-') {
      pending_ += "\u2014";
      return p + 3;
    }
    pending_ += "\u2013";
    return p + 2;
  }

  std::optional<std::size_t> quote(std::size_t p) {
    char32_t c = t_[p];
    // After a word character a single quote is an apostrophe, as in "don't", and never opens a
    // quotation.
    if (c == '\'' && p > 0 && is_word(t_[p - 1])) {
      pending_ += "\u2019";
      return p + 1;
    }
    if (p + 1 >= size() || is_white(t_[p + 1])) return std::nullopt;
    // The closing mark has to be on the same line; without one the opening mark stays as a
    // straight quotation mark.
    auto j = on_line(c == '\'' ? Table::SingleClose : Table::DoubleClose, p + 1);
    if (!j) return std::nullopt;
    emit(ast::Quoted{c == '\'' ? ast::QuoteType::SingleQuote : ast::QuoteType::DoubleQuote,
                     nested(p + 1, *j)});
    return *j + 1;
  }
};

}  // namespace

ast::Inlines parse_inlines(std::string_view text, const InlineContext& ctx) {
  // The parser and its nested parsers only view this string, so it has to live until run returns.
  std::u32string cps = decode_all(text);
  return Parser(cps, ctx, ctx.depth).run();
}

ast::Inlines literal_inlines(std::string_view text) {
  static const velto_core::Extensions kNone;
  static const FootnoteMap kNoNotes;
  NoteCopies copies;
  std::u32string cps = decode_all(text);
  // No construct is tried at this depth, so the empty extensions and notes are never consulted and
  // the copy allowance stays untouched.
  return Parser(cps, InlineContext{kNone, kNoNotes, copies}, kMaxDepth).run();
}

// Gives words with one Space between them and reads no markup, which suits the written form kept
// beside a citation. White space of any length or kind, line feeds included, counts as one gap.
ast::Inlines plain_words(std::string_view text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    while (i < text.size()) {
      unicode::Decoded d = unicode::decode(text, i);
      if (is_white(d.code_point)) break;
      i += d.length;
    }
    if (i > start) {
      // The Space is added before a further word rather than after each one, so white space at
      // either end of the text leaves no trace: " a  b " gives "a", Space, "b".
      if (!out.empty()) out.push_back(ast::Space{});
      out.push_back(ast::Str{std::string(text.substr(start, i - start))});
    }
    while (i < text.size()) {
      unicode::Decoded d = unicode::decode(text, i);
      if (!is_white(d.code_point)) break;
      i += d.length;
    }
  }
  return out;
}

}  // namespace velto_readers::org::inline_
