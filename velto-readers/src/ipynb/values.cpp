/*
 * Turns the JSON values of a notebook into texts, integers, metadata nodes and bytes. The
 * functions hold no state: each tests the kind of its value before reading it, and a kind it has
 * no use for gives an empty result or a fallback. Floats take two ways: meta_value writes integral
 * ones out in full digits through float_text, while json_write, and attribute_value through it,
 * use the general decimal form for them all.
 */
#include "velto-readers/src/ipynb/values.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "velto-core/src/media.hpp"
#include "velto-readers/src/numeric.hpp"

namespace velto_readers::ipynb {

namespace ast = velto_ast::ast;

namespace {

// An integral float as digits alone: its shortest round-trip digits, then
// as many zeros as the exponent asks (1e23 gives a 1 and 23 zeros).
std::string integral_digits(double x) {
  // `x` must be finite, integral and not zero, as float_text ensures; its exponent is then zero or
  // more, which the padding below relies on.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e = sci.find('e');
  int exponent = 0;
  // from_chars accepts no leading plus sign, so one after the "e" is stepped over. For 1500 the
  // text is 1.5e+03: digits 15, exponent 3, padded to four digits as 1500.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  std::string out;
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c == '-') {
      out += c;
    } else if (c != '.') {
      digits += c;
    }
  }
  // An integral value has at most exponent + 1 significant digits.
  digits.resize(static_cast<std::size_t>(exponent) + 1, '0');
  return out + digits;
}

std::string float_text(double x) {
  // Negative zero compares equal to zero, so it loses its sign here.
  if (x == 0) return "0";
  // An infinity equals its own truncation, so without the isfinite test it would reach
  // integral_digits with no exponent to read.
  if (std::isfinite(x) && std::trunc(x) == x) return integral_digits(x);
  return numeric::general_decimal(x);
}

}  // namespace

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  // The pointer leads into `value` itself, so it is good only while that object lives unchanged.
  return it == value.end() ? nullptr : &*it;
}

std::string text_of(const Json* value) {
  if (!value) return {};
  if (value->is_string()) return value->get_ref<const std::string&>();
  std::string out;
  if (value->is_array()) {
    for (const Json& e : *value) {
      // Entries of another kind are skipped and no separator is added, so ["a", 1, "b"] gives
      // "ab".
      if (e.is_string()) out += e.get_ref<const std::string&>();
    }
  }
  return out;
}

std::optional<std::int64_t> integer_value(const Json* value) {
  if (!value) return std::nullopt;
  // The unsigned kind comes first because is_number_integer holds for it too, and reading a value
  // above the signed maximum as signed would make it negative.
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// The nesting is bounded by the parser (128 levels), so this recursion is too.
// Numbers are one word of inlines, strings a string, so a notebook writer
// can tell them apart again.
ast::MetaValue meta_value(const Json& value) {
  auto number = [](std::string text) { return ast::MetaInlines{ast::Inlines{ast::Str{std::move(text)}}}; };
  switch (value.type()) {
    case Json::value_t::boolean:
      return ast::MetaBool{value.get<bool>()};
    case Json::value_t::number_unsigned:
      return number(std::to_string(value.get<std::uint64_t>()));
    case Json::value_t::number_integer:
      return number(std::to_string(value.get<std::int64_t>()));
    case Json::value_t::number_float:
      return number(float_text(value.get<double>()));
    case Json::value_t::string:
      return ast::MetaString{value.get<std::string>()};
    case Json::value_t::array: {
      ast::MetaList list;
      for (const Json& e : value) list.items.push_back(meta_value(e));
      return list;
    }
    case Json::value_t::object: {
      ast::MetaMap map;
      for (const auto& [key, v] : value.items()) map.entries.emplace(key, meta_value(v));
      return map;
    }
    // A JSON null ends up here and becomes an empty string.
    default:
      return ast::MetaString{};
  }
}

std::string attribute_value(const Json& value) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    // True for the empty string as well. "007" comes back quoted, while "-1" and "1.5" hold other
    // characters and stay bare. What gets quoted contains no quote or backslash, so it needs no
    // escaping.
    bool digits = s.find_first_not_of("0123456789") == std::string::npos;
    if (s.empty() || digits || s == "true" || s == "false") return "\"" + s + "\"";
    return s;
  }
  std::string out;
  json_write(value, out);
  return out;
}

void json_write(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case Json::value_t::number_float:
      out += numeric::general_decimal(value.get<double>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& e : value) {
        if (!first) out += ',';
        first = false;
        json_write(e, out);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, v] : value.items()) {
        if (!first) out += ',';
        first = false;
        // Dumping the key as a JSON string adds its quotes and escapes; the replace handler
        // substitutes invalid UTF-8 where the default one would throw.
        out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        json_write(v, out);
      }
      out += '}';
      return;
    }
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

velto_core::Bytes decode_payload(std::string_view mime, const Json& value) {
  std::string text = text_of(&value);
  if (mime != "image/svg+xml") {
    // A payload split over an array of strings has been joined by now, so it is decoded as one
    // text.
    if (auto bytes = velto_core::media::base64::decode(text)) return *bytes;
  }
  return velto_core::Bytes(text.begin(), text.end());
}

}  // namespace velto_readers::ipynb
