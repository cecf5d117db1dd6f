// The EPUB reader: a book's container to one document.  The package
// document's metadata, manifest and spine are read, every linear spine
// document goes through the HTML reader behind an anchor named after its
// file, and the cover and images go into the media store.
#pragma once

#include "velto-core/src/deep_stack.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::epub {

class EpubReader : public velto_core::BytesReader {
 public:
  velto_core::Result<velto_core::ReadOutput> read_media(
      velto_core::ByteView input, const velto_core::ReaderOptions& options) const override;
};

// The whole read, on the calling thread.
velto_core::Result<velto_core::ReadOutput> read_package(velto_core::ByteView input,
                                                        const velto_core::ReaderOptions& options);

using Outcome = velto_core::stack::DeepStackOutcome<velto_core::Result<velto_core::ReadOutput>>;

// The worker's result, or the container error for a worker that failed or
// could not start.
velto_core::Result<velto_core::ReadOutput> settle(Outcome outcome);

}  // namespace velto_readers::epub
