/*
 * Indents a line only when its first character arrives, so text may come in pieces that end
 * mid-line.
 */
#include "velto-writers/src/latex/sink.hpp"

#include "velto-core/src/budget.hpp"

namespace velto_writers::latex {

void Sink::start_line() {
  if (indent_ > 0) {
    text_.append(indent_, ' ');
    velto_core::budget::charge(indent_);
  }
  line_start_ = false;
  force_ = false;
}

void Sink::put(std::string_view text) {
  while (!text.empty()) {
    // At indent 2, "a\n\nb" gives "  a\n\n  b"; an unforced empty line stays bare.
    if (line_start_ && (force_ || text.front() != '\n')) start_line();
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      text_ += text;
      line_start_ = false;
      return;
    }
    text_.append(text.substr(0, nl + 1));
    line_start_ = true;
    text.remove_prefix(nl + 1);
  }
}

void Sink::put_flush(std::string_view text) {
  std::size_t outer = indent_;
  // A line already begun keeps the indentation it has.
  indent_ = 0;
  put(text);
  indent_ = outer;
}

}  // namespace velto_writers::latex
