// References from a note's text to notes.  A note's text is resolved once,
// before the document's, with every reference to a note in it standing as a
// mark.  Once a block of the document is made, each note in it is filled
// out: a mark to a note still open around it (itself included) becomes a
// link to that note's number, as the writers number notes; a mark to any
// other note becomes a copy of that note, filled out in turn.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::note_refs {

// The mark of a reference to the note labelled `label`, from a note's text.
velto_ast::ast::Inline mark(std::string_view label);

// `blocks`, the text of the note labelled `label`, with a tag in front that
// names the note wherever a reference copies it.
velto_ast::ast::Blocks tagged(std::string_view label, velto_ast::ast::Blocks blocks);

// Notes open around one another past this many levels fail the read.
inline constexpr std::size_t kMaxDepth = 256;

// Counts the notes of a document's blocks in order, as the writers number
// them, and fills out each note met (tagged, see `tagged`) from `notes`,
// the text of every note with its marks.  Fed the blocks in document order,
// one call a block or list.  The copies made weigh at most `allowance`
// (`budget::weight_of_blocks`); past it, or past `kMaxDepth`, no more is
// filled out and `passed` names the limit.
class Numbering {
 public:
  Numbering(const std::map<std::string, velto_ast::ast::Blocks>& notes, std::uint64_t allowance);
  void number(velto_ast::ast::Blocks& blocks);
  // The limit passed, empty while none is.
  const std::string& passed() const { return passed_; }

 private:
  struct Open {
    std::string_view label;
    std::int64_t number;
  };
  void fill(velto_ast::ast::Blocks& content, std::vector<Open>& open);

  const std::map<std::string, velto_ast::ast::Blocks>& notes_;
  std::map<std::string_view, std::uint64_t> weights_;
  std::uint64_t left_;
  std::string passed_;
  std::int64_t count_ = 0;
  // Notes still to be met inside the outermost note met last.
  std::int64_t inside_ = 0;
};

}  // namespace velto_readers::commonmark::note_refs
