// Documents written as DocBook 5 XML: sections nested from flat headers,
// two spaces per nesting level, verbatim text at column 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::docbook {

class DocbookWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_inlines(const velto_ast::ast::Inlines& inlines,
                                                      const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_blocks(const velto_ast::ast::Blocks& blocks,
                                                     const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
};

// A lower bound of the indentation that writing `blocks` charges to the
// output budget.  The writer fails at once, before writing anything, when
// this alone is more than the budget allows.
std::uint64_t indentation_floor(const velto_ast::ast::Blocks& blocks);

}  // namespace velto_writers::docbook
