/*
 * Pins down how a format string such as "markdown-smart" becomes a lower-cased name and a set of
 * extensions. The tests first fix the sizes of the tables behind the parser: writer defaults,
 * reader defaults and the set each format accepts. They then check the parser, which starts from
 * the defaults for the name and applies the "+" and "-" suffixes from left to right. The last test
 * fixes the exact error texts, including which of several mistakes is reported.
 */
#include "velto/src/format_spec.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace velto::format_spec {
namespace {

using velto_core::Extension;
using velto_core::Extensions;

// Adds the set bits of both words that make up the set, so the result is the number of extensions
// in it.
int count(Extensions s) { return std::popcount(s.word(0)) + std::popcount(s.word(1)); }

// Compares sizes rather than members, so a changed table entry shows up as a changed count. Reader
// and writer defaults can differ: "opml" starts with nothing when written but with 47 extensions
// when read, as many as "markdown".
TEST(FormatSpec, DefaultAndAcceptedSetSizes) {
  struct Case {
    const char* name;
    int writer, reader, accepted;  // accepted -1: no accepted set
  };
  const Case cases[] = {
      {"markdown", 45, 47, 74},        {"opml", 0, 47, 74},
      {"commonmark_x", 24, 25, 29},    {"gfm", 12, 13, 29},
      {"markdown_github", 13, 17, 74}, {"markdown_mmd", 15, 22, 74},
      {"markdown_phpextra", 9, 13, 74}, {"markdown_strict", 1, 3, 74},
      {"commonmark", 1, 1, 29},        {"ipynb", 15, 15, 75},
      {"plain", 14, 14, 74},           {"html5", 4, 4, 16},
      {"epub2", 3, 3, 16},             {"beamer", 3, 3, 10},
      {"org", 3, 3, 8},                {"typst", 2, 2, 3},
      {"dokuwiki", 1, 1, 7},           {"docx", 1, 1, 8},
      {"odt", 1, 1, 6},                {"rst", 1, 1, 6},
      {"mediawiki", 1, 1, 5},          {"asciidoc", 1, 1, 4},
      {"json", 0, 0, 1},               {"revealjs", 0, 0, 1},
      {"foo", 0, 0, -1},               {"", 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count(default_extensions(c.name)), c.writer) << c.name;
    EXPECT_EQ(count(reader_default_extensions(c.name)), c.reader) << c.name;
    auto accepted = supported_extensions(c.name);
    // An unknown name has no accepted set at all, which is different from an empty one; -1 keeps
    // the two apart.
    EXPECT_EQ(accepted ? count(*accepted) : -1, c.accepted) << c.name;
    // This extension belongs to each accepted set, which is why even "json" accepts one.
    if (accepted) EXPECT_TRUE(accepted->contains(Extension::EastAsianLineBreaks)) << c.name;
  }
}

// The lookup wants the exact lower-case name: "Markdown" is refused here, although the parser
// accepts it because it lower-cases the name first.
TEST(FormatSpec, ExactlyTheRegistryNamesHaveAcceptedSets) {
  const char* names[] = {
      "commonmark", "commonmark_x", "markdown", "gfm", "markdown_strict", "markdown_mmd",
      "markdown_phpextra", "markdown_github", "json", "native", "html", "csv", "tsv", "opml",
      "rst", "ipynb", "mediawiki", "dokuwiki", "jira", "man", "latex", "org", "rtf", "docx",
      "epub", "odt", "typst", "docbook", "html5", "html4", "plain", "asciidoc", "beamer",
      "revealjs", "epub3", "epub2", "docbook5"};
  EXPECT_EQ(std::size(names), 37u);
  for (const char* n : names) EXPECT_TRUE(supported_extensions(n).has_value()) << n;
  EXPECT_FALSE(supported_extensions("Markdown").has_value());
  EXPECT_FALSE(supported_extensions("docbook4").has_value());
}

// When an extension is named twice the last sign wins, so "markdown+smart-smart" ends without it
// and "markdown-smart+smart" ends with it. Unknown and empty names start from an empty set and may
// still take any known extension. For "docx+styles" the one default, AutoIdentifiers, stays beside
// the added Styles.
TEST(FormatSpec, Parses) {
  Extensions md = default_extensions("markdown");
  Extensions md_no_smart = md;
  md_no_smart.clear(Extension::Smart);
  struct Case {
    const char* spec;
    const char* name;
    Extensions set;
  };
  const Case cases[] = {
      {"Markdown+Smart", "markdown", md},
      {"markdown-smart", "markdown", md_no_smart},
      {"markdown+smart-smart", "markdown", md_no_smart},
      {"markdown-smart+smart", "markdown", md},
      {"json+east_asian_line_breaks", "json", {Extension::EastAsianLineBreaks}},
      {"foo+smart", "foo", {Extension::Smart}},
      {"+smart", "", {Extension::Smart}},
      {"", "", {}},
      {"HTML5+raw_tex", "html5", default_extensions("html5").unite({Extension::RawTex})},
      {"docx+styles", "docx", {Extension::AutoIdentifiers, Extension::Styles}},
      {"\xc3\x89PUB", "\xc3\xa9pub", {}},  // full Unicode lower-casing
  };
  for (const Case& c : cases) {
    auto got = parse_format_spec(c.spec);
    ASSERT_TRUE(got.has_value()) << c.spec << ": " << got.error();
    EXPECT_EQ(got->name, c.name) << c.spec;
    EXPECT_EQ(got->extensions, c.set) << c.spec;
  }
}

TEST(FormatSpec, ReaderParseUsesReaderDefaults) {
  EXPECT_EQ(parse_reader_format_spec("opml")->extensions, reader_default_extensions("markdown"));
  EXPECT_TRUE(parse_format_spec("opml")->extensions.is_empty());
  // The reader defaults for "gfm" have 13 entries and the writer defaults 12. Taking away the
  // metadata block leaves exactly the writer's set, so it is the only difference.
  auto gfm = parse_reader_format_spec("gfm-yaml_metadata_block");
  ASSERT_TRUE(gfm.has_value());
  EXPECT_EQ(gfm->extensions, default_extensions("gfm"));
}

// A format with an accepted set gets the long message, even when the suffix would only remove the
// extension. Without such a set, only names that are no extension at all fail, with the short
// message. Parsing stops at the first bad suffix: "x-y+z" reports "y", and
// "GFM+Grid_Tables-nosuch" reports the lower-cased "grid_tables" but not "nosuch".
TEST(FormatSpec, Errors) {
  const std::pair<const char*, const char*> cases[] = {
      {"gfm+grid_tables",
       "The extension 'grid_tables' is not supported for gfm.\nUse --list-extensions=gfm to list supported extensions."},
      {"gfm-backtick_code_blocks",
       "The extension 'backtick_code_blocks' is not supported for gfm.\nUse --list-extensions=gfm to list supported extensions."},
      {"json+smart",
       "The extension 'smart' is not supported for json.\nUse --list-extensions=json to list supported extensions."},
      {"markdown+",
       "The extension '' is not supported for markdown.\nUse --list-extensions=markdown to list supported extensions."},
      {"markdown++smart",
       "The extension '' is not supported for markdown.\nUse --list-extensions=markdown to list supported extensions."},
      {"foo+bar", "unknown extension: bar"},
      {"foo+", "unknown extension: "},
      {"x-y+z", "unknown extension: y"},
      {"GFM+Grid_Tables-nosuch",
       "The extension 'grid_tables' is not supported for gfm.\nUse --list-extensions=gfm to list supported extensions."},
  };
  for (auto [spec, message] : cases) {
    auto got = parse_format_spec(spec);
    ASSERT_FALSE(got.has_value()) << spec;
    EXPECT_EQ(got.error().message(), message) << spec;
  }
}

}  // namespace
}  // namespace velto::format_spec
