// Wiki lists: runs of lines starting with "*", "#", ";" and ":".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

struct ListItem {
  std::string markers;
  Window text;  // trimmed
};

ast::Blocks build_lists(Parser& p, const std::vector<ListItem>& lines);
// The term and, when a free ":" splits the line, the definition.
std::pair<Window, std::optional<Window>> split_term(Window text);

}  // namespace velto_readers::mediawiki
