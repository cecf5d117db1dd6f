/*
 * Renders a document to a WordprocessingML package in one pass over its blocks, then zips the
 * parts. The title block and the top-level blocks go into a body element that is flushed to text
 * after each block, while images, links, notes and comments pile up in the shared DocxContext.
 * Note and comment entries are rendered next, and they may add to those same lists. The archive is
 * filled last, because its relationship, content type and numbering parts are built from what the
 * context has gathered by then.
 */
#include "velto-writers/src/docx/docx.hpp"

#include <deque>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/docx/context.hpp"
#include "velto-writers/src/docx/document.hpp"
#include "velto-writers/src/docx/metadata.hpp"
#include "velto-writers/src/docx/notes.hpp"
#include "velto-writers/src/docx/numbering.hpp"
#include "velto-writers/src/docx/package.hpp"
#include "velto-writers/src/docx/styles.hpp"

namespace velto_writers::docx {

namespace {

namespace ast = velto_ast::ast;
using velto_core::Bytes;
using velto_core::Result;
using velto_core::container::xml::Element;
using velto_core::container::zip::ZipArchive;
using velto_core::container::zip::ZipEntry;

// Flattens a metadata value onto the end of `out`, recursing through lists; a kind without a
// branch here adds nothing. A boolean becomes the word "true" or "false".
void push_meta_inlines(const ast::MetaValue& value, ast::Inlines& out) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::MetaList>) {
          for (const ast::MetaValue& item : v.items) {
            ast::Inlines part;
            // Each item is collected in its own list, so a nested list starts without a separator:
            // [a, [b, c]] first gives "b, c" in `part` and then "a, b, c" in `out`. The stack may
            // grow here because lists can nest to any depth.
            velto_core::stack::maybe_grow(kRedZone, kSegmentSize, [&] { push_meta_inlines(item, part); });
            if (!out.empty()) out.emplace_back(ast::Str{", "});
            for (ast::Inline& i : part) out.push_back(std::move(i));
          }
        } else if constexpr (std::is_same_v<T, ast::MetaBool>) {
          out.emplace_back(ast::Str{v.value ? "true" : "false"});
        } else if constexpr (std::is_same_v<T, ast::MetaString>) {
          out.emplace_back(ast::Str{v.text});
        } else if constexpr (std::is_same_v<T, ast::MetaInlines>) {
          for (const ast::Inline& i : v.content) out.push_back(i);
        } else if constexpr (std::is_same_v<T, ast::MetaBlocks>) {
          // Block content counts as text when it is exactly one Plain or Para; two paragraphs, or
          // a single block of another kind, add nothing.
          if (v.content.size() != 1) return;
          const ast::Inlines* text = nullptr;
          if (const auto* p = std::get_if<ast::Plain>(&v.content[0])) text = &p->content;
          else if (const auto* q = std::get_if<ast::Para>(&v.content[0])) text = &q->content;
          if (text)
            for (const ast::Inline& i : *text) out.push_back(i);
        }
      },
      value.variant());
}

// The title block: its paragraphs' inlines are kept in `held` for the whole
// call, since the notes they hold are rendered after the body.
void title_block(const ast::Meta& meta, Element& body, DocxContext& cx, std::deque<ast::Inlines>& held) {
  auto write = [&](std::string_view style, ast::Inlines inlines) {
    // A deque keeps references to its elements valid when it grows at the end, so the notes found
    // in earlier paragraphs still point at live inlines. A vector would move them.
    held.push_back(std::move(inlines));
    body.push(document::paragraph(style, held.back(), cx));
  };
  auto find = [&](std::string_view key) -> const ast::MetaValue* {
    auto it = meta.find(std::string(key));
    return it == meta.end() ? nullptr : &it->second;
  };
  if (const auto* v = find("title")) write("Title", meta_inlines(*v));
  if (const auto* v = find("subtitle")) write("Subtitle", meta_inlines(*v));
  if (const auto* v = find("author")) {
    // A list of authors gives one paragraph per item, where meta_inlines on the whole list would
    // join them with commas; an empty list gives none.
    if (const auto* list = std::get_if<ast::MetaList>(v)) {
      for (const ast::MetaValue& item : list->items) write("Author", meta_inlines(item));
    } else {
      write("Author", meta_inlines(*v));
    }
  }
  if (const auto* v = find("date")) write("Date", meta_inlines(*v));
  if (const auto* v = find("abstract")) {
    write("AbstractTitle", ast::Inlines{ast::Inline(ast::Str{"Abstract"})});
    if (const auto* blocks = std::get_if<ast::MetaBlocks>(v)) {
      // These paragraphs are rendered straight from the document's metadata, which outlives the
      // call, so they need no place in `held`. Blocks other than Plain and Para are left out of
      // the abstract.
      for (const ast::Block& block : blocks->content) {
        if (const auto* p = std::get_if<ast::Plain>(&block))
          body.push(document::paragraph("Abstract", p->content, cx));
        else if (const auto* q = std::get_if<ast::Para>(&block))
          body.push(document::paragraph("Abstract", q->content, cx));
      }
    } else {
      write("Abstract", meta_inlines(*v));
    }
  }
}

// Adds the parts in turn and returns at the first failure. It must run after the body, the notes
// and the comments are rendered, since a picture or link met in any of them has to be in `cx`
// before the relationships are written.
Result<void> add_all(ZipArchive& archive, const std::vector<ZipEntry>* reference, const DocxContext& cx,
                     const ast::Meta& meta, std::int64_t created, std::string_view document_xml,
                     std::vector<std::string> footnotes, std::vector<std::string> comments,
                     const std::string& styles_text) {
  auto deflate = [&](std::string_view name, std::string_view text) {
    return archive.deflate(name, velto_core::as_bytes(text));
  };
  if (auto r = deflate("[Content_Types].xml", package::content_types(cx.images)); !r) return r;
  if (auto r = deflate("_rels/.rels", package::root_rels()); !r) return r;
  if (auto r = deflate("word/_rels/document.xml.rels", package::document_rels(cx.images, cx.links)); !r)
    return r;
  // The footnotes and comments parts share one relationship text, so an id taken from `cx` means
  // the same target in either part.
  const std::string note_rels = package::footnotes_rels(cx.images, cx.links);
  if (auto r = deflate("word/_rels/footnotes.xml.rels", note_rels); !r) return r;
  // Links and pictures in comments need relationships of the comments part.
  if (!comments.empty())
    if (auto r = deflate("word/_rels/comments.xml.rels", note_rels); !r) return r;
  if (auto r = deflate("word/document.xml", document_xml); !r) return r;
  if (auto r = deflate("word/footnotes.xml", notes::footnotes_xml(std::move(footnotes))); !r) return r;
  if (auto r = deflate("word/comments.xml", notes::comments_xml(std::move(comments))); !r) return r;
  if (auto r = deflate("word/numbering.xml", numbering::numbering_xml(cx.list_plan)); !r) return r;
  for (const ImageMedia& image : cx.images)
    if (auto r = archive.store("word/media/" + image.name, image.data); !r) return r;
  if (auto r = styles::styling(reference, archive, "word/styles.xml", styles_text); !r) return r;
  for (std::string_view part : {"word/settings.xml", "word/webSettings.xml", "word/fontTable.xml",
                                "word/theme/theme1.xml"})
    if (auto r = styles::styling(reference, archive, part, styles::builtin_part(part)); !r) return r;
  if (auto r = deflate("docProps/core.xml", metadata::core_xml(meta, created)); !r) return r;
  if (auto r = deflate("docProps/app.xml", metadata::app_xml()); !r) return r;
  return deflate("docProps/custom.xml", metadata::custom_xml(meta));
}

}  // namespace

ast::Inlines meta_inlines(const ast::MetaValue& value) {
  ast::Inlines out;
  push_meta_inlines(value, out);
  return out;
}

Result<Bytes> DocxWriter::render_document(const velto_core::Document& doc,
                                          const velto_core::WriterOptions& options) const {
  // The reference document is read before anything is rendered, so an unreadable one ends the call
  // early. Without one, `reference` stays empty and add_all gets a null pointer.
  std::optional<std::vector<ZipEntry>> reference;
  if (options.docx.reference_doc) {
    auto entries = velto_core::container::zip::read(*options.docx.reference_doc);
    if (!entries) return velto_core::fail(std::move(entries.error()));
    reference = std::move(*entries);
  }
  // Without a given timestamp the creation time is the constant 1, not the clock, so it does not
  // differ between runs.
  const std::int64_t created = options.docx.timestamp.value_or(1);

  DocxContext cx;
  cx.media = options.media;
  cx.highlighter = options.highlight.highlighter;
  cx.keep_empty_paragraphs = options.extensions.contains(velto_core::Extension::EmptyParagraphs);
  cx.native_numbering = options.extensions.contains(velto_core::Extension::NativeNumbering);

  // The part is written as the body grows: each top-level block, once
  // rendered, leaves the tree for the text.
  GrowingText document_xml;
  document_xml.append(styles::wml_root("w:document").render_document_start());
  document_xml.append("<w:body>");
  Element body("w:body");
  // The context now points at two locals of this function, `body` and `document_xml`; both must
  // stay in place until the reset below.
  cx.written = WrittenBody{&body, &document_xml, {}, std::nullopt};
  std::deque<ast::Inlines> held;
  title_block(doc.meta, body, cx, held);
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    // Word joins two tables that directly follow each other, so an empty paragraph keeps them
    // apart. For blocks table, table, text it is added once, before the second table.
    if (i > 0 && std::holds_alternative<ast::TableBlock>(doc.blocks[i - 1]) &&
        std::holds_alternative<ast::TableBlock>(doc.blocks[i]))
      body.push(Element("w:p"));
    document::render_top_block(doc.blocks[i], body, cx, std::nullopt);
    document::tables::write_body(cx);
  }
  // No level lies below the minimum, so this closes the heading bookmarks still open at any depth.
  // It must come before the section properties and the last flush, while the end marks can still
  // go into the body.
  document::close_bookmarks(body, cx, std::numeric_limits<std::int64_t>::min());
  // An unmatched comment is ended inside the paragraph where it starts, so that paragraph must
  // still be in the tree; the flush that writes whatever waits comes after.
  document::comments::close_unmatched(body, cx);
  // The section properties have to be the last child of w:body, so nothing may be pushed after
  // them.
  body.push(Element("w:sectPr").child(
      Element("w:footnotePr").child(Element("w:numRestart").attr("w:val", "eachSect"))));
  document::tables::write_body(cx, true);
  // Drops the pointers to the body, as the entries below are rendered into elements of their own.
  cx.written = WrittenBody{};
  document_xml.append("</w:body></w:document>");

  // Comments and notes met while either is rendered join their lists, so
  // both are rendered until none is left.
  std::vector<std::string> comment_entries;
  std::vector<std::string> footnote_entries;
  // The outer condition looks at both lists again after each round. With one comment and one note
  // whose text opens a second comment, the first round renders comment 0 and note 0, then finds c
  // = 1 below a size of 2 and goes round again.
  for (std::size_t c = 0, n = 0; c < cx.comments.size() || n < cx.notes.size();) {
    for (; c < cx.comments.size(); ++c) {
      // Taken as a copy, since rendering the entry may append to `cx.comments` and so move its
      // elements. The note below is copied out of its list for the same reason.
      const Comment comment = cx.comments[c];
      comment_entries.emplace_back();
      document::comments::render_comment_entry(comment, cx).render_into(comment_entries.back());
    }
    for (; n < cx.notes.size(); ++n) {
      const auto [id, blocks] = cx.notes[n];
      footnote_entries.emplace_back();
      document::figures::render_footnote_entry(id, *blocks, cx).render_into(footnote_entries.back());
    }
  }

  // Highlighting styles are added when both a highlighter and a theme are given; otherwise the
  // built-in style sheet is used as it is.
  const bool themed = cx.highlighter && options.highlight.theme;
  const std::string styles_text = themed ? styles::styles_with_highlighting(*options.highlight.theme)
                                         : std::string(styles::builtin_part("word/styles.xml"));
  ZipArchive archive(velto_core::container::zip::EntryNames::relative);
  if (auto r = add_all(archive, reference ? &*reference : nullptr, cx, doc.meta, created, document_xml.view(),
                       std::move(footnote_entries), std::move(comment_entries), styles_text);
      !r)
    return velto_core::fail(std::move(r.error()));
  return std::move(archive).finish();
}

}  // namespace velto_writers::docx
