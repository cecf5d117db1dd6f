// The MediaWiki inline lexer: cuts a text into tokens (words, white space,
// apostrophe runs, references, templates, tags) and turns them into inlines.
#pragma once

#include <cstddef>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

std::vector<Tok> lex(Parser& p, Window w, bool keep_whitespace, bool allow_block_tags);
ast::Inlines parse_inlines(Parser& p, Window w);
// Words, white space and character references only.
ast::Inlines plain_inlines(Window w);

struct Skip {
  bool complete = false;
  std::size_t end = 0;
};
// Steps over a template, link or tag starting at `pos` that closes before
// `end`.
Skip skip_construct(Window w, std::size_t end, std::size_t pos);

}  // namespace velto_readers::mediawiki
