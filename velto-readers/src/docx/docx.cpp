/*
 * Turns the bytes of a DOCX package into a document. It unpacks the zip into a map of entries,
 * runs a Converter over that map, on a deep-stack worker if one can be started, and moves the
 * metadata and blocks into the output. The Converter holds the entry map and the output's media
 * bag by reference, so both are declared before it runs and outlive it.
 */
#include "velto-readers/src/docx/docx.hpp"

#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/deep_stack.hpp"
#include "velto-readers/src/docx/convert.hpp"

namespace velto_readers::docx {

namespace zip = velto_core::container::zip;
using velto_core::Error;
using velto_core::Extension;

velto_core::Result<velto_core::ReadOutput> read_media_with(velto_core::ByteView input,
                                                           const velto_core::ReaderOptions& options,
                                                           const RunHooks& hooks) {
  auto package = zip::read_map(input);
  if (!package) return velto_core::fail(package.error());
  velto_core::ReadOutput out;
  // Positional, so the order must match the fields of Flags: gfm_ids, ascii_ids, custom_styles,
  // keep_empty.
  Flags flags{options.extensions.contains(Extension::GfmAutoIdentifiers),
              options.extensions.contains(Extension::AsciiIdentifiers),
              options.extensions.contains(Extension::Styles),
              options.extensions.contains(Extension::EmptyParagraphs)};
  auto work = [&]() -> std::optional<std::pair<ast::Meta, ast::Blocks>> {
    return Converter(*package, out.media, flags).run();
  };
  using Outcome = velto_core::stack::DeepStackOutcome<decltype(work())>;
  // Starting from SpawnFailed sends a run without a worker down the same branch as a thread that
  // could not start: the conversion then runs on the calling thread.
  Outcome outcome{Outcome::Kind::SpawnFailed, std::nullopt};
  if (!hooks.without_worker) {
    outcome = velto_core::stack::on_deep_stack([&] {
      if (hooks.on_worker) hooks.on_worker();
      return work();
    });
  }
  std::optional<std::pair<ast::Meta, ast::Blocks>> result;
  using Kind = Outcome::Kind;
  switch (outcome.kind) {
    case Kind::Done:
      result = std::move(*outcome.value);
      break;
    // A conversion that failed on the worker is not tried again here.
    case Kind::WorkerFailed:
      return velto_core::fail(Error::container("worker thread failed"));
    case Kind::SpawnFailed:
      result = work();
      break;
  }
  if (!result) return velto_core::fail(Error::container("could not find word/document.xml"));
  out.document.meta = std::move(result->first);
  out.document.blocks = std::move(result->second);
  return out;
}

velto_core::Result<velto_core::ReadOutput> DocxReader::read_media(
    velto_core::ByteView input, const velto_core::ReaderOptions& options) const {
  return read_media_with(input, options, RunHooks{});
}

}  // namespace velto_readers::docx
