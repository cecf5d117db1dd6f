// The per-write state of the AsciiDoc writer and the routines that share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/fill.hpp"

namespace velto_writers::asciidoc {

namespace ast = velto_ast::ast;
using common::fill::Piece;
using Pieces = std::vector<Piece>;

inline constexpr std::size_t kRedZone = 128 * 1024;
inline constexpr std::size_t kSegment = 32 * 1024 * 1024;

template <class F>
decltype(auto) on_enough_stack(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

// The characters of the delimited blocks whose delimiter is lengthened past
// any line of the content made of that character alone.
inline constexpr std::array<char, 5> kFenceChars = {'-', '.', '+', '=', '_'};
using Fences = std::array<std::uint64_t, kFenceChars.size()>;
std::size_t fence_index(char c);

// The output: one text written front to back.  An opening delimiter is only
// known once its content is written, so it goes into a hole: a chunk of its
// own that is filled afterwards, which keeps every level from copying the
// text inside it.
class Out {
 public:
  struct Mark {
    std::size_t chunk;
    std::size_t size;
  };
  Mark mark() const { return {chunks_.size() - 1, chunks_.back().size()}; }
  bool written_since(Mark m) const;
  void truncate(Mark m);
  std::string& text() { return chunks_.back(); }
  void append(std::string_view s) { chunks_.back() += s; }
  // Opens a hole here and returns its index; writing continues after it.
  std::size_t hole();
  void fill_hole(std::size_t index, std::string text) { chunks_[index] = std::move(text); }
  // Drops the line feeds that end the text written since `m`.
  void trim_line_feeds(Mark m);
  // Removes and returns the text written since `m` (holes filled by then).
  std::string take_since(Mark m);
  std::string finish() &&;

 private:
  std::vector<std::string> chunks_{1};
};

// The kinds of marks the processor pairs, each in a pass of its own over
// the whole paragraph: a mark of one kind never sees one of another kind.
enum Marks : std::uint8_t { kStrong, kEmph, kRole, kDoubleQuote, kSingleQuote, kSuper, kSub,
                            kMarkKinds };

struct State {
  std::uint64_t bullet_depth = 0;
  std::uint64_t ordered_depth = 0;
  std::uint64_t definition_depth = 0;
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
  Out out;
  // Per fence character, the longest line of it alone written in the current
  // delimited block.
  Fences fences{};
  // Set while single-line text is gathered: nested single-line constructs
  // then add to the same piece list instead of filling their own.
  bool flat = false;
  // Tables open around the content being written.
  std::uint64_t cell_depth = 0;
  // Blocks open around the block being written (1 at the top level), and
  // the level of the last section started (0 before any).
  std::uint64_t block_depth = 0;
  std::int64_t section_level = 0;
  // Links open around the text being written.
  std::uint64_t label_depth = 0;
  // Notes open around the text being written.
  std::uint64_t note_depth = 0;
  // Whether the "[" that opened the innermost link text or note follows a
  // character that stops a constrained mark from starting there (a letter,
  // a digit, ";", ":" or "}"): else a role span inside it would take the
  // text from that "[" on for its attribute list.
  bool bracket_guarded = true;
  // Super- and subscripts open around the text being written: the processor
  // takes a script only when it holds no blank, so blanks are written "{sp}".
  std::uint64_t script_depth = 0;
  // The marks open around the text being written, per kind the processor
  // pairs on its own (see `Marks`): bit 1 the constrained form, bit 2 the
  // unconstrained one.  Each kind nests only once in each form.
  std::array<std::uint8_t, kMarkKinds> open_marks{};
  // The depth of the blocks of the list item or definition being written.
  std::uint64_t continuation_depth = 0;
  // Set inside an open block ("--"), which does not nest: the first "--"
  // line ends it, whatever block it stands in.
  bool open_block = false;

  // Writes leaf text, noting its lines made of one fence character.
  void emit(std::string_view text);
  // Writes `count` times `c` as a delimiter line, charged to the budget.
  void emit_delimiter(char c, std::uint64_t count);

  void blocks(const ast::Blocks& blocks, std::size_t width);
  void block(const ast::Block& block, std::size_t width);
  void paragraph(const ast::Inlines& inlines, std::size_t width, std::size_t start_column = 0);
  void list_items(const std::vector<ast::Blocks>& items, const std::string& marker,
                  const std::optional<std::string>& attribute_line, bool bullet,
                  std::size_t width);
  void list_item(const ast::Blocks& item, const std::string& marker, bool bullet,
                 std::size_t width);
  void definition_body(const ast::Blocks& blocks, std::size_t width, bool indent_first);
  void table(const ast::Table& table, std::size_t width);

  void inline_(const ast::Inline& in, const ast::Inline* prev, const ast::Inline* next,
               Pieces& out);
  void inline_here(const ast::Inline& in, const ast::Inline* prev, const ast::Inline* next,
                   Pieces& out);
  // The inlines' pieces; `prev` and `next` are the neighbours of the list
  // itself, for a list whose marks write nothing around it.
  void pieces(const ast::Inlines& inlines, Pieces& out, const ast::Inline* prev = nullptr,
              const ast::Inline* next = nullptr);
  Pieces pieces(const ast::Inlines& inlines);
  std::string inline_string(const ast::Inlines& inlines);
  // Appends the pieces of a single-line construct as one text piece.
  void single_line(std::string_view open, const ast::Inlines& inlines, std::string_view close,
                   Pieces& out);
  // `before` and `after` stand for what the processor finds around the
  // content when that stops a constrained mark (a quote's glyph ends in
  // ";", an emphasis mark is a word character).
  void wrapped(const ast::Inlines& inlines, std::string_view open, std::string_view close,
               Pieces& out, const ast::Inline* before = nullptr,
               const ast::Inline* after = nullptr);
  // The form a mark of `kind` takes here: 1 for the constrained form, 2 for
  // the unconstrained one, 0 when neither can nest (the content is then
  // written without the mark).  `touching` says that a neighbour would stop
  // the constrained form from pairing.
  int mark_form(Marks kind, bool touching) const;
  // `wrapped` with the kind's form noted as open while the content is written.
  // `wrapped` over the inlines from `begin` to `end`.
  void wrapped_range(const ast::Inlines& inlines, std::size_t begin, std::size_t end,
                     std::string_view open, std::string_view close, Pieces& out,
                     const ast::Inline* before = nullptr, const ast::Inline* after = nullptr);
  void marked(Marks kind, int form, const ast::Inlines& inlines, std::string_view open,
              std::string_view close, Pieces& out, const ast::Inline* before = nullptr,
              const ast::Inline* after = nullptr);
  void bracketed(const ast::Inline& in, const ast::Inlines& inlines, char marker, Marks kind,
                 const ast::Inline* prev, const ast::Inline* next, Pieces& out);
  // Underline, strikeout, small capitals and spans with a role.
  void role_span(const ast::Inlines& inlines, std::string_view role, const ast::Inline* prev,
                 const ast::Inline* next, Pieces& out);
  // Super- and subscripts: one line, without blanks.
  void script(const ast::Inlines& inlines, char marker, Marks kind, const ast::Inline* prev,
              const ast::Inline* next, Pieces& out);
  // Whether an inline before or after a constrained mark stops it from pairing.
  bool closes_left(const ast::Inline* in) const;
  bool closes_right(const ast::Inline* in) const;
  std::string fill(std::span<const Piece> pieces, std::size_t width, std::size_t start_column);
};

// Writes "." + caption + "\n" when the caption blocks give one, on one line.
void render_caption(const ast::Blocks& caption, State& state);

// Text for a place that holds one line (a block title, an image's alt
// text): hard line breaks and line ends become blanks.
std::string one_line(std::string_view text);

// Marks the lines of filled text that would read as the start of a block.
std::string guard_lines(std::string text);

// A URL as a macro target: blanks, controls and the characters that end a
// macro or a cell ("[", "]", "|") percent-encoded.
std::string escape_url(std::string_view url);

// Inside a table a "|" is written "\|", which the cell splitter reads as text.
// Inside a macro's brackets a "]" is written "&#93;": a passthrough of it
// would read as an attribute list opened by the macro's "[".
// With `literal` (code) the sequences the processor replaces by typographic
// signs ("(C)", "...", "--", an apostrophe between letters) are passed
// through too, so the text shows as written.
std::string escape_text(std::string_view text, bool in_table = false, bool in_brackets = false,
                        bool literal = false);
std::pair<std::string_view, std::string_view> quote_glyphs(ast::QuoteType kind);
std::optional<std::string> span_role(const ast::Attr& attr);
// An image's description as the alt text argument of its macro.  In a
// paragraph (`inline_macro`) text the processor would mark up is passed
// through.
std::string image_alt(const ast::Inlines& description, bool inline_macro = false);
std::string image_args(const ast::Attr& attr, const ast::Target& target, std::string_view alt);
bool closes_left_boundary(const ast::Inline* in);
bool closes_right_boundary(const ast::Inline* in);
bool is_autolink_scheme(std::string_view scheme);

}  // namespace velto_writers::asciidoc
