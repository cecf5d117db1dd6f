// Org text read into a document.  The reader never fails on markup:
// what it does not recognise stays text.
#pragma once

#include <optional>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::org {

class OrgReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

struct FootnoteLine {
  std::string_view label;
  std::string_view text;
};

// A footnote definition line: "[fn:LABEL]" at the very first column, the
// label of ASCII letters, digits, "_" and "-".
std::optional<FootnoteLine> footnote_definition(std::string_view line);

}  // namespace velto_readers::org
