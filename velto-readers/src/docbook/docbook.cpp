/*
 * Parses the input into an element tree, converts its children to blocks and then gathers metadata
 * through one Converter per read, whose identifier index and padding and copy budgets both steps
 * share.
 */
#include "velto-readers/src/docbook/docbook.hpp"

#include "velto-readers/src/docbook/convert.hpp"

namespace velto_readers::docbook {

namespace {

// Empty cells table padding and spans may add per document, past which the
// read fails.
constexpr std::uint64_t kPaddingBase = 1048576;
constexpr std::uint64_t kPaddingPerByte = 16;
// Bytes of copied text per document (the project's bound on produced text).
constexpr std::uint64_t kCopiesBase = std::uint64_t{16} << 20;
constexpr std::uint64_t kCopiesPerByte = 64;

}  // namespace

velto_core::Result<ast::Document> DocbookReader::read(std::string_view input,
                                                      const velto_core::ReaderOptions& options) const {
  Element root = parse_document(input, options.tab_stop);
  Converter c;
  // Both budgets grow with the input: 1,000 bytes allow 1,048,576 + 16,000 = 1,064,576 padding
  // cells.
  c.padding_left = kPaddingBase + kPaddingPerByte * static_cast<std::uint64_t>(input.size());
  c.copies_left = kCopiesBase + kCopiesPerByte * static_cast<std::uint64_t>(input.size());
  // All root elements are entered before conversion: a reference may name a later element, and a
  // part anywhere moves chapters from level 1 to level 2.
  for (const Element* e : root.elements()) {
    index_ids(*e, c);
    c.has_parts = c.has_parts || divides_into_parts(*e);
  }
  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  doc.blocks = c.blocks(root.children, {});
  if (c.padding_exhausted) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "DocBook table rows padded past 1,048,576 cells plus 16 per input byte"));
  }
  c.gather_meta(root, doc.meta);
  // Tested after gather_meta because the same Converter, and so the same copy budget, serves both
  // passes.
  if (c.copies_exhausted) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "DocBook cross references and link texts copied past 64 bytes per input byte plus 16 MiB"));
  }
  if (options.extensions.contains(velto_core::Extension::EastAsianLineBreaks)) {
    drop_wide_breaks(doc.blocks);
    for (auto& [key, value] : doc.meta) drop_wide_breaks_in_meta(value);
  }
  return doc;
}

}  // namespace velto_readers::docbook
