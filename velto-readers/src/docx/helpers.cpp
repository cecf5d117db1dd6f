#include "velto-readers/src/docx/helpers.hpp"

#include <array>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::docx::helpers {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;

std::string_view local_name(std::string_view qualified) {
  std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

namespace {

std::string_view trim_unicode(std::string_view s) {
  while (!s.empty()) {
    auto d = unicode::decode(s, 0);
    if (!unicode::is_white_space(d.code_point)) break;
    s.remove_prefix(d.length);
  }
  while (!s.empty()) {
    auto d = unicode::decode_before(s, s.size());
    if (!unicode::is_white_space(d.code_point)) break;
    s.remove_suffix(d.length);
  }
  return s;
}

std::optional<std::string_view> child_val(const Element* e, std::string_view local) {
  if (e == nullptr) return std::nullopt;
  const Element* c = e->child(local);
  if (c == nullptr) return std::nullopt;
  return c->attr("val");
}

Toggle truth(const Element& e) {
  auto val = e.attr("val");
  if (!val) return Toggle::On;
  if (*val == "0" || *val == "off" || *val == "none" || *val == "false") return Toggle::Off;
  return Toggle::On;
}

}  // namespace

std::optional<std::int32_t> parse_int(std::string_view text) {
  text = trim_unicode(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string lower_name(std::string_view name) { return unicode::to_lower(trim_unicode(name)); }

RunToggles read_toggles(const Element& rpr) {
  RunToggles t;
  for (const Element& c : rpr.elements()) {
    std::string_view local = local_name(c.name);
    if (local == "b") {
      t.bold = truth(c);
    } else if (local == "i") {
      t.italic = truth(c);
    } else if (local == "u") {
      t.underline = truth(c);
    } else if (local == "strike" || local == "dstrike") {
      t.strike = truth(c);
    } else if (local == "smallCaps") {
      t.small_caps = truth(c);
    } else if (local == "highlight") {
      t.highlight = truth(c);
    } else if (local == "vertAlign") {
      auto val = c.attr("val");
      if (val == "superscript") {
        t.superscript = Toggle::On;
      } else if (val == "subscript") {
        t.subscript = Toggle::On;
      } else {
        t.superscript = Toggle::Off;
        t.subscript = Toggle::Off;
      }
    }
  }
  return t;
}

StyleDef read_style(const Element& style) {
  StyleDef def;
  if (auto name = child_val(&style, "name")) def.name = std::string(*name);
  if (auto based = child_val(&style, "basedOn")) def.based_on = std::string(*based);
  if (const Element* rpr = style.child("rPr")) def.toggles = read_toggles(*rpr);
  const Element* ppr = style.child("pPr");
  const Element* numpr = ppr ? ppr->child("numPr") : nullptr;
  if (auto v = child_val(numpr, "numId")) def.num_id = parse_int(*v);
  if (auto v = child_val(numpr, "ilvl")) def.ilvl = parse_int(*v);
  return def;
}

std::optional<std::int32_t> heading_level(std::string_view lower) {
  constexpr std::string_view prefix = "heading ";
  if (lower.size() < prefix.size() || lower.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto level = parse_int(lower.substr(prefix.size()));
  if (!level || *level < 1 || *level > 9) return std::nullopt;
  return level;
}

bool is_builtin_style(std::string_view lower) {
  static constexpr std::array<std::string_view, 19> kBuiltin = {
      "",           "normal",      "body text",   "first paragraph",    "compact",
      "title",      "subtitle",    "author",      "date",               "abstract",
      "block text", "block quote", "quote",       "intense quote",      "source code",
      "verbatim char", "hyperlink", "footnote text", "footnote reference"};
  if (heading_level(lower)) return true;
  for (std::string_view b : kBuiltin) {
    if (b == lower) return true;
  }
  return false;
}

std::string style_class(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == ' ') c = '-';
  }
  return out;
}

ast::Attr custom_style_attr(std::string_view name) {
  return ast::make_attr({}, {}, {{"custom-style", std::string(name)}});
}

LevelDef read_level(const Element& lvl) {
  LevelDef def;
  if (auto v = child_val(&lvl, "start")) def.start = parse_int(*v).value_or(1);
  std::string_view fmt = child_val(&lvl, "numFmt").value_or("decimal");
  using S = ast::ListNumberStyle;
  if (fmt == "bullet" || fmt == "none") {
    def.number_style = std::nullopt;
  } else if (fmt == "decimal" || fmt == "decimalZero") {
    def.number_style = S::Decimal;
  } else if (fmt == "lowerRoman") {
    def.number_style = S::LowerRoman;
  } else if (fmt == "upperRoman") {
    def.number_style = S::UpperRoman;
  } else if (fmt == "lowerLetter") {
    def.number_style = S::LowerAlpha;
  } else if (fmt == "upperLetter") {
    def.number_style = S::UpperAlpha;
  } else {
    def.number_style = S::DefaultStyle;
  }
  std::string_view text = trim_unicode(child_val(&lvl, "lvlText").value_or(""));
  using D = ast::ListNumberDelim;
  if (text.empty() || text.back() != ')') {
    def.delim = D::Period;
  } else if (text.front() == '(') {
    def.delim = D::TwoParens;
  } else {
    def.delim = D::OneParen;
  }
  return def;
}

void apply_level_overrides(const Element& num, LevelMap& levels) {
  for (const Element& o : num.elements()) {
    if (local_name(o.name) != "lvlOverride") continue;
    auto ilvl = o.attr("ilvl");
    auto level = ilvl ? parse_int(*ilvl) : std::nullopt;
    if (!level) continue;
    auto start = child_val(&o, "startOverride");
    auto value = start ? parse_int(*start) : std::nullopt;
    if (!value) continue;
    auto found = levels.find(*level);
    if (found != levels.end()) found->second.start = *value;
  }
}

Numbering read_numbering(const Element& root) {
  std::map<std::string, LevelMap, std::less<>> abstract;
  for (const Element& a : root.elements()) {
    if (local_name(a.name) != "abstractNum") continue;
    auto id = a.attr("abstractNumId");
    if (!id) continue;
    LevelMap levels;
    for (const Element& lvl : a.elements()) {
      if (local_name(lvl.name) != "lvl") continue;
      auto ilvl = lvl.attr("ilvl");
      std::int32_t n = ilvl ? parse_int(*ilvl).value_or(0) : 0;
      levels[n] = read_level(lvl);
    }
    abstract[std::string(*id)] = std::move(levels);
  }
  Numbering numbering;
  for (const Element& num : root.elements()) {
    if (local_name(num.name) != "num") continue;
    auto id_text = num.attr("numId");
    auto id = id_text ? parse_int(*id_text) : std::nullopt;
    if (!id) continue;
    auto ref = child_val(&num, "abstractNumId");
    if (!ref) continue;
    auto found = abstract.find(*ref);
    if (found == abstract.end()) continue;
    LevelMap levels = found->second;
    apply_level_overrides(num, levels);
    numbering[*id] = std::move(levels);
  }
  return numbering;
}

std::int32_t net_left_indent(const Element* ppr) {
  const Element* ind = ppr ? ppr->child("ind") : nullptr;
  if (ind == nullptr) return 0;
  std::int64_t base = 0;
  if (auto left = ind->attr("left")) {
    base = parse_int(*left).value_or(0);
  } else if (auto start = ind->attr("start")) {
    base = parse_int(*start).value_or(0);
  }
  if (auto hanging = ind->attr("hanging")) {
    if (auto h = parse_int(*hanging)) base -= *h;
  }
  if (base > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (base < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(base);
}

std::string normalize_part(std::string_view target, std::string_view base) {
  while (target.substr(0, 2) == "./") target.remove_prefix(2);
  // Several producers write targets as absolute package paths.
  if (!target.empty() && target.front() == '/') {
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    return std::string(target);
  }
  if (target.substr(0, 3) == "../") {
    while (target.substr(0, 3) == "../") target.remove_prefix(3);
    return std::string(target);
  }
  if (base.empty() || target.substr(0, 5) == "word/" || target.find(":/") != std::string_view::npos)
    return std::string(target);
  std::string out(base);
  out += target;
  return out;
}

void index_notes(const Element& root, std::string_view local,
                 std::map<std::string, Element, std::less<>>& notes) {
  for (const Element& note : root.elements()) {
    if (local_name(note.name) != local) continue;
    if (auto type = note.attr("type")) {
      if (*type == "separator" || *type == "continuationSeparator" || *type == "continuationNotice")
        continue;
    }
    auto id = note.attr("id");
    if (!id) continue;
    notes.insert_or_assign(std::string(*id), note);
  }
}

std::optional<char32_t> parse_sym_char(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace velto_readers::docx::helpers
