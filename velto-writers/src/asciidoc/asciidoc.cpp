#include "velto-writers/src/asciidoc/asciidoc.hpp"

#include <span>

#include "velto-ast/src/embedded.hpp"
#include "velto-writers/src/asciidoc/state.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::asciidoc {

velto_core::Result<std::string> AsciidocWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  State state;
  state.wrap = options.wrap;
  state.blocks(doc.blocks, options.line_width());
  return velto_core::trim_trailing_line_feeds(std::move(state.out).finish());
}

std::optional<std::string_view> AsciidocWriter::default_template() const {
  return default_asciidoc_template();
}

std::string_view default_asciidoc_template() {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.asciidoc");
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::asciidoc
