#include "velto-readers/src/ipynb/json.hpp"

#include <charconv>

namespace velto_readers::ipynb {

namespace {

struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Line and column (both from 1) of byte `offset`.
Place place_of(std::string_view text, std::size_t offset) {
  Place p;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

velto_core::Error failure(std::string description, Place p) {
  return velto_core::Error::json(std::move(description) + " at line " + std::to_string(p.line) + " column " +
                                 std::to_string(p.column));
}

// Where the first bracket past the nesting bound stands, scanning brackets
// outside strings; the parser then never builds a deeper value.
std::optional<std::size_t> too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

velto_core::Result<Json> parse_json(std::string_view text) {
  if (auto at = too_deep(text)) {
    return velto_core::fail(failure("nesting deeper than 128 arrays or objects", place_of(text, *at)));
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    // The library's text is "[json.exception.parse_error.N] parse error at
    // line L, column C: description"; the description is kept, the place
    // is written the reader's way, at the byte where parsing stopped.
    std::string_view what = e.what();
    std::size_t colon = what.find(": ");
    std::string description(colon == std::string_view::npos ? what : what.substr(colon + 2));
    std::size_t stopped = e.byte > 0 ? e.byte - 1 : 0;
    return velto_core::fail(failure(std::move(description), place_of(text, stopped)));
  } catch (const Json::exception& e) {
    // A number too large for a double: the library gives no place.
    std::string_view what = e.what();
    std::size_t bracket = what.find("] ");
    return velto_core::fail(failure(std::string(bracket == std::string_view::npos ? what : what.substr(bracket + 2)),
                                    place_of(text, text.size())));
  }
}

}  // namespace velto_readers::ipynb
