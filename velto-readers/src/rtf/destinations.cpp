// The destination handlers of the parser.  Each starts at the token after
// the group's opening brace and consumes the group up to and including its
// closing brace (or to the end of the tokens).
#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/inline_text.hpp"
#include "velto-readers/src/numeric.hpp"
#include "velto-readers/src/rtf/chars.hpp"
#include "velto-readers/src/rtf/destinations.hpp"
#include "velto-readers/src/rtf/parser.hpp"

namespace velto_readers::rtf::parser {

namespace ast = velto_ast::ast;
using inlines::CharFormat;
using lexer::Token;
using lexer::Word;
using K = Token::Kind;

// Flattens the rest of the current group, nested groups included, into UTF-8 without touching the
// emitters. The cursor must already be past the opening brace, which is why depth starts at 1. The
// fallback count, the pending surrogate and the byte decoder are local, and the code page is the
// one in force on entry.
std::string Parser::collect_text() {
  const std::vector<Token>& list = tokens_.list;
  std::string out;
  std::size_t depth = 1;
  std::int64_t uc = std::max<std::int32_t>(state().uc, 0);
  std::int64_t skip = 0;
  std::optional<std::uint16_t> high;
  code_pages::Decoder bytes;
  const code_pages::CodePage page = state().page;
  while (pos_ < list.size()) {
    const Token& t = list[pos_];
    // A held lead byte that this token cannot complete comes out as U+FFFD before the token's own
    // text, which keeps the output in order.
    if (bytes.holds_lead() && !continues_pair(t)) {
      if (auto c = bytes.flush()) velto_ast::unicode::append_utf8(out, *c);
    }
    if (skip > 0) {
      // A closing brace cancels what is left of the fallback and is then handled below as usual.
      // Swallowing it would leave depth too high and run past the end of the group.
      if (t.kind == K::GroupEnd) {
        skip = 0;
      } else {
        ++pos_;
        // A whole group counts as one fallback item, like a single character token.
        if (t.kind == K::GroupStart) skip_group();
        --skip;
        continue;
      }
    }
    ++pos_;
    switch (t.kind) {
      case K::GroupStart: ++depth; break;
      case K::GroupEnd:
        if (--depth == 0) return out;
        break;
      case K::Text:
        // After a held lead the token is its trail byte, even below 0x80. Otherwise the page
        // applies just to raw bytes from 0x80 to 0xFF; other values are taken as code points.
        if (bytes.holds_lead() || (raw_bytes_ && t.value >= 0x80 && t.value < 0x100)) {
          if (auto c = bytes.feed(page, static_cast<std::uint8_t>(t.value))) velto_ast::unicode::append_utf8(out, *c);
        } else {
          velto_ast::unicode::append_utf8(out, static_cast<char32_t>(t.value));
        }
        break;
      case K::Space: out += ' '; break;
      case K::ControlSymbol:
        if (bytes.holds_lead()) {
          if (auto c = bytes.feed(page, static_cast<std::uint8_t>(t.value))) velto_ast::unicode::append_utf8(out, *c);
        } else {
          for (const char32_t c : chars::symbol_text(t.value)) velto_ast::unicode::append_utf8(out, c);
        }
        break;
      case K::HexByte:
        if (auto c = bytes.feed(page, static_cast<std::uint8_t>(t.value))) velto_ast::unicode::append_utf8(out, *c);
        break;
      case K::RawBytes: break;
      case K::ControlWord:
        if (t.word == Word::u) {
          if (auto c = chars::unicode_char(t.has_param, t.param, high)) velto_ast::unicode::append_utf8(out, *c);
          skip = uc;
        } else if (t.word == Word::uc) {
          // Without a parameter the count is 1, and a negative one counts as 0.
          uc = !t.has_param ? 1 : std::max<std::int32_t>(t.param, 0);
        } else if (t.word == Word::tab) {
          out += '\t';
        } else if (auto c = chars::special_char(t.word)) {
          velto_ast::unicode::append_utf8(out, *c);
        }
        break;
    }
  }
  return out;
}

// Feeds plain text to the current emitter, sending spaces and tabs through push_space so that runs
// of them merge into one.
void Parser::push_words(std::string_view text, const CharFormat& format) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto d = velto_ast::unicode::decode(text, at);
    at += d.length;
    if (d.code_point == U' ' || d.code_point == U'\t') {
      // push_space does not look at the hidden flag, unlike push_char, so it has to be tested
      // here.
      if (!format.hidden) top().push_space(format);
    } else {
      top().push_char(d.code_point, format);
    }
  }
}

// Reads the document information group, one field per subgroup, into metadata_ under the control
// word's own name.
void Parser::parse_info() {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupEnd) return;
    if (t.kind != K::GroupStart) continue;
    const Word word = group_word();
    enter_destination();
    // The text is collected even for a word that is not kept, since this is what moves the cursor
    // past the subgroup's closing brace.
    const std::string text = collect_text();
    switch (word) {
      case Word::title: case Word::author: case Word::subject: case Word::comment: case Word::company:
      case Word::doccomm: case Word::manager: case Word::keywords: case Word::operator_: case Word::category: {
        ast::Inlines words = inline_text::words_to_inlines(text);
        // An empty field leaves an earlier value in place.
        if (!words.empty()) metadata_[std::string(lexer::word_name(word))] = ast::MetaInlines{std::move(words)};
        break;
      }
      default: break;
    }
  }
}

// Records which fonts are monospace and which code page a font's bytes use. `font` is the entry
// being read; it is empty between entries, so words found there change nothing. Entries may stand
// in groups of their own or follow one another directly, separated by ";".
void Parser::parse_fonttbl() {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  std::size_t depth = 1;
  std::optional<std::int32_t> font;
  // A font's explicit code page beats the one its character set implies.
  bool explicit_page = false;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupStart) {
      ++depth;
    } else if (t.kind == K::GroupEnd) {
      if (--depth == 0) break;
      // A font's entry ends with its group, not with the groups inside it
      // (its alternative name, its panose number).
      if (depth == 1) font.reset();
    } else if (t.kind == K::Text && t.value == ';') {
      font.reset();
    } else if (t.kind == K::ControlWord && t.word == Word::f) {
      // A new font number starts a new entry, so the previous entry's explicit code page no longer
      // blocks its character set.
      font = t.has_param ? std::optional<std::int32_t>(t.param) : std::nullopt;
      explicit_page = false;
    } else if (t.kind == K::ControlWord && t.word == Word::fmodern && font) {
      monospace_fonts_.insert(*font);
    } else if (t.kind == K::ControlWord && t.word == Word::fcharset && font && t.has_param && !explicit_page) {
      // A Mac character set is read in the document's own Mac code page.
      std::optional<std::int32_t> page = t.param == 77 && document_page_ >= 10000
                                             ? std::optional<std::int32_t>(document_page_)
                                             : code_pages::CodePage::of_charset(t.param);
      // With charset 77, a document page of 10001 gives 10001, while one of 1252 gives the 10000
      // of of_charset.
      if (page) {
        font_pages_[*font] = *page;
      } else {
        // A set that names no page also removes what an earlier definition of the same font number
        // left behind.
        font_pages_.erase(*font);
      }
    } else if (t.kind == K::ControlWord && t.word == Word::cpg && font && t.has_param) {
      font_pages_[*font] = t.param;
      explicit_page = true;
    }
  }
  // The current font is set again once the table is read, because the entries above may have
  // changed what is recorded for it.
  set_font(state().font);
}

namespace {

// Writers that leave the outline level of the first heading style implicit
// (it is level 0) still name the style "heading 1" to "heading 9", in any
// letter case: the name gives the level.
std::optional<std::int32_t> heading_style_level(std::string_view entry) {
  // Trimming happens on both sides of removing the ";", so that " Heading 2 ;" becomes "Heading
  // 2", which gives level 1.
  std::string name = trim_white_space(entry);
  if (!name.empty() && name.back() == ';') name.pop_back();
  name = trim_white_space(name);
  constexpr std::string_view kHeading = "heading ";
  // The exact length rejects longer names such as "heading 10" or "heading 1 Char".
  if (name.size() != kHeading.size() + 1) return std::nullopt;
  for (std::size_t i = 0; i < kHeading.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kHeading[i]) return std::nullopt;
  }
  const char digit = name.back();
  if (digit < '1' || digit > '9') return std::nullopt;
  return digit - '1';
}

}  // namespace

// Reads one style from each subgroup into styles_ and its outline level, if it has one, into
// style_levels_. Groups nested inside an entry are skipped, so their words and text do not mix
// with the style's own.
void Parser::parse_stylesheet() {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupEnd) return;
    if (t.kind != K::GroupStart) continue;
    const Token* star = peek(pos_);
    if (star != nullptr && star->kind == K::ControlSymbol && star->value == '*') ++pos_;
    inlines::StyleFormat style;
    std::optional<std::int32_t> number;
    std::optional<std::int32_t> level;
    std::string name;
    while (pos_ < list.size()) {
      const Token& u = list[pos_++];
      if (u.kind == K::GroupEnd) break;
      if (u.kind == K::GroupStart) {
        skip_group();
        continue;
      }
      if (u.kind == K::Text || u.kind == K::Space) {
        // The name serves just to recognise the short heading names, so it is cut at 64 bytes, and
        // a character outside ASCII becomes "?", which cannot match.
        if (name.size() < 64) name += u.kind == K::Space ? ' ' : static_cast<char>(u.value < 0x80 ? u.value : '?');
        continue;
      }
      if (u.kind != K::ControlWord) continue;
      // The first "\s" gives the style number, and without a parameter it is style 0.
      if (u.word == Word::s && !number) {
        number = u.has_param ? u.param : 0;
      } else if (u.word == Word::outlinelevel) {
        level = u.has_param ? u.param : 0;
      } else {
        style.apply_control(lexer::word_name(u.word), u.has_param, u.param);
      }
    }
    // An entry that gave no number is dropped, as there is no key to store it under.
    if (!number) continue;
    // An explicit outline level takes precedence over the one the name implies.
    if (!level) level = heading_style_level(name);
    if (level) style_levels_[*number] = *level;
    styles_[*number] = style;
  }
}

namespace {

// Turns a level's number format code into a list style. Nothing means the emitter builds a bullet
// list; that covers a missing code as well as 23 and 255. Any other unlisted code still gives an
// ordered list, in the default style.
std::optional<ast::ListNumberStyle> number_style(std::optional<std::int32_t> nfc) {
  if (!nfc) return std::nullopt;
  switch (*nfc) {
    case 0: return ast::ListNumberStyle::Decimal;
    case 1: return ast::ListNumberStyle::UpperRoman;
    case 2: return ast::ListNumberStyle::LowerRoman;
    case 3: return ast::ListNumberStyle::UpperAlpha;
    case 4: return ast::ListNumberStyle::LowerAlpha;
    case 23: case 255: return std::nullopt;
    default: return ast::ListNumberStyle::DefaultStyle;
  }
}

}  // namespace

// Reads the rest of the group just entered, its closing brace included,
// handing each control word that carries a parameter to `use`; subgroups
// are skipped whole.
template <class Use>
void Parser::each_parameter_word(Use&& use) {
  const std::vector<Token>& list = tokens_.list;
  while (pos_ < list.size()) {
    const Token& u = list[pos_++];
    if (u.kind == K::GroupEnd) return;
    if (u.kind == K::GroupStart) {
      skip_group();
      continue;
    }
    // Words without a parameter are held back, so callers can read u.param without testing
    // has_param.
    if (u.kind == K::ControlWord && u.has_param) use(u);
  }
}

// Reads one list definition up to its closing brace. The levels are returned in document order, so
// a level's index in the vector is its level number. The id comes back through the parameter
// because it may stand before or after the levels, and it stays empty if the group has none.
std::vector<emitter::LevelDef> Parser::parse_list(std::optional<std::int32_t>& id) {
  const std::vector<Token>& list = tokens_.list;
  std::vector<emitter::LevelDef> levels;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupEnd) break;
    if (t.kind == K::ControlWord && t.word == Word::listid && t.has_param) id = t.param;
    if (t.kind != K::GroupStart) continue;
    if (group_word() != Word::listlevel) {
      skip_group();
      continue;
    }
    enter_destination();
    emitter::LevelDef level;
    std::optional<std::int32_t> nfc;
    std::optional<std::int32_t> nfcn;
    each_parameter_word([&](const Token& u) {
      if (u.word == Word::levelnfc) nfc = u.param;
      if (u.word == Word::levelnfcn) nfcn = u.param;
      if (u.word == Word::levelstartat) level.start = u.param;
    });
    // "\levelnfc" takes precedence over "\levelnfcn", whichever of them comes first.
    level.style = number_style(nfc ? nfc : nfcn);
    levels.push_back(level);
  }
  return levels;
}

// Walks a table destination: each subgroup opened by `entry` is entered and
// handed to `read`, every other subgroup skipped whole.
template <class Read>
void Parser::each_entry(Word entry, Read&& read) {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupEnd) return;
    if (t.kind != K::GroupStart) continue;
    if (group_word() != entry) {
      skip_group();
      continue;
    }
    enter_destination();
    // `read` has to consume the entry up to and including its closing brace, because the next
    // closing brace this loop meets is taken as the end of the table.
    read();
  }
}

void Parser::parse_listtable() {
  each_entry(Word::list, [&] {
    std::optional<std::int32_t> id;
    std::vector<emitter::LevelDef> levels = parse_list(id);
    // A list without an id is dropped, since no override could refer to it; a repeated id replaces
    // the earlier list.
    if (id) lists_[*id] = std::make_shared<const std::vector<emitter::LevelDef>>(std::move(levels));
  });
}

// An override contributes just the link from its "\ls" number to a list id. Its subgroups are
// skipped, and an entry lacking either number is dropped.
void Parser::parse_listoverridetable() {
  each_entry(Word::listoverride, [&] {
    std::optional<std::int32_t> id;
    std::optional<std::int32_t> number;
    each_parameter_word([&](const Token& u) {
      if (u.word == Word::listid) id = u.param;
      if (u.word == Word::ls) number = u.param;
    });
    if (id && number) list_overrides_[*number] = *id;
  });
}

// There are 1440 twips to an inch, so a goal of 2160 is 1.5 inches. A size that was not given adds
// no attribute.
ast::Attr picture_attr(std::optional<std::int32_t> width, std::optional<std::int32_t> height) {
  ast::Attr attr;
  if (width) attr.attributes.emplace_back("width", numeric::general_decimal(*width / 1440.0) + "in");
  if (height) attr.attributes.emplace_back("height", numeric::general_decimal(*height / 1440.0) + "in");
  return attr;
}

velto_core::Bytes decode_hex(std::string_view digits) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  velto_core::Bytes out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    // The digits "4a" give 4 * 16 + 10 = 74.
    out.push_back(static_cast<std::uint8_t>(value(digits[i]) * 16 + value(digits[i + 1])));
  }
  return out;
}

// Gathers a picture's bytes, stores them in media_ and pushes an image that refers to them by
// name. The data may come as raw bytes or as hexadecimal text, and both are collected until the
// group ends. The whole group is consumed before the decision to drop a picture, so the cursor is
// right in either case.
void Parser::parse_pict() {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  std::size_t depth = 1;
  std::optional<Word> kind;
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
  velto_core::Bytes bytes;
  std::string hex;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupStart) {
      ++depth;
    } else if (t.kind == K::GroupEnd) {
      if (--depth == 0) break;
    } else if (t.kind == K::ControlWord) {
      // The first recognised format wins. A picture with none of the three leaves kind empty and
      // is dropped below.
      if (!kind && (t.word == Word::pngblip || t.word == Word::jpegblip || t.word == Word::emfblip)) kind = t.word;
      if (t.word == Word::picwgoal && t.has_param) width = t.param;
      if (t.word == Word::pichgoal && t.has_param) height = t.param;
    } else if (depth == 1 && t.kind == K::RawBytes) {
      // The token holds an offset into tokens_.raw and a length, not the bytes. Data counts just
      // at the picture's own depth.
      bytes.insert(bytes.end(), tokens_.raw.begin() + t.value, tokens_.raw.begin() + t.value + t.length);
    } else if (depth == 1 && t.kind == K::Text) {
      const char32_t c = static_cast<char32_t>(t.value);
      // Letters a to f occur in ordinary text too, so without the depth test the text of a
      // subgroup would get into the picture data.
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) hex += static_cast<char>(c);
    }
  }
  if (!kind) return;
  // Raw bytes take precedence; the hexadecimal digits are decoded when there are none.
  velto_core::Bytes data = !bytes.empty() ? std::move(bytes) : decode_hex(hex);
  if (data.empty()) return;
  const std::string mime = *kind == Word::pngblip ? "image/png" : *kind == Word::jpegblip ? "image/jpeg" : "image/emf";
  // The name is derived from the type and the bytes, so it has to be computed before the bytes are
  // moved into media_.
  std::string name = velto_core::media::content_addressed_name(mime, data);
  media_.insert(name, mime, std::move(data));
  ast::Inlines alt;
  alt.push_back(ast::Str{"image"});
  top().push_node(ast::Image{picture_attr(width, height), std::move(alt), ast::Target{std::move(name), ""}},
                  state().format);
}

// Works by code points rather than bytes, so a space such as U+3000, three bytes in UTF-8, is
// removed whole. Text made of nothing but white space comes back empty.
std::string trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end) {
    const auto d = velto_ast::unicode::decode(s, begin);
    if (!velto_ast::unicode::is_white_space(d.code_point)) break;
    begin += d.length;
  }
  while (end > begin) {
    const auto d = velto_ast::unicode::decode_before(s, end);
    if (!velto_ast::unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return std::string(s.substr(begin, end - begin));
}

// Removes the quotes wherever they stand, not just at the ends, and trims afterwards, so blanks
// just inside the quotes go as well.
std::string strip_field_quotes(std::string_view text) {
  std::string s;
  for (const char c : text) {
    if (c != '"') s += c;
  }
  return trim_white_space(s);
}

namespace {

bool is_field_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the next word and leaves `at` just behind it. At the end of the text the result is
// empty. The view points into `text`, which has to outlive it.
std::string_view next_field_word(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_field_space(text[at])) ++at;
  const std::size_t from = at;
  while (at < text.size() && !is_field_space(text[at])) ++at;
  return text.substr(from, at - from);
}

}  // namespace

// ASCII letters are raised so that callers can compare with one spelling: "macrobutton x" gives
// "MACROBUTTON".
std::string field_code(std::string_view instruction) {
  std::size_t at = 0;
  std::string code(next_field_word(instruction, at));
  for (char& c : code) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return code;
}

// Skips two words, the field code and the macro's name: "MACROBUTTON NoMacro Click here" gives
// "Click here". Spaces inside the remaining text are kept.
std::string macro_button_text(std::string_view instruction) {
  std::size_t at = 0;
  next_field_word(instruction, at);
  next_field_word(instruction, at);
  while (at < instruction.size() && is_field_space(instruction[at])) ++at;
  return std::string(instruction.substr(at));
}

// Has three outcomes: nothing when the field is no hyperlink, an empty string for a hyperlink
// without a target, and otherwise the target. The text before the first backslash is the address;
// if that is blank, an "\l" switch supplies an anchor. So `HYPERLINK "a.html"` gives "a.html" and
// `HYPERLINK \l "top"` gives "#top".
std::optional<std::string> parse_hyperlink(std::string_view text) {
  const std::size_t at = text.find("HYPERLINK");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(at + 9);
  std::string candidate = strip_field_quotes(rest.substr(0, rest.find('\\')));
  if (!candidate.empty()) return candidate;
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::size_t i = rest.find('\\');
  while (i != std::string_view::npos) {
    std::size_t j = i + 1;
    while (j < rest.size() && is_letter(rest[j])) ++j;
    // The switch has to be the single letter l; for "\lx" the letters end at i + 3, and the search
    // goes on with the next backslash.
    if (j == i + 2 && rest[i + 1] == 'l') {
      const std::size_t next = rest.find('\\', j);
      std::string anchor = strip_field_quotes(rest.substr(j, next == std::string_view::npos ? next : next - j));
      return anchor.empty() ? std::string() : "#" + anchor;
    }
    i = rest.find('\\', i + 1);
  }
  return std::string();
}

// Reads a field's instruction and result, which are separate subgroups, and joins them once the
// field's group has ended. Holding both back until then makes their order unimportant and lets the
// link wrap the whole result.
void Parser::parse_field() {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  std::optional<std::string> target;
  std::optional<ast::Inlines> result;
  std::optional<std::size_t> macro_button;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupEnd) break;
    if (t.kind != K::GroupStart) continue;
    const Word word = group_word();
    if (word == Word::fldinst) {
      enter_destination();
      // The start is kept so that a MACROBUTTON instruction can be read a second time, as text.
      const std::size_t start = pos_;
      std::string instruction;
      std::size_t depth = 1;
      while (pos_ < list.size()) {
        const Token& u = list[pos_++];
        if (u.kind == K::GroupStart) {
          ++depth;
        } else if (u.kind == K::GroupEnd) {
          if (--depth == 0) break;
        } else if (u.kind == K::Text) {
          velto_ast::unicode::append_utf8(instruction, static_cast<char32_t>(u.value));
        } else if (u.kind == K::Space) {
          instruction += ' ';
        } else if (u.kind != K::RawBytes) {
          // An escaped backslash has to survive, since it introduces a switch. The other tokens
          // that land here also become a backslash, which ends the address in parse_hyperlink.
          instruction += '\\';
        }
      }
      if (auto found = parse_hyperlink(instruction)) target = std::move(found);
      if (field_code(instruction) == "MACROBUTTON") macro_button = start;
    } else if (word == Word::fldrslt) {
      enter_destination();
      // The result is collected in an emitter of its own, so that it can be wrapped in a link
      // before it joins the paragraph. It starts from a copy of the current group state, and the
      // pushes and pops on both stacks have to stay paired around nested_process. Sharing padding_
      // makes its table cells count against the same allowance.
      emitters_.emplace_back(true, padding_);
      groups_.push_back(state());
      nested_process();
      groups_.pop_back();
      emitter::Emitter done = std::move(emitters_.back());
      emitters_.pop_back();
      result = std::move(done).finish_inlines();
    } else {
      skip_group();
    }
  }
  if (macro_button && (!result || result->empty())) {
    // A placeholder shows the text of its instruction: the words after the
    // macro's name.  The instruction is read again, as text.
    const std::size_t end = pos_;
    // The first reading turned escapes and control words into backslashes, so the instruction is
    // read again with collect_text, which decodes them. The cursor is then put back behind the
    // field.
    pos_ = *macro_button;
    const std::string text = collect_text();
    pos_ = end;
    push_words(macro_button_text(text), state().format);
    return;
  }
  if (!result) return;
  // An empty target still makes a link, since the test is whether one was found at all.
  ast::Inlines shown = target ? inlines::linkify(ast::Target{*target, ""}, std::move(*result)) : std::move(*result);
  // The nodes got their formatting in the inner emitter, so a plain format is passed to avoid
  // applying the surrounding one again.
  for (ast::Inline& in : shown) top().push_node(std::move(in), CharFormat{});
}

// The name is collected for an end mark too, because that consumes the group. The end closes the
// innermost open bookmark, whatever its name.
void Parser::parse_bookmark(bool start) {
  enter_destination();
  const std::string name = trim_white_space(collect_text());
  if (start) {
    top().open_bookmark(name);
  } else {
    top().close_bookmark();
  }
}

// Builds the note's blocks in an emitter and a group state of their own. Just the font and code
// page carry over, so bytes still decode correctly while the formatting around the reference, such
// as superscript, stays out of the note.
void Parser::parse_footnote() {
  enter_destination();
  emitters_.emplace_back(false, padding_);
  inlines::GroupState fresh;
  fresh.font = state().font;
  fresh.page = state().page;
  groups_.push_back(fresh);
  nested_process();
  groups_.pop_back();
  emitter::Emitter done = std::move(emitters_.back());
  emitters_.pop_back();
  // The inner state is already popped, so this is the format at the place of the reference.
  top().push_node(ast::Note{std::move(done).finish_blocks()}, state().format);
}

// Looks inside a shape for its text and its picture and skips the rest. No emitter is pushed, so
// what is found joins the surrounding flow.
void Parser::parse_shape() {
  enter_destination();
  const std::vector<Token>& list = tokens_.list;
  while (pos_ < list.size()) {
    const Token& t = list[pos_++];
    if (t.kind == K::GroupEnd) return;
    if (t.kind != K::GroupStart) continue;
    const Word word = group_word();
    if (word == Word::shptxt) {
      enter_destination();
      nested_process();
    } else if (word == Word::sp) {
      enter_destination();
      std::string name;
      while (pos_ < list.size()) {
        const Token& u = list[pos_++];
        if (u.kind == K::GroupEnd) break;
        if (u.kind != K::GroupStart) continue;
        const Word inner = group_word();
        if (inner == Word::sn) {
          enter_destination();
          name = trim_white_space(collect_text());
        } else if (inner == Word::sv && name == "pib") {
          enter_destination();
          nested_process();
        } else {
          skip_group();
        }
      }
    } else {
      skip_group();
    }
  }
}

}  // namespace velto_readers::rtf::parser
