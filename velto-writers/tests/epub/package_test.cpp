/*
 * Checks the OPF package document written for EPUB 2 and EPUB 3 from the same kind of metadata.
 * The tests build a BookMeta, pass it through one helper that fixes the dates, and compare the
 * resulting XML. A minimal book is compared in full, which pins element order and indentation, and
 * richer books are checked by fragments. The version decides how details are expressed: EPUB 3
 * adds separate meta elements that refine another by id, while EPUB 2 puts attributes on the
 * element itself.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/epub/package.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub::package {
namespace {

using html::testing::words;
using metadata::BookMeta;
using metadata::Creator;

// Has a language and one identifier but no title, so output based on it shows the UNTITLED
// placeholder both in dc:title and in the guide.
BookMeta bare_meta() {
  BookMeta meta;
  meta.language = "en-US";
  meta.identifiers.push_back({"urn:uuid:1", std::nullopt});
  return meta;
}

// Fixes the dates so that expected strings stay constant. Cover, manifest and spine default to
// nothing, which lets the metadata tests leave them out.
std::string opf(bool epub3, const BookMeta& meta, std::optional<std::string> cover = std::nullopt,
                std::vector<ManifestItem> manifest = {}, std::vector<SpineItem> spine = {}) {
  // The first date becomes dc:date. The second is the modification time and is given for EPUB 3
  // alone, where it appears as "dcterms:modified"; the EPUB 2 test checks that this property is
  // absent.
  PackageDates dates{"2020-01-02", epub3 ? std::optional<std::string>("1970-01-01T00:00:01Z")
                                         : std::nullopt};
  return content_opf(epub3, meta, dates, cover, manifest, spine);
}

// The cover argument is empty although the manifest has an item marked "cover-image". The expected
// text therefore has neither a cover meta nor a cover reference in the guide: both depend on the
// argument, not on the manifest. Attribute order is part of the comparison, with "cover-image"
// written before the id and "nav" after the media type. A spine item without a linear value gets
// no linear attribute.
TEST(EpubPackage, Epub3BareBook) {
  EXPECT_EQ(
      opf(true, bare_meta(), std::nullopt,
          {{"ncx", "toc.ncx", "application/x-dtbncx+xml", std::nullopt},
           {"nav", "nav.xhtml", "application/xhtml+xml", "nav"},
           {"file0_png", "media/file0.png", "image/png", "cover-image"}},
          {{"title_page_xhtml", "yes"}, {"ch001_xhtml", std::nullopt}}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package version=\"3.0\" xmlns=\"http://www.idpf.org/2007/opf\" xml:lang=\"en-US\" "
      "unique-identifier=\"epub-id-1\" "
      "prefix=\"ibooks: http://vocabulary.itunes.apple.com/rdf/ibooks/vocabulary-extensions-1.0/\">\n"
      "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:opf=\"http://www.idpf.org/2007/opf\">\n"
      "    <dc:identifier id=\"epub-id-1\">urn:uuid:1</dc:identifier>\n"
      "    <dc:title id=\"epub-title-1\">UNTITLED</dc:title>\n"
      "    <dc:date id=\"epub-date\">2020-01-02</dc:date>\n"
      "    <dc:language>en-US</dc:language>\n"
      "    <meta property=\"dcterms:modified\">1970-01-01T00:00:01Z</meta>\n"
      "    <meta property=\"schema:accessMode\">textual</meta>\n"
      "    <meta property=\"schema:accessModeSufficient\">textual</meta>\n"
      "    <meta property=\"schema:accessibilityFeature\">alternativeText</meta>\n"
      "    <meta property=\"schema:accessibilityFeature\">readingOrder</meta>\n"
      "    <meta property=\"schema:accessibilityFeature\">structuralNavigation</meta>\n"
      "    <meta property=\"schema:accessibilityFeature\">tableOfContents</meta>\n"
      "    <meta property=\"schema:accessibilityHazard\">none</meta>\n"
      "  </metadata>\n"
      "  <manifest>\n"
      "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\" />\n"
      "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
      "properties=\"nav\" />\n"
      "    <item properties=\"cover-image\" id=\"file0_png\" href=\"media/file0.png\" "
      "media-type=\"image/png\" />\n"
      "  </manifest>\n"
      "  <spine toc=\"ncx\">\n"
      "    <itemref idref=\"title_page_xhtml\" linear=\"yes\" />\n"
      "    <itemref idref=\"ch001_xhtml\" />\n"
      "  </spine>\n"
      "  <guide>\n"
      "    <reference type=\"toc\" title=\"UNTITLED\" href=\"nav.xhtml\" />\n"
      "  </guide>\n"
      "</package>\n");
}

// Extends the minimal book with one example of each optional case, so the EPUB 2 and EPUB 3 tests
// can show the same data in both notations.
BookMeta full_meta() {
  BookMeta meta = bare_meta();
  // The scheme name is written as it stands in EPUB 2, as opf:scheme="DOI", but EPUB 3 output
  // translates it to the code 06 of an ONIX code list.
  meta.identifiers.front().scheme = "DOI";
  meta.title_text = "A & B";
  meta.creators.push_back(Creator{words("Ann"), "Ann", "aut", std::nullopt});
  // Bob has a sort name as well as a role, while Ann has a role alone, which shows that each
  // refinement is written just when its value is set.
  meta.creators.push_back(Creator{words("Bob"), "Bob", "edt", "Bob, B."});
  // With neither role nor sort name, the contributor is expected as a bare element with no
  // refining metas after it.
  meta.contributors.push_back(Creator{words("Cy"), "Cy", std::nullopt, std::nullopt});
  // An empty subject is not skipped: it takes the number 2 and is written as an empty element.
  meta.subjects = {"s", ""};
  meta.description = "d";
  meta.publisher = "p";
  // An extra element keeps its own id "src" instead of a generated one, and lands between
  // publisher and rights rather than at the end.
  meta.extra_meta.push_back({"dc:source", {{"id", "src"}}, ""});
  meta.rights_text = "r";
  return meta;
}

// Refining metas must follow directly after the element they point to, which is why the fragments
// are long and unbroken. The search is split after the title because other elements may stand
// between it and the creators.
TEST(EpubPackage, Epub3Metadata) {
  std::string out = opf(true, full_meta(), "file0_png");
  EXPECT_NE(out.find("    <dc:identifier id=\"epub-id-1\">urn:uuid:1</dc:identifier>\n"
                     "    <meta refines=\"#epub-id-1\" property=\"identifier-type\" "
                     "scheme=\"onix:codelist5\">06</meta>\n"
                     "    <dc:title id=\"epub-title-1\">A &amp; B</dc:title>\n"),
            std::string::npos)
      << out;
  // Ids count separately per kind, so the first contributor is 1 although two creators precede it.
  // For Bob the sort name comes before the role. The cover meta is expected after the rights and
  // before the modification time.
  EXPECT_NE(out.find("    <dc:creator id=\"epub-creator-1\">Ann</dc:creator>\n"
                     "    <meta refines=\"#epub-creator-1\" property=\"role\" "
                     "scheme=\"marc:relators\">aut</meta>\n"
                     "    <dc:creator id=\"epub-creator-2\">Bob</dc:creator>\n"
                     "    <meta refines=\"#epub-creator-2\" property=\"file-as\">Bob, B.</meta>\n"
                     "    <meta refines=\"#epub-creator-2\" property=\"role\" "
                     "scheme=\"marc:relators\">edt</meta>\n"
                     "    <dc:contributor id=\"epub-contributor-1\">Cy</dc:contributor>\n"
                     "    <dc:subject id=\"subject-1\">s</dc:subject>\n"
                     "    <dc:subject id=\"subject-2\"></dc:subject>\n"
                     "    <dc:description>d</dc:description>\n"
                     "    <dc:publisher>p</dc:publisher>\n"
                     "    <dc:source id=\"src\"></dc:source>\n"
                     "    <dc:rights>r</dc:rights>\n"
                     "    <meta name=\"cover\" content=\"file0_png\" />\n"
                     "    <meta property=\"dcterms:modified\">"),
            std::string::npos)
      << out;
  // The cover reference links to the cover page, while the cover argument "file0_png" names the
  // image item. The title is escaped inside the attribute as well.
  EXPECT_NE(out.find("    <reference type=\"toc\" title=\"A &amp; B\" href=\"nav.xhtml\" />\n"
                     "    <reference type=\"cover\" title=\"Cover\" href=\"text/cover.xhtml\" />\n"),
            std::string::npos)
      << out;
}

// The metadata is the same as in the EPUB 3 test, so a difference in the output comes from the
// version flag or from the manifest item passed here.
TEST(EpubPackage, Epub2Metadata) {
  std::string out = opf(false, full_meta(), "file0_png",
                        {{"file0_png", "media/file0.png", "image/png", std::nullopt}});
  EXPECT_TRUE(out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<package version=\"2.0\" xmlns=\"http://www.idpf.org/2007/opf\" "
                              "unique-identifier=\"epub-id-1\">\n"))
      << out;
  EXPECT_NE(out.find("    <dc:identifier id=\"epub-id-1\" opf:scheme=\"DOI\">urn:uuid:1"
                     "</dc:identifier>\n    <dc:title"),
            std::string::npos);
  // The date's id ends in "-1" here, unlike the plain "epub-date" of EPUB 3.
  EXPECT_NE(out.find("<dc:date id=\"epub-date-1\">2020-01-02</dc:date>"), std::string::npos);
  EXPECT_NE(out.find("<dc:creator id=\"epub-creator-1\" opf:role=\"aut\">Ann</dc:creator>\n"
                     "    <dc:creator id=\"epub-creator-2\" opf:file-as=\"Bob, B.\" "
                     "opf:role=\"edt\">Bob</dc:creator>\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<meta name=\"cover\" content=\"file0_png\" />"), std::string::npos);
  // These strings belong to EPUB 3 notation, and the search covers the complete output, so test
  // metadata containing one of them would fail here too. The attribute opf:scheme does not clash,
  // because the search is for "schema:" with an a and a colon.
  for (std::string_view absent : {"refines", "schema:", "dcterms:modified", "xml:lang", "prefix"})
    EXPECT_EQ(out.find(absent), std::string::npos) << absent;
  // The tag is matched without its end because the spine is empty in this call, so the check
  // doesn't depend on how an empty spine is closed.
  EXPECT_NE(out.find("<spine toc=\"ncx\""), std::string::npos);
  EXPECT_NE(out.find("<reference type=\"cover\""), std::string::npos);
}

// Metadata supplied by the user takes precedence over generated entries. A cover id is passed on
// purpose, since without it the missing cover meta would prove nothing.
TEST(EpubPackage, MetadataXmlSuppressesGeneratedMetas) {
  BookMeta meta = bare_meta();
  meta.extra_meta.push_back({"meta", {{"name", "cover"}, {"content", "mine"}}, ""});
  // The match is made on the property name; the value differs from the helper's timestamp so the
  // two can be told apart.
  meta.extra_meta.push_back({"meta", {{"property", "dcterms:modified"}}, "2001-01-01T00:00:00Z"});
  std::string out = opf(true, meta, "file0_png");
  EXPECT_EQ(out.find("content=\"file0_png\""), std::string::npos) << out;
  // An extra element with empty text is written with a separate closing tag, whereas generated
  // cover metas close themselves.
  EXPECT_NE(out.find("<meta name=\"cover\" content=\"mine\"></meta>"), std::string::npos) << out;
  EXPECT_EQ(out.find("1970-01-01T00:00:01Z"), std::string::npos) << out;
}

}  // namespace
}  // namespace velto_writers::epub::package
