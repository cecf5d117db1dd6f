// The block pass: body text to the intermediate block tree.
#pragma once

#include <string>
#include <string_view>

#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::block {

// Never fails: every line ends up in some block.  With `expanded`, `text`
// may hold tabs (and holds no CR): each line holding one is read as its copy
// with the tabs expanded, made in `*expanded`, which must live as long as
// the tree does, as `text` must.
IrDocument parse(std::string_view text, velto_core::Extensions extensions, bool greedy_paragraphs,
                 std::string* expanded = nullptr);

}  // namespace velto_readers::commonmark::block
