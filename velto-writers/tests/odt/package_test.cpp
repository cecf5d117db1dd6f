/*
 * Runs the ODT writer end to end and tests its metadata, style and manifest helpers on their own.
 * The package tests write a document, read the zip back and compare member names, their order and
 * their XML text. The later tests call the styles and meta functions directly with hand-built
 * metadata, so a failure there points at one function. Most expectations are exact strings, so a
 * change in attribute order or spacing in the output fails them even when the XML means the same.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "velto-core/src/container/zip.hpp"
#include "velto-writers/src/odt/meta.hpp"
#include "velto-writers/src/odt/odt.hpp"
#include "velto-writers/src/odt/styles.hpp"
#include "velto-writers/tests/odt/support.hpp"

namespace velto_writers::odt {
namespace {

using namespace testing;
namespace zip = velto_core::container::zip;

// Passes the written bytes through the zip reader, so callers get unpacked members in archive
// order. Tests index into that order: 1 is content.xml and 4 is manifest.rdf.
std::vector<zip::ZipEntry> package(const velto_core::Document& doc, const velto_core::WriterOptions& options = {}) {
  auto bytes = OdtWriter().write(doc, options);
  EXPECT_TRUE(bytes.has_value());
  auto entries = zip::read(*bytes);
  EXPECT_TRUE(entries.has_value());
  return *entries;
}

std::string text(const zip::ZipEntry& e) { return std::string(e.data.begin(), e.data.end()); }

// Returns a reference into the caller's vector, which must outlive it.
const zip::ZipEntry& member(const std::vector<zip::ZipEntry>& entries, std::string_view name) {
  for (const auto& e : entries)
    if (e.name == name) return e;
  // The static empty entry gives the reference something lasting to point at when the name is
  // missing. The failure is recorded and the test carries on with empty data.
  static const zip::ZipEntry none;
  ADD_FAILURE() << "no member " << name;
  return none;
}

std::vector<std::string> names(const std::vector<zip::ZipEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

ast::Inline math(std::string tex, bool display) {
  return ast::Math{display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, std::move(tex)};
}

// Builds the opening that the XML parts share. kNamespaces is joined straight onto the root name,
// so it has to begin with its own space.
std::string head(std::string_view root) {
  return std::string(kXmlDeclaration) + "<" + std::string(root) + std::string(kNamespaces) + " office:version=\"1.3\">";
}

TEST(OdtPackage, EmptyDocumentHasSixMembersMimetypeFirstAndStored) {
  // Works on the raw archive rather than through package(), because the position and compression
  // of the first member are what is being checked.
  auto bytes = OdtWriter().write(velto_core::Document{}, {});
  ASSERT_TRUE(bytes.has_value());
  // The local header of the first member: stored, 39 bytes, name "mimetype",
  // so the media type stands at offset 38.
  std::string raw(bytes->begin(), bytes->end());
  // A zip local header has 30 fixed bytes followed by the name. The 8-byte name puts the data at
  // 38 only if there is no extra field, so this also pins that.
  EXPECT_EQ(raw.substr(30, 8), "mimetype");
  EXPECT_EQ(raw.substr(38, 39), "application/vnd.oasis.opendocument.text");
  EXPECT_EQ(raw[8], 0);  // method: stored
  auto entries = *zip::read(*bytes);
  // The exact list fixes both the order and the absence of picture or formula members when the
  // document has none.
  EXPECT_EQ(names(entries), (std::vector<std::string>{"mimetype", "content.xml", "styles.xml", "meta.xml",
                                                      "manifest.rdf", "META-INF/manifest.xml"}));
  // Even with no blocks, content.xml declares the Courier New font face and keeps an empty
  // automatic-styles element.
  EXPECT_EQ(text(entries[1]),
            head("office:document-content") +
                R"(<office:scripts /><office:font-face-decls><style:font-face style:name="Courier New" style:font-family-generic="modern" style:font-pitch="fixed" svg:font-family="'Courier New'" /></office:font-face-decls><office:automatic-styles></office:automatic-styles><office:body><office:text></office:text></office:body></office:document-content>)");
  EXPECT_EQ(text(entries[4]),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="styles.xml"><rdf:type rdf:resource="http://docs.oasis-open.org/ns/office/1.2/meta/odf#StylesFile" /></rdf:Description><rdf:Description rdf:about=""><ns0:hasPart xmlns:ns0="http://docs.oasis-open.org/ns/office/1.2/meta/pkg#" rdf:resource="styles.xml" /></rdf:Description><rdf:Description rdf:about="content.xml"><rdf:type rdf:resource="http://docs.oasis-open.org/ns/office/1.2/meta/odf#ContentFile" /></rdf:Description><rdf:Description rdf:about=""><ns0:hasPart xmlns:ns0="http://docs.oasis-open.org/ns/office/1.2/meta/pkg#" rdf:resource="content.xml" /><rdf:type xmlns:ns0="http://docs.oasis-open.org/ns/office/1.2/meta/pkg#" rdf:resource="http://docs.oasis-open.org/ns/office/1.2/meta/pkg#Document" /></rdf:Description></rdf:RDF>)");
  EXPECT_EQ(entries[4].data.size(), 862u);
  // The same document always gives the same bytes.
  EXPECT_EQ(*OdtWriter().write(velto_core::Document{}, {}), *bytes);
}

TEST(OdtPackage, FormulasAroundAPictureAndTheirMembers) {
  velto_core::Document doc;
  // One paragraph holds inline math, a picture from a data URI, then display math, so that picture
  // and formula numbering are exercised together.
  doc.blocks = blocks(ast::Para{inlines(
      math("a", false),
      ast::Image{attr(""), {}, ast::Target{"data:image/gif;base64,R0lGODlhAQABAAAAACw=", ""}},
      math("b", true))});
  auto entries = package(doc);
  // The numbers rise in document order across both kinds: formula 0, picture 2, formula 3. They
  // are not consecutive. In the archive pictures come before formulas whatever their place in the
  // text, and the image/gif type supplies the .gif extension.
  EXPECT_EQ(names(entries),
            (std::vector<std::string>{"mimetype", "content.xml", "styles.xml", "meta.xml", "manifest.rdf",
                                      "META-INF/manifest.xml", "Pictures/2.gif", "Formula-0/content.xml",
                                      "Formula-0/settings.xml", "Formula-3/content.xml", "Formula-3/settings.xml"}));
  std::string content = text(entries[1]);
  // The picture brings in the frame style fr1, while table cell styles stay out because the
  // document has no table.
  EXPECT_NE(content.find(R"(<style:style style:name="fr1")"), std::string::npos);
  EXPECT_EQ(content.find("TableRowCell"), std::string::npos);
  EXPECT_TRUE(text(member(entries, "Formula-0/content.xml")).starts_with(std::string(kXmlDeclaration) + "<math"));
  std::string settings = text(member(entries, "Formula-3/settings.xml"));
  // Display math is written with IsTextMode false. The inline formula 0 must say true, which the
  // last check looks for.
  EXPECT_EQ(settings,
            std::string(kXmlDeclaration) +
                R"(<office:document-settings xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" office:version="1.3"><office:settings><config:config-item-set config:name="ooo:configuration-settings"><config:config-item config:name="IsTextMode" config:type="boolean">false</config:config-item></config:config-item-set></office:settings></office:document-settings>)");
  EXPECT_NE(text(member(entries, "Formula-0/settings.xml")).find(">true<"), std::string::npos);
}

TEST(OdtPackage, TitleBlockAndTableOfContents) {
  velto_core::Document doc;
  ast::MetaList authors;
  authors.items.push_back(ast::MetaString{"Ann"});
  // An empty author gives no paragraph, so only Ann and Bob B appear in the output. The empty
  // subtitle below is left out in the same way.
  authors.items.push_back(ast::MetaString{""});
  authors.items.push_back(ast::MetaInlines{words("Bob B")});
  doc.meta["title"] = ast::MetaInlines{words("T")};
  doc.meta["subtitle"] = ast::MetaString{""};
  doc.meta["author"] = authors;
  doc.meta["date"] = ast::MetaString{"2020"};
  // The abstract becomes a single paragraph: the rule is dropped and the texts of the remaining
  // blocks are joined by a line break.
  doc.meta["abstract"] = ast::MetaBlocks{blocks(para("one"), ast::HorizontalRule{}, plain("two"))};
  doc.blocks = blocks(para("body"));
  velto_core::WriterOptions options;
  options.toc = true;
  options.toc_depth = 2;
  std::string content = text(package(doc, options)[1]);
  // Skips the 13 characters of the opening office:text tag, so that the comparison starts at the
  // first child.
  std::string body = content.substr(content.find("<office:text>") + 13);
  // Fixes the order title, authors, date, abstract, contents, which does not follow the order in
  // which the metadata was set. The depth of 2 shows up as the outline-level of the source
  // element.
  EXPECT_TRUE(body.starts_with(
      R"(<text:p text:style-name="Title">T</text:p><text:p text:style-name="Author">Ann</text:p><text:p text:style-name="Author">Bob B</text:p><text:p text:style-name="Date">2020</text:p>)"
      R"(<text:p text:style-name="Text_20_body">one<text:line-break />two</text:p>)"
      R"(<text:table-of-content text:name="Table of Contents1"><text:table-of-content-source text:outline-level="2"><text:index-title-template text:style-name="Contents_20_Heading"></text:index-title-template>)"
      R"(<text:table-of-content-entry-template text:outline-level="1" text:style-name="Contents_20_1"><text:index-entry-link-start text:style-name="Internet_20_link" /><text:index-entry-chapter /><text:index-entry-text /><text:index-entry-link-end /><text:index-entry-tab-stop style:type="right" style:leader-char="." /><text:index-entry-link-start text:style-name="Internet_20_link" /><text:index-entry-page-number /><text:index-entry-link-end /></text:table-of-content-entry-template>)"))
      << body;
  // Entry templates run up to level 10 even though the requested depth is 2.
  EXPECT_NE(body.find(R"(text:outline-level="10" text:style-name="Contents_20_10")"), std::string::npos);
  // The table of contents closes right after its source element, with no generated entries, and
  // the body text follows it.
  EXPECT_TRUE(body.ends_with(
      R"(</text:table-of-content-source></text:table-of-content><text:p text:style-name="Text_20_body">body</text:p></office:text></office:body></office:document-content>)"));
}

TEST(OdtStyles, LanguageAndCountry) {
  // The language is lower-cased and the country upper-cased. Subtags that cannot be a region are
  // passed over: Hant in zh-Hant-TW and 12 in x-12-ab. Three digits count as a region, as in
  // es-419. Only a wholly empty tag falls back to en and US, while fr keeps an empty country.
  struct Case {
    std::string_view lang, language, country;
  } cases[] = {
      {"", "en", "US"},       {"de-at", "de", "AT"},   {"zh-Hant-TW", "zh", "TW"}, {"es-419", "es", "419"},
      {"fr", "fr", ""},       {"EN-gb", "en", "GB"},   {"en-latn", "en", ""},      {"-us", "", "US"},
      {"x-12-ab", "x", "AB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(styles::language_and_country(c.lang), (std::pair<std::string, std::string>(c.language, c.country)))
        << c.lang;

  // Passing nullopt leaves the lang key out altogether, which differs from setting it to an empty
  // string.
  auto styles_for = [](std::optional<ast::MetaValue> lang) {
    ast::Meta meta;
    if (lang) meta["lang"] = *lang;
    return styles::styles_xml(meta);
  };
  std::string plain = styles_for(std::nullopt);
  EXPECT_NE(plain.find(R"(fo:language="en" fo:country="US" />)"), std::string::npos);
  // An empty lang must behave exactly like a missing one.
  EXPECT_EQ(styles_for(ast::MetaString{""}), plain);
  // The language part is kept as given but escaped for the attribute, so the quote becomes an
  // entity. The part after the hyphen is not a valid region and leaves the country empty.
  std::string quoted = styles_for(ast::MetaString{"a\"b-<c"});
  EXPECT_NE(quoted.find(R"(fo:language="a&quot;b" fo:country="" />)"), std::string::npos);
  // The tag may also arrive as inlines, the form parsed text takes, and not only as a plain
  // string.
  std::string de = styles_for(ast::MetaInlines{words("de-AT")});
  EXPECT_NE(de.find(R"(fo:language="de" fo:country="AT" />)"), std::string::npos);
  // Apart from the two attributes every document has the same styles.
  std::string rest = de;
  // Puts the default pair back in place of de and AT. The replaced text is 32 characters long, and
  // a different count would damage the rest and fail the comparison.
  rest.replace(rest.find(R"(fo:language="de" fo:country="AT")"), 32, R"(fo:language="en" fo:country="US")");
  EXPECT_EQ(rest, plain);
  EXPECT_TRUE(plain.starts_with(head("office:document-styles")));
  EXPECT_TRUE(plain.ends_with(
      R"(</text:list-style></office:styles><office:automatic-styles><style:page-layout style:name="Mpm1"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in" style:print-orientation="portrait" /></style:page-layout></office:automatic-styles><office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Mpm1" /></office:master-styles></office:document-styles>)"));
  // Samples from the long style list. A space in a style name is written as _20_, with the
  // readable form in display-name, while names without a space such as Definition carry no
  // display-name. Levels 10 and 3 check that indents grow with the level and are printed with four
  // decimals.
  for (std::string_view piece : {
           R"(<style:style style:name="Heading_20_4" style:display-name="Heading 4" style:family="paragraph" style:parent-style-name="Heading" style:default-outline-level="4"><style:text-properties fo:font-size="12pt" fo:font-weight="bold" /></style:style>)",
           R"(<style:style style:name="First_20_paragraph" style:display-name="First paragraph" style:family="paragraph" style:parent-style-name="Text_20_body"></style:style>)",
           R"(<style:style style:name="Contents_20_10" style:display-name="Contents 10" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:margin-left="1.8000in")",
           R"(<text:list-level-style-bullet text:level="10" text:style-name="Bullet_20_Symbols" text:bullet-char="•"><style:list-level-properties text:space-before="2.5000in")",
           R"(<text:list-level-style-number text:level="3" text:style-name="Numbering_20_Symbols" style:num-format="1" style:num-suffix="."><style:list-level-properties text:space-before="0.5916in" text:min-label-width="0.1965in" />)",
           R"(<style:style style:name="Definition" style:family="text"></style:style>)",
           R"(<style:style style:name="Bullet_20_Symbols" style:display-name="Bullet Symbols" style:family="text"></style:style><style:style style:name="Formula" style:family="graphic"></style:style><text:list-style style:name="List_20_1" style:display-name="List 1">)",
       })
    EXPECT_NE(plain.find(piece), std::string::npos) << piece;
}

TEST(OdtMeta, MetaXml) {
  std::string open = head("office:document-meta") + "<office:meta><meta:generator>velto</meta:generator>";
  // The times are constants rather than the clock, which is what allows the same document to give
  // identical bytes on each run.
  std::string times =
      "<meta:creation-date>1970-01-01T00:00:01Z</meta:creation-date><dc:date>1970-01-01T00:00:01Z</dc:date>";
  std::string close = "</office:meta></office:document-meta>";
  // Empty metadata still produces the title, description, subject, keyword and creator elements,
  // but no dc:language.
  EXPECT_EQ(meta::meta_xml({}),
            open +
                "<dc:title></dc:title><dc:description></dc:description><dc:subject></dc:subject><meta:keyword></meta:keyword><meta:initial-creator></meta:initial-creator><dc:creator></dc:creator>" +
                times + close);

  // Keys are set out of alphabetical order on purpose, as the user-defined entries are expected
  // sorted by key.
  ast::Meta m;
  ast::MetaList keywords;
  keywords.items.push_back(ast::MetaString{"x"});
  keywords.items.push_back(ast::MetaString{"y"});
  ast::MetaList authors;
  authors.items.push_back(ast::MetaString{"A"});
  authors.items.push_back(ast::MetaInlines{words("B")});
  m["title"] = ast::MetaInlines{words("A & B")};
  m["keywords"] = keywords;
  m["author"] = authors;
  m["lang"] = ast::MetaString{"de"};
  m["final"] = ast::MetaBool{true};
  m["sub\"key"] = ast::MetaString{"<v>"};
  m["list"] = keywords;
  m["date"] = ast::MetaBlocks{blocks(para("today"))};
  // Keywords are joined with a comma and authors with a semicolon, the latter filling both creator
  // elements. Keys with an element of their own are not repeated as user-defined entries. The
  // others are, and there a list gives an empty value and a boolean is written True. Names and
  // values are both escaped.
  EXPECT_EQ(meta::meta_xml(m),
            open +
                "<dc:title>A &amp; B</dc:title><dc:description></dc:description><dc:subject></dc:subject><meta:keyword>x, y</meta:keyword><dc:language>de</dc:language><meta:initial-creator>A; B</meta:initial-creator><dc:creator>A; B</dc:creator>" +
                times +
                R"(<meta:user-defined meta:name="date" meta:value-type="string">today</meta:user-defined>)"
                R"(<meta:user-defined meta:name="final" meta:value-type="string">True</meta:user-defined>)"
                R"(<meta:user-defined meta:name="list" meta:value-type="string"></meta:user-defined>)"
                R"(<meta:user-defined meta:name="sub&quot;key" meta:value-type="string">&lt;v&gt;</meta:user-defined>)" +
                close);
  // As a title the same boolean is written in lower case, unlike the True of a user-defined entry.
  ast::Meta t;
  t["title"] = ast::MetaBool{true};
  EXPECT_NE(meta::meta_xml(t).find("<dc:title>true</dc:title>"), std::string::npos);
}

TEST(OdtMeta, Flatteners) {
  // The boolean sits between two strings to show how each flattener treats an item that has no
  // inlines.
  ast::MetaList list;
  list.items.push_back(ast::MetaString{"a"});
  list.items.push_back(ast::MetaBool{false});
  list.items.push_back(ast::MetaString{"b"});
  // The boolean adds nothing, but the separators on both sides of it remain, hence two spaces in a
  // row.
  EXPECT_EQ(meta::value_inlines(list), inlines(str("a"), ast::Space{}, ast::Space{}, str("b")));
  // Here the boolean does have a text form, so the list shows all three items. Blocks and maps,
  // checked next, flatten to an empty string.
  EXPECT_EQ(meta::plain_meta(list), "a; false; b");
  EXPECT_EQ(meta::plain_meta(ast::MetaBlocks{blocks(para("a"), para("b"))}), "");
  EXPECT_EQ(meta::plain_meta(ast::MetaMap{}), "");
  // Paragraph-like blocks are kept and the bullet list is dropped. The empty Plain still counts,
  // giving an empty second paragraph, whereas an empty string gives no paragraphs at all.
  auto abstract = meta::abstract_paragraphs(
      ast::MetaBlocks{blocks(para("p"), ast::BulletList{{blocks(plain("x"))}}, ast::Plain{})});
  EXPECT_EQ(abstract, (std::vector<ast::Inlines>{words("p"), {}}));
  EXPECT_TRUE(meta::abstract_paragraphs(ast::MetaString{""}).empty());
  ast::Meta m;
  // A single string is accepted where a list of keywords would be usual.
  m["keywords"] = ast::MetaString{"k"};
  m["title"] = ast::MetaString{""};
  EXPECT_EQ(meta_keywords(m), "k");
  // An empty title reads the same as a missing one, so callers need only test has_value.
  EXPECT_FALSE(meta::meta_inlines(m, "title").has_value());
  EXPECT_FALSE(meta::meta_inlines(m, "none").has_value());
  EXPECT_TRUE(meta::meta_authors(m).empty());
}

TEST(OdtMeta, ManifestListsPicturesThenFormulas) {
  // The second media type contains a quote to show that it is escaped inside the attribute.
  std::vector<Image> images = {{"1.png", "image/png", {}}, {"2.bin", "a/\"b", {}}};
  std::vector<Formula> formulas = {{"<math/>", 3, true}};
  // Image names come without a folder, and the manifest adds Pictures/ to them. A formula takes
  // three entries: its folder with a trailing slash, its content and its settings, all named after
  // its number 3. The mimetype member and the manifest itself are not listed.
  EXPECT_EQ(
      meta::manifest_xml(images, formulas),
      std::string(kXmlDeclaration) +
          R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3"><manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="application/vnd.oasis.opendocument.text" /><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="application/xml" /><manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="application/xml" /><manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="application/xml" /><manifest:file-entry manifest:full-path="manifest.rdf" manifest:media-type="application/rdf+xml" />)"
          R"(<manifest:file-entry manifest:full-path="Pictures/1.png" manifest:media-type="image/png" /><manifest:file-entry manifest:full-path="Pictures/2.bin" manifest:media-type="a/&quot;b" />)"
          R"(<manifest:file-entry manifest:media-type="application/vnd.oasis.opendocument.formula" manifest:full-path="Formula-3/" manifest:version="1.3" /><manifest:file-entry manifest:full-path="Formula-3/content.xml" manifest:media-type="text/xml" /><manifest:file-entry manifest:full-path="Formula-3/settings.xml" manifest:media-type="text/xml" /></manifest:manifest>)");
  // The formula's MathML is passed through unescaped, with only the XML declaration put in front.
  EXPECT_EQ(meta::formula_content_xml("<math/>"), std::string(kXmlDeclaration) + "<math/>");
}

}  // namespace
}  // namespace velto_writers::odt
