/*
 * Drives the tokens into an emitter. One cursor moves forward through the list, and an opening
 * brace recurses through group and nested_process back into process, which returns at the matching
 * closing brace. Character format, font and code page live on a stack of group states, so popping
 * a state restores them, while paragraph settings are written straight to the current emitter and
 * outlast the group. Bytes pass through a decoder that may hold the first half of a character
 * between tokens. finish moves the results out, so it comes last.
 */
#include "velto-readers/src/rtf/parser.hpp"

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/rtf/chars.hpp"

namespace velto_readers::rtf::parser {

namespace ast = velto_ast::ast;
using inlines::CharFormat;
using lexer::Token;
using lexer::Word;
using K = Token::Kind;

namespace {

// Groups nested deeper than this are skipped whole, which bounds the recursion.
constexpr int kMaxDepth = 512;
constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 4 * 1024 * 1024;

// A toggle word is off only with an explicit zero: "\b0" is off, "\b" and "\b1" are on.
bool on_off(const Token& t) { return !(t.has_param && t.param == 0); }

// Destinations whose text must not reach the document body. Some, such as "listtext" and
// "nonesttables", hold fallback text for readers without lists or nested tables, which would
// otherwise appear beside the real content.
bool is_skipped_destination(Word w) {
  switch (w) {
    case Word::colortbl: case Word::listtext: case Word::revtbl: case Word::rsidtbl: case Word::generator:
    case Word::filetbl: case Word::pgdsctbl: case Word::header: case Word::headerl: case Word::headerr:
    case Word::headerf: case Word::footer: case Word::footerl: case Word::footerr: case Word::footerf:
    case Word::pnseclvl: case Word::pn: case Word::pntext: case Word::pntxta: case Word::pntxtb:
    case Word::themedata: case Word::colorschememapping: case Word::latentstyles: case Word::datastore:
    case Word::nonshppict: case Word::xmlnstbl: case Word::wgrffmtfilter: case Word::template_:
    case Word::fchars: case Word::lchars: case Word::atnid: case Word::atnauthor: case Word::annotation:
    case Word::nonesttables:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The padding allowance is shared by pointer, so it counts for the document and not per emitter.
// It grows with the input: 1000 units of input size allow 1048576 + 16000 = 1064576 cells. One
// group state and one emitter are there from the start.
Parser::Parser(lexer::Tokens tokens, std::size_t input_size, bool raw_bytes)
    : tokens_(std::move(tokens)),
      padding_(std::make_shared<emitter::PaddingAllowance>(
          emitter::PaddingAllowance{(std::uint64_t{1} << 20) + 16 * std::uint64_t{input_size}})),
      raw_bytes_(raw_bytes) {
  groups_.emplace_back();
  emitters_.emplace_back(false, padding_);
}

// Asked only while a lead byte is held: tells whether the token can supply the trail byte.
// Anything else makes process flush the lead first.
bool Parser::continues_pair(const Token& t) const {
  if (t.kind == K::HexByte) return true;
  // A trail byte that is a backslash or a brace is written escaped.
  if (t.kind == K::ControlSymbol) return t.value == '\\' || t.value == '{' || t.value == '}';
  return t.kind == K::Text && (t.value < 0x80 || (raw_bytes_ && t.value < 0x100));
}

void Parser::push_byte(std::uint8_t byte) {
  // The decoder gives nothing while it waits for a trail byte, so a character may appear only on
  // the second call.
  if (auto c = bytes_.feed(state().page, byte)) top().push_char(*c, state().format);
}

void Parser::push_text(char32_t c) {
  // A held lead claims the next character even when it is ASCII, since trail bytes may fall in
  // that range. The cast loses nothing, because continues_pair has already turned away larger
  // values.
  if (bytes_.holds_lead() || (raw_bytes_ && c >= 0x80 && c < 0x100)) {
    push_byte(static_cast<std::uint8_t>(c));
  } else {
    top().push_char(c, state().format);
  }
}

// A font without a page of its own falls back to the document's page.
code_pages::CodePage Parser::page_of_font(std::optional<std::int32_t> font) const {
  if (font) {
    if (auto it = font_pages_.find(*font); it != font_pages_.end()) return code_pages::CodePage::of(it->second);
  }
  return code_pages::CodePage::of(document_page_);
}

// Font and page change together, because the group state keeps the looked-up page and bytes are
// decoded from that. The monospace flag is left to the caller.
void Parser::set_font(std::optional<std::int32_t> font) {
  state().font = font;
  state().page = page_of_font(font);
}

Parsed Parser::finish() && {
  Parsed out;
  out.blocks = std::move(emitters_.front()).finish_blocks();
  out.metadata = std::move(metadata_);
  out.media = std::move(media_);
  // Read after finish_blocks, which may still assemble tables and use up the allowance.
  out.padding_exceeded = padding_->exceeded;
  return out;
}

void Parser::nested_process() {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { process(); });
}

void Parser::skip_fallback_item() {
  const Token& t = tokens_.list[pos_];
  if (t.kind == K::GroupEnd) {
    // Fallback text cannot reach past its group. The closing brace is not consumed here, so
    // process still sees it and returns.
    unicode_skip_ = 0;
    return;
  }
  ++pos_;
  if (t.kind == K::GroupStart) skip_group();
  --unicode_skip_;
}

void Parser::process() {
  const std::vector<Token>& list = tokens_.list;
  while (pos_ < list.size()) {
    if (unicode_skip_ > 0) {
      skip_fallback_item();
      continue;
    }
    const Token& t = list[pos_++];
    // A lead byte without a partner is written out before the token is handled, so it keeps its
    // place and the format that applied to it.
    if (bytes_.holds_lead() && !continues_pair(t)) {
      if (auto c = bytes_.flush()) top().push_char(*c, state().format);
    }
    switch (t.kind) {
      case K::GroupStart: group(); break;
      // The brace has been consumed, so the caller goes on just behind the group.
      case K::GroupEnd: return;
      case K::ControlWord: control_word(t); break;
      case K::ControlSymbol:
        // A lead still held here means that the symbol is an escaped backslash or brace, the only
        // ones continues_pair lets through; it is the trail byte.
        if (bytes_.holds_lead()) {
          push_byte(static_cast<std::uint8_t>(t.value));
        } else {
          top().push_str(chars::symbol_text(t.value), state().format);
        }
        break;
      case K::HexByte: push_byte(static_cast<std::uint8_t>(t.value)); break;
      case K::Text: push_text(static_cast<char32_t>(t.value)); break;
      case K::Space:
        if (!state().format.hidden) top().push_space(state().format);
        break;
      case K::RawBytes: break;
    }
  }
}

// Looks ahead without moving the cursor, stepping over a leading "\*". An ordinary group therefore
// still runs its first word: in "{\b x}" the "\b" is handled by process.
Word Parser::group_word() const {
  std::size_t at = pos_;
  const Token* t = peek(at);
  if (t != nullptr && t->kind == K::ControlSymbol && t->value == '*') t = peek(++at);
  return t != nullptr && t->kind == K::ControlWord ? t->word : Word::unknown;
}

// Moves past the optional "\*" and the destination word, so that only the group's content is left
// to read.
void Parser::enter_destination() {
  const Token* t = peek(pos_);
  if (t != nullptr && t->kind == K::ControlSymbol && t->value == '*') t = peek(++pos_);
  if (t != nullptr && t->kind == K::ControlWord) ++pos_;
}

void Parser::skip_group() {
  const std::vector<Token>& list = tokens_.list;
  // Starts at 1 because the group's own opening brace is already consumed. Unclosed groups end
  // with the token list.
  std::size_t depth = 1;
  while (pos_ < list.size()) {
    const K k = list[pos_++].kind;
    if (k == K::GroupStart) ++depth;
    if (k == K::GroupEnd && --depth == 0) return;
  }
}

void Parser::group() {
  ++depth_;
  // The depth is raised before the test and lowered on both ways out, so it stays balanced.
  if (depth_ > kMaxDepth) {
    skip_group();
    --depth_;
    return;
  }
  const Token* first = peek(pos_);
  const bool ignorable = first != nullptr && first->kind == K::ControlSymbol && first->value == '*';
  // Known destinations are matched before the "\*" mark is considered, so "{\*\shppict" is read,
  // while an unrecognised word behind "\*" drops its group.
  switch (group_word()) {
    case Word::info: parse_info(); break;
    case Word::pict: parse_pict(); break;
    case Word::field: parse_field(); break;
    case Word::fonttbl: parse_fonttbl(); break;
    case Word::bkmkstart: parse_bookmark(true); break;
    case Word::bkmkend: parse_bookmark(false); break;
    case Word::shpinst: parse_shape(); break;
    case Word::footnote: parse_footnote(); break;
    case Word::listtable: parse_listtable(); break;
    case Word::listoverridetable: parse_listoverridetable(); break;
    case Word::stylesheet: parse_stylesheet(); break;
    // A nested table's row properties end its row ("\nestrow").
    case Word::nesttableprops:
      enter_destination();
      groups_.push_back(state());
      nested_process();
      groups_.pop_back();
      break;
    case Word::shppict:
      enter_destination();
      nested_process();
      break;
    default:
      if (is_skipped_destination(group_word()) || ignorable) {
        skip_group();
      } else {
        groups_.push_back(state());
        nested_process();
        groups_.pop_back();
      }
  }
  --depth_;
}

// Only what the style sets is copied; empty fields leave the format as it was. The font affects
// just the monospace flag here, so the caller must still call set_font for the code page.
void Parser::apply_style_format(const inlines::StyleFormat& style, CharFormat& f) const {
  if (style.bold) f.bold = *style.bold;
  if (style.italic) f.italic = *style.italic;
  if (style.underline) f.underline = *style.underline;
  if (style.strikeout) f.strikeout = *style.strikeout;
  if (style.superscript) f.superscript = *style.superscript;
  if (style.subscript) f.subscript = *style.subscript;
  if (style.small_caps) f.small_caps = *style.small_caps;
  if (style.all_caps) f.all_caps = *style.all_caps;
  if (style.hidden) f.hidden = *style.hidden;
  if (style.font) f.monospace = monospace_fonts_.contains(*style.font);
}

void Parser::handle_unicode(const Token& t) {
  // One half of a surrogate pair may yield no character yet; the half is kept in high_surrogate_
  // for the next call.
  if (auto c = chars::unicode_char(t.has_param, t.param, high_surrogate_)) top().push_char(*c, state().format);
  unicode_skip_ = std::max<std::int32_t>(state().uc, 0);
}

void Parser::control_word(const Token& t) {
  CharFormat& f = state().format;
  // A missing parameter reads as 0, so a bare "\f" selects font 0 and a bare "\s" style 0.
  const std::int32_t n = t.has_param ? t.param : 0;
  emitter::Emitter& e = top();
  switch (t.word) {
    case Word::b: f.bold = on_off(t); break;
    case Word::i: f.italic = on_off(t); break;
    case Word::ul: f.underline = on_off(t); break;
    case Word::uld: case Word::ulw: case Word::uldb: case Word::ulth: case Word::ulthd: case Word::uldash:
    case Word::ulwave: case Word::uldashd: case Word::ulhwave: case Word::uldashdd:
      f.underline = true;
      break;
    case Word::ulnone: f.underline = false; break;
    case Word::strike: case Word::striked: f.strikeout = on_off(t); break;
    case Word::super: case Word::superscript: f.superscript = on_off(t); break;
    case Word::sub: case Word::subscript: f.subscript = on_off(t); break;
    case Word::nosupersub: f.superscript = f.subscript = false; break;
    case Word::scaps: f.small_caps = on_off(t); break;
    case Word::caps: f.all_caps = on_off(t); break;
    case Word::v: f.hidden = on_off(t); break;
    case Word::plain:
      f = CharFormat{};
      // The format no longer carries a font, so the default font's code page is restored as well.
      set_font(default_font_);
      break;
    case Word::f:
      f.monospace = monospace_fonts_.contains(n);
      set_font(n);
      break;
    case Word::ansicpg:
      document_page_ = n;
      // Selects the current font again so that its page is looked up anew; a font without its own
      // page moves to the new document page.
      set_font(state().font);
      break;
    case Word::mac: case Word::pc: case Word::pca:
      document_page_ = t.word == Word::mac ? 10000 : t.word == Word::pc ? 437 : 850;
      set_font(state().font);
      break;
    case Word::deff:
      default_font_ = n;
      set_font(n);
      break;
    case Word::s: {
      // The format and the heading level come from separate maps, and a style may be in either,
      // both or neither.
      if (auto it = styles_.find(n); it != styles_.end()) {
        apply_style_format(it->second, f);
        if (it->second.font) set_font(it->second.font);
      }
      if (auto it = style_levels_.find(n); it != style_levels_.end()) e.heading_level = it->second;
      break;
    }
    case Word::pard: {
      f = CharFormat{};
      // Style 0 serves as the base that a reset paragraph returns to, for both the format and the
      // heading level. Font and code page are not touched.
      if (auto it = styles_.find(0); it != styles_.end()) apply_style_format(it->second, f);
      auto level = style_levels_.find(0);
      e.heading_level = level != style_levels_.end() ? std::optional<std::int32_t>(level->second) : std::nullopt;
      e.in_table = false;
      e.nesting = 1;
      e.in_list = false;
      e.list_number = 0;
      e.list_level = 0;
      e.levels.reset();
      break;
    }
    case Word::outlinelevel: e.heading_level = n; break;
    case Word::uc: state().uc = !t.has_param ? 1 : std::max<std::int32_t>(t.param, 0); break;
    case Word::u: handle_unicode(t); break;
    case Word::par: e.end_paragraph(); break;
    case Word::line: case Word::softline: e.push_break(f); break;
    case Word::tab:
      if (!f.hidden) e.push_space(f);
      break;
    case Word::intbl: e.in_table = true; break;
    case Word::itap: e.nesting = n; break;
    // The same call serves both table kinds; the flag says whether the innermost or the outermost
    // table is meant.
    case Word::cell: case Word::nestcell: e.end_cell(t.word == Word::nestcell); break;
    case Word::row: case Word::nestrow: e.end_row(t.word == Word::nestrow); break;
    case Word::trowd: e.define_row(); break;
    case Word::cellx: e.define_cell(); break;
    case Word::ls: {
      e.in_list = true;
      if (!t.has_param) {
        e.list_number = 0;
        e.levels.reset();
        break;
      }
      auto over = list_overrides_.find(n);
      // The number goes through the override table to a list id: if 3 maps to 7, "\ls3" takes the
      // levels of list 7 but keeps 3 as its list number. Without an override the number itself is
      // tried as the id, and an unknown list leaves the levels null.
      const std::int32_t id = over != list_overrides_.end() ? over->second : n;
      auto found = lists_.find(id);
      e.list_number = n;
      e.levels = found != lists_.end() ? found->second : nullptr;
      break;
    }
    case Word::ilvl: e.list_level = n; break;
    default:
      // Words that stand for a character are written as text; other words have no effect.
      if (auto c = chars::special_char(t.word)) e.push_char(*c, f);
  }
}

}  // namespace velto_readers::rtf::parser
