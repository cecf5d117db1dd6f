/*
 * Turns attribute values and text from the package into typed values and document nodes, and
 * tidies the results. The number and length parsers return an empty optional unless the whole text
 * is readable. Style reading fills a TextProps, which apply_wrappers turns into nested inlines,
 * and the flush routines empty buffers that their callers fill. Nothing is kept between calls: the
 * anchor map, the id registry and the buffers belong to the caller. Table squaring counts before
 * it changes a row.
 */
#include "velto-readers/src/odt/support.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::odt::support {
namespace {

namespace unicode = velto_ast::unicode;

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Works by code point from both ends, since a white-space character may take several bytes. Input
// of white space alone gives an empty view.
std::string_view trim_unicode(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    auto d = unicode::decode(s, start);
    if (!unicode::is_white_space(d.code_point)) break;
    start += d.length;
  }
  std::size_t end = s.size();
  while (end > start) {
    auto d = unicode::decode_before(s, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return s.substr(start, end - start);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number: optional sign, digits with an optional fraction, an
// optional exponent when allowed.  The whole text must be the number.
std::optional<double> parse_decimal(std::string_view s, bool exponent) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // At least one digit is needed on either side of the point, so "+", "." and empty text fail
  // here, and s.front() below has a character to read.
  if (digits == 0) return std::nullopt;
  if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t k = j;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    if (k == j) return std::nullopt;
    i = k;
  }
  if (i != s.size()) return std::nullopt;
  // std::from_chars accepts a leading minus but not a plus, so the plus is dropped first.
  std::string_view body = s.front() == '+' ? s.substr(1) : s;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size() && ec == std::errc()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: an infinity or zero of the right sign.
    bool negative = body.front() == '-';
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string_view> attr(const xml::Element& e, std::string_view local) { return e.attr(local); }

const xml::Element* child(const xml::Element& e, std::string_view local) { return e.child(local); }

// The sign is applied after the digits, so the magnitude may reach max + 1 inside the loop. With
// the int32 range, "-2147483648" passes the loop and the last check, while "2147483648" passes the
// loop and fails the last check. Empty text or a lone sign gives nothing.
std::optional<std::int64_t> parse_signed(std::string_view text, std::int64_t min, std::int64_t max) {
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  __int128 value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Stops once the magnitude passes max + 1, which keeps value within __int128 however many
    // digits follow.
    if (value > static_cast<__int128>(max) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < min || value > max) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently: value * 10 + digit
    // fits exactly when value is at most (max - digit) / 10.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The name must be the decoded one, as the names compared here contain spaces. "Source Text" sets
// code even when the style has no text properties. No parent is consulted, so the result holds
// just what this style sets itself.
TextProps read_text_props(std::string_view name, const xml::Element& style) {
  TextProps props;
  props.code = name == "Source Text";
  const xml::Element* p = child(style, "text-properties");
  if (!p) return props;
  if (auto w = attr(*p, "font-weight")) {
    if (*w == "bold") {
      props.strong = true;
    } else if (auto n = parse_unsigned(*w); n && *n <= 0xFFFFFFFFu && *n >= 700) {
      props.strong = true;
    }
  }
  if (auto s = attr(*p, "font-style")) props.emphasis = *s == "italic" || *s == "oblique";
  // The underline of the link styles marks the link, which is read as one.
  if (auto u = attr(*p, "text-underline-style");
      u && *u != "none" && name != "Internet link" && name != "Visited Internet Link")
    props.underline = true;
  if (auto v = attr(*p, "font-variant"); v && *v == "small-caps") props.small_caps = true;
  if (auto l = attr(*p, "text-line-through-style"); l && *l != "none") props.strikeout = true;
  // Only the first token counts: in "-33% 58%" it is "-33%", which loses its percent sign, parses
  // as -33 and gives Subscript. "super 58%" gives Superscript, and "0%" leaves None.
  if (auto pos = attr(*p, "text-position")) {
    std::string_view rest = trim_unicode(*pos);
    std::size_t end = 0;
    while (end < rest.size()) {
      auto d = unicode::decode(rest, end);
      if (unicode::is_white_space(d.code_point)) break;
      end += d.length;
    }
    std::string_view token = rest.substr(0, end);
    if (token.starts_with("super")) {
      props.position = Position::Superscript;
    } else if (token.starts_with("sub")) {
      props.position = Position::Subscript;
    } else {
      while (!token.empty() && token.back() == '%') token.remove_suffix(1);
      if (auto v = parse_decimal(token, true); v && !std::isnan(*v)) {
        if (*v > 0) props.position = Position::Superscript;
        if (*v < 0) props.position = Position::Subscript;
      }
    }
  }
  return props;
}

// Replaces an underscore, one to six hex digits and a closing underscore by the character with
// that code: "Preformatted_20_Text" gives "Preformatted Text", since hex 20 is the space.
std::string decode_style_name(std::string_view name) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '_') {
      out += name[i++];
      continue;
    }
    std::size_t j = i + 1;
    std::uint32_t value = 0;
    while (j < name.size() && j - i <= 6 && hex_value(name[j]) >= 0) value = value * 16 + hex_value(name[j++]);
    std::size_t digits = j - i - 1;
    // Values above 0x10FFFF and surrogates have no valid UTF-8 form, so such a sequence stays as
    // literal text.
    if (digits >= 1 && digits <= 6 && j < name.size() && name[j] == '_' && value <= 0x10FFFF &&
        !(value >= 0xD800 && value <= 0xDFFF)) {
      unicode::append_utf8(out, value);
      i = j + 1;
      continue;
    }
    // A failed escape yields just its underscore and scanning resumes at the next character, so in
    // "a__20_b" the second underscore still opens an escape and the result is "a_ b".
    out += '_';
    ++i;
  }
  return out;
}

// The number is the leading run of digits, signs and points, and what follows must be exactly a
// listed unit: "36pt" gives 36 / 72 = 0.5 and "2.54cm" gives 1. A bare "0", a percentage or an
// upper-case unit gives nothing.
std::optional<double> parse_length(std::string_view text) {
  std::string_view t = trim_unicode(text);
  std::size_t n = 0;
  while (n < t.size() && ((t[n] >= '0' && t[n] <= '9') || t[n] == '+' || t[n] == '-' || t[n] == '.')) ++n;
  if (n == 0) return std::nullopt;
  auto value = parse_decimal(t.substr(0, n), false);
  if (!value) return std::nullopt;
  std::string_view unit = trim_unicode(t.substr(n));
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"in", 1.0}, {"cm", 2.54}, {"mm", 25.4}, {"pt", 72.0}, {"pc", 6.0}, {"px", 96.0}};
  for (const auto& [name, divisor] : kUnits) {
    if (unit == name) return *value / divisor;
  }
  return std::nullopt;
}

// Each white-space run becomes one node: "a b" gives Str, Space, Str, and a run with a line end in
// it gives SoftBreak instead. Runs at the edges are kept as nodes too, and non-ASCII spaces stay
// inside the words.
void push_text(ast::Inlines& out, std::string_view text) {
  std::size_t i = 0;
  std::size_t word = 0;
  while (i < text.size()) {
    if (!is_space(text[i])) {
      ++i;
      continue;
    }
    if (i > word) out.emplace_back(ast::Str{std::string(text.substr(word, i - word))});
    bool line = false;
    for (; i < text.size() && is_space(text[i]); ++i) line |= text[i] == '\n' || text[i] == '\r';
    if (line) out.emplace_back(ast::SoftBreak{});
    else out.emplace_back(ast::Space{});
    word = i;
  }
  if (i > word) out.emplace_back(ast::Str{std::string(text.substr(word, i - word))});
}

// Joins neighbouring Str nodes at this level only; the content of nested inlines is untouched.
// Text is appended to the node already moved into out, so a run of any length ends as one Str.
void coalesce_text(ast::Inlines& inlines) {
  if (inlines.size() < 2) return;
  ast::Inlines out;
  out.reserve(inlines.size());
  for (ast::Inline& in : inlines) {
    if (auto* s = std::get_if<ast::Str>(&in); s && !out.empty()) {
      if (auto* last = std::get_if<ast::Str>(&out.back())) {
        last->text += s->text;
        continue;
      }
    }
    out.push_back(std::move(in));
  }
  inlines = std::move(out);
}

void collect_plain(const ast::Inlines& inlines, std::string& out) {
  for (const ast::Inline& in : inlines) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Code>) {
            out += x.text;
          } else if constexpr (std::is_same_v<T, ast::Space>) {
            out += ' ';
          } else if constexpr (std::is_same_v<T, ast::SoftBreak> || std::is_same_v<T, ast::LineBreak>) {
            out += '\n';
          } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                               std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                               std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                               std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Link> ||
                               std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>) {
            collect_plain(x.content, out);
          }
        },
        static_cast<const ast::InlineVariant&>(in));
  }
}

std::string inlines_to_plain(const ast::Inlines& inlines) {
  std::string out;
  collect_plain(inlines, out);
  return out;
}

// The wrapper applied first ends innermost: strong with emphasis gives Emph around Strong, and the
// position goes outside both. The code flag is not applied here, and an empty list still gets its
// wrappers.
ast::Inlines apply_wrappers(const TextProps& props, ast::Inlines inlines) {
  auto wrap = [&](auto make) {
    ast::Inlines one;
    one.push_back(make(std::move(inlines)));
    inlines = std::move(one);
  };
  if (props.small_caps) wrap([](ast::Inlines c) { return ast::Inline(ast::SmallCaps{std::move(c)}); });
  if (props.underline) wrap([](ast::Inlines c) { return ast::Inline(ast::Underline{std::move(c)}); });
  if (props.strikeout) wrap([](ast::Inlines c) { return ast::Inline(ast::Strikeout{std::move(c)}); });
  if (props.strong) wrap([](ast::Inlines c) { return ast::Inline(ast::Strong{std::move(c)}); });
  if (props.emphasis) wrap([](ast::Inlines c) { return ast::Inline(ast::Emph{std::move(c)}); });
  if (props.position == Position::Superscript) {
    wrap([](ast::Inlines c) { return ast::Inline(ast::Superscript{std::move(c)}); });
  } else if (props.position == Position::Subscript) {
    wrap([](ast::Inlines c) { return ast::Inline(ast::Subscript{std::move(c)}); });
  }
  return inlines;
}

ast::Inline empty_span(std::string identifier) {
  return ast::Span{ast::make_attr(std::move(identifier)), {}};
}

// A name seen before gets the id it was given then, so a reference and its target agree whichever
// comes first; base counts only on the first sight of a name.
std::string intern_anchor(std::map<std::string, std::string, std::less<>>& names, heading_ids::IdRegistry& ids,
                          std::string_view name, std::string base) {
  if (auto it = names.find(name); it != names.end()) return it->second;
  std::string id = ids.assign_with_separator(std::move(base), '-');
  names.emplace(std::string(name), id);
  return id;
}

void flush_code(ast::Blocks& out, std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  out.push_back(ast::CodeBlock{ast::Attr{}, std::move(text)});
  lines.clear();
}

void flush_quote(ast::Blocks& out, ast::Blocks& quote) {
  if (quote.empty()) return;
  out.push_back(ast::BlockQuote{std::move(quote)});
  // A moved-from vector is valid but its content is unspecified, so the clear is what makes the
  // buffer empty for reuse.
  quote.clear();
}

ast::Blocks compact(ast::Blocks blocks) {
  if (blocks.size() == 1) {
    if (auto* p = std::get_if<ast::Para>(&blocks.front())) {
      ast::Inlines content = std::move(p->content);
      blocks.clear();
      blocks.push_back(ast::Plain{std::move(content)});
    }
  }
  return blocks;
}

namespace {

// carried holds how many further rows a span covers each column, active lists the columns where
// that is above zero, and listed keeps active free of duplicates. With width 3, a first row of one
// cell spanning two rows needs 2 more cells; the next row has one column covered, so a single cell
// there leaves 1 to add, 3 in all.
std::size_t padding_needed(const std::vector<ast::Row>& rows, std::size_t width, std::vector<ast::Row>* pad) {
  // Coverage is kept only for the columns a row span reaches, so a row
  // costs its cells and the columns covered, not the table's width.
  std::vector<std::int64_t> carried(width, 0);
  std::vector<std::size_t> active, next;
  std::vector<std::pair<std::size_t, std::int64_t>> fresh;
  std::vector<char> listed(width, 0);
  std::size_t added = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ast::Row& row = rows[r];
    std::size_t occupied = active.size();
    fresh.clear();
    std::size_t pos = 0;
    std::size_t spans = 0;
    for (const ast::Cell& cell : row.cells) {
      while (pos < width && carried[pos] >= 1) ++pos;
      std::size_t cs = static_cast<std::size_t>(std::max<std::int64_t>(cell.col_span, 1));
      if (pos < width && cell.row_span >= 2) {
        for (std::size_t k = pos; k < std::min(width, pos + cs); ++k) fresh.emplace_back(k, cell.row_span - 1);
      }
      pos = pos + cs < pos ? width : pos + cs;
      spans += cs;
    }
    std::size_t needed = width > occupied ? width - occupied : 0;
    // pad may be the same vector as rows, so the row's cells are resized only after the loop over
    // them has ended.
    if (spans < needed) {
      added += needed - spans;
      if (pad) (*pad)[r].cells.resize((*pad)[r].cells.size() + needed - spans);
    }
    next.clear();
    for (std::size_t k : active) {
      carried[k] -= 1;
      listed[k] = 0;
    }
    // Set after the countdown, so a column that is also in active keeps its full new count: a span
    // of 2 starting here enters the next row with 1, not 0.
    for (const auto& [k, v] : fresh) carried[k] = v;
    for (std::size_t k : active) {
      if (carried[k] > 0 && !listed[k]) listed[k] = 1, next.push_back(k);
    }
    for (const auto& [k, v] : fresh) {
      if (carried[k] > 0 && !listed[k]) listed[k] = 1, next.push_back(k);
    }
    std::swap(active, next);
  }
  return added;
}

}  // namespace

// The count returned can exceed the allowance; the rows are then unchanged, and the count is how
// the caller learns of it.
std::size_t square_rows(std::vector<ast::Row>& rows, std::size_t width, std::size_t allowance) {
  // The padding is counted before any cell is made, so a table that asks
  // for too many makes none.
  std::size_t added = padding_needed(rows, width, nullptr);
  if (added <= allowance) padding_needed(rows, width, &rows);
  return added;
}

// Gives the text box only when the paragraph holds a single frame and otherwise nothing but white
// space. Other text, a second element or a frame without a text box gives null.
const xml::Element* figure_paragraph(const xml::Element& paragraph) {
  const xml::Element* frame = nullptr;
  if (paragraph.children.empty()) return nullptr;
  for (const xml::Node& n : paragraph.children) {
    if (const auto* text = std::get_if<std::string>(&n)) {
      if (!trim_unicode(*text).empty()) return nullptr;
      continue;
    }
    const xml::Element& e = std::get<xml::Element>(n);
    if (frame || local_name(e.name) != "frame") return nullptr;
    frame = &e;
  }
  return frame ? child(*frame, "text-box") : nullptr;
}

// "./Object 1/" becomes "Object 1/content.xml", and the same href without the leading or trailing
// part gives the same path.
std::string formula_part_path(std::string_view href) {
  while (href.starts_with("./")) href.remove_prefix(2);
  while (href.ends_with("/")) href.remove_suffix(1);
  return std::string(href) + "/content.xml";
}

}  // namespace velto_readers::odt::support
