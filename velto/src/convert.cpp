#include "velto/src/convert.hpp"

#include <memory>
#include <string>

#include "velto/src/format_spec.hpp"
#include "velto/src/registry.hpp"
#include "velto/src/standalone.hpp"

namespace velto {

namespace ast = velto_ast::ast;
using velto_core::fail;
using velto_core::Output;
using velto_core::Result;

Result<velto_core::ReadOutput> read_document(std::string_view from, velto_core::ByteView input,
                                             const velto_core::ReaderOptions& options) {
  auto spec = format_spec::parse_reader_format_spec(from);
  if (!spec) return fail(std::move(spec.error()));
  auto reader = registry::any_reader_for(spec->name);
  if (!reader) return fail(std::move(reader.error()));

  velto_core::ReaderOptions per_call = options;
  per_call.extensions = spec->extensions.unite(options.extensions);
  per_call.greedy_paragraphs = options.greedy_paragraphs || spec->name.starts_with("markdown");
  return reader->read_media(input, per_call);
}

Result<Output> render_body(std::string_view to, ast::Document doc, velto_core::media::MediaBag media,
                           const velto_core::WriterOptions& options) {
  auto spec = format_spec::parse_format_spec(to);
  if (!spec) return fail(std::move(spec.error()));
  auto writer = registry::any_writer_for(spec->name);
  if (!writer) return fail(std::move(writer.error()));

  velto_core::WriterOptions per_call = options.clone();
  per_call.extensions = spec->extensions.unite(options.extensions);
  per_call.media = std::make_shared<const velto_core::media::MediaBag>(std::move(media));
  standalone::merge_metadata(doc, per_call);

  if (const velto_core::BytesWriter* bytes = writer->bytes()) {
    auto out = bytes->write(doc, per_call);
    if (!out) return fail(std::move(out.error()));
    return Output(std::move(*out));
  }
  const velto_core::Writer& text = *writer->text();
  // Section numbering, the table of contents built ahead and the template
  // come with the standalone step; until then the body is the output.
  auto body = text.write(doc, per_call);
  if (!body) return fail(std::move(body.error()));
  return Output(std::move(*body));
}

Result<Output> convert(std::string_view from, std::string_view to, velto_core::ByteView input,
                       const velto_core::ReaderOptions& reader_options,
                       const velto_core::WriterOptions& writer_options) {
  auto read = read_document(from, input, reader_options);
  if (!read) return fail(std::move(read.error()));
  return render_body(to, std::move(read->document), std::move(read->media), writer_options);
}

}  // namespace velto
