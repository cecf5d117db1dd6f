// The highlighting engine: tokenizes code with a syntax definition and keeps
// the grammars it has loaded for its own lifetime.  One engine serves every
// writer of a conversion, shared through the writer options.
#pragma once

namespace velto_highlight::highlighter {

class Highlighter {
 public:
  Highlighter() = default;
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;
};

}  // namespace velto_highlight::highlighter
