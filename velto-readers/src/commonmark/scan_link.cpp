#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::scan {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skip_ws(std::string_view text, std::size_t p) {
  while (p < text.size() && is_ws(text[p])) ++p;
  return p;
}

constexpr std::size_t npos = std::string_view::npos;

// The characters a bare destination cannot hold: blanks, controls and the
// C1 controls.
bool ends_bare_destination(std::string_view text, std::size_t p) {
  auto c = static_cast<unsigned char>(text[p]);
  if (c <= 0x20 || c == 0x7F) return true;
  if (c == 0xC2 && p + 1 < text.size()) {
    auto n = static_cast<unsigned char>(text[p + 1]);
    return n >= 0x80 && n <= 0x9F;
  }
  return false;
}

// Where the bare destination after each "(" ends, in one pass.  Such a
// destination ends at the ")" that closes its "(" or, when none does before
// the next blank, at that blank, balanced only if its "(" is the last one
// left open there.  The pass steps over escapes as every scan does, so a
// scan from just after a "(" the pass met keeps in step with it.
std::vector<std::pair<std::size_t, std::size_t>> bare_destination_ends(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  std::vector<std::size_t> open;
  auto stop_at = [&](std::size_t p) {
    if (!open.empty()) ends[open.back()].second = p;
    open.clear();
  };
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (ends_bare_destination(text, p)) {
      stop_at(p);
    } else if (text[p] == '\\' && p + 1 < text.size() && is_ascii_punctuation(text[p + 1])) {
      ++p;
    } else if (text[p] == '(') {
      open.push_back(ends.size());
      ends.emplace_back(p, npos);
    } else if (text[p] == ')' && !open.empty()) {
      ends[open.back()].second = p;
      open.pop_back();
    }
  }
  stop_at(text.size());
  return ends;
}

std::size_t title_kind(char opener) { return opener == '"' ? 0 : opener == '\'' ? 1 : 2; }

// A title scan of a link target.  Its opener follows a blank or ">", so it
// starts a character in any earlier scan, which therefore meets the same
// closer unless it stopped before this opener.
// In CommonMark mode a scan in parentheses ends at the next "(" or ")", so
// the scans of its openers (each a "(") never overlap and need no memo.
std::optional<Scanned> scan_link_title(std::string_view text, std::size_t pos, LinkScanMemo* memo,
                                       bool commonmark) {
  if (!memo || (commonmark && text[pos] == '(')) return scan_title(text, pos, commonmark);
  std::size_t k = title_kind(text[pos]);
  std::size_t& from = memo->title_from[k];
  std::size_t& closer = memo->title_closer[k];
  if (from != npos && pos > from && pos < closer) {
    if (closer == npos) return std::nullopt;
    return Scanned{text.substr(pos + 1, closer - pos - 1), closer + 1};
  }
  auto t = scan_title(text, pos);
  from = pos;
  closer = t ? t->end - 1 : npos;
  return t;
}

}  // namespace

std::optional<std::size_t> indexed_end(const std::vector<std::pair<std::size_t, std::size_t>>& index,
                                       std::size_t pos) {
  auto it = std::lower_bound(index.begin(), index.end(), std::pair{pos, std::size_t{0}});
  if (it == index.end() || it->first != pos) return std::nullopt;
  return it->second;
}

std::optional<char32_t> char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) return std::nullopt;
  return velto_ast::unicode::decode(text, pos).code_point;
}

std::optional<std::pair<std::string, std::size_t>> scan_following_label(std::string_view text,
                                                                        std::size_t pos) {
  if (pos >= text.size() || text[pos] != '[') return std::nullopt;
  for (std::size_t p = pos + 1; p < text.size(); ++p) {
    char c = text[p];
    if (c == '\\' && p + 1 < text.size() && is_ascii_punctuation(text[p + 1])) {
      ++p;
    } else if (c == '[') {
      return std::nullopt;
    } else if (c == ']') {
      return std::pair{std::string(text.substr(pos + 1, p - pos - 1)), p + 1};
    }
  }
  return std::nullopt;
}

std::optional<InlineTarget> scan_inline_target(std::string_view text, std::size_t pos, LinkScanMemo* memo,
                                               bool commonmark) {
  if (pos >= text.size() || text[pos] != '(') return std::nullopt;
  std::size_t p = skip_ws(text, pos + 1);
  // Only a bare destination right after the "(" can be overlapped by the
  // scans of later openers; one after blanks ends at the next blank.
  const bool bare = p == pos + 1 && (p >= text.size() || text[p] != '<');
  std::optional<Scanned> dest;
  std::optional<std::size_t> indexed;
  if (bare && memo && memo->destinations) indexed = indexed_end(*memo->destinations, pos);
  if (indexed) {
    if (*indexed != npos) dest = Scanned{text.substr(p, *indexed - p), *indexed};
  } else {
    dest = scan_destination(text, p);
    if (!dest && bare && memo && !memo->destinations) memo->destinations = bare_destination_ends(text);
  }
  if (!dest) return std::nullopt;
  p = skip_ws(text, dest->end);
  std::string_view title;
  if (p < text.size() && (text[p] == '"' || text[p] == '\'' || text[p] == '(')) {
    auto t = scan_link_title(text, p, memo, commonmark);
    if (!t) return std::nullopt;
    title = t->text;
    p = skip_ws(text, t->end);
  }
  if (p >= text.size() || text[p] != ')') return std::nullopt;
  return InlineTarget{{unescape_string(dest->text), unescape_string(title)}, p + 1};
}

}  // namespace velto_readers::commonmark::scan
