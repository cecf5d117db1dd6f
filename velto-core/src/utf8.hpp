// UTF-8 validation of text input.
#pragma once

#include <optional>
#include <string>

#include "velto-core/src/bytes.hpp"

namespace velto_core::utf8 {

struct Invalid {
  std::size_t valid_up_to;              // length of the valid prefix
  std::optional<std::size_t> error_len; // bytes of the invalid sequence; none when the input ends inside one

  // "invalid utf-8 sequence of {} bytes from index {}" or
  // "incomplete utf-8 byte sequence from index {}".
  std::string describe() const;
};

// Checks that `bytes` is well-formed UTF-8 (no surrogates, no overlong forms,
// nothing above U+10FFFF).
std::optional<Invalid> validate(ByteView bytes);

}  // namespace velto_core::utf8
