/*
 * Reads the raw text of LaTeX options and tabular environments and builds image attributes and
 * table blocks from it. Both paths cut their text with split_top_level(), which leaves separators
 * inside braces alone. For a table, the caller passes alignments and the body; build_table() cuts
 * the body into rows, strips rule commands, and hands each cell to make_cell(), which has the
 * Parser read its inlines. Scanning works on code points, and the helpers that read commands and
 * groups return the position just past what they read, so calls can be chained.
 */
#include "velto-readers/src/latex/tables.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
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
  // The first character must be a digit, so an empty factor, a sign or `.5` gives none.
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
  // Multiplying by 100 moves the decimal point two places right, so the digits are split two
  // places after the whole part. For `0.333` the digits are `0333`, the head `033` and the tail
  // `3`, which gives `33.3%`.
  std::size_t split = whole.size() + 2;
  // Short input is filled with zeros up to the new point: `0.5` has digits `05`, becomes `050`,
  // and ends as `50%`.
  if (digits.size() < split) digits.append(split - digits.size(), '0');
  std::string head = digits.substr(0, split);
  std::string tail = digits.substr(split);
  std::size_t lead = head.find_first_not_of('0');
  // Leading zeros are dropped, but a head of zeros alone keeps one, so `0.005` reads `0.5%`.
  head = lead == std::string::npos ? "0" : head.substr(lead);
  while (!tail.empty() && tail.back() == '0') tail.pop_back();
  return tail.empty() ? head + "%" : head + "." + tail + "%";
}

}  // namespace

// Splitting `a,{b,c},d` at the comma gives `a`, `{b,c}` and `d`, with braces kept. Empty text
// gives one empty piece, and an unmatched closing brace is kept as text without lowering the depth
// below 0.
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

// Splits options at commas outside braces, trims them and skips blank ones. Order and repeated
// keys are kept.
KeyValues parse_key_values(std::string_view options) {
  KeyValues out;
  for (const std::u32string& piece : split_top_level(decode_utf8(options), U',')) {
    std::string item = support::trim(encode_utf8(piece));
    if (item.empty()) continue;
    // Only the first equals sign divides key from value; later ones belong to the value. An option
    // without one, such as `keepaspectratio`, gets an empty value.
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

// `width=0.8\linewidth` gives the value `80%`, while `width=5cm` passes through unchanged.
KeyValues image_attributes(std::string_view options) {
  KeyValues out;
  for (auto& [key, value] : parse_key_values(options)) {
    if (key != "width" && key != "height") continue;
    std::string v = support::trim(value);
    for (std::string_view unit : {"\\textwidth", "\\linewidth", "\\textheight"}) {
      if (!ends_with(v, unit)) continue;
      std::string factor = support::trim(std::string_view(v).substr(0, v.size() - unit.size()));
      // Without a usable number the value stays as written, so a bare `\textwidth` is kept as it
      // is.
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

namespace velto_readers::latex::tables {

namespace {

bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_space(char32_t c) { return velto_ast::unicode::is_white_space(c); }

std::u32string_view trim_view(std::u32string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A signed 32-bit decimal integer, nothing else.
std::optional<std::int64_t> parse_i32(std::u32string_view s) {
  std::size_t i = 0;
  bool negative = false;
  // The sign test is evaluated before the assignment, and i++ steps past the sign in the same
  // expression.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  std::int64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    n = n * 10 + static_cast<std::int64_t>(s[i] - '0');
    // Stopping here keeps the 64-bit sum from overflowing on long input. The bound is one above
    // INT32_MAX so that -2147483648 can still be read; the check after negation rejects the
    // positive value.
    if (n > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return std::nullopt;
  return n;
}

// Row and column spans read from any format are clamped to this.
constexpr std::int64_t kMaxSpan = 1000;

// Reads one cell, with or without `\multicolumn`. `\multicolumn{2}{c}{Total}` gives a centred cell
// two columns wide that holds `Total`. A cell without inlines gets no block.
ast::Cell make_cell(Parser& parser, std::u32string_view raw) {
  ast::Cell cell;
  std::u32string_view text = trim_view(raw);
  constexpr std::u32string_view kMulti = U"\\multicolumn";
  if (text.substr(0, kMulti.size()) == kMulti) {
    // Each group starts where the previous one ended, and a missing group makes the rest of the
    // chain empty. The number is parsed only once all three groups are present, which is what
    // makes reading span there valid.
    auto span = read_brace_group(text, kMulti.size());
    auto spec = span ? read_brace_group(text, span->end) : std::nullopt;
    auto content = spec ? read_brace_group(text, spec->end) : std::nullopt;
    auto n = content ? parse_i32(trim_view(span->inner)) : std::nullopt;
    // If the count is missing, malformed or not positive, the code falls through and the whole
    // text, command included, goes to the inline reader.
    if (n && *n > 0) {
      cell.col_span = std::min(*n, kMaxSpan);
      auto aligns = parse_column_letters(encode_utf8(spec->inner));
      // Other marks in the specification are skipped, so `|c|` still gives centre. Without a
      // column letter the cell keeps its default alignment.
      if (!aligns.empty()) cell.alignment = aligns.front();
      text = trim_view(content->inner);
      ast::Inlines inlines = parse_cell_inlines(parser, make_slice(Chars(text)));
      if (!inlines.empty()) cell.blocks.emplace_back(ast::Plain{std::move(inlines)});
      return cell;
    }
  }
  ast::Inlines inlines = parse_cell_inlines(parser, make_slice(Chars(text)));
  if (!inlines.empty()) cell.blocks.emplace_back(ast::Plain{std::move(inlines)});
  return cell;
}

}  // namespace

// Walks the specification letter by letter: `|l|p{3cm}|r|` gives left, left and right. Letters
// without a case, such as the bar, are passed over.
std::vector<ast::Alignment> parse_column_letters(std::string_view spec_text) {
  Chars spec = decode_utf8(spec_text);
  std::vector<ast::Alignment> out;
  std::size_t i = 0;
  // Skips blanks and one balanced group; false when the text ends inside.
  auto skip_group = [&]() -> bool {
    while (i < spec.size() && spec[i] == ' ') ++i;
    if (i >= spec.size()) return false;
    // No group here is fine: `X` takes no width, and the character stays for the main loop.
    if (spec[i] != '{') return true;
    std::size_t depth = 0;
    for (; i < spec.size(); ++i) {
      if (spec[i] == '{') {
        ++depth;
      } else if (spec[i] == '}' && --depth == 0) {
        ++i;
        return true;
      }
    }
    return false;
  };
  while (i < spec.size()) {
    char32_t c = spec[i++];
    switch (c) {
      case 'l': out.push_back(ast::Alignment::AlignLeft); break;
      case 'c': out.push_back(ast::Alignment::AlignCenter); break;
      case 'r': out.push_back(ast::Alignment::AlignRight); break;
      case 'p':
      case 'm':
      case 'b':
      case 'X':
        out.push_back(ast::Alignment::AlignLeft);
        // The column is recorded before its width is skipped, so an unclosed `p{3cm` still counts
        // as a column before reading stops.
        if (!skip_group()) return out;
        break;
      case '>':
      case '<':
      case '@':
      case '!':
        if (!skip_group()) return out;
        break;
      case '*':
        if (!skip_group() || !skip_group()) return out;
        break;
      default:
        break;
    }
  }
  return out;
}

// The run of letters must equal a listed name, so `\hlinefoo` is no rule. The end returned lies
// past pos, which lets callers loop without standing still.
std::optional<Rule> rule_command_at(std::u32string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '\\') return std::nullopt;
  std::size_t e = pos + 1;
  while (e < text.size() && is_letter(text[e])) ++e;
  std::u32string_view name = text.substr(pos + 1, e - pos - 1);
  struct Row {
    std::u32string_view name;
    bool solid;
  };
  static constexpr Row kRules[] = {
      {U"hline", true},      {U"cline", true},      {U"toprule", true},    {U"midrule", true},
      {U"cmidrule", true},   {U"bottomrule", true}, {U"hdashline", false}, {U"specialrule", false},
  };
  for (const Row& r : kRules) {
    if (r.name != name) continue;
    // Takes in the arguments that follow directly: for `\cmidrule(lr){1-2}` first the round group,
    // then the braces. An argument that is not closed runs to the end of the text.
    while (e < text.size() && (text[e] == '(' || text[e] == '{' || text[e] == '[')) {
      char32_t close = text[e] == '(' ? ')' : text[e] == '{' ? '}' : ']';
      std::size_t at = text.find(close, e + 1);
      e = at == std::u32string_view::npos ? text.size() : at + 1;
    }
    return Rule{e, r.solid};
  }
  return std::nullopt;
}

// For `{a{b}c} d` at 0, inner is `a{b}c` and end is 7, just past the closing brace. The scan
// starts on an opening brace, so depth is at least 1 when the first closing one is met.
std::optional<BraceGroup> read_brace_group(std::u32string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  std::size_t depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return BraceGroup{std::u32string(text.substr(pos + 1, i - pos - 1)), i + 1};
    }
  }
  return std::nullopt;
}

// Builds rows from the body, then decides whether the first is a header. The header depends on a
// solid rule between the first and second row, or after the only row.
ast::Block build_table(Parser& parser, std::vector<ast::Alignment> alignments, std::string_view body) {
  std::u32string joined;
  {
    auto lines = split_top_level(decode_utf8(body), U'\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Line ends outside braces become blanks, so a row may run over several source lines.
      if (i > 0) joined.push_back(' ');
      joined += lines[i];
    }
  }
  const std::int64_t columns = static_cast<std::int64_t>(std::min<std::size_t>(alignments.size(), INT32_MAX));
  std::vector<ast::Row> rows;
  bool carried = false;
  bool head = false;
  bool solid_after_first = false;
  std::u32string_view all = joined;
  std::size_t start = 0;
  for (;;) {
    std::size_t stop = all.find(U"\\\\", start);
    std::u32string_view seg = all.substr(start, stop == std::u32string_view::npos ? std::u32string_view::npos
                                                                               : stop - start);
    std::size_t p = 0;
    // A rule may stand in a segment without cells; carried takes it over to the next row.
    bool solid = carried;
    while (p < seg.size() && is_space(seg[p])) ++p;
    while (auto rule = rule_command_at(seg, p)) {
      solid = solid || rule->solid;
      p = rule->end;
      while (p < seg.size() && is_space(seg[p])) ++p;
    }
    // Nothing but rules and blanks is left, so no row is made. This is typical after the last
    // row's `\\`, where a closing rule stands.
    if (trim_view(seg.substr(std::min(p, seg.size()))).empty()) {
      carried = solid;
      if (rows.size() == 1 && solid) solid_after_first = true;
    } else {
      std::u32string rest;
      for (std::size_t i = p; i < seg.size();) {
        // Rules further inside the segment are cut out of the cell text and do not affect the
        // header decision.
        if (auto rule = rule_command_at(seg, i)) {
          i = rule->end;
        } else {
          rest.push_back(seg[i++]);
        }
      }
      ast::Row row;
      std::int64_t width = 0;
      for (const std::u32string& cell_text : split_top_level(rest, U'&')) {
        row.cells.push_back(make_cell(parser, cell_text));
        // Spans count in full, so a cell across two columns fills two of the row's columns before
        // padding is worked out.
        width += row.cells.back().col_span;
      }
      if (width < columns) {
        // Padding is charged to the read: a wide specification over many
        // short rows must not fill memory with empty cells.
        auto missing = static_cast<std::uint64_t>(columns - width);
        // When the charge is refused the row simply stays short.
        if (parser.limits->charge_cells(missing)) {
          for (std::uint64_t k = 0; k < missing; ++k) row.cells.emplace_back();
        }
      }
      rows.push_back(std::move(row));
      if (rows.size() == 2 && solid) head = true;
      carried = false;
    }
    if (stop == std::u32string_view::npos) break;
    start = stop + 2;
  }
  // With a single row there is no second one to carry the rule, so a solid rule after it decides.
  if (rows.size() == 1 && solid_after_first) head = true;

  ast::Table table;
  for (ast::Alignment a : alignments) table.col_specs.push_back(ast::ColSpec{a, ast::ColWidth{}});
  ast::TableBody tbody;
  std::size_t first_body = 0;
  if (head && !rows.empty()) {
    table.head.rows.push_back(std::move(rows[0]));
    first_body = 1;
  }
  for (std::size_t i = first_body; i < rows.size(); ++i) tbody.body.push_back(std::move(rows[i]));
  table.bodies.push_back(std::move(tbody));
  return ast::TableBlock{std::move(table)};
}

}  // namespace velto_readers::latex::tables
