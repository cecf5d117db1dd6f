// The per-call state of the ODT writer and the records it collects while the
// body is rendered: decoration sets of the automatic text styles, pictures
// and formula objects to store in the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/options.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_writers::odt {

// One text decoration; the order is the sort order of decoration sets.
enum class Deco : std::uint8_t {
  Emphasis,
  Strong,
  Underline,
  SmallCaps,
  Strikeout,
  Superscript,
  Subscript,
};

inline constexpr std::size_t kDecoCount = 7;

// The decorations handed down a walk, as a count per decoration, so that
// entering one more level costs a step, not a copy of the whole list.
struct Decos {
  std::uint32_t count[kDecoCount] = {};

  void push(Deco d) { ++count[static_cast<std::size_t>(d)]; }
  void pop(Deco d) { --count[static_cast<std::size_t>(d)]; }
  // The decoration set, one bit per decoration in table order.
  std::uint8_t set() const {
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < kDecoCount; ++i)
      if (count[i] != 0) bits = static_cast<std::uint8_t>(bits | (1u << i));
    return bits;
  }
};

// One picture to store under Pictures/.
struct Image {
  std::string file_name;
  std::string mime;
  velto_core::Bytes data;
};

// One formula object, stored as Formula-{number}/.
struct Formula {
  std::string mathml;
  std::size_t number = 0;
  bool inline_formula = true;
};

// The key of one automatic cell paragraph style.
enum class CellAlign : std::uint8_t { Center, End };
struct ParaStyleKey {
  bool heading = false;
  CellAlign align = CellAlign::Center;
  bool operator==(const ParaStyleKey&) const = default;
};

// Deep documents continue on a fresh segment when the stack runs low.
inline constexpr std::size_t kRedZone = 128 * 1024;
inline constexpr std::size_t kSegment = 32 * 1024 * 1024;

template <class F>
decltype(auto) grow(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

using Style = std::optional<std::string_view>;

struct Builder {
  explicit Builder(const velto_core::WriterOptions& opts);

  std::string body;
  // Start tags whose style is known only once their content is written,
  // kept apart and merged by `finished_body`, so that a paragraph holding a
  // deeply nested note does not move its whole content once per level.
  struct Insertion {
    std::size_t at;
    std::uint32_t tag;  // one of the kInsert... codes, or kInsertAutoSpan + i for "T{i + 1}"
  };
  static constexpr std::uint32_t kInsertBodyParagraph = 0;
  static constexpr std::uint32_t kInsertFirstParagraph = 1;
  static constexpr std::uint32_t kInsertNamedSpan = 2;  // + the decoration
  static constexpr std::uint32_t kInsertAutoSpan = 16;
  // ` xml:id="list{n}"` for n = tag - kInsertListId.
  static constexpr std::uint32_t kInsertListId = 0x8000'0000;
  std::vector<Insertion> insertions;
  std::vector<std::uint8_t> text_styles;
  std::vector<ParaStyleKey> para_styles;
  std::string list_styles;
  std::string table_styles;
  std::vector<Image> images;
  std::vector<Formula> formulas;
  const velto_core::WriterOptions& options;
  std::size_t note_count = 0;
  std::size_t object_count = 0;
  std::size_t image_count = 0;
  std::size_t list_count = 0;
  std::size_t table_count = 0;
  bool first_paragraph = false;
  bool keep_empty_paragraphs = false;

  // The lists open around the block being written, outermost first, back
  // to the nearest note or table cell.  A list item holds no table, so a
  // table closes them and opens them again after it, continued, the item's
  // rest in a list header.
  struct OpenList {
    std::string style;
    std::size_t id_at = 0;  // where its xml:id goes in `body`
    std::size_t id = 0;     // its number, once a table interrupted it
    bool header = false;    // the item goes on in a list header
  };
  std::vector<OpenList> open_lists;
  std::size_t list_id_count = 0;

  // Blocks (blocks.cpp).
  void render_block(const velto_ast::ast::Block& block, Style style);
  void render_blocks(const velto_ast::ast::Blocks& blocks);
  // A Plain or Para: split around display formulas, else one paragraph.
  void inline_block(const velto_ast::ast::Inlines& inlines, Style style);
  void flowing_paragraph(std::span<const velto_ast::ast::Inline> inlines);
  void code_block(std::string_view text);
  void figure(const velto_ast::ast::Caption& caption, const velto_ast::ast::Blocks& blocks);
  void caption_block(std::string_view style, const velto_ast::ast::Blocks& blocks);

  // Lists (lists.cpp) and tables (tables.cpp).
  void bullet_list(const std::vector<velto_ast::ast::Blocks>& items);
  void ordered_list(const velto_ast::ast::ListAttributes& attrs, const std::vector<velto_ast::ast::Blocks>& items);
  void definition_list(const std::vector<velto_ast::ast::DefinitionItem>& items);
  void table(const velto_ast::ast::Table& table);
  // A table where lists may be open: they are closed around it.
  void table_between_lists(const velto_ast::ast::Table& table);
  // Closes the open lists, which are returned; `resume_lists` opens them
  // again, continued, each item going on in a list header.
  std::vector<OpenList> suspend_lists();
  void resume_lists(std::vector<OpenList> lists);
  void table_rows(const std::vector<velto_ast::ast::Row>& rows, bool header, std::size_t heading_columns,
                  std::size_t columns, const std::vector<velto_ast::ast::ColSpec>& specs,
                  std::vector<std::uint64_t>& row_spans);

  // Inlines (inlines.cpp).
  void paragraph(std::string_view style, const velto_ast::ast::Inlines& inlines);
  void walk(std::span<const velto_ast::ast::Inline> inlines, Decos& decos);
  void push_verbatim(std::string_view text);
  void note(const velto_ast::ast::Blocks& blocks);

  // The span tag code of a decoration set, adding an automatic style when
  // it has no named one.
  std::uint32_t text_style_tag(std::uint8_t set);

  // Records the start tag `tag` to stand at `at`, before what later
  // insertions put there.
  void insert(std::size_t at, std::uint32_t tag) { insertions.push_back({at, tag}); }
  // `body` with the recorded insertions in place.
  std::string finished_body(std::size_t reserve_extra = 0) const;
};

// The automatic text style elements of content.xml, "T1" onwards.
void push_text_styles(std::string& out, const std::vector<std::uint8_t>& styles);
// The start tag an insertion code stands for.
void append_start_tag(std::string& out, std::uint32_t tag);
// The automatic cell paragraph styles, "P1" onwards.
void push_para_styles(std::string& out, const std::vector<ParaStyleKey>& styles);

namespace helpers {

// "odt" or "opendocument", without regard to ASCII case.
bool is_opendocument(std::string_view format);

// Where "../" goes into a relative reference; none for any other URL.
std::optional<std::size_t> parent_prefix_index(std::string_view url);

// The inline runs of a caption: each Plain or Para, through quotes and
// divisions.
std::vector<const velto_ast::ast::Inlines*> collect_caption_runs(const velto_ast::ast::Blocks& blocks);

// The package name of a picture: "{number}.{extension}", the extension
// replaced by "bin" unless it is ASCII letters, digits and "-".
std::string picture_name(std::size_t number, std::string_view extension);

// The number of columns: the column specifications, else the longest row.
std::size_t table_column_count(const velto_ast::ast::Table& table);

// Inches with four decimals: "0.1972in".
std::string inches4(double value);

// Column index in bijective base 26: 0 "A", 25 "Z", 26 "AA".
std::string column_letters(std::size_t index);

}  // namespace helpers

}  // namespace velto_writers::odt
