// Identifiers of a book's content as XML names.  The chapters are XHTML,
// whose "id" values must be XML names without colons; headings that are
// empty or start with punctuation, and identifiers from the input, need not
// be.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::epub::identifiers {

// Whether `id` is an XML name without colons, with characters beyond ASCII
// taken only when every edition of XML accepts them (letters to start;
// letters, digits and marks after).
bool is_xml_name(std::string_view id);

// The name `id` becomes: "x" in front when it does not start with a letter
// or "_", and "_" for every character a name cannot hold.
std::string xml_name_for(std::string_view id);

// Renames every identifier of `blocks` that is no XML name (on blocks,
// inlines, tables and their rows and cells) to `xml_name_for` of it, with
// "-1", "-2", ... appended when that name is taken already, and points the
// "#id" links at the new names.  Equal identifiers get equal names.
void make_xml_names(velto_ast::ast::Blocks& blocks);

// The identifiers a writer renders of `blocks` (see `make_xml_names`).
std::set<std::string, std::less<>> identifiers_of(velto_ast::ast::Blocks& blocks);

}  // namespace velto_writers::epub::identifiers
