/*
 * Reads the JSON form of the small enumerations, attributes, targets, captions and table parts
 * into AST values, taking one shared Reader forward from left to right. Larger pieces are built
 * from smaller ones: a table body or foot reads rows, a row reads cells, and a cell ends in a
 * block list, which leads back into general block parsing. Array elements have no names, so the
 * order of the parsers handed to fixed_array is the format itself and has to agree with the order
 * in which the serializer writes.
 */
#include <array>
#include <charconv>
#include <cstdlib>

#include "velto-ast/src/codec/de/decoders.hpp"

namespace velto_ast::codec::de {
namespace {

using namespace velto_ast::ast;

// A tag-only object naming one value of an enumeration; `names` is in the
// enumeration's declaration order.
template <class E, std::size_t N>
Result<E> parse_enum(Reader& r, const std::array<std::string_view, N>& names) {
  // The index of the matching name is cast straight to the enumeration: "AlignCenter" stands at
  // index 2 and so becomes static_cast<Alignment>(2). The comparison is exact, including case, and
  // a tag missing from the table ends in fail with the tag that was found.
  VELTO_TRY_ASSIGN(Text tag, r.parse_tag_only());
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == tag) return static_cast<E>(i);
  return r.fail(tag);
}

}  // namespace

Result<Alignment> parse_alignment(Reader& r) {
  // Reordering these names still compiles but gives tags the wrong values. A new enumerator needs
  // its name at the same position here and in the serializer's name_of.
  static constexpr std::array<std::string_view, 4> names = {"AlignLeft", "AlignRight",
                                                            "AlignCenter", "AlignDefault"};
  return parse_enum<Alignment>(r, names);
}
Result<MathType> parse_math_type(Reader& r) {
  static constexpr std::array<std::string_view, 2> names = {"InlineMath", "DisplayMath"};
  return parse_enum<MathType>(r, names);
}
Result<QuoteType> parse_quote_type(Reader& r) {
  static constexpr std::array<std::string_view, 2> names = {"SingleQuote", "DoubleQuote"};
  return parse_enum<QuoteType>(r, names);
}
Result<ListNumberStyle> parse_list_number_style(Reader& r) {
  static constexpr std::array<std::string_view, 7> names = {
      "DefaultStyle", "Example", "Decimal", "LowerRoman", "UpperRoman", "LowerAlpha", "UpperAlpha"};
  return parse_enum<ListNumberStyle>(r, names);
}
Result<ListNumberDelim> parse_list_number_delim(Reader& r) {
  static constexpr std::array<std::string_view, 4> names = {"DefaultDelim", "Period", "OneParen",
                                                            "TwoParens"};
  return parse_enum<ListNumberDelim>(r, names);
}
Result<CitationMode> parse_citation_mode(Reader& r) {
  static constexpr std::array<std::string_view, 3> names = {"AuthorInText", "SuppressAuthor",
                                                            "NormalCitation"};
  return parse_enum<CitationMode>(r, names);
}

Result<Attr> parse_attr(Reader& r) {
  auto pair = [](Reader& r) -> Result<std::pair<Text, Text>> {
    VELTO_TRY_ASSIGN(auto kv, fixed_array(r, read_text, read_text));
    return std::pair<Text, Text>(std::move(std::get<0>(kv)), std::move(std::get<1>(kv)));
  };
  // The extra parentheses keep the commas of the call from splitting the macro's arguments. Pairs
  // are collected in input order and a repeated key is kept, since nothing here merges them.
  VELTO_TRY_UNPACK((fixed_array(
                       r, read_text, [](Reader& r) { return r.parse_array(read_text); },
                       [&](Reader& r) { return r.parse_array(pair); })), id, classes, kvs);
  return Attr{std::move(id), std::move(classes), std::move(kvs)};
}

Result<Target> parse_target(Reader& r) {
  // Both elements are plain text, so swapping the two names would compile and silently exchange
  // url and title.
  VELTO_TRY_UNPACK((fixed_array(r, read_text, read_text)), url, title);
  return Target{std::move(url), std::move(title)};
}

Result<Caption> parse_caption(Reader& r) {
  Caption c;
  VELTO_TRY(r.open_array());
  r.skip_ws();
  // A null leaves short_caption unset, while an empty list sets it to a list without elements. The
  // serializer keeps the two apart, as null and [].
  if (!r.take_word("null")) {
    VELTO_TRY_ASSIGN(c.short_caption, parse_inline_list(r));
  }
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(c.blocks, parse_block_list(r));
  VELTO_TRY(r.close_array());
  return c;
}

// Works as the callback of parse_tagged in parse_col_spec: the tag has been read by then, and
// `present` is passed on to the content checks.
Result<ColWidth> parse_col_width(Reader& r, const Text& tag, bool present) {
  if (tag == "ColWidthDefault") {
    VELTO_TRY(r.unit_content(present));
    return ColWidth{};
  }
  if (tag != "ColWidth") return r.fail(tag);
  VELTO_TRY(r.require_present(present));
  r.skip_ws();
  // The writer puts a non-finite width as null; it reads back as the
  // default width so that the system's own output always reads.
  if (r.take_word("null")) return ColWidth{};
  VELTO_TRY_ASSIGN(Reader::Number num, r.scan_number());
  double value = 0;
  // On a range error from_chars leaves `value` at 0, so the digits are converted again below by
  // strtod, which needs a terminated string and hence the copy. For example, 1e400 gives infinity
  // there.
  const auto res = std::from_chars(num.text.data(), num.text.data() + num.text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow becomes infinity, underflow the nearest tiny value or zero.
    const std::string copy(num.text);
    value = std::strtod(copy.c_str(), nullptr);
  }
  return ColWidth{value};
}

Result<ColSpec> parse_col_spec(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_alignment,
                               [](Reader& r) { return r.parse_tagged(parse_col_width); })), alignment, width);
  return ColSpec{alignment, width};
}

Result<Row> parse_row(Reader& r) {
  auto cell = [](Reader& r) -> Result<Cell> {
    // The row span comes before the column span; both are read_i64, so the compiler would not
    // notice an exchange.
    VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_alignment, read_i64, read_i64,
                                 parse_block_list)), attr, alignment, row_span, col_span, blocks);
    return Cell{std::move(attr), alignment, row_span, col_span, std::move(blocks)};
  };
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, [&](Reader& r) { return r.parse_array(cell); })), attr, cells);
  return Row{std::move(attr), std::move(cells)};
}

namespace {
Result<std::vector<Row>> parse_rows(Reader& r) { return r.parse_array(parse_row); }
}  // namespace

Result<TableBody> parse_table_body(Reader& r) {
  // The two row lists are told apart by position alone: the body's own head rows first, then its
  // ordinary rows.
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, read_i64, parse_rows, parse_rows)), attr, row_head_columns, head, body);
  return TableBody{std::move(attr), row_head_columns, std::move(head), std::move(body)};
}

Result<TableFoot> parse_table_foot(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_rows)), attr, rows);
  return TableFoot{std::move(attr), std::move(rows)};
}

}  // namespace velto_ast::codec::de
