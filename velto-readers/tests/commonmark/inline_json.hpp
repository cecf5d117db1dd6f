// Markdown read and written as JSON, for tables of expected inline output.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace cm_test {

// The JSON of the whole block list.
inline std::string blocks_json(std::string_view md, Extensions ext = {}, bool greedy = false) {
  velto_core::ReaderOptions options;
  options.extensions = ext;
  options.greedy_paragraphs = greedy;
  auto doc = velto_readers::commonmark::CommonmarkReader{}.read(md, options);
  // Failures come back as plain words that are not JSON, so the comparison in the caller fails and
  // prints them.
  if (!doc) return "read failed";
  auto json = velto_ast::codec::to_json(*doc);
  if (!json) return "write failed";
  // The slice starts after the nine characters of the key and drops the closing brace of the
  // document, so "blocks" must be the last key. For {"blocks":[]} the key is at 1 and the size is
  // 13, which gives two characters from position 10: [].
  std::size_t at = json->find("\"blocks\":");
  if (at == std::string::npos) return *json;
  return json->substr(at + 9, json->size() - at - 10);
}

// The JSON of the inlines of a text that reads as one paragraph.
inline std::string inlines_json(std::string_view md, Extensions ext = {}, bool greedy = false) {
  std::string b = blocks_json(md, ext, greedy);
  constexpr std::string_view kPara = "[{\"t\":\"Para\",\"c\":";
  // Anything that is not a paragraph at the start comes back whole, so a failed comparison shows
  // the real blocks. Two paragraphs pass this check, but the result then still holds the seam
  // between them and equals no single list.
  if (!b.starts_with(kPara) || !b.ends_with("}]")) return b;
  return b.substr(kPara.size(), b.size() - kPara.size() - 2);
}

// Builders for expected JSON: J(S("a"), SP, E(S("b"))) is the list
// [Str "a", Space, Emph [Str "b"]].
inline std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  // The comma depends on what has been gathered so far, not on position, so an empty first part
  // would vanish without one. Parts should be complete JSON values.
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}
// With no arguments this gives the empty list [].
template <class... T>
std::string J(T... parts) { return "[" + join({std::string(parts)...}) + "]"; }
// The text goes in unescaped, so callers write JSON escapes themselves: one backslash in the
// output is two in JSON and four in a C++ literal.
inline std::string S(std::string_view t) { return "{\"t\":\"Str\",\"c\":\"" + std::string(t) + "\"}"; }
inline const std::string SP = "{\"t\":\"Space\"}";
inline const std::string SB = "{\"t\":\"SoftBreak\"}";
inline const std::string LB = "{\"t\":\"LineBreak\"}";
// The content is inserted as it stands and must already be JSON.
inline std::string W(std::string_view tag, std::string content) {
  return "{\"t\":\"" + std::string(tag) + "\",\"c\":" + content + "}";
}
inline std::string E(std::string c) { return W("Emph", std::move(c)); }
inline std::string ST(std::string c) { return W("Strong", std::move(c)); }
inline std::string attr(std::string_view id = "", std::string classes = "[]", std::string kvs = "[]") {
  return "[\"" + std::string(id) + "\"," + classes + "," + kvs + "]";
}
inline std::string CODE(std::string_view t, std::string a = attr()) {
  return W("Code", "[" + a + ",\"" + std::string(t) + "\"]");
}
// Links and images share one layout, so an image is this with the tag "Image".
inline std::string LINK(std::string content, std::string_view url, std::string_view title = "",
                        std::string a = attr(), std::string_view tag = "Link") {
  return W(tag, "[" + a + "," + content + ",[\"" + std::string(url) + "\",\"" + std::string(title) + "\"]]");
}
inline std::string RAW(std::string_view fmt, std::string_view t) {
  return W("RawInline", "[\"" + std::string(fmt) + "\",\"" + std::string(t) + "\"]");
}
inline std::string SPAN(std::string a, std::string c) { return W("Span", "[" + a + "," + c + "]"); }

struct JsonCase {
  std::string_view input;
  std::string expected;
  Extensions extensions = {};
  bool greedy = false;
};

// The same extensions and mode for every case of a table.
inline std::vector<JsonCase> with_extensions(std::vector<JsonCase> cases, Extensions e, bool greedy) {
  // Overwrites whatever extensions and mode a case had set for itself.
  for (JsonCase& c : cases) {
    c.extensions = e;
    c.greedy = greedy;
  }
  return cases;
}

inline void expect_json_cases(const std::vector<JsonCase>& cases) {
  for (const JsonCase& c : cases) {
    // The mode is part of the message because tables often hold the same input once for each mode.
    EXPECT_EQ(inlines_json(c.input, c.extensions, c.greedy), c.expected)
        << (c.greedy ? "markdown mode: " : "commonmark mode: ") << c.input;
  }
}

}  // namespace cm_test
