#include "velto-readers/src/commonmark/inline/parser.hpp"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/autolink.hpp"
#include "velto-readers/src/commonmark/emphasis.hpp"
#include "velto-readers/src/commonmark/inline/helpers.hpp"
#include "velto-readers/src/commonmark/inline/native_span.hpp"
#include "velto-readers/src/commonmark/inline/tex.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/emoji.hpp"
#include "velto-readers/src/inline_scan.hpp"
#include "velto-readers/src/smart_fold.hpp"

namespace velto_readers::commonmark::inline_ {
namespace {

namespace ast = velto_ast::ast;
namespace uni = velto_ast::unicode;
using velto_core::Extension;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_alnum(char32_t c) {
  if (c < 0x80) return is_letter(static_cast<char>(c)) || is_digit(static_cast<char>(c));
  return uni::is_alphabetic(c) || uni::is_numeric(c);
}

constexpr std::string_view kMarkdownEscapable = "!#()*+-.>[\\]_`{}";

// The bytes every dialect treats as special.  A parse is made per heading
// or paragraph, and for a short text, building its table byte by byte was
// a good part of its cost.
constexpr std::array<bool, 256> kCoreSpecial = [] {
  std::array<bool, 256> table{};
  for (char c : std::string_view("\n!&*<[\\]_`")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// The bytes each group of extensions adds, and the table of every
// combination of the groups: a parse picks its table instead of filling
// one of its own.
constexpr std::array<std::string_view, 7> kGroupSpecial = {"\"'-.", "~", "^", "$", "@", "=", ":"};
constexpr auto kSpecialTables = [] {
  std::array<std::array<bool, 256>, std::size_t{1} << kGroupSpecial.size()> tables{};
  for (std::size_t mask = 0; mask < tables.size(); ++mask) {
    tables[mask] = kCoreSpecial;
    for (std::size_t g = 0; g < kGroupSpecial.size(); ++g) {
      if (!((mask >> g) & 1)) continue;
      for (char c : kGroupSpecial[g]) tables[mask][static_cast<unsigned char>(c)] = true;
    }
  }
  return tables;
}();

// Letters, digits, the space and bytes of 0x80 and above are special in
// no table, so the text scan steps over them sixteen at a time.
constexpr bool plain_bytes_never_special = [] {
  for (const auto& table : kSpecialTables)
    for (std::size_t c = 0; c < 256; ++c) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c >= 0x80;
      if (plain && table[c]) return false;
    }
  return true;
}();
static_assert(plain_bytes_never_special);

#if defined(__SSE2__)
// One bit per byte of the sixteen at `p` that is a letter, a digit, the
// space or a byte of 0x80 and above.
[[gnu::always_inline]] inline unsigned plain_bytes(const unsigned char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Below `top` (unsigned) after `from` is taken off.
  auto within = [](__m128i v, char from, char top) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(from));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(top)), d);
  };
  const __m128i letter = within(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 25);
  const __m128i digit = within(x, '0', 9);
  const __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
  const __m128i plain = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(space, x));
  return static_cast<unsigned>(_mm_movemask_epi8(plain));
}
#endif

const std::array<bool, 256>& special_table(velto_core::Extensions e) {
  auto bit = [](bool on, unsigned g) { return std::size_t{on} << g; };
  const std::size_t mask =
      bit(e.contains(Extension::Smart), 0) |
      bit(e.contains(Extension::Strikeout) || e.contains(Extension::Subscript), 1) |
      bit(e.contains(Extension::Superscript) || e.contains(Extension::InlineNotes), 2) |
      bit(e.contains(Extension::TexMathDollars), 3) |
      bit(e.contains(Extension::ExampleLists) || e.contains(Extension::Citations), 4) |
      bit(e.contains(Extension::Mark), 5) | bit(e.contains(Extension::Emoji), 6);
  return kSpecialTables[mask];
}

}  // namespace

InlineParser::InlineParser(std::string_view text, const LinkDefs& defs, const InlineCtx& ctx,
                           velto_core::Extensions extensions, std::uint32_t level,
                           cite_cache::CiteCache& cite_cache, Nodes* scratch)
    : scratch_(scratch), special_(special_table(extensions)), ctx_(ctx), text_(text), defs_(defs),
      cite_cache_(cite_cache),
      extensions_(extensions), level_(level) {
  if (scratch_) nodes_.swap(*scratch_);
}

InlineParser::Memos::Memos(std::size_t text_size)
    : cite_scan_budget(cite_cache::saturating_add(text_size > static_cast<std::size_t>(-1) / 8
                                                      ? static_cast<std::size_t>(-1)
                                                      : text_size * 8,
                                                  64)) {
  constexpr std::size_t kMax = static_cast<std::size_t>(-1);
  group_budget = text_size > (kMax - 64) / 8 ? kMax : text_size * 8 + 64;
  math_dead_from.fill(std::string_view::npos);
}

void InlineParser::literal(char c) {
  push_text(nodes_, static_cast<unsigned char>(c));
  ++pos_;
}

void InlineParser::push_inline(ast::Inline in, std::uint32_t depth) {
  nodes_.emplace_back(std::in_place_type<InlineNode>, std::move(in), depth);
}

ast::Inlines InlineParser::pair_and_collapse() {
  bool greedy = ctx_.greedy;
  if (has(Extension::Mark)) emphasis::resolve_mark(nodes_, extensions_, greedy);
  emphasis::process_emphasis(nodes_, 0, extensions_, greedy, ctx_.text_runs);
  depth_ = emphasis::wrapper_depth(nodes_, 0, nodes_.size()) - 1;
  return collapse(nodes_, ctx_.text_runs);
}

ast::Inlines InlineParser::run() {
  // Room for a node per 16 bytes, about what prose makes, so that the list
  // is seldom moved while it grows.
  nodes_.reserve(text_.size() / 16 + 4);
  // A text without a special byte (most headings) is one run of text: its
  // inlines are made from it at once, without the node list, the pairing
  // passes and the collapse.
  bool all_plain = false;
  while (pos_ < text_.size()) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (special_[c]) {
      dispatch(static_cast<char>(c));
      if (!nodes_.empty() && std::holds_alternative<InlineNode>(nodes_.back())) construct_end_ = pos_;
      continue;
    }
    // Four bytes a step while four remain: most text has no special byte
    // for dozens of bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t size = text_.size();
    std::size_t q = pos_ + 1;
#if defined(__SSE2__)
    // Sixteen bytes a step over letters, digits and spaces; at another
    // byte, the table says whether the text stops there.
    while (q + 16 <= size) {
      const unsigned plain = plain_bytes(bytes + q);
      if (plain == 0xFFFF) {
        q += 16;
        continue;
      }
      q += static_cast<std::size_t>(std::countr_zero(~plain));
      if (special_[bytes[q]]) break;
      ++q;
    }
#endif
    while (q + 4 <= size &&
           !(special_[bytes[q]] | special_[bytes[q + 1]] | special_[bytes[q + 2]] |
             special_[bytes[q + 3]]))
      q += 4;
    while (q < size && !special_[bytes[q]]) ++q;
    if (pos_ == 0 && q == size) {
      all_plain = true;
      break;
    }
    push_slice(nodes_, std::string_view(text_.data() + pos_, q - pos_));
    pos_ = q;
  }
  if (!brackets_.empty()) mark_bracketed(brackets_.front());
  ast::Inlines out = all_plain ? collapse_text(text_, ctx_.text_runs) : pair_and_collapse();
  nodes_.clear();
  if (scratch_) scratch_->swap(nodes_);
  if (has(Extension::AutolinkBareUris))
    depth_ = std::max(depth_, autolink::autolink_inlines(out, ctx_.greedy, pieces_apart_));
  if (has(Extension::NativeSpans)) {
    // Spans are counted on top of the deepest element already built, so the
    // whole tree stays within the bound.
    std::uint32_t nesting = 0;
    std::uint32_t room = depth_ < emphasis::kMaxInlineDepth ? emphasis::kMaxInlineDepth - depth_ : 0;
    out = native_span::pair_native_spans(std::move(out), room, &nesting);
    depth_ += nesting;
  }
  return out;
}

void InlineParser::dispatch(char c) {
  switch (c) {
    case '\n': {
      // The spaces and tabs written before it: each is looked at once.
      std::size_t blanks = 0;
      while (blanks < pos_ && (text_[pos_ - 1 - blanks] == ' ' || text_[pos_ - 1 - blanks] == '\t')) ++blanks;
      push_line_ending(nodes_, has(Extension::HardLineBreaks), blanks);
      ++pos_;
      while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
      return;
    }
    case '!':
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '[') {
        open_bracket(true);
      } else {
        literal('!');
      }
      return;
    case '"':
    case '\'':
    case '*':
    case '_':
    case '=':
      delimiter_run(c);
      return;
    case '$':
      dollar_math();
      return;
    case '&':
      entity();
      return;
    case '-':
    case '.':
      smart_run(c);
      return;
    case ':':
      emoji();
      return;
    case '<':
      angle();
      return;
    case '@':
      example_reference();
      return;
    case '[':
      open_bracket(false);
      return;
    case '\\':
      backslash();
      return;
    case ']':
      close_bracket();
      return;
    case '^':
      caret();
      return;
    case '`':
      code_span();
      return;
    case '~':
      if (has(Extension::Subscript) && has(Extension::ShortSubsuperscripts) && try_short_script(*this, '~')) return;
      delimiter_run('~');
      return;
    default:
      literal(c);
  }
}

void InlineParser::open_bracket(bool image) {
  std::size_t end = pos_ + (image ? 2 : 1);
  // Filled in the list (see `delimiter_run`).
  auto& d = std::get<Delim>(nodes_.emplace_back(std::in_place_type<Delim>));
  d.count = 1;
  d.ch = '[';
  d.image = image;
  d.can_open = true;
  d.end = end;
  d.note_mark = ctx_.cite_counter ? *ctx_.cite_counter : 0;
  d.active = true;
  brackets_.push_back(nodes_.size() - 1);
  pos_ = end;
}

bool InlineParser::in_bare_url() {
  // No URL starts inside a bracket, and one is read up to its first "]".
  if (!brackets_.empty()) return false;
  if (url_budget_ == std::string_view::npos) url_budget_ = text_.size() * 4 + 64;
  // A construct read since (a code span, a tag, a link) that began before
  // the URL and ends inside it: the URL was none, one may start after it.
  if (url_from_ < construct_end_ && construct_end_ < url_to_) url_to_ = construct_end_;
  while (!url_none_after_ && url_to_ <= pos_) {
    std::size_t q = std::max(url_to_, construct_end_), e = 0;
    const std::size_t from = q;
    // Where the ":" of "http:", "https:" or "ftp:", or the "." of "www.",
    // would stand: most letters are ruled out before the URL is read.
    auto at = [&](std::size_t i, char c) { return i < text_.size() && text_[i] == c; };
    for (; q < text_.size(); ++q) {
      const char ch = text_[q];
      const bool maybe = ch == 'h'   ? at(q + 4, ':') || at(q + 5, ':')
                         : ch == 'f' ? at(q + 3, ':')
                                     : ch == 'w' && at(q + 3, '.');
      if (maybe && (e = autolink::url_end_at(text_, q, host_memo_)) != 0) break;
    }
    // Each search is charged what it read.  A text whose constructs keep
    // cutting into what it searched (a hostile one) runs out of the
    // allowance, and its later marks are read as emphasis again.
    const std::size_t cost = (e == 0 ? text_.size() : e) - from + 1;
    url_budget_ = cost < url_budget_ ? url_budget_ - cost : 0;
    if (e == 0 || url_budget_ == 0) {
      url_none_after_ = true;
      return false;
    }
    url_from_ = q;
    url_to_ = e;
  }
  return url_from_ >= construct_end_ && url_from_ < pos_ && pos_ < url_to_;
}

namespace {

// A byte a host may hold: letters, digits, "-", "_", "." and the bytes of
// characters past ASCII (the URL check looks at them closer).
bool host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// A "_" run right after a host belongs to the host as written: where that
// makes the URL none (a "_" in its last two labels), emphasis the run
// closes must not make it one by ending the text before the run.  The text
// from the URL's start on is kept apart as text that holds no URL.  Each
// byte before the run is looked at once: the run of host characters before
// the last "_" run asked about, how far it was searched and the URL found
// in it are remembered.
void InlineParser::refuse_url_cut_at_run() {
  std::size_t from = pos_;
  while (from > 0 && host_byte(text_[from - 1])) {
    if (from - 1 == host_.to) {
      from = host_.from;
      break;
    }
    --from;
  }
  if (host_.to == std::string_view::npos || from != host_.from) host_ = HostRun{from, pos_, from, std::string_view::npos};
  host_.to = pos_;
  if (host_.url != std::string_view::npos) return;
  // The URL the host belongs to: after a scheme, the one before the run;
  // else the first "www." in it.
  std::size_t start = std::string_view::npos;
  if (from >= 3 && text_.substr(from - 3, 3) == "://") {
    for (std::string_view scheme : {"https", "http", "ftp"}) {
      if (from - 3 >= scheme.size() && text_.substr(from - 3 - scheme.size(), scheme.size()) == scheme) {
        start = from - 3 - scheme.size();
        break;
      }
    }
  } else {
    const std::size_t at = std::max(from, host_.searched >= 3 ? host_.searched - 3 : 0);
    if (std::size_t www = text_.substr(at, pos_ - at).find("www."); www != std::string_view::npos)
      start = at + www;
    host_.searched = pos_;
  }
  // A URL the check finds is charged to the search's allowance (see
  // `in_bare_url`); one refused costs its host, read once.
  if (start == std::string_view::npos || url_budget_ == 0) return;
  host_.url = start;
  if (std::size_t e = autolink::url_end_at(text_, start, host_memo_); e != 0) {
    url_budget_ = e - start < url_budget_ ? url_budget_ - (e - start) : 0;
    return;
  }
  // Only text typed as it stands, the run of text last read, is cut.
  auto* last = nodes_.empty() ? nullptr : std::get_if<TextNode>(&nodes_.back());
  const std::string_view written = text_.substr(start, pos_ - start);
  if (!last || last->apart() || !last->text().ends_with(written)) return;
  TextNode apart{std::string(written)};
  if (!apart.mark_bracketed()) return;
  if (last->text().size() == written.size()) {
    *last = std::move(apart);
  } else {
    last->drop_suffix(written.size());
    nodes_.emplace_back(std::move(apart));
  }
  pieces_apart_ = true;
}

void InlineParser::delimiter_run(char c) {
  std::size_t end = pos_;
  while (end < text_.size() && text_[end] == c) ++end;
  // A bare URL is found before emphasis, as GitHub reads it: its marks are
  // text (the URL pass links them with it).
  if ((c == '*' || c == '_' || c == '~') && !ctx_.greedy && has(Extension::AutolinkBareUris)) {
    if (in_bare_url()) {
      push_slice(nodes_, text_.substr(pos_, end - pos_));
      pos_ = end;
      return;
    }
    if (c == '_') refuse_url_cut_at_run();
  }
  // In the CommonMark dialects each quote is a delimiter of its own, as
  // CommonMark's smart punctuation has it: in "'a''b'" the first of the
  // two closes and the second opens, and nested quotes pair one by one.
  if ((c == '"' || c == '\'') && !ctx_.greedy) end = pos_ + 1;
  auto prev = char_before(text_, pos_);
  auto next = scan::char_at(text_, end);
  Flags f;
  if (c == '"' || c == '\'') {
    f = quote_flanking(prev, next);
  } else if (c == '_') {
    f = flanking(ctx_.greedy && !has(Extension::IntrawordUnderscores) ? '*' : '_', prev, next);
  } else if (c == '~' && !ctx_.greedy && has(Extension::Strikeout) && !has(Extension::Subscript)) {
    // Strikeout alone opens and closes as stars do, as GitHub reads it.
    f = flanking('*', prev, next);
  } else {
    f = flanking(static_cast<unsigned char>(c), prev, next);
  }
  // Filled in the list: a run built aside and copied in was read back in
  // wider pieces than it was written, which stalls.
  auto& d = std::get<Delim>(nodes_.emplace_back(std::in_place_type<Delim>));
  d.count = end - pos_;
  d.ch = static_cast<unsigned char>(c);
  d.can_open = f.can_open;
  d.can_close = f.can_close;
  d.end = end;
  pos_ = end;
}

void InlineParser::dollar_math() {
  if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '$') {
    if (auto m = velto_readers::inline_scan::scan_display_math_bytes(text_, pos_)) {
      push_inline(ast::Math{ast::MathType::DisplayMath, std::move(m->text)});
      pos_ = m->end;
    } else {
      literal('$');
    }
    return;
  }
  auto m = velto_readers::inline_scan::scan_inline_math_bytes(text_, pos_, &memos().dollar);
  // In GitHub's reading code spans and link brackets bind first: math that
  // would take a backtick, or the "]" of a bracket open before it, is none.
  // The text scanned ends at the next dollar, where the next scan starts.
  if (m && has(Extension::TexMathGfm)) {
    const std::string_view inside = std::string_view(text_).substr(pos_ + 1, m->end - pos_ - 2);
    if (inside.find('`') != std::string_view::npos ||
        (!brackets_.empty() && inside.find(']') != std::string_view::npos)) {
      m.reset();
    }
  }
  if (m) {
    push_inline(ast::Math{ast::MathType::InlineMath, std::move(m->text)});
    pos_ = m->end;
  } else {
    literal('$');
  }
}

// A reference for a character of a bare URL's scheme and "://" or of
// "www.", or for one that may stand just before them (a letter or digit,
// or what may open a "www." address).  Not a space, which would come out
// of `collapse` as a `Space` of its own.
bool may_build_address(std::string_view text) {
  if (text.size() != 1) return false;
  char c = text[0];
  return is_letter(c) || is_digit(c) || std::string_view(":/.*_~(\t\n\r").find(c) != std::string_view::npos;
}

void InlineParser::entity() {
  if (auto e = scan::scan_entity(text_, pos_)) {
    if (has(Extension::AutolinkBareUris) && may_build_address(e->first)) {
      // The characters of a bare URL's prefix must be typed, and what
      // stands before the prefix counts only where typed too: the bare-URL
      // pass is told where such references stand.
      push_reference(nodes_, e->first);
      pieces_apart_ = true;
    } else {
      push_str(nodes_, e->first);
    }
    pos_ = e->second;
  } else {
    literal('&');
  }
}

void InlineParser::smart_run(char c) {
  std::size_t end = pos_;
  while (end < text_.size() && text_[end] == c) ++end;
  std::size_t n = end - pos_;
  pos_ = end;
  if (c == '-') {
    push_str(nodes_, n == 1 ? std::string("-") : velto_readers::smart_fold::fold_dash_run_thirds(n));
  } else {
    push_str(nodes_, velto_readers::smart_fold::fold_ellipsis_run(n));
  }
}

void InlineParser::emoji() {
  std::size_t q = pos_ + 1;
  while (q < text_.size() && (is_letter(text_[q]) || is_digit(text_[q]) || text_[q] == '+' ||
                              text_[q] == '_' || text_[q] == '-')) {
    ++q;
  }
  if (q > pos_ + 1 && q < text_.size() && text_[q] == ':') {
    std::string_view name = text_.substr(pos_ + 1, q - pos_ - 1);
    if (auto found = velto_readers::emoji::lookup(name)) {
      ast::Attr attr = ast::make_attr({}, {"emoji"}, {{"data-emoji", std::string(name)}});
      push_inline(ast::Span{std::move(attr), ast::Inlines{ast::Str{std::string(*found)}}});
      pos_ = q + 1;
      return;
    }
  }
  literal(':');
}

void InlineParser::angle() {
  if (auto link = scan::scan_autolink(text_, pos_)) {
    ast::Inline in = std::move(link->first);
    if (ctx_.greedy) in = escape_link_destination(classify_angle_autolink(std::move(in)));
    push_inline(std::move(in));
    pos_ = link->second;
    return;
  }
  if (auto tag = scan::scan_html_tag(text_, pos_, &memos().html)) {
    pos_ = tag->second;
    if (!ctx_.greedy || has(Extension::RawHtml)) {
      push_inline(ast::RawInline{ast::Format{"html"}, std::move(tag->first)});
    } else {
      push_str(nodes_, tag->first);
    }
    return;
  }
  literal('<');
}

void InlineParser::example_reference() {
  if (has(Extension::ExampleLists) && ctx_.example_labels) {
    std::size_t q = pos_ + 1;
    while (q < text_.size() && (is_letter(text_[q]) || is_digit(text_[q]) || text_[q] == '_' || text_[q] == '-')) ++q;
    if (q > pos_ + 1) {
      auto it = ctx_.example_labels->find(std::string(text_.substr(pos_ + 1, q - pos_ - 1)));
      if (it != ctx_.example_labels->end()) {
        push_str(nodes_, std::to_string(it->second));
        pos_ = q;
        return;
      }
    }
  }
  if (!author_in_text()) literal('@');
}

bool InlineParser::author_in_text() {
  if (!has(Extension::Citations) || !ctx_.cite_counter) return false;
  if (auto prev = char_before(text_, pos_); prev && is_alnum(*prev)) return false;
  auto id = scan_citation_id(text_, pos_ + 1);
  if (!id) return false;
  pos_ = id->second;
  std::int32_t& counter = *ctx_.cite_counter;
  counter = cite_cache::next_counter(counter);
  ast::Citation citation{id->first, {}, {}, ast::CitationMode::AuthorInText, counter, 0};
  std::vector<ast::Citation> citations;
  citations.push_back(std::move(citation));
  ast::Inlines shown;
  shown.emplace_back(ast::Str{"@" + id->first});
  push_inline(ast::Cite{std::move(citations), std::move(shown)}, 1);
  return true;
}

void InlineParser::backslash() {
  if (pos_ + 1 >= text_.size()) {
    literal('\\');
    return;
  }
  char n = text_[pos_ + 1];
  if (has(Extension::TexMathDoubleBackslash) && n == '\\' && scan_backslash_math(*this, 2)) return;
  if (has(Extension::TexMathSingleBackslash) && scan_backslash_math(*this, 1)) return;
  if (has(Extension::RawTex) && is_letter(n) && try_raw_tex_command(*this)) return;
  bool greedy = ctx_.greedy;
  if (n == '\n') {
    if (!greedy || has(Extension::EscapedLineBreaks)) {
      pos_ += 2;
      while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
      nodes_.emplace_back(LineBreakNode{});
    } else {
      literal('\\');
    }
    return;
  }
  bool escapable;
  if (greedy && n == ' ' && has(Extension::AllSymbolsEscapable)) {
    push_text(nodes_, U'\u00A0');
    pos_ += 2;
    return;
  }
  if (greedy && !has(Extension::AllSymbolsEscapable)) {
    escapable = kMarkdownEscapable.find(n) != std::string_view::npos;
  } else {
    escapable = scan::is_ascii_punctuation(n);
  }
  if (!escapable) {
    literal('\\');
    return;
  }
  if (has(Extension::AutolinkBareUris)) {
    // A bare URL whose scheme or "www." holds an escape is text (the
    // writers escape text that would read as one): the bare-URL pass is
    // told where escapes stand.
    push_escaped(nodes_, n);
    pieces_apart_ = true;
  } else {
    push_text(nodes_, static_cast<unsigned char>(n));
  }
  pos_ += 2;
}

std::optional<std::size_t> InlineParser::note_close(std::size_t open) {
  std::optional<std::vector<std::size_t>>& bracket_match = memos().bracket_match;
  if (!bracket_match) {
    // One pass pairs every "[" with its "]"; a backslash makes the next
    // character ordinary, as the note scan from any "^[" would see it.
    std::vector<std::size_t> match(text_.size(), std::string_view::npos);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      char c = text_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '[') {
        stack.push_back(i);
      } else if (c == ']' && !stack.empty()) {
        match[stack.back()] = i;
        stack.pop_back();
      }
    }
    bracket_match = std::move(match);
  }
  std::size_t m = (*bracket_match)[open];
  if (m == std::string_view::npos) return std::nullopt;
  return m;
}

void InlineParser::caret() {
  if (has(Extension::InlineNotes) && pos_ + 1 < text_.size() && text_[pos_ + 1] == '[' &&
      level_ < emphasis::kMaxInlineDepth && pos_ >= memos().notes_off_before) {
    if (auto close = note_close(pos_ + 1)) {
      InlineParser inner(text_.substr(pos_ + 2, *close - pos_ - 2), defs_, ctx_, extensions_, level_ + 1,
                         cite_cache_);
      ast::Inlines content = inner.run();
      if (inner.depth() + 1 <= emphasis::kMaxInlineDepth) {
        ast::Blocks blocks;
        blocks.emplace_back(ast::Para{std::move(content)});
        push_inline(ast::Note{std::move(blocks)}, inner.depth() + 1);
        pos_ = *close + 1;
        return;
      }
      // Too deep: the notes inside would be rejected the same way, so they
      // are not parsed again one level down.
      memos().notes_off_before = *close;
    }
  }
  if (has(Extension::Superscript)) {
    if (has(Extension::ShortSubsuperscripts) && try_short_script(*this, '^')) return;
    delimiter_run('^');
  } else {
    literal('^');
  }
}

void InlineParser::code_span() {
  std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] == '`') ++pos_;
  std::size_t n = pos_ - start;
  // The closer is the first run of `n` backticks after the opener, most
  // often the very next run, which is measured before any index of the runs
  // is made.  The search stops at that run, so it adds at most one pass over
  // the bytes the loop reads next.
  std::optional<std::size_t> closer;
  const std::size_t next = text_.find('`', pos_);
  if (next == std::string_view::npos) {
    push_slice(nodes_, text_.substr(start, n));
    return;
  }
  std::size_t next_end = next;
  while (next_end < text_.size() && text_[next_end] == '`') ++next_end;
  if (next_end - next == n) closer = next;
  if (!closer && !code_runs_) {
    auto each_run = [&](auto&& f) {
      for (std::size_t i = text_.find('`'); i != std::string_view::npos; i = text_.find('`', i)) {
        std::size_t j = i;
        while (j < text_.size() && text_[j] == '`') ++j;
        f(j - i, i);
        i = j;
      }
    };
    std::size_t count = 0;
    each_run([&](std::size_t, std::size_t) { ++count; });
    code_runs_.emplace();
    code_runs_->reserve(count);
    each_run([&](std::size_t length, std::size_t at) { code_runs_->emplace_back(length, at); });
    std::sort(code_runs_->begin(), code_runs_->end());
  }
  if (!closer) {
    auto it = std::lower_bound(code_runs_->begin(), code_runs_->end(), std::pair{n, pos_});
    if (it != code_runs_->end() && it->first == n) closer = it->second;
  }
  if (!closer) {
    push_slice(nodes_, text_.substr(start, n));
    return;
  }
  std::string_view content = text_.substr(pos_, *closer - pos_);
  pos_ = *closer + n;
  if (has(Extension::RawAttribute) && pos_ < text_.size() && text_[pos_] == '{') {
    std::size_t q = pos_ + 1;
    auto blanks = [&] {
      while (q < text_.size() && (text_[q] == ' ' || text_[q] == '\t')) ++q;
    };
    blanks();
    if (q < text_.size() && text_[q] == '=') {
      std::size_t name = ++q;
      while (q < text_.size() && (is_letter(text_[q]) || is_digit(text_[q]) || text_[q] == '_' || text_[q] == '-')) ++q;
      std::size_t name_end = q;
      blanks();
      if (name_end > name && q < text_.size() && text_[q] == '}') {
        push_inline(ast::RawInline{ast::Format{std::string(text_.substr(name, name_end - name))},
                                   normalize_code(content, ctx_.greedy)});
        pos_ = q + 1;
        return;
      }
    }
  }
  if (has(Extension::InlineCodeAttributes) || has(Extension::Attributes)) {
    ast::Attr attr;
    if (auto a = scan_attr_block()) {
      attr = std::move(a->first);
      pos_ = a->second;
    }
    push_inline(ast::Code{std::move(attr), normalize_code(content, ctx_.greedy)});
    return;
  }
  // Without a syntax for attributes no attribute record is made and moved,
  // and the element is made in its node.
  nodes_.emplace_back(std::in_place_type<InlineNode>, ast::Code{{}, normalize_code(content, ctx_.greedy)},
                      std::uint32_t{0});
}

ast::Inlines parse_inlines(std::string_view text, const LinkDefs& defs, const InlineCtx& ctx,
                           velto_core::Extensions extensions, Nodes* scratch) {
  cite_cache::CiteCache cache(text);
  return parse_inlines_shared(text, defs, ctx, extensions, cache, scratch);
}

ast::Inlines parse_inlines_shared(std::string_view text, const LinkDefs& defs, const InlineCtx& ctx,
                                  velto_core::Extensions extensions, cite_cache::CiteCache& cite_cache,
                                  Nodes* scratch) {
  InlineParser parser(text, defs, ctx, extensions, 0, cite_cache, scratch);
  return parser.run();
}

ast::Inlines parse_meta_inlines(std::string_view text, velto_core::Extensions extensions, bool greedy) {
  std::set<std::string> labels;
  std::map<std::string, ast::Blocks> notes;
  std::map<std::string, std::int32_t> examples;
  std::int32_t counter = 0;
  std::size_t budget = text.size() > (static_cast<std::size_t>(-1) - 64) / 8 ? static_cast<std::size_t>(-1)
                                                                          : text.size() * 8 + 64;
  budget = std::max<std::size_t>(budget, 1048576);
  InlineCtx ctx{&labels, &notes, &examples, &counter, &budget, false, greedy};
  LinkDefs defs;
  return parse_inlines(text, defs, ctx, extensions);
}

}  // namespace velto_readers::commonmark::inline_
