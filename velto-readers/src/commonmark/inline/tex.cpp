#include "velto-readers/src/commonmark/inline/tex.hpp"

#include <algorithm>
#include <cstring>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/src/inline_scan.hpp"

namespace velto_readers::commonmark::inline_ {
namespace {

namespace ast = velto_ast::ast;
namespace uni = velto_ast::unicode;

constexpr std::string_view kEndOpen = "\\end{";
constexpr std::size_t npos = std::string_view::npos;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Hashes modulo the Mersenne prime 2^61 - 1.
constexpr std::uint64_t kMod = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kBase = 1000003;

std::uint64_t mul_mod(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  std::uint64_t lo = static_cast<std::uint64_t>(r & kMod);
  std::uint64_t hi = static_cast<std::uint64_t>(r >> 61);
  std::uint64_t s = lo + hi;
  return s >= kMod ? s - kMod : s;
}

std::uint64_t step_hash(std::uint64_t h, char c) {
  return (mul_mod(h, kBase) + static_cast<unsigned char>(c) + 1) % kMod;
}

std::uint64_t pow_mod(std::uint64_t b, std::size_t e) {
  std::uint64_t r = 1;
  for (; e > 0; e >>= 1, b = mul_mod(b, b)) {
    if (e & 1) r = mul_mod(r, b);
  }
  return r;
}

std::uint64_t key_of(std::uint64_t hash, std::size_t length) {
  return hash ^ (static_cast<std::uint64_t>(length) * 0x9e3779b97f4a7c15ULL);
}

std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// The lazily found last `c` of the text.
std::optional<std::size_t> last_of(LazyLast& cache, std::string_view text, char c) {
  if (!cache.known) {
    cache.known = true;
    std::size_t at = text.rfind(c);
    if (at != npos) cache.at = at;
  }
  return cache.at;
}

// Scans the group opened by `open` at `from`, examining at most `limit`
// bytes; the position of its closer, and in `scanned` the bytes examined.
std::optional<std::size_t> balanced_group(std::string_view text, std::size_t from, char open, char close,
                                          std::size_t limit, std::size_t& scanned) {
  std::size_t end = from + std::min(limit, text.size() - from);
  std::size_t depth = 0;
  for (std::size_t q = from; q < end; ++q) {
    if (text[q] == open) {
      ++depth;
    } else if (text[q] == close && --depth == 0) {
      scanned = q + 1 - from;
      return q;
    }
  }
  scanned = end - from;
  return std::nullopt;
}

}  // namespace

MarkerIndex::MarkerIndex(std::string_view text) : text_(text), prefix_(text.size() + 1) {
  for (std::size_t i = 0; i < text.size(); ++i) prefix_[i + 1] = step_hash(prefix_[i], text[i]);
  // The name of "\end{" at p is the group its "{" opens, so one pass that
  // pairs every brace finds every name, however deeply the names nest.
  std::vector<std::size_t> open;
  std::vector<std::pair<std::size_t, std::uint64_t>> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      open.push_back(i);
    } else if (text[i] == '}' && !open.empty()) {
      std::size_t o = open.back();
      open.pop_back();
      if (o >= 4 && text.substr(o - 4, kEndOpen.size()) == kEndOpen) {
        Name n = name(o + 1, i);
        found.emplace_back(o - 4, key_of(n.hash, n.text.size()));
      }
    }
  }
  // Inner groups close first; the lists are kept in text order.
  std::sort(found.begin(), found.end());
  for (const auto& [start, key] : found) starts_[key].push_back(start);
}

std::uint64_t MarkerIndex::hash(std::size_t begin, std::size_t end, std::uint64_t shift) const {
  return (prefix_[end] + kMod - mul_mod(prefix_[begin], shift)) % kMod;
}

MarkerIndex::Name MarkerIndex::name(std::size_t begin, std::size_t end) const {
  std::uint64_t shift = pow_mod(kBase, end - begin);
  return Name{text_.substr(begin, end - begin), hash(begin, end, shift), shift};
}

std::optional<std::size_t> MarkerIndex::last_end(const Name& name) const {
  auto it = starts_.find(key_of(name.hash, name.text.size()));
  if (it == starts_.end()) return std::nullopt;
  // Equal hashes of different names are checked away.
  for (auto s = it->second.rbegin(); s != it->second.rend(); ++s) {
    if (match_environment_marker(text_, *s, "end", name.text)) return *s;
  }
  return std::nullopt;
}

std::optional<std::size_t> MarkerIndex::match(std::size_t pos, std::string_view word, const Name& name) const {
  std::size_t from = pos + 2 + word.size();
  std::size_t to = from + name.text.size();
  if (to >= text_.size() || text_[pos] != '\\' || text_.substr(pos + 1, word.size()) != word ||
      text_[from - 1] != '{' || text_[to] != '}' || hash(from, to, name.shift) != name.hash) {
    return std::nullopt;
  }
  // Only a real match (or a collision) compares the name; its bytes are
  // then passed over.
  return match_environment_marker(text_, pos, word, name.text);
}

std::optional<std::size_t> match_environment_marker(std::string_view text, std::size_t pos,
                                                    std::string_view word, std::string_view name) {
  std::string_view rest = text.substr(std::min(pos, text.size()));
  std::size_t len = 1 + word.size() + 1 + name.size() + 1;
  if (rest.size() < len || rest[0] != '\\' || rest.substr(1, word.size()) != word ||
      rest[1 + word.size()] != '{' || rest.substr(2 + word.size(), name.size()) != name ||
      rest[len - 1] != '}') {
    return std::nullopt;
  }
  return pos + len;
}

bool try_raw_tex_environment(InlineParser& p, std::size_t after) {
  std::string_view text = p.text_;
  InlineParser::Memos& m = p.memos();
  if (after >= text.size() || text[after] != '{' || m.group_budget == 0) return false;
  auto brace = last_of(m.last_brace, text, '}');
  if (!brace || *brace < after) return false;

  std::size_t budget = m.group_budget;
  std::size_t scanned = 0;
  auto close = balanced_group(text, after, '{', '}', budget, scanned);
  m.group_budget = saturating_sub(budget, scanned);
  if (!close || *close + 1 - after >= budget) return false;
  std::size_t group_end = *close + 1;
  if (!m.markers) m.markers.emplace(text);
  const MarkerIndex& index = *m.markers;
  const MarkerIndex::Name name = index.name(after + 1, *close);

  auto known = m.env_ends.find(name.text);
  if (known == m.env_ends.end()) known = m.env_ends.emplace(std::string(name.text), index.last_end(name)).first;
  const std::optional<std::size_t> last_end = known->second;
  if (!last_end || *last_end < group_end) return false;

  // No end marker of this name starts after `last_end`, so the depth cannot
  // reach 0 past it; the scan is charged as if it had gone on to the end.
  std::size_t depth = 1;
  std::size_t q = group_end;
  while (q <= *last_end) {
    const void* hit = std::memchr(text.data() + q, '\\', *last_end + 1 - q);
    if (!hit) break;
    q = static_cast<const char*>(hit) - text.data();
    if (auto e = index.match(q, "begin", name)) {
      ++depth;
      q = *e;
    } else if (auto e2 = index.match(q, "end", name)) {
      q = *e2;
      if (--depth == 0) {
        m.group_budget = saturating_sub(m.group_budget, q - group_end);
        p.push_inline(ast::RawInline{ast::Format{"tex"}, std::string(text.substr(p.pos_, q - p.pos_))});
        p.pos_ = q;
        return true;
      }
    } else {
      ++q;
    }
  }
  m.group_budget = saturating_sub(m.group_budget, text.size() - group_end);
  return false;
}

bool try_raw_tex_command(InlineParser& p) {
  std::string_view text = p.text_;
  std::size_t e = p.pos_ + 1;
  if (e >= text.size() || !is_ascii_letter(text[e])) return false;
  bool letters_only = true;
  while (e < text.size() && (is_ascii_letter(text[e]) || is_ascii_digit(text[e]))) {
    if (is_ascii_digit(text[e])) letters_only = false;
    ++e;
  }
  std::string_view name = text.substr(p.pos_ + 1, e - p.pos_ - 1);
  if (name == "begin" || name == "end") return try_raw_tex_environment(p, e);

  InlineParser::Memos& m = p.memos();
  bool group_read = false;
  while (e < text.size() && (text[e] == '[' || text[e] == '{')) {
    bool bracket = text[e] == '[';
    auto last = bracket ? last_of(m.last_bracket, text, ']') : last_of(m.last_brace, text, '}');
    // A brace group that cannot close abandons the command; a bracket
    // group that cannot merely ends it.
    if (m.group_budget == 0 || !last || e > *last) {
      if (bracket) break;
      return false;
    }
    std::size_t scanned = 0;
    auto close = balanced_group(text, e, bracket ? '[' : '{', bracket ? ']' : '}', npos, scanned);
    m.group_budget = saturating_sub(m.group_budget, scanned);
    if (!close) {
      if (bracket) break;
      return false;
    }
    group_read = true;
    e = *close + 1;
  }
  if (letters_only && !group_read) {
    while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
  }
  p.push_inline(ast::RawInline{ast::Format{"tex"}, std::string(text.substr(p.pos_, e - p.pos_))});
  p.pos_ = e;
  return true;
}

bool try_short_script(InlineParser& p, char marker) {
  std::string_view text = p.text_;
  std::size_t start = p.pos_ + 1;
  // Forward first: it stops at the next marker, and only the last marker of
  // a word gets to the backward look, so a long word costs linear time.
  for (std::size_t q = start; q < text.size();) {
    if (text[q] == marker) return false;
    uni::Decoded d = uni::decode(text, q);
    if (uni::is_white_space(d.code_point)) break;
    q += d.length;
  }
  std::size_t before = 0;
  for (std::size_t q = p.pos_; q > 0;) {
    uni::Decoded d = uni::decode_before(text, q);
    if (uni::is_white_space(d.code_point)) break;
    if (d.code_point == static_cast<unsigned char>(marker)) ++before;
    q -= d.length;
  }
  if (before % 2 == 1) return false;
  std::size_t end = start;
  while (end < text.size()) {
    uni::Decoded d = uni::decode(text, end);
    if (!uni::is_alphanumeric(d.code_point)) break;
    end += d.length;
  }
  if (end == start) return false;
  ast::Inlines run;
  run.emplace_back(ast::Str{std::string(text.substr(start, end - start))});
  if (marker == '^') {
    p.push_inline(ast::Superscript{std::move(run)}, 1);
  } else {
    p.push_inline(ast::Subscript{std::move(run)}, 1);
  }
  p.pos_ = end;
  return true;
}

bool scan_backslash_math(InlineParser& p, std::size_t backslashes) {
  std::string_view text = p.text_;
  std::size_t open = p.pos_ + backslashes;
  if (open >= text.size() || (text[open] != '(' && text[open] != '[')) return false;
  bool display = text[open] == '[';
  std::size_t body = open + 1;
  std::size_t& dead_from = p.memos().math_dead_from[(backslashes - 1) * 2 + (display ? 1 : 0)];
  if (body >= dead_from) return false;
  auto m = velto_readers::inline_scan::scan_backslash_math_bytes(text, p.pos_, backslashes);
  if (!m) {
    // An empty body fails without a search; any other failure means no
    // closer at all from here, and a later body's scan falls into step with
    // this one, so it would fail too.
    std::string closer = std::string(backslashes, '\\') + (display ? ']' : ')');
    if (text.substr(body, closer.size()) != closer) dead_from = body;
    return false;
  }
  p.push_inline(ast::Math{m->display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, std::move(m->text)});
  p.pos_ = m->end;
  return true;
}

}  // namespace velto_readers::commonmark::inline_
