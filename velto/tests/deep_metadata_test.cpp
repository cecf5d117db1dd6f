// Metadata nested far deeper than any stack, turned into a template context
// and rendered: the context builder on the thread's own stack, and the whole
// conversion from JSON input.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "velto/src/convert.hpp"
#include "velto/src/standalone.hpp"
#include "velto/tests/support/test_writer.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;

// One million levels means code that recurses once per level would exhaust an ordinary thread
// stack, so these tests pass only if building, rendering and destroying the value avoid such
// recursion.
constexpr std::size_t kDepth = 1'000'000;

// {"deep": [[[ ... "x" ... ]]]} in the compact JSON of "meta-json".
std::size_t meta_json_size() { return std::string(R"({"deep":"x"})").size() + 2 * kDepth; }

// Builds the value from the inside out: each pass moves the previous value into a new one-item
// list, so nothing recurses and no subtree is copied. The result is the string "x" inside kDepth
// lists.
ast::MetaValue deep_list() {
  ast::MetaValue v = ast::MetaString{"x"};
  for (std::size_t i = 0; i < kDepth; ++i) {
    ast::MetaList list;
    list.items.push_back(std::move(v));
    v = ast::MetaValue(std::move(list));
  }
  return v;
}

TEST(DeepMetadata, ContextBuiltAndRenderedOnTheThreadStack) {
  ast::Document doc;
  doc.meta.emplace("deep", deep_list());
  // The same document goes through the context builder once for each answer the test writer can
  // give, and both must print the same text.
  for (bool as_inlines : {false, true}) {
    velto_test::TestWriter writer;
    writer.as_inlines = as_inlines;
    // Uses the value in three ways: printed, where the nested lists collapse to "x", tested as a
    // condition, and serialized inside the metadata JSON.
    auto tmpl = velto_core::tmpl::Template::parse("$deep$|$if(deep)$t$endif$|$meta-json$");
    ASSERT_TRUE(tmpl);
    auto context = standalone::build_context(doc, writer, "", {}, standalone::TocDeferred{}, *tmpl);
    ASSERT_TRUE(context) << context.error();
    auto out = tmpl->render(*context, nullptr);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_TRUE(out->starts_with("x|t|{\"deep\":[[[")) << as_inlines;
    // The JSON is 12 characters for {"deep":"x"} plus two brackets per level, 2,000,012 in all, so
    // the output is 2,000,016 with the leading "x|t|".
    EXPECT_EQ(out->size(), std::string("x|t|").size() + meta_json_size());
  }
}

TEST(DeepMetadata, JsonToStandaloneHtml) {
  // Each level adds 21 characters in front and 2 behind, so the input is about 23 MB. The closers
  // must match the openers one for one or the reader gets malformed JSON.
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{"deep":)";
  for (std::size_t i = 0; i < kDepth; ++i) json += R"({"t":"MetaList","c":[)";
  json += R"({"t":"MetaString","c":"x"})";
  for (std::size_t i = 0; i < kDepth; ++i) json += "]}";
  json += R"(},"blocks":[]})";

  velto_core::WriterOptions standalone;
  standalone.standalone = true;
  velto_core::WriterOptions own_template;
  own_template.template_text = std::make_shared<const std::string>("$deep$|$meta-json$");
  struct Case {
    const char* name;
    velto_core::WriterOptions* options;
  };
  for (const Case& c : {Case{"default template", &standalone}, Case{"own template", &own_template}}) {
    auto out = convert("json", "html", velto_core::as_bytes(json), {}, *c.options);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    const auto& text = std::get<std::string>(*out);
    // The cases are told apart by the address of their options. The custom template has an exact
    // size, while the default one is only checked for page markup.
    if (c.options == &own_template) {
      EXPECT_EQ(text.size(), std::string("x|").size() + meta_json_size());
    } else {
      EXPECT_NE(text.find("<html"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velto
