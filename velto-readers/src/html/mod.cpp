#include "velto-readers/src/html/mod.hpp"

#include <cstdint>

#include "velto-readers/src/html/convert.hpp"
#include "velto-readers/src/html/notes.hpp"
#include "velto-readers/src/html/tokenize.hpp"
#include "velto-readers/src/html/tree.hpp"

namespace velto_readers::html {

namespace ast = velto_ast::ast;

std::string_view normalize(std::string_view input, std::string& storage) {
  if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  if (input.find('\r') == std::string_view::npos) return input;
  storage.clear();
  storage.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\r') {
      storage.push_back(input[i]);
      continue;
    }
    storage.push_back('\n');
    if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
  }
  return storage;
}

velto_core::Result<ast::Document> parse(std::string_view input, velto_core::Extensions extensions,
                                        UnknownNoteRef unknown_refs) {
  std::string storage;
  tree::Tree top = tree::build_tree(normalize(input, storage));
  tree::Located located = tree::locate(top);
  convert::Converter converter;
  converter.extensions = extensions;
  converter.unknown_refs_as_links = unknown_refs == UnknownNoteRef::Link;
  notes::NoteMap notes;
  for (const tree::Node* n : located.body) notes::collect_from_node(*n, false, notes);
  // Converting the notes, and copying each to every reference in the body,
  // may weigh at most 8 bytes per input byte plus 1 MiB (a weight being one
  // per node plus the bytes of its texts): nested note items are converted
  // once for each note they lie in, and one large note can be referenced
  // very many times.  The model holds a few dozen bytes per unit of
  // weight, so the bound stays well below the project's ceiling.
  converter.copies_left = 8 * std::uint64_t{input.size()} + (std::uint64_t{1} << 20);
  converter.index_notes(std::move(notes));
  // Past the bound the document is not read short: the read fails, naming it.
  auto passed = [] {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "HTML end-note conversion and copies past 8 bytes per input byte plus 1 MiB"));
  };
  if (converter.copies_passed) return passed();
  ast::Document doc;
  doc.blocks = converter.blocks(located.body, convert::BlockMode::Body);
  if (converter.copies_passed) return passed();
  doc.api_version = ast::ApiVersion::default_version();
  if (located.head) doc.meta = convert::extract_meta(*located.head);
  return doc;
}

velto_core::Result<ast::Document> HtmlReader::read(std::string_view input,
                                                   const velto_core::ReaderOptions& options) const {
  return parse(input, options.extensions);
}

ast::Inlines parse_inline_fragment(std::string_view input) {
  std::string storage;
  tree::Tree top = tree::build_tree(normalize(input, storage));
  return convert::inlines_from_nodes(top);
}

}  // namespace velto_readers::html
