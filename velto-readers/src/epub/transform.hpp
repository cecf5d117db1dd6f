// A chapter's blocks made ready for the merged book: the table of contents
// dropped, note bodies taken out and put back at their references,
// identifiers prefixed with the chapter's file name, "epub:type" words made
// classes, chapter wrappers unwrapped, contents and title pages dropped.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::epub {

namespace ast = velto_ast::ast;

// A chapter's note bodies by identifier, as written in the chapter.
using NoteMap = std::map<std::string, ast::Blocks, std::less<>>;

// What copies of note bodies may add to a book: every reference gets its own
// copy, so one large note referred to many times would multiply the input.
struct CopyBudget {
  std::size_t limit = 0;
  std::size_t used = 0;
  bool passed = false;
};

struct Context {
  std::string_view file;  // the chapter's identifier
  const NoteMap* notes = nullptr;
  bool expand_notes = true;  // false inside a note
  CopyBudget* copies = nullptr;
};

// Whether the first "epub:type" attribute holds one of the words.
bool has_any_role(const std::vector<std::pair<std::string, std::string>>& attributes,
                  std::initializer_list<std::string_view> words);

// The first "epub:type" attribute's words appended to the classes, and a
// non-empty identifier prefixed with "{file}_".
void normalize(ast::Attr& attr, std::string_view file);

// Without the raw "nav" element marked as the table of contents and
// everything up to its closing tag.
ast::Blocks drop_toc_nav(ast::Blocks blocks);

// Without the footnote and rear-note bodies, which go into `notes` (the
// first body of an identifier wins).
ast::Blocks collect_notes(ast::Blocks blocks, NoteMap& notes);

// Without the notes of an EPUB 2 book, which has no "epub:type" to mark
// them: the divisions with an identifier in a division of class
// "footnotes" that a link of class "footnote-ref" names, each without the
// back-reference that opens it, go into `notes`.
ast::Blocks collect_class_notes(ast::Blocks blocks, NoteMap& notes);

ast::Blocks transform_blocks(ast::Blocks blocks, const Context& context);

}  // namespace velto_readers::epub
