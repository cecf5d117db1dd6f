#include <array>
#include <charconv>
#include <cstdlib>

#include "velto-ast/src/codec/de/decoders.hpp"

namespace velto_ast::codec::de {
namespace {

using namespace velto_ast::ast;

Result<Text> text_of(Reader& r) { return r.parse_text(); }

// A tag-only object naming one value of an enumeration; `names` is in the
// enumeration's declaration order.
template <class E, std::size_t N>
Result<E> parse_enum(Reader& r, const std::array<std::string_view, N>& names) {
  VELTO_TRY_ASSIGN(Text tag, r.parse_tag_only());
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == tag) return static_cast<E>(i);
  return r.fail(tag);
}

}  // namespace

Result<Alignment> parse_alignment(Reader& r) {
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
  Attr attr;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(attr.identifier, r.parse_text());
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(attr.classes, r.parse_array(text_of));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(attr.attributes, r.parse_array([](Reader& r) -> Result<std::pair<Text, Text>> {
                     std::pair<Text, Text> kv;
                     VELTO_TRY(r.open_array());
                     VELTO_TRY_ASSIGN(kv.first, r.parse_text());
                     VELTO_TRY(r.comma());
                     VELTO_TRY_ASSIGN(kv.second, r.parse_text());
                     VELTO_TRY(r.close_array());
                     return kv;
                   }));
  VELTO_TRY(r.close_array());
  return attr;
}

Result<Target> parse_target(Reader& r) {
  Target t;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(t.url, r.parse_text());
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(t.title, r.parse_text());
  VELTO_TRY(r.close_array());
  return t;
}

Result<Caption> parse_caption(Reader& r) {
  Caption c;
  VELTO_TRY(r.open_array());
  r.skip_ws();
  if (!r.take_word("null")) {
    VELTO_TRY_ASSIGN(c.short_caption, parse_inline_list(r));
  }
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(c.blocks, parse_block_list(r));
  VELTO_TRY(r.close_array());
  return c;
}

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
  const auto res = std::from_chars(num.text.data(), num.text.data() + num.text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow becomes infinity, underflow the nearest tiny value or zero.
    const std::string copy(num.text);
    value = std::strtod(copy.c_str(), nullptr);
  }
  return ColWidth{value};
}

Result<ColSpec> parse_col_spec(Reader& r) {
  ColSpec spec;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(spec.alignment, parse_alignment(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(spec.width, r.parse_tagged(parse_col_width));
  VELTO_TRY(r.close_array());
  return spec;
}

Result<Row> parse_row(Reader& r) {
  Row row;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(row.attr, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(row.cells, r.parse_array([](Reader& r) -> Result<Cell> {
                     Cell cell;
                     VELTO_TRY(r.open_array());
                     VELTO_TRY_ASSIGN(cell.attr, parse_attr(r));
                     VELTO_TRY(r.comma());
                     VELTO_TRY_ASSIGN(cell.alignment, parse_alignment(r));
                     VELTO_TRY(r.comma());
                     VELTO_TRY_ASSIGN(cell.row_span, r.parse_i64());
                     VELTO_TRY(r.comma());
                     VELTO_TRY_ASSIGN(cell.col_span, r.parse_i64());
                     VELTO_TRY(r.comma());
                     VELTO_TRY_ASSIGN(cell.blocks, parse_block_list(r));
                     VELTO_TRY(r.close_array());
                     return cell;
                   }));
  VELTO_TRY(r.close_array());
  return row;
}

Result<TableBody> parse_table_body(Reader& r) {
  TableBody body;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(body.attr, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(body.row_head_columns, r.parse_i64());
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(body.head, r.parse_array(parse_row));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(body.body, r.parse_array(parse_row));
  VELTO_TRY(r.close_array());
  return body;
}

Result<TableFoot> parse_table_foot(Reader& r) {
  TableFoot foot;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(foot.attr, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(foot.rows, r.parse_array(parse_row));
  VELTO_TRY(r.close_array());
  return foot;
}

}  // namespace velto_ast::codec::de
