#include "velto-readers/src/jira/jira.hpp"

#include "velto-readers/src/jira/block.hpp"

namespace velto_readers::jira {

velto_core::Result<velto_ast::ast::Document> JiraReader::read(
    std::string_view input, const velto_core::ReaderOptions&) const {
  velto_ast::ast::Document doc;
  doc.api_version = velto_ast::ast::ApiVersion::default_version();
  doc.blocks = blocks_from_str(input);
  return doc;
}

}  // namespace velto_readers::jira
