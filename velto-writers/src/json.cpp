/*
 * Returns the document as JSON from the shared codec unchanged, so errors pass through as well.
 */
#include "velto-writers/src/json.hpp"

#include "velto-ast/src/codec/codec.hpp"

namespace velto_writers::json {

velto_core::Result<std::string> JsonWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions&) const {
  return velto_ast::codec::to_json(doc);
}

}  // namespace velto_writers::json
