// The RTF parser: groups and their formatting state, the dispatch of
// control words, and the destinations (document information, font and
// style tables, list tables, pictures, fields, bookmarks, footnotes,
// shapes).  Groups nest at most 512 deep; skipped groups and the text of
// destinations are read by counting braces, never by recursion.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/media.hpp"
#include "velto-readers/src/rtf/emitter.hpp"
#include "velto-readers/src/rtf/inlines.hpp"
#include "velto-readers/src/rtf/lexer.hpp"

namespace velto_readers::rtf::parser {

struct Parsed {
  velto_ast::ast::Blocks blocks;
  velto_ast::ast::Meta metadata;
  velto_core::media::MediaBag media;
  // A table asked for more padding than the document's allowance.
  bool padding_exceeded = false;
};

class Parser {
 public:
  // `input_size` sizes the allowance of empty cells that table padding
  // may add.
  // `raw_bytes`: the input was not UTF-8, so its literal characters
  // from 0x80 up are bytes of the document's code page.
  Parser(lexer::Tokens tokens, std::size_t input_size, bool raw_bytes);

  void process();
  Parsed finish() &&;

 private:
  using Token = lexer::Token;
  using Word = lexer::Word;

  inlines::GroupState& state() { return groups_.back(); }
  emitter::Emitter& top() { return emitters_.back(); }
  const Token* peek(std::size_t at) const { return at < tokens_.list.size() ? &tokens_.list[at] : nullptr; }
  bool at_end() const { return pos_ >= tokens_.list.size(); }

  void nested_process();
  void group();
  void control_word(const Token& t);
  void handle_unicode(const Token& t);
  void apply_style_format(const inlines::StyleFormat& style, inlines::CharFormat& format) const;
  void skip_fallback_item();
  // A byte of the current font's code page, or a literal character.
  void push_byte(std::uint8_t byte);
  void push_text(char32_t c);
  // Whether `t` may be the trail byte of a held lead byte.
  bool continues_pair(const Token& t) const;
  code_pages::CodePage page_of_font(std::optional<std::int32_t> font) const;
  void set_font(std::optional<std::int32_t> font);

  // The word that opens the group whose first token is at `pos_` (after
  // an optional "*"), and consuming the two.
  Word group_word() const;
  void enter_destination();
  // Consumes the rest of the current group, its closing brace included.
  void skip_group();
  std::string collect_text();
  // Text pushed to the top emitter, its blanks as spaces.
  void push_words(std::string_view text, const inlines::CharFormat& format);

  void parse_info();
  void parse_fonttbl();
  void parse_stylesheet();
  template <class Read>
  void each_entry(Word entry, Read&& read);
  template <class Use>
  void each_parameter_word(Use&& use);
  void parse_listtable();
  std::vector<emitter::LevelDef> parse_list(std::optional<std::int32_t>& id);
  void parse_listoverridetable();
  void parse_pict();
  void parse_field();
  void parse_bookmark(bool start);
  void parse_footnote();
  void parse_shape();

  lexer::Tokens tokens_;
  std::size_t pos_ = 0;
  std::vector<inlines::GroupState> groups_;
  std::vector<emitter::Emitter> emitters_;
  std::shared_ptr<emitter::PaddingAllowance> padding_;
  std::optional<std::uint16_t> high_surrogate_;
  std::int64_t unicode_skip_ = 0;
  int depth_ = 0;
  velto_ast::ast::Meta metadata_;
  velto_core::media::MediaBag media_;
  std::map<std::int32_t, emitter::Levels> lists_;
  std::map<std::int32_t, std::int32_t> list_overrides_;
  std::map<std::int32_t, std::int32_t> style_levels_;
  std::map<std::int32_t, inlines::StyleFormat> styles_;
  std::set<std::int32_t> monospace_fonts_;
  // The code page of each font that names one, the document's code page
  // and its default font.
  std::map<std::int32_t, std::int32_t> font_pages_;
  std::int32_t document_page_ = 1252;
  std::optional<std::int32_t> default_font_;
  code_pages::Decoder bytes_;
  bool raw_bytes_ = false;
};

}  // namespace velto_readers::rtf::parser
