// The two navigation documents of an EPUB book: the NCX and nav.xhtml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/epub/chapters.hpp"
#include "velto-writers/src/epub/metadata.hpp"

namespace velto_writers::epub::navigation {

namespace ast = velto_ast::ast;

// One entry of the table of contents.  Sections nest as deep as the input
// does, so copying, comparing and destroying a tree never recurse: they
// work through explicit lists, one level at a time.
struct TocEntry {
  std::string id;
  ast::Inlines label;
  std::string file;  // chapter file holding the section; empty when unknown
  std::vector<TocEntry> children;

  TocEntry() = default;
  TocEntry(std::string id, ast::Inlines label, std::string file, std::vector<TocEntry> children);
  TocEntry(const TocEntry& other);
  TocEntry(TocEntry&&) noexcept = default;
  TocEntry& operator=(const TocEntry& other);
  TocEntry& operator=(TocEntry&&) noexcept = default;
  ~TocEntry();

  bool operator==(const TocEntry& other) const;
};

// What `collect` reads of a sectioned block list: its section Divs, each
// holding only its first heading and the section Divs inside it.
ast::Blocks outline(const ast::Blocks& blocks);

// The section Divs of a sectioned block list down to `depth` levels.
std::vector<TocEntry> collect(const ast::Blocks& blocks, const IdFiles& id_files,
                              std::uint64_t depth);

// `meta` has the metadata XML applied, `doc_meta` is built from the document alone.
std::string toc_ncx(const metadata::BookMeta& meta, const metadata::BookMeta& doc_meta,
                    const std::vector<TocEntry>& entries, const std::optional<std::string>& cover_id);

std::string nav_xhtml(bool epub3, const metadata::BookMeta& meta,
                      const metadata::BookMeta& doc_meta, const std::vector<TocEntry>& entries,
                      bool has_cover, bool toc, const std::vector<std::string>& stylesheets,
                      const std::optional<std::string>& title_fallback);

// The label inlines as they may stand inside the entry's link.
ast::Inlines nav_label_inlines(const ast::Inlines& inlines);

}  // namespace velto_writers::epub::navigation
