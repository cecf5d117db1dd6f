// The Typst reader's one state record for one reading, and the entry points
// of its markup grammar.  There is no syntax tree: code is evaluated where it
// is met, so the markup and code routines share this record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/error.hpp"
#include "velto-readers/src/typst/regex.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

namespace show {
struct Selector;
struct Transform;
struct Rule;
}  // namespace show

// A show rule whose content is being read: where that content begins, and
// the text rules that begin there too (kept once applied).
struct ShowFrame {
  std::size_t start = 0;
  bool text = false;
  std::vector<std::shared_ptr<const show::Rule>> leading;
};

// Nesting of files, sub-documents, content blocks, list items, emphasis and
// calls stops here; deeper content is read as plain text.
inline constexpr std::size_t kMaxDepth = 64;

// The markers of bullet list items per level, where a set rule gave them.
using ListMarkers = std::shared_ptr<const std::vector<std::optional<Value>>>;

// Pending control flow left by `break`, `continue` or `return`.
struct Pending {
  struct Nothing {};
  struct Break {};
  struct Continue {};
  struct Return {
    Value value;
  };
  std::variant<Nothing, Break, Continue, Return> flow;
};

struct ExprCache {
  std::size_t start = 0;
  std::size_t end = 0;
  Value value;
};

// Bracket matches of one bracket kind, found by matching passes that later
// look-ups consult, so that matching costs linear time in total.
struct BracketTable {
  std::size_t built_for = 0;  // the length of the input the table belongs to
  // Per position where a scan's tokens begin: the group of positions at the
  // same depth, or UINT32_MAX when no pass has come by.
  std::vector<std::uint32_t> group_of;
  // Per group: the close character where the depth falls below the group's.
  std::vector<std::uint32_t> group_close;
};

enum class RunMode { Paragraph, Inline };

struct Parser {
  std::u32string chars;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool line_mode = false;
  // Inside a code block's statements rather than markup: a show rule there
  // governs the statements after it, and a line break does not end an
  // expression that goes on with `else` or `.method`.
  bool code_mode = false;
  std::optional<std::string> base_dir;
  std::size_t depth = 0;
  std::size_t block_indent = 0;
  std::map<std::string, Value> bindings;
  std::map<std::string, Function> functions;
  std::vector<std::string> block_lets;
  std::vector<std::string> star_modules;
  std::map<std::string, std::string> import_aliases;
  std::set<std::string> included;
  Pending pending;
  ast::ListAttributes enum_settings;
  // The bullet list markers a set rule gave that hold words, one per level
  // (cycling); a level without words has none, which leaves the bullet.
  // Shared, so that a content block saves and restores them in one step.
  ListMarkers list_markers;
  // Bullet lists open around the item being read.
  std::size_t bullet_level = 0;
  ast::Meta metadata;
  std::optional<std::size_t> include_end;
  std::optional<ExprCache> expr_cache;
  std::optional<ast::Blocks> pending_blocks;
  std::set<std::string> labels;
  std::set<std::pair<std::size_t, std::size_t>> failed_emphasis;
  std::uint64_t copy_budget = 0;
  // Calls of a name that no built-in or binding answers, so far.
  std::size_t pass_throughs = 0;

  // The evaluation budget of the reading: steps of work left, the nesting of
  // code constructs inside one another, and the failure once either ran out.
  // A failed reading reads nothing more (the region bound becomes 0).
  std::uint64_t steps_left = 0;
  std::size_t nesting = 0;
  std::optional<velto_core::Error> failure;
  // Per open code range, the values its `let`s overwrote (absent: unbound
  // before), restored when the range ends.
  std::vector<std::map<std::string, std::optional<Value>>> scopes;
  // Per open `while` iteration, the values bindings held before their first
  // change in it, so that the loop can tell whether the body changed any.
  std::vector<std::map<std::string, std::optional<Value>>> watches;

  // Look-aside records of the scanners (not part of the language's state).
  BracketTable square_brackets;
  BracketTable parentheses;
  BracketTable braces;
  // (end bound, earliest "$" whose scan for a closing "$" failed).
  std::map<std::size_t, std::size_t> failed_math;

  // Include, import and data files.  Every file read lies inside one root,
  // the canonical base directory the reading started with (else the working
  // directory), resolved at the first file; one reading reads at most
  // kMaxFiles files of kMaxFileBytes together.  `included` holds the
  // canonical paths of the files being evaluated.
  static constexpr std::size_t kMaxFiles = 1000;
  static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;
  struct Loaded {
    std::string path;                   // canonical
    std::optional<std::string> folder;  // of the path as joined, when it has one
    std::size_t start = 0;              // the file's text within `chars`
    std::size_t stop = 0;
  };
  std::optional<std::optional<std::filesystem::path>> file_root;
  std::size_t files_left = kMaxFiles;
  std::uint64_t file_bytes_left = kMaxFileBytes;
  // The canonical form of the path joined onto `base_dir`, when it lies in
  // the root.  `existing`: the whole path must exist; otherwise (an image,
  // whose file may be missing) the part that exists is resolved and the
  // rest normalised.
  std::optional<std::filesystem::path> confine_path(std::string_view path, bool existing);
  // The text of a confined regular file, read within the bounds and added
  // to the evaluation budget; nothing when refused, missing or not UTF-8.
  std::optional<std::string> read_file(const std::filesystem::path& file);
  std::optional<Loaded> open_source(std::string_view path);
  ast::Blocks file_blocks(const Loaded& file);
  Value include_statement();
  Value import_statement();
  std::vector<std::pair<std::string, std::string>> import_names();
  Value data_call(const std::string& kind, const std::vector<Arg>& args);
  std::optional<Value> call_files(const std::string& name, std::vector<Arg>& args);

  explicit Parser(std::u32string text, std::optional<std::string> base = std::nullopt);

  // The bound of the region: `end` or the input length, whichever is smaller.
  std::size_t limit() const {
    if (failure) return 0;
    return end < chars.size() ? end : chars.size();
  }
  bool at_end() const { return pos >= limit(); }
  // The character at `i`, or 0 past the region.
  char32_t at(std::size_t i) const { return i < limit() ? chars[i] : 0; }

  // Block level.
  ast::Blocks blocks(std::size_t indent);
  std::optional<ast::Blocks> block_construct(std::size_t width, std::size_t content_indent);
  ast::Blocks paragraph_from(ast::Inlines prefix, std::size_t indent);
  std::vector<std::pair<ast::Inlines, ast::Blocks>> list_items(std::size_t marker_indent, int kind);
  std::pair<bool, std::size_t> item_marker(int kind) const;
  ast::Blocks sub_blocks(std::size_t start, std::size_t stop);
  ast::Blocks content_block();

  // Inline level.
  std::optional<ast::Inlines> inline_run_from(ast::Inlines prefix, char32_t stop, RunMode mode);
  bool toggles_emphasis() const;
  std::optional<std::string> label();
  bool label_end(std::size_t position) const;
  std::string slice(std::size_t start, std::size_t stop) const;
  std::pair<bool, std::size_t> balanced(char32_t open, char32_t close);
  std::pair<std::string, std::string> raw_span();
  // The formula of "$...$" at `pos`, which then stands after it; none
  // (and `pos` unmoved) without a closing "$".
  std::optional<ast::Inline> math_literal();

  // Code.
  Value code_expression();
  // Spaces and tabs.
  void skip_spaces();
  // Spaces, tabs, line feeds (not in line mode) and comments.
  void skip_argument_space();
  // The keyword and the space around it, when the keyword stands here and
  // no identifier character follows it.
  bool eat_keyword(std::u32string_view keyword);
  Value number_literal();
  Value string_literal();
  // A copy of the value bound to the name, charged to the copy budget by its
  // weight; none once the budget does not cover it, nothing when unbound.
  std::optional<Value> bound_copy(const std::string& name);

  // The evaluation budget: false (and the reading failed) once it is spent.
  bool charge(std::uint64_t units);
  bool enter_nesting();
  void leave_nesting() { if (nesting > 0) --nesting; }
  void fail_evaluation(const char* bound);

  // Expressions, loosest first.
  Value disjunction();
  Value conjunction();
  Value comparison();
  Value sum();
  Value product();
  Value negation();
  Value primary_expression();
  Value line_expression();
  Value argument_value();
  Value parenthesized();
  Value raw_value();
  std::vector<Arg> arguments(std::size_t start, std::size_t stop);
  Value combine_values(Value left, Value right, char op);

  // Names and statements.
  std::string read_identifier();
  std::string read_path();
  Value identifier_expression();
  Value name_expression(const std::string& path, std::size_t start);
  // The content blocks ("[...]") that follow here, as positional arguments.
  std::vector<Arg> content_arguments();
  Value let_statement();
  Value set_statement();
  // Puts the marker of the bullet list level before each item, where the
  // marker holds words.
  void mark_items(std::vector<ast::Blocks>& items, const ListMarkers& markers);
  Value context_expression();
  Value return_statement();
  void skip_to_line_end();
  // Sets or removes a binding, noting its former value for open `while`s.
  void write_binding(const std::string& name, std::optional<Value> value);
  void bind_let(const std::string& name, Value value);

  // Control flow.
  struct Body {
    std::size_t open = 0;   // the opening bracket
    std::size_t close = 0;  // the matching closing bracket
    bool code = false;      // "{...}" rather than "[...]"
  };
  std::optional<Body> find_body();
  std::optional<Body> body_at(std::size_t at);
  Value run_padded_body(const Body& body);
  Value code_block();
  Value code_range(std::size_t start, std::size_t stop);
  Value conditional();
  Value for_loop();
  Value while_loop();

  // Closures and calls.
  std::vector<Parameter> parameters(std::size_t start, std::size_t stop);
  std::optional<std::vector<Parameter>> closure_parameters();
  std::optional<Closure> closure_argument();
  bool closure_definition(const std::string& name);
  void skip_body();
  Value named_call(const std::string& name, std::vector<Arg> args);
  Value invoke(const Callee& callee, const std::vector<Arg>& bound, std::vector<Arg> args);
  Value call_bound(const std::vector<Parameter>& params, std::size_t body_start, std::size_t body_end,
                   std::vector<Arg> args);
  Value call(const std::string& name, std::vector<Arg> args);
  // Built-ins of the symbol tables' family (math/builtins.cpp): `lorem`.
  std::optional<Value> call_symbols(const std::string& name, std::vector<Arg>& args);
  Value eval_call(const std::vector<Arg>& args);

  // Built-ins for text, layout and structure (code/builtins_*.cpp): the
  // value of the call, or nothing when the name is not one of theirs.
  std::optional<Value> call_builtins(const std::string& name, std::vector<Arg>& args);
  std::optional<Value> call_layout(const std::string& name, std::vector<Arg>& args);
  std::optional<Value> call_structure(const std::string& name, std::vector<Arg>& args);
  // Methods, fields, patterns and show rules (code/methods*.cpp, show.cpp).
  // The compiled regular expressions of this reading.
  regex::Cache regexes;
  // The ".name(...)" and ".name" links after an operand, then trailing
  // content blocks; `variable` names the binding a changed receiver of the
  // first link is written back to.
  Value method_chain(Value receiver, const std::optional<std::string>& variable);
  // A mutating method as the first link after a bound name, applied to the
  // binding itself rather than to a copy; nothing read when none follows.
  std::optional<Value> mutate_in_place(const std::string& variable);
  Value apply_method(Value& receiver, const std::string& name, std::vector<Arg> args, bool& changed);
  // Calls a function value with positional arguments; none for a value that
  // is no function.
  Value apply(const Value* function, std::vector<Value> args);
  std::optional<Value> call_method(Value& receiver, const std::string& name, std::vector<Arg>& args);
  Value method_value(Value receiver, const std::string& name, const std::vector<Arg>& args);
  std::optional<Value> text_method(const std::string& text, const std::string& name,
                                   const std::vector<Arg>& args);
  // The pattern of a method's first positional argument; none without one
  // or for an expression that does not compile.
  std::optional<regex::Pattern> pattern_argument(const std::vector<Arg>& args);
  std::optional<Value> call_methods(const std::string& name, std::vector<Arg>& args);
  Value show_statement();
  // A show rule among a code block's statements, governing the statements
  // after it; and a rule applied to the content it governs.
  Value code_show(const std::optional<show::Selector>& selector, const show::Transform& transform);
  // A text rule's number (in `rule`) marks what it made when `mark` is set,
  // so that no rule rewrites its own text again; its inner rules rewrite the
  // text it makes.
  Value apply_show(const std::optional<show::Selector>& selector, const show::Transform& transform,
                   Value governed, const show::Rule* rule = nullptr, bool mark = false);
  std::vector<ShowFrame> show_frames;
  std::uint32_t show_ids = 0;
  std::size_t show_marks = 0;  // marks made by text rules, not yet taken out
  // Built-in families, each answering the names it owns and nothing for the
  // rest.  Tables and grids (code/builtins_table.cpp); numbers, calc and
  // datetime (code/builtins_calc.cpp).
  std::optional<Value> call_table(const std::string& name, std::vector<Arg>& args);
  std::optional<Value> call_calc(const std::string& name, std::vector<Arg>& args);
  // Every row of a table, in order (head rows, then each body's head and
  // body rows, then foot rows), as the block lists of its cells.
  static std::vector<std::vector<ast::Blocks*>> table_rows(ast::Table& table);
};

// The join of two statement or iteration values.
Value join_values(Value left, Value right);

// One work item of the weight walk of a value.
using Weighed = std::variant<const Value*, const ast::Block*, const ast::Inline*, std::uint64_t>;
// What copying the value costs: 1 per node, and the bytes of its texts.
std::uint64_t weight(const Value& value);
// The markers of `set list(marker: ...)` per level: a text or content that
// holds a letter or digit, or none for a bullet glyph; an array gives one
// per level; no markers at all (null) when none holds words.
ListMarkers word_markers(const Value& marker);
// What each value or node copied by a repetition of an array or content
// (`(..) * n`, `[..] * n`) costs in evaluation steps.  Such a copy costs far
// more to carry through the document and its writers than the step that
// made it: at this rate the budget of a short input makes at most about a
// quarter of a million copies, where a step each allowed sixteen million.
inline constexpr std::uint64_t kBulkSteps = 64;

// The input as characters: a leading byte-order mark dropped, CR LF and a
// lone CR each turned into one line feed.
std::u32string normalize(std::string_view text);
std::string to_utf8(std::u32string_view chars);

}  // namespace velto_readers::typst
