// The block pass: body text to the intermediate block tree.
#pragma once

#include <string_view>

#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::block {

// Never fails: every line ends up in some block.
IrDocument parse(std::string_view text, velto_core::Extensions extensions, bool greedy_paragraphs);

}  // namespace velto_readers::commonmark::block
