#include "velto-readers/src/latex/tables.hpp"

#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex::tables {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A factor of digits with an optional fraction, times 100, as a percentage
// worked out on the digits (no rounding); none for any other factor.
std::optional<std::string> percentage(std::string_view factor) {
  if (factor.empty() || !is_digit(factor[0])) return std::nullopt;
  std::size_t dot = factor.find('.');
  std::string_view whole = factor.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : factor.substr(dot + 1);
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  for (char c : whole) {
    if (!is_digit(c)) return std::nullopt;
  }
  for (char c : fraction) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::string digits = std::string(whole) + std::string(fraction);
  std::size_t split = whole.size() + 2;
  if (digits.size() < split) digits.append(split - digits.size(), '0');
  std::string head = digits.substr(0, split);
  std::string tail = digits.substr(split);
  std::size_t lead = head.find_first_not_of('0');
  head = lead == std::string::npos ? "0" : head.substr(lead);
  while (!tail.empty() && tail.back() == '0') tail.pop_back();
  return tail.empty() ? head + "%" : head + "." + tail + "%";
}

}  // namespace

std::vector<std::u32string> split_top_level(std::u32string_view text, char32_t separator) {
  std::vector<std::u32string> pieces(1);
  std::size_t depth = 0;
  for (char32_t c : text) {
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (c == separator && depth == 0) {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
  return pieces;
}

KeyValues parse_key_values(std::string_view options) {
  KeyValues out;
  for (const std::u32string& piece : split_top_level(decode_utf8(options), U',')) {
    std::string item = support::trim(encode_utf8(piece));
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      out.emplace_back(std::move(item), "");
    } else {
      out.emplace_back(support::trim(std::string_view(item).substr(0, eq)),
                       support::trim(std::string_view(item).substr(eq + 1)));
    }
  }
  return out;
}

KeyValues image_attributes(std::string_view options) {
  KeyValues out;
  for (auto& [key, value] : parse_key_values(options)) {
    if (key != "width" && key != "height") continue;
    std::string v = support::trim(value);
    for (std::string_view unit : {"\\textwidth", "\\linewidth", "\\textheight"}) {
      if (!ends_with(v, unit)) continue;
      std::string factor = support::trim(std::string_view(v).substr(0, v.size() - unit.size()));
      if (auto pct = percentage(factor)) v = *pct;
      break;
    }
    out.emplace_back(key, std::move(v));
  }
  return out;
}

ast::Inlines parse_cell_inlines(Parser& parser, Slice text) {
  return parser.parse_text_inlines(std::move(text));
}

}  // namespace velto_readers::latex::tables
