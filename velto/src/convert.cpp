#include "velto/src/convert.hpp"

#include <string>

namespace velto {

using velto_core::Error;
using velto_core::fail;

// No format is registered yet: every source name is unsupported.
velto_core::Result<velto_core::ReadOutput> read_document(std::string_view from,
                                                         velto_core::ByteView input,
                                                         const velto_core::ReaderOptions& options) {
  return fail(Error::unsupported_format(std::string(from)));
}

velto_core::Result<velto_core::Output> render_body(std::string_view to, velto_ast::ast::Document doc,
                                                   velto_core::media::MediaBag media,
                                                   const velto_core::WriterOptions& options) {
  return fail(Error::unsupported_format(std::string(to)));
}

velto_core::Result<velto_core::Output> convert(std::string_view from, std::string_view to,
                                               velto_core::ByteView input,
                                               const velto_core::ReaderOptions& reader_options,
                                               const velto_core::WriterOptions& writer_options) {
  auto read = read_document(from, input, reader_options);
  if (!read) return fail(std::move(read.error()));
  return render_body(to, std::move(read->document), std::move(read->media), writer_options);
}

}  // namespace velto
