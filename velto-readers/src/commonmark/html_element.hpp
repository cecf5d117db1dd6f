// Block-level HTML elements: opening tags with their attributes, closing
// tags, and the nesting depth of one element across text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::html_element {

// Whether the ASCII-lower-cased name is one of the block-level tag names.
bool is_block_name(std::string_view lower_name);

struct OpenTag {
  std::string name;  // lower-cased
  velto_ast::ast::Attr attr;
  std::size_t end = 0;  // just after ">"
  bool self_closing = false;
};

std::optional<OpenTag> parse_open_tag(std::string_view text);
// A closing tag of a block-level element at the start of `text`; the offset
// after its ">".
std::optional<std::size_t> parse_close_tag(std::string_view text);
// A closing tag of `lower_name` with its "</" at `offset`; the offset after it.
std::optional<std::size_t> close_tag_at(std::string_view text, std::size_t offset,
                                        std::string_view lower_name);

struct DepthScan {
  unsigned depth = 0;
  bool closed = false;
  std::size_t end = 0;  // after the closing tag, when closed
};
DepthScan scan_depth(std::string_view text, std::string_view lower_name, unsigned depth);

// Bytes as text, malformed UTF-8 as U+FFFD; the first also lower-cases ASCII.
std::string ascii_lower(std::string_view bytes);
std::string bytes_to_string(std::string_view bytes);

}  // namespace velto_readers::commonmark::html_element
