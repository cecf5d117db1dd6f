/*
 * Derives table layout from HTML attributes and inline styles: spans, alignments, column widths
 * and the number of leading header columns. Malformed values are not errors; they fall back to the
 * next source or to a default. `column_widths` and `row_head_columns` both expand spans column by
 * column and rely on the clamp in `span_attr` to bound that work. No state is kept between calls,
 * and just `normalize_cell_style` changes its argument.
 */
#include "velto-readers/src/html/table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace velto_readers::html::table {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_cell(const tree::Element* e) { return e && (e->name == "td" || e->name == "th"); }

// A decimal number with optional sign, fraction and exponent, all of it.
std::optional<double> read_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view body = s;
  // `from_chars` accepts a leading minus but no plus, so the plus is dropped here.
  if (body.front() == '+') body.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::optional<double> percentage(std::string_view text) {
  text = tree::trim_white_space(text);
  if (!text.ends_with('%')) return std::nullopt;
  // The second trim allows a space before the sign: "25%" and "25 %" both give 0.25, while "25px"
  // gives none.
  auto n = read_number(tree::trim_white_space(text.substr(0, text.size() - 1)));
  if (!n) return std::nullopt;
  return *n / 100;
}

}  // namespace

std::int32_t span_attr(const tree::Element& element, std::string_view name) {
  // Spans from any format are clamped to 1,000, rows as well as columns.
  constexpr std::int64_t kLimit = 1000;
  auto value = tree::attr_value(element, name);
  if (!value) return 1;
  std::string_view v = tree::trim_white_space(*value);
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // Digits alone may follow the sign, so "2.5" and "3px" count as malformed and give 1.
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) return 1;
  std::int64_t n = 0;
  if (std::from_chars(v.data(), v.data() + v.size(), n).ec != std::errc{}) return 1;
  if (negative) n = -n;
  // Zero and negative spans give 1. So does a number past the 32-bit range, which is not clamped:
  // "5000" gives 1000, but "3000000000" gives 1.
  if (n < INT32_MIN || n > INT32_MAX || n < 1) return 1;
  return static_cast<std::int32_t>(std::min(n, kLimit));
}

std::optional<ast::Alignment> parse_alignment(std::string_view text) {
  std::string v = ascii_lower(tree::trim_white_space(text));
  if (v == "left") return ast::Alignment::AlignLeft;
  if (v == "right") return ast::Alignment::AlignRight;
  if (v == "center") return ast::Alignment::AlignCenter;
  return std::nullopt;
}

ast::Alignment cell_alignment(const tree::Element& cell) {
  // An `align` that is present but not recognised does not end the search: `align="justify"` with
  // `text-align: right` in the style gives right.
  if (auto align = tree::attr_value(cell, "align"))
    if (auto a = parse_alignment(*align)) return *a;
  if (auto style = tree::attr_value(cell, "style"))
    if (auto value = tree::style_property(*style, "text-align"))
      if (auto a = parse_alignment(*value)) return *a;
  return ast::Alignment::AlignDefault;
}

void normalize_cell_style(ast::Attr& attr) {
  auto pair = std::find_if(attr.attributes.begin(), attr.attributes.end(),
                           [](const auto& kv) { return kv.first == "style"; });
  if (pair == attr.attributes.end()) return;
  std::string out;
  // This view points into the attribute's own string, so the new text is built in `out` and
  // assigned after the loop.
  std::string_view style = pair->second;
  for (std::size_t from = 0; from <= style.size();) {
    std::size_t semi = style.find(';', from);
    std::string_view piece = style.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
    std::size_t colon = piece.find(':');
    // A piece without a colon is dropped, and the others are rewritten with uniform spacing:
    // `color:red;text-align:center; width : 10px` becomes `color: red; width: 10px`.
    if (colon != std::string_view::npos) {
      std::string_view key = tree::trim_white_space(piece.substr(0, colon));
      if (!key.empty() && ascii_lower(key) != "text-align") {
        if (!out.empty()) out += "; ";
        out.append(key).append(": ").append(tree::trim_white_space(piece.substr(colon + 1)));
      }
    }
    if (semi == std::string_view::npos) break;
    from = semi + 1;
  }
  // If nothing but alignment was there, the attribute goes away altogether instead of staying
  // empty.
  if (out.empty())
    attr.attributes.erase(pair);
  else
    pair->second = std::move(out);
}

std::vector<ast::ColWidth> column_widths(const tree::Element& colgroup) {
  struct Entry {
    bool star = false;
    std::optional<double> fixed;
  };
  std::vector<Entry> entries;
  for (const tree::Node& n : colgroup.children) {
    const tree::Element* col = n.element();
    if (!col || col->name != "col") continue;
    std::int32_t span = span_attr(*col, "span");
    Entry entry;
    auto width = tree::attr_value(*col, "width");
    std::string_view w = width ? tree::trim_white_space(*width) : std::string_view();
    if (width && w == "*") {
      entry.star = true;
    } else {
      // A width that is no percentage, such as "100px", counts as absent, and the style is asked
      // next.
      entry.fixed = width ? percentage(w) : std::nullopt;
      if (!entry.fixed)
        if (auto style = tree::attr_value(*col, "style"))
          if (auto value = tree::style_property(*style, "width")) entry.fixed = percentage(*value);
    }
    // A `col` stands for `span` columns, each with the full width: 20% over two columns takes up
    // 0.4.
    for (std::int32_t k = 0; k < span; ++k) entries.push_back(entry);
  }
  double fixed = 0;
  std::size_t stars = 0;
  for (const Entry& e : entries) {
    if (e.fixed) fixed += *e.fixed;
    if (e.star) ++stars;
  }
  // Star columns split what the fixed ones leave: 40%, `*`, `*` give 0.4, 0.3, 0.3. Columns with
  // neither kind of width have no part in this sum and keep the default.
  double share = stars ? (1 - fixed) / static_cast<double>(stars) : 0;
  if (!(share > 0)) share = 0;
  std::vector<ast::ColWidth> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) {
    if (e.fixed)
      out.push_back(ast::ColWidth{*e.fixed});
    else if (e.star)
      out.push_back(ast::ColWidth{share});
    else
      out.push_back(ast::ColWidth{});
  }
  return out;
}

std::int32_t row_head_columns(const std::vector<std::span<const tree::Node>>& rows) {
  struct Pending {
    std::int64_t remaining = 0;
    bool header = false;
  };
  // For each column, how many further rows a cell from above still covers, and whether that cell
  // is a header.
  std::vector<Pending> pending;
  std::optional<std::int64_t> common;
  bool same = true;
  for (std::span<const tree::Node> row : rows) {
    std::size_t column = 0;
    bool lead = true;
    std::int64_t count = 0;
    for (const tree::Node& n : row) {
      // Columns covered from above come before the next cell. With a `th` of rowspan 2 and a `td`
      // in the first row, a lone `td` in the second starts at column 1, and both rows count one
      // header column.
      while (column < pending.size() && pending[column].remaining > 0) {
        --pending[column].remaining;
        lead = lead && pending[column].header;
        if (lead) ++count;
        ++column;
      }
      const tree::Element* cell = n.element();
      if (!is_cell(cell)) continue;
      bool th = cell->name == "th";
      std::int32_t colspan = span_attr(*cell, "colspan");
      std::int32_t rowspan = span_attr(*cell, "rowspan");
      for (std::int32_t k = 0; k < colspan; ++k, ++column) {
        // Once a data cell is met, `lead` stays false for the row: `th th td th` counts 2.
        lead = lead && th;
        if (lead) ++count;
        if (rowspan > 1) {
          if (pending.size() <= column) pending.resize(column + 1);
          // The current row already uses up one row of the span, hence the less one.
          pending[column] = Pending{rowspan - 1, th};
        }
      }
    }
    // One differing row is enough to give 0 for the whole table: counts of 1 and 2 are not reduced
    // to the smaller.
    if (common && *common != count) same = false;
    common = count;
  }
  if (!common || !same || *common >= 2147483648LL) return 0;
  return static_cast<std::int32_t>(*common);
}

}  // namespace velto_readers::html::table
