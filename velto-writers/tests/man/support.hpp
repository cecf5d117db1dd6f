// Fixtures of the man writer tests: documents from the interchange form.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/man/man.hpp"

namespace man_test {

// Wraps the blocks in a complete document with empty metadata, so callers pass only comma-joined
// blocks, and an empty string gives an empty document.
inline velto_ast::ast::Document doc_of(std::string_view blocks_json) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)" +
                     std::string(blocks_json) + "]}";
  auto doc = velto_ast::codec::from_json(json);
  // Throwing separates a mistake in the test's JSON from a wrong result of the writer.
  if (!doc) throw std::runtime_error("bad fixture: " + doc.error().message());
  return std::move(*doc);
}

inline std::string man(std::string_view blocks_json, velto_core::WriterOptions options = {}) {
  auto out = velto_writers::man::ManWriter().write(doc_of(blocks_json), options);
  // A failed write comes back as text, so it shows up as an ordinary mismatch in the comparison.
  if (!out) return "error: " + out.error().message();
  return *out;
}

// The text is pasted in without escaping; quotes, backslashes and newlines must already be in JSON
// form.
inline std::string str(std::string_view text) {
  return R"({"t":"Str","c":")" + std::string(text) + R"("})";
}
inline std::string para(std::string_view inlines) {
  return R"({"t":"Para","c":[)" + std::string(inlines) + "]}";
}
inline std::string plain(std::string_view inlines) {
  return R"({"t":"Plain","c":[)" + std::string(inlines) + "]}";
}
inline std::string div(std::string_view blocks) {
  return R"({"t":"Div","c":[["",[],[]],[)" + std::string(blocks) + "]]}";
}
inline std::string header(int level, std::string_view inlines) {
  return R"({"t":"Header","c":[)" + std::to_string(level) + R"(,["",[],[]],[)" +
         std::string(inlines) + "]]}";
}
// The title of the target is always empty.
inline std::string link(std::string_view inlines, std::string_view url) {
  return R"({"t":"Link","c":[["",[],[]],[)" + std::string(inlines) + R"(],[")" +
         std::string(url) + R"(",""]]})";
}
inline constexpr std::string_view kSpace = R"({"t":"Space"})";
inline constexpr std::string_view kBreak = R"({"t":"LineBreak"})";

// Words joined by spaces.
inline std::string words(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // The bound includes the size itself, so empty text still yields one empty Str, and a trailing
  // space yields an empty Str after it.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    // Empty only before the first word, since even an empty Str adds JSON, so no separator comes
    // first.
    if (!out.empty()) out += "," + std::string(kSpace) + ",";
    out += str(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace man_test
