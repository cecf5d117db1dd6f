// The inside of a line of markup: emphasis, smart quotes, shorthands,
// escapes, labels and references, bare links, raw and math spans, comments
// and code expressions in text.
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/math/math.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

using markup::is_letter_or_digit;
using markup::is_space_or_tab;
using markup::is_white;

namespace {

// Scripts written without spaces between words, where an emphasis marker
// between two characters still toggles.
bool is_cjk(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x3000, 0x318E},   {0x31F0, 0x4DBE},   {0x4E00, 0x9FFE},   {0xA000, 0xA4CE},
      {0xF900, 0xFAFE},   {0xFE30, 0xFE6E},   {0xFF00, 0xFFEE},   {0x1B000, 0x1B16E},
      {0x1F200, 0x1F2FF}, {0x20000, 0x3FFFD},
  };
  // Both ends of a range belong to it.
  for (auto [from, to] : kRanges) {
    if (c >= from && c <= to) return true;
  }
  return false;
}

// Characters that make a quote right before them a closing one. "-" and "<" are not listed,
// because their meaning depends on what comes after them and quote() looks further.
bool closes_quote_before(char32_t c) {
  switch (c) {
    case U'!': case U'"': case U'#': case U'$': case U'\'': case U')': case U'*': case U',':
    case U'.': case U':': case U';': case U'?': case U'@': case U']': case U'_': case U'`':
    case U'~':
      return true;
    default:
      return false;
  }
}

// The characters a bare link runs over besides brackets: ASCII letters and
// digits and the punctuation of URLs.
bool in_url(char32_t c) {
  if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  switch (c) {
    case U'!': case U'#': case U'$': case U'%': case U'&': case U'*': case U'+': case U',': case U'-':
    case U'.': case U'/': case U':': case U';': case U'=': case U'?': case U'@': case U'_': case U'~':
    case U'\'':
      return true;
    default:
      return false;
  }
}

// The length of the bare link at the start of `text`: URL characters and
// brackets, a closing bracket only when it closes the innermost open one.
// A bracket left open stays in the link, so that no later position is
// scanned again; trailing punctuation that more likely ends the sentence is
// left out.
std::size_t url_length(std::u32string_view text) {
  // Opening brackets not yet closed, innermost last.
  std::u32string open;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    char32_t c = text[end];
    if (c == U'(' || c == U'[') {
      open.push_back(c);
    } else if (c == U')' || c == U']') {
      // For a link inside "(a/b)" the ")" finds no open bracket and stays outside; in "a/(b)" it
      // matches and stays in the link.
      if (open.empty() || open.back() != (c == U')' ? U'(' : U'[')) break;
      open.pop_back();
    } else if (!in_url(c)) {
      break;
    }
  }
  // "a/b?!." shrinks from 6 characters to 3. A closing bracket or slash stops the trimming.
  while (end > 0) {
    char32_t last = text[end - 1];
    if (last != U'!' && last != U',' && last != U'.' && last != U':' && last != U';' && last != U'?' &&
        last != U'\'')
      break;
    --end;
  }
  return end;
}

// The text is UTF-8, so its last byte may be just a part of the last character.
char32_t last_char_of(const std::string& text) {
  return velto_ast::unicode::decode_before(text, text.size()).code_point;
}

// One run over a line (or, with a stop marker, up to the closing marker).
class Run {
 public:
  // Emphasis nests one Run in another, and they share the parser and its `pos`. Plain text gathers
  // in `buffer_` and must be flushed before something is added to `out_`, or it would land after
  // the inline it precedes. `prefix` goes ahead of what scan() finds.
  Run(Parser& p, ast::Inlines prefix, char32_t stop, RunMode mode)
      : p_(p), out_(std::move(prefix)), stop_(stop), mode_(mode) {}

  std::optional<ast::Inlines> scan();

 private:
  // Without a stop marker the run ends with its line and succeeds whatever it holds; with one it
  // fails unless the marker turns up.
  bool top_level() const { return stop_ == 0; }
  char32_t at(std::size_t i) const { return p_.at(i); }
  void literal(char32_t c) {
    velto_ast::unicode::append_utf8(buffer_, c);
    ++p_.pos;
  }
  // `length` counts the source characters that the one output character replaces, 3 for "---". The
  // flag tells a quote coming next not to judge by that character.
  void shorthand(char32_t c, std::size_t length) {
    velto_ast::unicode::append_utf8(buffer_, c);
    p_.pos += length;
    after_shorthand_ = true;
  }
  void push(ast::Inline inline_) {
    flush(buffer_, out_);
    out_.push_back(std::move(inline_));
  }
  // Moves `out_` away, so the run must not go on afterwards.
  ast::Inlines finish() {
    flush(buffer_, out_);
    trim_trailing_space(out_);
    return std::move(out_);
  }

  void spaces();
  bool line_end();  // true when the run ends
  void quote(char32_t c);
  bool code();  // true when the run ends
  void math();
  void emphasis(char32_t c);
  void slash();
  void reference();
  void escape();
  void bare_link();

  Parser& p_;
  ast::Inlines out_;
  std::string buffer_;
  char32_t stop_;
  RunMode mode_;
  bool after_shorthand_ = false;
  // What scan() returns once line_end() says true: the finished inlines, or nothing when emphasis
  // reached a blank line or the end.
  std::optional<ast::Inlines> ended_;
};

// An empty optional means that the stop marker was not found. `pos` is then somewhere past the
// opening marker, and the caller has to set it back.
std::optional<ast::Inlines> Run::scan() {
  while (!p_.at_end()) {
    char32_t c = p_.chars[p_.pos];
    // Tested before the switch, where the same character would open a further level. In "*a*b*"
    // the middle marker stands between two letters, so it does not toggle and becomes text.
    if (stop_ != 0 && c == stop_ && p_.toggles_emphasis()) {
      ++p_.pos;
      flush(buffer_, out_);
      return std::move(out_);
    }
    // The flag lasts for one character: it is cleared here and handed back just for a quote.
    bool was_after_shorthand = after_shorthand_;
    after_shorthand_ = false;
    switch (c) {
      case U' ':
      case U'\t':
        spaces();
        break;
      case U'\n':
        if (line_end()) return std::move(ended_);
        break;
      case U'"':
      case U'\'':
        after_shorthand_ = was_after_shorthand;
        quote(c);
        break;
      case U'#':
        // True after block-level code in a paragraph or after code that took the newline; either
        // way the inlines so far are the result.
        if (code()) return finish();
        break;
      case U'$':
        math();
        break;
      case U'*':
      case U'_':
        emphasis(c);
        break;
      case U'-':
        // The longer dash is tried before the shorter, since "--" would match the start of "---"
        // and leave a stray hyphen.
        if (at(p_.pos + 1) == U'?') {
          shorthand(0x00AD, 2);
        } else if (at(p_.pos + 1) == U'-' && at(p_.pos + 2) == U'-') {
          shorthand(0x2014, 3);
        } else if (at(p_.pos + 1) == U'-') {
          shorthand(0x2013, 2);
        } else {
          literal(c);
        }
        break;
      case U'.':
        if (at(p_.pos + 1) == U'.' && at(p_.pos + 2) == U'.') {
          shorthand(0x2026, 3);
        } else {
          literal(c);
        }
        break;
      case U'~':
        shorthand(0x00A0, 1);
        break;
      case U'/':
        slash();
        break;
      case U'<':
        if (auto name = p_.label()) {
          // The empty span marks the label's place for the heading code in block.cpp. Spaces after
          // it are skipped, so "a <x> b" keeps just the space before the label.
          push(ast::Span{ast::make_attr(std::move(*name)), {}});
          p_.skip_spaces();
        } else {
          literal(c);
        }
        break;
      case U'@':
        reference();
        break;
      case U'\\':
        escape();
        break;
      case U'`': {
        flush(buffer_, out_);
        auto [language, text] = p_.raw_span();
        out_.push_back(ast::Code{ast::Attr{}, std::move(text)});
        break;
      }
      case U'h':
        bare_link();
        break;
      default:
        literal(c);
        break;
    }
  }
  // The range ended before the stop marker, so the emphasis is unclosed.
  if (!top_level()) return std::nullopt;
  return finish();
}

// A stretch of blanks becomes one Space. At the start of a top-level run it is dropped, while
// emphasis keeps its leading space.
void Run::spaces() {
  while (!p_.at_end() && is_space_or_tab(p_.chars[p_.pos])) ++p_.pos;
  flush(buffer_, out_);
  if (out_.empty() && top_level()) return;
  if (!out_.empty() && std::holds_alternative<ast::Space>(out_.back())) return;
  out_.push_back(ast::Space{});
}

// A top-level run leaves the newline for its caller, which decides whether the paragraph goes on.
// Emphasis crosses a single line end, as a soft break, but fails at a blank line.
bool Run::line_end() {
  if (top_level()) {
    ended_ = finish();
    return true;
  }
  ++p_.pos;
  if (p_.at_end() || markup::blank_from(p_, p_.pos)) {
    ended_ = std::nullopt;
    return true;
  }
  flush(buffer_, out_);
  trim_trailing_space(out_);
  p_.skip_spaces();
  if (out_.empty() || !std::holds_alternative<ast::LineBreak>(out_.back())) out_.push_back(ast::SoftBreak{});
  return false;
}

// Picks the opening or closing curly form, first from what stands before the quote and, where that
// settles nothing, from what follows. In "don't" the letter before makes the single quote a
// closing one, which is the apostrophe.
void Run::quote(char32_t c) {
  bool single = c == U'\'';
  std::optional<bool> opening;
  // After a shorthand the text before is no guide: in "--'a'" the dash would turn the first quote
  // into a closing one, so the letter after it decides.
  if (!after_shorthand_) {
    if (!buffer_.empty()) {
      if (is_white(last_char_of(buffer_))) {
        opening = true;
      } else if (single) {
        opening = false;
      }
    } else if (!out_.empty() && is_separator(out_.back())) {
      // A space or soft break has been flushed out of the buffer, so it is looked up in `out_`.
      opening = true;
    }
  }
  if (!opening) {
    std::size_t next_at = p_.pos + 1;
    char32_t next = at(next_at);
    if (next_at >= p_.limit() || is_white(next) || closes_quote_before(next)) {
      // A dash or soft hyphen after the quote closes it, while a single hyphen, as in "-5", opens
      // it. A "<" closes it when a real label follows.
      opening = false;
    } else if (next == U'-') {
      char32_t after = at(next_at + 1);
      opening = !(after == U'-' || after == U'?');
    } else if (next == U'<') {
      opening = !p_.label_end(next_at);
    } else {
      opening = true;
    }
  }
  char32_t curly = single ? (*opening ? 0x2018 : 0x2019) : (*opening ? 0x201C : 0x201D);
  // Goes through shorthand(), so a second quote right after this one is judged by what follows it.
  shorthand(curly, 1);
}

// Blocks count as block-level when there are two or more, or when a single one is neither Plain
// nor Para. In Paragraph mode they wait in `pending_blocks` for paragraph_from; in Inline mode,
// which emphasis and headings use, they are flattened to inlines.
bool Run::code() {
  flush(buffer_, out_);
  Value value = p_.code_expression();
  const auto* blocks = value.get_if<Value::Blocks>();
  bool block_level = blocks && (blocks->blocks.size() >= 2 ||
                                (blocks->blocks.size() == 1 && !std::holds_alternative<ast::Plain>(blocks->blocks[0]) &&
                                 !std::holds_alternative<ast::Para>(blocks->blocks[0])));
  if (mode_ == RunMode::Paragraph && block_level) {
    p_.pending_blocks = std::move(value.get_if<Value::Blocks>()->blocks);
    return true;
  }
  ast::Inlines inlines = std::move(value).into_inlines();
  bool at_gap = (out_.empty() && top_level()) || (!out_.empty() && is_separator(out_.back()));
  // Keeps two separators from meeting. If the value brings a soft break and a Space is already
  // there, the soft break replaces it.
  if (at_gap && !inlines.empty() && is_separator(inlines.front())) {
    bool soft = std::holds_alternative<ast::SoftBreak>(inlines.front());
    inlines.erase(inlines.begin());
    if (soft && !out_.empty() && std::holds_alternative<ast::Space>(out_.back())) out_.back() = ast::SoftBreak{};
  }
  for (auto& inline_ : inlines) out_.push_back(std::move(inline_));
  // The newline the code took can no longer end the line in line_end(), so a top-level run ends
  // here. Emphasis goes on.
  return top_level() && p_.pos > 0 && p_.chars[p_.pos - 1] == U'\n';
}

void Run::math() {
  flush(buffer_, out_);
  // On failure math_literal() leaves `pos` on the "$", which then becomes text.
  if (auto formula = p_.math_literal()) {
    out_.push_back(std::move(*formula));
  } else {
    literal(U'$');
  }
}

// Reads the inside with a nested run that looks for the same marker. If that fails, `pos` returns
// to the marker, the marker becomes text, and what follows is scanned again by this run.
void Run::emphasis(char32_t c) {
  std::size_t marker = p_.pos;
  // Failures are remembered, since an outer run that fails has its text read again and would retry
  // the markers inside it. The limit is part of the key, because a marker unclosed in a narrow
  // range may be closed in a wider one.
  if (!p_.toggles_emphasis() || p_.failed_emphasis.contains({marker, p_.limit()})) {
    literal(c);
    return;
  }
  ++p_.pos;
  ++p_.depth;
  std::optional<ast::Inlines> inner = p_.depth >= kMaxDepth ? std::nullopt : Run(p_, {}, c, RunMode::Inline).scan();
  if (p_.depth > 0) --p_.depth;
  if (inner) {
    push(c == U'*' ? ast::Inline::Strong(std::move(*inner)) : ast::Inline::Emph(std::move(*inner)));
    return;
  }
  p_.failed_emphasis.insert({marker, p_.limit()});
  p_.pos = marker;
  literal(c);
}

void Run::slash() {
  char32_t next = at(p_.pos + 1);
  if (next == U'/') {
    while (!p_.at_end() && p_.chars[p_.pos] != U'\n') ++p_.pos;
  } else if (next == U'*') {
    std::size_t level = 1;
    p_.pos += 2;
    while (!p_.at_end() && level > 0) {
      if (p_.chars[p_.pos] == U'/' && at(p_.pos + 1) == U'*') {
        ++level;
        p_.pos += 2;
      } else if (p_.chars[p_.pos] == U'*' && at(p_.pos + 1) == U'/') {
        --level;
        p_.pos += 2;
      } else {
        ++p_.pos;
      }
    }
  } else {
    literal(U'/');
  }
}

// The name stops at the first character outside letters, digits, "-" and "_", so "@fig." refers to
// "fig" and the dot is text. A "@" without a name is text as well.
void Run::reference() {
  std::size_t start = p_.pos + 1;
  std::size_t i = start;
  while (i < p_.limit() && (is_letter_or_digit(p_.chars[i]) || p_.chars[i] == U'-' || p_.chars[i] == U'_')) ++i;
  if (i == start) {
    literal(U'@');
    return;
  }
  std::string name = p_.slice(start, i);
  p_.pos = i;
  if (at(p_.pos) == U'[') {
    // An unclosed bracket is left in place as text, and the reference gets its bracketed name as
    // content.
    auto [found, close] = p_.balanced(U'[', U']');
    if (found) {
      ast::Inlines supplement = blocks_to_inlines(p_.sub_blocks(p_.pos + 1, close));
      // sub_blocks restores `pos`, so the supplement has to be stepped over here.
      p_.pos = close + 1;
      push(typst::reference(std::move(name), std::move(supplement)));
      return;
    }
  }
  ast::Inlines text;
  text.push_back(ast::Str{"[" + name + "]"});
  push(typst::reference(std::move(name), std::move(text)));
}

void Run::escape() {
  ++p_.pos;
  char32_t c = at(p_.pos);
  // A backslash before a blank or at the end is a hard break. It also takes one newline, so the
  // run goes on into the next line instead of ending in line_end().
  if (p_.at_end() || c == U' ' || c == U'\t' || c == U'\n') {
    if (c == U'\n' && !p_.at_end()) ++p_.pos;
    p_.skip_spaces();
    flush(buffer_, out_);
    trim_trailing_space(out_);
    out_.push_back(ast::LineBreak{});
    return;
  }
  if (c == U'u' && at(p_.pos + 1) == U'{') {
    std::size_t i = p_.pos + 2;
    std::uint64_t value = 0;
    while (i < p_.limit() && markup::hex_digit(p_.chars[i]) >= 0) {
      // The cap is one past the highest code point. It keeps long digit strings from overflowing,
      // and since 16 times the cap is capped again, a value once too large stays too large.
      value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(markup::hex_digit(p_.chars[i])), 0x110000);
      ++i;
    }
    bool scalar = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    // At least one digit, the closing brace and a value outside the surrogates are needed;
    // otherwise the "u" is written as an ordinary escaped character and the rest is read as text.
    if (i > p_.pos + 2 && at(i) == U'}' && scalar) {
      velto_ast::unicode::append_utf8(buffer_, static_cast<char32_t>(value));
      p_.pos = i + 1;
      return;
    }
  }
  // Bypasses the switch in scan(), so an escaped "*" or "#" has no effect as markup.
  literal(c);
}

void Run::bare_link() {
  // The scheme must not continue a word. With an empty buffer, a string at the end of `out_`
  // counts as such a word.
  bool after_word = !buffer_.empty() ? is_letter_or_digit(last_char_of(buffer_))
                                     : !out_.empty() && std::holds_alternative<ast::Str>(out_.back());
  auto follows = [&](std::u32string_view prefix) {
    // The view is cut at the limit, so that a link in a content block cannot run past the block's
    // end.
    return p_.pos <= p_.limit() && std::u32string_view(p_.chars).substr(p_.pos, p_.limit() - p_.pos).starts_with(prefix);
  };
  if (after_word || !(follows(U"http://") || follows(U"https://"))) {
    literal(U'h');
    return;
  }
  std::u32string_view rest = std::u32string_view(p_.chars).substr(p_.pos, p_.limit() - p_.pos);
  std::u32string_view url = rest.substr(0, url_length(rest));
  p_.pos += url.size();
  std::string target = to_utf8(url);
  ast::Inlines text;
  text.push_back(ast::Str{target});
  push(ast::Link{ast::Attr{}, std::move(text), ast::Target{std::move(target), {}}});
}

}  // namespace

// Entry for a line (`stop` 0) or for a marked stretch. At the depth bound a marked stretch fails,
// while a line is returned as unparsed text with `pos` before the newline, where a normal run
// would also stop.
std::optional<ast::Inlines> Parser::inline_run_from(ast::Inlines prefix, char32_t stop, RunMode mode) {
  if (depth >= kMaxDepth) {
    if (stop != 0) return std::nullopt;
    std::size_t line_end = pos;
    while (line_end < limit() && chars[line_end] != U'\n') ++line_end;
    std::size_t trimmed = line_end;
    while (trimmed > pos && is_white(chars[trimmed - 1])) --trimmed;
    std::string text = slice(pos, trimmed);
    pos = line_end;
    for (auto& inline_ : text_inlines(text)) prefix.push_back(std::move(inline_));
    trim_trailing_space(prefix);
    return prefix;
  }
  return Run(*this, std::move(prefix), stop, mode).scan();
}

// A marker between two letters or digits is text, as in "snake_case", unless either neighbour is
// CJK. At the start of the source or the end of the range there is no such pair, so it toggles.
bool Parser::toggles_emphasis() const {
  if (pos == 0 || pos + 1 >= limit()) return true;
  char32_t before = chars[pos - 1];
  char32_t after = chars[pos + 1];
  if (!is_letter_or_digit(before) || !is_letter_or_digit(after)) return true;
  return is_cjk(before) || is_cjk(after);
}

// Expects `pos` on the opening "$". Without a closing one it returns nothing and leaves `pos`
// alone.
std::optional<ast::Inline> Parser::math_literal() {
  std::size_t open = pos;
  std::size_t bound = limit();
  auto failed = failed_math.find(bound);
  std::optional<std::size_t> close;
  // A scan that found no closing "$" from an earlier "$" finds none from a
  // later one either: every "$" after the first was escaped in its scan.
  if (failed == failed_math.end() || failed->second > open) {
    for (std::size_t i = open + 1; i < bound; ++i) {
      // The character after a backslash is skipped, so an escaped "$" does not close the formula.
      if (chars[i] == U'\\') {
        ++i;
      } else if (chars[i] == U'$') {
        close = i;
        break;
      }
    }
    // Stored per range end, as a narrower range may hide a "$" that a wider one holds. The scan
    // runs only for positions before the stored one, so the earliest failure is kept.
    if (!close) failed_math[bound] = open;
  }
  if (!close) return std::nullopt;
  std::u32string_view text = std::u32string_view(chars).substr(open + 1, *close - open - 1);
  pos = *close + 1;
  auto edge = [](char32_t c) { return c == U' ' || c == U'\n'; };
  bool only_white = true;
  for (char32_t c : text) only_white = only_white && is_white(c);
  // Blanks or newlines just inside both dollars make display math: "$ x $" is display and "$x$"
  // inline. A formula of white space alone stays inline.
  bool display = !text.empty() && edge(text.front()) && edge(text.back()) && !only_white;
  std::string tex = math::to_tex(text);
  charge(tex.size());
  return ast::Math{display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, std::move(tex)};
}

}  // namespace velto_readers::typst
