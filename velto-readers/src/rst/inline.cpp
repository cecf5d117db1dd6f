// The inline scan: escapes, emphasis, strong emphasis, inline literals,
// footnote and citation references and smart punctuation.  Each failed
// search for a closer is remembered, so no opener rescans the rest of the
// text that an earlier opener already searched in vain.
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/parser.hpp"
#include "velto-readers/src/smart_fold.hpp"

namespace velto_readers::rst {

namespace unicode = velto_ast::unicode;
using namespace inline_helpers;

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

ast::Inlines scan(Parser& parser, std::u32string_view text);

// The first occurrence of a closer at or after a position, with the answer
// of the last search kept: a search from inside the range it covered (from
// its start up to what it found) has the same answer.
class CloserCache {
 public:
  explicit CloserCache(std::u32string_view closer) : closer_(closer) {}

  // The position of the closer, or the text's size when there is none.
  std::size_t find(std::u32string_view text, std::size_t start) {
    if (from_ != kNone && start >= from_ && start <= found_) return found_;
    std::size_t at = start <= text.size() ? text.find(closer_, start) : std::u32string_view::npos;
    from_ = start;
    found_ = at == std::u32string_view::npos ? text.size() : at;
    return found_;
  }

 private:
  std::u32string_view closer_;
  std::size_t from_ = kNone;
  std::size_t found_ = kNone;
};

struct Result {
  ast::Inlines inlines;
  std::size_t end;
};

class Scanner {
 public:
  Scanner(Parser& parser, std::u32string_view text) : p_(parser), c_(text), n_(text.size()) {}

  ast::Inlines run() {
    std::size_t i = 0;
    while (i < n_) {
      const char32_t ch = c_[i];
      if (ch == '\\') {
        if (i + 1 < n_) {
          if (!unicode::is_white_space(c_[i + 1])) unicode::append_utf8(pending_, c_[i + 1]);
          i += 2;
        } else {
          pending_ += '\\';
          i += 1;
        }
        continue;
      }
      if (ch == '*' || ch == '[' || ch == '`') {
        bool footnote = false;
        std::optional<Result> r = ch == '*'   ? emphasis(i)
                                  : ch == '[' ? reference(i, footnote)
                                              : backtick(i);
        if (r) {
          flush();
          if (footnote && !out_.empty() && std::holds_alternative<ast::Space>(out_.back()))
            out_.pop_back();
          for (auto& node : r->inlines) out_.push_back(std::move(node));
          i = r->end;
          continue;
        }
      }
      i = ordinary(i);
    }
    flush();
    return std::move(out_);
  }

 private:
  Char at(std::size_t i) const { return i < n_ ? Char(c_[i]) : std::nullopt; }
  Char before(std::size_t i) const { return i > 0 ? Char(c_[i - 1]) : std::nullopt; }
  bool white(std::size_t i) const { return i >= n_ || unicode::is_white_space(c_[i]); }

  void flush() {
    push_text(out_, pending_);
    pending_.clear();
  }

  // A backslash and the character after it, both kept for `literal_text`.
  std::size_t take_escape(std::u32string& acc, std::size_t j) const {
    acc += c_[j];
    if (j + 1 < n_) acc += c_[j + 1];
    return j + 2;
  }

  std::optional<Result> emphasis(std::size_t i) {
    const Char prev = before(i);
    if (!inline_start_ok(prev) || i + 1 >= n_ || unicode::is_white_space(c_[i + 1])) return {};
    if (c_[i + 1] == '*') return strong(i, prev);
    if (i + 1 >= emph_failed_from_) return {};
    std::u32string acc;
    ast::Inlines content;
    for (std::size_t j = i + 1; j < n_;) {
      if (c_[j] == '\\') {
        j = take_escape(acc, j);
        continue;
      }
      if (c_[j] != '*') {
        acc += c_[j++];
        continue;
      }
      std::size_t k = 0;
      while (j + k < n_ && c_[j + k] == '*') ++k;
      if (j + k == n_ || k == 1 || unicode::is_white_space(c_[j + k])) {
        for (auto& node : literal_text(acc)) content.push_back(std::move(node));
        if (quote_pair(prev, at(j + 1))) return {};
        ast::Inlines one;
        one.push_back(ast::Emph{std::move(content)});
        return Result{std::move(one), j + 1};
      }
      // An inner run of asterisks before a word is dropped.
      for (auto& node : literal_text(acc)) content.push_back(std::move(node));
      acc.clear();
      j += k;
    }
    emph_failed_from_ = i + 1;
    return {};
  }

  std::optional<Result> strong(std::size_t i, Char prev) {
    if (i + 2 >= n_ || unicode::is_white_space(c_[i + 2])) return {};
    if (i + 2 >= strong_failed_from_) return {};
    std::u32string acc;
    for (std::size_t j = i + 2; j < n_;) {
      if (c_[j] == '\\') {
        j = take_escape(acc, j);
      } else if (c_[j] == '*' && j + 1 < n_ && c_[j + 1] == '*') {
        if (quote_pair(prev, at(j + 2))) return {};
        ast::Inlines one;
        one.push_back(ast::Strong{literal_text(acc)});
        return Result{std::move(one), j + 2};
      } else {
        acc += c_[j++];
      }
    }
    strong_failed_from_ = i + 2;
    return {};
  }

  std::optional<Result> reference(std::size_t i, bool& footnote) {
    if (!inline_start_ok(before(i))) return {};
    const std::size_t close = brackets_.find(c_, i + 1);
    if (close >= n_) return {};
    const std::size_t a = close + 1;
    if (a >= n_ || c_[a] != '_' || !inline_end_ok(at(a + 1))) return {};
    const std::u32string_view label = c_.substr(i + 1, close - i - 1);
    const std::string text = to_utf8(label);
    const auto& defs = p_.definitions;
    const definitions::Body* body = nullptr;
    bool digits = true;
    for (char32_t ch : label) digits = digits && ch >= '0' && ch <= '9';
    if (digits || (label.size() > 1 && label[0] == '#')) {
      auto found = defs.footnotes.find(text);
      if (found == defs.footnotes.end()) return {};
      body = &found->second;
    } else if (text == "#") {
      if (p_.auto_footnote_next >= defs.auto_footnotes.size()) return {};
      body = &defs.auto_footnotes[p_.auto_footnote_next++];
    } else if (text == "*") {
      if (p_.symbol_footnote_next >= defs.symbol_footnotes.size()) return {};
      body = &defs.symbol_footnotes[p_.symbol_footnote_next++];
    }
    ast::Inlines one;
    if (body != nullptr) {
      footnote = true;
      one.push_back(ast::Note{p_.nested_blocks(*body)});
    } else {
      ast::Attr attr;
      attr.classes.push_back("citation");
      ast::Inlines shown;
      shown.push_back(ast::Str{"[" + text + "]"});
      one.push_back(ast::Link{std::move(attr), std::move(shown), ast::Target{"#" + text, ""}});
    }
    return Result{std::move(one), a + 1};
  }

  std::optional<Result> backtick(std::size_t i) {
    if (i + 1 >= n_ || c_[i + 1] != '`') return {};  // interpreted text is read as text
    const std::size_t close = literals_.find(c_, i + 2);
    if (close >= n_) return {};
    ast::Inlines one;
    one.push_back(ast::Code{ast::Attr{}, directives::normalize_inline_literal(
                                             to_utf8(c_.substr(i + 2, close - i - 2)))});
    return Result{std::move(one), close + 2};
  }

  // An ordinary character, or smart punctuation; the position after it.
  std::size_t ordinary(std::size_t i) {
    const char32_t ch = c_[i];
    if (p_.extensions.contains(velto_core::Extension::Smart)) {
      if (ch == '"' || ch == '\'') return quote(i);
      if (ch == '-' || ch == '.') {
        std::size_t k = 0;
        while (i + k < n_ && c_[i + k] == ch) ++k;
        pending_ += ch == '-' ? smart_fold::fold_dash_run_greedy(k) : smart_fold::fold_ellipsis_run(k);
        return i + k;
      }
    }
    unicode::append_utf8(pending_, ch);
    return i + 1;
  }

  std::size_t quote(std::size_t i) {
    const char32_t q = c_[i];
    const bool flanking = smart_fold::left_flanking(c_, n_, i);
    if (flanking) {
      if (q == '\'' && i > 0 && unicode::is_alphanumeric(c_[i - 1])) {
        unicode::append_utf8(pending_, 0x2019);
        return i + 1;
      }
      const std::size_t j = closing_quote(i);
      if (j != kNone) {
        ast::Inlines content = nested(c_.substr(i + 1, j - i - 1));
        trim_spaces(content);
        flush();
        auto type = q == '"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote;
        out_.push_back(ast::Quoted{type, std::move(content)});
        return j + 1;
      }
    }
    unicode::append_utf8(pending_, q == '\'' ? 0x2019 : flanking ? 0x201C : 0x201D);
    return i + 1;
  }

  // The closing quote for the one at `i`, or kNone; past the nesting bound a
  // quotation is not opened.
  std::size_t closing_quote(std::size_t i) {
    const char32_t q = c_[i];
    std::size_t& failed = q == '"' ? double_failed_from_ : single_failed_from_;
    if (p_.nesting >= kMaxNesting || i + 1 >= failed) return kNone;
    for (std::size_t j = i + 1; j < n_;) {
      if (c_[j] == '\\') {
        j += 2;
      } else if (c_[j] == q && smart_fold::can_close_quote(c_, n_, j, q)) {
        return j;
      } else {
        ++j;
      }
    }
    failed = i + 1;
    return kNone;
  }

  ast::Inlines nested(std::u32string_view text) {
    ++p_.nesting;
    ast::Inlines content = velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return scan(p_, text); });
    --p_.nesting;
    return content;
  }

  Parser& p_;
  std::u32string_view c_;
  std::size_t n_;
  std::string pending_;
  ast::Inlines out_;
  std::size_t emph_failed_from_ = kNone;
  std::size_t strong_failed_from_ = kNone;
  std::size_t single_failed_from_ = kNone;
  std::size_t double_failed_from_ = kNone;
  CloserCache brackets_{U"]"};
  CloserCache literals_{U"``"};
};

ast::Inlines scan(Parser& parser, std::u32string_view text) { return Scanner(parser, text).run(); }

}  // namespace

ast::Inlines Parser::inlines_no_trim(std::string_view text) {
  const std::u32string chars = to_chars(text);
  return scan(*this, chars);
}

ast::Inlines Parser::inlines(std::string_view text) {
  ast::Inlines out = inlines_no_trim(text);
  trim_spaces(out);
  return out;
}

}  // namespace velto_readers::rst
