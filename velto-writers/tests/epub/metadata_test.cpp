/*
 * Tests how a book's metadata is gathered, first from document metadata and then from a separate
 * piece of metadata XML. `BookMeta::from_meta` reads the fields and fills in a language and an
 * identifier where none is given, and `apply_metadata_xml` then overrides or extends that result.
 * Most tests build metadata with the short helpers and compare fields or a whole `BookMeta`, so
 * empty and absent values are told apart.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/epub/metadata.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub::metadata {
namespace {

using html::testing::blocks;
using html::testing::inlines;
using html::testing::words;

ast::MetaValue str(std::string s) { return ast::MetaString{std::move(s)}; }

ast::MetaValue map(std::initializer_list<std::pair<const std::string, ast::MetaValue>> entries) {
  return ast::MetaMap{ast::Meta(entries)};
}

ast::MetaValue list(std::vector<ast::MetaValue> items) { return ast::MetaList{std::move(items)}; }

// The fallback language is fixed at "en-US", so only the seed varies between calls.
BookMeta from(ast::Meta meta, std::string_view seed = "seed") {
  return BookMeta::from_meta(meta, seed, "en-US");
}

// Holds the name both as inlines and as plain text, because equality compares the two.
Creator creator(std::string name, std::optional<std::string> role,
                std::optional<std::string> file_as = std::nullopt) {
  return Creator{words(name), name, std::move(role), std::move(file_as)};
}

TEST(EpubMetadata, EmptyMetadataAndGeneratedIdentifier) {
  // The seed's SHA-1 supplies the identifier: its first 32 hex digits are grouped 8-4-4-4-12 as
  // they stand, and the last eight, 9cd0d89d, are dropped.
  auto b = BookMeta::from_meta({}, "abc", "de-DE");
  BookMeta expected;
  expected.language = "de-DE";
  // SHA-1 of "abc" is a9993e364706816aba3e25717850c26c9cd0d89d.
  expected.identifiers = {Identifier{"urn:uuid:a9993e36-4706-816a-ba3e-25717850c26c", {}}};
  EXPECT_EQ(b, expected);

  // The same seed must give the same identifier, or writing a book twice would give two different
  // books.
  EXPECT_EQ(from({}, "one").identifiers, from({}, "one").identifiers);
  EXPECT_NE(from({}, "one").identifiers, from({}, "two").identifiers);
}

TEST(EpubMetadata, CreatorsAndContributors) {
  auto creator_map = map({{"text", str("Ed")}, {"role", str("edt")}, {"file-as", str("E.")}});
  // Both keys feed one list, with authors ahead of creators. The plain author gets the default
  // role "aut", while the map keeps its own role.
  auto b = from({{"author", str("Ann")}, {"creator", creator_map}});
  EXPECT_EQ(b.creators,
            (std::vector<Creator>{creator("Ann", "aut"), creator("Ed", "edt", "E.")}));

  // A map is no author, but it is a creator.
  auto named = map({{"text", str("Bo")}});
  EXPECT_TRUE(from({{"author", named}}).creators.empty());
  EXPECT_EQ(from({{"creator", named}}).creators, (std::vector<Creator>{creator("Bo", "aut")}));

  // An empty role falls back to the default role, which contributors lack.
  auto empty_role = map({{"text", str("Cy")}, {"role", str("")}});
  EXPECT_EQ(from({{"creator", empty_role}}).creators,
            (std::vector<Creator>{creator("Cy", "aut")}));
  // The empty string in the list adds no contributor, and the empty role becomes no role at all.
  EXPECT_EQ(from({{"contributor", list({empty_role, str("")})}}).contributors,
            (std::vector<Creator>{creator("Cy", std::nullopt)}));
}

TEST(EpubMetadata, IdentifiersAndOnixCodes) {
  // Empty identifiers are skipped. When none is left, as in the next check, one is generated just
  // as if the field were absent.
  EXPECT_EQ(from({{"identifier", list({str(""), str("x")})}}).identifiers,
            (std::vector<Identifier>{Identifier{"x", {}}}));
  EXPECT_TRUE(from({{"identifier", list({str("")})}}).identifiers.at(0).text.starts_with(
      "urn:uuid:"));
  auto isbn = from({{"identifier", map({{"text", str("978")}, {"scheme", str("ISBN-13")}})}});
  EXPECT_EQ(isbn.identifiers, (std::vector<Identifier>{Identifier{"978", "ISBN-13"}}));

  // No scheme means no code, whereas an unknown or empty scheme gives "01". Case matters:
  // "ISBN-13" is "15", but "isbn-13" counts as unknown.
  struct Case {
    std::optional<std::string> scheme;
    std::optional<std::string_view> code;
  } cases[] = {{std::nullopt, std::nullopt}, {"ISBN-13", "15"}, {"isbn-13", "01"},
               {"", "01"},                   {"DOI", "06"},     {"ISBN-A", "26"},
               {"URN", "22"}};
  for (const auto& c : cases)
    EXPECT_EQ((Identifier{"x", c.scheme}.onix_code()), c.code) << c.scheme.value_or("(none)");
}

TEST(EpubMetadata, ValueReadings) {
  ast::Inlines quoted =
      inlines(ast::Str{"A"}, ast::Space{},
              ast::Quoted{ast::QuoteType::DoubleQuote, words("big")}, ast::Space{},
              ast::Quoted{ast::QuoteType::SingleQuote, words("day")},
              ast::Note{blocks(ast::Para{words("note")})},
              ast::Emph{inlines(ast::Code{{}, "c"})});
  // Empty values differ by field: the language falls back to the default and the publisher is left
  // unset, but an empty subject, subtitle or rights text is kept as given.
  auto b = from({{"title", ast::MetaInlines{quoted}},
                 {"lang", str("")},
                 {"subject", list({str("a"), str("")})},
                 {"subtitle", ast::MetaInlines{}},
                 {"rights", str("")},
                 {"date", str(" 2020 ")},
                 {"publisher", str("")}});
  EXPECT_EQ(b.title, quoted);
  // Quotes become curly marks and the note is left out, while the code inside the emphasis stays,
  // directly after the closing quote.
  EXPECT_EQ(b.title_text, "A \u201Cbig\u201D \u2018day\u2019c");
  EXPECT_EQ(b.language, "en-US");
  EXPECT_EQ(b.subjects, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(b.subtitle, ast::Inlines{});
  EXPECT_EQ(b.rights, std::optional<ast::Inlines>(words("")));
  EXPECT_EQ(b.rights_text, "");
  // Dates from document metadata aren't trimmed.
  EXPECT_EQ(b.date, " 2020 ");
  EXPECT_EQ(b.publisher, std::nullopt);
  EXPECT_EQ(b.description, std::nullopt);

  EXPECT_EQ(from({{"title", ast::MetaBool{true}}}).title_text, "true");
  // Only paragraphs and plain blocks give inlines, run together.
  ast::Blocks mixed = blocks(ast::BulletList{{blocks(ast::Para{words("lost")})}},
                             ast::Para{words("one")}, ast::Plain{words("two")});
  EXPECT_EQ(meta_text(ast::MetaBlocks{mixed}), "onetwo");
  EXPECT_EQ(meta_text(list({str("a"), str("b")})), "ab");
  // A map gives no inlines here, even with a "text" entry. Creators and identifiers read that
  // entry themselves.
  EXPECT_TRUE(meta_inlines(map({{"text", str("x")}})).empty());
}

TEST(EpubMetadata, LanguageFromLocale) {
  // The locale is cut at the first "." or "@" and its underscore becomes a hyphen, so
  // "sr_RS@latin" gives "sr-RS". Only a missing locale gives the default; ".UTF-8" leaves an empty
  // language.
  struct Case {
    std::optional<std::string> locale;
    std::string language;
  } cases[] = {{std::nullopt, "en-US"}, {"de_DE.UTF-8", "de-DE"}, {"sr_RS@latin", "sr-RS"},
               {".UTF-8", ""},          {"fr", "fr"},             {"pt_BR", "pt-BR"}};
  for (const auto& c : cases) EXPECT_EQ(language_from_locale(c.locale), c.language);
}

// The metadata XML option.

BookMeta base() {
  // Starting values for the XML tests, so that each can show which fields the XML replaces and
  // which it leaves.
  return from({{"title", str("Old")}, {"author", str("Ann")}, {"subject", str("s")}});
}

BookMeta applied(std::string_view xml) {
  BookMeta b = base();
  b.apply_metadata_xml(xml);
  return b;
}

TEST(EpubMetadataXml, RecognisedElements) {
  // The elements need no common root, and the stray closing tag is skipped. New creators replace
  // "Ann" and don't join her, and of the two dates the last one counts.
  auto b = applied(
      "<?xml version=\"1.0\"?>\n<!-- c -->"
      "<dc:title> New  Title </dc:title>\n"
      "<dc:creator opf:role=\"edt\" opf:file-as='Doe, J'>J Doe</dc:creator>"
      "</stray><dc:creator opf:role=\"\">K</dc:creator>"
      "<dc:identifier opf:scheme=\"ISBN-13\">978</dc:identifier>"
      "<dc:identifier opf:scheme=\"\">x</dc:identifier>"
      "<dc:date>2001</dc:date><dc:date>2002</dc:date>"
      "<dc:language>fr</dc:language><dc:rights>R</dc:rights>"
      "<dc:contributor>C</dc:contributor>");
  // The text is trimmed at its ends only and kept as a single `Str`, so the two inner spaces
  // survive.
  EXPECT_EQ(b.title, inlines(ast::Str{"New  Title"}));
  EXPECT_EQ(b.title_text, "New  Title");
  // No default role is added here, unlike in `from_meta`: an empty role leaves "K" without one.
  EXPECT_EQ(b.creators, (std::vector<Creator>{Creator{inlines(ast::Str{"J Doe"}), "J Doe", "edt", "Doe, J"},
                                              Creator{inlines(ast::Str{"K"}), "K", {}, {}}}));
  // An empty scheme stays an empty string and doesn't become absent, which matters because
  // `onix_code` treats the two differently.
  EXPECT_EQ(b.identifiers,
            (std::vector<Identifier>{Identifier{"978", "ISBN-13"}, Identifier{"x", ""}}));
  EXPECT_EQ(b.date, "2002");
  EXPECT_EQ(b.language, "fr");
  EXPECT_EQ(b.rights_text, "R");
  EXPECT_EQ(b.contributors, (std::vector<Creator>{Creator{inlines(ast::Str{"C"}), "C", {}, {}}}));
  EXPECT_EQ(b.subjects, std::vector<std::string>{"s"});  // no new subjects: kept
  EXPECT_TRUE(b.extra_meta.empty());
}

TEST(EpubMetadataXml, LeftAloneOrPassedThrough) {
  BookMeta unchanged = base();
  // Elements that aren't recognised are kept whole as extra metadata, with inner markup as raw
  // text, so a title inside `<metadata>` doesn't replace the book's title. An unclosed element
  // runs to the end of the input. An unquoted value is read as a further attribute name, so `b=2`
  // gives "b" and "2", both empty, and a value without a name is dropped.
  struct Case {
    const char* xml;
    std::vector<ExtraMeta> extra;
  } cases[] = {
      {"<dc:title></dc:title><dc:title>  </dc:title>", {}},
      {"<dc:date", {}},
      {"text only & no tags", {}},
      {"<metadata><dc:title>T</dc:title></metadata>",
       {ExtraMeta{"metadata", {}, "<dc:title>T</dc:title>"}}},
      {"<meta name=\"cover\" content=\"img\"/>",
       {ExtraMeta{"meta", {{"name", "cover"}, {"content", "img"}}, ""}}},
      {"<x a='1' b=2 c>t</x>", {ExtraMeta{"x", {{"a", "1"}, {"b", ""}, {"2", ""}, {"c", ""}}, "t"}}},
      {"<x =\"v\"q z=\"w\">t</x>", {ExtraMeta{"x", {{"z", "w"}}, "t"}}},
      {"<x>open <dc:title>T</dc:title>", {ExtraMeta{"x", {}, "open <dc:title>T</dc:title>"}}},
      {"< >t</>", {}},
  };
  for (const auto& c : cases) {
    BookMeta expected = unchanged;
    expected.extra_meta = c.extra;
    // Comparing the whole `BookMeta` also shows that no other field was touched.
    EXPECT_EQ(applied(c.xml), expected) << c.xml;
  }
}

TEST(EpubMetadataXml, EntitiesDecodedOnce) {
  // Unknown names and numbers that aren't valid characters, such as zero or a surrogate, stay as
  // written, as does a lone "&". Decoding is a single pass, so `&amp;amp;` ends as `&amp;` and not
  // "&".
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"caf&#233; &#xE9;&#XE9;", "caf\u00e9 \u00e9\u00e9"},
      {"a & b &amp; c", "a & b & c"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&nbsp; &foo; &#0; &#xD800; &#; &#x; &", "&nbsp; &foo; &#0; &#xD800; &#; &#x; &"},
      {"&amp;amp;", "&amp;"},
  };
  for (const auto& c : cases) {
    BookMeta b = base();
    // The same text goes in as element content and as an attribute value, since both must decode
    // alike. A decoded quote mark must not end the attribute.
    b.apply_metadata_xml(std::string("<dc:publisher>") + c.text + "</dc:publisher>" +
                         "<m v=\"" + c.text + "\"/>");
    EXPECT_EQ(b.publisher, c.expected) << c.text;
    ASSERT_EQ(b.extra_meta.size(), 1u);
    EXPECT_EQ(b.extra_meta[0].attributes.at(0).second, c.expected) << c.text;
  }
}

TEST(EpubMetadataXml, UnicodeWhiteSpaceIsTrimmedAndSeparatesNames) {
  // U+3000 and U+00A0 are white space; U+200B is not.
  BookMeta b = base();
  // The wide space also separates the element's name from its attribute, so the name is "m" and
  // the attribute "k". The zero-width spaces stay part of the text.
  b.apply_metadata_xml(
      "<dc:title>\u3000\u00a0T\u00a0</dc:title><m\u3000k=\"v\">\u200bx\u200b</m>");
  EXPECT_EQ(b.title_text, "T");
  ASSERT_EQ(b.extra_meta.size(), 1u);
  EXPECT_EQ(b.extra_meta[0], (ExtraMeta{"m", {{"k", "v"}}, "\u200bx\u200b"}));
}

}  // namespace
}  // namespace velto_writers::epub::metadata
