/*
 * Checks the themes that ship with the library and the JSON reader behind `Theme::from_json`. The
 * built-in themes are fetched by name and compared with a table of colours, entry counts and
 * sample styles. The reader is then given small documents, first ones it must accept in object and
 * in array form, then ones it must refuse with a message that names the problem and often its
 * place.
 */
#include "velto-highlight/src/style.hpp"

#include <gtest/gtest.h>

#include "velto-highlight/src/registry.hpp"

namespace {

using velto_highlight::registry::builtin_style;
using velto_highlight::style::Theme;
using velto_highlight::style::TokenStyle;
using velto_highlight::token::TokenKind;
namespace token = velto_highlight::token;

// The result has two layers: the outer one tells whether the name is known, the inner one whether
// its theme could be read. Either failure is recorded and an empty theme returned, so the calling
// test carries on.
Theme shipped(std::string_view name) {
  auto theme = builtin_style(name);
  EXPECT_TRUE(theme.has_value()) << name;
  if (!theme) return {};
  EXPECT_TRUE(theme->has_value()) << name << ": " << theme->error().display();
  return theme->value_or(Theme{});
}

// Builds an expected style in short form: `s("#60a0b0", "bi")` is that text colour, bold and
// italic, with no background. `s({})` is a style with nothing set, which is not the same as having
// no style at all. The background comes last here but second in `TokenStyle`.
TokenStyle s(std::optional<std::string> text, std::string_view flags = "",
             std::optional<std::string> background = std::nullopt) {
  return {std::move(text), std::move(background), flags.find('b') != std::string_view::npos,
          flags.find('i') != std::string_view::npos, flags.find('u') != std::string_view::npos};
}

TEST(BuiltinStyle, ShippedThemesHoldTheirEntries) {
  struct Case {
    std::string_view name;
    std::optional<std::string> text, background, line_number, line_number_background;
    std::size_t entries;
    // Kinds for which the theme has no entry, so `style_for` gives `nullopt`; a kind that has an
    // entry with nothing set belongs in `samples` as `s({})`. Except for monochrome, which lists
    // just some of its gaps, `entries` and this list add up to 31, as in 29 + 2 for pygments.
    std::vector<TokenKind> without;
    std::vector<std::pair<TokenKind, TokenStyle>> samples;
  };
  using K = TokenKind;
  const Case cases[] = {
      {"pygments", {}, {}, "#aaaaaa", {}, 29, {K::Normal, K::RegionMarker},
       {{K::Keyword, s("#007020", "b")}, {K::Annotation, s("#60a0b0", "bi")},
        {K::Extension, s({})}, {K::Other, s("#007020")}}},
      {"tango", {}, "#f8f8f8", "#aaaaaa", {}, 28, {K::Normal, K::BuiltIn, K::RegionMarker},
       {{K::SpecialChar, s("#ce5c00", "b")}, {K::Import, s({})}, {K::Error, s("#a40000", "b")}}},
      {"espresso", "#bdae9d", "#2a211c", "#bdae9d", "#2a211c", 27,
       {K::Normal, K::CommentVar, K::RegionMarker, K::Other},
       {{K::DataType, s({}, "u")}, {K::Preprocessor, s({}, "b")}, {K::Comment, s("#0066ff", "bi")}}},
      {"zenburn", "#cccccc", "#303030", {}, {}, 29, {K::Normal, K::RegionMarker},
       {{K::Constant, s("#dca3a3", "b")}, {K::Error, s("#c3bf9f")}}},
      {"kate", "#1f1c1b", "#ffffff", "#a0a0a0", "#ffffff", 31, {},
       {{K::Normal, s("#1f1c1b")}, {K::RegionMarker, s("#0057ae", "", "#e0e9f8")},
        {K::Alert, s("#bf0303", "b", "#f7e6e6")}, {K::Error, s("#bf0303", "u")}}},
      {"monochrome", {}, {}, {}, {}, 12, {K::Normal, K::String, K::Other, K::Function},
       {{K::Keyword, s({}, "b")}, {K::DataType, s({}, "u")}, {K::Warning, s({}, "i")}}},
      {"breezedark", "#cfcfc2", "#232629", "#7a7c7d", "#232629", 31, {},
       {{K::RegionMarker, s("#2980b9", "", "#153042")}, {K::Alert, s("#95da4c", "b", "#4d1f24")},
        {K::String, s("#f44f4f")}}},
      {"haddock", {}, {}, "#aaaaaa", {}, 24,
       {K::Normal, K::DataType, K::DecVal, K::BaseN, K::Float, K::Function, K::RegionMarker},
       {{K::Keyword, s("#0000ff")}, {K::Warning, s("#008000", "b")}, {K::Attribute, s({})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Theme t = shipped(c.name);
    EXPECT_EQ(t.text_color, c.text);
    EXPECT_EQ(t.background_color, c.background);
    EXPECT_EQ(t.line_number_color, c.line_number);
    EXPECT_EQ(t.line_number_background_color, c.line_number_background);
    EXPECT_EQ(t.text_styles.size(), c.entries);
    // Keys are plain strings, and the reader keeps ones that match no kind. A misspelt key would
    // therefore still count as an entry while `style_for` never reached it.
    for (auto [key, style] : t.text_styles) {
      bool is_kind = false;
      for (TokenKind k : token::all_kinds()) is_kind |= token::kind_name(k) == key;
      EXPECT_TRUE(is_kind) << key;
    }
    for (TokenKind k : c.without) EXPECT_EQ(t.style_for(k), std::nullopt) << token::kind_name(k);
    for (const auto& [k, style] : c.samples) EXPECT_EQ(t.style_for(k), style) << token::kind_name(k);
  }
}

TEST(BuiltinStyle, Names) {
  EXPECT_EQ(shipped("TaNgO"), shipped("tango"));
  EXPECT_EQ(shipped("\u212Aate"), shipped("kate"));  // the Kelvin sign lower-cases to "k"
  // Apart from letter case the name must match in full: no file ending, no trimming of spaces, no
  // added hyphen, and no fallback theme for an empty name.
  for (std::string_view name : {"tango.json", " tango", "breeze-dark", "", "default", "tangö"}) {
    EXPECT_FALSE(builtin_style(name).has_value()) << name;
  }
}

TEST(ThemeFromJson, Accepts) {
  // `text-styles` must be present but may be empty; the result then equals a default theme.
  auto empty = Theme::from_json(R"({"text-styles": {}})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, Theme{});
  for (TokenKind k : token::all_kinds()) EXPECT_EQ(empty->style_for(k), std::nullopt);

  // Unknown fields such as `metadata` and `extra` are skipped, and a name repeated inside
  // `metadata` does no harm. A null colour counts as unset.
  auto t = Theme::from_json(R"({
    "metadata": {"name": "x", "name": "y"}, "text-color": null, "background-color": "red",
    "text-styles": {
      "Others": {"bold": true, "italic": false, "underline": false},
      "Other": {"text-color": "#123456", "bold": false, "italic": true, "underline": false,
                "extra": 3},
      "Keyword": {"bold": false, "italic": false, "underline": false},
      "Keyword": ["#000000", null, true, false, true]
    }})");
  ASSERT_TRUE(t.has_value()) << t.error().display();
  EXPECT_EQ(t->background_color, "red");
  EXPECT_EQ(t->text_color, std::nullopt);
  // The three entries are "Others", "Other" and "Keyword": the unknown kind is kept and the
  // repeated one counts once.
  EXPECT_EQ(t->text_styles.size(), 3u);
  EXPECT_EQ(t->style_for(TokenKind::Other), s("#123456", "i"));
  EXPECT_EQ(t->style_for(TokenKind::Keyword), s("#000000", "bu"));  // the later entry counts

  // A theme may also be an array read by position: here the first value is the text colour, the
  // fourth the line number background and the fifth the token styles. A token style in array form
  // holds text colour, background, bold, italic and underline, in that order.
  auto array = Theme::from_json(R"(["#111111", null, null, "#222222", {"Float": [null, "#333333", false, false, false]}])");
  ASSERT_TRUE(array.has_value()) << array.error().display();
  EXPECT_EQ(array->text_color, "#111111");
  EXPECT_EQ(array->line_number_background_color, "#222222");
  EXPECT_EQ(array->style_for(TokenKind::Float), s({}, "", "#333333"));
}

TEST(ThemeFromJson, Rejects) {
  struct Case {
    std::string_view json;
    // Fragments the message must contain, in any order. The ones starting with a slash are the
    // path to the offending value.
    std::vector<std::string_view> message_parts;
  };
  // Unlike repeated token kinds, a field repeated in the theme or in a token style is an error.
  // Arrays that are too short are refused with their actual length. The last case is not a raw
  // literal because `\xFF` has to become a real byte, which is not valid UTF-8.
  const Case cases[] = {
      {"{}", {"missing", "text-styles"}},
      {"", {"parse error"}},
      {R"({"text-styles": {},})", {"parse error", "line 1"}},
      {R"({"text-styles": {"Keyword": {"bold": true, "italic": true}}})",
       {"missing", "underline", "/text-styles/Keyword"}},
      {R"({"text-styles": {"Keyword": {"bold": "yes", "italic": true, "underline": false}}})",
       {"invalid type", "string", "/text-styles/Keyword/bold"}},
      {R"({"text-color": 3, "text-styles": {}})", {"invalid type", "number", "/text-color"}},
      {R"({"text-styles": {}, "text-styles": {}})", {"duplicate", "text-styles"}},
      {R"({"text-styles": {"Alert": {"bold": true, "bold": true, "italic": true, "underline": false}}})",
       {"duplicate", "bold", "/text-styles/Alert"}},
      {R"({"text-styles": []})", {"invalid type", "array", "/text-styles"}},
      {R"({"text-styles": {"Alert": [null, null, true, false]}})", {"length 4", "/text-styles/Alert"}},
      {R"(["#111111", null, null, {}])", {"length 4"}},
      {R"("theme")", {"invalid type", "string"}},
      {"{\"text-color\": \"\xFF\", \"text-styles\": {}}", {"parse error"}},
  };
  for (const auto& c : cases) {
    auto t = Theme::from_json(c.json);
    // Must stop here on failure, since `error()` below needs a result without a value.
    ASSERT_FALSE(t.has_value()) << c.json;
    std::string shown = t.error().display();
    EXPECT_TRUE(shown.starts_with("invalid theme: ")) << shown;
    for (auto part : c.message_parts) {
      EXPECT_NE(shown.find(part), std::string::npos) << c.json << " -> " << shown;
    }
  }
}

}  // namespace
