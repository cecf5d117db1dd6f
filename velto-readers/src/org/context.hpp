// What every part of the Org reader shares during one read: the extension
// set, the footnote definitions and what copies of them may still weigh.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto_readers::org {

// One footnote definition, parsed, with its weight (the budget walk's).
struct Footnote {
  velto_ast::ast::Blocks blocks;
  std::uint64_t weight = 0;
};

// Footnote label (compared exactly) to its definition.
using FootnoteMap = std::map<std::string, Footnote, std::less<>>;

// Every reference copies its definition's blocks, so one long definition
// referenced many times would multiply the input; what the copies of one
// document may still weigh is counted down here; a copy past it sets
// `passed`, which fails the read.
struct NoteCopies {
  std::uint64_t left = 0;
  bool passed = false;
};

struct InlineContext {
  const velto_core::Extensions& extensions;
  const FootnoteMap& notes;
  NoteCopies& copies;
  std::size_t depth = 0;  // inline nesting already entered (citations parse their parts again)
};

// Nesting beyond this many levels (drawers inside drawers, emphasis inside
// emphasis) is read as plain text: every level scans its content again, so
// the bound keeps the time linear and the stack shallow.
inline constexpr std::size_t kMaxDepth = 256;

// Nested walks move onto a fresh stack segment of this size when less than
// the red zone is left.
inline constexpr std::size_t kStackRedZone = 256 * 1024;
inline constexpr std::size_t kStackSegment = 16 * 1024 * 1024;

}  // namespace velto_readers::org
