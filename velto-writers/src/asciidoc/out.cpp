/*
 * Keeps the output as a list of text chunks that are joined only at the end, and records which
 * written lines could pass for a block delimiter. A mark is a chunk index and a length in it, so
 * later text can be tested, trimmed or taken back without touching what precedes it. Leaf text
 * goes through `emit`, which updates `fences`; delimiter lines bypass that record.
 */
#include <string>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/asciidoc/state.hpp"

namespace velto_writers::asciidoc {

std::size_t fence_index(char c) {
  for (std::size_t i = 0; i < kFenceChars.size(); ++i) {
    if (kFenceChars[i] == c) return i;
  }
  return kFenceChars.size();
}

bool Out::written_since(Mark m) const {
  // A later chunk counts as writing even while it is empty, as an unfilled hole is.
  if (chunks_.size() - 1 > m.chunk) return true;
  return chunks_.back().size() > m.size;
}

void Out::truncate(Mark m) {
  chunks_.resize(m.chunk + 1);
  chunks_.back().resize(m.size);
}

std::size_t Out::hole() {
  chunks_.emplace_back();
  chunks_.emplace_back();
  return chunks_.size() - 2;
}

void Out::trim_line_feeds(Mark m) {
  // Goes backwards over chunks that are empty or become so, and stops at the first that still
  // holds text.
  for (std::size_t i = chunks_.size(); i-- > m.chunk;) {
    std::string& c = chunks_[i];
    std::size_t floor = i == m.chunk ? m.size : 0;
    while (c.size() > floor && c.back() == '\n') c.pop_back();
    if (c.size() > floor) return;
  }
}

std::string Out::take_since(Mark m) {
  std::string text = chunks_[m.chunk].substr(m.size);
  for (std::size_t i = m.chunk + 1; i < chunks_.size(); ++i) text += chunks_[i];
  truncate(m);
  return text;
}

std::string Out::finish() && {
  std::size_t total = 0;
  for (const auto& c : chunks_) total += c.size();
  std::string text;
  text.reserve(total);
  for (const auto& c : chunks_) text += c;
  return text;
}

void State::emit(std::string_view text) {
  out.append(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty()) {
      std::size_t k = fence_index(line.front());
      // "-----" raises the entry for "-" to 5; "--a" leaves it alone.
      if (k < kFenceChars.size() && line.find_first_not_of(line.front()) == std::string_view::npos) {
        fences[k] = std::max<std::uint64_t>(fences[k], line.size());
      }
    }
    start = end + 1;
  }
}

void State::emit_delimiter(char c, std::uint64_t count) {
  velto_core::budget::charge(count);
  if (velto_core::budget::exhausted()) return;
  out.text().append(count, c);
}

}  // namespace velto_writers::asciidoc
