// The pieces of the Typst writer that call one another: the block renderer,
// the inline fragments and their filler, tables, and the leaf escapes.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/common/pieces.hpp"

namespace velto_writers::typst {

namespace ast = velto_ast::ast;

// A note's text is rendered once, bottom up: one that holds more than a few
// words is kept aside (see pieces.hpp).
using common::pieces::Hole;
using common::pieces::Piece;
using common::pieces::Store;
using common::pieces::filled;

// The settings every nested rendering receives.
struct Settings {
  std::size_t columns = 72;
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
  bool smart = false;
  // In a term, where a colon of the text would end the term.
  bool escape_colons = false;
  // Whether the document names a bibliography, without which a citation
  // has no entry to refer to.
  bool bibliography = false;
  // Inside a list whose set rule changed the numbering.
  bool enum_set = false;
  // Where a paragraph's filler keeps the text of its notes; none where
  // the fragments go to another layout.
  Store* store = nullptr;
};

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// One piece of laid-out inline text.  Word and Markup carry text; the
// opening texts of the wrappers around a word are kept apart, reversed, so
// wrapping a word once more appends instead of copying it.
struct Fragment {
  enum class Kind : std::uint8_t { Word, Markup, Space, SoftBreak, LineBreak };
  Kind kind = Kind::Space;
  std::string text;
  std::string open_reversed;
  // Notes kept aside, at places in `text` (a paragraph's fragments only).
  std::vector<Hole> holes;

  bool is_word() const { return kind == Kind::Word || kind == Kind::Markup; }
  bool is_gap() const { return !is_word(); }
  std::string full() const;
};
using Fragments = std::vector<Fragment>;

// The text being written, with the indentation of the list items it is
// inside: every line after a newline gets `indent` before its first
// character, so empty lines stay empty and each line is written once
// however deep it stands.  The indentation is charged to the output budget
// and no longer added once the budget is exhausted.
class Out {
 public:
  Out() = default;
  explicit Out(const Store* store) : store_(store) {}

  Out& operator+=(std::string_view t);
  // Writes a text with holes: they stay holes where the text is written
  // as it stands, and are filled in where every line gets indentation.
  void put(std::string_view t, const std::vector<Hole>& holes);
  Out& operator+=(char c) { return *this += std::string_view(&c, 1); }

  struct Mark {
    std::size_t size = 0;
    bool pending = false;
  };
  Mark mark() const { return Mark{text_.size(), pending_}; }
  void reset(Mark m) {
    text_.resize(m.size);
    // A hole is never last in the text written (its note's "]" follows).
    while (!holes_.empty() && holes_.back().at >= m.size) holes_.pop_back();
    pending_ = m.pending;
  }
  std::size_t size() const { return text_.size(); }

  // Writes `marker`, then whatever `body` writes with two more spaces of
  // indentation, less one final newline.
  template <class F>
  void item(std::string_view marker, F&& body) {
    *this += marker;
    const std::size_t start = text_.size();
    const std::size_t outer = indent_.size();
    indent_ += "  ";
    pending_ = false;
    body();
    if (text_.size() > start && text_.back() == '\n') text_.pop_back();
    indent_.resize(outer);
    pending_ = false;
  }

  std::string take() && {
    if (holes_.empty()) return std::move(text_);
    return filled(std::move(text_), holes_, *store_);
  }
  Piece take_piece() && { return Piece{std::move(text_), std::move(holes_), 0}; }

 private:
  const Store* store_ = nullptr;
  std::vector<Hole> holes_;
  std::string text_;
  std::string indent_;
  bool pending_ = false;
};

// blocks.cpp
// Appends the blocks, joined: one newline after a heading, else a blank line.
void blocks(const ast::Blocks& list, const Settings& s, Out& out);
std::string blocks_text(const ast::Blocks& list, const Settings& s);
std::optional<std::string> label(std::string_view identifier);
// The characters of a label name.
bool label_char(char c);

// inline.cpp
void fragments(const ast::Inlines& inlines, const Settings& s, Fragments& out);
std::string inline_run(const ast::Inlines& inlines, const Settings& s);
std::string fill_inlines(const ast::Inlines& inlines, const Settings& s);
// A paragraph's inlines filled into `out`, its notes kept aside when the
// settings have a store.
void fill_inlines_into(const ast::Inlines& inlines, const Settings& s, Out& out);
std::string fill_with(const Fragments& frags, std::size_t max_width, std::size_t start_column,
                      std::size_t continuation_column, bool preserve, std::size_t tail_reserve,
                      bool escape_first = false);
std::string escape_open_marker(std::string text);

// tables.cpp
void render_table(const ast::Table& table, const Settings& s, Out& out);

// escape.cpp
std::string escape_text(std::string_view text, bool after_gap, bool run_start, bool smart);
std::string escape_string(std::string_view text);
std::string inline_code(std::string_view code);
std::string math(ast::MathType type, std::string_view tex, bool smart);
std::string dimension(std::string_view value);
std::string image_call(const ast::Attr& attr, const ast::Inlines& description,
                       const ast::Target& target);

// inline.cpp: Typst loads images from files only, so an image behind a URL
// (a scheme, or "//host") is written as a link to it, its description (else
// the URL) as the link's text, in markup ("#link(...)").
bool remote_image(std::string_view url);
std::string remote_image_link(const ast::Image& image, const Settings& s);
std::string trim_decimals(std::string text);

}  // namespace velto_writers::typst
