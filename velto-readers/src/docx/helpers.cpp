/*
 * Turns WordprocessingML attributes and small child elements into numbers, strings, plain structs
 * and AST attributes. The functions keep no state between calls, and values that cannot be read
 * come back as an empty optional or a default instead of an error. Styles must be read before
 * numbering, because read_numbering follows numbering-style links through the num_id that
 * read_style stored. Field instructions take a longer path: they are split into tokens first, and
 * the link target is then picked from those.
 */
#include "velto-readers/src/docx/helpers.hpp"

#include <array>
#include <charconv>
#include <system_error>
#include <vector>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/media.hpp"

namespace velto_readers::docx::helpers {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;

// Lets the loops below match elements whatever prefix a document uses: "w:lvl" and "lvl" both give
// "lvl".
std::string_view local_name(std::string_view qualified) {
  std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Steps by whole code points from each end, so multi-byte white space is never cut in half. The
// result is a view into the caller's text and must not outlive it.
std::string_view trim_white(std::string_view s) {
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

namespace {

std::string_view trim_unicode(std::string_view s) { return trim_white(s); }

// A null element, a missing child and a missing "val" all give nothing, so callers can chain
// lookups without testing each step.
std::optional<std::string_view> child_val(const Element* e, std::string_view local) {
  if (e == nullptr) return std::nullopt;
  const Element* c = e->child(local);
  if (c == nullptr) return std::nullopt;
  return c->attr("val");
}

// The element's mere presence means on. "none" is among the off values because underline and
// highlight carry a kind, not a boolean: "single" or "yellow" counts as on.
Toggle truth(const Element& e) {
  auto val = e.attr("val");
  if (!val) return Toggle::On;
  if (*val == "0" || *val == "off" || *val == "none" || *val == "false") return Toggle::Off;
  return Toggle::On;
}

}  // namespace

// After the sign every character must be a digit, so "12pt" and "1.5" give nothing instead of a
// partial number.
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
    // The bound is 2^31, one above the largest positive result, so that -2147483648 still gets
    // through; a positive 2147483648 is dropped once the sign is known. Testing at each digit also
    // keeps a long digit string from overflowing the 64-bit value.
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string lower_name(std::string_view name) { return unicode::to_lower(trim_unicode(name)); }

// Properties that do not occur stay Unset, which keeps "not mentioned" apart from "switched off".
// When a property is repeated the later element wins, and strike and dstrike write the same field.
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
        // Any other value, "baseline" or none at all included, switches both off explicitly
        // instead of leaving them Unset.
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
  // May be null when there is no pPr or numPr; child_val accepts that, and num_id and ilvl then
  // stay empty.
  const Element* numpr = ppr ? ppr->child("numPr") : nullptr;
  if (auto v = child_val(numpr, "numId")) def.num_id = parse_int(*v);
  if (auto v = child_val(numpr, "ilvl")) def.ilvl = parse_int(*v);
  return def;
}

// Expects a name already lower-cased, as lower_name returns it. "heading 3" gives 3; "heading 10"
// and "heading one" give nothing.
std::optional<std::int32_t> heading_level(std::string_view lower) {
  constexpr std::string_view prefix = "heading ";
  if (lower.size() < prefix.size() || lower.substr(0, prefix.size()) != prefix) return std::nullopt;
  auto level = parse_int(lower.substr(prefix.size()));
  if (!level || *level < 1 || *level > 9) return std::nullopt;
  return level;
}

// Compares whole lower-cased names, and the empty name counts as built-in too.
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

// Replaces spaces only and keeps the case: "Block Text" becomes "Block-Text".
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

// A missing numFmt counts as decimal, and a format not listed here becomes DefaultStyle, so the
// level is still numbered. Only "bullet" and "none" leave number_style empty, which marks the
// level as a bullet.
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
  // Depends on number_style having been settled above: a marker text makes a task item or a blank
  // bullet only on levels without a number style.
  if (!def.number_style) {
    if (text == "\u2610") def.task = false;
    else if (text == "\u2612") def.task = true;
    def.blank = text.empty();
  }
  using D = ast::ListNumberDelim;
  // The marker text decides the delimiter: "%1." gives Period, "%1)" gives OneParen and "(%1)"
  // gives TwoParens. The empty test has to come first, since back() on an empty view is undefined.
  if (text.empty() || text.back() != ')') {
    def.delim = D::Period;
  } else if (text.front() == '(') {
    def.delim = D::TwoParens;
  } else {
    def.delim = D::OneParen;
  }
  return def;
}

// Changes only the start number of levels that already exist. An override without a readable level
// or startOverride is passed over, and one for an absent level adds nothing.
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

// Works in three passes: the abstract definitions, then which abstract each number names, then the
// levels of each number. The second pass must finish before the third, because a style link can
// lead to a number that stands later in the part.
Numbering read_numbering(const Element& root, const std::map<std::string, StyleDef, std::less<>>& styles) {
  std::map<std::string, LevelMap, std::less<>> abstract;
  // Abstract numberings that only name a numbering style, by the style.
  std::map<std::string, std::string, std::less<>> style_links;
  for (const Element& a : root.elements()) {
    if (local_name(a.name) != "abstractNum") continue;
    auto id = a.attr("abstractNumId");
    if (!id) continue;
    LevelMap levels;
    for (const Element& lvl : a.elements()) {
      if (local_name(lvl.name) != "lvl") continue;
      auto ilvl = lvl.attr("ilvl");
      // A level without a readable "ilvl" is filed as level 0, and a later level with the same
      // index replaces the earlier one.
      std::int32_t n = ilvl ? parse_int(*ilvl).value_or(0) : 0;
      levels[n] = read_level(lvl);
    }
    // A link counts only for a definition without levels of its own. This has to be tested before
    // the next statement moves the levels away.
    if (auto link = child_val(&a, "numStyleLink"); link && levels.empty()) style_links[std::string(*id)] = *link;
    abstract[std::string(*id)] = std::move(levels);
  }
  std::map<std::int32_t, std::string> abstract_of;
  for (const Element& num : root.elements()) {
    if (local_name(num.name) != "num") continue;
    auto id_text = num.attr("numId");
    auto id = id_text ? parse_int(*id_text) : std::nullopt;
    auto ref = child_val(&num, "abstractNumId");
    if (id && ref) abstract_of[*id] = *ref;
  }
  // A numbering style's levels are those of the abstract numbering its
  // own numbering names (one step: a link to a link names nothing).
  auto levels_of = [&](std::string_view ref) -> const LevelMap* {
    // Null only when no abstract definition has this id. Example: abstract "3" links a style whose
    // num_id is 7, and number 7 names abstract "5", so a number naming "3" gets the levels of "5".
    // If a step of that chain is missing, the definition's own levels are used.
    auto found = abstract.find(ref);
    if (found == abstract.end()) return nullptr;
    auto link = style_links.find(ref);
    if (link == style_links.end()) return &found->second;
    auto style = styles.find(link->second);
    if (style == styles.end() || !style->second.num_id) return &found->second;
    auto target = abstract_of.find(*style->second.num_id);
    if (target == abstract_of.end() || style_links.contains(target->second)) return &found->second;
    auto linked = abstract.find(target->second);
    return linked != abstract.end() ? &linked->second : &found->second;
  };
  Numbering numbering;
  for (const Element& num : root.elements()) {
    if (local_name(num.name) != "num") continue;
    auto id_text = num.attr("numId");
    auto id = id_text ? parse_int(*id_text) : std::nullopt;
    if (!id) continue;
    auto ref = child_val(&num, "abstractNumId");
    if (!ref) continue;
    const LevelMap* found = levels_of(*ref);
    if (found == nullptr) continue;
    // A copy, because several numbers may share one abstract definition and the overrides belong
    // to this number alone.
    LevelMap levels = *found;
    apply_level_overrides(num, levels);
    numbering[*id] = std::move(levels);
  }
  return numbering;
}

// The left indent minus the hanging indent, so 720 with a hanging 360 gives 360; the result can be
// negative. "start" is looked at only when there is no "left" attribute, even if "left" is
// unreadable and counts as 0.
std::int32_t net_left_indent(const Element* ppr) {
  const Element* ind = ppr ? ppr->child("ind") : nullptr;
  if (ind == nullptr) return 0;
  // 64 bits wide because the difference of two 32-bit values can leave the 32-bit range; the
  // result is clamped at the end.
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
    // The base is not applied here: "/word/media/a.png" becomes "word/media/a.png".
    return std::string(target);
  }
  if (target.substr(0, 3) == "../") {
    while (target.substr(0, 3) == "../") target.remove_prefix(3);
    return std::string(target);
  }
  // A target already under "word/", or holding ":/" as a URL does, is kept whole. Otherwise the
  // two are joined with nothing between, so `base` must end in "/": "word/" and "media/a.png" give
  // "word/media/a.png".
  if (base.empty() || target.substr(0, 5) == "word/" || target.find(":/") != std::string_view::npos)
    return std::string(target);
  std::string out(base);
  out += target;
  return out;
}

// Leaves out the separator entries, which are the rules and notices drawn around notes, not notes
// that text refers to. Entries without an id are skipped, and of two with the same id the later
// one wins.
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
    // Checked at each digit so that a long code cannot wrap the 64-bit value around into the valid
    // range.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // Surrogates are code points but not characters, so they are refused like values past U+10FFFF.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

namespace {

// `upper` must already be in capitals; only ASCII letters of the token are folded.
bool upper_equals(std::string_view token, std::string_view upper) {
  if (token.size() != upper.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The tokens of a field instruction: white space separates, double quotes
// make a token of their own with \" and \\ escapes.
std::vector<std::string> field_tokens(std::string_view s) {
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  while (pos < s.size()) {
    auto d = unicode::decode(s, pos);
    // Advances by at least one byte even if decoding reports a length of zero, so the loop always
    // ends.
    std::size_t len = d.length == 0 ? 1 : d.length;
    if (unicode::is_white_space(d.code_point)) {
      pos += len;
      continue;
    }
    std::string token;
    // Quotes keep white space inside one token, and an empty pair still yields an empty token. A
    // backslash before any other character is kept, and an unclosed quote runs to the end of the
    // text.
    if (s[pos] == '"') {
      ++pos;
      while (pos < s.size() && s[pos] != '"') {
        if (s[pos] == '\\' && pos + 1 < s.size() && (s[pos + 1] == '"' || s[pos + 1] == '\\')) {
          token += s[pos + 1];
          pos += 2;
          continue;
        }
        token += s[pos];
        ++pos;
      }
      if (pos < s.size()) ++pos;  // the closing quote
    } else {
      // A quote also ends a bare token, so a keyword directly followed by a quoted argument splits
      // into two tokens.
      while (pos < s.size() && s[pos] != '"') {
        auto c = unicode::decode(s, pos);
        std::size_t clen = c.length == 0 ? 1 : c.length;
        if (unicode::is_white_space(c.code_point)) break;
        token.append(s.substr(pos, clen));
        pos += clen;
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Tokens that start with a backslash are switches; the rest can be a target or bookmark name.
bool is_candidate(const std::string& token) { return token.empty() || token.front() != '\\'; }

std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars accepts a minus sign itself, so without this test "+-5" would be read as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars takes "-" but no digits-free forms; "+" was handled above.
  return value;
}

}  // namespace

// The first token is the keyword, in any case. HYPERLINK "a.html" \l "s2" gives "a.html#s2", and
// with the \l part alone it gives "#s2".
std::optional<std::string> field_link_target(std::string_view instruction) {
  std::vector<std::string> tokens = field_tokens(instruction);
  if (tokens.empty()) return std::nullopt;
  const std::string& keyword = tokens.front();
  if (upper_equals(keyword, "HYPERLINK")) {
    std::optional<std::string> url;
    std::optional<std::string> anchor;
    std::size_t i = 1;
    while (i < tokens.size()) {
      const std::string& t = tokens[i];
      if (is_candidate(t)) {
        if (!url) url = t;
        ++i;
      } else if (t.size() == 2) {
        char sw = t[1];
        if (sw == 'l') {
          if (i + 1 < tokens.size()) {
            anchor = tokens[i + 1];
          } else {
            // A final \l without a value also discards the anchor of an earlier \l.
            anchor.reset();
          }
          i += 2;
        } else if (sw == 'o' || sw == 't') {
          // Skips the switch together with its argument; otherwise the text after \o or \t could
          // be taken for the target.
          i += 2;
        } else {
          ++i;
        }
      } else {
        ++i;
      }
    }
    std::string target = url.value_or("");
    if (anchor) {
      target += '#';
      target += *anchor;
    }
    if (target.empty()) return std::nullopt;
    return target;
  }
  if (upper_equals(keyword, "PAGEREF") || upper_equals(keyword, "REF")) {
    bool link = false;
    // Looks through all tokens first, since \h may stand before or after the bookmark name. REF
    // intro \h gives "#intro"; without \h the field is not a link.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      if (t.size() == 2 && t[0] == '\\' && (t[1] == 'h' || t[1] == 'H')) link = true;
    }
    if (!link) return std::nullopt;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      if (is_candidate(tokens[i])) return "#" + tokens[i];
    }
  }
  return std::nullopt;
}

bool table_look_first_row(const Element& look) {
  if (auto val = look.attr("val")) {
    std::string_view v = trim_white(*val);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    std::uint32_t bits = 0;
    bool ok = !v.empty();
    for (char c : v) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        ok = false;
        break;
      }
      bits = bits * 16 + static_cast<std::uint32_t>(digit);
      // A value wider than 16 bits is rejected here, before the shift could overflow, and the
      // answer is then left to "firstRow".
      if (bits > 0xFFFF) {
        ok = false;
        break;
      }
    }
    // Example: "04A0" has bit 0x0020 set and asks for a header row, while "0480" does not. A clear
    // bit does not settle the matter: "firstRow" is still consulted below.
    if (ok && (bits & 0x0020) != 0) return true;
  }
  if (auto first = look.attr("firstRow")) return *first == "1" || *first == "on" || *first == "true";
  return false;
}

ast::Attr image_attr(const Element& picture) {
  ast::Attr attr;
  const Element* extent = picture.descendant("extent");
  if (extent == nullptr) return attr;
  for (auto [name, key] : {std::pair<std::string_view, std::string_view>{"cx", "width"}, {"cy", "height"}}) {
    auto text = extent->attr(name);
    auto value = text ? parse_i64(*text) : std::nullopt;
    // Each side stands alone: a missing, unreadable, zero or negative one is dropped and the other
    // is kept.
    if (value && *value >= 1) attr.attributes.emplace_back(std::string(key), emu_to_inches(*value));
  }
  return attr;
}

std::string emu_to_inches(std::int64_t emu) {
  double inches = static_cast<double>(emu) / 914400.0;
  std::array<char, 400> buf{};
  // Without a precision to_chars writes the fewest digits that read back as the same double, and
  // the fixed format rules out an exponent.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), inches, std::chars_format::fixed);
  std::string out(buf.data(), ec == std::errc() ? end : buf.data());
  // Whole inches come out without a point, so 914400 gives "1" and then "1.0in"; 1371600 gives
  // "1.5in" directly.
  if (out.find('.') == std::string::npos) out += ".0";
  out += "in";
  return out;
}

std::string normalize_target(std::string_view target) {
  // An absolute part name ("/word/media/a.png") names the part a relative
  // target would.
  while (target.starts_with('/')) target.remove_prefix(1);
  while (target.starts_with("./")) target.remove_prefix(2);
  while (target.starts_with("../")) target.remove_prefix(3);
  // Comes after the leading "/", "./" and "../" are gone, so "/word/media/a.png" and "media/a.png"
  // both end up as "media/a.png".
  if (target.starts_with("word/")) target.remove_prefix(5);
  return std::string(target);
}

// The media table is asked first, and the rest covers only names it does not know. An unknown
// extension is lower-cased and put after "image/", so the result is a guess from the name, not
// from the content.
std::string mime_for(std::string_view name) {
  if (auto known = velto_core::media::image_mime_for_extension(name)) return *known;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  return "image/" + ext;
}

ast::Inlines tokenize_inlines(std::string_view text) {
  ast::Inlines out;
  std::size_t pos = 0;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    // The space is added before a word and never after one, so runs of white space collapse and
    // none is left at either end: " a  b " gives Str, Space, Str.
    if (!out.empty()) out.push_back(ast::Space{});
    out.push_back(ast::Str{std::move(word)});
    // The string was moved from, so it is cleared to a known empty state before the next word is
    // collected.
    word.clear();
  };
  while (pos < text.size()) {
    auto d = unicode::decode(text, pos);
    std::size_t len = d.length == 0 ? 1 : d.length;
    if (unicode::is_white_space(d.code_point)) {
      flush();
    } else {
      word.append(text.substr(pos, len));
    }
    pos += len;
  }
  flush();
  return out;
}

}  // namespace velto_readers::docx::helpers
