#include "velto-readers/src/mediawiki/source.hpp"

#include <algorithm>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::mediawiki {

namespace {

constexpr std::uint32_t kNo = std::numeric_limits<std::uint32_t>::max();

std::size_t widen(std::uint32_t v) { return v == kNo ? kNone : v; }

// The next position at or after each index where `here` holds.
template <class Here>
std::vector<std::uint32_t> next_where(std::size_t n, Here here) {
  std::vector<std::uint32_t> next(n + 1, kNo);
  for (std::size_t i = n; i-- > 0;) next[i] = here(i) ? static_cast<std::uint32_t>(i) : next[i + 1];
  return next;
}

// The entry at `from` of a table built on first use.
template <class Build>
std::size_t lookup(std::vector<std::uint32_t>& table, std::size_t from, std::size_t n, Build build) {
  if (from >= n) return kNone;
  if (table.empty()) table = build();
  return widen(table[from]);
}

}  // namespace

std::size_t Source::next_gt(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_gt_, from, n, [&] { return next_where(n, [&](std::size_t i) { return text_[i] == U'>'; }); });
}

std::size_t Source::tag_gt(std::size_t from) {
  const std::size_t n = text_.size();
  if (from >= n) return kNone;
  if (tag_gt_.empty()) {
    // Right to left: a quotation jumps to the code point after its closing
    // character, whose answer is already known.
    tag_gt_.assign(n + 1, kNo);
    std::uint32_t next_double = kNo;
    std::uint32_t next_single = kNo;
    for (std::size_t q = n; q-- > 0;) {
      char32_t c = text_[q];
      if (c == U'>') {
        tag_gt_[q] = static_cast<std::uint32_t>(q);
      } else if (c == U'"' || c == U'\'') {
        std::uint32_t close = c == U'"' ? next_double : next_single;
        tag_gt_[q] = close == kNo ? kNo : tag_gt_[close + 1];
      } else {
        tag_gt_[q] = tag_gt_[q + 1];
      }
      if (c == U'"') next_double = static_cast<std::uint32_t>(q);
      if (c == U'\'') next_single = static_cast<std::uint32_t>(q);
    }
  }
  return widen(tag_gt_[from]);
}

std::size_t Source::next_comment_close(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(comment_close_, from, n, [&] {
    return next_where(n, [&](std::size_t i) {
      return i + 2 < n && text_[i] == U'-' && text_[i + 1] == U'-' && text_[i + 2] == U'>';
    });
  });
}

std::size_t Source::next_bracket(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_bracket_, from, n, [&] { return next_where(n, [&](std::size_t i) { return text_[i] == U']'; }); });
}

std::size_t Source::next_brackets(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_brackets_, from, n, [&] {
    return next_where(n, [&](std::size_t i) { return i + 1 < n && text_[i] == U']' && text_[i + 1] == U']'; });
  });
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
    std::int64_t balance = 0;
    std::size_t o = 0;
    for (std::uint32_t c : events.closes) {
      while (o < events.opens.size() && events.opens[o] < c) ++balance, ++o;
      events.closes_by_balance[balance].push_back(c);
      --balance;
    }
  }
}

std::size_t Source::matching_close(std::size_t from, std::string_view name) {
  if (!names_indexed_) index_names();
  auto it = names_.find(name);
  if (it == names_.end()) return kNone;
  const NameEvents& events = it->second;
  auto before = [from](const std::vector<std::uint32_t>& v) {
    return static_cast<std::int64_t>(std::lower_bound(v.begin(), v.end(), from) - v.begin());
  };
  std::int64_t balance = before(events.opens) - before(events.closes);
  auto list = events.closes_by_balance.find(balance);
  if (list == events.closes_by_balance.end()) return kNone;
  auto at = std::lower_bound(list->second.begin(), list->second.end(), from);
  return at == list->second.end() ? kNone : *at;
}

std::vector<std::uint32_t> Source::pair_table(const std::u32string& t, char32_t open, char32_t close) {
  // Tokens (a doubled `open`, a doubled `close` or one code point) from any
  // position follow a fixed path to the end; rest(x) counts the opening
  // pairs minus the closing pairs left along it.  The answer for x is the
  // first position y on its path where one more closing than opening pair
  // has been passed, that is rest(y) > rest(x): found right to left by
  // jumping over answers already known, as for the next greater element.
  // The end of the text is a node of every path.
  const std::size_t n = t.size();
  std::vector<std::int32_t> rest(n + 1, 0);
  std::vector<std::uint32_t> answer(n + 1, kNo);
  for (std::size_t x = n; x-- > 0;) {
    bool pair = x + 1 < n && t[x] == t[x + 1] && (t[x] == open || t[x] == close);
    std::size_t next = pair ? x + 2 : x + 1;
    rest[x] = rest[next] + (!pair ? 0 : (t[x] == open ? 1 : -1));
    std::size_t y = next;
    while (rest[y] <= rest[x] && y < n && answer[y] != kNo) y = answer[y];
    answer[x] = rest[y] > rest[x] ? static_cast<std::uint32_t>(y) : kNo;
  }
  return answer;
}

std::size_t Source::brace_end(std::size_t open) {
  if (open + 2 > text_.size()) return kNone;
  if (brace_close_.empty()) brace_close_ = pair_table(text_, U'{', U'}');
  return widen(brace_close_[open + 2]);
}

std::size_t Source::bracket_close(std::size_t from) {
  if (from > text_.size()) return kNone;
  if (bracket_close_.empty()) bracket_close_ = pair_table(text_, U'[', U']');
  return widen(bracket_close_[from]);
}

std::size_t Source::next_bar(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_bar_, from, n, [&] { return next_where(n, [&](std::size_t i) { return text_[i] == U'|'; }); });
}

std::size_t Source::next_space(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_space_, from, n, [&] { return next_where(n, [&](std::size_t i) { return is_white_space(text_[i]); }); });
}

std::size_t Source::next_newline(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_newline_, from, n, [&] { return next_where(n, [&](std::size_t i) { return text_[i] == U'\n'; }); });
}

std::size_t Source::next_url_stop(std::size_t from) {
  const std::size_t n = text_.size();
  return lookup(next_url_stop_, from, n, [&] {
    return next_where(n, [&](std::size_t i) {
      const char32_t c = text_[i];
      return c == U'<' || c == U'>' || c == U'"' || (c == U'\'' && i + 1 < n && text_[i + 1] == U'\'');
    });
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
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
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

Window trimmed(Window w) {
  while (w.begin < w.end && is_white_space(w.at(w.begin))) ++w.begin;
  while (w.end > w.begin && is_white_space(w.at(w.end - 1))) --w.end;
  return w;
}

}  // namespace velto_readers::mediawiki
