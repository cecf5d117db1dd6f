// The state of one man page conversion, shared by the block, list and table
// routines.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/man/inline.hpp"

namespace velto_readers::man {

enum class IdStyle : std::uint8_t { Plain, Gfm, None };

struct HeadingIds {
  heading_ids::IdRegistry registry;
  IdStyle style = IdStyle::None;
  bool ascii = false;

  std::string assign(const velto_ast::ast::Inlines& inlines);
};

// Lines macro expansion may still produce; produced text is counted in
// `Parser::text_bytes_left`, shared with string interpolation.
struct ExpansionBudget {
  std::uint64_t lines_left = 0;
};

// Deeper `.RS` blocks and lists than this are read flat.
inline constexpr std::size_t kMaxNesting = 64;

struct Parser {
  std::vector<std::string> lines;
  std::deque<std::string> queue;
  HeadingIds heading_ids;
  std::size_t position = 0;
  velto_ast::ast::Meta meta;
  inline_text::Strings strings;
  std::map<std::string, std::vector<std::string>, std::less<>> macros;
  ExpansionBudget expansion_budget;
  bool else_pending = false;
  // Text macros and strings may still produce in this document.
  std::uint64_t text_bytes_left = 0;
  // Empty cells table padding may still add in this document.
  std::uint64_t padding_cells_left = 0;
  // Nesting of block runs and lists, and `.RS` lines read past the bound
  // whose `.RE` must close nothing.
  std::size_t depth = 0;
  std::size_t flat_rs = 0;

  const char* limit_passed = nullptr;

  inline_text::Env env() { return inline_text::Env{strings, text_bytes_left, limit_passed}; }

  // The current line: the queue front, else the input line at `position`.
  const std::string* current() const;
  std::optional<std::string> take_line();
  void advance();
  void reprocess_as(std::string_view body);
  void expand_macro(const std::string& name, const std::vector<std::string>& args,
                    std::vector<std::string>& out);
  void define_string(std::string_view args);
  void parse_title(std::string_view args);
  void define_macro(std::string_view args);
  // Handles `.if`, `.ie` and `.el`.
  void conditional(std::string_view name, std::string_view args);

  velto_ast::ast::Blocks parse_blocks(bool in_rs, bool in_item);
  velto_ast::ast::Block parse_verbatim();
  bool link_label_is_plain() const;
  void parse_link(std::string target, velto_ast::ast::Inlines& para);
  velto_ast::ast::Blocks parse_aborted_link();
  velto_ast::ast::Blocks parse_list();
  velto_ast::ast::Inlines read_term();
  velto_ast::ast::Blocks parse_tbl();
};

}  // namespace velto_readers::man
