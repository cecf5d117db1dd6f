// The MathML of the structured atoms: fences, tables, braces, big
// delimiters, negations, modulo forms, stacks and extensible arrows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/mathml/mathml.hpp"

namespace velto_writers::math::mathml::builders {

using parse::ColumnAlign;
using parse::Delim;
using parse::Row;

// Says how a column index turns into an alignment. The last three repeat from column 0: RightLeft
// sets columns 0 and 2 right, 1 and 3 left.
enum class SchemeKind : std::uint8_t { Uniform, PerColumn, RightLeft, RightCenterLeft, LeftRight };

// Borrows the column list, so the vector must outlive each use of the scheme.
struct ColumnScheme {
  SchemeKind kind;
  ColumnAlign uniform = ColumnAlign::Center;
  const std::vector<ColumnAlign>* columns = nullptr;  // for PerColumn
};

// Consumes the nodes by moving them into the row.
Element fenced(std::string_view open, std::string_view close, Nodes nodes);
Element delimited(std::optional<Delim> open, std::optional<Delim> close, const Atoms& atoms,
                  bool display, std::size_t depth);
// `form`: 0 parentheses, 1 braces, 2 brackets.
Element binomial(const Atoms& top, const Atoms& bottom, std::uint8_t form, bool display,
                 std::size_t depth);
// A `fence` from 1 to 5 adds delimiters; other values give the bare table.
Node matrix(std::uint8_t fence, const std::vector<Row>& rows, bool display, std::size_t depth);
Node grid(std::uint8_t kind, const std::vector<ColumnAlign>& aligns, const std::vector<Row>& rows,
          bool display, std::size_t depth);
Element table_element(const ColumnScheme& scheme, bool group_cells, const std::vector<Row>& rows,
                      bool display, std::size_t depth);
// Both lists have the same type, so swapped arguments would compile: the annotation comes before
// the base.
Element stack_over_under(bool under, const Atoms& annotation, const Atoms& base, bool display,
                         std::size_t depth);
// `body` is what the brace spans; `atom` supplies only the scripts.
Nodes brace_atom(bool under, bool bracket, const Atoms& body, const Atom& atom, bool display,
                 std::size_t depth);
// `size` is a percentage. The result is empty for the delimiter ".".
Nodes big_delimiter(std::uint16_t size, const Atom& delimiter, bool display, std::size_t depth);
Element negated_group(const Atoms& atoms, bool display, std::size_t depth);
Node negated(std::string_view text);
// Without `arg` the row still holds its spacing and any fences.
Nodes modulo(std::uint8_t kind, const std::optional<Atoms>& arg, bool display, std::size_t depth);
Element ext_arrow(std::string_view arrow, const std::optional<Atoms>& below, const Atoms& above,
                  bool display, std::size_t depth);

}  // namespace velto_writers::math::mathml::builders
