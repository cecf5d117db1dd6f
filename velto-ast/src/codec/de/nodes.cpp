#include <limits>

#include "velto-ast/src/codec/de/decoders.hpp"

namespace velto_ast::codec::de {
namespace {

using namespace velto_ast::ast;

Result<Block> tagged_block(Reader& r) { return r.parse_tagged(parse_block); }
Result<Inline> tagged_inline(Reader& r) { return r.parse_tagged(parse_inline); }
Result<MetaValue> tagged_meta(Reader& r) { return r.parse_tagged(parse_meta); }

Result<Meta> parse_meta_object(Reader& r) {
  Meta meta;
  // parse_meta_map: a repeated key keeps the later value.
  VELTO_TRY(r.parse_object([&](Reader& r, Text key) -> Result<void> {
    VELTO_TRY_ASSIGN(MetaValue value, tagged_meta(r));
    meta.insert_or_assign(std::move(key), std::move(value));
    return {};
  }));
  return meta;
}

// One of the seven styled wrappers around an inline list.
Result<Inline> wrapped_inlines(Reader& r, Inline (*make)(Inlines)) {
  VELTO_TRY_ASSIGN(Inlines content, parse_inline_list(r));
  return make(std::move(content));
}

Result<Table> parse_table(Reader& r) {
  VELTO_TRY_UNPACK(
      (fixed_array(r, parse_attr, parse_caption,
                   [](Reader& r) { return r.parse_array(parse_col_spec); }, parse_table_foot,
                   [](Reader& r) { return r.parse_array(parse_table_body); }, parse_table_foot)),
      attr, caption, col_specs, head, bodies, foot);
  return Table{std::move(attr),   std::move(caption), std::move(col_specs),
               TableHead{std::move(head.attr), std::move(head.rows)},
               std::move(bodies), std::move(foot)};
}

Result<Citation> parse_citation(Reader& r) {
  std::optional<Text> id;
  std::optional<Inlines> prefix, suffix;
  std::optional<CitationMode> mode;
  std::optional<std::int64_t> note_num, hash;
  auto member = [&](Reader& r, Text key) -> Result<void> {
    if (key == "citationId") {
      VELTO_TRY_ASSIGN(Text v, r.parse_text());
      return r.store(id, std::move(v), key);
    }
    if (key == "citationPrefix" || key == "citationSuffix") {
      VELTO_TRY_ASSIGN(Inlines v, parse_inline_list(r));
      return r.store(key == "citationPrefix" ? prefix : suffix, std::move(v), key);
    }
    if (key == "citationMode") {
      VELTO_TRY_ASSIGN(CitationMode v, parse_citation_mode(r));
      return r.store(mode, v, key);
    }
    if (key == "citationNoteNum" || key == "citationHash") {
      VELTO_TRY_ASSIGN(std::int64_t v, r.parse_i64());
      return r.store(key == "citationHash" ? hash : note_num, v, key);
    }
    return r.fail_here("unknown field `" + key + "`");
  };
  VELTO_TRY(r.parse_object(member, "missing field `citationId`"));
  if (!id) return r.fail_here("missing field `citationId`");
  if (!prefix) return r.fail_here("missing field `citationPrefix`");
  if (!suffix) return r.fail_here("missing field `citationSuffix`");
  if (!mode) return r.fail_here("missing field `citationMode`");
  if (!note_num) return r.fail_here("missing field `citationNoteNum`");
  if (!hash) return r.fail_here("missing field `citationHash`");
  return Citation{std::move(*id), std::move(*prefix), std::move(*suffix), *mode, *note_num, *hash};
}

Result<std::vector<std::uint32_t>> parse_version(Reader& r) {
  return r.parse_array([](Reader& r) -> Result<std::uint32_t> {
    r.skip_ws();
    VELTO_TRY_ASSIGN(Reader::Number num, r.scan_number());
    if (num.fractional) return r.fail_here("expected an integer");
    std::string_view digits = num.text;
    const bool negative = digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    std::uint64_t value = 0;
    for (char c : digits) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > std::numeric_limits<std::uint32_t>::max()) break;
    }
    if (value > std::numeric_limits<std::uint32_t>::max() || (negative && value != 0))
      return r.fail_here("integer out of range for u32");
    return static_cast<std::uint32_t>(value);
  });
}

}  // namespace

Result<Blocks> parse_block_list(Reader& r) { return r.parse_array(tagged_block); }
Result<Inlines> parse_inline_list(Reader& r) { return r.parse_array(tagged_inline); }
Result<std::vector<Blocks>> parse_blocks(Reader& r) { return r.parse_array(parse_block_list); }

Result<Document> parse_document(Reader& r) {
  std::optional<std::vector<std::uint32_t>> version;
  std::optional<Meta> meta;
  std::optional<Blocks> blocks;
  auto member = [&](Reader& r, Text key) -> Result<void> {
    if (key == "rizozi-api-version") {
      if (version) return r.fail_here("duplicate field `rizozi-api-version`");
      VELTO_TRY_ASSIGN(version, parse_version(r));
    } else if (key == "meta") {
      if (meta) return r.fail_here("duplicate field `meta`");
      VELTO_TRY_ASSIGN(meta, parse_meta_object(r));
    } else if (key == "blocks") {
      if (blocks) return r.fail_here("duplicate field `blocks`");
      VELTO_TRY_ASSIGN(blocks, parse_block_list(r));
    } else {
      return r.fail_here("unknown field `" + key + "`");
    }
    return {};
  };
  VELTO_TRY(r.parse_object(member));
  if (!version) return r.fail_here("missing field `rizozi-api-version`");
  if (!blocks) return r.fail_here("missing field `blocks`");
  if (r.peek()) return r.fail_here("trailing characters");
  Document doc;
  doc.api_version.parts = std::move(*version);
  if (meta) doc.meta = std::move(*meta);
  doc.blocks = std::move(*blocks);
  return doc;
}

Result<MetaValue> parse_meta(Reader& r, const Text& tag, bool present) {
  if (tag == "MetaMap") {
    VELTO_TRY(r.require_present(present));
    VELTO_TRY_ASSIGN(Meta m, parse_meta_object(r));
    return MetaMap{std::move(m)};
  }
  if (tag == "MetaList") {
    VELTO_TRY(r.require_present(present));
    VELTO_TRY_ASSIGN(std::vector<MetaValue> items, r.parse_array(tagged_meta));
    return MetaList{std::move(items)};
  }
  if (tag == "MetaBool") {
    VELTO_TRY(r.require_present(present));
    r.skip_ws();
    if (r.take_word("true")) return MetaBool{true};
    if (r.take_word("false")) return MetaBool{false};
    return r.fail_here("expected a boolean");
  }
  if (tag == "MetaString") {
    VELTO_TRY(r.require_present(present));
    VELTO_TRY_ASSIGN(Text t, r.parse_text());
    return MetaString{std::move(t)};
  }
  if (tag == "MetaInlines") {
    VELTO_TRY(r.require_present(present));
    VELTO_TRY_ASSIGN(Inlines c, parse_inline_list(r));
    return MetaInlines{std::move(c)};
  }
  if (tag == "MetaBlocks") {
    VELTO_TRY(r.require_present(present));
    VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
    return MetaBlocks{std::move(c)};
  }
  return r.fail(tag);
}

Result<Block> parse_block(Reader& r, const Text& tag, bool present) {
  if (tag == "HorizontalRule") {
    VELTO_TRY(r.unit_content(present));
    return HorizontalRule{};
  }
  // Every other constructor needs content; an unknown tag fails first.
  static constexpr std::string_view known[] = {
      "Plain",      "Para",       "LineBlock", "CodeBlock", "RawBlock",
      "BlockQuote", "OrderedList", "BulletList", "DefinitionList", "Header",
      "Table",      "Figure",     "Div"};
  bool is_known = false;
  for (std::string_view k : known) is_known = is_known || k == tag;
  if (!is_known) return r.fail(tag);
  VELTO_TRY(r.require_present(present));
  if (tag == "Plain" || tag == "Para") {
    VELTO_TRY_ASSIGN(Inlines c, parse_inline_list(r));
    if (tag == "Plain") return Plain{std::move(c)};
    return Para{std::move(c)};
  }
  if (tag == "LineBlock") {
    VELTO_TRY_ASSIGN(std::vector<Inlines> lines, r.parse_array(parse_inline_list));
    return LineBlock{std::move(lines)};
  }
  if (tag == "CodeBlock") {
    VELTO_TRY_UNPACK((fixed_array(r, parse_attr, read_text)), attr, text);
    return CodeBlock{std::move(attr), std::move(text)};
  }
  if (tag == "RawBlock") {
    VELTO_TRY_UNPACK((fixed_array(r, read_text, read_text)), format, text);
    return RawBlock{Format{std::move(format)}, std::move(text)};
  }
  if (tag == "BlockQuote") {
    VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
    return BlockQuote{std::move(c)};
  }
  if (tag == "OrderedList") {
    auto list_attributes = [](Reader& r) -> Result<ListAttributes> {
      VELTO_TRY_UNPACK(
          (fixed_array(r, read_i64, parse_list_number_style, parse_list_number_delim)), start,
          style, delim);
      return ListAttributes{start, style, delim};
    };
    VELTO_TRY_UNPACK((fixed_array(r, list_attributes, parse_blocks)), attrs, items);
    return OrderedList{attrs, std::move(items)};
  }
  if (tag == "BulletList") {
    VELTO_TRY_ASSIGN(std::vector<Blocks> items, parse_blocks(r));
    return BulletList{std::move(items)};
  }
  if (tag == "DefinitionList") {
    VELTO_TRY_ASSIGN(std::vector<DefinitionItem> items,
                     r.parse_array([](Reader& r) -> Result<DefinitionItem> {
                       VELTO_TRY_UNPACK((fixed_array(r, parse_inline_list, parse_blocks)), term,
                                        definitions);
                       return DefinitionItem{std::move(term), std::move(definitions)};
                     }));
    return DefinitionList{std::move(items)};
  }
  if (tag == "Header") {
    VELTO_TRY_UNPACK((fixed_array(r, read_i64, parse_attr, parse_inline_list)), level, attr,
                     content);
    return Header{level, std::move(attr), std::move(content)};
  }
  if (tag == "Table") {
    VELTO_TRY_ASSIGN(Table t, parse_table(r));
    return TableBlock{std::move(t)};
  }
  if (tag == "Figure") {
    VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_caption, parse_block_list)), attr,
                     caption, content);
    return Figure{std::move(attr), std::move(caption), std::move(content)};
  }
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_block_list)), attr, content);  // Div
  return Div{std::move(attr), std::move(content)};
}

Result<Inline> parse_inline(Reader& r, const Text& tag, bool present) {
  if (tag == "Space" || tag == "SoftBreak" || tag == "LineBreak") {
    VELTO_TRY(r.unit_content(present));
    if (tag == "Space") return Space{};
    if (tag == "SoftBreak") return SoftBreak{};
    return LineBreak{};
  }
  struct Wrapper {
    std::string_view name;
    Inline (*make)(Inlines);
  };
  static const Wrapper wrappers[] = {
      {"Emph", &Inline::Emph},           {"Underline", &Inline::Underline},
      {"Strong", &Inline::Strong},       {"Strikeout", &Inline::Strikeout},
      {"Superscript", &Inline::Superscript}, {"Subscript", &Inline::Subscript},
      {"SmallCaps", &Inline::SmallCaps}};
  for (const Wrapper& w : wrappers) {
    if (w.name == tag) {
      VELTO_TRY(r.require_present(present));
      return wrapped_inlines(r, w.make);
    }
  }
  static constexpr std::string_view known[] = {"Str",  "Quoted",    "Cite", "Code",
                                               "Math", "RawInline", "Link", "Image",
                                               "Note", "Span"};
  bool is_known = false;
  for (std::string_view k : known) is_known = is_known || k == tag;
  if (!is_known) return r.fail(tag);
  VELTO_TRY(r.require_present(present));
  if (tag == "Str") {
    VELTO_TRY_ASSIGN(Text t, r.parse_text());
    return Str{std::move(t)};
  }
  if (tag == "Quoted") {
    VELTO_TRY_UNPACK((fixed_array(r, parse_quote_type, parse_inline_list)), quote, content);
    return Quoted{quote, std::move(content)};
  }
  if (tag == "Cite") {
    VELTO_TRY_UNPACK((fixed_array(r, [](Reader& r) { return r.parse_array(parse_citation); },
                                  parse_inline_list)),
                     citations, content);
    return Cite{std::move(citations), std::move(content)};
  }
  if (tag == "Code") {
    VELTO_TRY_UNPACK((fixed_array(r, parse_attr, read_text)), attr, text);
    return Code{std::move(attr), std::move(text)};
  }
  if (tag == "Math") {
    VELTO_TRY_UNPACK((fixed_array(r, parse_math_type, read_text)), math_type, text);
    return Math{math_type, std::move(text)};
  }
  if (tag == "RawInline") {
    VELTO_TRY_UNPACK((fixed_array(r, read_text, read_text)), format, text);
    return RawInline{Format{std::move(format)}, std::move(text)};
  }
  if (tag == "Link" || tag == "Image") {
    VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_inline_list, parse_target)), attr, content,
                     target);
    if (tag == "Link") return Link{std::move(attr), std::move(content), std::move(target)};
    return Image{std::move(attr), std::move(content), std::move(target)};
  }
  if (tag == "Note") {
    VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
    return Note{std::move(c)};
  }
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_inline_list)), attr, content);  // Span
  return Span{std::move(attr), std::move(content)};
}

}  // namespace velto_ast::codec::de
