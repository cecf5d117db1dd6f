// The LaTeX reader: a single left-to-right reading of a LaTeX source with a
// fixed vocabulary of commands and environments and the user's own macros.
#pragma once

#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::latex {

// True when `text` holds a backslash, `name`, and then no ASCII letter.
bool has_command(std::string_view text, std::string_view name);

class LatexReader final : public velto_core::Reader {
 public:
  // Fails only when macro expansion or the text copied for nested arguments
  // passes the read's bound (64 bytes per input byte plus 16 KiB), or table
  // padding passes 1,048,576 cells plus 16 per input byte.
  velto_core::Result<velto_core::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::latex
