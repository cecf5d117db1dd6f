// Text routines and the declarations the modules of the DokuWiki reader
// share.  All parsing works on code point arrays; positions are indices.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::dokuwiki {

namespace ast = velto_ast::ast;
using View = std::u32string_view;
inline constexpr std::size_t npos = std::u32string_view::npos;

// Switches handed unchanged to every block and inline routine.
struct Flags {
  bool smart = false;
  bool dollars = false;
  // Cells that padding short table rows may still add in this document, and
  // whether a row needed more, which fails the read.
  std::size_t* padding_left = nullptr;
  bool* padding_passed = nullptr;
};

// Nesting limit shared by blocks and inlines.
inline constexpr unsigned kMaxDepth = 32;

std::u32string to_chars(std::string_view utf8);
std::string to_utf8(View text);
bool is_ws(char32_t c);
bool is_blank(View text);
View trim(View text);
std::string normalize_newlines(std::string_view text);
std::size_t leading_spaces(View line);
bool starts_with(View text, View prefix);

// Closing-marker searches over one text.  A query remembers its answer, so
// the many openers of a run without a closer share one forward search: the
// answer stays valid for every later start up to the occurrence it found.
class Finder {
 public:
  explicit Finder(View text) : text_(text) {}
  // The first index at or after `from` where `needle` occurs, or npos.
  std::size_t find(std::size_t from, View needle);
  View text() const { return text_; }

 private:
  struct Memo {
    std::u32string needle;
    std::size_t from;
    std::size_t at;
  };
  View text_;
  std::vector<Memo> memo_;
};

// Inline scanner entry: the inlines of one text.
ast::Inlines inline_content(View text, Flags flags, unsigned depth);
// Block parser over a text split at line feeds (footnote bodies).
ast::Blocks parse_blocks_str(View text, Flags flags, unsigned depth);

// Lists and tables, called by the block loop with the line cursor.
bool list_marker(View line, std::size_t& spaces, bool& ordered);
// `lines` are views into the text `finder` searches, one after another.
ast::Block parse_list(const std::vector<View>& lines, std::size_t& cursor, Finder& finder,
                      Flags flags, unsigned depth);
// Where a "<code>" or "<file>" region opening at `start` of the finder's
// text ends (past its closing tag), or npos when none opens there or it is
// never closed.
std::size_t code_region_end(Finder& finder, std::size_t start);
// The blocks of a list item's text, which runs over several lines when it
// holds code: the text before a code region, the code, the text after it.
ast::Blocks item_blocks(View text, Flags flags, unsigned depth);
std::vector<View> split_row(View line);
ast::Alignment cell_align(View cell);
ast::Block parse_table(const std::vector<View>& lines, std::size_t& cursor, Flags flags,
                       unsigned depth);

}  // namespace velto_readers::dokuwiki
