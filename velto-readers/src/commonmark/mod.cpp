#include "velto-readers/src/commonmark/mod.hpp"

#include <optional>

#include "velto-readers/src/commonmark/block/block.hpp"
#include "velto-readers/src/commonmark/frontmatter.hpp"
#include "velto-readers/src/commonmark/ir_memory.hpp"
#include "velto-readers/src/commonmark/resolve.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark {

namespace {

// From this size on, the intermediate tree takes a region of its own: below
// it, the heap serves the tree faster than a range could be reserved.
constexpr std::size_t kOwnTreeMemory = std::size_t{256} << 10;

// Whether the document may hold runs of words (`Document::text_runs`): only
// where no pass after the inline parse looks at single words, so with the
// CommonMark core and the extensions that add elements of their own.
bool makes_text_runs(const velto_core::ReaderOptions& options) {
  if (!options.text_runs || options.greedy_paragraphs) return false;
  velto_core::Extensions rest = options.extensions;
  for (velto_core::Extension e : {velto_core::Extension::RawHtml, velto_core::Extension::Strikeout,
                                  velto_core::Extension::PipeTables, velto_core::Extension::Footnotes})
    rest.clear(e);
  return rest.is_empty();
}

}  // namespace

Normalized normalize(std::string_view input) {
  if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  // Two single-byte searches: a set search tests the set at every byte.
  // Without a CR, the block pass expands tabs in the lines that hold them.
  if (input.find('\r') == std::string_view::npos)
    return Normalized{input, input.find('\t') != std::string_view::npos};
  // Line ends alone are rewritten: tabs stay for the block pass, which
  // reads a line that ended in a tab as it does in a text of line feeds.
  std::string text;
  text.reserve(input.size());
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t cr = std::min(input.find('\r', at), input.size());
    text.append(input.substr(at, cr - at));
    if (cr == input.size()) break;
    text.push_back('\n');
    at = cr + (cr + 1 < input.size() && input[cr + 1] == '\n' ? 2 : 1);
  }
  const bool tabs = text.find('\t') != std::string::npos;
  return Normalized{std::move(text), tabs};
}

velto_core::Result<velto_ast::ast::Document> CommonmarkReader::read(
    std::string_view input, const velto_core::ReaderOptions& options) const {
  const Normalized normalized = normalize(input);
  std::string_view body = normalized.view();
  // The text before its tabs were expanded, for the YAML block.
  std::string_view given;
  if (normalized.tabs) given = body;
  auto front = frontmatter::extract(body, options, given);
  if (!front) return velto_core::fail(std::move(front.error()));
  if (front->body) body = *front->body;
  // The lines holding tabs, expanded by the block pass: the tree keeps
  // views of them as it does of `body`.
  std::string expanded;
  // A large document's intermediate tree comes from a region of its own,
  // given back as the resolve drops it (see ir_memory.hpp).  Declared
  // before the tree, the region ends after it.
  std::optional<ir_memory::Region> region;
  std::optional<ir_memory::Scope> scope;
  if (body.size() >= kOwnTreeMemory) {
    region.emplace(body.size());
    scope.emplace(*region);
  }
  IrDocument ir = block::parse(body, options.extensions, options.greedy_paragraphs,
                               normalized.tabs ? &expanded : nullptr);
  if (region) region->seal();
  velto_ast::ast::Document doc;
  doc.meta = std::move(front->meta);
  doc.text_runs = makes_text_runs(options);
  velto_core::BlockSink* sink = options.block_sink;
  if (sink != nullptr && resolve::hands_blocks_over(options.extensions, options.greedy_paragraphs))
    sink->begin(doc, ir.blocks.size());
  else
    sink = nullptr;
  std::string passed;
  doc.blocks = resolve::resolve_document(std::move(ir.blocks), std::move(ir.links), ir.notes,
                                         ir.examples, options.extensions,
                                         options.greedy_paragraphs, ir.text_size, doc.text_runs,
                                         options.heading_runs, sink, &passed);
  // Past a bound the document is not read short: the read fails, naming it.
  if (!passed.empty()) return velto_core::fail(velto_core::Error::limit_exceeded(std::move(passed)));
  return doc;
}

}  // namespace velto_readers::commonmark
