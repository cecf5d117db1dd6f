#include "velto-writers/src/native/native.hpp"

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/native/layout.hpp"
#include "velto-writers/src/native/tree.hpp"

namespace velto_writers::native {

using velto_core::Result;

Result<std::string> NativeWriter::render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions&) const {
  DocTree tree;
  const DocId root = block_list(tree, doc.blocks);
  return print(tree, root);
}

// The standalone step runs after the body's budget scope has closed, so the
// whole form gets a scope of its own.
Result<std::optional<std::string>> NativeWriter::standalone_document(
    const velto_core::Document& doc, const velto_core::WriterOptions&) const {
  return velto_core::budget::scope(doc, [&]() -> Result<std::optional<std::string>> {
    DocTree tree;
    const DocId root = whole_document(tree, doc);
    return print(tree, root) + "\n";
  });
}

}  // namespace velto_writers::native
