// The state of one MediaWiki read and the lexer's token, shared by the
// block parser, the tag handlers, the inline lexer and the emphasis passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

namespace ast = velto_ast::ast;

// Nested block parses (blockquotes, list items, notes) past this depth read
// their text as one plain paragraph.
inline constexpr unsigned kMaxBlockDepth = 64;
// Nested inline parses (tag contents, link labels, captions) past this depth
// read their text as plain words.
inline constexpr unsigned kMaxInlineDepth = 256;

struct Parser {
  ast::Inlines categories;
  velto_core::Extensions extensions;
  std::uint64_t link_counter = 0;
  heading_ids::IdRegistry heading_ids;
  unsigned depth = 0;
  unsigned inline_depth = 0;
  // Cells that table columns added by spans and filled-up rows may still
  // add in this document; past it the read fails, naming the bound.
  std::size_t filler_cells_left = 0;
  const char* limit_passed = nullptr;
};

inline constexpr const char* kCellLimit =
    "mediawiki table columns and row padding past 1,048,576 cells plus 16 per input byte";

namespace tok {
struct Inline { ast::Inline inline_; };
struct Apostrophes { std::size_t length; };
struct RawHtml { std::string text; };
struct ParaBreak {};
struct Block { ast::Block block; };
}  // namespace tok

using Tok = std::variant<tok::Inline, tok::Apostrophes, tok::RawHtml, tok::ParaBreak, tok::Block>;

}  // namespace velto_readers::mediawiki
