// The RTF tokenizer: braces, control words with their parameters, control
// symbols, hexadecimal escapes, binary data and literal characters.
// Control-word names the reader knows are looked up once here and carried
// as a `Word`; every other name is `Word::unknown`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/bytes.hpp"

namespace velto_readers::rtf::lexer {

#define VELTO_RTF_WORDS(X)                                                                                     \
  X(b) X(i) X(ul) X(uld) X(ulw) X(uldb) X(ulth) X(ulthd) X(uldash) X(ulwave) X(uldashd) X(ulhwave)            \
  X(uldashdd) X(ulnone) X(strike) X(striked) X(super) X(superscript) X(sub) X(subscript) X(nosupersub)       \
  X(scaps) X(caps) X(v) X(plain) X(f) X(s) X(pard) X(outlinelevel) X(uc) X(u) X(par) X(line) X(softline)      \
  X(tab) X(intbl) X(cell) X(nestcell) X(row) X(nestrow) X(trowd) X(cellx) X(ls) X(ilvl) X(emdash) X(endash)  \
  X(bullet) X(lquote) X(rquote) X(ldblquote) X(rdblquote) X(emspace) X(enspace) X(qmspace) X(zwj) X(zwnj)    \
  X(ltrmark) X(rtlmark) X(bin) X(info) X(pict) X(field) X(fonttbl) X(bkmkstart) X(bkmkend) X(shpinst)       \
  X(footnote) X(listtable) X(listoverridetable) X(stylesheet) X(shppict) X(colortbl) X(listtext) X(revtbl)   \
  X(rsidtbl) X(generator) X(filetbl) X(pgdsctbl) X(header) X(headerl) X(headerr) X(headerf) X(footer)        \
  X(footerl) X(footerr) X(footerf) X(pnseclvl) X(pn) X(pntext) X(pntxta) X(pntxtb) X(themedata)              \
  X(colorschememapping) X(latentstyles) X(datastore) X(nonshppict) X(xmlnstbl) X(wgrffmtfilter) X(template_)  \
  X(fchars) X(lchars) X(atnid) X(atnauthor) X(annotation) X(title) X(author) X(subject) X(comment)           \
  X(company) X(doccomm) X(manager) X(keywords) X(operator_) X(category) X(fmodern) X(list) X(listid)         \
  X(listlevel) X(levelnfc) X(levelnfcn) X(levelstartat) X(listoverride) X(pngblip) X(jpegblip) X(emfblip)    \
  X(picwgoal) X(pichgoal) X(fldinst) X(fldrslt) X(shptxt) X(sp) X(sn) X(sv)     \
  X(ansicpg) X(deff) X(fcharset) X(cpg) X(mac) X(pc) X(pca) X(itap) X(nesttableprops) X(nonesttables)

enum class Word : std::uint16_t {
  unknown,
#define VELTO_RTF_ENUM(name) name,
  VELTO_RTF_WORDS(VELTO_RTF_ENUM)
#undef VELTO_RTF_ENUM
};

// The name of a known word ("operator" for `operator_`).
std::string_view word_name(Word w);

struct Token {
  enum class Kind : std::uint8_t { GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, RawBytes, Text, Space };
  Kind kind = Kind::Text;
  Word word = Word::unknown;
  bool has_param = false;
  std::int32_t param = 0;
  // Text and ControlSymbol: the character; HexByte: the byte; RawBytes:
  // the offset of its bytes in `Tokens::raw`.
  std::uint32_t value = 0;
  std::uint32_t length = 0;  // RawBytes
};

struct Tokens {
  std::vector<Token> list;
  velto_core::Bytes raw;
};

// Valid UTF-8 as its characters, anything else one character per byte.
std::u32string decode_input(velto_core::ByteView input);

Tokens tokenize(std::u32string_view text);

}  // namespace velto_readers::rtf::lexer
