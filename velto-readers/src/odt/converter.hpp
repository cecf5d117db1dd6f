// The per-call state of the ODT reader and its conversion routines: style
// index, blocks, inlines, tables and frames.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/media.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/odt/support.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::odt {

namespace ast = velto_ast::ast;

struct ParaStyle {
  std::optional<double> margin_left;  // inches
  std::optional<std::string> parent;
  bool preformatted = false;
  // The text properties of an automatic style, which an office suite
  // writes for a paragraph formatted as a whole.
  std::optional<support::TextProps> text;
};

struct BulletLevel {};
struct NumberedLevel {
  ast::ListNumberStyle style = ast::ListNumberStyle::Decimal;
  ast::ListNumberDelim delim = ast::ListNumberDelim::DefaultDelim;
  std::int32_t start = 1;
};
using LevelStyle = std::variant<BulletLevel, NumberedLevel>;

struct ListStyle {
  std::map<std::int32_t, LevelStyle> levels;
};

template <class T>
using NameMap = std::map<std::string, T, std::less<>>;

class Converter {
 public:
  Converter(const velto_core::container::zip::EntryMap& entries, velto_core::media::MediaBag& media)
      : entries_(entries), media_(media) {}

  velto_core::Result<std::pair<ast::Meta, ast::Blocks>> run() &&;

  // Style index.
  void index_styles(const std::vector<xml::Node>& nodes);

  // Blocks.
  ast::Blocks convert_blocks(const xml::Element& container, std::uint32_t depth,
                             std::optional<std::string> inherited_list_style, bool in_item);

  // Inlines.
  ast::Inlines convert_inlines(std::span<const xml::Node> nodes);
  void convert_inline_element(const xml::Element& element, ast::Inlines& out);

 private:
  ast::Meta take_title_block(xml::Element& text);
  void heading(const xml::Element& h, ast::Blocks& out);
  void paragraph(const xml::Element& p, ast::Blocks& out, std::vector<std::string>& code, ast::Blocks& quote,
                 bool in_item);
  ast::Block list(const xml::Element& l, std::uint32_t depth, const std::optional<std::string>& inherited);
  ast::Block table(const xml::Element& t);
  ast::Row convert_row(const xml::Element& row);

  // Frames.
  void frame(const xml::Element& frame, ast::Inlines& out);
  std::optional<ast::Inline> image_from_frame(const xml::Element& frame, ast::Inlines description,
                                              std::string title);
  std::optional<std::pair<const xml::Element*, ast::Inlines>> figure_image(const xml::Element& text_box);
  std::optional<velto_ast::ast::Math> formula(const xml::Element& object);
  // The blocks of a frame's text box, added to `text_boxes_`.
  void read_text_box(const xml::Element& box);

  // The amplification allowance: spaces, padding cells and column
  // specifications the reader adds beyond the elements present.
  bool charge(std::size_t added);

  const velto_core::container::zip::EntryMap& entries_;
  velto_core::media::MediaBag& media_;
  NameMap<support::TextProps> text_styles_;
  NameMap<ParaStyle> para_styles_;
  NameMap<ListStyle> list_styles_;
  heading_ids::IdRegistry ids_;
  NameMap<std::string> bookmarks_;
  NameMap<std::string> reference_marks_;
  std::optional<std::string> heading_slug_;
  std::size_t allowance_ = 0;
  bool allowance_passed_ = false;
  // Set while a preformatted paragraph is read: its tabs are characters.
  bool preformatted_ = false;
  // The text boxes met in the paragraph being read, which follow it as
  // Divs, and how deep text boxes nest where reading is.
  std::vector<ast::Blocks> text_boxes_;
  std::size_t text_box_depth_ = 0;
};

}  // namespace velto_readers::odt
