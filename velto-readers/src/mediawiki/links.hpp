// Internal links, images, category links, external links and bare URLs of
// MediaWiki text, and the figure made of a lone image.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

struct Bracket {
  enum Kind {
    Inline,         // emit the inline
    Category,       // collected in the parser; nothing to emit
    BracketThenUrl  // "[" is text, then the bare URL's link
  } kind;
  ast::Inline inline_;
  std::size_t end;
};

// The construct at the "[" at `pos`, or nothing when "[" is text.
std::optional<Bracket> read_bracket(Parser& p, Window w, std::size_t pos);
// A bare URL starting at `pos`: its link and the position after it.
std::optional<std::pair<ast::Inline, std::size_t>> bare_url(Window w, std::size_t pos);

std::string title_text(const ast::Inlines& inlines);
std::string wikilink_url(std::u32string_view target);
std::string encode_url_target(std::string_view text);
bool is_url(std::u32string_view text);

std::optional<ast::Block> lone_image_figure(const ast::Inlines& inlines);
ast::Block para_or_figure(ast::Inlines inlines);
ast::Block plain_or_figure(ast::Inlines inlines);

}  // namespace velto_readers::mediawiki
