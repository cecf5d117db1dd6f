// Table captions written as paragraphs next to a table ("Table: ..." or
// ": ..."), moved into the table they belong to.
#pragma once

#include <cstddef>
#include <string>

#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::postprocess {

void attach_table_captions(IrBlocks& blocks, velto_core::Extensions extensions);

// Whether the block at `index` is a table without caption, which then takes
// `caption` (and the attributes at its end, under `table_attributes`).
bool set_table_caption(IrBlocks& blocks, std::size_t index, std::string caption,
                       velto_core::Extensions extensions);

}  // namespace velto_readers::commonmark::postprocess
