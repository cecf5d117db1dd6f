/*
 * Turns parsed TeX structures into nested Office Math elements: fractions, radicals, accents,
 * boxes, matrices, aligned rows and delimiter groups. A builder has its atom lists lowered by the
 * shared walk, through `script_slot` or directly through `lower_seq`, then wraps the results in
 * schema order, and gives nothing as soon as one list fails. `matrix` and `grid` share
 * `grid_body`, and fenced forms go through `fence`, except a group with middle delimiters, which
 * writes its own "m:d". Nothing is kept between calls: style and depth travel as arguments.
 */
#include "velto-writers/src/math/omml/structures.hpp"

#include <algorithm>

namespace velto_writers::math::omml::structures {

namespace {

namespace body = parse::body;
using parse::ColumnAlign;
using parse::Delim;
using parse::Row;

constexpr std::string_view kWordJoiner = "\u2060";

struct DelimGlyphs {
  std::string_view left;
  std::string_view right;
};

// By `Delim` code.
constexpr DelimGlyphs kDelims[] = {
    {"(", ")"},
    {"[", "]"},
    {"{", "}"},
    {"|", "|"},
    {"\u2225", "\u2225"},
    {"\u2016", "\u2016"},
    {"\u27E8", "\u27E9"},
    {"\u230A", "\u230B"},
    {"\u2308", "\u2309"},
    {"\u231C", "\u231C"},
    {"\u231D", "\u231D"},
};

// The enum value is used directly as the row index, so `kDelims` must keep the order of `Delim`
// and have a row for each enumerator. A missing delimiter gives an empty string, which the callers
// still write out.
std::string_view delim_glyph(std::optional<Delim> d, bool left) {
  if (!d) return "";
  const DelimGlyphs& g = kDelims[static_cast<std::size_t>(*d)];
  return left ? g.left : g.right;
}

struct AccentRow {
  std::string_view name;
  std::string_view chr;
};

constexpr AccentRow kAccents[] = {
    {"bar", "\u203E"},           {"hat", "\u0302"},           {"widehat", "\u0302"},
    {"vec", "\u20D7"},           {"overrightarrow", "\u20D7"}, {"dot", "\u0307"},
    {"ddot", "\u0308"},          {"dddot", "\u20DB"},          {"ddddot", "\u20DC"},
    {"tilde", "\u0303"},         {"widetilde", "\u0303"},      {"check", "\u030C"},
    {"breve", "\u0306"},         {"acute", "\u0301"},          {"grave", "\u0300"},
    {"mathring", "\u030A"},      {"overleftarrow", "\u20D6"},  {"underleftarrow", "\u20EE"},
    {"underrightarrow", "\u20EF"}, {"overleftrightarrow", "\u20E1"},
};

// The list one level deeper, made non-empty.
std::optional<Elements> slot(const Atoms& atoms, const OmmlStyle& style, int depth) {
  // The depth goes on unchanged because `script_slot` adds the level itself; direct calls of
  // `lower_seq` in this namespace pass `depth + 1` instead.
  return script_slot(atoms, style, depth);
}

std::string_view align_name(ColumnAlign a) {
  switch (a) {
    case ColumnAlign::Left: return "left";
    case ColumnAlign::Right: return "right";
    case ColumnAlign::Center: break;
  }
  return "center";
}

// The alignment of column `i`, counted from zero. In the right-center-left cycle column 4 is
// "center" (4 % 3 = 1). A listed rule that is shorter than the widest row centres the rest: with
// two entries, column 2 falls back to "center".
std::string_view column_align(const ColumnRule& rule, std::size_t i) {
  switch (rule.kind) {
    case ColumnRule::Kind::Center: return "center";
    case ColumnRule::Kind::Left: return "left";
    case ColumnRule::Kind::Right: return "right";
    case ColumnRule::Kind::RightCenterLeft: {
      constexpr std::string_view kCycle[] = {"right", "center", "left"};
      return kCycle[i % 3];
    }
    case ColumnRule::Kind::LeftRight: return i % 2 == 0 ? "left" : "right";
    case ColumnRule::Kind::Listed:
      if (rule.listed && i < rule.listed->size()) return align_name((*rule.listed)[i]);
      return "center";
  }
  return "center";
}

// The alignment point between two cells: an empty run marked "m:aln".  An
// "&" in the text would mark it as well, but LibreOffice reads that as its
// "and" operator, which wants an operand on each side, and draws the formula
// as an error; it reads the empty literal as an empty operand, so a row that
// opens with a relation stays whole there too.
Element alignment_point() { return run("", Element("m:rPr").child(Element("m:lit")).child(Element("m:aln"))); }

// One "m:e" per row: the cells in order with an alignment point between them.
std::optional<Element> equation_array(const std::vector<Row>& rows, const OmmlStyle& style, int depth) {
  Element arr("m:eqArr");
  for (const Row& row : rows) {
    Elements line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Points go between cells only, so three cells get two points and a one-cell row gets none.
      if (i > 0) line.push_back(alignment_point());
      auto cell = lower_seq(row[i], style, depth + 1, false);
      if (!cell) return std::nullopt;
      for (Element& e : *cell) line.push_back(std::move(e));
    }
    // A row without cells, or with one empty cell, leaves `line` empty; the filler keeps its "m:e"
    // from being empty.
    arr.push(wrap("m:e", non_empty(std::move(line))));
  }
  return arr;
}

}  // namespace

// The characters are written even when empty, since Office Math reads a missing "m:begChr" or
// "m:endChr" as a parenthesis. That is how a one-sided brace keeps its other side blank.
Element fence(std::string_view open, std::string_view close, Elements elements) {
  Element props = Element("m:dPr")
                      .child(val("m:begChr", open))
                      .child(val("m:sepChr", ""))
                      .child(val("m:endChr", close))
                      .child(Element("m:grow"));
  return Element("m:d").child(std::move(props)).child(wrap("m:e", std::move(elements)));
}

// `e` has to be a finished "m:e", as it goes straight under "m:bar" without another wrapper.
Element over_bar(std::string_view pos, Element e) {
  return Element("m:bar").child(Element("m:barPr").child(val("m:pos", pos))).child(std::move(e));
}

std::optional<Element> border_box(const Atoms& atoms, const OmmlStyle& style, int depth) {
  auto inner = slot(atoms, style, depth);
  if (!inner) return std::nullopt;
  return Element("m:borderBox").child(wrap("m:e", std::move(*inner)));
}

// The argument is lowered before the name is looked up, so a failing argument and an unknown name
// both end in nothing. `e` is moved in one branch only, and each of those branches returns at
// once.
std::optional<Element> accent(std::string_view name, const Atoms& atoms, const OmmlStyle& style,
                              int depth) {
  auto inner = slot(atoms, style, depth);
  if (!inner) return std::nullopt;
  Element e = wrap("m:e", std::move(*inner));
  if (name == "overline") return over_bar("top", std::move(e));
  if (name == "underline") return over_bar("bot", std::move(e));
  for (const AccentRow& r : kAccents) {
    if (r.name != name) continue;
    return Element("m:acc").child(Element("m:accPr").child(val("m:chr", r.chr))).child(std::move(e));
  }
  return std::nullopt;
}

std::optional<Element> fraction(const Atoms& num, const Atoms& den, std::string_view type,
                                const OmmlStyle& style, int depth) {
  auto n = slot(num, style, depth);
  if (!n) return std::nullopt;
  auto d = slot(den, style, depth);
  if (!d) return std::nullopt;
  return Element("m:f")
      .child(Element("m:fPr").child(val("m:type", type)))
      .child(wrap("m:num", std::move(*n)))
      .child(wrap("m:den", std::move(*d)));
}

// "noBar" stacks the two lists without a line, and the form then picks the fence: 0 parentheses, 1
// braces, 2 brackets, 3 none.
std::optional<Element> binomial(std::uint8_t form, const Atoms& top, const Atoms& bottom,
                                const OmmlStyle& style, int depth) {
  auto f = fraction(top, bottom, "noBar", style, depth);
  if (!f) return std::nullopt;
  if (form == 3) return f;  // \atop: no fences
  constexpr DelimGlyphs kForms[] = {{"(", ")"}, {"{", "}"}, {"[", "]"}};
  // Forms above 3 take the parentheses, which also keeps the index inside the three rows.
  const DelimGlyphs& g = kForms[form < 3 ? form : 0];
  Elements inner;
  inner.push_back(std::move(*f));
  return fence(g.left, g.right, std::move(inner));
}

std::optional<Element> radical(const std::optional<Atoms>& index, const Atoms& radicand,
                               const OmmlStyle& style, int depth) {
  auto e = slot(radicand, style, depth);
  if (!e) return std::nullopt;
  // An index that is present but empty still counts as a degree: `slot` fills it and it is not
  // hidden.
  if (index) {
    auto deg = slot(*index, style, depth);
    if (!deg) return std::nullopt;
    return Element("m:rad").child(wrap("m:deg", std::move(*deg))).child(wrap("m:e", std::move(*e)));
  }
  // The schema requires "m:deg" in every "m:rad", so a plain square root carries an empty one and
  // hides it with "m:degHide".
  return Element("m:rad")
      .child(Element("m:radPr").child(val("m:degHide", "on")))
      .child(Element("m:deg"))
      .child(wrap("m:e", std::move(*e)));
}

// The matrix without fences. `rule` is consulted once per column, while the cells are lowered row
// by row; one cell without an OMML form drops the whole matrix.
std::optional<Element> grid_body(const std::vector<Row>& rows, ColumnRule rule, const OmmlStyle& style,
                                 int depth) {
  std::size_t columns = 0;
  // The widest row sets the number of column entries: rows of two and three cells give three.
  // Shorter rows are not padded and simply hold fewer "m:e".
  for (const Row& r : rows) columns = std::max(columns, r.size());
  Element mcs("m:mcs");
  for (std::size_t i = 0; i < columns; ++i) {
    // The schema's sequence inside "m:mcPr" is the count, then the alignment.
    Element props = Element("m:mcPr").child(val("m:count", "1")).child(val("m:mcJc", column_align(rule, i)));
    mcs.push(Element("m:mc").child(std::move(props)));
  }
  Element m("m:m");
  m.push(Element("m:mPr")
             .child(val("m:baseJc", "center"))
             .child(val("m:plcHide", "on"))
             .child(std::move(mcs)));
  for (const Row& r : rows) {
    Element mr("m:mr");
    for (const Atoms& cell : r) {
      // Lowered directly and not through `slot`, whose filler would hide an empty cell from the
      // check below.
      auto e = lower_seq(cell, style, depth + 1, false);
      if (!e) return std::nullopt;
      // An empty cell holds a word joiner: office suites drop a cell with
      // no text, or only a zero-width space, and the cells after it move.
      if (e->empty()) e->push_back(run(kWordJoiner));
      mr.push(wrap("m:e", std::move(*e)));
    }
    m.push(std::move(mr));
  }
  return m;
}

std::optional<Element> matrix(std::uint8_t form, const std::vector<Row>& rows, const OmmlStyle& style,
                              int depth) {
  auto m = grid_body(rows, {ColumnRule::Kind::Center}, style, depth);
  if (!m) return std::nullopt;
  constexpr DelimGlyphs kForms[] = {
      {"", ""}, {"(", ")"}, {"[", "]"}, {"{", "}"}, {"\u2223", "\u2223"}, {"\u2225", "\u2225"},
  };
  // Form 0 is the bare matrix. The bound also sends forms without a row here, so the index below
  // stays within 1 to 5; form 5, for example, gets double bars.
  if (form == 0 || form >= std::size(kForms)) return m;
  Elements inner;
  inner.push_back(std::move(*m));
  return fence(kForms[form].left, kForms[form].right, std::move(inner));
}

// Picks the layout by environment form. The first three forms have special handling, 5 and 6
// differ only in their column cycle, and the remaining ones are centred matrices.
std::optional<Element> grid(std::uint8_t form, const std::vector<ColumnAlign>& aligns,
                            const std::vector<Row>& rows, const OmmlStyle& style, int depth) {
  using K = ColumnRule::Kind;
  switch (form) {
    case 0: {
      // One row with two cells is enough to make all rows an equation array. When no row has a
      // second cell there is nothing to align, and a right-aligned matrix is built.
      bool columns = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.size() >= 2; });
      if (columns) return equation_array(rows, style, depth);
      return grid_body(rows, {K::Right}, style, depth);
    }
    case 1:
      if (aligns.empty()) return grid_body(rows, {K::Center}, style, depth);
      // The rule only points at `aligns`, which is enough because `grid_body` has finished with it
      // before this call returns.
      return grid_body(rows, {K::Listed, &aligns}, style, depth);
    case 2: {
      auto m = grid_body(rows, {K::Left}, style, depth);
      if (!m) return std::nullopt;
      Elements inner;
      inner.push_back(std::move(*m));
      // Only the left brace is drawn; the empty closing character suppresses the right one.
      return fence("{", "", std::move(inner));
    }
    case 5: return grid_body(rows, {K::RightCenterLeft}, style, depth);
    case 6: return grid_body(rows, {K::LeftRight}, style, depth);
    default: return grid_body(rows, {K::Center}, style, depth);
  }
}

// A \left..\right group. Each `Middle` atom in the body ends one segment, and each segment becomes
// its own "m:e" in a single "m:d", with the middle glyph as the separator between them.
std::optional<Element> delimited(std::optional<Delim> left, std::optional<Delim> right, const Atoms& body,
                                 const OmmlStyle& style, int depth) {
  std::string_view open = delim_glyph(left, true);
  std::string_view close = delim_glyph(right, false);
  // Segments between the middle delimiters, as index ranges of the body.
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  std::optional<std::string_view> separator;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (auto* m = std::get_if<body::Middle>(&body[i].nucleus)) {
      segments.emplace_back(start, i);
      bool opening_form = m->opening;
      // "m:d" has a single "m:sepChr" for all its gaps, so the last `Middle` found sets it.
      separator = delim_glyph(m->delim, opening_form);
      start = i + 1;
    }
  }
  // This asks whether a `Middle` was seen, not whether its glyph is empty: an empty separator
  // still splits the body.
  if (!separator) {
    auto inner = lower_seq(body, style, depth + 1, false);
    if (!inner) return std::nullopt;
    return fence(open, close, std::move(*inner));
  }
  // The stretch after the last `Middle`. For a body of atom, `Middle`, atom the segments are (0,
  // 1) and (2, 3); with a `Middle` at the very end this one is empty and gets a filler below.
  segments.emplace_back(start, body.size());
  Element props = Element("m:dPr")
                      .child(val("m:begChr", open))
                      .child(val("m:sepChr", *separator))
                      .child(val("m:endChr", close))
                      .child(Element("m:grow"));
  Element d("m:d");
  d.push(std::move(props));
  for (auto [from, to] : segments) {
    auto inner = lower_seq(std::span<const Atom>(body).subspan(from, to - from), style, depth + 1, false);
    if (!inner) return std::nullopt;
    d.push(wrap("m:e", non_empty(std::move(*inner))));
  }
  return d;
}

}  // namespace velto_writers::math::omml::structures
