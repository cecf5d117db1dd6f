// What code contributes to the document as a whole: the metadata of a
// `set document(...)` rule and of `bibliography` calls, the bibliography's
// heading, and the value of a call to a function nobody defines.
#pragma once

#include <optional>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

// The heading of a `bibliography` call: none when "title" is none,
// "References" when it is absent or `auto`, else the title's inlines.
std::optional<ast::Inlines> bibliography_title(const std::vector<Arg>& args);
// The blocks of a `bibliography` call (its heading, then an empty Div "refs");
// stores the files it names under "bibliography".
Value bibliography_call(const std::vector<Arg>& args, ast::Meta& metadata);
// Stores "title", "date", "author" and "keywords" of a `set document` rule.
void set_document(const std::vector<Arg>& args, ast::Meta& metadata);
// One MetaInlines per element of an array (or for the value), empty ones
// dropped; one MetaString per element (or for the value).
std::vector<ast::MetaValue> meta_inlines_list(const Value& value);
std::vector<ast::MetaValue> meta_string_list(const Value& value);
// Stores "title", "date", "author" (the names of dictionaries too),
// "abstract" and "keywords" among the named arguments of a template that
// could not be applied, leaving the keys the document already set.
void template_metadata(const std::vector<Arg>& args, ast::Meta& metadata);
// A call of a name no built-in or binding answers: the blocks of its
// positional block-content arguments, or none.
Value pass_through(const std::vector<Arg>& args);

}  // namespace velto_readers::typst
