// Documents written as DokuWiki pages.  Lines are never filled; notes stay
// in place, and document text is protected so that it reads back as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_writers::dokuwiki {

class DokuwikiWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
};

// Text with every sequence the wiki would read as markup wrapped in "%%".
// `line_start`: the text opens a line, so block markers are protected too;
// `in_table`: cell separators are protected as well.
std::string escape(std::string_view text, bool line_start = false, bool in_table = false);

// A width or height attribute in whole pixels; none for unknown units.
std::optional<std::uint64_t> attr_dimension(const velto_ast::ast::Attr& attr, std::string_view key);

}  // namespace velto_writers::dokuwiki
