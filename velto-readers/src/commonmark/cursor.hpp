// The line cursor of the block pass and the recognisers applied at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto_readers::commonmark::cursor {

struct ListMarker {
  std::optional<std::string> example_label;
  std::size_t width = 0;
  std::uint32_t start = 1;
  bool is_bullet = false;
  bool ambiguous = false;
  bool hash = false;
  bool rest_blank = false;
  std::uint8_t delimiter = 0;  // ListNumberDelim number
  std::uint8_t style = 0;      // ListNumberStyle number
  char marker_char = 0;
};

struct FenceStart {
  std::string info;
  std::size_t length = 0;
  unsigned indent = 0;
  char ch = 0;
};

struct EnumBody {
  std::uint32_t value = 0;
  std::uint8_t style = 0;
  std::size_t length = 0;
};

enum class DefinitionMarker { None, WithText, BlankRest };

struct Cursor {
  std::string_view line;
  std::size_t position = 0;
  unsigned column = 0;
  unsigned indent = 0;

  explicit Cursor(std::string_view l) : line(l) {}

  void advance_chars(std::size_t n);
  // Consumes whitespace until 4 columns past the start (a tab crossing that
  // point is taken whole).
  void advance_columns();
  // Consumes whitespace until `n` columns past the start, or less when other
  // text comes first.
  void skip_columns(unsigned n);
  // Columns of spaces and tabs at the position.
  unsigned measure_indent() const;
  // Consumes all spaces and tabs at the position.
  void skip_whitespace();

  std::string rest() const { return std::string(remaining()); }
  // As `line.substr(position)`, without its range check (which kept it out
  // of line, and this is asked on every line): a position past the end
  // reads as the end.
  std::string_view remaining() const {
    const std::size_t at = position < line.size() ? position : line.size();
    return std::string_view(line.data() + at, line.size() - at);
  }
  bool is_blank() const;
  char peek(std::size_t offset = 0) const {
    return position + offset < line.size() ? line[position + offset] : '\0';
  }
  bool at_end() const { return position >= line.size(); }

  bool thematic_break() const;
  std::optional<int> setext_underline() const;
  std::optional<FenceStart> fenced_code_start();
  bool is_closing_fence(char ch, std::size_t min_length) const;
  std::optional<std::string> footnote_def_marker();
  DefinitionMarker definition_marker_at() const;
  std::optional<ListMarker> list_marker_at(bool fancy, bool example, bool hash_allowed) const;
};

std::optional<EnumBody> parse_enum_body(std::string_view text, std::size_t pos);
std::string_view parse_example_label(std::string_view text, std::size_t pos);

// Whether `text` holds only spaces and tabs.
bool is_blank(std::string_view text);

}  // namespace velto_readers::commonmark::cursor
