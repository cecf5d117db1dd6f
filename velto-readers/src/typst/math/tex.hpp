// A TeX text under construction that is wrapped and joined level by level:
// texts put in front are kept as a list, and joining two texts copies the
// shorter one into the longer, so nesting never copies the whole text once
// per level.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velto_readers::typst::math {

class Tex {
 public:
  Tex() = default;
  explicit Tex(std::string body) : body_(std::move(body)) {}

  std::size_t size() const { return head_size_ + body_.size(); }
  bool empty() const { return size() == 0; }
  void prepend(std::string_view s);
  void append(std::string_view s) { body_ += s; }
  void append(char c) { body_ += c; }
  // Appends `other`, copying whichever of the two is shorter.
  void append(Tex&& other);

  void write(std::string& out) const;
  std::string str() const;
  bool operator==(std::string_view s) const;
  // The first character, or 0.
  char32_t first() const;
  // The byte `back` places before the end (0 the last), or 0.
  char byte_from_end(std::size_t back) const;
  void pop_back();

 private:
  // Prefixes in the order they were put in front: the last one outermost.
  std::vector<std::string> head_;
  std::size_t head_size_ = 0;
  std::string body_;
};

}  // namespace velto_readers::typst::math
