/*
 * Passes the input unchanged to the JSON codec and returns its result, document or error alike.
 */
#include "velto-readers/src/json.hpp"

#include "velto-ast/src/codec/codec.hpp"

namespace velto_readers::json {

velto_core::Result<velto_core::Document> JsonReader::read(
    std::string_view input, const velto_core::ReaderOptions&) const {
  return velto_ast::codec::from_json(input);
}

}  // namespace velto_readers::json
