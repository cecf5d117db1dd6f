// The outline's own forgiving XML scanner: elements with their attributes
// and text, no validation, stray end tags closing the element being read.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_readers::opml::scan {

struct Element {
  std::string name;  // exactly as written
  // One value per name; the element's text, when not empty, under "__text".
  std::map<std::string, std::string, std::less<>> attrs;
  std::vector<Element> children;

  Element() = default;
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept = default;
  // Frees the subtree without recursing, however deep it nests.
  ~Element();

  const std::string* attr(std::string_view key) const;
};

// Unicode white space at byte `pos`: its length in bytes, 0 when none.
std::size_t white_space_at(std::string_view text, std::size_t pos);

// The characters from `pos` up to white space, "/", ">" or the end; `pos`
// is left on the character that ended it.
std::string read_name(std::string_view text, std::size_t& pos);

// One element at `pos`, which holds "<"; `pos` moves past what was
// consumed.  Nested elements are read with a stack of open elements, so
// depth costs memory, not stack.
std::optional<Element> parse_element(std::string_view text, std::size_t& pos);

// Every top-level element of the text.
std::vector<Element> scan_document(std::string_view text);

}  // namespace velto_readers::opml::scan
