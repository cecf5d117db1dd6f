/*
 * Hands the whole input to the block parser and wraps the blocks in a document; if the parser
 * reports too much table padding, the read fails and the blocks are dropped.
 */
#include "velto-readers/src/jira/jira.hpp"

#include "velto-readers/src/jira/block.hpp"

namespace velto_readers::jira {

velto_core::Result<velto_ast::ast::Document> JiraReader::read(
    std::string_view input, const velto_core::ReaderOptions&) const {
  velto_ast::ast::Document doc;
  doc.api_version = velto_ast::ast::ApiVersion::default_version();
  bool padding_passed = false;
  doc.blocks = blocks_from_str(input, padding_passed);
  if (padding_passed) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "Jira table rows padded past 1,048,576 cells plus 16 per input byte"));
  }
  return doc;
}

}  // namespace velto_readers::jira
