// The element functions that make inline text: links, citations,
// references, raw text and text styling.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

// One Cite of the key, its content the key in square brackets.
ast::Inline citation(std::string key, ast::CitationMode mode);
// SuppressAuthor for the form "year", else NormalCitation.
ast::CitationMode citation_mode(const Value* form);
// A Link of class "ref" to "#" and the label name.
ast::Inline reference(std::string name, ast::Inlines supplement);
// A CodeBlock whose only class is the language when there is one.
ast::Block code_block(std::string_view language, std::string text);
// The lines of the text, each losing leading spaces and tabs while the width
// removed (space 1, tab 2) is below `width`.
std::vector<std::string> dedent(std::string_view text, std::size_t width);

Value link_call(const std::vector<Arg>& args);
Value cite_call(const std::vector<Arg>& args);
Value ref_call(const std::vector<Arg>& args);
Value raw_call(const std::vector<Arg>& args);
// `text` with no block content among its arguments.
Value text_call(const std::vector<Arg>& args);
Value upper_call(const std::vector<Arg>& args);
Value lower_call(const std::vector<Arg>& args);

}  // namespace velto_readers::typst
