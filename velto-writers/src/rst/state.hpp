// The per-write state of the reStructuredText writer and the routines that
// share it: blocks (block.cpp), inline tokens (inline.cpp), links and images
// (links.cpp) and tables (table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/rst/out.hpp"

namespace velto_writers::rst {

namespace ast = velto_ast::ast;
using common::fill::Piece;
using Pieces = std::vector<Piece>;

inline constexpr std::size_t kRedZone = 128 * 1024;
inline constexpr std::size_t kSegment = 32 * 1024 * 1024;

// Walks shaped by the document continue on a fresh stack segment when
// little stack remains.
template <class F>
decltype(auto) on_enough_stack(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

namespace inline_ {

// The unit of inline output: a word that already carries its markup and
// escapes, or a marker.  `opens` and `closes` say the word begins or ends
// with an inline markup delimiter, which must not touch just any character.
struct Token {
  enum class Kind : std::uint8_t { Word, Empty, Space, SoftBreak, LineBreak };
  Kind kind = Kind::Word;
  std::string text;
  char32_t first = 0;
  bool opens = false;
  bool closes = false;
  // A note reference, whose text brings the blank that sets it off.
  bool note = false;

  bool is_word() const { return kind == Kind::Word; }
};
using Tokens = std::vector<Token>;

Token edge_word(std::string text, bool opens, bool closes);
Pieces to_pieces(const Tokens& tokens);
// A blank between words.
Token space_token();
// Whether the first (last) token that writes anything is a blank or break.
bool starts_blank(const Tokens& tokens);
bool ends_blank(const Tokens& tokens);
std::string flatten(const Tokens& tokens);
// Inside emphasis or other markup every "*" is escaped: a lone star ends
// emphasis wherever it stands, whatever follows it.
std::string escape(std::string_view text, bool smart, bool in_markup = false);
std::string literal_role(std::string_view text);
bool is_safe_follower(char32_t c);
bool is_safe_preceder(char32_t c);
bool renders_visible(const ast::Inline& in);
bool is_standalone_uri(std::string_view text);
// A URL written into markup: the characters that end or break the
// construct, and a final "_", percent-encoded.
std::string encode_url(std::string_view url);
// ASCII letters compared without regard to case.
bool ascii_iequals(std::string_view a, std::string_view b);
// Without Unicode white space at either end.
std::string_view trim_white_space(std::string_view s);
// The key substitution names are compared by: whitespace runs as one
// space, trimmed, lower case.
std::string name_key(std::string_view name);

}  // namespace inline_

using inline_::Token;
using inline_::Tokens;

// The shape of one run of a span between split points: the inlines before
// and after its core, and the escaped spaces its delimiters need where the
// neighbouring split inline touches them.
struct SplitRun {
  std::span<const ast::Inline> leading, core, trailing;
  std::string open_extra, close_extra;
};
std::optional<SplitRun> split_run(std::span<const ast::Inline> run, bool after_split,
                                  bool before_split);
bool is_space_like(const ast::Inline& in);

// What a container puts before its content, chosen by the first block that
// renders: nothing; an item's lead (its marker alone on a line before a
// list, a rule, a table, a div or a directive; an empty comment before a
// quote); or only the empty comment before a quote.  An item's marker
// shares its line with the first block, which every block can begin.
// A figure's caption must begin with a paragraph: before anything else
// goes an empty comment (`Caption`).
enum class Lead : std::uint8_t { None, Item, Quote, Caption };

std::string literal_directive(std::string_view head, std::string_view text);
std::vector<std::string> dimension_options(const ast::Attr& attr);
// Puts a backslash where a line of running text would begin like a block
// construct, and before the last colon of a trailing "::".
std::string guard_line_starts(std::string text);

struct State {
  // The registrations a measuring pass must leave behind.
  struct Saved {
    std::size_t notes, images, names;
    std::uint64_t count;
    bool operator==(const Saved&) const = default;
  };

  std::vector<std::string> notes;
  std::vector<std::string> image_substitutions;
  std::vector<std::string> substitution_names;
  // `name_key` of each entry of `substitution_names`.
  std::unordered_multiset<std::string> name_keys;
  std::uint64_t image_count = 0;
  std::size_t columns = 72;
  std::size_t table_depth = 0;
  bool in_table = false;
  bool smart = false;
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
  // The level the last top-level heading was written at (0 before any), so
  // that no heading is written more than one level below the one before.
  std::int64_t last_header_level = 0;
  // Display width of the last line the last Plain wrote: a literal block's
  // "::" may follow it on the next line only where it is no underline.
  std::size_t last_line_width = 0;
  // Measuring passes now running; inside one, a table already rendered once
  // stands in by its measure (`table_measures`), so that nested tables are
  // not rendered again by every pass of every table around them.
  std::size_t measuring = 0;
  struct TableMeasure {
    bool empty = true;
    std::size_t widest = 0;  // display width of its widest line
    std::size_t word = 0;    // of its widest run of non-blanks
  };
  std::unordered_map<const ast::Table*, TableMeasure> table_measures;
  // How many times a table stood in by its measure: a text drawn without
  // one is the table's own.
  std::size_t stand_ins = 0;
  // A table drawn without measuring inside a measuring pass is drawn as
  // the output draws it: its text, what it registered and what it charged
  // are kept, so that the output takes them instead of drawing the table,
  // and every table inside it, a second time.  A drawing the output budget
  // cut short keeps only its charge.
  struct Drawn {
    Saved start;
    std::uint64_t charged = 0;
    bool complete = false;
    std::string text;
    std::vector<std::string> added_notes, added_images, added_names;
    std::uint64_t count = 0;
    std::size_t last_line_width = 0;
  };
  std::unordered_map<const ast::Table*, Drawn> drawn;

  Out out;

  // Blocks (block.cpp).  Each writes to `out`; `blocks_led` gives the first
  // block that wrote anything.
  const ast::Block* blocks_led(std::span<const ast::Block> blocks, std::size_t width, bool sections,
                               bool lead_in, Lead lead = Lead::None);
  void block(const ast::Block& block, std::size_t width, bool sections, bool lead_in);
  // `blocks_led` into a text of its own, for note bodies and table cells.
  std::string blocks_text(const ast::Blocks& blocks, std::size_t width, std::string_view first,
                          std::string_view rest, Lead lead = Lead::None);
  std::string lay(const ast::Inlines& inlines, std::size_t width, bool lead_in);
  std::string line_block_line(const ast::Inlines& inlines, std::size_t width);
  std::string paragraph(const ast::Inlines& inlines, std::size_t width, bool lead_in);
  std::string para_with_math(const ast::Inlines& inlines, std::size_t width);
  std::string header(const ast::Header& h, bool sections);
  void items(const std::vector<ast::Blocks>& items, const std::vector<std::string>& markers,
             std::size_t marker_width, std::size_t width,
             bool loose = false);
  void definition_list(const ast::DefinitionList& list, std::size_t width);
  void indented(std::span<const ast::Block> blocks, std::size_t width, Lead lead);
  void div(const ast::Div& d, std::size_t width);
  void figure(const ast::Figure& f, std::size_t width);
  std::string inline_line(const ast::Inlines& inlines);

  // Tables (table.cpp).
  void table(const ast::Table& table);
  std::vector<std::string> cell_lines(const ast::Blocks& blocks, std::size_t width);
  std::optional<std::vector<std::size_t>> simple_widths(const std::vector<const ast::Row*>& rows,
                                                        std::size_t head_rows, bool head_rule,
                                                        std::size_t ncols);
  void simple_row(const ast::Row& row, const std::vector<std::size_t>& widths, bool after_rule,
                  std::vector<std::string>& lines);
  std::string simple_table(const std::vector<const ast::Row*>& head,
                           const std::vector<const ast::Row*>& body,
                           const std::vector<std::size_t>& widths);
  std::string grid_table(const ast::Table& table, const std::vector<ast::ColSpec>& specs);
  std::string table_text(const ast::Table& table, const std::vector<ast::ColSpec>& specs);
  // Takes what a measuring pass kept of `table` (see `drawn`): whether
  // `text` is settled, by the table's text or by the budget running out.
  bool take_drawn(const ast::Table& table, std::string& text);
  // Runs a measuring pass: what it registers and charges is undone.
  template <class F>
  auto measured(F&& f);

  // Inlines (inline.cpp).
  void token(const ast::Inline& in, bool nested, Tokens& out);
  void tokens(const ast::Inlines& inlines, bool nested, Tokens& out);
  void phrase(const ast::Inlines& inlines, bool nested, std::string_view open,
              std::string_view close, int kind, Tokens& out);
  void flush_phrase(std::span<const ast::Inline> run, std::string_view open,
                    std::string_view close, Tokens& out, bool after_split, bool before_split);
  std::string note(const ast::Blocks& blocks);

  // Links and images (links.cpp).
  void link(const ast::Link& link, Tokens& out);
  void link_run(std::span<const ast::Inline> run, std::string_view url, Tokens& out);
  void image(const ast::Attr& attr, const ast::Inlines& description, const ast::Target& target,
             const std::string* link_url, Tokens& out);
  void image_run(const ast::Attr& attr, std::span<const ast::Inline> run, const ast::Target& target,
                 Tokens& out, bool after_split, bool before_split);
  // `alt` is written when the name could not be the description.
  void register_image(const ast::Attr& attr, const std::string& name, std::string_view url,
                      const std::string* link_url, Tokens& out, std::string_view alt = {});
  std::string substitution_name(std::string_view wished);

  Saved save() const {
    return {notes.size(), image_substitutions.size(), substitution_names.size(), image_count};
  }
  void restore(const Saved& s);
};

// Wraps the tokens from `from` on in the delimiters: on the first and last
// word, or around all of it as one word when there is none.
void wrap_run(Tokens& tokens, std::size_t from, std::string_view open, std::string_view close,
              bool markup);

}  // namespace velto_writers::rst
