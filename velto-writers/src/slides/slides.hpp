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

// The shallowest level of a header directly followed by a block that is no
// header; never above 6, and 6 when there is none.
std::int64_t slide_level(std::span<const velto_ast::ast::Block> blocks);

std::vector<Heading> group_headings(std::span<const velto_ast::ast::Block> blocks,
                                    std::int64_t slide_level);

// The header levels of one block list, for questions about its parts in
// logarithmic time: writers that group the parts of parts again (nested
// blocks of a slide) would otherwise rescan them at every level.
class HeaderLevels {
 public:
  explicit HeaderLevels(std::span<const velto_ast::ast::Block> blocks);

  // The smallest header level in `part` (a part of the indexed list), or
  // none when it holds no header.
  std::optional<std::int64_t> min_level(std::span<const velto_ast::ast::Block> part) const;

  // `group_headings` of `part`, a part of the indexed list.
  std::vector<Heading> group_headings(std::span<const velto_ast::ast::Block> part,
                                      std::int64_t level) const;

 private:
  // The first index in [from, end) whose header level is at most `level`.
  std::size_t next_at_or_above(std::size_t from, std::size_t end, std::int64_t level) const;
  std::size_t find(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from,
                   std::size_t end, std::int64_t level) const;

  // The minimum header level below a node.  Whether there is a header is
  // kept apart: every level, the largest included, is a real one.
  struct Least {
    bool any = false;
    std::int64_t level = 0;
  };
  static Least least(Least a, Least b);

  std::span<const velto_ast::ast::Block> blocks_;
  std::size_t leaves_ = 1;
  std::vector<Least> tree_;
};
std::vector<Slide> segment(std::span<const velto_ast::ast::Block> blocks, std::int64_t slide_level);

}  // namespace velto_writers::slides
