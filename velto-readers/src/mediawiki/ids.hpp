// Heading identifiers of the MediaWiki reader.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"

namespace velto_readers::mediawiki {

// The identifier of the next heading, in the style the extensions select,
// made unique through the reader's registry; empty when none is asked for.
std::string heading_identifier(Parser& p, const ast::Inlines& inlines);
std::string mediawiki_slug(std::string_view text);
std::string emoji_to_aliases(std::string_view text);

}  // namespace velto_readers::mediawiki
