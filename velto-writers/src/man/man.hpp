// Documents written as roff source for the man macros, tables in tbl
// notation.  Text is filled to the column width, each sentence starting a
// new line; notes follow the body in a NOTES section.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::man {

class ManWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
  // Metadata goes on request lines: one unfilled line each.
  velto_core::Result<std::string> render_meta_inlines(const velto_ast::ast::Inlines& inlines,
                                                      const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool meta_blocks_as_inlines() const override { return true; }
};

// Text escaped for a roff text line; a "." after a line feed is protected.
std::string escape_text(std::string_view text);
// "\&" before a leading "." or "'".
std::string escape_line_start(std::string_view text);
// The rendered width of a marker, escapes counted as one cell.
std::size_t visible_width(std::string_view text);

struct LinkRequest {
  std::string open;
  std::string close;
  std::string shown;
};
std::optional<LinkRequest> link_request(std::string_view url);

}  // namespace velto_writers::man
