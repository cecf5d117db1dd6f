// The in-place matchers of a context plan: which rules the tokenizer can
// test at a position without the general rule attempt.
#pragma once

#include "velto-highlight/src/highlighter/tokenizer.hpp"

namespace velto_highlight::highlighter::tokenizer {

// Gives `entry` the quick matcher its rule has, if any; each answers as the
// full attempt of the rule would at a position the plan dispatches it to.
void set_quick(PlanEntry& entry);

}  // namespace velto_highlight::highlighter::tokenizer
