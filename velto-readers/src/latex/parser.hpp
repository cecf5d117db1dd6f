// The one state record of the LaTeX reader and its input model: a stack of
// character frames, the source at the bottom and macro expansions above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/heading_ids.hpp"

namespace velto_readers::latex {

namespace ast = velto_ast::ast;

using Chars = std::u32string;
using CharView = std::u32string_view;

// What `peek` gives past the end of the input: no character has this value.
inline constexpr char32_t kEnd = 0x110000;

// A run of a shared character buffer: a frame's text or a raw argument
// taken out of the input without copying it.
struct Slice {
  std::shared_ptr<const Chars> buf;
  std::size_t begin = 0;
  std::size_t end = 0;

  CharView view() const { return buf ? CharView(*buf).substr(begin, end - begin) : CharView(); }
  std::size_t size() const { return end - begin; }
  bool empty() const { return begin == end; }
  std::string utf8() const;
};

Slice make_slice(Chars chars);
Chars decode_utf8(std::string_view text);
std::string encode_utf8(CharView chars);

// Characters that continue a control word besides the letters: "@" after
// \makeatletter, "_" and ":" after \ExplSyntaxOn.
inline constexpr std::uint8_t kAtLetter = 1;
inline constexpr std::uint8_t kExplLetters = 2;
// A frame that reads its names as the reading position does.
inline constexpr std::int16_t kCurrentLetters = -1;

struct Frame {
  std::shared_ptr<const Chars> buf;
  std::size_t pos = 0;
  std::size_t end = 0;
  // A macro's expansion reads its names as they were read where the macro
  // was defined (TeX reads a body's names once, at its definition).
  std::int16_t letters = kCurrentLetters;
  // The closing-brace look-ahead of `peek_env_after`, remembered: no "}"
  // stands in [brace_from, brace_at), and brace_at is a "}" or `end`.
  bool brace_known = false;
  std::size_t brace_from = 0;
  std::size_t brace_at = 0;
};

struct Macro {
  Chars body;
  std::optional<Chars> default_arg;
  std::size_t nargs = 0;
  std::uint8_t letters = 0;
};

using MacroTable = std::map<std::string, Macro, std::less<>>;

// One budget per read, shared by every child parser: macro expansion and the
// copies taken for child parsers draw on it, table padding on its cells.
// Past `expansions_left`, `chars_left` or `cells_left` the read fails.
struct Limits {
  std::uint64_t expansions_left = 0;
  std::uint64_t chars_left = 0;
  std::uint64_t cells_left = 0;
  bool exceeded = false;
  // The limit passed first, as the error names it.
  const char* passed = "";

  // False (and `exceeded` set) when `n` more characters do not fit.
  bool charge(std::uint64_t n);
  // The same for empty cells added to pad table rows.
  bool charge_cells(std::uint64_t n);
  // The same for one more macro expansion.
  bool charge_expansion();

  // Where the brace group opened at `open` of a large buffer closes (SIZE_MAX
  // when it never does), once the buffer has been scanned for groups often
  // enough to be indexed; none when that is not known.  Nested notes each
  // read the rest of their group, so without the index every level would
  // scan the rest of the input again.
  std::optional<std::size_t> brace_close(const std::shared_ptr<const Chars>& buf, std::size_t open);
  void note_brace_scan(const std::shared_ptr<const Chars>& buf, std::size_t scanned);

 private:
  struct BraceIndex {
    std::shared_ptr<const Chars> buf;
    std::vector<std::uint32_t> close;
    std::uint64_t scanned = 0;
  };
  std::map<const Chars*, BraceIndex> braces_;
};

struct BlockEnd {
  enum class Kind : std::uint8_t { Input, Env, ItemOrEnv };
  Kind kind = Kind::Input;
  Chars name;
};

// What the source defines as verbatim beyond the built-in environments:
// environments with a verbatim body and short verb characters.
struct VerbatimSyntax {
  std::set<std::string, std::less<>> environments;
  std::string short_verbs;
};

enum class InlineMode : std::uint8_t { Group, Optional, Paragraph, SingleQuoted, DoubleQuoted };

// How deep block lists and inline groups nest before a guarded entry gives
// an empty list.
inline constexpr std::uint32_t kMaxDepth = 256;
inline constexpr std::uint32_t kMaxExpansionFrames = 200;

class Parser {
 public:
  Parser(Limits* limits, velto_core::Extensions extensions);

  // --- input model ---------------------------------------------------------
  void set_source(std::string_view text);
  void set_frame(Slice text);
  // The character k places ahead of the reading position, across frames.
  char32_t peek(std::size_t k = 0) const;
  bool at_end() const { return peek() == kEnd; }
  // True when the logical input continues with `lit`.
  bool matches(CharView lit) const;
  char32_t bump();
  void skip_block_ws();
  void skip_spaces_tabs();
  // The name of the environment marker `lit` stands at, at most `max_name`
  // characters long.
  std::optional<Chars> peek_env_after(CharView lit, std::size_t max_name = SIZE_MAX);
  bool env_after_is(CharView lit, CharView name);
  void consume_env_marker(CharView lit);
  bool at_control_word(std::string_view word) const;
  std::optional<std::string> peek_control_word() const;
  std::string consume_control_word();
  // True when `c` continues a control word at the reading position.
  bool is_name_char(char32_t c) const;
  // Sets `letters` for \makeatletter and its kin; false for other words.
  bool apply_letters_switch(std::string_view word);

  // --- block loop ------------------------------------------------------------
  ast::Blocks parse_blocks(const BlockEnd& end);
  ast::Blocks parse_blocks_bounded(const BlockEnd& end);
  std::optional<ast::Blocks> parse_block_construct();
  bool advance_over_stray();
  void capture_meta(const std::string& word);
  std::string assign_id(std::string_view text);

  // --- environments ----------------------------------------------------------
  ast::Blocks parse_environment(const Chars& name);
  std::string read_environment_source(CharView name);
  void consume_end();
  // A float's body: its blocks, its caption (empty or one Plain) and label.
  struct Float {
    ast::Blocks blocks;
    ast::Blocks caption;
    std::optional<std::string> label;
  };
  Float collect_float(const Chars& name);
  ast::Block parse_verbatim_env(const Chars& name, std::vector<std::string> classes,
                                std::vector<std::pair<std::string, std::string>> attrs);
  // The items of a list (and, for a description, their terms).
  std::pair<std::vector<ast::Blocks>, std::vector<ast::Inlines>> parse_list_items(const Chars& name,
                                                                                  bool terms);
  ast::Inlines parse_group_inlines_capturing_label(std::optional<std::string>& label);

  // --- macros and raw arguments ----------------------------------------------
  ast::Blocks parse_macro_definition(const std::string& word);
  bool try_expand_macro();
  std::optional<Slice> read_group_raw();
  std::optional<Slice> read_optional_raw();
  std::optional<std::string> take_defined_name();
  void skip_command_args(std::string_view name);
  void skip_adjacent_arguments();

  // --- running text ----------------------------------------------------------
  ast::Inlines parse_inlines(InlineMode mode);
  void parse_inlines_into(InlineMode mode, ast::Inlines& out);
  std::string read_math_body(CharView terminator);
  // A math environment's source up to its "\\end{name}", macros expanded.
  std::string read_math_env_source(CharView name);
  void copy_math_piece(Chars& text);
  void apply_switch(std::uint8_t kind, InlineMode mode, ast::Inlines& out, std::string& pending);
  void read_accent_symbol(std::uint8_t kind, std::string& pending);
  std::optional<std::string> read_verb();
  // The text after a short verb character, which stands at the reading
  // position.
  std::optional<std::string> read_short_verb();
  ast::Inlines parse_group_inlines();
  ast::Blocks parse_group_blocks();
  std::string reconstruct_command(const std::string& name);
  void exec_named(const std::string& name, ast::Inlines& out, std::string& pending);
  Parser child(Slice text, bool child_in_figure) const;
  ast::Inlines parse_text_inlines(Slice text);

  bool has(velto_core::Extension e) const { return extensions.contains(e); }
  // Room for a block list and the paragraphs in it.
  bool blocks_fit() const { return depth + 2 <= kMaxDepth; }

  std::vector<Frame> frames;
  std::shared_ptr<MacroTable> macros;
  velto_core::Extensions extensions;
  std::map<std::string, ast::MetaValue> meta;
  heading_ids::IdRegistry ids;
  std::int32_t level_offset = 0;
  std::uint32_t expansion_frames = 0;
  std::uint32_t expansions = 0;
  std::uint32_t depth = 0;
  bool smart = false;
  bool in_figure = false;
  bool in_float = false;
  bool ws_newline = false;
  // The mode that encloses the quotations being read: a quotation stops
  // wherever that mode would, so an opening mark that closes nowhere stays
  // a mark instead of taking the rest of the paragraph, group or document.
  InlineMode quote_outer = InlineMode::Paragraph;
  // Set when a quotation stopped at a paragraph break, which the enclosing
  // paragraph then ends at.
  bool quote_par_break = false;
  VerbatimSyntax verbatim;
  // The characters besides letters that names read here take (kAtLetter,
  // kExplLetters).
  std::uint8_t letters = 0;
  Limits* limits;
  // While set, every consumed character is appended here (the source text
  // of a macro definition kept as raw LaTeX).
  Chars* record = nullptr;
  // Characters consumed so far: tells a paragraph that read only silent
  // commands from one that read nothing.
  std::uint64_t consumed = 0;

 private:
  void pop_spent();
  ast::Block read_heading(const std::string& word, std::int32_t intrinsic);
};

// Raises `depth` for the lifetime of the guard.
class DepthGuard {
 public:
  explicit DepthGuard(Parser& p) : p_(p) { ++p_.depth; }
  ~DepthGuard() {
    if (p_.depth > 0) --p_.depth;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Parser& p_;
};

}  // namespace velto_readers::latex
