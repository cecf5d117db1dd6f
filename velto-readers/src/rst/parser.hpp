// The state of one reStructuredText parse and the line routines every part
// of the reader uses.  One `Parser` serves the whole document: nested bodies
// are parsed by the same `blocks` on views of the prepared lines.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/rst/definitions.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/include.hpp"
#include "velto-readers/src/rst/tables.hpp"

namespace velto_readers::rst {

namespace ast = velto_ast::ast;

// Lines are views: into the prepared input, or suffixes of such lines once
// an indentation or a marker is cut off.  A body is never copied.
using Lines = std::vector<std::string_view>;
using Slice = std::span<const std::string_view>;

// Nested bodies and quotations deeper than this are not parsed for markup.
inline constexpr std::size_t kMaxNesting = 256;

struct SectionStyle {
  char32_t adornment;
  bool overline;
  bool operator==(const SectionStyle&) const = default;
};

// Included files nested deeper than this are not read.
inline constexpr std::size_t kMaxIncludeDepth = 64;

// What one conversion shares with the parsers of the files it includes.
struct Shared {
  Shared(std::string_view root, std::size_t expansion, std::size_t cells)
      : files(root), expansion_left(expansion), cells_left(cells) {}
  include::Files files;
  // Bytes that footnote and substitution expansions may still add; each
  // expansion is charged its text, so definitions that refer to each other
  // twice cannot grow the document exponentially.
  std::size_t expansion_left;
  // Whether an expansion found the budget spent, which fails the read.
  bool expansion_passed = false;
  // Positions of the grid tables' cell matrices still allowed; past them
  // the read fails.
  std::size_t cells_left;
  bool cells_passed = false;
  // Notes made so far: notes are numbered in the order they are made, as
  // their references stand in the document.
  std::size_t notes = 0;
  // Titles' identifiers, unique across the document and what it includes.
  heading_ids::IdRegistry ids;
};

struct Parser {
  Parser(const definitions::Definitions& defs, velto_core::Extensions exts, Shared& conversion)
      : definitions(defs), extensions(exts), shared(conversion) {}

  std::vector<SectionStyle> section_styles;
  std::string default_role = "title-reference";
  const definitions::Definitions& definitions;
  velto_core::Extensions extensions;
  std::size_t auto_footnote_next = 0;
  std::size_t symbol_footnote_next = 0;
  std::size_t anonymous_next = 0;
  std::size_t include_depth = 0;
  // Levels of nested bodies and quotations entered so far.
  std::size_t nesting = 0;
  // Custom roles by their name as written.
  std::map<std::string, definitions::RoleDef, std::less<>> roles;
  // Normalised reference name to destination.
  std::map<std::string, std::string, std::less<>> targets;
  // Normalised names of the substitutions being expanded, innermost last.
  std::vector<std::string> substitution_stack;
  // The footnote bodies being parsed, each with the number of its note: a
  // reference to one of them links to that note instead of expanding it.
  struct OpenFootnote {
    const definitions::Body* body;
    std::size_t number;
  };
  std::vector<OpenFootnote> open_footnotes;
  Shared& shared;

  // block.cpp
  ast::Blocks blocks(Slice lines);
  // A nested body: `blocks` one level deeper, on a fresh stack segment when
  // the stack runs low; past `kMaxNesting` one paragraph of its text.
  ast::Blocks nested_blocks(Slice lines);
  std::size_t paragraph(Slice lines, std::size_t b, ast::Blocks& out);
  ast::Block header(std::string_view text, char32_t adornment, bool overline);
  std::size_t definition_list(Slice lines, std::size_t i, ast::Blocks& out);
  // explicit.cpp: the directive at `start`, its region ending before `end`.
  void directive(std::string_view name, Slice lines, std::size_t start, std::size_t end, ast::Blocks& out);
  // "role": a custom role declared from "name(base)" and the options.
  void register_role(std::string_view argument, const tables::Options& options);
  // The citations of the pre-pass as one `Div` "citations", if any.
  std::optional<ast::Block> citation_block();
  ast::Block line_block_directive(const Lines& content);
  // The blocks of the file `path` names, when "include" may read it.
  void include(std::string_view path, ast::Blocks& out);
  ast::Block figure(const directives::SplitDirective& parts);

  // tables.cpp: a grid or simple table at line `i`, and the index after
  // it; nothing when the lines there draw none.
  std::optional<std::size_t> grid_table(Slice lines, std::size_t i, ast::Blocks& out, tables::Memo& memo);
  std::optional<std::size_t> simple_table(Slice lines, std::size_t i, ast::Blocks& out, tables::Memo& memo);
  ast::Cell text_cell(std::string_view text, std::int64_t row_span, std::int64_t col_span);
  std::vector<ast::Row> simple_rows(std::span<const std::u32string> lines, const tables::Columns& columns);
  void table_directive(std::string_view argument, const Lines& content, ast::Blocks& out);
  void list_table(std::string_view title, const tables::Options& options, const Lines& content, ast::Blocks& out);
  void csv_table(std::string_view title, const tables::Options& options, const Lines& content, ast::Blocks& out);
  ast::Block make_table(std::string_view title, const std::optional<std::vector<double>>& widths,
                        std::vector<std::vector<ast::Cell>> head, std::vector<std::vector<ast::Cell>> body,
                        std::size_t columns);

  // inline.cpp
  ast::Inlines inlines_no_trim(std::string_view text);
  ast::Inlines inlines(std::string_view text);

  std::string next_anonymous();
  // Takes `bytes` from the expansion budget; false, taking nothing, when
  // too few are left.
  bool charge_expansion(std::size_t bytes) {
    if (bytes > shared.expansion_left) {
      shared.expansion_passed = true;
      return false;
    }
    shared.expansion_left -= bytes;
    return true;
  }
  // Takes `cells` from the bound on cells made by padding and spans; false,
  // taking nothing, when too few are left.
  bool charge_cells(std::size_t cells) {
    if (cells > shared.cells_left) {
      shared.cells_passed = true;
      return false;
    }
    shared.cells_left -= cells;
    return true;
  }
  // Every placeholder destination replaced through `targets`.
  void resolve_deferred(ast::Blocks& blocks);
};

// The blocks of a whole text: its definitions collected, its blocks parsed
// by a fresh `Parser` at the given include depth and nesting level, its
// references resolved.  The section styles seen so far are the including
// text's: an included file's titles continue its outline, and the styles
// it adds are the including text's from then on.
ast::Blocks document_blocks(std::string_view text, velto_core::Extensions extensions, Shared& shared,
                            std::size_t include_depth, std::size_t nesting,
                            std::vector<SectionStyle>& section_styles);

// A reference's destination until the document is read: a marker and the
// normalised name.
inline constexpr std::string_view kPlaceholder{"\0ref\0", 5};
std::string defer_reference(std::string_view name);
// The name an indirect target ("name_", "`a phrase`_") refers to.
std::optional<std::string> indirect_referent(std::string_view text);
// White space and the characters URIs may not hold, percent-encoded.
std::string escape_uri(std::string_view text);

// Lines of the text: CR LF and CR read as LF, TABs expanded to multiples of
// 8 columns, form and vertical feeds read as spaces, trailing white space
// removed.
std::vector<std::string> preprocess(std::string_view text);

std::string_view dedent(std::string_view line, std::size_t n);
std::size_t indent_of(std::string_view line);
bool is_blank(std::string_view line);

// A paragraph's text before a literal block: "text::" shows "text:",
// "text ::" shows "text", "::" alone shows nothing.
std::string minimize_colons(std::string_view text);

// The line without its first `n` characters (all of it when shorter).
std::string_view drop_chars(std::string_view line, std::size_t n);
std::string_view trim(std::string_view text);
// The byte length of the text without its trailing white space.
std::size_t trim_end_size(std::string_view text);
std::string_view trim_start(std::string_view text);
std::size_t char_count(std::string_view text);

}  // namespace velto_readers::rst
