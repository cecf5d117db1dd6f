// Citations by format name: on by default only for "markdown", switched
// with suffixes or the extension list.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "velto-ast/src/codec/codec.hpp"
#include "velto/src/convert.hpp"

namespace velto {
namespace {

using velto_core::Extension;


// Reads one input under each format name and looks for a Cite node in the document's JSON.
// "commonmark" and "gfm" appear twice, so the extension option is the only difference between
// their rows.
TEST(CitationFormats, DialectsSuffixesAndTheExtensionList) {
  struct Case {
    std::string_view from;
    bool extension_list;  // citations given through the extensions option
    bool cites;
  };
  const Case cases[] = {
      {"markdown", false, true},
      {"markdown-citations", false, false},
      {"markdown_strict+citations", false, true},
      {"markdown_strict", false, false},
      {"markdown_mmd", false, false},
      {"markdown_phpextra", false, false},
      {"markdown_github", false, false},
      {"commonmark", false, false},
      {"commonmark", true, true},
      {"commonmark_x", false, false},
      {"gfm", false, false},
      {"gfm", true, true},
  };
  // Holds a bracketed and a bare citation; either one recognised is enough for a Cite, so the test
  // does not tell them apart.
  const std::string input = "[see @doe, p. 3] and @roe.\n";
  for (const Case& c : cases) {
    velto_core::ReaderOptions options;
    if (c.extension_list) options.extensions.set(Extension::Citations);
    auto read = read_document(c.from, {reinterpret_cast<const std::uint8_t*>(input.data()), input.size()}, options);
    // A failed read ends the whole test, while a wrong expectation below lets the remaining cases
    // run.
    ASSERT_TRUE(read) << c.from << ": " << read.error().message();
    auto json = velto_ast::codec::to_json(read->document);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->find("\"Cite\"") != std::string::npos, c.cites) << c.from << " " << c.extension_list;
  }
}

}  // namespace
}  // namespace velto
