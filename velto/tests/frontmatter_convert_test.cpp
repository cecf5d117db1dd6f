// Metadata blocks of every Markdown dialect name, switched by suffixes and
// the extensions option, and merged with the metadata option.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "velto/src/convert.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;
using velto_core::as_bytes;

// The "meta" member of the JSON output, or the error.
std::string meta_of(std::string_view from, std::string_view md,
                    const velto_core::ReaderOptions& reader = {},
                    const velto_core::WriterOptions& writer = {}) {
  // Going through JSON makes the metadata comparable as plain text. A failed conversion comes back
  // as "error: " plus its message, so one string comparison covers success and failure.
  auto out = convert(from, "json", as_bytes(md), reader, writer);
  if (!out) return "error: " + out.error().message();
  const auto& json = std::get<std::string>(*out);
  // The 7 skips the key itself, quotes and colon included. The cut relies on "meta" coming
  // directly before "blocks" in the output.
  std::size_t at = json.find("\"meta\":") + 7;
  return json.substr(at, json.find(",\"blocks\":") - at);
}

// A title read from a document is parsed as inlines, unlike one set through the options, which
// stays a MetaString.
const std::string kTitle = R"({"title":{"t":"MetaInlines","c":[{"t":"Str","c":"T"}]}})";

// Feeds the same title in three notations to each dialect: a YAML block, a percent line and a
// "Title:" line. A notation that is switched off must leave the metadata empty, not fail.
TEST(FrontMatterConvert, EachDialectTakesTheBlocksItsExtensionsName) {
  struct Case {
    std::string_view from;
    bool yaml, percent, key_value;
  };
  const Case cases[] = {
      {"markdown", true, true, false},
      {"markdown-yaml_metadata_block", false, true, false},
      {"markdown-rizozi_title_block", true, false, false},
      {"markdown+mmd_title_block", true, true, true},
      {"markdown_mmd", false, false, true},
      {"markdown_mmd-mmd_title_block+yaml_metadata_block", true, false, false},
      {"markdown_strict", false, false, false},
      {"markdown_phpextra", false, false, false},
      {"markdown_github", false, false, false},
      {"commonmark", false, false, false},
      {"commonmark+yaml_metadata_block", true, false, false},
      {"commonmark_x", true, false, false},
      {"gfm", true, false, false},
      {"gfm-yaml_metadata_block", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(meta_of(c.from, "---\ntitle: T\n---\nx\n"), c.yaml ? kTitle : "{}") << c.from;
    EXPECT_EQ(meta_of(c.from, "% T\n\nx\n"), c.percent ? kTitle : "{}") << c.from;
    EXPECT_EQ(meta_of(c.from, "Title: T\n\nx\n"), c.key_value ? kTitle : "{}") << c.from;
  }
}

// Extensions from the reader options are added to those of the format name, so dialects without
// YAML blocks start to take them. The last check uses plain "markdown", where the block is on by
// default, and shows that broken YAML stops the conversion.
TEST(FrontMatterConvert, TheExtensionsOptionSwitchesBlocksOn) {
  velto_core::ReaderOptions reader;
  reader.extensions.set(velto_core::Extension::YamlMetadataBlock);
  EXPECT_EQ(meta_of("commonmark", "---\ntitle: T\n---\n", reader), kTitle);
  EXPECT_EQ(meta_of("markdown_strict", "---\ntitle: T\n---\n", reader), kTitle);
  EXPECT_EQ(meta_of("markdown", "---\ntitle: [\n---\n"),
            "error: invalid document metadata: could not parse YAML metadata block");
}

// The two option maps rank differently. An entry in metadata replaces the document's value, so the
// title becomes "Opt"; an entry in metadata_defaults only fills a gap, so "lang" is added while
// the author stays "A". The keys come out sorted.
TEST(FrontMatterConvert, TheMetadataOptionOverridesTheDocument) {
  velto_core::WriterOptions writer;
  writer.metadata.insert_or_assign("title", ast::MetaString{"Opt"});
  writer.metadata_defaults.insert_or_assign("lang", ast::MetaString{"en"});
  writer.metadata_defaults.insert_or_assign("author", ast::MetaString{"Nobody"});
  EXPECT_EQ(meta_of("markdown", "---\ntitle: T\nauthor: A\n---\n", {}, writer),
            R"({"author":{"t":"MetaInlines","c":[{"t":"Str","c":"A"}]},)"
            R"("lang":{"t":"MetaString","c":"en"},"title":{"t":"MetaString","c":"Opt"}})");
}

}  // namespace
}  // namespace velto
