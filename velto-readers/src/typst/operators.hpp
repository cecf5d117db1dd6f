// The arithmetic of the Typst evaluator: the binary operators, unary minus,
// the ordering of two values and the truth test.  No operand pair is an
// error: a pair with no arithmetic meaning is joined as content or text.
#pragma once

#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

// `op` is one of + - * /; any other character counts as +.
Value combine(Value left, Value right, char op);
Value negate(Value value);
// Numbers (ints included) numerically, unordered ones as equal; anything
// else by the bytes of its text.
Ordering order(const Value& left, const Value& right);
// None is false, a bool itself, a number when not zero, anything else when
// its text is not empty.
bool truth(const Value& value);

}  // namespace velto_readers::typst
