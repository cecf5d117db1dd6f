// Fixtures of the LaTeX writer tests: documents from the interchange form.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/latex/latex.hpp"

namespace latex_test {

// Wraps the blocks, JSON objects separated by commas, in a complete document. A fixture that does
// not parse throws, which GoogleTest reports as a failure of the running test, so a typing error
// cannot pass as an empty document.
inline velto_ast::ast::Document doc_of(std::string_view blocks_json) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)" +
                     std::string(blocks_json) + "]}";
  auto doc = velto_ast::codec::from_json(json);
  if (!doc) throw std::runtime_error("bad fixture: " + doc.error().message());
  return std::move(*doc);
}

// The body the LaTeX writer gives for the JSON blocks.
inline std::string latex(std::string_view blocks_json, velto_core::WriterOptions options = {}) {
  // A writer error is returned as text, so a failed comparison shows its message.
  auto out = velto_writers::latex::LatexWriter().write(doc_of(blocks_json), options);
  if (!out) return "error: " + out.error().message();
  return *out;
}

// The text goes in unescaped: a quote or backslash must already be written as JSON wants it.
inline std::string str(std::string_view text) {
  return R"({"t":"Str","c":")" + std::string(text) + R"("})";
}
inline std::string para(std::string_view inlines) {
  return R"({"t":"Para","c":[)" + std::string(inlines) + "]}";
}
inline std::string plain(std::string_view inlines) {
  return R"({"t":"Plain","c":[)" + std::string(inlines) + "]}";
}
inline constexpr std::string_view kSpace = R"({"t":"Space"})";

}  // namespace latex_test
