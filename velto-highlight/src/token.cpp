/*
 * Maps token kinds to their names, CSS classes and default-style names through one constant table
 * indexed by the kind's number. The reverse lookup, from default-style name to kind, goes through
 * a second table built from the first at compile time, so the two cannot drift apart.
 */
#include "velto-highlight/src/token.hpp"

namespace velto_highlight::token {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view css;
  std::string_view default_style;
};

// Row i must describe the TokenKind with value i, because kind_name() and css_class() index by the
// enum value without a check.
constexpr std::array<KindInfo, kTokenKindCount> kKinds{{
    {"Normal", "", ""},
    {"Keyword", "kw", "dsKeyword"},
    {"DataType", "dt", "dsDataType"},
    {"DecVal", "dv", "dsDecVal"},
    {"BaseN", "bn", "dsBaseN"},
    {"Float", "fl", "dsFloat"},
    {"Constant", "cn", "dsConstant"},
    {"Char", "ch", "dsChar"},
    {"SpecialChar", "sc", "dsSpecialChar"},
    {"String", "st", "dsString"},
    {"VerbatimString", "vs", "dsVerbatimString"},
    {"SpecialString", "ss", "dsSpecialString"},
    {"Import", "im", "dsImport"},
    {"Comment", "co", "dsComment"},
    {"Documentation", "do", "dsDocumentation"},
    {"Annotation", "an", "dsAnnotation"},
    {"CommentVar", "cv", "dsCommentVar"},
    {"Function", "fu", "dsFunction"},
    {"Variable", "va", "dsVariable"},
    {"ControlFlow", "cf", "dsControlFlow"},
    {"Operator", "op", "dsOperator"},
    {"BuiltIn", "bu", "dsBuiltIn"},
    {"Extension", "ex", "dsExtension"},
    {"Preprocessor", "pp", "dsPreprocessor"},
    {"Attribute", "at", "dsAttribute"},
    {"RegionMarker", "re", "dsRegionMarker"},
    {"Information", "in", "dsInformation"},
    {"Warning", "wa", "dsWarning"},
    {"Alert", "al", "dsAlert"},
    {"Error", "er", "dsError"},
    {"Other", "ot", "dsOthers"},
}};

// Both bounds must be kept in step with the names above: from_default_style() rejects by them, and
// kLongestStyle sizes the table below.
constexpr std::size_t kShortestStyle = 6;   // "dsChar"
constexpr std::size_t kLongestStyle = 16;   // "dsVerbatimString"

// Kinds grouped by the length of their default-style name, so a lookup
// compares with the few names of one length only.
struct ByLength {
  std::array<std::array<std::uint8_t, kTokenKindCount>, kLongestStyle + 1> kinds{};
  std::array<std::uint8_t, kLongestStyle + 1> count{};
};

constexpr ByLength make_by_length() {
  ByLength table;
  // Starts at 1 to leave out Normal, whose style name is empty.
  for (std::size_t i = 1; i < kTokenKindCount; ++i) {
    std::size_t len = kKinds[i].default_style.size();
    // For length 7 this collects 4, 5, 28 and 29 (dsBaseN, dsFloat, dsAlert, dsError) and leaves a
    // count of 4.
    table.kinds[len][table.count[len]++] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr ByLength kByLength = make_by_length();

}  // namespace

const std::array<TokenKind, kTokenKindCount>& all_kinds() {
  static constexpr auto kinds = [] {
    std::array<TokenKind, kTokenKindCount> out{};
    for (std::size_t i = 0; i < kTokenKindCount; ++i) out[i] = static_cast<TokenKind>(i);
    return out;
  }();
  return kinds;
}

std::string_view kind_name(TokenKind kind) { return kKinds[static_cast<std::size_t>(kind)].name; }

std::string_view css_class(TokenKind kind) { return kKinds[static_cast<std::size_t>(kind)].css; }

TokenKind from_default_style(std::string_view style) {
  // The upper bound keeps `len` inside the table.
  if (style.size() < kShortestStyle || style.size() > kLongestStyle) return TokenKind::Normal;
  std::size_t len = style.size();
  for (std::size_t i = 0; i < kByLength.count[len]; ++i) {
    std::uint8_t k = kByLength.kinds[len][i];
    if (kKinds[k].default_style == style) return static_cast<TokenKind>(k);
  }
  // "dsNormal" also ends here: it has the length of other names but no row of its own.
  return TokenKind::Normal;
}

}  // namespace velto_highlight::token
