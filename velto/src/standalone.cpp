#include "velto/src/standalone.hpp"

namespace velto::standalone {

void merge_metadata(velto_ast::ast::Document& doc, const velto_core::WriterOptions& options) {
  if (options.metadata.empty() && options.metadata_defaults.empty()) return;
  velto_ast::ast::Meta merged = options.metadata_defaults;
  for (auto& [key, value] : doc.meta) merged.insert_or_assign(key, std::move(value));
  for (const auto& [key, value] : options.metadata) merged.insert_or_assign(key, value);
  doc.meta = std::move(merged);
}

}  // namespace velto::standalone
