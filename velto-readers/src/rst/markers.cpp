/*
 * Each recogniser looks at the start of a line view and answers with an empty optional when its
 * marker is absent, so a caller can try them in turn. The list checks build on each other:
 * item_well_formed asks enum_compatible, which asks enumerator. Explicit markup is sorted by
 * classify_explicit, and explicit_body then gathers the lines such a construct owns. Nothing is
 * kept between calls. Field names, option texts and body lines are views into the caller's lines,
 * which must outlive them, while labels and directive names are copies.
 */
#include "velto-readers/src/rst/markers.hpp"

#include <algorithm>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/roman.hpp"

namespace velto_readers::rst::markers {

namespace unicode = velto_ast::unicode;
using Style = ast::ListNumberStyle;
using Delim = ast::ListNumberDelim;

namespace {

// Printable ASCII without the space, letters and digits.
bool is_adornment(char32_t c) {
  return c >= 0x21 && c <= 0x7E && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
         !(c >= 'A' && c <= 'Z');
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_bullet(char32_t c) {
  return c == '*' || c == '+' || c == '-' || c == 0x2022 || c == 0x2023 || c == 0x2043;
}

// Whether the character at byte `i` is present and neither white space nor ",".
bool is_argument_char(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] == ',') return false;
  return !unicode::is_white_space(unicode::decode(s, i).code_point);
}

// Steps by whole decoded characters, so a white space character outside ASCII ends the argument
// too.
std::size_t skip_argument(std::string_view s, std::size_t i) {
  while (is_argument_char(s, i)) i += unicode::decode(s, i).length;
  return i;
}

// The end of one option starting at byte `p`, argument included, or npos.
std::size_t scan_option(std::string_view s, std::size_t p) {
  if (p + 1 < s.size() && s[p] == '-' && s[p + 1] == '-') {
    std::size_t q = p + 2;
    while (q < s.size() && (s[q] == '-' || is_ascii_alnum(s[q]))) ++q;
    // "--" with no name after it is no option.
    if (q == p + 2) return std::string_view::npos;
    p = q;
  } else if (p + 1 < s.size() && (s[p] == '-' || s[p] == '/') && is_ascii_alnum(s[p + 1])) {
    p += 2;
  } else {
    return std::string_view::npos;
  }
  if (p < s.size() && (s[p] == ' ' || s[p] == '=')) {
    std::size_t q = skip_argument(s, p + 1);
    // A separator promises an argument: "-f" passes, but "--file=" with nothing behind it fails.
    return q == p + 1 ? std::string_view::npos : q;
  }
  // Without a separator the argument may be glued on, as in "-ofile", where the scan goes on from
  // "file".
  return skip_argument(s, p);
}

// The run of "#", digits and letters an enumerator is read from.
std::string_view enumerator_text(std::string_view line) {
  const std::size_t from = !line.empty() && line[0] == '(' ? 1 : 0;
  std::size_t to = from;
  while (to < line.size() && (line[to] == '#' || is_ascii_alnum(line[to]))) ++to;
  return line.substr(from, to - from);
}

}  // namespace

std::optional<char32_t> adornment_char(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || !is_adornment(static_cast<unsigned char>(t[0]))) return std::nullopt;
  // Comparing bytes is enough, since the first one is known to be ASCII.
  for (char c : t) {
    if (c != t[0]) return std::nullopt;
  }
  return static_cast<char32_t>(t[0]);
}

std::optional<std::size_t> bullet_content_col(std::string_view line) {
  if (line.empty()) return std::nullopt;
  auto first = unicode::decode(line, 0);
  if (!is_bullet(first.code_point)) return std::nullopt;
  if (first.length == line.size()) return 1;
  if (line[first.length] != ' ') return std::nullopt;
  // The bullet and its blank take two columns, whatever the bullet's length in bytes: "-   x" has
  // two more blanks, so its content is at column 4.
  return 2 + indent_of(line.substr(first.length + 1));
}

std::optional<Enumerator> enumerator(std::string_view line) {
  const bool paren = !line.empty() && line[0] == '(';
  const std::string_view text = enumerator_text(line);
  if (text.empty()) return std::nullopt;
  const std::size_t to = (paren ? 1 : 0) + text.size();

  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::uint64_t value = 0;
  Style style;
  if (text == "#") {
    value = 1;
    style = Style::DefaultStyle;
  } else if (std::all_of(text.begin(), text.end(), is_ascii_digit)) {
    for (char c : text) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, so the value never exceeds ten times the limit plus nine and
      // cannot overflow 64 bits; 2147483648 is refused.
      if (value > kMax) return std::nullopt;
    }
    // A lone "i" or "I" is left to the Roman branch, so "i." starts a Roman list at 1, while "c."
    // is the letter 3 and not a numeral.
    style = Style::Decimal;
  } else if (text.size() == 1 && is_ascii_letter(text[0]) && text[0] != 'I' && text[0] != 'i') {
    const bool upper = text[0] <= 'Z';
    value = static_cast<std::uint64_t>(text[0] - (upper ? 'A' : 'a') + 1);
    style = upper ? Style::UpperAlpha : Style::LowerAlpha;
  } else {
    auto roman = roman::roman_value_loose_reverse(text);
    if (!roman || *roman > kMax) return std::nullopt;
    value = *roman;
    // One character that is not an upper-case letter is enough to make the style LowerRoman.
    const bool upper = std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    style = upper ? Style::UpperRoman : Style::LowerRoman;
  }

  Delim delim;
  if (to >= line.size()) return std::nullopt;
  if (paren) {
    if (line[to] != ')') return std::nullopt;
    delim = Delim::TwoParens;
  } else if (line[to] == '.') {
    delim = Delim::Period;
  } else if (line[to] == ')') {
    delim = Delim::OneParen;
  } else {
    return std::nullopt;
  }
  // "#.", "#)" and "(#)" all end up with the default pair, by which enum_compatible knows an
  // automatic item.
  if (style == Style::DefaultStyle) delim = Delim::DefaultDelim;
  const std::size_t after = to + 1;
  // An enumerator alone on its line starts an empty item, as in docutils.
  if (after >= line.size()) return Enumerator{static_cast<std::int32_t>(value), delim, style, after + 1};
  if (line[after] != ' ') return std::nullopt;
  // Everything before the content is ASCII, so bytes are characters here.
  const std::size_t col = after + 1 + indent_of(line.substr(after + 1));
  return Enumerator{static_cast<std::int32_t>(value), delim, style, col};
}

// Compares style and delimiter only: the item's number is not checked against the one before it.
bool enum_compatible(std::string_view line, Style style, Delim delim) {
  auto e = enumerator(line);
  if (!e) return false;
  const bool list_auto = style == Style::DefaultStyle && delim == Delim::DefaultDelim;
  const bool item_auto = e->style == Style::DefaultStyle && e->delim == Delim::DefaultDelim;
  if (list_auto || item_auto) return true;
  if (e->style == style) return e->delim == delim;
  // A single letter may read in the list's style ("v" after "iv").
  const std::string_view text = enumerator_text(line);
  if (text.size() != 1 || !is_ascii_letter(text[0])) return false;
  // The enumerator reads "v" as LowerAlpha and "i" as LowerRoman, so both need this second
  // reading: "v" in a Roman list, "i" after "h" in an alphabetic one.
  const char c = text[0];
  bool reads = false;
  switch (style) {
    case Style::LowerRoman: reads = std::string_view("cdilmvx").find(c) != std::string_view::npos; break;
    case Style::UpperRoman: reads = std::string_view("CDILMVX").find(c) != std::string_view::npos; break;
    case Style::LowerAlpha: reads = c >= 'a' && c <= 'z'; break;
    case Style::UpperAlpha: reads = c >= 'A' && c <= 'Z'; break;
    default: break;
  }
  return reads && e->delim == delim;
}

// Looks one line ahead: with content at column 3, "1. x" followed by an unindented "y" is refused,
// while a blank line, a line indented by 3 or a compatible enumerator is accepted. An item on the
// last line has nothing to contradict it.
bool item_well_formed(Slice lines, std::size_t index, std::size_t column, Style style, Delim delim) {
  if (index + 1 >= lines.size()) return true;
  std::string_view next = lines[index + 1];
  if (is_blank(next) || indent_of(next) >= column) return true;
  return enum_compatible(next, style, delim);
}

std::optional<Field> field_marker(std::string_view line) {
  // As docutils reads a field name: it neither begins nor ends with a blank.
  if (line.size() < 2 || line[0] != ':' || line[1] == ':' || line[1] == ' ') return std::nullopt;
  for (std::size_t j = 1; j < line.size(); ++j) {
    // A backslash escapes the next character; a colon before a backquote
    // starts a role, which no field name holds (":strong:`x`: y" is text).
    if (line[j] == '\\') {
      ++j;
      continue;
    }
    if (line[j] == ':' && j + 1 < line.size() && line[j + 1] == '`') return std::nullopt;
    // A colon inside the name does not close it: ":a:b: c" has the name "a:b".
    if (line[j] != ':' || (j + 1 < line.size() && line[j + 1] != ' ')) continue;
    if (line[j - 1] == ' ') return std::nullopt;
    // Counted in characters, with the blank after the colon included: ":née: x" gives 6.
    std::size_t offset = char_count(line.substr(0, j + 1)) + (j + 1 < line.size() ? 1 : 0);
    return Field{line.substr(1, j - 1), offset};
  }
  return std::nullopt;
}

// Two blanks part the options from the description. In "-f FILE, --file=FILE  text" the scans end
// at 7 and 20, the latter being the end of the option part, and the column is 22. With single
// blanks, "-a some text" is refused, because " text" follows the argument where ", " is required.
std::optional<Option> option_marker(std::string_view line) {
  const std::size_t pair = line.find("  ");
  std::string_view part = line.substr(0, pair);
  part = part.substr(0, trim_end_size(part));
  if (part.empty()) return std::nullopt;
  for (std::size_t p = 0;;) {
    std::size_t q = scan_option(part, p);
    if (q == std::string_view::npos) return std::nullopt;
    if (q == part.size()) break;
    if (part.substr(q, 2) != ", ") return std::nullopt;
    p = q + 2;
  }
  std::size_t column;
  if (pair != std::string_view::npos) {
    std::size_t desc = pair;
    while (desc < line.size() && line[desc] == ' ') ++desc;
    column = char_count(line.substr(0, desc));
  } else {
    // With no description on the line, the column is just the width of the options.
    column = char_count(part);
  }
  return Option{part, column};
}

bool is_citation_label(std::string_view label) {
  if (label == "*" || (!label.empty() && label[0] == '#')) return false;
  // An empty label also gives false here, as all_of holds for an empty range.
  return !std::all_of(label.begin(), label.end(), is_ascii_digit);
}

// Gives the name in lower case, so "Code-Block:: python" yields "code-block". A blank before the
// "::" rules the name out, which keeps ordinary sentences from matching.
std::optional<std::string> directive_name(std::string_view text) {
  const std::size_t colons = text.find("::");
  if (colons == 0 || colons == std::string_view::npos) return std::nullopt;
  std::string name(text.substr(0, colons));
  for (char& c : name) {
    if (!is_ascii_alnum(c) && std::string_view("+-.:_").find(c) == std::string_view::npos)
      return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::optional<Explicit> classify_explicit(std::string_view line) {
  const std::string_view t = trim_start(line);
  if (t == "__" || t.starts_with("__ ")) return Explicit{ExplicitKind::Anonymous, {}};
  if (t != ".." && !t.starts_with(".. ")) return std::nullopt;
  const std::string_view rest = trim_start(t.substr(2));
  if (rest.empty()) return Explicit{ExplicitKind::Comment, {}};
  // Must come before the test for a single "_", which would take these lines as targets.
  if (rest.starts_with("__")) return Explicit{ExplicitKind::Anonymous, {}};
  if (rest[0] == '[') {
    const std::size_t close = rest.find(']');
    // An unclosed or empty bracket makes the line a comment, so a label is never empty.
    if (close == std::string_view::npos || close == 1) return Explicit{ExplicitKind::Comment, {}};
    std::string label(rest.substr(1, close - 1));
    auto kind = is_citation_label(label) ? ExplicitKind::Citation : ExplicitKind::Footnote;
    return Explicit{kind, std::move(label)};
  }
  if (rest[0] == '_') return Explicit{ExplicitKind::Target, {}};
  if (rest[0] == '|') return Explicit{ExplicitKind::Substitution, {}};
  // Tried after the leading-character tests, because a directive name may itself begin with "_":
  // "_a::" has to stay a target.
  if (auto name = directive_name(rest)) return Explicit{ExplicitKind::Directive, std::move(*name)};
  return Explicit{ExplicitKind::Comment, {}};
}

bool is_empty_comment(Slice lines, std::size_t index) {
  return trim(lines[index]) == ".." && (index + 1 == lines.size() || is_blank(lines[index + 1]));
}

Lines explicit_body(Slice lines, std::size_t index, std::size_t end, std::size_t marker_width) {
  Lines body;
  const std::string_view first = trim_start(drop_chars(lines[index], marker_width));
  if (!first.empty()) body.push_back(first);
  // Keeps this maximum only if all the following lines are blank, and then no line is dedented by
  // it.
  std::size_t common = std::numeric_limits<std::size_t>::max();
  for (std::size_t k = index + 1; k < end; ++k) {
    // The first line has no say in the common indentation: following lines indented by 3 and 5
    // keep 0 and 2, preserving their relative layout.
    if (!is_blank(lines[k])) common = std::min(common, indent_of(lines[k]));
  }
  for (std::size_t k = index + 1; k < end; ++k) {
    // Blank lines become empty views, which lets the loop below drop them at the end; those at the
    // start or in between stay.
    body.push_back(is_blank(lines[k]) ? std::string_view() : dedent(lines[k], common));
  }
  while (!body.empty() && body.back().empty()) body.pop_back();
  return body;
}

}  // namespace velto_readers::rst::markers
