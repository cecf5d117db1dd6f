/*
 * Unpacks the input as a zip package, runs one Converter over its entries, on a deep-stack worker
 * where possible, and packs the resulting metadata, blocks and collected media into the read
 * output.
 */
#include "velto-readers/src/odt/odt.hpp"

#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/deep_stack.hpp"
#include "velto-readers/src/odt/converter.hpp"

namespace velto_readers::odt {

namespace zip = velto_core::container::zip;
using velto_core::Error;

velto_core::Result<velto_core::ReadOutput> read_media_with(velto_core::ByteView input, const RunHooks& hooks) {
  auto package = zip::read_map(input);
  if (!package) return velto_core::fail(package.error());
  velto_core::ReadOutput out;
  using Read = velto_core::Result<std::pair<ast::Meta, ast::Blocks>>;
  auto work = [&]() -> Read { return Converter(*package, out.media).run(); };
  using Outcome = velto_core::stack::DeepStackOutcome<Read>;
  // Starting as SpawnFailed sends a run without a worker down the same path as a worker that could
  // not start: the work is done on the calling thread.
  Outcome outcome{Outcome::Kind::SpawnFailed, std::nullopt};
  if (!hooks.without_worker) {
    outcome = velto_core::stack::on_deep_stack([&] {
      if (hooks.on_worker) hooks.on_worker();
      return work();
    });
  }
  std::optional<Read> result;
  switch (outcome.kind) {
    case Outcome::Kind::Done: result = std::move(*outcome.value); break;
    // A worker that did start is not followed by a second run, as out.media may already hold
    // pictures from the first.
    case Outcome::Kind::WorkerFailed: return velto_core::fail(Error::container("worker thread failed"));
    case Outcome::Kind::SpawnFailed: result = work(); break;
  }
  // The first dereference opens the optional, which both remaining cases have filled; the test is
  // on the conversion's own Result.
  if (!*result) return velto_core::fail(result->error());
  out.document.api_version = ast::ApiVersion::default_version();
  out.document.meta = std::move((**result).first);
  out.document.blocks = std::move((**result).second);
  return out;
}

velto_core::Result<velto_core::ReadOutput> OdtReader::read_media(velto_core::ByteView input,
                                                                 const velto_core::ReaderOptions&) const {
  return read_media_with(input, RunHooks{});
}

}  // namespace velto_readers::odt
