// The pipeline: the one operation behind the Python entry.  Reads the input
// with the source format's reader, then renders it with the target format's
// writer (and its template, for standalone output); where the writer can
// take the blocks one at a time as the reader makes them, it writes each as
// it comes and the document is never held whole.
#pragma once

#include <string>
#include <string_view>

#include "velto-core/src/bytes.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/interfaces.hpp"
#include "velto-core/src/options.hpp"

namespace velto {

// Converts `input` from the source specification `from` (a format name with
// "+ext"/"-ext" suffixes) to the target specification `to`.
velto_core::Result<velto_core::Output> convert(std::string_view from, std::string_view to,
                                               velto_core::ByteView input,
                                               const velto_core::ReaderOptions& reader_options,
                                               const velto_core::WriterOptions& writer_options);

// The read half: the document and media store of `input`.
velto_core::Result<velto_core::ReadOutput> read_document(std::string_view from,
                                                         velto_core::ByteView input,
                                                         const velto_core::ReaderOptions& options);

// The render half.
velto_core::Result<velto_core::Output> render_body(std::string_view to, velto_ast::ast::Document doc,
                                                   velto_core::media::MediaBag media,
                                                   const velto_core::WriterOptions& options);

// The text-writer road of `render_body`, once the writer and the per-call
// options are chosen: the body slot, section numbering (with the table of
// contents taken first) for writers that number in the document, the write,
// and the standalone render.  Numbers `doc` in place.
velto_core::Result<std::string> render_text(const velto_core::Writer& writer,
                                            velto_ast::ast::Document& doc,
                                            velto_core::WriterOptions& options,
                                            std::string_view format);

}  // namespace velto
