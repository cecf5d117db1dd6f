// The model decoders on top of the cursor, shared by the node decoders
// (nodes.cpp: document, metadata, blocks, inlines, citations) and the
// table decoders (tables.cpp: attributes, targets, captions, table parts,
// enumerations).
#pragma once

#include <tuple>

#include "velto-ast/src/codec/de.hpp"

namespace velto_ast::codec::de {

// Field readers for fixed arrays.
inline Result<Text> read_text(Reader& r) { return r.parse_text(); }
inline Result<std::int64_t> read_i64(Reader& r) { return r.parse_i64(); }

// A fixed-length array: `[`, one value per field reader separated by
// commas, `]`.  A missing field fails with "expected ','", an extra one with
// "expected ']'".
template <class... Field>
auto fixed_array(Reader& r, Field&&... fields)
    -> Result<std::tuple<typename decltype(fields(r))::value_type...>> {
  std::tuple<typename decltype(fields(r))::value_type...> out;
  VELTO_TRY(r.open_array());
  std::optional<velto_core::Error> failure;
  bool first = true;
  auto one = [&](auto& slot, auto& field) {
    if (!first) {
      if (auto c = r.comma(); !c) {
        failure = std::move(c.error());
        return false;
      }
    }
    first = false;
    auto value = field(r);
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    slot = std::move(*value);
    return true;
  };
  std::apply([&](auto&... slots) { (one(slots, fields) && ...); }, out);
  if (failure) return std::unexpected(std::move(*failure));
  VELTO_TRY(r.close_array());
  return out;
}

Result<ast::Document> parse_document(Reader& r);

Result<ast::Block> parse_block(Reader& r, const Text& tag, bool present);
Result<ast::Inline> parse_inline(Reader& r, const Text& tag, bool present);
Result<ast::MetaValue> parse_meta(Reader& r, const Text& tag, bool present);
Result<ast::ColWidth> parse_col_width(Reader& r, const Text& tag, bool present);

Result<ast::Blocks> parse_block_list(Reader& r);
Result<ast::Inlines> parse_inline_list(Reader& r);
// A list of block lists.
Result<std::vector<ast::Blocks>> parse_blocks(Reader& r);

Result<ast::Attr> parse_attr(Reader& r);
Result<ast::Target> parse_target(Reader& r);
Result<ast::Caption> parse_caption(Reader& r);
Result<ast::ColSpec> parse_col_spec(Reader& r);
Result<ast::Row> parse_row(Reader& r);
Result<ast::TableBody> parse_table_body(Reader& r);
// Reads a table head or foot: both are [attr, rows].
Result<ast::TableFoot> parse_table_foot(Reader& r);

Result<ast::Alignment> parse_alignment(Reader& r);
Result<ast::MathType> parse_math_type(Reader& r);
Result<ast::QuoteType> parse_quote_type(Reader& r);
Result<ast::ListNumberStyle> parse_list_number_style(Reader& r);
Result<ast::ListNumberDelim> parse_list_number_delim(Reader& r);
Result<ast::CitationMode> parse_citation_mode(Reader& r);

}  // namespace velto_ast::codec::de
