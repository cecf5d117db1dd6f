// Cutting a document's blocks into slides at a slide level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::slides {

// The header that titles a group or slide, borrowed from the document.
struct Title {
  const velto_ast::ast::Attr* attr;
  const velto_ast::ast::Inlines* inlines;
};

struct Heading {
  std::optional<Title> title;
  std::span<const velto_ast::ast::Block> blocks;
};

struct Slide {
  // A header above the slide level; it has no body of its own.
  struct Section {
    const velto_ast::ast::Attr* attr;
    const velto_ast::ast::Inlines* inlines;
    std::int64_t level;
  };
  struct Content {
    std::span<const velto_ast::ast::Block> blocks;
    std::optional<Title> title;
  };
  std::variant<Section, Content> kind;
};

std::vector<Heading> group_headings(std::span<const velto_ast::ast::Block> blocks,
                                    std::int64_t slide_level);
std::vector<Slide> segment(std::span<const velto_ast::ast::Block> blocks, std::int64_t slide_level);

}  // namespace velto_writers::slides
