// Writing small documents to DOCX packages and looking into their parts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velto-core/src/container/zip.hpp"
#include "velto-writers/src/docx/docx.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::docx::testing {

namespace ast = velto_ast::ast;
namespace zip = velto_core::container::zip;
using html::testing::blocks;
using html::testing::inlines;
using html::testing::para;
using html::testing::plain;
using html::testing::words;

// The entries of a written package, read back from its bytes. The accessors cut out the text a
// test wants to compare and depend on the writer's fixed surroundings.
struct Package {
  std::vector<zip::ZipEntry> entries;

  std::string part(std::string_view name) const {
    // A linear search that returns the first entry of that name, copied into a string.
    for (const auto& e : entries)
      if (e.name == name) return std::string(e.data.begin(), e.data.end());
    // Records a failure without stopping the test, so the caller goes on with an empty string.
    ADD_FAILURE() << "no part " << name;
    return {};
  }
  // What the document's body holds before its section properties.
  std::string body() const {
    const std::string doc = part("word/document.xml");
    // 8 is the length of <w:body>. For an empty document the section properties follow at once and
    // the result is empty.
    const auto start = doc.find("<w:body>") + 8;
    return doc.substr(start, doc.find("<w:sectPr>") - start);
  }
  // The footnotes after the two separators.
  std::string notes() const {
    const std::string text = part("word/footnotes.xml");
    // Looks for the separator element first, then for the end of the note around it; 13 is the
    // length of </w:footnote>. This works because the plain separator comes last of the two.
    const auto start = text.find("</w:footnote>", text.find("w:separator")) + 13;
    return text.substr(start, text.rfind("</w:footnotes>") - start);
  }
};

// Returns the result unopened, for tests that need the raw bytes or expect an error.
inline velto_core::Result<velto_core::Bytes> write_bytes(const ast::Document& doc,
                                                         const velto_core::WriterOptions& options) {
  return DocxWriter().write(doc, options);
}

inline Package write(const ast::Document& doc, const velto_core::WriterOptions& options = {}) {
  auto bytes = write_bytes(doc, options);
  EXPECT_TRUE(bytes.has_value());
  // A failed write is reported above and gives an empty package, so the result is not
  // dereferenced.
  if (!bytes) return {};
  auto entries = zip::read(*bytes, zip::Ratio::any);
  EXPECT_TRUE(entries.has_value());
  return Package{entries ? std::move(*entries) : std::vector<zip::ZipEntry>{}};
}

inline Package write_blocks(ast::Blocks b, const velto_core::WriterOptions& options = {}) {
  ast::Document doc;
  doc.blocks = std::move(b);
  return write(doc, options);
}

// A text run without properties.
inline std::string run(std::string_view text) {
  return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}
// The text is inserted without escaping, so callers pass it as it must appear in the XML.
inline std::string styled_run(std::string_view style, std::string_view text) {
  return "<w:r><w:rPr><w:rStyle w:val=\"" + std::string(style) +
         "\" /></w:rPr><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}
inline std::string ppr(std::string_view style) {
  return "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\" /></w:pPr>";
}
// A paragraph of one style holding the given runs.
inline std::string p(std::string_view style, std::string_view runs) {
  return "<w:p>" + ppr(style) + std::string(runs) + "</w:p>";
}

}  // namespace velto_writers::docx::testing
