// Images a book shows from files beside the document: a book must hold
// every resource it shows, so each such file is read into the media.
#pragma once

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/error.hpp"

namespace velto::local_images {

// Adds to `media` every image file that an image of `blocks` names by a
// relative path and that `media` lacks.  Files are read like the files a
// document includes: inside the working directory only, regular files, at
// most 1,000 files and 64 MiB; past that the conversion fails, naming the
// bound.  A missing file, or one not named as an image, is left out.
velto_core::Result<void> embed(velto_ast::ast::Blocks& blocks, velto_core::media::MediaBag& media);

}  // namespace velto::local_images
