// The spacing class of a math symbol.
#pragma once

#include <cstdint>

namespace velto_writers::math::symbols {

enum class Class : std::uint8_t { Ord, Bin, Rel, Open, Close, Punct, Op };

}  // namespace velto_writers::math::symbols
