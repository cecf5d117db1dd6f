/*
 * Expands stored pieces into one string, walking nested holes with an explicit stack so that deep
 * nesting does not use up the call stack.
 */
#include "velto-writers/src/common/pieces.hpp"

namespace velto_writers::common::pieces {

std::string filled(std::string text, const std::vector<Hole>& holes, const Store& store) {
  if (holes.empty()) return text;
  // Iterative, as deep as the pieces nest.
  struct At {
    const std::string* text;
    const std::vector<Hole>* holes;
    std::size_t pos;
    std::size_t next;
  };
  std::string out;
  std::vector<At> stack{{&text, &holes, 0, 0}};
  while (!stack.empty()) {
    At& top = stack.back();
    if (top.next < top.holes->size()) {
      // `next` moves on before the push, which may relocate the stack and leave `top` dangling.
      const Hole& h = (*top.holes)[top.next++];
      out.append(*top.text, top.pos, h.at - top.pos);
      top.pos = h.at;
      const Piece& p = store[h.piece];
      stack.push_back({&p.text, &p.holes, 0, 0});
      continue;
    }
    out.append(*top.text, top.pos);
    stack.pop_back();
  }
  return out;
}

}  // namespace velto_writers::common::pieces
