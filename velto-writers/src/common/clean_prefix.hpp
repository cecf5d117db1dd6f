// The leading part of a text that an escaping routine may copy unchanged.
#pragma once

#include <cstddef>
#include <string_view>

namespace velto_writers::common {

// Length in bytes of the leading part of text in which `flags` marks no byte,
// so an escaping routine can copy that part in one go.
template <class Test>
std::size_t clean_prefix_len(std::string_view text, Test&& flags) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (flags(static_cast<unsigned char>(text[i]))) return i;
  return text.size();
}

}  // namespace velto_writers::common
