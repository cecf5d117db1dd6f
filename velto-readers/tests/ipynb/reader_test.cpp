// The notebook reader's media store: attachment names and the member chosen
// from their bundles, output images under content-addressed names.
#include <gtest/gtest.h>

#include <string>

#include "velto-core/src/media.hpp"
#include "velto-readers/src/ipynb/ipynb.hpp"

namespace velto_readers::ipynb {
namespace {

// Flattens the media store to "name=mime:data " per entry, trailing space included. A failed read
// becomes an "error: " text, so it shows up as a plain mismatch.
std::string media_text(const std::string& notebook) {
  auto out = IpynbReader().read_media(notebook, velto_core::ReaderOptions{});
  if (!out) return "error: " + out.error().message();
  std::string shown;
  for (const auto& [name, item] : out->media) {
    shown += name + "=" + item.mime + ":" + std::string(item.data.begin(), item.data.end()) + " ";
  }
  return shown;
}

// id_member is pasted in raw, so it must be empty or end with a comma. The "none" and "bad"
// entries are in every notebook and must add no media.
std::string attachment(const std::string& id_member, const std::string& bundle) {
  return R"J({"cells": [{"cell_type": "markdown", )J" + id_member +
         R"J("source": "![a](attachment:a.png)", "attachments": {"a.png": )J" + bundle +
         R"J(, "none": {}, "bad": 3}}]})J";
}

// A string id prefixes the name, a numeric id leaves only the hyphen, and no id gives the bare
// name. PNG wins over plain text, and PDF over PNG. Data that is not valid base64 is kept as
// written, and SVG parts are joined without decoding.
TEST(IpynbReader, AttachmentMedia) {
  struct Case {
    std::string notebook, shown;
  } cases[] = {
      {attachment(R"("id": "x", )", R"({"text/plain": "aGk=", "image/png": "aGk="})"), "x-a.png=image/png:hi "},
      {attachment("", R"({"image/png": "aGk=", "application/pdf": "aGk="})"), "a.png=application/pdf:hi "},
      {attachment(R"("id": 5, )", R"({"text/plain": "aGk="})"), "-a.png=text/plain:hi "},
      {attachment("", R"({"image/": "a!b"})"), "a.png=image/:a!b "},
      {attachment("", R"({"image/svg+xml": ["aGk", "="]})"), "a.png=image/svg+xml:aGk= "},
  };
  for (const Case& c : cases) EXPECT_EQ(media_text(c.notebook), c.shown) << c.notebook;
}

// The two identical PNG outputs must collapse into one entry, since the name depends on type and
// content alone.
TEST(IpynbReader, OutputMediaShareNames) {
  const std::string output = R"({"output_type": "display_data", "data": {"image/png": "aGk="}})";
  const std::string notebook = R"({"cells": [{"cell_type": "code", "source": "", "outputs": [)" + output + "," +
                               output + R"(, {"output_type": "display_data", "data": {"image/svg+xml": "<svg/>"}}]}]})";
  // The name is computed from the decoded bytes "hi", not from the base64 text in the notebook.
  const std::string png = velto_core::media::content_addressed_name("image/png", velto_core::as_bytes("hi"));
  const std::string svg = velto_core::media::content_addressed_name("image/svg+xml", velto_core::as_bytes("<svg/>"));
  ASSERT_TRUE(png.ends_with(".png"));
  ASSERT_TRUE(svg.ends_with(".svg"));
  std::string expected = png + "=image/png:hi " + svg + "=image/svg+xml:<svg/> ";
  // Entries are expected in name order, which depends on the computed names, so the order is
  // settled here.
  if (svg < png) expected = svg + "=image/svg+xml:<svg/> " + png + "=image/png:hi ";
  EXPECT_EQ(media_text(notebook), expected);
}

}  // namespace
}  // namespace velto_readers::ipynb
