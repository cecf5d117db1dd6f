/*
 * Puts collected notes after a finished body.
 */
#include "velto-writers/src/common/notes.hpp"

namespace velto_writers::common::notes {

std::string append_notes(std::string body, const std::vector<std::string>& notes) {
  std::string out = std::move(body);
  if (!notes.empty()) {
    // With an empty body the notes start the output directly. Trailing newlines are trimmed even
    // without notes.
    if (!out.empty()) out += "\n\n";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      if (i > 0) out += "\n\n";
      out += notes[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace velto_writers::common::notes
