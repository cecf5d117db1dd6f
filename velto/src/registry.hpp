// The registry: the one place where the set of formats is fixed.  A format
// name gives the reader or writer that serves it.
#pragma once

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "velto-core/src/error.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto::registry {

// A text writer or a byte writer.
class AnyWriter {
 public:
  AnyWriter(std::unique_ptr<velto_core::Writer> w) : writer_(std::move(w)) {}  // NOLINT
  AnyWriter(std::unique_ptr<velto_core::BytesWriter> w) : writer_(std::move(w)) {}  // NOLINT

  // The text writer, or nullptr for a byte writer.
  const velto_core::Writer* text() const {
    auto* w = std::get_if<0>(&writer_);
    return w ? w->get() : nullptr;
  }
  // The byte writer, or nullptr for a text writer.
  const velto_core::BytesWriter* bytes() const {
    auto* w = std::get_if<1>(&writer_);
    return w ? w->get() : nullptr;
  }

 private:
  std::variant<std::unique_ptr<velto_core::Writer>, std::unique_ptr<velto_core::BytesWriter>> writer_;
};

// The reader for a lower-cased base name: "unsupported format: {}" for a name
// no reader has, the not-enabled error for a listed name not built here.
velto_core::Result<velto_core::AnyReader> any_reader_for(std::string_view name);
velto_core::Result<AnyWriter> any_writer_for(std::string_view name);

// The names a reader or a writer serves, in byte order (for messages that
// list what is accepted).
std::vector<std::string_view> reader_names();
std::vector<std::string_view> writer_names();

}  // namespace velto::registry
