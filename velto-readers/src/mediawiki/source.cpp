/*
 * Answers where the next mark of some sort lies at or after a position of one text, so that
 * repeated look-ahead need not rescan it. An index is built whole on its first query and then
 * reused, so the text must not change once a query has run. Plain marks need only a bit set; tag
 * ends and paired brackets also keep one answer per marked position, found through its rank in the
 * set; closing tags are grouped by nesting balance.
 */
#include "velto-readers/src/mediawiki/source.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::mediawiki {

namespace {

// The 32-bit mark for no position, so a real position must stay below 4,294,967,295.
constexpr std::uint32_t kNo = std::numeric_limits<std::uint32_t>::max();

std::size_t widen(std::uint32_t v) { return v == kNo ? kNone : v; }

// The entry at `from` of a set built on first use.
template <class Here>
std::size_t lookup(PositionSet& set, std::size_t from, std::size_t n, Here here) {
  if (from >= n) return kNone;
  if (!set.built()) set.build(n, here);
  return set.next(from);
}

}  // namespace

// Sums up the bits per block of words: before_ holds how many members precede the block,
// next_word_ the first non-zero word at or after its start. Both go stale if bits_ changes
// afterwards.
void PositionSet::finish() {
  const std::size_t words = bits_.size();
  const std::size_t blocks = (words + kBlockWords - 1) / kBlockWords;
  before_.assign(blocks, 0);
  next_word_.assign(blocks, kNo);
  std::size_t seen = 0;
  for (std::size_t w = 0; w < words; ++w) {
    if (w % kBlockWords == 0) before_[w / kBlockWords] = static_cast<std::uint32_t>(seen);
    seen += static_cast<std::size_t>(std::popcount(bits_[w]));
  }
  count_ = seen;
  std::uint32_t next = kNo;
  for (std::size_t w = words; w-- > 0;) {
    if (bits_[w] != 0) next = static_cast<std::uint32_t>(w);
    if (w % kBlockWords == 0) next_word_[w / kBlockWords] = next;
  }
}

// Looks in the rest of the first word, then in the rest of its block, and then takes the next
// block's summary, so a long empty stretch costs one step.
std::size_t PositionSet::next(std::size_t from) const {
  std::size_t w = from >> 6;
  const std::size_t words = bits_.size();
  if (w >= words) return kNone;
  // The mask drops the bits below from but keeps from itself: for 70, word 1 is searched from bit
  // 6.
  if (const std::uint64_t here = bits_[w] & (~std::uint64_t{0} << (from & 63)); here != 0)
    return (w << 6) + static_cast<std::size_t>(std::countr_zero(here));
  const std::size_t block = w / kBlockWords + 1;
  for (const std::size_t stop = std::min(words, block * kBlockWords); ++w < stop;)
    if (bits_[w] != 0) return (w << 6) + static_cast<std::size_t>(std::countr_zero(bits_[w]));
  if (block >= next_word_.size() || next_word_[block] == kNo) return kNone;
  w = next_word_[block];
  return (w << 6) + static_cast<std::size_t>(std::countr_zero(bits_[w]));
}

// Counts the members below i, not i itself: with members 3, 10 and 70, rank(70) is 2 and so is
// rank(64). There is no range check, so i must fall in a word the set has.
std::size_t PositionSet::rank(std::size_t i) const {
  const std::size_t w = i >> 6;
  const std::uint64_t below = (std::uint64_t{1} << (i & 63)) - 1;
  std::size_t r = before_[w / kBlockWords];
  for (std::size_t k = w / kBlockWords * kBlockWords; k < w; ++k) r += static_cast<std::size_t>(std::popcount(bits_[k]));
  return r + static_cast<std::size_t>(std::popcount(bits_[w] & below));
}

std::size_t PositionSet::count() const { return count_; }

std::size_t Source::SparseAnswers::get(std::size_t i) const {
  // The rank of i is the index of the first member at or after it, whose answer holds for i too;
  // past the last member there is no answer.
  const std::size_t k = at.rank(i);
  return k < answers.size() ? widen(answers[k]) : kNone;
}

std::size_t Source::next_gt(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_gt_, from, n, [&](std::size_t i) { return text_[i] == U'>'; });
}

// Finds the ">" that ends a tag, passing over quoted ones; from is taken to lie outside a
// quotation. In a="x>y"> the marks sit at 2, 4, 6 and 7, and the query from 0 gives 7.
std::size_t Source::tag_gt(std::size_t from) {
  const std::size_t n = text_.size();
  if (from >= n) return kNone;
  if (!tag_gt_.at.built()) {
    // The answer changes only at a ">" or a quotation mark.  Right to left:
    // a quotation jumps to the code point after its closing character,
    // whose answer (that of the mark after it) is already known.
    tag_gt_.at.build(n, [&](std::size_t i) {
      const char32_t c = text_[i];
      return c == U'>' || c == U'"' || c == U'\'';
    });
    const std::size_t m = tag_gt_.at.count();
    std::vector<std::uint32_t>& answers = tag_gt_.answers;
    answers.assign(m, kNo);
    std::size_t next_double = kNone;
    std::size_t next_single = kNone;
    std::size_t k = m;
    for (std::size_t q = n; q-- > 0;) {
      const char32_t c = text_[q];
      if (c != U'>' && c != U'"' && c != U'\'') continue;
      --k;
      if (c == U'>') {
        answers[k] = static_cast<std::uint32_t>(q);
      } else {
        const std::size_t close = c == U'"' ? next_double : next_single;
        // A quotation left open, or with no mark after its closing character, has no answer.
        answers[k] = close == kNone || close + 1 >= m ? kNo : answers[close + 1];
        (c == U'"' ? next_double : next_single) = k;
      }
    }
  }
  return tag_gt_.get(from);
}

std::size_t Source::next_comment_close(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(comment_close_, from, n, [&](std::size_t i) {
    return i + 2 < n && text_[i] == U'-' && text_[i + 1] == U'-' && text_[i + 2] == U'>';
  });
}

std::size_t Source::next_bracket(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_bracket_, from, n, [&](std::size_t i) { return text_[i] == U']'; });
}

// Overlaps count: in three closing brackets both the first and the second start a pair.
std::size_t Source::next_brackets(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_brackets_, from, n,
                [&](std::size_t i) { return i + 1 < n && text_[i] == U']' && text_[i + 1] == U']'; });
}

void Source::index_names() {
  names_indexed_ = true;
  const std::size_t n = text_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (text_[i] != U'<') continue;
    std::size_t j = i + 1;
    bool closing = j < n && text_[j] == U'/';
    if (closing) ++j;
    std::size_t k = j;
    while (k < n && is_ascii_alnum(text_[k])) ++k;
    if (k == j || k >= n) continue;
    char32_t after = text_[k];
    if (!(is_white_space(after) || after == U'>' || after == U'/')) continue;
    std::string name;
    for (std::size_t m = j; m < k; ++m) name.push_back(static_cast<char>(ascii_lower(text_[m])));
    auto& events = names_[name];
    (closing ? events.closes : events.opens).push_back(static_cast<std::uint32_t>(i));
  }
  for (auto& [name, events] : names_) {
    // The balance at a close is the openings before it less the closes before it. With openings at
    // 0 and 5 and closes at 10 and 15, the close at 10 is filed under 2 and the one at 15 under 1.
    std::int64_t balance = 0;
    std::size_t o = 0;
    for (std::uint32_t c : events.closes) {
      while (o < events.opens.size() && events.opens[o] < c) ++balance, ++o;
      events.closes_by_balance[balance].push_back(c);
      --balance;
    }
  }
}

// Gives the position of the closing tag for an element already open at from, or kNone. The name
// must be in lower case, as the index keeps names.
std::size_t Source::matching_close(std::size_t from, std::string_view name) {
  if (!names_indexed_) index_names();
  auto it = names_.find(name);
  if (it == names_.end()) return kNone;
  const NameEvents& events = it->second;
  auto before = [from](const std::vector<std::uint32_t>& v) {
    return static_cast<std::int64_t>(std::lower_bound(v.begin(), v.end(), from) - v.begin());
  };
  // The match is the first close from here on with the same balance as here, since nested elements
  // raise the balance and bring it back.
  std::int64_t balance = before(events.opens) - before(events.closes);
  auto list = events.closes_by_balance.find(balance);
  if (list == events.closes_by_balance.end()) return kNone;
  auto at = std::lower_bound(list->second.begin(), list->second.end(), from);
  return at == list->second.end() ? kNone : *at;
}

Source::SparseAnswers Source::pair_table(char32_t open, char32_t close) const {
  // Tokens (a doubled `open`, a doubled `close` or one code point) from any
  // position follow a fixed path to the end; rest(x) counts the opening
  // pairs minus the closing pairs left along it.  The answer for x is the
  // first position y on its path where one more closing than opening pair
  // has been passed, that is rest(y) > rest(x): found right to left by
  // jumping over answers already known, as for the next greater element.
  // The end of the text is a node of every path.  Both rest and the answer
  // change only at an `open` or a `close`, so they are kept for those
  // alone: position x is answered by the first of them at or after it (by
  // none, past the last: rest 0 and no answer, as at the end).
  const std::u32string& t = text_;
  const std::size_t n = t.size();
  SparseAnswers table;
  table.at.build(n, [&](std::size_t i) { return t[i] == open || t[i] == close; });
  const std::size_t m = table.at.count();
  std::vector<std::uint32_t> pos;
  pos.reserve(m);
  for (std::size_t i = 0; i < n; ++i)
    if (t[i] == open || t[i] == close) pos.push_back(static_cast<std::uint32_t>(i));
  std::vector<std::int32_t> rest(m + 1, 0);
  std::vector<std::uint32_t> answer(m + 1, kNo);
  for (std::size_t k = m; k-- > 0;) {
    const std::size_t x = pos[k];
    // Marks pair up from the starting position: three in a row read from the first are a pair and
    // a single, from the second just a pair.
    const bool pair = k + 1 < m && pos[k + 1] == x + 1 && t[x + 1] == t[x];
    const std::size_t next_k = pair ? k + 2 : k + 1;
    rest[k] = rest[next_k] + (!pair ? 0 : (t[x] == open ? 1 : -1));
    std::size_t y = pair ? x + 2 : x + 1;
    std::size_t ky = next_k;
    // In {{a{{b}}c}} the opening pair at 3 starts with y at 5, where rest is lower, jumps to 8,
    // past the inner close, where it is equal, and then to 11, the end, where it is higher.
    while (rest[ky] <= rest[k] && y < n && answer[ky] != kNo) {
      y = answer[ky];
      ky = table.at.rank(y);
    }
    answer[k] = rest[ky] > rest[k] ? static_cast<std::uint32_t>(y) : kNo;
  }
  // The end node is dropped so that there is one answer per member, as get() expects.
  answer.pop_back();
  table.answers = std::move(answer);
  return table;
}

// The search starts after the opening pair and gives the position past its closing pair: for {{a}}
// and open 0 that is 5, the size of the text and not kNone.
std::size_t Source::brace_end(std::size_t open) {
  if (open + 2 > text_.size()) return kNone;
  if (!brace_close_.at.built()) brace_close_ = pair_table(U'{', U'}');
  return brace_close_.get(open + 2);
}

// Here from is already past the opening pair, unlike the argument of brace_end.
std::size_t Source::bracket_close(std::size_t from) {
  if (from > text_.size()) return kNone;
  if (!bracket_close_.at.built()) bracket_close_ = pair_table(U'[', U']');
  return bracket_close_.get(from);
}

std::size_t Source::next_bar(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_bar_, from, n, [&](std::size_t i) { return text_[i] == U'|'; });
}

std::size_t Source::next_space(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_space_, from, n, [&](std::size_t i) { return is_white_space(text_[i]); });
}

std::size_t Source::next_newline(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_newline_, from, n, [&](std::size_t i) { return text_[i] == U'\n'; });
}

// A single apostrophe does not stop a URL; two in a row are emphasis markup and do.
std::size_t Source::next_url_stop(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_url_stop_, from, n, [&](std::size_t i) {
    const char32_t c = text_[i];
    return c == U'<' || c == U'>' || c == U'"' || (c == U'\'' && i + 1 < n && text_[i + 1] == U'\'');
  });
}

bool is_white_space(char32_t c) { return velto_ast::unicode::is_white_space(c); }

std::optional<std::int64_t> parse_int32(std::u32string_view v) {
  while (!v.empty() && is_white_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_white_space(v.back())) v.remove_suffix(1);
  bool negative = false;
  if (!v.empty() && (v.front() == U'+' || v.front() == U'-')) {
    negative = v.front() == U'-';
    v.remove_prefix(1);
  }
  if (v.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char32_t c : v) {
    if (c < U'0' || c > U'9') return std::nullopt;
    value = value * 10 + (c - U'0');
    // The bound is one above the largest value so that -2147483648 passes; checking at each digit
    // also keeps the 64-bit value from overflowing.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Without a minus sign, 2147483648 gets through the loop and is turned away here.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return value;
}

bool is_alphanumeric(char32_t c) {
  return velto_ast::unicode::is_alphabetic(c) || velto_ast::unicode::is_numeric(c);
}

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

std::string to_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) velto_ast::unicode::append_utf8(out, c);
  return out;
}

std::u32string from_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto d = velto_ast::unicode::decode(s, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

// A window of nothing but white space comes back empty, with both ends at its old end.
Window trimmed(Window w) {
  while (w.begin < w.end && is_white_space(w.at(w.begin))) ++w.begin;
  while (w.end > w.begin && is_white_space(w.at(w.end - 1))) --w.end;
  return w;
}

}  // namespace velto_readers::mediawiki
