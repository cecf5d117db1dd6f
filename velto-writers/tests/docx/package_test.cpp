/*
 * Pins down the DOCX package as a whole: its zip entries, the exact text of its small parts, the
 * metadata written to property parts and title paragraphs, and what a reference document may
 * replace. Most tests build a document in memory, write it through the helpers in support.hpp and
 * compare a part as a plain string, so attribute order, spacing and self-closing form all count.
 * The entry test reads the raw zip bytes instead, and the test of the fixed parts calls the styles
 * functions without writing a document. Each test builds its own input, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/docx/styles.hpp"
#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

// The trailing newline is part of the constant, so a part compared against it must start its root
// element on the second line.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// (name, method) of every entry, from the central directory.
std::vector<std::pair<std::string, int>> methods(const velto_core::Bytes& zip) {
  std::vector<std::pair<std::string, int>> out;
  // Tries every offset for a header signature instead of locating the directory first. 46 is the
  // size of a central directory header without its name, so the bound keeps the fixed fields read
  // below inside the buffer.
  for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
    // Local file headers carry the signature 50 4b 03 04 and are passed over, so the second copy
    // of each name in the archive adds no result.
    if (zip[i] != 0x50 || zip[i + 1] != 0x4b || zip[i + 2] != 0x01 || zip[i + 3] != 0x02) continue;
    // Zip numbers are little-endian: bytes 8, 0 give method 8, deflate, while 0, 0 would give 0, a
    // stored entry.
    const int method = zip[i + 10] | (zip[i + 11] << 8);
    const std::size_t name_length = zip[i + 28] | (zip[i + 29] << 8);
    // The name follows the fixed fields directly. For "[Content_Types].xml" the length is 19,
    // which selects bytes 46 to 64 counted from the signature.
    out.emplace_back(std::string(zip.begin() + i + 46, zip.begin() + i + 46 + name_length), method);
  }
  return out;
}

// Compares the complete list at once, so a missing, extra, moved or uncompressed entry fails. The
// footnotes, comments and numbering parts are expected although the document holds a single plain
// paragraph.
TEST(DocxPackage, EntriesInOrder) {
  ast::Document doc;
  doc.blocks = blocks(para("hello"));
  auto bytes = write_bytes(doc, {});
  ASSERT_TRUE(bytes);
  const std::vector<std::pair<std::string, int>> expected = {
      {"[Content_Types].xml", 8}, {"_rels/.rels", 8},           {"word/_rels/document.xml.rels", 8},
      {"word/_rels/footnotes.xml.rels", 8}, {"word/document.xml", 8}, {"word/footnotes.xml", 8},
      {"word/comments.xml", 8},   {"word/numbering.xml", 8},    {"word/styles.xml", 8},
      {"word/settings.xml", 8},   {"word/webSettings.xml", 8},  {"word/fontTable.xml", 8},
      {"word/theme/theme1.xml", 8}, {"docProps/core.xml", 8},   {"docProps/app.xml", 8},
      {"docProps/custom.xml", 8}};
  EXPECT_EQ(methods(*bytes), expected);
}

// Writes a document without metadata or blocks, which leaves just the skeleton that is there for
// any input. Other tests build on details fixed here, such as the relationship ids already taken
// and the order of the separator notes.
TEST(DocxPackage, EmptyDocumentParts) {
  Package pkg = write(ast::Document{});
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The ids come in the order 1, 4, 3, 5, and the string comparison holds the writer to it. The
  // core properties type has a different prefix from the others, so it is spelled out instead of
  // using rel.
  EXPECT_EQ(pkg.part("_rels/.rels"),
            std::string(kDecl) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"word/document.xml\" />"
                "<Relationship Id=\"rId4\" Type=\"" + rel + "extended-properties\" Target=\"docProps/app.xml\" />"
                "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                "metadata/core-properties\" Target=\"docProps/core.xml\" />"
                "<Relationship Id=\"rId5\" Type=\"" + rel + "custom-properties\" Target=\"docProps/custom.xml\" />"
                "</Relationships>");
  std::string doc_rels = std::string(kDecl) +
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // These ids run from 8 down to 1, so 9 is the first one free for links and notes. The expected
  // ids in the link and note tests rest on that; a further fixed relationship would shift them.
  const std::pair<const char*, const char*> fixed[] = {
      {"8", "numbering"}, {"7", "styles"}, {"6", "settings"},  {"5", "webSettings"},
      {"4", "fontTable"}, {"3", "theme"},  {"2", "footnotes"}, {"1", "comments"}};
  for (const auto& [id, type] : fixed) {
    // Targets are relative to the word folder: "styles" becomes styles.xml. The theme is the
    // exception because its part lies in a subfolder and its file name has a number.
    const std::string target = std::string(type) == "theme" ? "theme/theme1.xml" : std::string(type) + ".xml";
    doc_rels += "<Relationship Id=\"rId" + std::string(id) + "\" Type=\"" + rel + type + "\" Target=\"" + target +
                "\" />";
  }
  EXPECT_EQ(pkg.part("word/_rels/document.xml.rels"), doc_rels + "</Relationships>");
  // Without links the footnotes part has no relationships at all, so the root element is
  // self-closing. None of the eight fixed ones is repeated here.
  EXPECT_EQ(pkg.part("word/_rels/footnotes.xml.rels"),
            std::string(kDecl) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\" />");

  const std::string types = pkg.part("[Content_Types].xml");
  // Only the beginning and the end are compared as text; the count further down covers the entries
  // between them, whose order is left open.
  EXPECT_TRUE(types.starts_with(
      std::string(kDecl) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\" />"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />"
      "<Default Extension=\"odttf\" ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\" />"
      "<Override PartName=\"/word/webSettings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml\" />"))
      << types;
  EXPECT_TRUE(types.ends_with(
      "<Override PartName=\"/word/footnotes.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\" /></Types>"));
  std::size_t children = 0;
  // Searching again from at + 1 steps past the match just counted, so the loop ends once no later
  // match is left.
  for (std::size_t at = types.find("<Default"); at != std::string::npos; at = types.find("<Default", at + 1)) ++children;
  for (std::size_t at = types.find("<Override"); at != std::string::npos; at = types.find("<Override", at + 1)) ++children;
  // Three defaults and twelve overrides: the package has sixteen entries, and neither the content
  // types part itself nor the three .rels parts need an override.
  EXPECT_EQ(children, 15u);

  const std::string notes = pkg.part("word/footnotes.xml");
  // The plain separator has to stay last: Package::notes finds it and takes what follows as the
  // document's own notes. Both ids lie below 1, away from the counter that numbers real notes from
  // 9.
  EXPECT_TRUE(notes.ends_with(
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator /></w:r></w:p>"
      "</w:footnote><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator /></w:r></w:p>"
      "</w:footnote></w:footnotes>"));
  EXPECT_TRUE(pkg.part("word/comments.xml").ends_with("wordprocessingDrawing\" />"));
  // An empty document still gets section properties, and Package::body relies on their opening tag
  // to find where the content ends.
  EXPECT_TRUE(pkg.part("word/document.xml")
                  .ends_with("<w:body><w:sectPr><w:footnotePr><w:numRestart w:val=\"eachSect\" /></w:footnotePr>"
                             "</w:sectPr></w:body></w:document>"));
  EXPECT_EQ(pkg.part("docProps/app.xml"),
            std::string(kDecl) +
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                "<Application>velto</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
                "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
                "<LinksUpToDate>false</LinksUpToDate></Properties>");
  EXPECT_EQ(pkg.part("docProps/custom.xml"),
            std::string(kDecl) +
                "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
                "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\" />");
}

// Four links with three different URLs. Ids are given at first use, so "b" gets 9, the query URL
// 10 and the empty URL 11, and the second "b" reuses 9.
TEST(DocxPackage, LinksInRelationships) {
  auto link = [](std::string url) { return ast::Link{ast::make_attr(), words("l"), ast::Target{url, ""}}; };
  Package pkg = write_blocks(blocks(ast::Para{inlines(link("b"), link("a?x=1&y=\"2\""), link("b"), link(""))}));
  const std::string h = "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\"";
  // The list is sorted by URL and not by id: the empty string comes first, then "a?x=1...", then
  // "b", which gives 11, 10, 9. The ampersand and the quotes must be escaped because the target is
  // an attribute value.
  const std::string expected = "<Relationship Id=\"rId11" + h + " Target=\"\" TargetMode=\"External\" />" +
                               "<Relationship Id=\"rId10" + h +
                               " Target=\"a?x=1&amp;y=&quot;2&quot;\" TargetMode=\"External\" />" +
                               "<Relationship Id=\"rId9" + h + " Target=\"b\" TargetMode=\"External\" />";
  // In the document part the links come after the last fixed relationship, comments.xml.
  EXPECT_TRUE(pkg.part("word/_rels/document.xml.rels").ends_with("comments.xml\" />" + expected + "</Relationships>"));
  // The footnotes part gets the same list under the same ids, directly after its root tag, even
  // though no link here is inside a note.
  EXPECT_TRUE(pkg.part("word/_rels/footnotes.xml.rels").ends_with("relationships\">" + expected + "</Relationships>"));
}

ast::MetaValue mstr(std::string s) { return ast::MetaString{std::move(s)}; }

// Splits metadata between two parts: the keys known to core.xml become elements there, and the
// remaining ones become numbered properties in custom.xml.
TEST(DocxPackage, CoreAndCustomProperties) {
  auto core = [](ast::Meta meta, std::optional<std::int64_t> created) {
    velto_core::WriterOptions options;
    options.docx.timestamp = created;
    ast::Document doc;
    doc.meta = std::move(meta);
    const std::string text = write(doc, options).part("docProps/core.xml");
    // Cuts the text after the root element's opening tag. The XML declaration ends in "?> with a
    // question mark before the bracket, so the first match is the end of the root tag.
    return text.substr(text.find("\">") + 2);
  };
  const std::string dates = "<dcterms:created xsi:type=\"dcterms:W3CDTF\">1970-01-01T00:00:01Z</dcterms:created>"
                            "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">1970-01-01T00:00:01Z</dcterms:modified>";
  // Title, creator and keywords are written even when empty, while the language appears only if it
  // is set. Without a timestamp both dates fall back to one second after the epoch.
  EXPECT_EQ(core({}, std::nullopt), "<dc:title></dc:title><dc:creator></dc:creator><cp:keywords></cp:keywords>" +
                                        dates + "</cp:coreProperties>");
  // Edges of the calendar arithmetic: 86399 is the last second of a day, 2000 is a leap year and
  // 1900 is not, so one second before 1 March 1900 is 28 February. Negative values must round
  // down: -1 belongs to the previous day, where division towards zero would give 1 January 1970.
  struct Time {
    std::int64_t seconds;
    std::string_view text;
  } times[] = {{1, "1970-01-01T00:00:01Z"},
               {86399, "1970-01-01T23:59:59Z"},
               {951782400, "2000-02-29T00:00:00Z"},
               {-2203891200, "1900-03-01T00:00:00Z"},
               {-2203891201, "1900-02-28T23:59:59Z"},
               {-1, "1969-12-31T23:59:59Z"}};
  for (const Time& t : times)
    EXPECT_NE(core({}, t.seconds).find(">" + std::string(t.text) + "</dcterms:created>"), std::string::npos)
        << t.seconds;

  ast::Meta meta;
  // Formatting is dropped from the title, leaving the text "T t".
  meta.emplace("title", ast::MetaInlines{inlines(ast::Emph{words("T t")})});
  meta.emplace("author", ast::MetaList{{mstr("A"), mstr("B")}});
  meta.emplace("keywords", ast::MetaList{{mstr("k1"), ast::MetaBool{true}}});
  meta.emplace("lang", mstr("de"));
  // An empty map under subject yields no element in core.xml and no custom property either, unlike
  // the unknown key alpha below, which is kept with an empty value.
  meta.emplace("subject", ast::MetaMap{});
  meta.emplace("zeta", mstr("z"));
  meta.emplace("date", mstr("d"));
  meta.emplace("alpha", ast::MetaMap{});
  meta.emplace("abstract", ast::MetaBlocks{blocks(para("x"), para("y"))});
  // List items are joined with "; ", so two authors become "A; B", and a boolean in a list is
  // written as the word true.
  EXPECT_EQ(core(meta, 1), "<dc:title>T t</dc:title><dc:creator>A; B</dc:creator><dc:language>de</dc:language>"
                           "<cp:keywords>k1; true</cp:keywords>" + dates + "</cp:coreProperties>");
  ast::Document doc;
  doc.meta = meta;
  const std::string custom = write(doc).part("docProps/custom.xml");
  auto prop = [](int pid, std::string_view name, std::string_view text) {
    const std::string value = "<vt:lpwstr>" + std::string(text) + "</vt:lpwstr>";
    return "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" + std::to_string(pid) +
           "\" name=\"" + std::string(name) + "\">" + value + "</property>";
  };
  // Properties come out sorted by name, not in the order of insertion, and are numbered from 2:
  // abstract, alpha, date, zeta get 2 to 5. A value of several paragraphs or an empty map gives an
  // empty string. The keys that core.xml handles are not repeated.
  EXPECT_TRUE(custom.ends_with("docPropsVTypes\">" + prop(2, "abstract", "") + prop(3, "alpha", "") +
                               prop(4, "date", "d") + prop(5, "zeta", "z") + "</Properties>"))
      << custom;
}

// Metadata becomes paragraphs ahead of the body, each kind with its own style. A key that is
// present but has no usable text still gives an empty paragraph; a key that is absent gives none.
TEST(DocxPackage, TitleBlock) {
  ast::Document doc;
  // Two paragraphs do not reduce to a single line of text, so the Title paragraph is expected to
  // be empty.
  doc.meta.emplace("title", ast::MetaBlocks{blocks(para("x"), para("y"))});
  doc.meta.emplace("subtitle", mstr("S"));
  // Each outer item is one Author paragraph, and a nested list is joined inside its paragraph: A,
  // then "B, C", then D.
  doc.meta.emplace("author", ast::MetaList{{mstr("A"), ast::MetaList{{mstr("B"), mstr("C")}}, mstr("D")}});
  doc.meta.emplace("date", ast::MetaMap{});
  // Paragraph and plain blocks each become an Abstract paragraph, while the bullet list between
  // them leaves nothing behind.
  doc.meta.emplace("abstract", ast::MetaBlocks{blocks(para("one"), ast::BulletList{{blocks(para("l"))}},
                                                      plain("two"))});
  doc.blocks = blocks(para("body"));
  // The title block does not count as body text, so the first real paragraph keeps the
  // FirstParagraph style.
  EXPECT_EQ(write(doc).body(), p("Title", "") + p("Subtitle", run("S")) + p("Author", run("A")) +
                                   p("Author", run("B, C")) + p("Author", run("D")) + p("Date", "") +
                                   p("AbstractTitle", run("Abstract")) + p("Abstract", run("one")) +
                                   p("Abstract", run("two")) + p("FirstParagraph", run("body")));
  doc.meta.clear();
  doc.meta.emplace("author", mstr("Solo"));
  // A plain string works as an abstract too, and still gets the heading paragraph before it.
  doc.meta.emplace("abstract", mstr("short"));
  doc.blocks.clear();
  EXPECT_EQ(write(doc).body(),
            p("Author", run("Solo")) + p("AbstractTitle", run("Abstract")) + p("Abstract", run("short")));
}

// Looks at the parts that are constant text. The larger ones are checked by fragments, including
// their indentation, so reformatting them breaks this test.
TEST(DocxPackage, FixedParts) {
  const std::string_view styles = styles::builtin_part("word/styles.xml");
  EXPECT_TRUE(styles.starts_with(kDecl));
  EXPECT_TRUE(styles.ends_with("</w:styles>\n"));
  // The closing tag has 11 characters and a newline follows, so a first match at size - 12 means
  // that the tag occurs once, at the very end.
  EXPECT_EQ(styles.find("</w:styles>"), styles.size() - 12);
  // The nineteen styles every document relies on come first, in order.
  std::vector<std::string> ids;
  for (std::size_t at = styles.find("w:styleId=\""); at != std::string::npos; at = styles.find("w:styleId=\"", at + 1))
    ids.emplace_back(styles.substr(at + 11, styles.find('"', at + 11) - at - 11));
  const std::vector<std::string> first = {"Normal",   "BodyText", "FirstParagraph", "Compact",  "BlockText",
                                          "SourceCode", "Heading1", "Heading2",     "Heading3", "Heading4",
                                          "Heading5", "Heading6", "Heading7",       "Heading8", "Heading9",
                                          "FootnoteText", "VerbatimChar", "Hyperlink", "FootnoteReference"};
  // Has to stop the test when it fails, because the range below reads 19 elements from ids. That
  // number must follow the length of the list above.
  ASSERT_GE(ids.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 19), first);
  EXPECT_NE(styles.find("  <w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">\n"
                        "    <w:name w:val=\"Normal\"/>\n  </w:style>\n"),
            std::string::npos);
  // Outline levels count from 0, so heading 2 has level 1; sizes are in half-points, so 32 means
  // 16 points.
  EXPECT_NE(styles.find("w:styleId=\"Heading2\">\n    <w:name w:val=\"heading 2\"/>\n    <w:basedOn w:val=\"Normal\"/>\n"
                        "    <w:pPr>\n      <w:keepNext/>\n      <w:outlineLvl w:val=\"1\"/>\n    </w:pPr>\n"
                        "    <w:rPr>\n      <w:b/>\n      <w:sz w:val=\"32\"/>\n    </w:rPr>\n"),
            std::string::npos);
  EXPECT_EQ(styles::builtin_part("word/webSettings.xml"),
            std::string(kDecl) +
                "<w:webSettings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>\n");
  // These are the ids of the two separator notes in footnotes.xml, so both parts must change
  // together.
  EXPECT_NE(styles::builtin_part("word/settings.xml")
                .find("  <w:footnotePr>\n    <w:footnote w:id=\"-1\"/>\n    <w:footnote w:id=\"0\"/>\n"),
            std::string::npos);
  EXPECT_NE(styles::builtin_part("word/theme/theme1.xml").find("<a:folHlink>\n        <a:srgbClr val=\"954F72\"/>"),
            std::string::npos);
  EXPECT_NE(styles::builtin_part("word/fontTable.xml").find("<w:font w:name=\"Consolas\">\n    <w:family w:val=\"modern\"/>"),
            std::string::npos);

  velto_highlight::style::Theme theme;
  velto_highlight::style::TokenStyle keyword;
  keyword.bold = true;
  keyword.text_color = "#007020";
  keyword.background_color = "#ffffff";
  velto_highlight::style::TokenStyle alert;
  alert.italic = true;
  alert.underline = true;
  theme.text_styles.emplace("Keyword", keyword);
  theme.text_styles.emplace("Alert", alert);
  const std::string with = styles::styles_with_highlighting(theme);
  // The token styles go in just before the closing tag, sorted by name, so Alert precedes Keyword
  // although it was added second. The colour loses its leading #, and the background colour has no
  // effect on the output.
  EXPECT_TRUE(with.ends_with(
      "  <w:style w:type=\"character\" w:styleId=\"AlertTok\">\n    <w:name w:val=\"AlertTok\"/>\n"
      "    <w:basedOn w:val=\"VerbatimChar\"/>\n    <w:rPr><w:i/><w:u w:val=\"single\"/></w:rPr>\n  </w:style>\n"
      "  <w:style w:type=\"character\" w:styleId=\"KeywordTok\">\n    <w:name w:val=\"KeywordTok\"/>\n"
      "    <w:basedOn w:val=\"VerbatimChar\"/>\n    <w:rPr><w:b/><w:color w:val=\"007020\"/></w:rPr>\n  </w:style>\n"
      "</w:styles>\n"));
  // A theme without text styles returns the built-in part unchanged.
  EXPECT_EQ(styles::styles_with_highlighting(velto_highlight::style::Theme{}), styles);
}

// Takes a list of pairs instead of a map so that a test can store the same name twice and control
// the order of entries.
velto_core::Bytes zip_of(std::vector<std::pair<std::string, std::string>> entries) {
  zip::ZipArchive archive;
  for (const auto& [name, text] : entries) EXPECT_TRUE(archive.store(name, velto_core::as_bytes(text)));
  return *std::move(archive).finish();
}

// A reference document supplies some parts in place of the built-in ones, while the generated
// parts are written from the document regardless.
TEST(DocxPackage, ReferenceDocuments) {
  velto_core::WriterOptions options;
  options.highlight.highlighter = std::make_shared<velto_core::Highlighter>();
  options.highlight.theme = velto_highlight::style::Theme{};
  // The theme has a token style on purpose: the reference's styles.xml must still come through as
  // "mine", with no highlighting styles added to it.
  options.highlight.theme->text_styles.emplace("Keyword", velto_highlight::style::TokenStyle{});
  options.docx.reference_doc = zip_of({{"word/document.xml", "ignored"},
                                       {"word/styles.xml", "mine"},
                                       {"word/styles.xml", "second"},
                                       {"WORD/theme/theme1.xml", "case"},
                                       {"word/numbering.xml", "ignored"},
                                       {"word/fontTable.xml", "fonts"}});
  Package pkg = write_blocks(blocks(para("x")), options);
  // Of two entries with the same name the first one counts.
  EXPECT_EQ(pkg.part("word/styles.xml"), "mine");
  EXPECT_EQ(pkg.part("word/fontTable.xml"), "fonts");
  // Names are matched with their case, so the entry under WORD is ignored and the built-in theme
  // is used.
  EXPECT_EQ(pkg.part("word/theme/theme1.xml"), styles::builtin_part("word/theme/theme1.xml"));
  EXPECT_NE(pkg.part("word/document.xml"), "ignored");
  EXPECT_NE(pkg.part("word/numbering.xml"), "ignored");
  std::size_t count = 0;
  // Adds 1 for each match, to show that the duplicate in the reference does not reach the output.
  for (const auto& e : pkg.entries) count += e.name == "word/styles.xml";
  EXPECT_EQ(count, 1u);

  // A valid archive with no entries is not an error; each part then falls back to the built-in
  // text.
  options.docx.reference_doc = zip_of({});
  EXPECT_EQ(write_blocks({}, options).part("word/settings.xml"), styles::builtin_part("word/settings.xml"));

  // Bytes that are not a zip archive make the write fail as a whole instead of falling back to the
  // built-in parts.
  options.docx.reference_doc = velto_core::Bytes{'n', 'o', 't'};
  auto failed = write_bytes(ast::Document{}, options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "container error: corrupt zip archive: missing end-of-central-directory record");
}

}  // namespace
}  // namespace velto_writers::docx::testing
