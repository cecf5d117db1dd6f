#include "velto-writers/src/rst/out.hpp"

#include <algorithm>

#include "velto-core/src/budget.hpp"

namespace velto_writers::rst {

void Out::push(std::string first, std::string rest, bool writes) {
  const std::size_t below =
      levels_.empty() ? 0 : levels_.back().rest_below + levels_.back().rest.size();
  std::size_t charged = 0;
  if (writes) {
    charged = below + first.size();
    velto_core::budget::charge(charged);
  }
  levels_.push_back({std::move(first), std::move(rest), below, charged});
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
  if (depth == 0 || (empty && pending_ >= depth)) return;
  // Measured and charged before it is written: deep lists indent each
  // marker line by all the levels around it.  A level's first line was
  // charged by `push` when it surely comes.
  std::size_t size = pending_ < depth
                         ? levels_[pending_].rest_below
                         : levels_[depth - 1].rest_below + levels_[depth - 1].rest.size();
  std::size_t charged = 0;
  for (std::size_t i = pending_; i < depth; ++i) {
    size += levels_[i].first.size();
    charged += levels_[i].charged;
  }
  velto_core::budget::charge(size > charged ? size - charged : 0);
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
