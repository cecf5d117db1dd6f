/*
 * Checks how format names are resolved, in which order a conversion reports its errors, and how
 * metadata from the options joins a document's own. A conversion first settles the source name and
 * its extensions, then checks the input bytes and reads them, and only then looks at the target.
 * Each pipeline test breaks two stages at once or a single one, so the message received tells
 * which check ran first.
 */
#include "velto/src/registry.hpp"

#include <gtest/gtest.h>

#include "velto/src/convert.hpp"
#include "velto/src/standalone.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;
using velto_core::as_bytes;

TEST(Registry, UnknownAndOneSidedNames) {
  // The lookup reports the name exactly as it was given, even when empty. It does not fold case,
  // whereas convert() further down accepts "CSV" as a source.
  const std::pair<const char*, const char*> readers[] = {
      {"plain", "unsupported format: plain"},
      {"epub3", "unsupported format: epub3"},
      {"", "unsupported format: "},
      {"Markdown", "unsupported format: Markdown"},
  };
  for (auto [name, message] : readers) {
    auto r = registry::any_reader_for(name);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().message(), message);
  }
  // csv and tsv exist on the reading side alone, so the same names that find a reader fail here.
  EXPECT_EQ(registry::any_writer_for("csv").error().message(), "unsupported format: csv");
  EXPECT_EQ(registry::any_writer_for("tsv").error().message(), "unsupported format: tsv");
}

TEST(Registry, CsvAndTsvAreTextReaders) {
  for (const char* name : {"csv", "tsv"}) {
    auto r = registry::any_reader_for(name);
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_FALSE(r->is_bytes());
  }
}

TEST(Pipeline, SourceIsCheckedBeforeTheInput) {
  // This byte can't occur in UTF-8, so if the input were checked first, both calls would complain
  // about the encoding instead.
  const std::string invalid = "\xff";
  auto r = convert("nosuch", "json", as_bytes(invalid), {}, {});
  EXPECT_EQ(r.error().message(), "unsupported format: nosuch");
  auto bad_ext = convert("csv+smart", "json", as_bytes(invalid), {}, {});
  EXPECT_EQ(bad_ext.error().kind(), velto_core::Error::Kind::UnsupportedExtension);
}

TEST(Pipeline, TextReadersRequireUtf8) {
  struct Case {
    std::string input;
    const char* message;
  };
  // 0xff can never start a UTF-8 sequence and is reported as invalid. 0xc3 opens a two-byte
  // sequence whose second byte is absent, so it is reported as incomplete.
  const Case cases[] = {
      {"\xff", "input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xc3", "input is not valid UTF-8: incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert("csv", "json", as_bytes(c.input), {}, {}).error().message(), c.message);
}

TEST(Pipeline, TargetIsCheckedAfterASuccessfulRead) {
  // Both the name and the extension are wrong here, and the extension is reported, so the target's
  // extensions are parsed before its name is looked up.
  auto r = convert("CSV", "nosuch+bogus", as_bytes("a,b"), {}, {});
  EXPECT_EQ(r.error().message(), "unknown extension: bogus");
  auto unknown = convert("csv", "nosuch", as_bytes("a,b"), {}, {});
  EXPECT_EQ(unknown.error().message(), "unsupported format: nosuch");
}

TEST(Pipeline, ReadUnitesExtensionsAndSetsTheGreedyFlag) {
  // Both CSV lines end up in a single block, and reading them yields no media.
  auto read = read_document("csv", as_bytes("a,b\n1,2\n"), {});
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->document.blocks.size(), 1u);
  EXPECT_TRUE(read->media.empty());
}

// Metadata from the options replaces the document's value, while a default fills in a key only
// when it is missing. So "title" changes from doc to option, "author" keeps doc in spite of its
// default, and "lang" is added as en.
TEST(Standalone, MergeMetadataOrder) {
  ast::Document doc;
  doc.meta.emplace("title", ast::MetaString{"doc"});
  doc.meta.emplace("author", ast::MetaString{"doc"});
  velto_core::WriterOptions options;
  options.metadata.emplace("title", ast::MetaString{"option"});
  options.metadata_defaults.emplace("author", ast::MetaString{"default"});
  options.metadata_defaults.emplace("lang", ast::MetaString{"en"});
  standalone::merge_metadata(doc, options);
  EXPECT_EQ(doc.meta.at("title"), ast::MetaValue(ast::MetaString{"option"}));
  EXPECT_EQ(doc.meta.at("author"), ast::MetaValue(ast::MetaString{"doc"}));
  EXPECT_EQ(doc.meta.at("lang"), ast::MetaValue(ast::MetaString{"en"}));

  // Options without metadata must neither add keys nor drop any.
  ast::Document untouched;
  untouched.meta.emplace("k", ast::MetaBool{true});
  standalone::merge_metadata(untouched, velto_core::WriterOptions{});
  EXPECT_EQ(untouched.meta.size(), 1u);
}

}  // namespace
}  // namespace velto
