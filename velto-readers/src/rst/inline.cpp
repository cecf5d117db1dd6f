// The inline scan: escapes, emphasis, strong emphasis, inline literals,
// footnote and citation references and smart punctuation.  Each failed
// search for a closer is remembered, so no opener rescans the rest of the
// text that an earlier opener already searched in vain.
#include <algorithm>
#include <limits>
#include <set>

#include "velto-ast/src/plain.hpp"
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

// A simple reference name as footnote and citation labels need it: words
// of letters and digits joined by single "-", ".", "_", "+" or ":".
bool simple_name(std::u32string_view name) {
  bool after_word = false;
  for (char32_t c : name) {
    if (unicode::is_alphanumeric(c)) {
      after_word = true;
    } else if (after_word && std::u32string_view(U"-._+:").find(c) != std::u32string_view::npos) {
      after_word = false;
    } else {
      return false;
    }
  }
  return after_word;
}

// The first occurrence of a closer at or after a position, with the answer
// of the last search kept: a search from inside the range it covered (from
// its start up to what it found) has the same answer.  An escapable closer
// written after a backslash ("\`") closes nothing.
class CloserCache {
 public:
  // With `bounded`, a closer counts only after a character other than
  // white space and before one an end-string may precede, as for inline
  // literals, whose text is never searched for escapes.
  explicit CloserCache(std::u32string_view closer, bool escapable = false, bool bounded = false)
      : closer_(closer), escapable_(escapable), bounded_(bounded) {}

  // The position of the closer, or the text's size when there is none.
  std::size_t find(std::u32string_view text, std::size_t start) {
    if (from_ != kNone && start >= from_ && start <= found_) return found_;
    std::size_t at = start <= text.size() ? text.find(closer_, start) : std::u32string_view::npos;
    while (at != std::u32string_view::npos &&
           ((escapable_ && escaped(text, start, at)) || (bounded_ && !bounds_ok(text, at)))) {
      at = text.find(closer_, at + 1);
    }
    from_ = start;
    found_ = at == std::u32string_view::npos ? text.size() : at;
    return found_;
  }

 private:
  // Whether an odd run of backslashes, all after `start`, comes right
  // before `at`.
  static bool escaped(std::u32string_view text, std::size_t start, std::size_t at) {
    std::size_t k = at;
    while (k > start && text[k - 1] == '\\') --k;
    return (at - k) % 2 == 1;
  }

  bool bounds_ok(std::u32string_view text, std::size_t at) const {
    const std::size_t after = at + closer_.size();
    return at > 0 && !unicode::is_white_space(text[at - 1]) &&
           inline_end_ok(after < text.size() ? Char(text[after]) : Char());
  }

  std::u32string_view closer_;
  bool escapable_;
  bool bounded_;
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
          // Escaped white space at the end of the text: the line end.
          i += 1;
        }
        continue;
      }
      if (ch == '_') {
        if (auto r = underscore(i)) {
          flush();
          for (auto& node : r->inlines) out_.push_back(std::move(node));
          i = r->end;
          continue;
        }
      }
      if (ch == '*' || ch == '[' || ch == '`' || ch == '|' || ch == ':') {
        bool footnote = false;
        std::optional<Result> r = ch == '*'   ? emphasis(i)
                                  : ch == '[' ? reference(i, footnote)
                                  : ch == '|' ? substitution(i)
                                  : ch == ':' ? role_prefix(i)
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
    if (quote_pair(prev, at(i + 1))) return {};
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
    if (i + 2 >= n_ || unicode::is_white_space(c_[i + 2]) || quote_pair(prev, at(i + 2))) return {};
    if (i + 2 >= strong_failed_from_) return {};
    std::u32string acc;
    for (std::size_t j = i + 2; j < n_;) {
      if (c_[j] == '\\') {
        j = take_escape(acc, j);
      } else if (c_[j] == '*' && j + 1 < n_ && c_[j + 1] == '*') {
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
    // Any other text in brackets is no reference: "[ [1]_" is a bracket
    // and a footnote reference.
    if (label.empty() || (label != U"#" && label != U"*" && !simple_name(label[0] == '#' ? label.substr(1) : label)))
      return {};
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
      auto& open = p_.open_footnotes;
      const auto cycle = std::find_if(open.begin(), open.end(), [&](const auto& o) { return o.body == body; });
      footnote = true;
      if (cycle != open.end()) {
        // A footnote referred to from inside its own body, directly or
        // through others, is not expanded again: the reference is a link
        // to the note being made, shown by the note's number.
        const std::string number = std::to_string(cycle->number);
        ast::Inlines shown;
        shown.push_back(ast::Str{"[" + number + "]"});
        one.push_back(ast::Link{ast::Attr{}, std::move(shown), ast::Target{"#fn" + number, ""}});
        return Result{std::move(one), a + 1};
      }
      // Every expansion is charged to the document's expansion budget.
      if (!p_.charge_expansion(body_size(*body))) return {};
      open.push_back({body, ++p_.shared.notes});
      one.push_back(ast::Note{p_.nested_blocks(*body)});
      open.pop_back();
    } else {
      ast::Attr attr;
      attr.classes.push_back("citation");
      ast::Inlines shown;
      shown.push_back(ast::Str{"[" + text + "]"});
      one.push_back(ast::Link{std::move(attr), std::move(shown), ast::Target{"#" + text, ""}});
    }
    return Result{std::move(one), a + 1};
  }

  // ":role:`text`".
  std::optional<Result> role_prefix(std::size_t i) {
    if (!inline_start_ok(before(i))) return {};
    const auto role = parse_role(c_, i);
    if (!role || role->end >= n_ || c_[role->end] != '`') return {};
    const std::size_t close = backticks_.find(c_, role->end + 1);
    // Interpreted text is never empty.
    if (close >= n_ || close == role->end + 1) return {};
    return Result{apply_role(to_utf8(role->name), c_.substr(role->end + 1, close - role->end - 1)), close + 1};
  }

  // Interpreted text with its role written after it or the default role,
  // or a phrase reference.
  std::optional<Result> interpreted(std::size_t i) {
    const Char prev = before(i);
    if (!inline_start_ok(prev) || quote_pair(prev, at(i + 1))) return {};
    const std::size_t close = backticks_.find(c_, i + 1);
    if (close >= n_) return {};
    const std::size_t a = close + 1;
    const std::u32string_view text = c_.substr(i + 1, close - i - 1);
    if (a == n_) return Result{apply_role(p_.default_role, text), a};
    if (c_[a] == ':') {
      if (const auto role = parse_role(c_, a)) {
        return Result{apply_role(to_utf8(role->name), text), role->end};
      }
    }
    if (c_[a] == '_') return phrase_reference(i);
    return Result{apply_role(p_.default_role, text), a};
  }

  // The inline a role makes of its text, custom roles resolved through
  // their bases.  The classes collected are charged to the expansion
  // budget; once it is spent, resolution stops as at a cycle.
  ast::Inlines apply_role(const std::string& name, std::u32string_view text) {
    std::set<std::string, std::less<>> visited;
    std::vector<std::string> classes;
    std::optional<std::string> format;
    std::optional<std::string> language;
    std::string current = name;
    std::string final_name;
    while (true) {
      if (!visited.insert(current).second) break;
      const auto found = p_.roles.find(current);
      if (found == p_.roles.end()) {
        final_name = current;
        break;
      }
      const definitions::RoleDef& role = found->second;
      std::size_t bytes = role.classes.empty() ? current.size() : 0;
      for (const auto& c : role.classes) bytes += c.size();
      if (!p_.charge_expansion(bytes)) break;
      if (role.classes.empty()) {
        classes.push_back(current);
      } else {
        classes.insert(classes.end(), role.classes.begin(), role.classes.end());
      }
      if (!format && role.format) format = role.format;
      if (!language && role.language) language = role.language;
      if (!role.base) break;
      current = *role.base;
    }
    ast::Inlines one;
    auto span = [&](std::vector<std::string> with) {
      ast::Attr attr;
      attr.classes = std::move(with);
      one.push_back(ast::Span{std::move(attr), nested(text)});
    };
    const std::string t = to_utf8(text);
    if (final_name.empty()) {
      span(std::move(classes));
    } else if (final_name == "t" || final_name == "title" || final_name == "title-reference") {
      classes.push_back("title-ref");
      span(std::move(classes));
    } else if (final_name == "emphasis") {
      one.push_back(ast::Emph{nested(text)});
    } else if (final_name == "strong") {
      one.push_back(ast::Strong{nested(text)});
    } else if (final_name == "sub" || final_name == "subscript") {
      one.push_back(ast::Subscript{nested(text)});
    } else if (final_name == "sup" || final_name == "superscript") {
      one.push_back(ast::Superscript{nested(text)});
    } else if (final_name == "literal" || final_name == "code") {
      ast::Attr attr;
      attr.classes = std::move(classes);
      if (language) attr.classes.push_back(*language);
      // Backslash escapes hold in the role's text ("\`" is a backquote);
      // an escaped blank is nothing.
      std::string literal;
      for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\' && k + 1 < text.size()) {
          ++k;
          if (!unicode::is_white_space(text[k])) unicode::append_utf8(literal, text[k]);
        } else {
          unicode::append_utf8(literal, text[k]);
        }
      }
      one.push_back(ast::Code{std::move(attr), std::move(literal)});
    } else if (final_name == "math") {
      one.push_back(ast::Math{ast::MathType::InlineMath, t});
    } else if (final_name == "raw") {
      one.push_back(ast::RawInline{ast::Format{format.value_or("")}, t});
    } else {
      ast::Attr attr;
      attr.classes.push_back("interpreted-text");
      attr.attributes.emplace_back("role", final_name);
      one.push_back(ast::Code{std::move(attr), t});
    }
    return one;
  }

  std::optional<Result> backtick(std::size_t i) {
    if (i + 1 >= n_ || c_[i + 1] != '`') return interpreted(i);
    // Inside a word "``" starts no literal: both backquotes are text.
    if (!inline_start_ok(before(i))) {
      pending_ += "``";
      return Result{{}, i + 2};
    }
    if (quote_pair(before(i), at(i + 2))) return {};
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
    if (const Char prev = before(i); !prev || unicode::is_white_space(*prev) || *prev == '(' || *prev == '[' ||
                                     *prev == '{') {
      if (auto r = autolink(i)) {
        flush();
        out_.push_back(std::move(r->inlines.front()));
        return r->end;
      }
    }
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

  static std::size_t body_size(const definitions::Body& body) {
    std::size_t size = 0;
    for (auto line : body) size += line.size() + 1;
    return size;
  }

  static ast::Inlines one_link(ast::Inlines content, std::string url) {
    ast::Inlines one;
    one.push_back(ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(url), ""}});
    return one;
  }

  // At "_": an inline internal target, else a simple reference.
  std::optional<Result> underscore(std::size_t i) {
    if (i + 1 < n_ && c_[i + 1] == '`' && inline_start_ok(before(i))) {
      const std::size_t close = backticks_.find(c_, i + 2);
      if (close < n_) {
        const std::u32string_view text = c_.substr(i + 2, close - i - 2);
        if (!trim_chars(text).empty()) {
          ast::Inlines content = nested(text);
          trim_spaces(content);
          ast::Attr attr;
          const std::string plain = ast::to_plain_text(content);
          attr.identifier = ast::slug(plain);
          // A reference to the target's name leads to it, unless a target
          // definition already claimed the name.
          if (!attr.identifier.empty()) p_.targets.try_emplace(ast::normalize_name(plain), "#" + attr.identifier);
          ast::Inlines one;
          one.push_back(ast::Span{std::move(attr), std::move(content)});
          return Result{std::move(one), close + 1};
        }
      }
    }
    const bool anonymous = i + 1 < n_ && c_[i + 1] == '_';
    const std::size_t e = i + (anonymous ? 2 : 1);
    if (!inline_end_ok(at(e))) return {};
    auto name = trailing_reference_name(pending_);
    if (!name || !inline_start_ok(name->before)) return {};
    std::string shown = pending_.substr(name->start);
    pending_.resize(name->start);
    std::string url = anonymous ? p_.next_anonymous() : defer_reference(shown);
    ast::Inlines content;
    content.push_back(ast::Str{std::move(shown)});
    return Result{one_link(std::move(content), std::move(url)), e};
  }

  // "`text`_" and "`text <uri>`__"; other interpreted text stays text.
  std::optional<Result> phrase_reference(std::size_t i) {
    const Char prev = before(i);
    if (!inline_start_ok(prev)) return {};
    const std::size_t close = backticks_.find(c_, i + 1);
    const std::size_t a = close + 1;
    if (close >= n_ || a >= n_ || c_[a] != '_') return {};
    const bool anonymous = a + 1 < n_ && c_[a + 1] == '_';
    const std::size_t e = a + (anonymous ? 2 : 1);
    if (quote_pair(prev, at(i + 1))) return {};
    auto [text, uri] = split_embedded_uri(c_.substr(i + 1, close - i - 1));
    const bool no_text = trim_chars(text).empty();
    const std::u32string_view source = no_text ? (uri ? *uri : std::u32string_view()) : text;
    std::string url;
    if (uri) {
      const std::string written = to_utf8(*uri);
      auto referent = indirect_referent(written);
      url = referent ? defer_reference(*referent) : written;
    } else {
      url = anonymous ? p_.next_anonymous() : defer_reference(unescaped(text));
    }
    if (!anonymous && !no_text && !url.starts_with(kPlaceholder))
      p_.targets[ast::normalize_name(unescaped(text))] = url;
    // Without text of its own the link shows its URI as written, not
    // parsed again (which would make a link inside the link).
    ast::Inlines content;
    if (no_text) {
      push_text(content, to_utf8(source));
    } else {
      content = nested(source);
    }
    trim_spaces(content);
    return Result{one_link(std::move(content), std::move(url)), e};
  }

  std::optional<Result> substitution(std::size_t i) {
    if (i + 1 < n_ && unicode::is_white_space(c_[i + 1])) return {};
    const std::size_t close = bars_.find(c_, i + 1);
    if (close >= n_) return {};
    const std::size_t a = close + 1;
    const bool link = a < n_ && c_[a] == '_';
    const std::size_t end = link ? a + 1 : a;
    const std::string name = to_utf8(c_.substr(i + 1, close - i - 1));
    const std::string key = ast::normalize_name(name);
    auto& stack = p_.substitution_stack;
    const auto& subs = p_.definitions.substitutions;
    auto found = subs.find(key);
    if (found == subs.end() || std::find(stack.begin(), stack.end(), key) != stack.end() ||
        p_.nesting >= kMaxNesting || !p_.charge_expansion(found->second.size)) {
      // The marker link names the substitution that could not be expanded.
      ast::Inlines shown;
      push_text(shown, "|" + name + "|");
      return Result{one_link(std::move(shown), "##SUBST##|" + name + "|"), end};
    }
    ast::Inlines element;
    if (const auto& image = found->second.image) {
      element.push_back(ast::Image{image->attr, image->alt, ast::Target{image->destination, ""}});
      if (link) return Result{one_link(std::move(element), defer_reference(name)), end};
      if (image->target) {
        ast::Inlines linked;
        linked.push_back(ast::Link{ast::Attr{}, std::move(element), ast::Target{*image->target, ""}});
        return Result{std::move(linked), end};
      }
      return Result{std::move(element), end};
    }
    stack.push_back(key);
    const std::u32string text = to_chars(found->second.text);
    ast::Inlines content = nested(text);
    stack.pop_back();
    trim_spaces(content);
    if (content.size() == 1) {
      element = std::move(content);
    } else {
      element.push_back(ast::Span{ast::Attr{}, std::move(content)});
    }
    if (link) return Result{one_link(std::move(element), defer_reference(name)), end};
    return Result{std::move(element), end};
  }

  // A standalone URI of a registered scheme, or an e-mail address.
  std::optional<Result> autolink(std::size_t i) {
    if (auto uri = standalone_uri(c_, i)) {
      const std::string text = to_utf8(c_.substr(i, *uri - i));
      ast::Inlines shown;
      shown.push_back(ast::Str{text});
      return Result{one_link(std::move(shown), escape_uri(text)), *uri};
    }
    if (i < email_failed_until_) return {};
    std::size_t end = 0;
    auto address = email_address(c_, i, end);
    if (!address) {
      // Every later start inside the same local part fails the same way.
      email_failed_until_ = end;
      return {};
    }
    const std::string text = to_utf8(c_.substr(i, *address - i));
    ast::Inlines shown;
    shown.push_back(ast::Str{text});
    return Result{one_link(std::move(shown), "mailto:" + text), *address};
  }

  // Parsed content of a construct; past the nesting bound, its plain text.
  ast::Inlines nested(std::u32string_view text) {
    if (p_.nesting >= kMaxNesting) {
      ast::Inlines plain;
      push_text(plain, to_utf8(text));
      return plain;
    }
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
  std::size_t email_failed_until_ = 0;
  CloserCache brackets_{U"]"};
  CloserCache backticks_{U"`", true};
  CloserCache bars_{U"|", true};
  CloserCache literals_{U"``", false, true};
};

ast::Inlines scan(Parser& parser, std::u32string_view text) { return Scanner(parser, text).run(); }

}  // namespace

namespace {

// Replaces the placeholder destinations of one document, each name's
// destination found once.
class Resolver {
 public:
  explicit Resolver(const Parser& parser) : targets_(parser.targets) {}

  void blocks(ast::Blocks& list) {
    for (auto& b : list) block(b);
  }

 private:
  void block(ast::Block& b) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      std::visit(
          [&](auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                          std::is_same_v<T, ast::Header>) {
              inlines(node.content);
            } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
              for (auto& line : node.lines) inlines(line);
            } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
              blocks(node.content);
            } else if constexpr (std::is_same_v<T, ast::Figure>) {
              caption(*node.caption);
              blocks(node.content);
            } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
              ast::Table& t = *node.table;
              caption(t.caption);
              rows(t.head.rows);
              for (auto& body : t.bodies) {
                rows(body.head);
                rows(body.body);
              }
              rows(t.foot.rows);
            } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
              for (auto& item : node.items) blocks(item);
            } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
              for (auto& item : node.items) {
                inlines(item.term);
                for (auto& d : item.definitions) blocks(d);
              }
            }
          },
          b.variant());
    });
  }

  void caption(ast::Caption& c) {
    if (c.short_caption) inlines(*c.short_caption);
    blocks(c.blocks);
  }

  void rows(std::vector<ast::Row>& list) {
    for (auto& row : list) {
      for (auto& cell : row.cells) blocks(cell.blocks);
    }
  }

  void inlines(ast::Inlines& list) {
    for (auto& node : list) {
      velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
        std::visit(
            [&](auto& n) {
              using T = std::decay_t<decltype(n)>;
              if constexpr (std::is_same_v<T, ast::Link>) {
                std::string& url = n.target()->url;
                const bool deferred = url.starts_with(kPlaceholder);
                if (deferred) url = resolve(url.substr(kPlaceholder.size()));
                inlines(n.content);
                // A reference to a name nothing defines leads nowhere: its
                // text stays, without the link.
                if (deferred && url.empty()) {
                  ast::Span text{ast::Attr{}, std::move(n.content)};
                  node = std::move(text);
                }
              } else if constexpr (std::is_same_v<T, ast::Image>) {
                std::string& url = n.target()->url;
                if (url.starts_with(kPlaceholder)) url = resolve(url.substr(kPlaceholder.size()));
                inlines(n.content);
              } else if constexpr (std::is_same_v<T, ast::Note>) {
                blocks(n.content);
              } else if constexpr (requires { n.content; }) {
                inlines(n.content);
              }
            },
            node.variant());
      });
    }
  }

  // The destination a name leads to through indirect targets; the empty
  // text for an unknown name and for a cycle.
  std::string resolve(const std::string& first) {
    if (auto known = resolved_.find(first); known != resolved_.end()) return known->second;
    std::vector<std::string> chain;
    std::set<std::string, std::less<>> visited;
    std::string name = first;
    std::string result;
    while (true) {
      if (auto known = resolved_.find(name); known != resolved_.end()) {
        result = known->second;
        break;
      }
      if (!visited.insert(name).second) break;
      chain.push_back(name);
      auto found = targets_.find(name);
      if (found == targets_.end()) break;
      if (auto referent = indirect_referent(found->second)) {
        std::string key = ast::normalize_name(*referent);
        if (targets_.contains(key)) {
          name = std::move(key);
          continue;
        }
        // A target that refers to a name nothing defines leads nowhere.
        break;
      }
      result = found->second;
      break;
    }
    for (auto& n : chain) resolved_[std::move(n)] = result;
    return result;
  }

  const std::map<std::string, std::string, std::less<>>& targets_;
  std::map<std::string, std::string> resolved_;
};

}  // namespace

void Parser::resolve_deferred(ast::Blocks& blocks) { Resolver(*this).blocks(blocks); }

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
