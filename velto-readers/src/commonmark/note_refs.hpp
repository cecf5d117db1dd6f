// References from a note's text to a note open around it.  A note's text is
// resolved before the document's, so the number such a reference shows is
// not known there: it stands as a mark until the document is read, and is
// then a link to the note's number, as the writers number notes.
#pragma once

#include <cstdint>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::note_refs {

// The mark of a reference to the note labelled `label`, from a note's text.
velto_ast::ast::Inline mark(std::string_view label);

// The mark of a reference from a note's text to that note itself.
velto_ast::ast::Inline mark_this();

// `blocks`, the text of the note labelled `inner` held in the text of the
// one labelled `outer`, with its marks made relative: to `inner` ("this
// note"), to `outer` ("the note around it"); a mark to any other note
// gives nothing.
void place(velto_ast::ast::Blocks& blocks, std::string_view outer, std::string_view inner);

// Counts the notes of a document's blocks in order, as the writers number
// them, and turns the relative marks into links to their notes' numbers.
// Fed the blocks in document order, one call a block or list.
class Numbering {
 public:
  void number(velto_ast::ast::Blocks& blocks);

 private:
  std::int64_t count_ = 0;
  // Notes still to be met inside the outermost note met last.
  std::int64_t inside_ = 0;
};

}  // namespace velto_readers::commonmark::note_refs
