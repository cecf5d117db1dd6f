/*
 * Passes a document to the string writer and, in the other direction, reinterprets the text's
 * characters as raw bytes for the decoder.
 */
#include "velto-ast/src/codec/codec.hpp"

#include "velto-ast/src/codec/de.hpp"
#include "velto-ast/src/codec/ser.hpp"

namespace velto_ast::codec {

velto_core::Result<std::string> to_json(const ast::Document& doc) {
  return ser::write_document_string(doc);
}

velto_core::Result<ast::Document> from_json(std::string_view text) {
  return de::from_json_bytes(velto_core::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace velto_ast::codec
