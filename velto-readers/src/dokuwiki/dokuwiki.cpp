/*
 * Decodes the input to code points, has the block parser build the whole tree, then changes that
 * tree in place with the passes the enabled extensions ask for.
 */
#include "velto-readers/src/dokuwiki/dokuwiki.hpp"

#include "velto-readers/src/dokuwiki/blocks.hpp"

namespace velto_readers::dokuwiki {

velto_core::Result<velto_ast::ast::Document> DokuwikiReader::read(
    std::string_view input, const velto_core::ReaderOptions& options) const {
  using velto_core::Extension;
  const auto& ext = options.extensions;
  Flags flags;
  flags.smart = ext.contains(Extension::Smart);
  flags.dollars = ext.contains(Extension::TexMathDollars);
  std::u32string text = to_chars(normalize_newlines(input));
  velto_ast::ast::Document doc;
  doc.api_version = velto_ast::ast::ApiVersion::default_version();
  bool padding_passed = false;
  doc.blocks = parse_document(text, flags, padding_passed);
  // Blocks already built are dropped here, so the caller gets the error and no partial document.
  if (padding_passed) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "DokuWiki table rows padded past 1,048,576 cells plus 16 per input byte"));
  }
  // Runs before the identifiers are assigned, so those are computed from the tree with its final
  // line breaks.
  if (ext.contains(Extension::EastAsianLineBreaks)) strip_wide_line_breaks(doc.blocks);
  if (ext.contains(Extension::AutoIdentifiers)) {
    heading_ids::IdRegistry registry;
    assign_heading_ids(doc.blocks, ext.contains(Extension::GfmAutoIdentifiers),
                       ext.contains(Extension::AsciiIdentifiers), registry);
  }
  return doc;
}

}  // namespace velto_readers::dokuwiki
