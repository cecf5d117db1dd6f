// Documents written as MediaWiki markup.  Blocks use wiki syntax where the
// wiki can express them and HTML where it cannot; inside an HTML list item
// or definition everything is HTML.
#pragma once

#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::mediawiki {

// The text without controls other than TAB and LF, XML-escaped.
std::string escape_text(std::string_view text);
// A URL of a known scheme without white space, written as an external link.
bool is_external_uri(std::string_view url);
// Whether a code block's first class selects the highlighting extension.
bool is_highlight_language(std::string_view name);

class MediawikiWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
  bool body_ends_with_newline() const override { return true; }
};

}  // namespace velto_writers::mediawiki
