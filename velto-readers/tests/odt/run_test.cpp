/*
 * Builds a one-paragraph ODT package in memory and reads it under different RunHooks, comparing
 * the results. A read on the worker and one on the calling thread must give equal documents, so
 * the choice of thread cannot show in the output.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "velto-core/src/container/zip.hpp"
#include "velto-readers/src/odt/odt.hpp"

namespace velto_readers::odt {
namespace {

velto_core::Bytes package() {
  velto_core::container::zip::ZipArchive zip;
  std::string content =
      R"(<office:document-content xmlns:office="o" xmlns:text="t"><office:body><office:text>)"
      R"(<text:p>x</text:p></office:text></office:body></office:document-content>)";
  EXPECT_TRUE(zip.store("content.xml", velto_core::as_bytes(content)));
  return *std::move(zip).finish();
}

// The three outcomes of the worker: done, failed, and not started (then
// the conversion runs on the calling thread).
TEST(OdtReader, WorkerOutcomes) {
  velto_core::Bytes bytes = package();
  auto on_worker = read_media_with(bytes, RunHooks{});
  ASSERT_TRUE(on_worker);
  auto here = read_media_with(bytes, RunHooks{{}, true});
  ASSERT_TRUE(here);
  EXPECT_EQ(here->document, on_worker->document);
  EXPECT_EQ(here->document.blocks.size(), 1u);
  // The exception raised in the hook must come back as an error value; its own text x does not
  // appear in the message.
  auto failed = read_media_with(bytes, RunHooks{[] { throw std::runtime_error("x"); }, false});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "container error: worker thread failed");
}

}  // namespace
}  // namespace velto_readers::odt
