#include "velto-readers/src/dokuwiki/dokuwiki.hpp"

#include "velto-readers/src/dokuwiki/blocks.hpp"

namespace velto_readers::dokuwiki {

velto_core::Result<velto_ast::ast::Document> DokuwikiReader::read(
    std::string_view input, const velto_core::ReaderOptions& options) const {
  using velto_core::Extension;
  const auto& ext = options.extensions;
  Flags flags;
  flags.smart = ext.contains(Extension::from_bit(0));
  flags.dollars = ext.contains(Extension::from_bit(8));
  std::u32string text = to_chars(normalize_newlines(input));
  velto_ast::ast::Document doc;
  doc.api_version = velto_ast::ast::ApiVersion::default_version();
  doc.blocks = parse_document(text, flags);
  if (ext.contains(Extension::from_bit(60))) strip_wide_line_breaks(doc.blocks);
  if (ext.contains(Extension::from_bit(29))) {
    heading_ids::IdRegistry registry;
    assign_heading_ids(doc.blocks, ext.contains(Extension::from_bit(30)),
                       ext.contains(Extension::from_bit(31)), registry);
  }
  return doc;
}

}  // namespace velto_readers::dokuwiki
