// The LaTeX reader through the pipeline, into a writer the input picks.  The first byte
// picks the source: plain, with raw TeX kept, or with macros left unexpanded.
//
// Macros can legitimately expand an input to a document far larger than it
// (the expansion count grows with the input, not the tree it builds: a
// kilobyte of macros still makes thousands of nested notes); under the
// sanitizers the JSON round trip and the writers take longer than a run
// allows on a tree that large, and their speed is their own targets' and
// benchmarks' business.  Such a document is read in full and written as
// JSON; the checks on it stop there.
#include "fuzz/checks.hpp"

namespace {

constexpr std::size_t kWriterCheckLimit = 256 * 1024;

void fuzz_latex(std::string_view from, const std::uint8_t* data, std::size_t size) {
  auto read = velto::read_document(from, velto_core::ByteView(data, size), velto_core::ReaderOptions{});
  if (!read) return;
  auto json = velto_writers::json::JsonWriter().write(read->document, velto_core::WriterOptions{});
  if (!json) velto_fuzz::fault("the JSON writer failed on a read document");
  if (json->size() > kWriterCheckLimit) return;
  velto_fuzz::check_json_round_trip(read->document);
  const std::string_view to = velto_fuzz::writer_for(data, size);
  if (!to.empty()) (void)velto::render_body(to, read->document, read->media, velto_core::WriterOptions{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSources[] = {"latex", "latex+raw_tex", "latex-latex_macros"};
  if (size == 0) return 0;
  fuzz_latex(kSources[data[0] % std::size(kSources)], data + 1, size - 1);
  return 0;
}
