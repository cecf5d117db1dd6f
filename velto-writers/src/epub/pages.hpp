// The XHTML page shell of every EPUB page, the title and cover page bodies,
// and the built-in style sheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/options.hpp"
#include "velto-writers/src/epub/metadata.hpp"

namespace velto_writers::epub {

// The style text of a chapter page: the highlighting theme's CSS when the
// body holds highlighted code, otherwise empty.
std::string chapter_highlight_css(std::string_view body, const velto_core::WriterOptions& options);

}  // namespace velto_writers::epub

namespace velto_writers::epub::pages {

enum class PageKind : std::uint8_t { Front, Body, Cover };

// The book's style sheet when the caller gives none (3,090 bytes).
extern const std::string_view DEFAULT_STYLESHEET;

// `style_prefix` leads from the page to the book root ("../" from the text
// directory); `style` and `body` are inserted verbatim.
std::string xhtml_page(bool epub3, std::string_view language, std::string_view title,
                       std::string_view style_prefix, PageKind kind,
                       const std::vector<std::string>& stylesheets, std::string_view style,
                       std::string_view body);

std::string title_page_body(bool epub3, const metadata::BookMeta& meta);

// `image` is the reference from the page to the image; a zero dimension
// means it is unknown.
std::string cover_page_body(std::string_view image, std::uint32_t width, std::uint32_t height);

}  // namespace velto_writers::epub::pages
