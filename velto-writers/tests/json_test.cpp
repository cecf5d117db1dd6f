/*
 * Compares the JSON writer's complete output for a one-block document: version, metadata and
 * blocks in that order, without a final line feed even when standalone output is requested.
 */
#include <gtest/gtest.h>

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
