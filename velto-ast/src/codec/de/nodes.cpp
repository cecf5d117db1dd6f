/*
 * Turns the interchange JSON into document, metadata, block, inline and citation values while the
 * cursor advances. parse_document reads the outer object; its lists send each element through
 * parse_tagged, which calls back parse_block, parse_inline or parse_meta with the tag and whether
 * content is present. Blocks and inlines then look the tag up in a constant table and run the
 * matching content decoder, which may recurse into further lists. The Reader carries the position
 * between decoders: each must leave it just past the value it read, and the first failure ends the
 * whole read.
 */
#include <limits>

#include "velto-ast/src/codec/de/decoders.hpp"

namespace velto_ast::codec::de {
namespace {

using namespace velto_ast::ast;

// These three wrap the tag decoders as one-argument element readers for parse_array. The stack
// check sits in parse_tagged, so recursion into nested values has to come through them.
Result<Block> tagged_block(Reader& r) { return r.parse_tagged(parse_block); }
Result<Inline> tagged_inline(Reader& r) { return r.parse_tagged(parse_inline); }
Result<MetaValue> tagged_meta(Reader& r) { return r.parse_tagged(parse_meta); }

// An empty object gives an empty map, since no if_empty description is passed.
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
  // The head was read by the foot's decoder, as both have the same shape, so its two fields are
  // moved over into a TableHead.
  return Table{std::move(attr),   std::move(caption), std::move(col_specs),
               TableHead{std::move(head.attr), std::move(head.rows)},
               std::move(bodies), std::move(foot)};
}

// Members may come in any order, so each lands in its own optional slot and the Citation is built
// once all six are filled. A value is read before store looks for a duplicate, so a repeated key
// with a malformed value reports the malformed value.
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
    // Stricter than tagged objects, which skip names they do not know.
    return r.fail_here("unknown field `" + key + "`");
  };
  VELTO_TRY(r.parse_object(member, "missing field `citationId`"));
  // Tested in this order whatever the order of the input, so with several fields absent the first
  // in this list is reported. The offset is just past the closing brace.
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
    // front() is valid because scan_number succeeds only with at least one digit.
    const bool negative = digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    std::uint64_t value = 0;
    for (char c : digits) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Stopping at the first excess keeps long digit runs from wrapping: 4294967296 stops at its
      // tenth digit. Before each step the value fits 32 bits, so ten times it plus nine fits 64.
      if (value > std::numeric_limits<std::uint32_t>::max()) break;
    }
    // `-0` passes as 0, while `-1` is refused.
    if (value > std::numeric_limits<std::uint32_t>::max() || (negative && value != 0))
      return r.fail_here("integer out of range for u32");
    return static_cast<std::uint32_t>(value);
  });
}

}  // namespace

// These lists close the recursion: content decoders call them for their children, and each child
// comes back through parse_block or parse_inline.
Result<Blocks> parse_block_list(Reader& r) { return r.parse_array(tagged_block); }
Result<Inlines> parse_inline_list(Reader& r) { return r.parse_array(tagged_inline); }
Result<std::vector<Blocks>> parse_blocks(Reader& r) { return r.parse_array(parse_block_list); }

// The three fields may come in any order. Only the metadata may be left out, in which case
// doc.meta keeps its default. An empty object passes parse_object and fails on the version check.
Result<Document> parse_document(Reader& r) {
  std::optional<std::vector<std::uint32_t>> version;
  std::optional<Meta> meta;
  std::optional<Blocks> blocks;
  auto member = [&](Reader& r, Text key) -> Result<void> {
    if (key == "rizozi-api-version") {
      // Tested before the value is read, so the offset points at the repeated value and not behind
      // it, unlike in parse_citation.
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
  // peek skips whitespace first, so a final newline is accepted and any other byte fails.
  if (r.peek()) return r.fail_here("trailing characters");
  Document doc;
  doc.api_version.parts = std::move(*version);
  if (meta) doc.meta = std::move(*meta);
  doc.blocks = std::move(*blocks);
  return doc;
}

Result<MetaValue> parse_meta(Reader& r, const Text& tag, bool present) {
  if (tag == "MetaMap") {
    // Has to come before any read. Without content the cursor is already past the object's closing
    // brace, and the decoder would take whatever follows as its own.
    VELTO_TRY(r.require_present(present));
    VELTO_TRY_ASSIGN(Meta m, parse_meta_object(r));
    return MetaMap{std::move(m)};
  }
  if (tag == "MetaList") {
    VELTO_TRY(r.require_present(present));
    // Elements are tagged values again, so lists and maps can nest in each other.
    VELTO_TRY_ASSIGN(std::vector<MetaValue> items, r.parse_array(tagged_meta));
    return MetaList{std::move(items)};
  }
  if (tag == "MetaBool") {
    VELTO_TRY(r.require_present(present));
    // take_word compares at the cursor itself, so whitespace has to go first. It does not look
    // past the word: after `truex` the leftover `x` fails at the object's separator.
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

// Each constructor's content has its own decoder, so that the frame of the
// recursive path through a nested quotation, list or note holds only what
// that constructor needs: a million-level document then costs a few hundred
// bytes of stack per level rather than the locals of every constructor.
namespace {

template <class T>
using Decoder = Result<T> (*)(Reader&);

// Pairs a tag, spelled as in the JSON, with the decoder for its content. The decoder is not told
// which tag matched.
template <class T>
struct Constructor {
  std::string_view name;
  Decoder<T> decode;
};

// noinline keeps these locals out of the frames of parse_block and its callers, which are live at
// every nesting level.
[[gnu::noinline]] Result<Block> plain_block(Reader& r) {
  VELTO_TRY_ASSIGN(Inlines c, parse_inline_list(r));
  return Plain{std::move(c)};
}
[[gnu::noinline]] Result<Block> para_block(Reader& r) {
  VELTO_TRY_ASSIGN(Inlines c, parse_inline_list(r));
  return Para{std::move(c)};
}
[[gnu::noinline]] Result<Block> line_block(Reader& r) {
  // Each line is an inline list of its own, and both a line and the whole block may be empty.
  VELTO_TRY_ASSIGN(std::vector<Inlines> lines, r.parse_array(parse_inline_list));
  return LineBlock{std::move(lines)};
}
[[gnu::noinline]] Result<Block> code_block(Reader& r) {
  // fixed_array reads the positions from left to right and stops at the first failure, so the
  // names exist only when every position was read.
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, read_text)), attr, text);
  return CodeBlock{std::move(attr), std::move(text)};
}
[[gnu::noinline]] Result<Block> raw_block(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, read_text, read_text)), format, text);
  return RawBlock{Format{std::move(format)}, std::move(text)};
}
[[gnu::noinline]] Result<Block> block_quote(Reader& r) {
  VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
  return BlockQuote{std::move(c)};
}
[[gnu::noinline]] Result<ListAttributes> list_attributes(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, read_i64, parse_list_number_style, parse_list_number_delim)),
                   start, style, delim);
  return ListAttributes{start, style, delim};
}
[[gnu::noinline]] Result<Block> ordered_list(Reader& r) {
  // The attributes are an array inside the content array: [[start, style, delim], [item, item]],
  // where each item is a block list.
  VELTO_TRY_UNPACK((fixed_array(r, list_attributes, parse_blocks)), attrs, items);
  return OrderedList{attrs, std::move(items)};
}
[[gnu::noinline]] Result<Block> bullet_list(Reader& r) {
  VELTO_TRY_ASSIGN(std::vector<Blocks> items, parse_blocks(r));
  return BulletList{std::move(items)};
}
[[gnu::noinline]] Result<DefinitionItem> definition_item(Reader& r) {
  // One term can have several definitions, each a block list: [term, [blocks, blocks]].
  VELTO_TRY_UNPACK((fixed_array(r, parse_inline_list, parse_blocks)), term, definitions);
  return DefinitionItem{std::move(term), std::move(definitions)};
}
[[gnu::noinline]] Result<Block> definition_list(Reader& r) {
  VELTO_TRY_ASSIGN(std::vector<DefinitionItem> items, r.parse_array(definition_item));
  return DefinitionList{std::move(items)};
}
[[gnu::noinline]] Result<Block> header_block(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, read_i64, parse_attr, parse_inline_list)), level, attr,
                   content);
  return Header{level, std::move(attr), std::move(content)};
}
[[gnu::noinline]] Result<Block> table_block(Reader& r) {
  VELTO_TRY_ASSIGN(Table t, parse_table(r));
  return TableBlock{std::move(t)};
}
[[gnu::noinline]] Result<Block> figure_block(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_caption, parse_block_list)), attr, caption,
                   content);
  return Figure{std::move(attr), std::move(caption), std::move(content)};
}
[[gnu::noinline]] Result<Block> div_block(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_block_list)), attr, content);
  return Div{std::move(attr), std::move(content)};
}

// find takes the first match, so a second row with the same name would never be reached.
// HorizontalRule has no row because it has no content to decode.
constexpr Constructor<Block> kBlocks[] = {
    {"Plain", plain_block},         {"Para", para_block},
    {"LineBlock", line_block},      {"CodeBlock", code_block},
    {"RawBlock", raw_block},        {"BlockQuote", block_quote},
    {"OrderedList", ordered_list},  {"BulletList", bullet_list},
    {"DefinitionList", definition_list}, {"Header", header_block},
    {"Table", table_block},         {"Figure", figure_block},
    {"Div", div_block}};

// Fixing the factory as a template argument gives each wrapper the one-argument signature a table
// row needs.
template <Inline (*Make)(Inlines)>
[[gnu::noinline]] Result<Inline> wrapped(Reader& r) {
  return wrapped_inlines(r, Make);
}
[[gnu::noinline]] Result<Inline> str_inline(Reader& r) {
  VELTO_TRY_ASSIGN(Text t, r.parse_text());
  return Str{std::move(t)};
}
[[gnu::noinline]] Result<Inline> quoted_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_quote_type, parse_inline_list)), quote, content);
  return Quoted{quote, std::move(content)};
}
[[gnu::noinline]] Result<std::vector<Citation>> citation_list(Reader& r) {
  return r.parse_array(parse_citation);
}
[[gnu::noinline]] Result<Inline> cite_inline(Reader& r) {
  // Citations are plain objects without a tag, so they go straight to parse_citation and not
  // through parse_tagged.
  VELTO_TRY_UNPACK((fixed_array(r, citation_list, parse_inline_list)), citations, content);
  return Cite{std::move(citations), std::move(content)};
}
[[gnu::noinline]] Result<Inline> code_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, read_text)), attr, text);
  return Code{std::move(attr), std::move(text)};
}
[[gnu::noinline]] Result<Inline> math_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_math_type, read_text)), math_type, text);
  return Math{math_type, std::move(text)};
}
[[gnu::noinline]] Result<Inline> raw_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, read_text, read_text)), format, text);
  return RawInline{Format{std::move(format)}, std::move(text)};
}
[[gnu::noinline]] Result<Inline> link_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_inline_list, parse_target)), attr, content,
                   target);
  return Link{std::move(attr), std::move(content), std::move(target)};
}
[[gnu::noinline]] Result<Inline> image_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_inline_list, parse_target)), attr, content,
                   target);
  return Image{std::move(attr), std::move(content), std::move(target)};
}
[[gnu::noinline]] Result<Inline> note_inline(Reader& r) {
  // Here the inline side calls back into the block side, so blocks and inlines can alternate down
  // the nesting.
  VELTO_TRY_ASSIGN(Blocks c, parse_block_list(r));
  return Note{std::move(c)};
}
[[gnu::noinline]] Result<Inline> span_inline(Reader& r) {
  VELTO_TRY_UNPACK((fixed_array(r, parse_attr, parse_inline_list)), attr, content);
  return Span{std::move(attr), std::move(content)};
}

// Space, SoftBreak and LineBreak are left to parse_inline, as they carry no content.
constexpr Constructor<Inline> kInlines[] = {
    {"Emph", wrapped<&Inline::Emph>},
    {"Underline", wrapped<&Inline::Underline>},
    {"Strong", wrapped<&Inline::Strong>},
    {"Strikeout", wrapped<&Inline::Strikeout>},
    {"Superscript", wrapped<&Inline::Superscript>},
    {"Subscript", wrapped<&Inline::Subscript>},
    {"SmallCaps", wrapped<&Inline::SmallCaps>},
    {"Str", str_inline},
    {"Quoted", quoted_inline},
    {"Cite", cite_inline},
    {"Code", code_inline},
    {"Math", math_inline},
    {"RawInline", raw_inline},
    {"Link", link_inline},
    {"Image", image_inline},
    {"Note", note_inline},
    {"Span", span_inline}};

// N is deduced from the table, so a new row needs no other change here. A null result means an
// unknown tag, and callers must test it before the call.
template <class T, std::size_t N>
Decoder<T> find(const Constructor<T> (&table)[N], const Text& tag) {
  for (const Constructor<T>& c : table)
    if (c.name == tag) return c.decode;
  return nullptr;
}

}  // namespace

Result<Block> parse_block(Reader& r, const Text& tag, bool present) {
  // Kept ahead of the table lookup because content may be absent here, which require_present below
  // refuses.
  if (std::string_view(tag) == "HorizontalRule") {
    VELTO_TRY(r.unit_content(present));
    return HorizontalRule{};
  }
  // Every other constructor needs content; an unknown tag fails first.
  Decoder<Block> decode = find(kBlocks, tag);
  if (!decode) return r.fail(tag);
  VELTO_TRY(r.require_present(present));
  return decode(r);
}

Result<Inline> parse_inline(Reader& r, const Text& tag, bool present) {
  const std::string_view name = tag;
  if (name == "Space" || name == "SoftBreak" || name == "LineBreak") {
    // Has to run before the value is returned: it consumes a `null` content, which the object's
    // separator check would otherwise meet and reject.
    VELTO_TRY(r.unit_content(present));
    if (name == "Space") return Space{};
    if (name == "SoftBreak") return SoftBreak{};
    return LineBreak{};
  }
  Decoder<Inline> decode = find(kInlines, tag);
  if (!decode) return r.fail(tag);
  VELTO_TRY(r.require_present(present));
  return decode(r);
}

}  // namespace velto_ast::codec::de
