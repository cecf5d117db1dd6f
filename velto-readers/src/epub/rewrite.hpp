// Targets that point into the book, rewritten for the merged document:
// links to chapters become links to the merged identifiers, relative images
// become media names, their files copied into the media store once.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/media.hpp"

namespace velto_readers::epub {

namespace ast = velto_ast::ast;

using ChapterFiles = std::set<std::string, std::less<>>;
// A manifest href, percent-decoded and normalised as a path below the
// package directory, to the media type of the first item in id order
// that names that file.
using MediaTypes = std::map<std::string, std::optional<std::string>, std::less<>>;

// A link to a chapter becomes "#{chapter}" or "#{chapter}_{fragment}"; other
// links, and those with a scheme, stay.
void rewrite_links(ast::Blocks& blocks, std::string_view file, std::string_view chapter_dir,
                   const ChapterFiles& chapters);

// A relative image becomes its path below the package directory (escaped
// for a URL); the first reference copies its file into `media`, under that
// same URL.
void rewrite_images(ast::Blocks& blocks, std::string_view chapter_dir, std::string_view package_dir,
                    velto_core::media::MediaBag& media,
                    const velto_core::container::zip::EntryMap& entries, const MediaTypes& types);

}  // namespace velto_readers::epub
