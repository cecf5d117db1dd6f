/*
 * Turns the JSON text of a colour theme into a Theme and looks up token styles in it.
 * Theme::from_json runs a SAX parse whose callbacks grow a json tree inside a DomBuilder and note
 * repeated keys; read_theme and read_style then walk the finished tree through Record. The tree is
 * read only after the parse has succeeded, and the first problem found ends the read with a
 * message naming its path. Record holds references into the builder, so the builder must outlive
 * the reading, while the Theme that comes out owns its strings.
 */
#include "velto-highlight/src/style.hpp"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto_highlight::style {
namespace {

using nlohmann::json;

// Builds the JSON value while noting every key repeated inside one object:
// the DOM alone keeps only the last of them, and a repeated field of a theme
// or style record must fail.
class DomBuilder : public nlohmann::json_sax<json> {
 public:
  json root;
  std::set<std::string> repeated;  // object path + "/" + key
  std::string error;

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& top = frames_.back();
    // This has to run before the member's value arrives, because slot() creates the member and
    // would make a first occurrence look repeated. A second "bold" in the Keyword style is noted
    // as "/text-styles/Keyword/bold".
    if (top.value->contains(k)) repeated.insert(top.path + "/" + k);
    top.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The text after the tag is copied into `error` because `what` only views the exception's own
    // buffer. Returning false stops the parse and makes sax_parse report failure.
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (what.starts_with('[')) {
      std::size_t close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    error = std::string(what);
    return false;
  }

 private:
  struct Frame {
    // Points into the tree under `root`. The pointer stays valid while the frame is open, since
    // slot() adds only to the innermost container and a parent array cannot grow, and so move its
    // elements, until this frame is popped.
    json* value;
    std::string path;
    std::string key;  // of the member being read, in an object
  };
  // The containers still open, outermost first; empty before the top value starts and again once
  // it has closed.
  std::vector<Frame> frames_;

  // Where the next value goes, and its path.
  std::pair<json*, std::string> slot() {
    if (frames_.empty()) return {&root, ""};
    Frame& top = frames_.back();
    if (top.value->is_object()) {
      json& member = (*top.value)[top.key];
      member = json();  // a repeated key keeps the later value
      return {&member, top.path + "/" + top.key};
    }
    // The size before the push is the index of the new element, so the path must be built first:
    // the first element of "/a" gets "/a/0".
    std::string path = top.path + "/" + std::to_string(top.value->size());
    top.value->push_back(json());
    return {&top.value->back(), std::move(path)};
  }

  bool put(json v) {
    *slot().first = std::move(v);
    return true;
  }

  // Stores the empty container in the tree first and then opens a frame on that stored value, so
  // that the members that follow are written in place and close() has nothing to copy back.
  bool open(json v) {
    auto [where, path] = slot();
    *where = std::move(v);
    frames_.push_back({where, std::move(path), {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }
};

// The top value has the empty path, which would leave a message ending in a bare "at ".
std::string where(const std::string& path) { return path.empty() ? "the theme" : path; }

// Reads one record, an object with named fields or an array of them in field
// order, into `fields`; `names` are the record's keys in field order.
struct Record {
  const DomBuilder& dom;
  const json& value;
  std::string path;
  std::vector<std::string_view> names;

  // Must pass before field() is used: for an array it proves that every index into `names` is also
  // a valid index into `value`. A wrong length is refused whether the array is too short or too
  // long.
  std::optional<std::string> check() const {
    if (value.is_array()) {
      if (value.size() != names.size()) {
        return "invalid length " + std::to_string(value.size()) + " at " + where(path) +
               ", expected " + std::to_string(names.size()) + " values";
      }
      return std::nullopt;
    }
    if (!value.is_object()) {
      return "invalid type: " + std::string(value.type_name()) + " at " + where(path) +
             ", expected an object or an array";
    }
    // Looks up the record's own names alone, so a repeated key that is no field of the record is
    // let through, and the tree holds its later value.
    for (std::string_view name : names) {
      if (dom.repeated.contains(path + "/" + std::string(name))) {
        return "duplicate field \"" + std::string(name) + "\" at " + where(path);
      }
    }
    return std::nullopt;
  }

  // The field's value, or nullptr when an object lacks it.
  const json* field(std::size_t index) const {
    // Indexing a const json array is not bounds checked; the length test in check() is what keeps
    // this in range.
    if (value.is_array()) return &value[index];
    auto it = value.find(std::string(names[index]));
    return it == value.end() ? nullptr : &*it;
  }

  std::string field_path(std::size_t index) const {
    // Must spell paths the way DomBuilder::slot() does, because the path given to a nested record
    // is later used to search `repeated`. For a theme written as an array, the third field of the
    // Keyword style is "/4/Keyword/2".
    return path + "/" + (value.is_array() ? std::to_string(index) : std::string(names[index]));
  }

  std::string invalid(std::size_t index, const json& v, std::string_view expected) const {
    return "invalid type: " + std::string(v.type_name()) + " at " + field_path(index) +
           ", expected " + std::string(expected);
  }

  std::string missing(std::size_t index) const {
    return "missing field \"" + std::string(names[index]) + "\" at " + where(path);
  }

  // An object that lacks the colour and an explicit null both give an empty optional. In an array
  // the null has to be written, since check() wants the full length.
  std::expected<std::optional<std::string>, std::string> color(std::size_t index) const {
    const json* v = field(index);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) return std::unexpected(invalid(index, *v, "a string or null"));
    return v->get<std::string>();
  }

  // Unlike a colour, a flag has no default here: leaving it out of an object is an error.
  std::expected<bool, std::string> flag(std::size_t index) const {
    const json* v = field(index);
    if (!v) return std::unexpected(missing(index));
    if (!v->is_boolean()) return std::unexpected(invalid(index, *v, "a boolean"));
    return v->get<bool>();
  }
};

std::expected<TokenStyle, std::string> read_style(const DomBuilder& dom, const json& value,
                                                  std::string path) {
  // The indexes passed to color() and flag() below are positions in this list, and they are also
  // the array order of a style, so reordering the names changes the accepted input.
  Record r{dom, value, std::move(path),
           {"text-color", "background-color", "bold", "italic", "underline"}};
  if (auto problem = r.check()) return std::unexpected(*problem);
  TokenStyle style;
  auto text = r.color(0);
  // Tests the expected, not the optional inside it: a colour that is absent passes, and just a
  // value of the wrong type stops here.
  if (!text) return std::unexpected(text.error());
  auto background = r.color(1);
  if (!background) return std::unexpected(background.error());
  auto bold = r.flag(2);
  if (!bold) return std::unexpected(bold.error());
  auto italic = r.flag(3);
  if (!italic) return std::unexpected(italic.error());
  auto underline = r.flag(4);
  if (!underline) return std::unexpected(underline.error());
  return TokenStyle{*text, *background, *bold, *italic, *underline};
}

std::expected<Theme, std::string> read_theme(const DomBuilder& dom) {
  Record r{dom,
           dom.root,
           "",
           {"text-color", "background-color", "line-number-color", "line-number-background-color",
            "text-styles"}};
  if (auto problem = r.check()) return std::unexpected(*problem);
  Theme theme;
  // Must stay in the order of the first four names above, as index i picks both the field that is
  // read and the member that is filled.
  std::optional<std::string>* colors[] = {&theme.text_color, &theme.background_color,
                                          &theme.line_number_color,
                                          &theme.line_number_background_color};
  for (std::size_t i = 0; i < 4; ++i) {
    auto c = r.color(i);
    if (!c) return std::unexpected(c.error());
    *colors[i] = std::move(*c);
  }
  const json* styles = r.field(4);
  if (!styles) return std::unexpected(r.missing(4));
  if (!styles->is_object()) return std::unexpected(r.invalid(4, *styles, "an object"));
  std::string styles_path = r.field_path(4);
  // The map of styles is always an object, even when the theme itself is an array. The json object
  // keeps its keys sorted, so with several bad styles the one whose key sorts first is reported,
  // not the one written first.
  for (const auto& [kind, value] : styles->items()) {
    auto style = read_style(dom, value, styles_path + "/" + kind);
    if (!style) return std::unexpected(style.error());
    theme.text_styles.insert_or_assign(kind, std::move(*style));
  }
  return theme;
}

}  // namespace

std::string Error::display() const { return "invalid theme: " + message; }

std::expected<Theme, Error> Theme::from_json(std::string_view text) {
  DomBuilder dom;
  // By default sax_parse also demands the end of input after the value, so trailing text is a
  // parse error too. The fixed message covers a failure that left no text in `error`.
  if (!json::sax_parse(text.begin(), text.end(), &dom)) {
    return std::unexpected(Error{dom.error.empty() ? "malformed JSON" : dom.error});
  }
  auto theme = read_theme(dom);
  if (!theme) return std::unexpected(Error{std::move(theme.error())});
  return std::move(*theme);
}

std::optional<TokenStyle> Theme::style_for(token::TokenKind kind) const {
  // The map has the plain string ordering, which cannot search by string_view, hence the temporary
  // string.
  auto it = text_styles.find(std::string(token::kind_name(kind)));
  if (it == text_styles.end()) return std::nullopt;
  return it->second;
}

}  // namespace velto_highlight::style
