/*
 * Turns the text of a data file into a Value, with `load` choosing the reader by the name of the
 * format. JSON is built from parser events on a stack of open containers, while YAML and XML are
 * first parsed into trees and then converted recursively. JSON objects, YAML maps and XML
 * attributes all go through `sort_entries`, so their entries end up in key order and not in
 * document order. JSON or YAML that does not parse gives None, whereas an unknown format name
 * gives an empty optional.
 */
#include "velto-readers/src/typst/code/data.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velto-readers/src/csv.hpp"
#include "velto-readers/src/xml/tree.hpp"
#include "velto-readers/src/yaml/yaml.hpp"

namespace velto_readers::typst::data {

namespace {

// Elements open at most this many levels, the root included.
constexpr std::size_t kXmlNesting = 64;

// Builds the value of a JSON document as it is parsed, and refuses to open
// an array or object past the nesting bound.
class JsonBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<Value> root;

  bool null() override { return put(Value::None{}); }
  bool boolean(bool v) override { return put(Value::Bool{v}); }
  bool number_integer(number_integer_t v) override { return put(Value::Int{Integer(v)}); }
  // The parser reports integers without a minus sign here, so this is the usual path for them.
  // 9223372036854775807 is the last that stays an Int; one more becomes a Number and may lose
  // digits.
  bool number_unsigned(number_unsigned_t v) override {
    if (v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return put(Value::Int{Integer(static_cast<std::int64_t>(v))});
    }
    return put(Value::Number{"", static_cast<double>(v)});
  }
  bool number_float(number_float_t v, const string_t&) override { return put(Value::Number{"", v}); }
  bool string(string_t& v) override { return put(Value::Str{std::move(v)}); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Value::Dict{}); }
  bool start_array(std::size_t) override { return open(Value::Array{}); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // The key waits in the frame of its own object until `put` receives the value. A nested object
  // opens a new frame, so its keys do not overwrite the outer one.
  bool key(string_t& k) override {
    frames_.back().key = std::move(k);
    return true;
  }

  // Returning false ends the parse, and `from_json` then gives None, whatever had been built so
  // far.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    Value value;  // an array or a dictionary
    std::string key;
  };
  std::vector<Frame> frames_;

  // Files a finished value into the innermost open container, or makes it the root when none is
  // open. The dictionary branch relies on `open` being called with nothing but an array or a
  // dictionary.
  bool put(Value v) {
    if (frames_.empty()) {
      root = std::move(v);
      return true;
    }
    Frame& top = frames_.back();
    if (auto* a = top.value.get_if<Value::Array>()) {
      a->items.push_back(std::move(v));
    } else {
      top.value.get_if<Value::Dict>()->entries.push_back(DictEntry{std::move(top.key), std::move(v)});
    }
    return true;
  }

  bool open(Value v) {
    // Counts the containers open at this moment, not the total. A refusal stops the whole parse
    // instead of dropping only the deep part.
    if (frames_.size() >= kMaxNesting) return false;
    frames_.push_back(Frame{std::move(v), {}});
    return true;
  }

  bool close() {
    // The container must be moved out and its frame popped before `put` runs, so that it is added
    // to its parent and not to itself.
    Value done = std::move(frames_.back().value);
    frames_.pop_back();
    if (auto* d = done.get_if<Value::Dict>()) {
      // A key given twice keeps its later value, as a JSON object does.
      sort_entries(*d);
      auto& entries = d->entries;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // The stable sort has put equal keys side by side in document order, so all but the last
        // of a run are skipped. Keys b:1, a:2, a:3 are sorted to a:2, a:3, b:1 and shrink to a:3,
        // b:1.
        if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
      }
      entries.resize(kept);
    }
    return put(std::move(done));
  }
};

// Only plain scalars are tried as numbers, so a quoted 12 remains a string. What is left after the
// tests must be a sequence, as `std::get` throws on anything else.
Value from_yaml(const yaml::Yaml& node) {
  if (const auto* plain = std::get_if<yaml::Yaml::Plain>(&node.value)) {
    if (auto number = yaml::canonicalize_number(plain->text)) return scalar(*number);
    return scalar(plain->text);
  }
  if (const auto* quoted = std::get_if<yaml::Yaml::Quoted>(&node.value)) return Value::Str{quoted->text};
  if (const auto* block = std::get_if<yaml::Yaml::Block>(&node.value)) return Value::Str{block->text};
  if (const auto* map = std::get_if<yaml::Yaml::Map>(&node.value)) {
    Value::Dict dict;
    for (const auto& [key, value] : map->entries) dict.entries.push_back(DictEntry{key, from_yaml(value)});
    sort_entries(dict);
    return dict;
  }
  Value::Array array;
  for (const auto& item : std::get<yaml::Yaml::Seq>(node.value).items) array.items.push_back(from_yaml(item));
  return array;
}

// Text becomes a string and an element a dictionary of tag, attrs and children. A `p` element with
// id "x" around the text "hi" gives tag "p", attrs with id "x", and children holding "hi". The
// recursion goes only as deep as the parsed tree.
Value from_xml(const xml::Node& node) {
  if (const auto* text = std::get_if<std::string>(&node)) return Value::Str{*text};
  const auto& element = std::get<xml::Element>(node);
  Value::Dict attrs;
  for (const auto& [name, value] : element.attributes) attrs.entries.push_back(DictEntry{name, Value::Str{value}});
  sort_entries(attrs);
  Value::Array children;
  for (const auto& child : element.children) children.items.push_back(from_xml(child));
  Value::Dict out;
  out.entries.push_back(DictEntry{"tag", Value::Str{element.name}});
  out.entries.push_back(DictEntry{"attrs", std::move(attrs)});
  out.entries.push_back(DictEntry{"children", std::move(children)});
  return out;
}

}  // namespace

// Stability matters: `close` relies on equal keys keeping their order to find the later value.
void sort_entries(Value::Dict& dict) {
  std::stable_sort(dict.entries.begin(), dict.entries.end(),
                   [](const DictEntry& a, const DictEntry& b) { return a.key < b.key; });
}

Value from_json(std::string_view text) {
  JsonBuilder builder;
  // Text after the end of the JSON value also counts as a failure. The resulting None looks the
  // same as a document that is just `null`.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder) || !builder.root) return Value::None{};
  return std::move(*builder.root);
}

std::optional<Value> load(std::string_view kind, std::string_view text) {
  if (kind == "read") return Value::Str{std::string(text)};
  if (kind == "json") return from_json(text);
  if (kind == "toml") return from_toml(text);
  if (kind == "yaml") {
    auto document = yaml::parse_document(text);
    if (!document) return Value::None{};
    return from_yaml(*document);
  }
  if (kind == "csv") {
    Value::Array records;
    // The result is an array of records, each an array of strings; fields that look like numbers
    // are not converted.
    for (auto& record : csv::parse_records(text, ',', true)) {
      Value::Array fields;
      for (auto& field : record) fields.items.push_back(Value::Str{std::move(field)});
      records.items.push_back(std::move(fields));
    }
    return records;
  }
  if (kind == "xml") {
    xml::Element root = xml::parse_tolerant(velto_core::as_bytes(text), kXmlNesting);
    Value::Array out;
    // The root only holds the top-level nodes: its element children become the array, and text
    // directly under it is left out.
    for (const auto& node : root.children) {
      if (std::holds_alternative<xml::Element>(node)) out.items.push_back(from_xml(node));
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace velto_readers::typst::data
