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

Result<std::pair<Attr, Text>> attr_text(Reader& r) {
  std::pair<Attr, Text> out;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(out.first, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(out.second, r.parse_text());
  VELTO_TRY(r.close_array());
  return out;
}

Result<std::pair<Text, Text>> text_pair(Reader& r) {
  std::pair<Text, Text> out;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(out.first, r.parse_text());
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(out.second, r.parse_text());
  VELTO_TRY(r.close_array());
  return out;
}

Result<std::pair<Attr, Blocks>> attr_blocks(Reader& r) {
  std::pair<Attr, Blocks> out;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(out.first, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(out.second, parse_block_list(r));
  VELTO_TRY(r.close_array());
  return out;
}

Result<std::pair<Attr, Inlines>> attr_inlines(Reader& r) {
  std::pair<Attr, Inlines> out;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(out.first, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(out.second, parse_inline_list(r));
  VELTO_TRY(r.close_array());
  return out;
}

Result<Table> parse_table(Reader& r) {
  Table t;
  VELTO_TRY(r.open_array());
  VELTO_TRY_ASSIGN(t.attr, parse_attr(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(t.caption, parse_caption(r));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(t.col_specs, r.parse_array(parse_col_spec));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(TableFoot head, parse_table_foot(r));
  t.head = TableHead{std::move(head.attr), std::move(head.rows)};
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(t.bodies, r.parse_array(parse_table_body));
  VELTO_TRY(r.comma());
  VELTO_TRY_ASSIGN(t.foot, parse_table_foot(r));
  VELTO_TRY(r.close_array());
  return t;
}

Result<Citation> parse_citation(Reader& r) {
  std::optional<Text> id;
  std::optional<Inlines> prefix, suffix;
  std::optional<CitationMode> mode;
  std::optional<std::int64_t> note_num, hash;
  VELTO_TRY(r.expect('{'));
  r.skip_ws();
  if (r.take_word("}")) return r.fail_here("missing field `citationId`");
  for (;;) {
    VELTO_TRY_ASSIGN(Text key, r.parse_text());
    VELTO_TRY(r.expect(':'));
    if (key == "citationId") {
      VELTO_TRY_ASSIGN(Text v, r.parse_text());
      VELTO_TRY(r.store(id, std::move(v), key));
    } else if (key == "citationPrefix" || key == "citationSuffix") {
      VELTO_TRY_ASSIGN(Inlines v, parse_inline_list(r));
      VELTO_TRY(r.store(key == "citationPrefix" ? prefix : suffix, std::move(v), key));
    } else if (key == "citationMode") {
      VELTO_TRY_ASSIGN(CitationMode v, parse_citation_mode(r));
      VELTO_TRY(r.store(mode, v, key));
    } else if (key == "citationNoteNum" || key == "citationHash") {
      VELTO_TRY_ASSIGN(std::int64_t v, r.parse_i64());
      VELTO_TRY(r.store(key == "citationHash" ? hash : note_num, v, key));
    } else {
      return r.fail_here("unknown field `" + key + "`");
    }
    VELTO_TRY_ASSIGN(bool more, r.separator('}'));
    if (!more) break;
  }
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
  VELTO_TRY(r.expect('{'));
  r.skip_ws();
  if (!r.take_word("}")) {
    for (;;) {
      VELTO_TRY_ASSIGN(Text key, r.parse_text());
      VELTO_TRY(r.expect(':'));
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
      VELTO_TRY_ASSIGN(bool more, r.separator('}'));
      if (!more) break;
    }
  }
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
    VELTO_TRY_ASSIGN(auto at, attr_text(r));
    return CodeBlock{std::move(at.first), std::move(at.second)};
  }
  if (tag == "RawBlock") {
    VELTO_TRY_ASSIGN(auto ft, text_pair(r));
    return RawBlock{Format{std::move(ft.first)}, std::move(ft.second)};
  }
  if (tag == "BlockQuote") {
    VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
    return BlockQuote{std::move(c)};
  }
  if (tag == "OrderedList") {
    OrderedList list;
    VELTO_TRY(r.open_array());
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(list.list_attributes.start, r.parse_i64());
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(list.list_attributes.style, parse_list_number_style(r));
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(list.list_attributes.delim, parse_list_number_delim(r));
    VELTO_TRY(r.close_array());
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(list.items, parse_blocks(r));
    VELTO_TRY(r.close_array());
    return list;
  }
  if (tag == "BulletList") {
    VELTO_TRY_ASSIGN(std::vector<Blocks> items, parse_blocks(r));
    return BulletList{std::move(items)};
  }
  if (tag == "DefinitionList") {
    VELTO_TRY_ASSIGN(std::vector<DefinitionItem> items,
                     r.parse_array([](Reader& r) -> Result<DefinitionItem> {
                       DefinitionItem item;
                       VELTO_TRY(r.open_array());
                       VELTO_TRY_ASSIGN(item.term, parse_inline_list(r));
                       VELTO_TRY(r.comma());
                       VELTO_TRY_ASSIGN(item.definitions, parse_blocks(r));
                       VELTO_TRY(r.close_array());
                       return item;
                     }));
    return DefinitionList{std::move(items)};
  }
  if (tag == "Header") {
    Header h;
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(h.level, r.parse_i64());
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(Attr attr, parse_attr(r));
    h.attr = std::move(attr);
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(h.content, parse_inline_list(r));
    VELTO_TRY(r.close_array());
    return h;
  }
  if (tag == "Table") {
    VELTO_TRY_ASSIGN(Table t, parse_table(r));
    return TableBlock{std::move(t)};
  }
  if (tag == "Figure") {
    Figure f;
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(Attr attr, parse_attr(r));
    f.attr = std::move(attr);
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(Caption caption, parse_caption(r));
    f.caption = std::move(caption);
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(f.content, parse_block_list(r));
    VELTO_TRY(r.close_array());
    return f;
  }
  VELTO_TRY_ASSIGN(auto ab, attr_blocks(r));  // Div
  return Div{std::move(ab.first), std::move(ab.second)};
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
    Quoted q;
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(q.quote_type, parse_quote_type(r));
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(q.content, parse_inline_list(r));
    VELTO_TRY(r.close_array());
    return q;
  }
  if (tag == "Cite") {
    Cite c;
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(c.citations, r.parse_array(parse_citation));
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(c.content, parse_inline_list(r));
    VELTO_TRY(r.close_array());
    return c;
  }
  if (tag == "Code") {
    VELTO_TRY_ASSIGN(auto at, attr_text(r));
    return Code{std::move(at.first), std::move(at.second)};
  }
  if (tag == "Math") {
    Math m;
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(m.math_type, parse_math_type(r));
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(m.text, r.parse_text());
    VELTO_TRY(r.close_array());
    return m;
  }
  if (tag == "RawInline") {
    VELTO_TRY_ASSIGN(auto ft, text_pair(r));
    return RawInline{Format{std::move(ft.first)}, std::move(ft.second)};
  }
  if (tag == "Link" || tag == "Image") {
    Attr attr;
    Inlines content;
    Target target;
    VELTO_TRY(r.open_array());
    VELTO_TRY_ASSIGN(attr, parse_attr(r));
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(content, parse_inline_list(r));
    VELTO_TRY(r.comma());
    VELTO_TRY_ASSIGN(target, parse_target(r));
    VELTO_TRY(r.close_array());
    if (tag == "Link") return Link{std::move(attr), std::move(content), std::move(target)};
    return Image{std::move(attr), std::move(content), std::move(target)};
  }
  if (tag == "Note") {
    VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
    return Note{std::move(c)};
  }
  VELTO_TRY_ASSIGN(auto ai, attr_inlines(r));  // Span
  return Span{std::move(ai.first), std::move(ai.second)};
}

}  // namespace velto_ast::codec::de
