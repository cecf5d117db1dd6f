/*
 * Turns Typst source into a document: the parser evaluates and reads everything into blocks, then
 * a fixed series of passes tidies the tree. Reading is first tried on a deep stack, as nested
 * markup makes the parser recurse.
 */
#include "velto-readers/src/typst/typst.hpp"

#include "velto-core/src/deep_stack.hpp"
#include "velto-readers/src/typst/parser.hpp"
#include "velto-readers/src/typst/passes.hpp"

namespace velto_readers::typst {

velto_core::Result<velto_ast::ast::Document> parse_document(std::string_view input,
                                                          const velto_core::ReaderOptions& options) {
  Parser parser(normalize(input), options.base_dir);
  ast::Document doc;
  doc.blocks = parser.blocks(0);
  // Checked before the passes, so a tree cut short is not returned.
  if (parser.failure) return velto_core::fail(std::move(*parser.failure));
  // Each pass runs over the whole document before the next begins.
  walk_inlines(doc.blocks, merge_text_runs);
  walk_inlines(doc.blocks, collapse_separators);
  // Labels can stand after the references to them, so this waits until the whole input is read.
  resolve_references(doc.blocks, std::move(parser.labels));
  walk_inlines(doc.blocks, merge_citations);
  if (options.extensions.contains(velto_core::Extension::EastAsianLineBreaks)) strip_wide_line_breaks(doc.blocks);
  doc.meta = std::move(parser.metadata);
  return doc;
}

velto_core::Result<velto_ast::ast::Document> TypstReader::read(std::string_view input,
                                                               const velto_core::ReaderOptions& options) const {
  auto outcome = velto_core::stack::on_deep_stack([&] { return parse_document(input, options); });
  using Kind = decltype(outcome)::Kind;
  switch (outcome.kind) {
    case Kind::Done:
      return std::move(*outcome.value);
    case Kind::WorkerFailed:
      return velto_core::fail(velto_core::Error::container("worker thread failed"));
    case Kind::SpawnFailed:
      // No worker ran, so the reading is done below on the caller's own stack.
      break;
  }
  return parse_document(input, options);
}

}  // namespace velto_readers::typst
