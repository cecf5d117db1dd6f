// The writer's output: one text written front to back, with a stack of
// indentation levels instead of indenting each container's text again at
// every level around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_writers::rst {

// A level indents the lines written inside it: its first line gets
// `first` even when empty, every later non-empty line `rest`.  Separators
// are queued and written only when content follows, so a block that turns
// out empty leaves no trace.
class Out {
 public:
  // `writes` says the level surely writes its first line (a list item
  // writes its marker even when empty): that line is charged to the budget
  // now, so a deep list fails before its quadratic indentation is written.
  void push(std::string first, std::string rest, bool writes = false);
  void pop();
  std::size_t depth() const { return levels_.size(); }

  // Text written before the next content, indented as at the current depth.
  void queue(std::string text) { queue_.emplace_back(std::move(text), levels_.size()); }
  std::size_t queued() const { return queue_.size(); }
  // Forgets what was queued since `mark`.
  void unqueue(std::size_t mark) { queue_.resize(mark); }

  void write(std::string_view text);
  // Writes the prefixes of the current line as if empty content followed.
  void touch();

  std::size_t size() const { return text_.size(); }
  std::string take() && { return std::move(text_); }

 private:
  struct Level {
    std::string first;
    std::string rest;
    // The sum of `rest` of the levels below, and what `push` charged.
    std::size_t rest_below = 0;
    std::size_t charged = 0;
  };
  void flush();
  void emit(std::string_view text, std::size_t depth);
  void prefix(std::size_t depth, bool empty);

  std::string text_;
  std::vector<Level> levels_;
  // Levels from this index on have not written their first line yet.
  std::size_t pending_ = 0;
  std::vector<std::pair<std::string, std::size_t>> queue_;
  bool line_start_ = true;
  // Set once the output budget is exhausted: nothing more is written.
  bool stopped_ = false;
};

}  // namespace velto_writers::rst
