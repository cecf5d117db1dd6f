// The text a block list is written into.  Blocks inside list items are
// indented by the items around them; the sink puts that indentation before
// every line that is not empty as the text arrives, instead of indenting the
// finished text of each item again, so nesting costs no copies.  The
// indentation it writes is charged to the output budget: it is the part of
// the output that grows faster than the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velto_writers::latex {

class Sink {
 public:
  // A position to come back to when what follows turns out empty.
  struct Mark {
    std::size_t size;
    bool line_start;
    bool force;
  };

  void put(std::string_view text);
  // Text whose lines take no indentation: the lines of a verbatim
  // environment are the code's own, blanks included.
  void put_flush(std::string_view text);

  Mark mark() const { return {text_.size(), line_start_, force_}; }
  void rollback(const Mark& m) {
    text_.resize(m.size);
    line_start_ = m.line_start;
    force_ = m.force;
  }
  bool wrote_since(const Mark& m) const { return text_.size() > m.size; }
  std::size_t size() const { return text_.size(); }

  // Indentation of the lines that start from now on.
  std::size_t indent() const { return indent_; }
  void set_indent(std::size_t blanks) { indent_ = blanks; }
  // The line that starts next is indented even when it stays empty.
  void force_next_line() { force_ = true; }
  // The current line started earlier: it gets no indentation.
  void continue_line() {
    line_start_ = false;
    force_ = false;
  }

  // Whether a label waits for text: after "\item" until the first block
  // that sets some, LaTeX places the label with the next paragraph, and a
  // run-in heading there gives none.
  bool text_awaited() const { return text_awaited_; }
  void await_text(bool awaited) { text_awaited_ = awaited; }

  std::string take() && { return std::move(text_); }
  const std::string& text() const { return text_; }

 private:
  void start_line();

  std::string text_;
  std::size_t indent_ = 0;
  bool line_start_ = true;
  bool force_ = false;
  bool text_awaited_ = false;
};

}  // namespace velto_writers::latex
