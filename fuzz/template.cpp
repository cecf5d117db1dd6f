// The template language: parse, then render against a small context in which
// every pipe, loop and partial has something to act on.  The partial "self"
// is the input again, so self-inclusion and its bounds are exercised.
#include <optional>
#include <string>

#include "fuzz/harness.hpp"
#include "velto-core/src/template/node.hpp"
#include "velto-core/src/utf8.hpp"

namespace tmpl = velto_core::tmpl;

namespace {

const tmpl::Value& context() {
  static const tmpl::Value value = tmpl::ValueMap{
      {"title", "A title"},
      {"body", "line one\nline two\n"},
      {"flag", true},
      {"off", false},
      {"n", "12"},
      {"items", tmpl::ValueList{"a", "bb", tmpl::ValueMap{{"k", "v"}}, tmpl::ValueList{"x", "y"}}},
      {"map", tmpl::ValueMap{{"a", "1"}, {"b", tmpl::ValueList{"2", "3"}}, {"c", true}}},
  };
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Templates reach the library as text.
  if (velto_core::utf8::validate(velto_core::ByteView(data, size))) return 0;
  std::string_view text = velto_fuzz::as_text(data, size);
  auto parsed = tmpl::Template::parse(text);
  if (!parsed) return 0;
  (void)parsed->slot("body");
  tmpl::PartialLoader loader = [text](std::string_view name) -> std::optional<std::string> {
    if (name == "self") return std::string(text);
    if (name == "item") return std::string("[$it$]");
    return std::nullopt;
  };
  (void)parsed->render(context(), loader);
  return 0;
}
