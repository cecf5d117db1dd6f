/*
 * Reads tab-separated text through the CSV table reader with quoting off; the reader options are
 * not used.
 */
#include "velto-readers/src/tsv.hpp"

#include "velto-readers/src/csv.hpp"

namespace velto_readers::tsv {

velto_core::Result<velto_ast::ast::Document> TsvReader::read(
    std::string_view input, const velto_core::ReaderOptions& options) const {
  return csv::read_table(input, '\t', false);
}

}  // namespace velto_readers::tsv
