/*
 * Checks the token kind tables in both directions: from a kind to its name and CSS class, and from
 * a default style string back to a kind. The first test walks a table holding one row per kind,
 * and the second feeds in near-miss strings that must fall back to Normal.
 */
#include "velto-highlight/src/token.hpp"

#include <gtest/gtest.h>

namespace {

using velto_highlight::token::TokenKind;
namespace token = velto_highlight::token;

TEST(TokenKind, TableRowByRow) {
  struct Row {
    std::string_view name, css, style;
  };
  // Row order matters: the index is cast to the kind, so row 1 must describe the kind whose value
  // is 1, Keyword.
  const Row rows[] = {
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
  };
  // A kind added without a row here stops the build instead of going untested.
  static_assert(std::size(rows) == token::kTokenKindCount);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    auto kind = static_cast<TokenKind>(i);
    EXPECT_EQ(token::all_kinds()[i], kind);
    EXPECT_EQ(token::kind_name(kind), rows[i].name);
    EXPECT_EQ(token::css_class(kind), rows[i].css);
    // Row 0 has no style string to map back; the empty string is covered by the next test.
    if (i != 0) EXPECT_EQ(token::from_default_style(rows[i].style), kind);
  }
}

TEST(TokenKind, OtherStringsGiveNormal) {
  // Matching is exact: case, surrounding blanks, a missing last letter or an extra one all give
  // Normal.
  for (std::string_view s : {"", "dsNormal", "dsOther", "DSKEYWORD", " dsKeyword", "dsKeyword ",
                             "dsverbatimstring", "dsVerbatimStrings", "dsCha"}) {
    EXPECT_EQ(token::from_default_style(s), TokenKind::Normal) << '"' << s << '"';
  }
  // The plural is the accepted spelling, while "dsOther" above gives Normal.
  EXPECT_EQ(token::from_default_style("dsOthers"), TokenKind::Other);
}

}  // namespace
