// The checks the fuzz targets share, compiled once into the support library
// every target links (see fuzz/harness.hpp and fuzz/checks.hpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/checks.hpp"
#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/codec/ser.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/json.hpp"
#include "velto/src/convert.hpp"
#include "velto/src/registry.hpp"

namespace velto_fuzz {

// Whether two documents are the same, a column width that is not finite
// counting as the default (the JSON and native forms read it back so): then
// their JSON forms agree once such a width's form, a null width, is written
// as the default's.  No string literal holds that text, its quotes escaped.
bool same_document(const velto_core::Document& a, const velto_core::Document& b) {
  if (a == b) return true;
  auto json = [](const velto_core::Document& doc) -> std::optional<std::string> {
    auto text = velto_ast::codec::to_json(doc);
    if (!text) return std::nullopt;
    static constexpr std::string_view kNull = R"({"t":"ColWidth","c":null})";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text->find(kNull, from)) != std::string::npos; from = at + kNull.size())
      out.append(*text, from, at - from).append(R"({"t":"ColWidthDefault"})");
    return out.append(*text, from);
  };
  auto ja = json(a);
  auto jb = json(b);
  return ja && jb && *ja == *jb;
}

// The JSON form of a document must decode to the same document.  Gives the
// size of that form.
std::size_t check_json_round_trip(const velto_core::Document& doc) {
  auto json = velto_writers::json::JsonWriter().write(doc, velto_core::WriterOptions{});
  if (!json) fault("the JSON writer failed on a read document");
  auto back = velto_ast::codec::from_json(*json);
  if (!back) fault("the JSON writer's output does not read back");
  if (!same_document(*back, doc)) fault("the JSON form does not read back to the same document");
  return json->size();
}

std::size_t input_hash(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 14695981039346656037ULL;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return static_cast<std::size_t>(h);
}

// Writer names tried for every text reader's document; a name whose writer
// is not built yet is skipped.  JSON is checked apart, through its round trip.
constexpr std::string_view kWriterNames[] = {
    "html",     "html5",   "html4",       "plain",          "native",         "latex",
    "commonmark", "markdown", "commonmark_x", "markdown_github", "markdown_phpextra",
    "markdown_mmd", "markdown_strict", "gfm", "rst", "mediawiki", "typst", "dokuwiki",
    "jira",     "asciidoc", "man",         "opml",           "org",            "beamer",
    "revealjs", "ipynb",   "epub",        "epub3",          "epub2",          "docx",
    "odt",      "rtf",     "docbook",     "docbook5",
};

// The writer names the registry can serve, found once.
const std::vector<std::string_view>& built_writers() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> built;
    for (std::string_view name : kWriterNames) {
      if (velto::registry::any_writer_for(name)) built.push_back(name);
    }
    return built;
  }();
  return names;
}

std::string_view writer_for(const std::uint8_t* data, std::size_t size) {
  const auto& writers = built_writers();
  return writers.empty() ? std::string_view{} : writers[input_hash(data, size) % writers.size()];
}

// Reads the input with the reader the source specification names (through
// the pipeline, so with that name's default extensions), checks the JSON
// form's round trip and renders the document with one writer, which the
// input's bytes pick: over many inputs every writer sees what the reader
// builds, while an input costs one writing rather than three dozen, so a
// reader's target runs at its reader's speed.  Writers on documents of every
// shape and depth are the writers' targets' business.  Readers may refuse an
// input, never crash.
//
// The JSON round trip is checked on documents whose form is at most
// kRoundTripBytes: past it, the document is one that padding or spans made
// from a few bytes (a table of a million covered cells), whose round trip
// would take most of the target's time to test the codec on table cells
// alone, which documents of ordinary size cover.
constexpr std::size_t kRoundTripBytes = 256 * 1024;

void fuzz_text_reader(std::string_view from, const std::uint8_t* data, std::size_t size) {
  auto read = velto::read_document(from, velto_core::ByteView(data, size), velto_core::ReaderOptions{});
  if (!read) return;
  if (velto_ast::codec::ser::document_text_size(read->document) <= kRoundTripBytes)
    check_json_round_trip(read->document);
  const std::string_view to = writer_for(data, size);
  if (to.empty()) return;
  (void)velto::render_body(to, read->document, read->media, velto_core::WriterOptions{});
}

}  // namespace velto_fuzz
