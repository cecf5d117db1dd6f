#include <gtest/gtest.h>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-writers/src/json.hpp"

TEST(JsonWriterType, WritesTheInterchangeFormWithoutNewline) {
  velto_writers::json::JsonWriter writer;
  velto_core::WriterOptions options;
  options.standalone = true;
  velto_core::Document doc;
  doc.blocks.push_back(velto_ast::ast::HorizontalRule{});
  auto out = writer.write(doc, options);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out,
            R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"HorizontalRule"}]})");
}

// The writer's whole `write` (budget scope and weighing included) on a
// document nested a million levels deep.
TEST(JsonWriterType, MillionLevelsThroughWrite) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)";
  for (int i = 0; i < 1'000'000; ++i) json += R"({"t":"Div","c":[["",[],[]],[)";
  json += R"({"t":"HorizontalRule"})";
  for (int i = 0; i < 1'000'000; ++i) json += "]]}";
  json += "]}";
  auto doc = velto_ast::codec::from_json(json);
  ASSERT_TRUE(doc) << doc.error().message();
  auto out = velto_writers::json::JsonWriter().write(*doc, velto_core::WriterOptions{});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, json);
}
