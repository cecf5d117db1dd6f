/*
 * Reads MediaWiki text into a document: the input is decoded and cleaned by passes in a fixed
 * order, parsed as blocks over one window of the whole text, and then completed with what the
 * parser gathered on the side and the switches found earlier.
 */
#include "velto-readers/src/mediawiki/mediawiki.hpp"

#include "velto-readers/src/mediawiki/blocks.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/preprocess.hpp"

namespace velto_readers::mediawiki {

velto_core::Result<ast::Document> MediawikiReader::read(std::string_view input,
                                                        const velto_core::ReaderOptions& options) const {
  std::u32string text = strip_comments(decode_expanding_tabs(input));
  // Comments are cut before this pass, so a switch inside a removed one sets no metadata.
  auto [body, keys] = extract_behavior_switches(std::move(text));
  Source src(std::move(body));
  Parser parser;
  parser.extensions = options.extensions;
  // An input of 1000 bytes may thus add 1,064,576 cells.
  parser.filler_cells_left = 1048576 + 16 * input.size();
  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  doc.blocks = parse_blocks(parser, Window{&src, 0, src.size()});
  // Past a bound the document is not read short: the read fails, naming it.
  if (parser.limit_passed != nullptr) return velto_core::fail(velto_core::Error::limit_exceeded(parser.limit_passed));
  if (!parser.categories.empty()) {
    ast::Inlines line;
    for (auto& link : parser.categories) {
      if (!line.empty()) line.push_back(ast::Inline(ast::Space{}));
      line.push_back(std::move(link));
    }
    doc.blocks.push_back(ast::Block(ast::Para{std::move(line)}));
  }
  for (const auto& key : keys) doc.meta.emplace(key, ast::MetaValue(ast::MetaBool{true}));
  return doc;
}

}  // namespace velto_readers::mediawiki
