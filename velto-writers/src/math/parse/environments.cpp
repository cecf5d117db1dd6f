/*
 * Turns the tokens behind \begin, behind \left and inside a braced row list into atoms for
 * matrices, grids, fences and plain content. The three readers run the same kind of loop: they
 * handle the tokens that have a structural meaning at their own level and hand the rest to
 * parse_atom_into with a greater depth. Each of them refuses to start above kMaxDepth. A failure
 * inside makes the whole construct fail, and `pos` may then stand anywhere within it, so a caller
 * that wants to try something else has to keep its own copy of the position.
 */
#include "velto-writers/src/math/parse/environments.hpp"

#include <string>
#include <string_view>

#include "velto-writers/src/math/parse/scripts.hpp"
#include "velto-writers/src/math/parse/text.hpp"

namespace velto_writers::math::parse::environments {

namespace {

template <class T>
const T* as(const Token& t) {
  return std::get_if<T>(&t);
}

bool is_char(const Token& t, char32_t c) {
  auto* ch = as<tok::Char>(t);
  return ch && ch->c == c;
}

bool is_command(const Token& t, std::string_view name) {
  auto* cmd = as<tok::Command>(t);
  return cmd && cmd->name == name;
}

void skip_spaces(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  while (pos < end && as<tok::Space>(tokens[pos])) ++pos;
}

struct DelimName {
  std::string_view name;
  Delim delim;
};

// Opening and closing names share one Delim, since the side follows from the place in
// body::Fenced. The names are unique, which lets parse_delimiter run through the table without
// stopping at a match.
constexpr DelimName kCommandDelims[] = {
    {"{", Delim::Curly},       {"}", Delim::Curly},         {"|", Delim::Parallel},
    {"Vert", Delim::DoubleBar}, {"lVert", Delim::Parallel},  {"rVert", Delim::Parallel},
    {"vert", Delim::Bar},       {"lvert", Delim::Bar},       {"rvert", Delim::Bar},
    {"lceil", Delim::Ceil},     {"rceil", Delim::Ceil},      {"lbrace", Delim::Curly},
    {"rbrace", Delim::Curly},   {"langle", Delim::Angle},    {"rangle", Delim::Angle},
    {"lfloor", Delim::Floor},   {"rfloor", Delim::Floor},    {"ulcorner", Delim::UpperLeftCorner},
    {"urcorner", Delim::UpperRightCorner}, {"lbrack", Delim::Bracket},   {"rbrack", Delim::Bracket},
};

// A delimiter, "." for none (an empty optional inside), or nothing when the
// token is not a delimiter.
std::optional<std::optional<Delim>> parse_delimiter(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  using Result = std::optional<std::optional<Delim>>;
  skip_spaces(tokens, end, pos);
  if (pos >= end) return std::nullopt;
  const Token& t = tokens[pos];
  Result result;
  if (auto* ch = as<tok::Char>(t)) {
    switch (ch->c) {
      case '(': case ')': result = Result(Delim::Paren); break;
      case '[': case ']': result = Result(Delim::Bracket); break;
      case '<': case '>': result = Result(Delim::Angle); break;
      case '|': result = Result(Delim::Bar); break;
      // The in_place form engages the outer optional and leaves the inner one empty.
      // Result(std::nullopt) would empty the outer one and read as "not a delimiter".
      case '.': result = Result(std::in_place, std::nullopt); break;
      default: return std::nullopt;
    }
  } else if (auto* cmd = as<tok::Command>(t)) {
    for (const auto& d : kCommandDelims) {
      if (d.name == cmd->name) result = Result(d.delim);
    }
    if (!result) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Only an accepted delimiter is stepped over; on failure `pos` has passed leading spaces at
  // most.
  ++pos;
  return result;
}

// A \middle sign has no side given by its place, so its row says whether it counts as opening. An
// empty `delim`, used for ".", is a middle without a sign.
struct MiddleName {
  std::string_view name;
  std::optional<Delim> delim;
  bool opening;
};

constexpr MiddleName kMiddleChars[] = {
    {"(", Delim::Paren, true},   {")", Delim::Paren, false},  {"[", Delim::Bracket, true},
    {"]", Delim::Bracket, false}, {"<", Delim::Angle, true},   {">", Delim::Angle, false},
    {"|", Delim::Bar, true},      {".", std::nullopt, true},
};

constexpr MiddleName kMiddleCommands[] = {
    {"{", Delim::Curly, true},        {"}", Delim::Curly, false},       {"|", Delim::Parallel, true},
    {"vert", Delim::Bar, true},       {"Vert", Delim::DoubleBar, true}, {"lVert", Delim::Parallel, true},
    {"rVert", Delim::Parallel, true}, {"lvert", Delim::Bar, true},      {"rvert", Delim::Bar, false},
    {"lceil", Delim::Ceil, true},     {"rceil", Delim::Ceil, false},    {"lbrace", Delim::Curly, true},
    {"rbrace", Delim::Curly, false},  {"langle", Delim::Angle, true},   {"rangle", Delim::Angle, false},
    {"lfloor", Delim::Floor, true},   {"rfloor", Delim::Floor, false},
    {"ulcorner", Delim::UpperLeftCorner, true}, {"urcorner", Delim::UpperRightCorner, false},
    {"lbrack", Delim::Bracket, true}, {"rbrack", Delim::Bracket, false},
};

// Looks the sign up without consuming it; parse_delimited steps over the token after a match.
std::optional<Atom> middle(const Token& t) {
  std::string name;
  const MiddleName* table;
  std::size_t size;
  if (auto* ch = as<tok::Char>(t)) {
    // The cast below keeps only the low byte, so without this test U+0128 would become 0x28 and be
    // taken for "(".
    if (ch->c >= 0x80) return std::nullopt;
    name = std::string(1, static_cast<char>(ch->c));
    table = kMiddleChars;
    size = std::size(kMiddleChars);
  } else if (auto* cmd = as<tok::Command>(t)) {
    name = cmd->name;
    table = kMiddleCommands;
    size = std::size(kMiddleCommands);
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (table[i].name == name) return Atom(body::Middle{table[i].opening, table[i].delim});
  }
  return std::nullopt;
}

// A script or prime inside a fence or a cell, where no script state is kept.
bool attach_plain_script(Atoms& list, ScriptKind kind, Atoms script) {
  // A script needs an atom to sit on, and an atom holds one script of each kind: "x_1^2" fills
  // both slots, while "x_1_2" fails at the second subscript. Callers turn the false into a failure
  // of the whole construct.
  if (list.empty()) return false;
  auto& slot = kind == ScriptKind::Sub ? list.back().sub : list.back().sup;
  if (slot) return false;
  slot = std::move(script);
  return true;
}

enum class Shape { Matrix, Grid, Content };

// The form is numbered separately for each shape: 2 means bmatrix for a Matrix but cases for a
// Grid. It is handed on unchanged to the finished atom.
struct Kind {
  Shape shape;
  std::uint8_t form;
};

std::optional<Kind> classify(std::string_view name) {
  struct Row {
    std::string_view name;
    Shape shape;
    std::uint8_t form;
  };
  static constexpr Row kRows[] = {
      {"matrix", Shape::Matrix, 0},    {"pmatrix", Shape::Matrix, 1},   {"bmatrix", Shape::Matrix, 2},
      {"Bmatrix", Shape::Matrix, 3},   {"vmatrix", Shape::Matrix, 4},   {"Vmatrix", Shape::Matrix, 5},
      {"align", Shape::Grid, 0},       {"align*", Shape::Grid, 0},      {"aligned", Shape::Grid, 0},
      {"aligned*", Shape::Grid, 0},    {"alignat", Shape::Grid, 0},     {"alignat*", Shape::Grid, 0},
      {"alignedat", Shape::Grid, 0},   {"alignedat*", Shape::Grid, 0},  {"split", Shape::Grid, 0},
      {"array", Shape::Grid, 1},       {"cases", Shape::Grid, 2},       {"gather", Shape::Grid, 4},
      {"gather*", Shape::Grid, 4},     {"gathered", Shape::Grid, 4},    {"multline", Shape::Grid, 4},
      {"multline*", Shape::Grid, 4},   {"multlined", Shape::Grid, 4},   {"multlined*", Shape::Grid, 4},
      {"smallmatrix", Shape::Grid, 4}, {"eqnarray", Shape::Grid, 5},    {"eqnarray*", Shape::Grid, 5},
      {"flalign", Shape::Grid, 6},     {"flalign*", Shape::Grid, 6},    {"flaligned", Shape::Grid, 6},
      {"flaligned*", Shape::Grid, 6},  {"equation", Shape::Content, 0}, {"equation*", Shape::Content, 0},
  };
  for (const auto& r : kRows) {
    if (r.name == name) return Kind{r.shape, r.form};
  }
  return std::nullopt;
}

// These names may have a "[..]" after them and have no row in classify, so parse_environment cuts
// their star before the lookup. Names such as align* are listed in classify with the star and must
// stay out of this list, or they would lose it and gain the bracket.
bool starred_with_bracket(std::string_view name) {
  static constexpr std::string_view kNames[] = {"cases*",   "matrix*",  "pmatrix*", "bmatrix*",
                                                "Bmatrix*", "vmatrix*", "Vmatrix*", "smallmatrix*"};
  for (auto n : kNames) {
    if (n == name) return true;
  }
  return false;
}

std::optional<std::string> strict_name(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  auto pieces = text::parse_verbatim_group(tokens, end, pos, true);
  if (!pieces) return std::nullopt;
  return text::text_pieces_to_string(*pieces);
}

// After a row break: "[..]" right after it is a spacing argument.
void skip_row_spacing(const Tokens& tokens, std::size_t end, std::size_t& pos) {
  if (pos + 1 >= end || !is_char(tokens[pos], '[')) return;
  for (std::size_t i = pos + 1; i < end; ++i) {
    if (is_char(tokens[i], ']')) {
      pos = i + 1;
      return;
    }
  }
}

}  // namespace

// "l|p{3cm}r" gives Left, Left, Right: the bar adds no column, p counts as a left-aligned one, and
// the c and m of "3cm" are skipped because the depth is 1 there. Without the depth they would add
// two columns.
std::vector<ColumnAlign> parse_column_aligns(std::string_view columns) {
  std::vector<ColumnAlign> out;
  int depth = 0;
  for (char c : columns) {
    if (c == '{') ++depth;
    else if (c == '}') --depth;
    else if (depth > 0) continue;
    else if (c == 'l' || c == 'p' || c == 'm' || c == 'b') out.push_back(ColumnAlign::Left);
    else if (c == 'c') out.push_back(ColumnAlign::Center);
    else if (c == 'r') out.push_back(ColumnAlign::Right);
  }
  return out;
}

// Collects atoms until \right and its delimiter are found. Either side may be ".", which leaves
// that side of the fence empty. Running out of tokens first is a failure, so a \left without its
// \right yields nothing.
std::optional<Atom> parse_delimited(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  auto open = parse_delimiter(tokens, end, pos);
  if (!open) return std::nullopt;
  Atoms inner;
  while (pos < end) {
    const Token& t = tokens[pos];
    if (is_command(t, "right")) {
      ++pos;
      auto close = parse_delimiter(tokens, end, pos);
      if (!close) return std::nullopt;
      return Atom(body::Fenced{std::move(inner), *open, *close});
    }
    if (is_command(t, "middle")) {
      ++pos;
      skip_spaces(tokens, end, pos);
      if (pos >= end) return std::nullopt;
      auto m = middle(tokens[pos]);
      if (!m) return std::nullopt;
      ++pos;
      inner.push_back(std::move(*m));
    } else if (as<tok::Space>(t)) {
      ++pos;
    } else if (as<tok::BeginGroup>(t)) {
      ++pos;
      auto group = parse_atoms(tokens, end, pos, depth + 1, true);
      if (!group) return std::nullopt;
      // An empty group still leaves an atom, so that a script after it, as in "{}^2", has
      // something to attach to. The atoms of other groups are spliced in without a wrapper.
      if (group->empty()) {
        inner.emplace_back(body::EmptyGroup{});
      } else {
        std::move(group->begin(), group->end(), std::back_inserter(inner));
      }
    } else if (as<tok::EndGroup>(t)) {
      // This brace would close a group opened before \left, so the fence cannot be completed.
      return std::nullopt;
    } else if (is_char(t, '\'')) {
      ++pos;
      if (inner.empty()) return std::nullopt;
      // The prime goes onto the last atom read, which is why an empty list is refused just above.
      scripts::push_prime(inner.back());
    } else if (as<tok::Subscript>(t) || as<tok::Superscript>(t)) {
      ScriptKind kind = as<tok::Subscript>(t) ? ScriptKind::Sub : ScriptKind::Sup;
      ++pos;
      auto script = parse_script(tokens, end, pos, depth + 1);
      if (!script || !attach_plain_script(inner, kind, std::move(*script))) return std::nullopt;
    } else if (!parse_atom_into(tokens, end, pos, depth + 1, inner)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Atoms> parse_environment(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  auto name = strict_name(tokens, end, pos);
  if (!name) return std::nullopt;
  bool bracket = starred_with_bracket(*name);
  // "pmatrix*" is looked up as "pmatrix", but `name` keeps its star because \end has to repeat it.
  auto kind = classify(bracket ? std::string_view(*name).substr(0, name->size() - 1) : std::string_view(*name));
  if (!kind) return std::nullopt;
  std::vector<ColumnAlign> aligns;
  if (*name == "array") {
    auto columns = strict_name(tokens, end, pos);
    if (!columns) return std::nullopt;
    aligns = parse_column_aligns(*columns);
  } else if (*name == "alignat" || *name == "alignat*" || *name == "alignedat" || *name == "alignedat*") {
    // The argument of the alignat family has to be present, but its content is not used.
    if (!strict_name(tokens, end, pos)) return std::nullopt;
  }
  Atoms lead;
  // The bracket is not interpreted: its characters are kept as plain atoms, brackets included, and
  // later put in front of the first cell. Only characters, numbers and spaces are accepted. On any
  // other token, or without a "]", the collected atoms are dropped and `pos` stays on the "[", so
  // the loop below reads it as ordinary content.
  if (bracket && pos < end && is_char(tokens[pos], '[')) {
    Atoms collected;
    collected.emplace_back(body::Char{'['});
    std::size_t i = pos + 1;
    bool closed = false;
    for (; i < end; ++i) {
      const Token& t = tokens[i];
      if (is_char(t, ']')) {
        collected.emplace_back(body::Char{']'});
        closed = true;
        break;
      }
      if (auto* ch = as<tok::Char>(t)) {
        collected.emplace_back(body::Char{ch->c});
      } else if (auto* num = as<tok::Number>(t)) {
        collected.emplace_back(body::Number{num->text});
      } else if (as<tok::Space>(t)) {
        collected.emplace_back(body::Char{' '});
      } else {
        break;
      }
    }
    if (closed) {
      lead = std::move(collected);
      pos = i + 1;
    }
  }
  // The content is read at depth + 1 or depth + 2, so an environment that sits exactly at
  // kMaxDepth gets no further than its header.
  if (depth >= kMaxDepth) return std::nullopt;
  std::vector<Row> rows;
  Row row;
  Atoms cell;
  bool finished = false;
  while (pos < end && !finished) {
    const Token& t = tokens[pos];
    // The tokenizer names a command after the character behind the backslash, so the row break
    // "\\" is the command named "\".
    if (is_command(t, "\\")) {
      ++pos;
      row.push_back(std::move(cell));
      // A moved-from vector has no promised content, so the clear is what makes the next cell
      // start empty. The same holds for `row` below.
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      skip_row_spacing(tokens, end, pos);
    } else if (is_char(t, '&')) {
      ++pos;
      row.push_back(std::move(cell));
      cell.clear();
    } else if (is_command(t, "end")) {
      ++pos;
      auto closing = strict_name(tokens, end, pos);
      // The name must match in full, star included: \begin{align*} is not closed by \end{align}.
      if (!closing || *closing != *name) return std::nullopt;
      // The last cell and row are stored even when empty, so a finished environment has at least
      // one row with one cell. A "\\" right before \end therefore adds a row with one empty cell.
      row.push_back(std::move(cell));
      rows.push_back(std::move(row));
      finished = true;
    } else if (is_command(t, "begin")) {
      ++pos;
      // The inner call consumes its own "&", "\\" and \end, so they cannot split this cell or
      // close this environment. Its atoms join the current cell.
      auto nested = parse_environment(tokens, end, pos, depth + 1);
      if (!nested) return std::nullopt;
      std::move(nested->begin(), nested->end(), std::back_inserter(cell));
    } else if (is_command(t, "label") || is_command(t, "tag")) {
      bool label = is_command(t, "label");
      ++pos;
      auto text = read_label_arg(tokens, end, pos);
      if (!text) return std::nullopt;
      // A \label becomes an atom in the cell when its argument yields text. A \tag has its
      // argument read in the same way, only to get past it.
      if (label && *text) cell.emplace_back(body::Label{std::move(**text)});
    } else if (is_command(t, "hline") || is_command(t, "hdashline") || is_command(t, "nonumber") ||
               as<tok::Space>(t)) {
      ++pos;
    } else if (is_char(t, '\'')) {
      ++pos;
      if (cell.empty()) return std::nullopt;
      scripts::push_prime(cell.back());
    } else if (as<tok::Subscript>(t) || as<tok::Superscript>(t)) {
      ScriptKind kind = as<tok::Subscript>(t) ? ScriptKind::Sub : ScriptKind::Sup;
      ++pos;
      auto script = parse_script(tokens, end, pos, depth + 2);
      if (!script || !attach_plain_script(cell, kind, std::move(*script))) return std::nullopt;
    } else if (as<tok::BeginGroup>(t)) {
      ++pos;
      auto group = parse_atoms(tokens, end, pos, depth + 2, true);
      if (!group) return std::nullopt;
      std::move(group->begin(), group->end(), std::back_inserter(cell));
    } else if (!parse_atom_into(tokens, end, pos, depth + 1, cell)) {
      return std::nullopt;
    }
  }
  if (!finished) return std::nullopt;
  if (!lead.empty()) {
    // The final push at \end guarantees that this first row and cell exist.
    Atoms& first = rows.front().front();
    first.insert(first.begin(), std::make_move_iterator(lead.begin()), std::make_move_iterator(lead.end()));
  }
  Atoms out;
  switch (kind->shape) {
    case Shape::Content:
      // An equation is passed through as the bare atoms of its single cell, so a "&" or a row
      // break inside it makes it fail.
      if (rows.size() != 1 || rows[0].size() != 1) return std::nullopt;
      return std::move(rows[0][0]);
    case Shape::Matrix: out.emplace_back(body::Matrix{std::move(rows), kind->form}); break;
    case Shape::Grid: out.emplace_back(body::Grid{std::move(aligns), std::move(rows), kind->form}); break;
  }
  return out;
}

std::optional<std::vector<Row>> parse_grid_rows_braced(const Tokens& tokens, std::size_t end,
                                                       std::size_t& pos, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  std::vector<Row> rows;
  Atoms line;
  while (pos < end) {
    const Token& t = tokens[pos];
    if (as<tok::Space>(t)) {
      ++pos;
    } else if (is_command(t, "\\")) {
      ++pos;
      rows.push_back(Row{std::move(line)});
      line.clear();
      skip_row_spacing(tokens, end, pos);
    } else if (as<tok::EndGroup>(t)) {
      ++pos;
      rows.push_back(Row{std::move(line)});
      return rows;
    } else if (!parse_atom_into(tokens, end, pos, depth + 1, line)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace velto_writers::math::parse::environments
