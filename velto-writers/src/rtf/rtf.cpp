#include "velto-writers/src/rtf/rtf.hpp"

#include <span>

#include "velto-ast/src/embedded.hpp"
#include "velto-writers/src/rtf/state.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::rtf {

// Indents are numbers and every block is written once, so the output grows
// with the document; only pictures from the media store, which are not part
// of it, are charged to the output budget.
velto_core::Result<std::string> RtfWriter::render_document(const velto_core::Document& doc,
                                                           const velto_core::WriterOptions& options) const {
  State state(options.media);
  state.blocks(doc.blocks);
  return velto_core::trim_trailing_line_feeds(std::move(state).finish());
}

velto_core::Result<std::string> RtfWriter::render_meta_inlines(const velto_ast::ast::Inlines& inlines,
                                                               const velto_core::WriterOptions& options) const {
  State state(options.media);
  state.inlines(inlines);
  return velto_core::trim_trailing_line_feeds(std::move(state).finish());
}

std::optional<std::string_view> RtfWriter::default_template() const { return default_rtf_template(); }

std::string_view default_rtf_template() {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file = velto_embedded::find(velto_embedded::writer_templates(), "default.rtf");
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::rtf
