// Short decimal text of floating-point numbers.
#pragma once

#include <string>

namespace velto_readers::numeric {

// Shortest round-trip digits; plain form for exponents -1 to 6 ("100.0",
// "0.25"), else exponent form ("1.0e-2", "1.2345678e7"); zero, infinities
// and NaN are "0.0".
std::string general_decimal(double x);

}  // namespace velto_readers::numeric
