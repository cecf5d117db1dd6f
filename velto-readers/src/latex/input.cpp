// The frame stack: reading, peeking through spent frames, and the control
// word and environment-marker primitives every other routine builds on.
#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/latex/parser.hpp"

namespace velto_readers::latex {

namespace unicode = velto_ast::unicode;

namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Takes `n` from `left`, one of `limits`' counts, or marks the read as past
// `bound` (the first bound passed is the one the error names).
bool draw(Limits& limits, std::uint64_t& left, std::uint64_t n, const char* bound) {
  // The flag is shared by the three counts and stays set, so after one overrun later charges fail
  // too, even for n = 0.
  if (limits.exceeded) return false;
  // Compared before subtracting, as an unsigned count would wrap; n equal to `left` is still
  // granted.
  if (n > left) {
    limits.exceeded = true;
    limits.passed = bound;
    return false;
  }
  left -= n;
  return true;
}

}  // namespace

bool Limits::charge(std::uint64_t n) {
  return draw(*this, chars_left, n,
              "LaTeX macro expansion passed 64 bytes per input byte plus 16 KiB");
}

bool Limits::charge_cells(std::uint64_t n) {
  return draw(*this, cells_left, n,
              "LaTeX table rows padded past 1,048,576 cells plus 16 per input byte");
}

bool Limits::charge_expansion() {
  return draw(*this, expansions_left, 1,
              "LaTeX macro expansion passed 256 expansions plus 8 per input byte");
}

namespace {

constexpr std::size_t kIndexedBuffer = 4096;
// The two top values serve as marks, so note_brace_scan turns away buffers long enough for an
// index to equal one of them.
constexpr std::uint32_t kUnclosed = UINT32_MAX;
constexpr std::uint32_t kNotAGroup = UINT32_MAX - 1;

// For every "{" that opens a group when the text is read from its start
// (a backslash takes the character after it), the index of its "}".
std::vector<std::uint32_t> index_braces(const Chars& s) {
  // Escaped braces keep this mark, as the scan in read_group_raw skips them too and both must
  // agree. In "a{b{c}" entry 3 gets 5, while entry 1 stays kUnclosed.
  std::vector<std::uint32_t> close(s.size(), kNotAGroup);
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      close[i] = kUnclosed;
      open.push_back(static_cast<std::uint32_t>(i));
    } else if (c == '}' && !open.empty()) {
      close[open.back()] = static_cast<std::uint32_t>(i);
      open.pop_back();
    }
  }
  return close;
}

}  // namespace

std::optional<std::size_t> Limits::brace_close(const std::shared_ptr<const Chars>& buf,
                                               std::size_t open) {
  auto it = braces_.find(buf.get());
  // Without a value read_group_raw scans by itself. SIZE_MAX, for a group that does not close, is
  // cut there to the end of the frame.
  if (it == braces_.end() || it->second.close.empty()) return std::nullopt;
  std::uint32_t v = it->second.close[open];
  if (v == kNotAGroup) return std::nullopt;
  if (v == kUnclosed) return SIZE_MAX;
  return v;
}

void Limits::note_brace_scan(const std::shared_ptr<const Chars>& buf, std::size_t scanned) {
  const std::size_t n = buf->size();
  if (n < kIndexedBuffer || n >= kNotAGroup) return;
  BraceIndex& entry = braces_[buf.get()];
  if (!entry.close.empty()) return;
  // Holding the buffer keeps its address, which is the key of this table, from being reused for
  // another text.
  if (!entry.buf) entry.buf = buf;
  entry.scanned += scanned;
  // Reading nested groups level by level scans the same text again, so the index is built once the
  // scans pass twice the length: for 5,000 characters, beyond 10,000.
  if (entry.scanned > 2 * static_cast<std::uint64_t>(n)) entry.close = index_braces(*buf);
}

std::string Slice::utf8() const { return encode_utf8(view()); }

Slice make_slice(Chars chars) {
  auto buf = std::make_shared<const Chars>(std::move(chars));
  std::size_t n = buf->size();
  return Slice{std::move(buf), 0, n};
}

Chars decode_utf8(std::string_view text) {
  Chars out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    auto d = unicode::decode(text, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

std::string encode_utf8(CharView chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      unicode::append_utf8(out, c);
    }
  }
  return out;
}

// The frame stack starts empty and bump needs a bottom frame, so set_source or set_frame has to
// come before reading. `limits` is borrowed and must outlive the parser; children draw on the same
// counts.
Parser::Parser(Limits* limits_in, velto_core::Extensions exts)
    : macros(std::make_shared<MacroTable>()),
      extensions(exts),
      smart(exts.contains(velto_core::Extension::Smart)),
      limits(limits_in) {}

void Parser::set_source(std::string_view text) { set_frame(make_slice(decode_utf8(text))); }

void Parser::set_frame(Slice text) {
  frames.clear();
  Frame f;
  // A Slice without a buffer, as returned when a charge is refused, becomes an empty text, so the
  // readers need no null test.
  f.buf = text.buf ? std::move(text.buf) : std::make_shared<const Chars>();
  f.pos = text.begin;
  f.end = text.end;
  frames.push_back(std::move(f));
  expansion_frames = 0;
}

void Parser::pop_spent() {
  // The bottom frame stays even when spent, so frames.back() is valid at the end of input too.
  while (frames.size() > 1 && frames.back().pos >= frames.back().end) {
    frames.pop_back();
    if (expansion_frames > 0) --expansion_frames;
  }
}

char32_t Parser::peek(std::size_t k) const {
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    // Relies on pos not passing end, or `left` would wrap. With 2 characters left in the top
    // frame, k = 3 becomes k = 1 in the one below; a spent frame takes nothing off.
    std::size_t left = it->end - it->pos;
    if (k < left) return (*it->buf)[it->pos + k];
    k -= left;
  }
  return kEnd;
}

bool Parser::matches(CharView lit) const {
  std::size_t i = 0;
  for (auto it = frames.rbegin(); it != frames.rend() && i < lit.size(); ++it) {
    for (std::size_t p = it->pos; p < it->end && i < lit.size(); ++p, ++i) {
      if ((*it->buf)[p] != lit[i]) return false;
    }
  }
  return i == lit.size();
}

char32_t Parser::bump() {
  // Has to come before the reference to the top frame, which popping would leave dangling. At the
  // end of input nothing is counted or recorded, so further calls do no harm.
  pop_spent();
  Frame& f = frames.back();
  if (f.pos >= f.end) return kEnd;
  char32_t c = (*f.buf)[f.pos++];
  ++consumed;
  if (record) record->push_back(c);
  return c;
}

void Parser::skip_block_ws() {
  for (;;) {
    char32_t c = peek();
    if (c == kEnd) return;
    if (c == '%') {
      bump();
      while (peek() != kEnd && peek() != '\n') bump();
    } else if (unicode::is_white_space(c)) {
      bump();
    } else {
      return;
    }
  }
}

// Line feeds stay unread, so a blank line after a control word can still end the paragraph.
void Parser::skip_spaces_tabs() {
  while (peek() == ' ' || peek() == '\t') bump();
}

// Where the next "}" at or after `from` stands in the frame, or its end.
// The answer is remembered, so the reading position moving forward through
// unclosed "\begin{" markers looks at each character about once.
static std::size_t close_brace_in(Frame& f, std::size_t from) {
  const Chars& s = *f.buf;
  // brace_at is the first "}" from brace_from on, so it also answers for positions between them.
  // With 10 and 40 known, 25 gives 40 without a scan, and 4 needs a scan of 4 to 9 alone.
  if (f.brace_known && from >= f.brace_from && from <= f.brace_at) return f.brace_at;
  if (f.brace_known && from < f.brace_from) {
    std::size_t p = from;
    while (p < f.brace_from && s[p] != '}') ++p;
    if (p < f.brace_from) f.brace_at = p;
    f.brace_from = from;
    return f.brace_at;
  }
  std::size_t p = from;
  while (p < f.end && s[p] != '}') ++p;
  f.brace_known = true;
  f.brace_from = from;
  f.brace_at = p;
  return p;
}

std::optional<Chars> Parser::peek_env_after(CharView lit, std::size_t max_name) {
  // Walk the frames from the top as one sequence: literal, spaces, "{",
  // then the name up to "}".
  std::size_t fi = frames.size();
  std::size_t p = 0;
  auto next_frame = [&]() -> bool {
    while (fi > 0) {
      --fi;
      p = frames[fi].pos;
      if (p < frames[fi].end) return true;
    }
    return false;
  };
  if (!next_frame()) return std::nullopt;
  // Steps to the frame below once the current one is used up, so the literal, the spaces and the
  // name may cross frames. The reading positions themselves do not change.
  auto cur = [&]() -> char32_t {
    while (p >= frames[fi].end) {
      if (!next_frame()) return kEnd;
    }
    return (*frames[fi].buf)[p];
  };
  for (char32_t want : lit) {
    if (cur() != want) return std::nullopt;
    ++p;
  }
  while (cur() == ' ') ++p;
  if (cur() != '{') return std::nullopt;
  ++p;
  Chars name;
  for (;;) {
    // Also called for its side effect: it puts p on an unread character, so that fi and p fit
    // together below.
    if (cur() == kEnd) return std::nullopt;
    Frame& f = frames[fi];
    std::size_t close = close_brace_in(f, p);
    // Nothing is copied for a name that never closes or is too long to be
    // the one asked for.
    if (close == f.end && fi == 0) return std::nullopt;
    // This same test keeps name.size() within max_name, so the subtraction cannot wrap. With
    // max_name 5 and 3 characters copied, a further piece of 3 is refused.
    if (close - p > max_name - name.size()) return std::nullopt;
    name.append(f.buf->data() + p, close - p);
    p = close;
    if (close < f.end) return name;
  }
}

bool Parser::env_after_is(CharView lit, CharView name) {
  if (peek() != lit.front()) return false;
  auto got = peek_env_after(lit, name.size());
  // The length bound lets shorter names through, so the whole name is still compared.
  return got && CharView(*got) == name;
}

void Parser::consume_env_marker(CharView lit) {
  if (matches(lit)) {
    for (std::size_t i = 0; i < lit.size(); ++i) bump();
  }
  while (peek() == ' ') bump();
  if (peek() == '{') {
    for (;;) {
      char32_t c = bump();
      if (c == kEnd || c == '}') break;
    }
  }
}

bool Parser::is_name_char(char32_t c) const {
  if (is_ascii_letter(c)) return true;
  if (c != '@' && c != '_' && c != ':') return false;
  // A macro body keeps the letters in force at its definition: one defined under \makeatletter
  // still reads "\@foo" as one word after \makeatother. The frame of the next unread character
  // decides.
  std::int16_t here = kCurrentLetters;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (it->pos < it->end) {
      here = it->letters;
      break;
    }
  }
  const std::uint8_t marks = here == kCurrentLetters ? letters : static_cast<std::uint8_t>(here);
  return c == '@' ? (marks & kAtLetter) != 0 : (marks & kExplLetters) != 0;
}

bool Parser::apply_letters_switch(std::string_view word) {
  if (word == "makeatletter") {
    letters |= kAtLetter;
  } else if (word == "makeatother") {
    letters &= static_cast<std::uint8_t>(~kAtLetter);
  } else if (word == "ExplSyntaxOn") {
    letters |= kExplLetters;
  } else if (word == "ExplSyntaxOff") {
    letters &= static_cast<std::uint8_t>(~kExplLetters);
  } else {
    return false;
  }
  return true;
}

bool Parser::at_control_word(std::string_view word) const {
  if (peek() != '\\') return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (peek(i + 1) != static_cast<unsigned char>(word[i])) return false;
  }
  // Turns down longer words: "\item" is not found at "\itemize".
  return !is_name_char(peek(word.size() + 1));
}

std::optional<std::string> Parser::peek_control_word() const {
  if (peek() != '\\' || !is_name_char(peek(1))) return std::nullopt;
  std::string word;
  for (std::size_t k = 1;; ++k) {
    char32_t c = peek(k);
    if (!is_name_char(c)) break;
    word.push_back(static_cast<char>(c));
  }
  return word;
}

std::string Parser::consume_control_word() {
  // Expects to stand at a backslash; before a symbol such as "$" it takes the backslash alone and
  // returns an empty word.
  bump();
  std::string word;
  while (is_name_char(peek())) word.push_back(static_cast<char>(bump()));
  skip_spaces_tabs();
  return word;
}

Parser Parser::child(Slice text, bool child_in_figure) const {
  Parser c(limits, extensions);
  // The table is shared, not copied, which keeps a child cheap; parse_macro_definition makes a
  // copy before it changes a shared one.
  c.macros = macros;
  c.letters = letters;
  c.smart = smart;
  c.level_offset = level_offset;
  c.depth = depth;
  c.in_figure = child_in_figure;
  c.set_frame(std::move(text));
  // Must follow set_frame, which resets the count to 0. Carrying it over lets the bound on stacked
  // expansions hold across nested parsers.
  c.expansion_frames = expansion_frames;
  return c;
}

}  // namespace velto_readers::latex
