// Delimited text (CSV, and TSV through the same splitter) read as a document
// holding one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::csv {

using Record = std::vector<std::string>;

// Splits `text` into records of fields.  With `quoting`, a double quote at
// the start of a field opens a quoted section.
std::vector<Record> parse_records(std::string_view text, char delimiter, bool quoting);

// The first record is the header; its field count is the column count.
velto_ast::ast::Document build_document(std::vector<Record> records);
// The same document, each record made a row as it is split.
velto_ast::ast::Document read_table(std::string_view text, char delimiter, bool quoting);

velto_ast::ast::Row field_row(Record record, std::size_t columns);
velto_ast::ast::Cell field_cell(std::string_view field);
velto_ast::ast::Inlines field_inlines(std::string_view field);

class CsvReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::csv
