/*
 * Checks that one JsonReader reads a document's version list and its media, and that a failed read
 * carries its cause and byte offset behind a "JSON error: " prefix.
 */
#include <gtest/gtest.h>

#include "velto-readers/src/json.hpp"

TEST(JsonReaderType, ReadsAndPrefixesFailures) {
  velto_readers::json::JsonReader reader;
  velto_core::ReaderOptions options;
  auto doc = reader.read(R"({"blocks":[],"rizozi-api-version":[1]})", options);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->api_version.parts, std::vector<std::uint32_t>{1});
  auto media = reader.read_media(R"({"blocks":[],"rizozi-api-version":[1]})", options);
  ASSERT_TRUE(media);
  // This input is 25 bytes long, so byte 25 is its end: the missing field is known only after the
  // closing brace.
  auto bad = reader.read(R"({"rizozi-api-version":[]})", options);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "JSON error: missing field `blocks` at byte 25");
}
