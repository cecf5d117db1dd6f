/*
 * Gathers writer options and document metadata into a Settings value, lets blocks() append the
 * Typst text to an Out, and returns the finished string without trailing newlines.
 */
#include "velto-writers/src/typst/typst.hpp"

#include <span>

#include "velto-ast/src/embedded.hpp"
#include "velto-writers/src/typst/render.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::typst {

velto_core::Result<std::string> TypstWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  Settings s;
  s.columns = options.line_width();
  s.wrap = options.wrap;
  s.smart = options.extensions.contains(velto_core::Extension::Smart);
  s.bibliography = doc.meta.contains("bibliography");
  // Settings and the Out both hold a pointer to this local Store, so it is declared before the Out
  // and stays alive until the text has been taken.
  Store store;
  s.store = &store;
  Out written(&store);
  blocks(doc.blocks, s, written);
  std::string out = std::move(written).take();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string_view> TypstWriter::default_template() const {
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.typst");
  if (file == nullptr) return std::nullopt;
  return file->data;
}

}  // namespace velto_writers::typst
