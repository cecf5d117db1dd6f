// The composite Office Math elements: boxes, fences, accents and bars,
// fractions, radicals, matrices, the grid environments and \left..\right
// groups.  Every list is lowered one level deeper than the atom it serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/omml/omml.hpp"

namespace velto_writers::math::omml::structures {

// "m:d" around the elements, which stay as they are (an empty list gives an
// empty "m:e").
Element fence(std::string_view open, std::string_view close, Elements elements);
Element over_bar(std::string_view pos, Element e);

std::optional<Element> border_box(const Atoms& atoms, const OmmlStyle& style, int depth);
// Nothing for a name outside the accent table.
std::optional<Element> accent(std::string_view name, const Atoms& atoms, const OmmlStyle& style,
                              int depth);
// `type` is "bar", "lin" or "noBar".
std::optional<Element> fraction(const Atoms& num, const Atoms& den, std::string_view type,
                                const OmmlStyle& style, int depth);
std::optional<Element> binomial(std::uint8_t form, const Atoms& top, const Atoms& bottom,
                                const OmmlStyle& style, int depth);
std::optional<Element> radical(const std::optional<Atoms>& index, const Atoms& radicand,
                               const OmmlStyle& style, int depth);
std::optional<Element> matrix(std::uint8_t form, const std::vector<parse::Row>& rows,
                              const OmmlStyle& style, int depth);
std::optional<Element> grid(std::uint8_t form, const std::vector<parse::ColumnAlign>& aligns,
                            const std::vector<parse::Row>& rows, const OmmlStyle& style, int depth);
std::optional<Element> delimited(std::optional<parse::Delim> left, std::optional<parse::Delim> right,
                                 const Atoms& body, const OmmlStyle& style, int depth);

// How the columns of a matrix body are aligned.
struct ColumnRule {
  enum class Kind : std::uint8_t { Center, Left, Right, RightCenterLeft, LeftRight, Listed };
  Kind kind;
  const std::vector<parse::ColumnAlign>* listed = nullptr;  // for `Listed`
};

std::optional<Element> grid_body(const std::vector<parse::Row>& rows, ColumnRule rule,
                                 const OmmlStyle& style, int depth);

}  // namespace velto_writers::math::omml::structures
