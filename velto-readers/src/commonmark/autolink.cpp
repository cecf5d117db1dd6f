#include "velto-readers/src/commonmark/autolink.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/inline.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"
#include "velto-readers/src/uri_escape.hpp"

namespace velto_readers::commonmark::autolink {
namespace {

namespace ast = velto_ast::ast;
namespace uni = velto_ast::unicode;

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool local_char(char c) { return ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_'; }
bool domain_char(char c) { return ascii_alnum(c) || c == '-' || c == '.' || c == '_'; }

enum class Form { Scheme, Www, Email };

struct Candidate {
  std::size_t start = 0;
  std::size_t end = 0;
  Form form = Form::Scheme;
};

void push_text(std::string_view text, std::size_t from, std::size_t to, ast::Inlines& out) {
  if (to > from) out.emplace_back(ast::Str{std::string(text.substr(from, to - from))});
}

// The host is checked before the candidate's end is looked for: the label
// reading stops at every character that ends a candidate, so the answer is
// the same, and a text of many hostless schemes is not rescanned to its end
// from each of them.
// A "www." address opens a text, or follows white space or one of "*",
// "_", "~" and "(" (what an emphasis or a parenthesis leaves before it);
// after any other character (":www."), or after a character reference, it
// is text.  A URL with its scheme needs only no letter or digit before it,
// and a letter a reference made does not count.
bool opens_address(std::string_view text, std::size_t p, bool after_reference) {
  if (p == 0) return true;
  if (after_reference) return false;
  switch (text[p - 1]) {
    case ' ': case '\t': case '\n': case '\r': case '*': case '_': case '~': case '(':
      return true;
    default:
      return false;
  }
}

// What the pieces of a joined word (see `Pass`) tell about a prefix at `p`.
struct Typed {
  // A piece starts at `p`: a character reference ends there.
  bool after_reference = false;
  // A piece starts inside the prefix: an escape or a reference stands in it.
  bool inside = false;
};

// In CommonMark mode an underscore in either of the last two labels of a
// host makes it none.  The host, from `h`, runs over letters, digits, "-",
// "_" and "."; where it would reach the end of the whole text
// (`text_ends`), the text's last character is not looked at, so a "_" or
// "." that ends the text ends the host before it.  What a run of host
// characters holds is kept in `memo`, so that the many hosts one long run
// may start ("_www.a_www.a_...") are read at the cost of one.
bool underscore_in_last_labels(std::string_view text, std::size_t h, bool text_ends, HostMemo& memo) {
  if (memo.data != text.data() || memo.size != text.size() || memo.text_ends != text_ends ||
      h < memo.from || h >= memo.end) {
    std::size_t i = h;
    while (i < text.size()) {
      uni::Decoded d = uni::decode(text, i);
      if (d.code_point != '-' && d.code_point != '_' && d.code_point != '.' &&
          !uni::is_alphanumeric(d.code_point))
        break;
      i += d.length;
    }
    memo = HostMemo{text.data(), text.size(), text_ends, h, std::max(i, h + 1), 0, std::string_view::npos, false};
    memo.checked = text_ends && i == text.size() && i > h ? i - 1 : i;
    const std::string_view run = text.substr(h, memo.checked - h);
    const std::size_t last = run.rfind('.');
    const std::size_t second = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                          : run.rfind('.', last - 1);
    if (second != std::string_view::npos) {
      memo.second_dot = h + second;
      memo.underscore = run.find('_', second) != std::string_view::npos;
    }
  }
  // A host starting within the run's last two labels is read whole: at most
  // two hosts with a "www." start there, and one after a scheme.
  if (memo.second_dot == std::string_view::npos || h > memo.second_dot)
    return h < memo.checked && text.substr(h, memo.checked - h).find('_') != std::string_view::npos;
  return memo.underscore;
}

bool opens_host(std::string_view text, std::size_t h) {
  return h < text.size() && uni::is_alphanumeric(uni::decode(text, h).code_point);
}

// `typed(p, n)` tells about the `n` bytes of a prefix from `p`: a scheme with
// its "://", or a "www.", must be typed.  `text_ends`: the end of `text` is
// the end of the whole text the URL stands in.
template <class Pieces>
std::optional<Candidate> url_at(std::string_view text, std::size_t p, bool greedy, bool text_ends,
                                Pieces&& typed, HostMemo& memo) {
  std::string_view rest = text.substr(p);
  for (std::string_view scheme : {"https://", "http://", "ftp://"}) {
    if (!rest.starts_with(scheme)) continue;
    std::size_t h = p + scheme.size();
    Typed t = typed(p, scheme.size());
    // In CommonMark mode a host opens with a letter or digit; its labels
    // may be empty or end in "-" or "_", and one label ("localhost") will
    // do, so long as no "_" stands in the last two.
    if (t.inside || (alnum_before(text, p) && !t.after_reference) ||
        (greedy ? !valid_host(text.substr(h), 2)
                : !opens_host(text, h) || underscore_in_last_labels(text, h, text_ends, memo)))
      return std::nullopt;
    std::size_t e = forward_scan(text, p, greedy);
    if (e < h) return std::nullopt;
    std::size_t trimmed = trim_trailing(text, p, h, e, greedy);
    if (trimmed <= h) return std::nullopt;
    return Candidate{p, trimmed, Form::Scheme};
  }
  if (greedy || !rest.starts_with("www.")) return std::nullopt;
  Typed t = typed(p, 4);
  // Past "www." any host will do (labels may be empty, "www.-" is one),
  // so long as no "_" stands in its last two labels.
  if (!t.inside && opens_address(text, p, t.after_reference) &&
      !underscore_in_last_labels(text, p + 4, text_ends, memo)) {
    std::size_t trimmed = trim_trailing(text, p, p + 4, forward_scan(text, p, greedy), greedy);
    if (trimmed > p + 4) return Candidate{p, trimmed, Form::Www};
  }
  return std::nullopt;
}

std::optional<Candidate> email_at(std::string_view text, std::size_t at, std::size_t consumed, bool greedy) {
  std::size_t start = at;
  while (start > consumed && local_char(text[start - 1])) --start;
  if (start == at) return std::nullopt;
  std::size_t end = at + 1;
  while (end < text.size() && domain_char(text[end])) ++end;
  while (end > at + 1 && text[end - 1] == '.') --end;
  if (end == at + 1 || !ascii_alnum(text[end - 1])) return std::nullopt;
  std::string_view domain = text.substr(at + 1, end - at - 1);
  if (!greedy && domain.find('.') == std::string_view::npos) return std::nullopt;
  if (domain.find("..") != std::string_view::npos) return std::nullopt;
  return Candidate{start, end, Form::Email};
}

ast::Inline make_link(std::string_view written, const Candidate& c, bool greedy) {
  std::string url = c.form == Form::Email ? "mailto:" : c.form == Form::Www ? "http://" : "";
  url += written;
  ast::Attr attr;
  if (greedy) {
    attr.classes.emplace_back(c.form == Form::Email ? "email" : "uri");
    url = uri_escape::escape_uri(url, uri_escape::WhiteSpace::Ascii);
  }
  ast::Inlines content;
  content.emplace_back(ast::Str{std::string(written)});
  return ast::Link{std::move(attr), std::move(content), ast::Target{std::move(url), {}}};
}

// `starts` holds, sorted, the places in `text` where a piece after the
// first starts: at a run of escaped characters, at a character reference
// and right after one.  Past a URL's prefix, and anywhere in an e-mail
// address, escaped and referenced characters count as typed ones.
// `text_ends`: `text` ends the whole text.
void split_str(std::string_view text, bool greedy, bool text_ends, std::span<const std::size_t> starts,
               ast::Inlines& out) {
  std::size_t consumed = 0;
  std::size_t p = 0;
  std::size_t next = 0;
  HostMemo memo;
  // A prefix opens with a letter, which is never escaped, and a reference
  // ends its piece, so a piece that reaches into a prefix starts inside it.
  auto typed = [&](std::size_t from, std::size_t n) {
    while (next < starts.size() && starts[next] < from) ++next;
    Typed t;
    std::size_t k = next;
    if (k < starts.size() && starts[k] == from) {
      t.after_reference = true;
      ++k;
    }
    t.inside = k < starts.size() && starts[k] < from + n;
    return t;
  };
  while (p < text.size()) {
    char c = text[p];
    std::optional<Candidate> found;
    if (c == 'h' || c == 'f' || c == 'w') found = url_at(text, p, greedy, text_ends, typed, memo);
    else if (c == '@') found = email_at(text, p, consumed, greedy);
    if (!found) {
      p += uni::decode(text, p).length;
      continue;
    }
    push_text(text, consumed, found->start, out);
    out.push_back(make_link(text.substr(found->start, found->end - found->start), *found, greedy));
    consumed = p = found->end;
  }
  push_text(text, consumed, text.size(), out);
}

bool may_hold_candidate(std::string_view text) {
  // Every candidate holds one of these; most words hold none.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c == ':' || c == '@' || c == '.'; }))
    return false;
  return text.find("://") != std::string_view::npos || text.find('@') != std::string_view::npos ||
         text.find("www.") != std::string_view::npos;
}

// Link text, citations and notes are not searched.
ast::Inlines* searched_content(ast::Inline& in) {
  if (std::holds_alternative<ast::Link>(in) || std::holds_alternative<ast::Cite>(in)) return nullptr;
  return inline_::inline_content(in);
}

const ast::Str* word(const ast::Inline& in) {
  const auto* s = std::get_if<ast::Str>(&in);
  return s && !s->text.empty() ? s : nullptr;
}

struct Pass {
  bool greedy = false;
  // The lists may hold words cut in pieces at escaped characters and
  // character references (see `inline_::push_escaped` and
  // `inline_::push_reference`): pieces side by side are joined again, link
  // text and citations included.
  bool pieces = false;
  std::uint32_t max = 0;
  std::uint32_t deepest = 0;
  // The joined text of a word in pieces, and where each piece after the
  // first began.
  std::string joined;
  std::vector<std::size_t> starts;

  void walk(ast::Inlines& inlines, std::uint32_t above, bool searched);
  inline void descend(ast::Inline& in, std::uint32_t above, bool searched);
};

inline void Pass::descend(ast::Inline& in, std::uint32_t above, bool searched) {
  // Words and spaces, most of a text, hold nothing.
  if (std::holds_alternative<ast::Str>(in) || std::holds_alternative<ast::Space>(in)) return;
  // The inline parser bounds how deeply these nest.
  if (ast::Inlines* content = searched_content(in)) {
    walk(*content, above + 1, searched);
  } else if (pieces) {
    if (ast::Inlines* content = inline_::inline_content(in)) walk(*content, above + 1, false);
  }
}

// `above` counts the elements enclosing `inlines`; a link is built only
// where it stays within `max` of them, and only where `searched`.
void Pass::walk(ast::Inlines& inlines, std::uint32_t above, bool searched) {
  const bool search = searched && above < max;
  // Most lists hold no candidate and no pieces; they are searched in place
  // rather than rebuilt.
  bool rebuild = search && std::any_of(inlines.begin(), inlines.end(), [](const ast::Inline& in) {
    const auto* s = std::get_if<ast::Str>(&in);
    return s && may_hold_candidate(s->text);
  });
  for (std::size_t i = 1; pieces && !rebuild && i < inlines.size(); ++i)
    rebuild = word(inlines[i - 1]) && word(inlines[i]);
  if (!rebuild) {
    for (ast::Inline& in : inlines) descend(in, above, searched);
    return;
  }
  ast::Inlines out;
  out.reserve(inlines.size());
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    ast::Inline& in = inlines[i];
    const ast::Str* s = word(in);
    if (!s) {
      descend(in, above, searched);
      out.push_back(std::move(in));
      continue;
    }
    std::string_view text = s->text;
    starts.clear();
    if (pieces && i + 1 < inlines.size() && word(inlines[i + 1])) {
      joined.assign(text);
      while (i + 1 < inlines.size() && word(inlines[i + 1])) {
        starts.push_back(joined.size());
        joined += std::get<ast::Str>(inlines[++i]).text;
      }
      text = joined;
    }
    if (!search || !may_hold_candidate(text)) {
      if (starts.empty()) {
        out.push_back(std::move(in));
      } else {
        out.emplace_back(ast::Str{std::string(text)});
      }
      continue;
    }
    std::size_t before = out.size();
    // A word last in the outermost list ends the text.
    split_str(text, greedy, above == 0 && i + 1 == inlines.size(), starts, out);
    if (out.size() != before + 1 || !std::holds_alternative<ast::Str>(out.back())) {
      deepest = std::max(deepest, above + 1);
    }
  }
  inlines = std::move(out);
}

}  // namespace

std::uint32_t autolink_inlines(ast::Inlines& inlines, bool greedy, bool pieces,
                               std::uint32_t max_depth) {
  Pass pass{greedy, pieces, max_depth};
  pass.walk(inlines, 0, true);
  return pass.deepest;
}

std::size_t url_end_at(std::string_view text, std::size_t p, HostMemo& memo) {
  auto as_written = [](std::size_t, std::size_t) { return Typed{}; };
  auto found = url_at(text, p, false, true, as_written, memo);
  return found ? found->end : 0;
}

std::size_t forward_scan(std::string_view text, std::size_t pos, bool greedy) {
  std::size_t depth = 0;
  std::size_t i = pos;
  while (i < text.size()) {
    uni::Decoded d = uni::decode(text, i);
    char32_t c = d.code_point;
    if (c == '<' || uni::is_white_space(c)) break;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0 && greedy) break;
      if (depth != 0) --depth;
    } else if (c == ']' && depth == 0) {
      break;
    }
    i += d.length;
  }
  return i;
}

std::size_t trim_trailing(std::string_view text, std::size_t start, std::size_t lower, std::size_t end,
                          bool greedy) {
  static constexpr std::string_view kDropped = "!\"'*,.:?_~";
  std::size_t opening = 0, closing = 0;
  if (!greedy) {
    opening = static_cast<std::size_t>(std::count(text.begin() + start, text.begin() + end, '('));
    closing = static_cast<std::size_t>(std::count(text.begin() + start, text.begin() + end, ')'));
  }
  while (end > lower) {
    char c = text[end - 1];
    if (c == ')' && closing > opening) {
      --closing;
      --end;
      continue;
    }
    if (kDropped.find(c) != std::string_view::npos) {
      --end;
      continue;
    }
    if (c != ';') break;
    std::size_t semi = end - 1;
    std::size_t run = semi;
    while (run > lower && (text[run - 1] == '#' || ascii_alnum(text[run - 1]))) --run;
    end = run > lower && text[run - 1] == '&' ? run - 1 : semi;
  }
  return end;
}

bool valid_host(std::string_view text, int wanted) {
  int labels = 0;
  std::size_t i = 0;
  while (labels < wanted) {
    std::size_t start = i;
    while (i < text.size()) {
      uni::Decoded d = uni::decode(text, i);
      if (d.code_point != '-' && d.code_point != '_' && !uni::is_alphanumeric(d.code_point)) break;
      i += d.length;
    }
    if (i == start || text[i - 1] == '-' || text[i - 1] == '_') break;
    ++labels;
    if (i >= text.size() || text[i] != '.') break;
    ++i;
  }
  return labels >= wanted;
}

bool alnum_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return false;
  return uni::is_alphanumeric(uni::decode_before(text, pos).code_point);
}

}  // namespace velto_readers::commonmark::autolink
