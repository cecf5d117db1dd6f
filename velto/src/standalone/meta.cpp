/*
 * Turns document metadata into template values, a JSON mirror and plain readings. The two
 * converters walk maps and lists recursively, keep booleans as they are and let the writer render
 * texts, inlines and blocks; the first failed rendering ends the walk with its error. write_json
 * then turns a mirror into text. The plain readings take a separate path through find and
 * plain_one that never calls the writer, so their result does not depend on the output format.
 */
#include "velto/src/standalone/meta.hpp"

#include "velto-ast/src/codec/ser.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-core/src/stack.hpp"

namespace velto::standalone {

namespace ast = velto_ast::ast;
using velto_core::fail;
using velto_core::Result;
using velto_core::Writer;
using velto_core::WriterOptions;
using velto_core::tmpl::Value;
using velto_core::tmpl::ValueList;
using velto_core::tmpl::ValueMap;

namespace {

// Inline and metadata nesting follow the input, so deep walks continue on
// fresh stack segments.
template <class F>
decltype(auto) deep(F&& f) {
  // The sizes are 128 KiB (128 << 10 = 131072 bytes) and 32 MiB. The callable's own result is
  // passed back, so a recursive call can be wrapped without changing how it is used.
  return velto_core::stack::maybe_grow(std::size_t{128} << 10, std::size_t{32} << 20,
                                       std::forward<F>(f));
}

// An empty text still gives one Str, not an empty run; plain_meta_inlines handles that case
// itself.
ast::Inlines one_str(std::string text) {
  ast::Inlines out;
  out.push_back(ast::Str{std::move(text)});
  return out;
}

// The inlines of a block value that is exactly one Plain or one Para.
const ast::Inlines* single_paragraph(const ast::MetaBlocks& blocks) {
  // The pointer returned below refers into `blocks` and is valid only as long as they are.
  if (blocks.content.size() != 1) return nullptr;
  const auto& only = blocks.content.front().variant();
  if (const auto* p = std::get_if<ast::Plain>(&only)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&only)) return &p->content;
  return nullptr;
}

// The plain text and plain inlines of a text-like value, else empty.
std::pair<std::string, ast::Inlines> plain_one(const ast::MetaValue& value) {
  if (const auto* s = std::get_if<ast::MetaString>(&value.variant())) return {s->text, one_str(s->text)};
  const ast::Inlines* inlines = nullptr;
  if (const auto* i = std::get_if<ast::MetaInlines>(&value.variant())) inlines = &i->content;
  if (const auto* b = std::get_if<ast::MetaBlocks>(&value.variant())) inlines = single_paragraph(*b);
  // Lists, maps, booleans and blocks that are not a single paragraph all end here with an empty
  // pair.
  if (!inlines) return {};
  return {ast::to_plain_text(*inlines), ast::to_plain_inlines(*inlines)};
}

const ast::MetaValue* find(const ast::Meta& meta, std::string_view key) {
  auto it = meta.find(std::string(key));
  return it == meta.end() ? nullptr : &it->second;
}

// Writes one value and recurses for members. A map of "a" to a list of true and "x" comes out as
// {"a":[true,"x"]}.
void write_json_to(const Json& value, std::string& out) {
  if (const auto* b = std::get_if<bool>(&value)) {
    out += *b ? "true" : "false";
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    velto_ast::codec::ser::write_string(out, *s);
  } else if (const auto* a = std::get_if<JsonArray>(&value)) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      deep([&] { write_json_to((*a)[i], out); });
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    // The last branch takes whatever is left to be an object; std::get would throw for another
    // kind, so a new kind of value needs its own branch above.
    for (const auto& [key, member] : std::get<JsonObject>(value)) {
      if (!first) out += ',';
      first = false;
      velto_ast::codec::ser::write_string(out, key);
      out += ':';
      deep([&] { write_json_to(member, out); });
    }
    out += '}';
  }
}

}  // namespace

std::string write_json(const Json& value) {
  std::string out;
  write_json_to(value, out);
  return out;
}

Result<Value> meta_to_value(const ast::MetaValue& value, const Writer& writer,
                            const WriterOptions& options, std::optional<std::string_view> suffix) {
  const auto& v = value.variant();
  if (const auto* map = std::get_if<ast::MetaMap>(&v)) {
    ValueMap out;
    for (const auto& [key, member] : map->entries) {
      // The same options and suffix apply at every depth.
      auto converted = deep([&] { return meta_to_value(member, writer, options, suffix); });
      if (!converted) return fail(std::move(converted.error()));
      out.emplace(key, std::move(*converted));
    }
    return Value(std::move(out));
  }
  if (const auto* list = std::get_if<ast::MetaList>(&v)) {
    ValueList out;
    for (const auto& item : list->items) {
      auto converted = deep([&] { return meta_to_value(item, writer, options, suffix); });
      if (!converted) return fail(std::move(converted.error()));
      out.push_back(std::move(*converted));
    }
    return Value(std::move(out));
  }
  // Kept as a boolean and not rendered, so a template can test it and the JSON shows true or
  // false.
  if (const auto* b = std::get_if<ast::MetaBool>(&v)) return Value(b->value);
  Result<std::string> text = std::string();
  if (const auto* s = std::get_if<ast::MetaString>(&v)) {
    text = writer.render_meta_inlines(one_str(s->text), options);
  } else if (const auto* i = std::get_if<ast::MetaInlines>(&v)) {
    text = writer.render_meta_inlines(i->content, options);
  } else {
    const auto& blocks = std::get<ast::MetaBlocks>(v);
    // An absent suffix and an empty one differ: with "" the blocks are rendered in full and
    // nothing is added. With "\n", a rendering of "Hi" becomes "Hi\n", while an empty one stays
    // empty.
    if (suffix) {
      text = writer.render_meta_blocks(blocks.content, options);
      if (text && !text->empty()) *text += *suffix;
    } else {
      const ast::Inlines* para = single_paragraph(blocks);
      // A lone paragraph is rendered as inlines, without paragraph markup. Other blocks give the
      // rendering of no inlines, which is not an error.
      text = writer.render_meta_inlines(para ? *para : ast::Inlines{}, options);
    }
  }
  if (!text) return fail(std::move(text.error()));
  return Value(std::move(*text));
}

// Each leaf is rendered once and used for both sides, so the two results have the same shape and
// differ only in the suffix after blocks. With "\n\n" and "\n", blocks rendered as "Hi" give
// "Hi\n\n" for the template and "Hi\n" for the JSON.
Result<std::pair<Value, Json>> meta_to_value_pair(const ast::MetaValue& value, const Writer& writer,
                                                  const WriterOptions& options,
                                                  std::string_view template_suffix,
                                                  std::string_view json_suffix) {
  const auto& v = value.variant();
  if (const auto* map = std::get_if<ast::MetaMap>(&v)) {
    ValueMap values;
    JsonObject json;
    for (const auto& [key, member] : map->entries) {
      auto converted = deep(
          [&] { return meta_to_value_pair(member, writer, options, template_suffix, json_suffix); });
      if (!converted) return fail(std::move(converted.error()));
      values.emplace(key, std::move(converted->first));
      json.emplace(key, std::move(converted->second));
    }
    return Result<std::pair<Value, Json>>(std::in_place, std::move(values), std::move(json));
  }
  if (const auto* list = std::get_if<ast::MetaList>(&v)) {
    ValueList values;
    JsonArray json;
    for (const auto& item : list->items) {
      auto converted = deep(
          [&] { return meta_to_value_pair(item, writer, options, template_suffix, json_suffix); });
      if (!converted) return fail(std::move(converted.error()));
      values.push_back(std::move(converted->first));
      json.push_back(std::move(converted->second));
    }
    return Result<std::pair<Value, Json>>(std::in_place, std::move(values), std::move(json));
  }
  if (const auto* b = std::get_if<ast::MetaBool>(&v)) return std::pair{Value(b->value), Json(b->value)};
  if (const auto* blocks = std::get_if<ast::MetaBlocks>(&v)) {
    auto text = writer.render_meta_blocks(blocks->content, options);
    if (!text) return fail(std::move(text.error()));
    // An empty rendering gets neither suffix, so it remains empty on both sides.
    if (text->empty()) return std::pair{Value(std::string()), Json(std::string())};
    // The JSON copy must be taken before the template suffix is appended to the same string.
    std::string json = *text + std::string(json_suffix);
    *text += template_suffix;
    return std::pair{Value(std::move(*text)), Json(std::move(json))};
  }
  const auto* s = std::get_if<ast::MetaString>(&v);
  // Only a string or inlines can be left at this point, so std::get finds its kind.
  auto text = s ? writer.render_meta_inlines(one_str(s->text), options)
                : writer.render_meta_inlines(std::get<ast::MetaInlines>(v).content, options);
  if (!text) return fail(std::move(text.error()));
  // Braced initializers run left to right, so the copy for the template is made before the text is
  // moved into the JSON.
  return std::pair{Value(*text), Json(std::move(*text))};
}

// Both names stand for one type, so the conversion is a plain copy.
Json value_to_json(const Value& value) { return value; }

std::string plain_meta(const ast::Meta& meta, std::string_view key) {
  const ast::MetaValue* value = find(meta, key);
  return value ? plain_one(*value).first : std::string();
}

ast::Inlines plain_meta_inlines(const ast::Meta& meta, std::string_view key) {
  const ast::MetaValue* value = find(meta, key);
  if (!value) return {};
  // An empty text gives no inlines here, unlike an author's reading.
  if (const auto* s = std::get_if<ast::MetaString>(&value->variant()); s && s->text.empty()) return {};
  return plain_one(*value).second;
}

std::vector<ast::Inlines> author_plain_inlines(const ast::Meta& meta) {
  std::vector<ast::Inlines> out;
  const ast::MetaValue* author = find(meta, "author");
  if (!author) return out;
  auto take = [&](const ast::MetaValue& one) {
    // The filter looks at the text, not the inlines, because an empty string still yields one Str.
    // An author given as a map or a nested list has no plain text and is left out.
    auto [text, inlines] = plain_one(one);
    if (!text.empty()) out.push_back(std::move(inlines));
  };
  if (const auto* list = std::get_if<ast::MetaList>(&author->variant())) {
    for (const auto& item : list->items) take(item);
  } else {
    take(*author);
  }
  return out;
}

}  // namespace velto::standalone
