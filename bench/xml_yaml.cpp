// Throughput of the tolerant XML reader, the XML element writer and the YAML
// subset on generated inputs of a few megabytes.
#include <chrono>
#include <cstdio>
#include <string>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-readers/src/xml/tree.hpp"
#include "velto-readers/src/yaml/yaml.hpp"

namespace {

// Repeats `f` until a second has passed and prints the average rate. The test comes after the
// call, so even an `f` slower than a second runs once.
template <class F>
void measure(const char* what, std::size_t bytes, F f) {
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  do {
    f();
    ++runs;
  } while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
  // Reads the clock again after the loop, so the last run is fully counted.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Total bytes over total time: 4,000,000 bytes run 50 times in 1 s print as 200 MB/s.
  std::printf("%-28s %8.1f MB/s\n", what, bytes * runs / seconds / 1e6);
}

}  // namespace

int main() {
  std::string xml = "<?xml version=\"1.0\"?>\n<w:document xmlns:w=\"urn:w\"><w:body>";
  // The size is tested before each append, so the text ends less than one paragraph past the
  // limit, before the closing tags.
  while (xml.size() < 4'000'000) {
    xml += "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
           "Some text &amp; more text</w:t></w:r></w:p>\n";
  }
  xml += "</w:body></w:document>";
  auto bytes = velto_core::as_bytes(xml);
  measure("xml parse_tolerant", xml.size(), [&] {
    auto root = velto_readers::xml::parse_tolerant(bytes, 3072);
    // Uses the result, and stops the benchmark if the parse gave an empty root.
    if (root.children.empty()) std::abort();
  });

  namespace out = velto_core::container::xml;
  // The tree is built once, outside the timing, so the calls below measure only the rendering.
  out::Element body("w:body");
  for (int i = 0; i < 40000; ++i) {
    body.push(out::Element("w:p").child(
        out::Element("w:r").child(out::Element("w:t").attr("xml:space", "preserve").text(
            "Some text & more text \"quoted\""))));
  }
  // One untimed render gives the byte count for the rate, and the size that each timed run must
  // reproduce.
  std::size_t rendered = body.render_document().size();
  measure("xml render_document", rendered, [&] {
    if (body.render_document().size() != rendered) std::abort();
  });
  // The rate counts the bytes of the compact form, not of the indented output, so it compares
  // directly with the line before.
  measure("xml render_document_pretty", rendered,
          [&] { (void)body.render_document_pretty(); });

  std::string yaml;
  // The size ends the loop; `i` only keeps the top-level keys distinct. Each turn adds a plain
  // scalar, a block list with a flow mapping in it, and a literal block.
  for (int i = 0; yaml.size() < 2'000'000; ++i) {
    yaml += "key" + std::to_string(i) + ": plain value with words\n"
            "list" + std::to_string(i) + ":\n  - a\n  - {k: v, l: [1, 2]}\n"
            "text" + std::to_string(i) + ": |\n  line one\n  line two\n";
  }
  measure("yaml parse", yaml.size(), [&] {
    if (!velto_readers::yaml::parse(yaml)) std::abort();
  });
}
