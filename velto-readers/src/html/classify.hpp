// Element classes of the HTML converter: which names make blocks, which are
// kept as raw blocks, and what each inline element becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto_readers::html::classify {

// Whether two element names are equal.  Names are short and the tables
// they are looked up in long: comparing the length and the first byte
// first settles nearly every miss without a call to compare the rest.
constexpr bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
}

enum class BlockKind : std::uint8_t {
  Paragraph,
  Heading,
  BulletList,
  OrderedList,
  BlockQuote,
  Preformatted,
  Rule,
  Division,
  DefinitionList,
  Table,
  Figure,
};

struct BlockClass {
  BlockKind kind;
  int level = 0;              // headings only, 1 to 6
  bool tag_as_class = false;  // `section`, `header`, `aside`
};

std::optional<BlockClass> block_kind(std::string_view name);

// Elements kept as raw HTML around their converted content in raw mode.
bool is_raw_block_tag(std::string_view name);

// Elements that browsers show as blocks of their own, whatever the
// converter makes of them.
bool is_block_level(std::string_view name);

enum class InlineKind : std::uint8_t {
  Emphasis,
  Strong,
  Strikeout,
  Underline,
  Superscript,
  Subscript,
  Quotation,
  LineBreak,
  Span,
  DirectionOverride,
  Phrase,
  Code,
  Anchor,
  Image,
  Style,
  Script,
  Input,
  Unlisted,
};

struct InlineClass {
  InlineKind kind;
  std::string_view code_class;  // `var` and `samp`
};

InlineClass inline_kind(std::string_view name);

}  // namespace velto_readers::html::classify
