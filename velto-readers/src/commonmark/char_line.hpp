// A line addressed by character (Unicode scalar) positions, as the table
// parsers count columns; the text is kept as the original bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velto_readers::commonmark {

class CharLine {
 public:
  explicit CharLine(std::string_view text);

  std::size_t size() const { return starts_.size() - 1; }
  // The byte of character `pos` when that character is ASCII, else 0.
  char ascii_at(std::size_t pos) const;
  // Characters [from, to), both clipped to the line.
  std::string_view slice(std::size_t from, std::size_t to) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // byte offset of each character, then the end
};

}  // namespace velto_readers::commonmark
