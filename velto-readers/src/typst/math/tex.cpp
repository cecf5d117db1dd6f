/*
 * Implements a text held in two parts, a list of prefixes with the innermost first and a body
 * after them. Reading from the front walks the prefixes backwards and then the body; reading from
 * the end takes the body first and then the prefixes forwards. The stored prefix size must follow
 * each change to the list, since size() relies on it.
 */
#include "velto-readers/src/typst/math/tex.hpp"

#include <utility>

namespace velto_readers::typst::math {

namespace {

char32_t decode_first(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  // A longer sequence leaves fewer payload bits in its lead byte: for C3 A9, 0xC3 & 0x1F is 3, and
  // the next byte makes it 0xE9.
  char32_t c = b & (0x3F >> extra);
  for (int i = 1; i <= extra && i < static_cast<int>(s.size()); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return c;
}

}  // namespace

void Tex::prepend(std::string_view s) {
  if (s.empty()) return;
  head_.emplace_back(s);
  head_size_ += s.size();
}

void Tex::append(Tex&& other) {
  if (other.size() > size()) {
    // The shorter text on the left becomes a single outermost prefix of the longer one, which then
    // takes its place.
    std::string mine = str();
    other.prepend(mine);
    *this = std::move(other);
    return;
  }
  for (auto it = other.head_.rbegin(); it != other.head_.rend(); ++it) body_ += *it;
  body_ += other.body_;
}

void Tex::write(std::string& out) const {
  for (auto it = head_.rbegin(); it != head_.rend(); ++it) out += *it;
  out += body_;
}

std::string Tex::str() const {
  std::string out;
  out.reserve(size());
  write(out);
  return out;
}

bool Tex::operator==(std::string_view s) const { return size() == s.size() && str() == s; }

char32_t Tex::first() const {
  for (auto it = head_.rbegin(); it != head_.rend(); ++it) {
    if (!it->empty()) return decode_first(*it);
  }
  return body_.empty() ? 0 : decode_first(body_);
}

char Tex::byte_from_end(std::size_t back) const {
  if (back < body_.size()) return body_[body_.size() - 1 - back];
  back -= body_.size();
  for (const std::string& h : head_) {
    if (back < h.size()) return h[h.size() - 1 - back];
    back -= h.size();
  }
  return 0;
}

// Removes one byte, not one character, so a multi-byte character at the end would be cut apart.
void Tex::pop_back() {
  if (!body_.empty()) {
    body_.pop_back();
    return;
  }
  for (std::string& h : head_) {
    if (!h.empty()) {
      h.pop_back();
      --head_size_;
      return;
    }
  }
}

}  // namespace velto_readers::typst::math
