#include "velto-readers/src/docx/docx.hpp"

#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/deep_stack.hpp"
#include "velto-readers/src/docx/convert.hpp"

namespace velto_readers::docx {

namespace zip = velto_core::container::zip;
using velto_core::Error;
using velto_core::Extension;

velto_core::Result<velto_core::ReadOutput> read_media_with_hook(
    velto_core::ByteView input, const velto_core::ReaderOptions& options,
    const std::function<void()>& on_worker) {
  auto package = zip::read_map(input);
  if (!package) return velto_core::fail(package.error());
  velto_core::ReadOutput out;
  Flags flags{options.extensions.contains(Extension::GfmAutoIdentifiers),
              options.extensions.contains(Extension::AsciiIdentifiers),
              options.extensions.contains(Extension::Styles),
              options.extensions.contains(Extension::EmptyParagraphs)};
  auto work = [&]() -> std::optional<std::pair<ast::Meta, ast::Blocks>> {
    if (on_worker) on_worker();
    return Converter(*package, out.media, flags).run();
  };
  auto outcome = velto_core::stack::on_deep_stack([&] { return work(); });
  std::optional<std::pair<ast::Meta, ast::Blocks>> result;
  using Kind = decltype(outcome)::Kind;
  switch (outcome.kind) {
    case Kind::Done:
      result = std::move(*outcome.value);
      break;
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
  return read_media_with_hook(input, options, {});
}

}  // namespace velto_readers::docx
