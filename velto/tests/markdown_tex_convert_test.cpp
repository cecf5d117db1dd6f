// Raw TeX, backslash math and short scripts switched on and off by the
// dialect names, their suffixes and the extensions option.
#include <gtest/gtest.h>

#include <string>

#include "velto/src/convert.hpp"

namespace velto {
namespace {

using velto_core::Extension;

// Converts to JSON and cuts out the inline list of the paragraph, so rows can state just that
// part. A failed conversion returns its message as text, which then shows up in the comparison.
std::string para_json(std::string_view from, std::string_view input, velto_core::Extensions extra = {}) {
  velto_core::ReaderOptions reader;
  reader.extensions = extra;
  auto out = convert(from, "json", velto_core::as_bytes(input), reader, {});
  if (!out) return "error: " + out.error().message();
  const auto& text = std::get<std::string>(*out);
  std::size_t at = text.find("{\"t\":\"Para\",\"c\":");
  // The searched prefix is 16 characters long. The 3 dropped at the end close the paragraph
  // object, the block array and the document, so the paragraph must be the last block. Without a
  // paragraph the whole JSON is returned.
  return at == std::string::npos ? text : text.substr(at + 16, text.size() - at - 16 - 3);
}

TEST(MarkdownTexConvert, ExtensionsByFormatSpec) {
  const velto_core::Extensions raw_tex{Extension::RawTex};
  struct Case {
    std::string_view from;
    std::string_view input;
    std::string expected;
    // Extensions passed through the reader options instead of the format name; the second
    // commonmark row uses this to turn on raw TeX.
    velto_core::Extensions extra = {};
  } cases[] = {
      {"markdown", "a \\begin{x}y\\end{x}", R"([{"t":"Str","c":"a"},{"t":"Space"},{"t":"RawInline","c":["tex","\\begin{x}y\\end{x}"]}])"},
      {"markdown-raw_tex", "a \\begin{x}y\\end{x}", R"([{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"\\begin{x}y\\end{x}"}])"},
      {"commonmark", "\\emph{y}", R"([{"t":"Str","c":"\\emph{y}"}])"},
      {"commonmark", "\\emph{y}", R"([{"t":"RawInline","c":["tex","\\emph{y}"]}])", raw_tex},
      {"markdown_mmd", "H~2O", R"([{"t":"Str","c":"H"},{"t":"Subscript","c":[{"t":"Str","c":"2O"}]}])"},
      {"markdown_mmd-short_subsuperscripts", "x^2", R"([{"t":"Str","c":"x^2"}])"},
      {"markdown", "x^2", R"([{"t":"Str","c":"x^2"}])"},
      {"markdown+short_subsuperscripts", "x^2",
       R"([{"t":"Str","c":"x"},{"t":"Superscript","c":[{"t":"Str","c":"2"}]}])"},
      {"markdown_mmd", "\\\\[y\\\\]", R"([{"t":"Math","c":[{"t":"DisplayMath"},"y"]}])"},
      {"markdown_mmd-tex_math_double_backslash", "\\\\[y\\\\]", R"([{"t":"Str","c":"\\[y\\]"}])"},
      {"markdown", "\\(y\\)", R"j([{"t":"Str","c":"(y)"}])j"},
      {"markdown+tex_math_single_backslash", "\\(y\\)", R"([{"t":"Math","c":[{"t":"InlineMath"},"y"]}])"},
  };
  for (const Case& c : cases) EXPECT_EQ(para_json(c.from, c.input, c.extra), c.expected) << c.from << ": " << c.input;
}

}  // namespace
}  // namespace velto
