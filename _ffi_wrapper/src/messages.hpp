// What a failed conversion's message says to a Python caller.  The library's
// message comes first, unchanged; where the mistake is one the caller can
// mend, a line follows that says what is accepted instead.
#pragma once

#include <string>
#include <string_view>

#include "velto-core/src/error.hpp"

namespace ffi_messages {

// The call as the caller made it: the two format specifications, the
// input's bytes and whether it was given as a str.
struct Call {
  std::string_view from;
  std::string_view to;
  std::string_view input;
  bool input_is_str = false;
};

// The error's message, followed by what the caller can do about it.
std::string explain(const velto_core::Error& error, const Call& call);

}  // namespace ffi_messages
