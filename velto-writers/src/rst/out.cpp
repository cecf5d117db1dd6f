#include "velto-writers/src/rst/out.hpp"

#include <algorithm>

#include "velto-core/src/budget.hpp"

namespace velto_writers::rst {

void Out::push(std::string first, std::string rest) {
  if (pending_ > levels_.size()) pending_ = levels_.size();
  levels_.push_back({std::move(first), std::move(rest)});
}

void Out::pop() {
  levels_.pop_back();
  pending_ = std::min(pending_, levels_.size());
}

void Out::write(std::string_view text) {
  if (text.empty()) return;
  flush();
  emit(text, levels_.size());
}

void Out::touch() {
  flush();
  if (line_start_ && !stopped_) {
    prefix(levels_.size(), false);
    line_start_ = false;
  }
}

void Out::flush() {
  // Moved out first: emitting never queues, but keep the loop simple.
  auto queue = std::move(queue_);
  queue_.clear();
  for (const auto& [text, depth] : queue) emit(text, depth);
}

// Levels below `depth` are active.  An empty line gets no prefix unless a
// level writes its first line there.
void Out::prefix(std::size_t depth, bool empty) {
  if (empty && pending_ >= depth) return;
  // Measured and charged before it is written: deep lists indent each
  // marker line by all the levels around it.
  std::size_t size = 0;
  for (std::size_t i = 0; i < depth; ++i) {
    size += (i >= pending_ ? levels_[i].first : levels_[i].rest).size();
  }
  velto_core::budget::charge(size);
  if (velto_core::budget::exhausted()) {
    stopped_ = true;
    return;
  }
  for (std::size_t i = 0; i < depth; ++i) {
    text_ += i >= pending_ ? levels_[i].first : levels_[i].rest;
  }
  pending_ = std::max(pending_, depth);
}

void Out::emit(std::string_view text, std::size_t depth) {
  if (stopped_) return;
  velto_core::budget::charge(text.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t nl = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, nl - start);
    if (line_start_ && (!line.empty() || nl < text.size())) prefix(depth, line.empty());
    if (stopped_) return;
    text_.append(line);
    if (nl == text.size()) {
      if (!line.empty()) line_start_ = false;
      break;
    }
    text_ += '\n';
    line_start_ = true;
    start = nl + 1;
  }
}

}  // namespace velto_writers::rst
