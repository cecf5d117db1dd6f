// The block parser of Jira markup: paragraphs, headings, rules, quote
// lines, block macros, colour blocks, lists and tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/jira/shared.hpp"

namespace velto_readers::jira {

// Nested block parsers (list items, cells, quote, panel and colour bodies)
// stop here; deeper text is read as one paragraph, so hostile nesting such
// as «* * * * …» costs linear time.
inline constexpr int kMaxBlockDepth = 256;

// What one read shares across its nested parsers.
struct ReadState {
  // Empty cells that padding rows to the widest row may still add; a row
  // that needs more sets `padding_passed`, which fails the read.
  std::size_t padding_left = 0;
  bool padding_passed = false;
};

enum class MacroKind { Code, Noformat, Quote, Panel };

struct ListItem {
  std::u32string_view markers;
  std::size_t text_start;
  std::size_t text_end;
};

struct RowCell {
  bool header;
  std::size_t start;
  std::size_t end;
};

// The cells of the row held by [start, end) of `a`.
std::vector<RowCell> parse_table_row(Chars a, std::size_t start, std::size_t end);

// The classes and attributes of a code (`no_language` false) or noformat
// block from its parameter text.
std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>
verbatim_params(bool no_language, std::optional<Chars> params);

class BlockParser {
 public:
  BlockParser(Chars chars, bool color_blocks, bool line_blocks, ReadState& state, int depth);

  velto_ast::ast::Blocks parse_blocks();
  velto_ast::ast::Block parse_paragraph();
  bool line_starts_block(std::size_t at) const;
  std::optional<MacroKind> macro_here(std::size_t at) const;
  bool table_here(std::size_t at) const;

  std::size_t pos = 0;

 private:
  struct Tag {
    MacroKind kind;
    std::size_t close;
    std::optional<Chars> params;
    bool rest_blank;
  };

  std::size_t eol(std::size_t i) const;
  std::size_t next_start(std::size_t i) const;
  void skip_blank_lines();
  // A code block's text runs from `body` to the start of the line
  // `closing`, which ends in the closing tag.
  struct CodeSpan {
    std::size_t body;
    std::size_t closing;
  };

  std::optional<Tag> tag_here(std::size_t at);
  std::optional<CodeSpan> code_span(const Tag& tag);
  std::optional<std::size_t> noformat_close(const Tag& tag);
  // The end of the line holding the closing tag of a code or noformat block
  // that the block loop would read at `at`.
  std::optional<std::size_t> verbatim_end(std::size_t at);
  bool try_macro(const Tag& tag, velto_ast::ast::Blocks& out);
  bool try_code(const Tag& tag, velto_ast::ast::Blocks& out);
  bool try_noformat(const Tag& tag, velto_ast::ast::Blocks& out);
  bool try_quote(const Tag& tag, velto_ast::ast::Blocks& out);
  bool try_panel(const Tag& tag, velto_ast::ast::Blocks& out);
  bool try_color(velto_ast::ast::Blocks& out);
  bool try_heading(velto_ast::ast::Blocks& out);
  bool try_rule(velto_ast::ast::Blocks& out);
  bool try_quote_line(velto_ast::ast::Blocks& out);
  bool bare_macro_on_line(std::size_t from) const;
  void parse_list(velto_ast::ast::Blocks& out);
  void build_lists(const std::vector<ListItem>& items, std::size_t first, std::size_t last,
                   std::size_t depth, velto_ast::ast::Blocks& out);
  void parse_table(velto_ast::ast::Blocks& out);
  velto_ast::ast::Blocks nested(std::size_t start, std::size_t end, bool color_blocks,
                                bool line_blocks);
  std::optional<std::size_t> find_closer(ForwardSearch& cache, std::size_t from,
                                         std::string_view token);

  Chars chars_;
  std::size_t len_;
  bool color_blocks_;
  bool line_blocks_;
  ReadState& state_;
  int depth_;
  mutable ForwardSearch line_ends_;
  ForwardSearch brace_;
  ForwardSearch code_close_;
  ForwardSearch noformat_close_;
  ForwardSearch quote_close_;
  ForwardSearch panel_close_;
};

// The blocks of a whole text, both flags on.
// The blocks of a whole text; `padding_passed` tells whether its tables
// needed more padding than the document's bound allows.
velto_ast::ast::Blocks blocks_from_str(std::string_view text, bool& padding_passed);

}  // namespace velto_readers::jira
