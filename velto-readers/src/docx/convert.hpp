// The per-call conversion state and the walk over the main document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/media.hpp"
#include "velto-readers/src/docx/blocks.hpp"
#include "velto-readers/src/docx/helpers.hpp"
#include "velto-readers/src/docx/inline.hpp"
#include "velto-readers/src/docx/symbols.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::docx {

namespace ast = velto_ast::ast;

struct Rel {
  std::string target;
  bool external = false;
};

struct Flags {
  bool gfm_ids = false;
  bool ascii_ids = false;
  bool custom_styles = false;
  bool keep_empty = false;
};

struct Converter {
  using NoteMap = std::map<std::string, xml::Element, std::less<>>;

  Converter(const velto_core::container::zip::EntryMap& package, velto_core::media::MediaBag& media,
            Flags flags)
      : package(package), media(media), flags(flags) {}

  std::vector<ast::Inlines> authors;
  std::vector<ast::Inlines> abstract_paras;
  const velto_core::container::zip::EntryMap& package;
  velto_core::media::MediaBag& media;
  std::map<std::string, helpers::StyleDef, std::less<>> styles;
  helpers::Numbering numbering;
  // The relationships of the main part, and the folder its relative
  // targets start from ("word/").
  std::map<std::string, Rel, std::less<>> rels;
  std::string document_dir = "word/";
  NoteMap footnotes;
  NoteMap endnotes;
  heading_ids::IdRegistry ids;
  ast::Meta meta;
  std::uint64_t note_depth = 0;
  // Notes being converted, innermost last, as (endnote, id).
  std::vector<std::pair<bool, std::string>> open_notes;
  // The element count of each note, by (endnote, id).
  std::map<std::pair<bool, std::string>, std::uint64_t> note_sizes;
  // Elements that note conversions may still walk in this document.
  std::uint64_t note_budget = 0;
  Flags flags;
  bool at_start = true;
  // The text boxes met in the paragraph being read, and how deep text
  // boxes are nested where reading is.
  std::vector<ast::Blocks> text_boxes;
  std::size_t text_box_depth = 0;

  // The metadata and blocks; nothing when the package has no main document.
  std::optional<std::pair<ast::Meta, ast::Blocks>> run();
  std::optional<xml::Element> part(std::string_view name) const;
  std::optional<xml::Element> typed_part(std::string_view word, std::string_view fallback) const;

  // A nested container's blocks go straight into the parent's sink.
  ast::Blocks convert_blocks(const xml::Element& container, blocks::BlockSink* parent = nullptr);
  void convert_block_children(const xml::Element& container, blocks::BlockSink& sink);
  std::string paragraph_style_name(const xml::Element& p) const;
  // A paragraph, then the text boxes anchored in it, each as a Div.
  void convert_paragraph(const xml::Element& p, blocks::BlockSink& sink);
  void convert_paragraph_itself(const xml::Element& p, blocks::BlockSink& sink);
  // The text boxes of a drawing or VML picture, read as blocks into
  // `text_boxes`.
  void convert_text_boxes(const xml::Element& picture);
  // The branch of a markup-compatibility choice this reader takes.
  static const xml::Element* chosen_alternative(const xml::Element& alternate);
  void walk_inlines(const xml::Element& parent, inline_::InlineBuilder& builder, std::size_t depth);
  void convert_run(const xml::Element& r, inline_::InlineBuilder& builder);
  void run_child(const xml::Element& child, const RunFmt& fmt, std::optional<symbols::SymbolFont> font,
                 inline_::InlineBuilder& builder);
  std::optional<ast::Block> convert_table(const xml::Element& tbl);
  void convert_image(const xml::Element& picture, inline_::InlineBuilder& builder);
  std::optional<ast::Inline> convert_note(const xml::Element& reference, bool endnote);
};

}  // namespace velto_readers::docx
