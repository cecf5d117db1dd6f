// The EPUB reader over small books built in memory: the package, the
// chapters' transformation and the rewriting of their targets.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "velto-readers/src/epub/epub.hpp"
#include "velto-readers/tests/epub/book.hpp"

namespace velto_readers::epub::testing {
namespace {

namespace ast = velto_ast::ast;
using velto_core::Bytes;

// The document's blocks after the first chapter's anchor.
std::string chapter(const std::string& body) {
  // The fixed file name determines the prefix "ch1.xhtml_" that identifiers carry in the expected
  // strings.
  auto out = read(simple_book({{"ch1.xhtml", body}}));
  // Failures come back as text, so the caller's comparison fails and prints the reason without a
  // check of its own.
  if (!out) return "error: " + out.error().message();
  std::string shown = show(out->document.blocks);
  constexpr std::string_view kAnchor = "Para[Span#ch1.xhtml[]]";
  // The anchor is checked once here for all callers, which then leave it out of their expected
  // strings.
  if (!shown.starts_with(kAnchor)) return "no anchor: " + shown;
  shown.erase(0, kAnchor.size());
  // What remains starts with the separator that show puts between blocks: "Para[Span#ch1.xhtml[]]
  // Para[x]" has become " Para[x]". For a chapter without content nothing remains, hence the test.
  if (!shown.empty()) shown.erase(0, 1);
  return shown;
}

// The cases follow the reader's path: find the container file, parse it, take the package path
// from it, find the package, parse that. Each case passes the earlier steps and fails at a later
// one, and the full message is compared, so a failure at the wrong step shows.
TEST(EpubReader, Errors) {
  // A well-formed package, stored as x.opf while the container asks for ./x.opf. That case can
  // therefore only fail on the path and not on the content.
  const std::string opf = package_xml("", "", "");
  struct Case {
    Entries entries;
    std::string_view message;
  } cases[] = {
      {{{"mimetype", "application/epub+zip"}}, "container error: META-INF/container.xml not found"},
      {{{"META-INF/container.xml", "no element here"}},
       "container error: META-INF/container.xml is not well-formed XML"},
      {{{"META-INF/container.xml", "<container/>"}},
       "container error: META-INF/container.xml names no package document"},
      {{{"META-INF/container.xml", "<container><rootfiles/></container>"}},
       "container error: META-INF/container.xml names no package document"},
      {{{"META-INF/container.xml", "<container><rootfiles><rootfile path=\"a\"/></rootfiles></container>"}},
       "container error: META-INF/container.xml names no package document"},
      // Only the first rootfiles and rootfile count.
      {{{"META-INF/container.xml",
         "<c><rootfiles/><rootfiles><rootfile full-path=\"a.opf\"/></rootfiles></c>"}},
       "container error: META-INF/container.xml names no package document"},
      {{{"META-INF/container.xml", container_xml("OEBPS/x.opf")}},
       "container error: package document OEBPS/x.opf not found"},
      // The path is looked up as written, not normalised.
      {{{"META-INF/container.xml", container_xml("./x.opf")}, {"x.opf", opf}},
       "container error: package document ./x.opf not found"},
      {{{"META-INF/container.xml", container_xml("x.opf")}, {"x.opf", "text only"}},
       "container error: package document is not well-formed XML"},
  };
  for (const Case& c : cases) {
    auto out = read(zip(c.entries));
    // Stops the test if the read succeeded, because the next line needs an error to look at.
    ASSERT_FALSE(out) << c.message;
    EXPECT_EQ(out.error().message(), c.message);
  }
  // Four bytes that begin like a zip archive but cannot be one. Only the start of the message is
  // compared, which leaves the detail after it free to change.
  auto not_zip = read(Bytes{'P', 'K', 1, 2});
  ASSERT_FALSE(not_zip);
  EXPECT_TRUE(not_zip.error().message().starts_with("container error: corrupt zip archive")) << not_zip.error();
}

// Calls settle directly with hand-made outcomes, so failures of the worker thread are covered
// without having to provoke them.
TEST(EpubReader, WorkerOutcomes) {
  Outcome failed{Outcome::Kind::WorkerFailed, std::nullopt};
  EXPECT_EQ(settle(std::move(failed)).error().message(), "container error: worker thread failed");
  Outcome unspawned{Outcome::Kind::SpawnFailed, std::nullopt};
  EXPECT_EQ(settle(std::move(unspawned)).error().message(),
            "container error: worker thread could not be spawned");
  velto_core::ReadOutput value;
  // A single block serves as a marker: finding it again after settle shows that the document was
  // passed through.
  value.document.blocks.push_back(ast::HorizontalRule{});
  Outcome done{Outcome::Kind::Done, velto_core::Result<velto_core::ReadOutput>(std::move(value))};
  auto settled = settle(std::move(done));
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->document.blocks.size(), 1u);
  // Here the worker finished but the read inside it failed. Its own error must come out unchanged
  // and not be replaced by one of the worker messages.
  Outcome done_failing{Outcome::Kind::Done,
                       velto_core::Result<velto_core::ReadOutput>(velto_core::fail(velto_core::Error::container("x")))};
  EXPECT_EQ(settle(std::move(done_failing)).error().message(), "container error: x");
}

// A package at `opf` with the given parts, and chapter files.
Bytes book(const std::string& opf, const std::string& metadata, const std::string& manifest,
           const std::string& spine, const Entries& files) {
  // The same string is the container's full-path and the entry's name, so the two match to the
  // character, even for "/content.opf". Unlike simple_book, this adds no directory to the files:
  // they need their full entry names.
  Entries entries{{"META-INF/container.xml", container_xml(opf)}, {opf, package_xml(metadata, manifest, spine)}};
  for (const auto& f : files) entries.push_back(f);
  return zip(entries);
}

// The last argument is raw attribute text, such as a media type or properties. When it is empty
// only a harmless space is left before the closing slash.
std::string item(const std::string& id, const std::string& href, const std::string& extra = "") {
  return "<item id=\"" + id + "\" href=\"" + href + "\" " + extra + "/>";
}
// Takes raw attributes in the same way, chiefly to set linear.
std::string ref(const std::string& idref, const std::string& extra = "") {
  return "<itemref idref=\"" + idref + "\" " + extra + "/>";
}

// An href is resolved against the package's directory, so the second case puts a decoy chapter
// reading "wrong" at the root. The anchor uses only the file name, with its escapes kept:
// Text/ch%2001.xhtml is read from the entry "ch 01.xhtml" but anchored as ch%2001.xhtml. Files of
// the same name in two directories therefore get equal anchors.
TEST(EpubReader, PackageAndSpine) {
  struct Case {
    std::string_view what;
    Bytes book;
    std::string_view shown;
  } cases[] = {
      {"package at the root", book("content.opf", "", item("a", "ch1.xhtml"), ref("a"), {{"ch1.xhtml", page("<p>x</p>")}}),
       "Para[Span#ch1.xhtml[]] Para[x]"},
      {"package in a directory",
       book("OEBPS/content.opf", "", item("a", "ch1.xhtml"), ref("a"),
            {{"OEBPS/ch1.xhtml", page("<p>x</p>")}, {"ch1.xhtml", page("<p>wrong</p>")}}),
       "Para[Span#ch1.xhtml[]] Para[x]"},
      {"leading slash: an empty directory",
       book("/content.opf", "", item("a", "ch1.xhtml"), ref("a"), {{"ch1.xhtml", page("<p>x</p>")}}),
       "Para[Span#ch1.xhtml[]] Para[x]"},
      {"decoded path, encoded identifier",
       book("OEBPS/content.opf", "", item("a", "Text/ch%2001.xhtml"), ref("a"),
            {{"OEBPS/Text/ch 01.xhtml", page("<p id=\"p\">x</p>")}}),
       "Para[Span#ch%2001.xhtml[]] Para[x]"},
      {"same file name in two directories",
       book("content.opf", "", item("a", "a/c.xhtml") + item("b", "b/c.xhtml"), ref("a") + ref("b"),
            {{"a/c.xhtml", page("<p>1</p>")}, {"b/c.xhtml", page("<p>2</p>")}}),
       "Para[Span#c.xhtml[]] Para[1] Para[Span#c.xhtml[]] Para[2]"},
      {"linear no skipped, other values read, unknown and missing skipped, repeats read",
       book("content.opf", "",
            item("a", "a.xhtml") + item("b", "b.xhtml") + item("c", "c.xhtml") + item("gone", "gone.xhtml"),
            ref("a", "linear=\"no\"") + ref("b", "linear=\"yes\"") + ref("c", "linear=\"maybe\"") +
                ref("nothing") + "<itemref/>" + ref("gone") + ref("b"),
            {{"a.xhtml", page("<p>a</p>")}, {"b.xhtml", page("<p>b</p>")}, {"c.xhtml", page("<p>c</p>")}}),
       "Para[Span#b.xhtml[]] Para[b] Para[Span#c.xhtml[]] Para[c] Para[Span#b.xhtml[]] Para[b]"},
      {"items without id or href skipped; a later id replaces an earlier one",
       book("content.opf", "", "<item href=\"x.xhtml\"/><item id=\"a\"/>" + item("a", "x.xhtml") + item("a", "y.xhtml"),
            ref("a"), {{"x.xhtml", page("<p>x</p>")}, {"y.xhtml", page("<p>y</p>")}}),
       "Para[Span#y.xhtml[]] Para[y]"},
      {"a spine image read as HTML, invalid UTF-8 replaced",
       book("content.opf", "", item("a", "i.svg", "media-type=\"image/svg+xml\""), ref("a"),
            {{"i.svg", "<p>caf\xe9</p>"}}),
       "Para[Span#i.svg[]] Para[caf\ufffd]"},
      {"no metadata, manifest or spine", zip({{"META-INF/container.xml", container_xml("p.opf")}, {"p.opf", "<package/>"}}),
       ""},
      {"a package the tolerant XML reader barely accepts",
       zip({{"META-INF/container.xml", container_xml("p.opf")},
            {"p.opf", "<package><manifest><item id=\"a\" href=\"a.xhtml\"><spine><itemref idref=\"a\">"},
            {"a.xhtml", page("<p>a</p>")}}),
       ""},
  };
  // In the linear case the spine lists a, b, c, an unknown id, an itemref without idref, a missing
  // file and b again. Only a has linear="no", and three entries lead to no file, so b, c, b
  // remain. In the last case no element is closed, which puts the spine inside the item; the read
  // still succeeds, with no blocks.
  for (const Case& c : cases) {
    auto out = read(c.book);
    // An unreadable book ends the loop here, as there is no document to show; a mere difference on
    // the next line lets the remaining cases run.
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    EXPECT_EQ(show(out->document.blocks), c.shown) << c.what;
  }
}

// Prints inlines in brackets and a list as "List" followed by its items. Any other kind gives "?",
// which matches no expected value and so fails visibly.
std::string meta_text(const ast::MetaValue& v) {
  if (const auto* in = std::get_if<ast::MetaInlines>(&v)) return "[" + show(in->content) + "]";
  if (const auto* list = std::get_if<ast::MetaList>(&v)) {
    std::string out = "List";
    // Items carry their own brackets, so they need no separator: three creators give
    // "List[A][B][D]".
    for (const auto& item : list->items) out += meta_text(item);
    return out;
  }
  return "?";
}

// Lowercase dc:creator elements are gathered under author even when other elements stand between
// them, while dc:Creator keeps its own key because case counts. The dcterms, opf, meta and link
// elements add nothing. Text inside a nested element is joined, so "s", "t" and "u" become "stu",
// the title keeps its line break and outer spaces, and an empty element still yields a key with no
// inlines.
TEST(EpubReader, Metadata) {
  const std::string metadata =
      "<dc:creator>A</dc:creator><dc:title> A\n title </dc:title><dc:creator>B</dc:creator>"
      "<dc:Creator>C</dc:Creator><dcterms:x>no</dcterms:x><meta name=\"x\" content=\"y\"/>"
      "<opf:creator>no</opf:creator><dc:language/><dc:subject>s<b>t</b>u</dc:subject>"
      "<dc:creator>D</dc:creator><link href=\"x\"/>";
  auto out = read(book("p.opf", metadata, "", "", {}));
  ASSERT_TRUE(out) << out.error();
  // The expected string follows the iteration order of the metadata, not that of the elements:
  // keys are in byte order, which puts "Creator" before "author".
  std::string shown;
  for (const auto& [key, value] : out->document.meta) shown += key + "=" + meta_text(value) + " ";
  EXPECT_EQ(shown, "Creator=[C] author=List[A][B][D] language=[] subject=[stu] title=[ A\n title ] ");
}

// A cover is named either by the word cover-image among an item's properties or by a meta element
// whose content is an item's id. Its URL and its name in the media store are the href relative to
// the package, so "OEBPS/" does not appear. In the case with two items for one href, the meta
// names the one without a type, yet the other's image/gif is expected.
TEST(EpubReader, Cover) {
  const Bytes png{0x89, 'P', 'N', 'G'};
  // Entries hold strings, so the same bytes are kept in both forms: this one goes into the
  // archive, the other is compared with what the media store returns.
  const std::string png_text(png.begin(), png.end());
  struct Case {
    std::string_view what;
    std::string metadata, manifest;
    // An empty mime is a different expectation from "-": the picture is stored, but without a
    // type.
    std::string_view name, mime;  // of the media item; no item when the mime is "-"
  } cases[] = {
      {"properties", "", item("i", "images/cover.png", "properties=\"cover-image nav\" media-type=\"image/png\""),
       "images/cover.png", "image/png"},
      {"properties without href passed over", "",
       "<item id=\"x\" properties=\"cover-image\"/>" + item("i", "images/cover.png", "properties=\"cover-image\""),
       "images/cover.png", ""},
      {"meta", "<meta name=\"other\" content=\"j\"/><meta name=\"cover\" content=\"i\"/>",
       item("i", "images/cover.png", "media-type=\"image/jpeg\"") + item("j", "images/other.png"),
       "images/cover.png", "image/jpeg"},
      {"the first item with the href gives the type", "<meta name=\"cover\" content=\"b\"/>",
       item("b", "images/cover.png") + item("a", "images/cover.png", "media-type=\"image/gif\""),
       "images/cover.png", "image/gif"},
      {"missing file", "", item("i", "images/none.png", "properties=\"cover-image\""), "images/none.png", "-"},
  };
  for (const Case& c : cases) {
    // Every case gets the same picture file. The missing-file case differs only in its manifest,
    // which points to images/none.png.
    auto out = read(book("OEBPS/content.opf", c.metadata, c.manifest, "", {{"OEBPS/images/cover.png", png_text}}));
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    EXPECT_EQ(show(out->document.blocks), "Para[Image(" + std::string(c.name) + ")[]]") << c.what;
    const auto* media = out->media.get(c.name);
    // The paragraph with the image was already expected above, so a missing file costs the
    // document only its media item, not the reference.
    if (c.mime == "-") {
      EXPECT_EQ(media, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(media, nullptr) << c.what;
    EXPECT_EQ(media->mime, c.mime) << c.what;
    EXPECT_EQ(media->data, png) << c.what;
  }
  // A meta without content, or with an id that no item has, names no cover. The document must then
  // stay empty even though the manifest does list a picture.
  for (std::string metadata : {"<meta name=\"cover\"/>", "<meta name=\"cover\" content=\"nothing\"/>"}) {
    auto out = read(book("OEBPS/content.opf", metadata, item("i", "images/cover.png"), "", {}));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->document.blocks.empty()) << metadata;
  }
}

// For a section or aside, the chapter and subchapter types drop the wrapper and its identifier but
// keep the content; a div keeps its wrapper. With toc or titlepage types a section or div vanishes
// together with its content, while an aside of type titlepage remains. Sections and asides that
// remain become a Div with the element's name as a class ahead of the epub:type words. The nested
// nav case checks that the inner closing tag does not end the skipping: "y" must be gone as well.
TEST(EpubReader, ChapterTransformation) {
  struct Case {
    std::string_view body, shown;
  } cases[] = {
      // Identifiers prefixed, empty ones kept empty; "epub:type" words become classes.
      {"<h1 id=\"intro\">T</h1>", "H1#ch1.xhtml_intro[T]"},
      {"<p><span class=\"a\" epub:type=\"bodymatter chapter\">s</span><span class=\"b\">t</span></p>",
       "Para[Span.a.bodymatter.chapter[s] Span.b[t]]"},
      {"<p><code id=\"k\">c</code> <a id=\"l\" href=\"http://x\">l</a></p>",
       "Para[Code#ch1.xhtml_k(c) _ Link#ch1.xhtml_l(http://x)[l]]"},
      // The four division rules.
      {"<section epub:type=\"chapter\" id=\"c1\"><p>x</p><section epub:type=\"subchapter\"><p>y</p></section></section>",
       "Para[x] Para[y]"},
      {"<aside epub:type=\"chapter\"><p>x</p></aside>", "Para[x]"},
      {"<div epub:type=\"chapter\" id=\"c\"><p>x</p></div>", "Div#ch1.xhtml_c.chapter[Para[x]]"},
      {"<section epub:type=\"toc\" class=\"x\"><p>x</p></section><div epub:type=\"toc\"><p>y</p></div><p>z</p>",
       "Para[z]"},
      {"<section epub:type=\"titlepage\"><p>x</p></section><div epub:type=\"halftitlepage\"><p>y</p></div>", ""},
      {"<aside epub:type=\"titlepage\"><p>x</p></aside>", "Div.aside.titlepage[Para[x]]"},
      {"<section id=\"s\" epub:type=\"part\"><p>x</p></section>", "Div#ch1.xhtml_s.section.part[Para[x]]"},
      // The table of contents as raw HTML.
      {"<nav epub:type=\"toc\"><ol><li>a</li></ol></nav><p>after</p>", "Para[after]"},
      {"<nav epub:type=\"toc\"><nav><p>x</p></nav><p>y</p></nav><p>after</p>", "Para[after]"},
      {"<blockquote><nav epub:type=\"toc\"><p>x</p></nav><p>q</p></blockquote>", "Quote[Para[q]]"},
      {"<ul><li><nav epub:type=\"toc\"><p>x</p></nav>i</li></ul>", "Bullets[[Para[i]]]"},
  };
  // The body is printed on failure, since these cases have no label of their own.
  for (const Case& c : cases) EXPECT_EQ(chapter(std::string(c.body)), c.shown) << c.body;
}

// A reference is replaced by a Note holding the body whose id it names, and the link text "1" is
// dropped. A target that does not exist gives an empty note, the first of two bodies with the same
// id wins, and a body without an id or without a reference disappears. Taking a body out leaves
// its container in place, which is why the last case ends in an empty quote, list item, definition
// and table cell.
TEST(EpubReader, Notes) {
  struct Case {
    std::string_view body, shown;
  } cases[] = {
      {"<p>a<a epub:type=\"noteref\" href=\"#n\">1</a></p><aside epub:type=\"footnote\" id=\"n\"><p>N</p></aside>",
       "Para[a Note[Para[N]]]"},
      // Each reference gets its own copy; the body leaves its place.
      {"<aside epub:type=\"rearnote\" id=\"n\"><p>N</p></aside><p><a epub:type=\"noteref\" href=\"#n\">1</a>"
       "<a epub:type=\"noteref\" href=\"#n\">2</a></p>",
       "Para[Note[Para[N]] Note[Para[N]]]"},
      {"<p><a epub:type=\"noteref\" href=\"#none\">1</a></p>", "Para[Note[]]"},
      {"<aside epub:type=\"footnote\"><p>lost</p></aside><aside epub:type=\"footnote\" id=\"u\"><p>unused</p></aside>", ""},
      {"<p><a epub:type=\"noteref\" href=\"#n\">1</a></p><aside epub:type=\"footnote\" id=\"n\"><p>first</p></aside>"
       "<aside epub:type=\"footnote\" id=\"n\"><p>second</p></aside>",
       "Para[Note[Para[first]]]"},
      // Inside a note a reference stays a raw mark.
      {"<p><a epub:type=\"noteref\" href=\"#n\">1</a></p><aside epub:type=\"footnote\" id=\"n\"><p>see"
       "<a epub:type=\"noteref\" href=\"#m\">2</a></p></aside><aside epub:type=\"footnote\" id=\"m\"><p>M</p></aside>",
       "Para[Note[Para[see Raw(noteref:m)]]]"},
      // A note in another file is an ordinary link.
      {"<p><a epub:type=\"noteref\" href=\"notes.xhtml#n\">1</a></p>", "Para[Link.noteref(notes.xhtml#n)[1]]"},
      // Where bodies are collected: quotes, list items, definitions, table cells.
      {"<p><a epub:type=\"noteref\" href=\"#a\">1</a><a epub:type=\"noteref\" href=\"#b\">2</a>"
       "<a epub:type=\"noteref\" href=\"#c\">3</a><a epub:type=\"noteref\" href=\"#d\">4</a></p>"
       "<blockquote><div epub:type=\"footnote\" id=\"a\"><p>A</p></div></blockquote>"
       "<ol><li><div epub:type=\"footnote\" id=\"b\"><p>B</p></div></li></ol>"
       "<dl><dt>t</dt><dd><div epub:type=\"footnote\" id=\"c\"><p>C</p></div></dd></dl>"
       "<table><tr><td><div epub:type=\"footnote\" id=\"d\"><p>D</p></div></td></tr></table>",
       "Para[Note[Para[A]] Note[Para[B]] Note[Para[C]] Note[Para[D]]] Quote[] Ordered[[]] Defs[(t)[[]]] Table{}[[]]"},
  };
  // The anchor is already cut off by chapter, so the expected strings begin with the body's own
  // blocks.
  for (const Case& c : cases) EXPECT_EQ(chapter(std::string(c.body)), c.shown) << c.body;
}


// Links are matched by file name alone: "../elsewhere/ch2.xhtml" leads to #ch2.xhtml although
// there is no such directory. The link gets the file name, then an underscore and the fragment if
// there is a "#", even an empty one, so "ch2.xhtml#" and "ch2.xhtml" differ. Escapes in a fragment
// are kept. Targets with a scheme stay as they are, and so does ch4.xhtml, because its spine entry
// is linear="no" and it is not part of the document.
TEST(EpubReader, LinkTargets) {
  struct Case {
    std::string_view href, url;
  } cases[] = {
      {"ch2.xhtml#sec", "#ch2.xhtml_sec"}, {"ch2.xhtml", "#ch2.xhtml"},   {"#fig3", "#ch1.xhtml_fig3"},
      {"#", "#ch1.xhtml_"},                {"ch2.xhtml#", "#ch2.xhtml_"}, {"../other/ch3.xhtml#a", "#ch3.xhtml_a"},
      {"../elsewhere/ch2.xhtml", "#ch2.xhtml"}, {"#a%20b", "#ch1.xhtml_a%20b"},
      {"style.css", "style.css"},          {"ch4.xhtml", "ch4.xhtml"},    {"ftp://h/ch2.xhtml", "ftp://h/ch2.xhtml"},
      {"mailto:a@b", "mailto:a@b"},
  };
  // All links go into one paragraph, so body and expected text grow together and a single read
  // covers the table.
  std::string body = "<p>";
  std::string expected = "Para[";
  for (const Case& c : cases) {
    body += "<a href=\"" + std::string(c.href) + "\">x</a>";
    // "Para[" has five characters, so a greater length means that a link has been written and a
    // space must come first.
    expected += (expected.size() > 5 ? " " : "") + std::string("Link(") + std::string(c.url) + ")[x]";
  }
  // An image in a link in a quote shows that the rewriting reaches nested content. Its source is
  // relative to the chapter, so i.png in text/ch1.xhtml becomes text/i.png, although no such file
  // is stored.
  body += "</p><blockquote><p><a href=\"ch2.xhtml\"><img src=\"i.png\"/></a></p></blockquote>";
  expected += "] Quote[Para[Link(#ch2.xhtml)[Image(text/i.png)[]]]]";
  auto out = read(book("OEBPS/content.opf", "",
                       item("a", "text/ch1.xhtml") + item("b", "text/ch2.xhtml") + item("c", "other/ch3.xhtml") +
                           item("d", "text/ch4.xhtml"),
                       ref("a") + ref("b") + ref("c") + ref("d", "linear=\"no\""),
                       {{"OEBPS/text/ch1.xhtml", page(body)},
                        {"OEBPS/text/ch2.xhtml", page("")},
                        {"OEBPS/other/ch3.xhtml", page("")},
                        {"OEBPS/text/ch4.xhtml", page("")}}));
  ASSERT_TRUE(out) << out.error();
  // The empty chapters 2 and 3 still contribute their anchors, giving the rewritten links
  // something to point to. Chapter 4 has none.
  EXPECT_EQ(show(out->document.blocks),
            "Para[Span#ch1.xhtml[]] " + expected + " Para[Span#ch2.xhtml[]] Para[Span#ch3.xhtml[]]");
}

// Sources are resolved from the chapter's directory and written relative to the package:
// "../images/a%20b.png" in text/ becomes images/a%20b.png. Chapter 2 writes the same name with a
// plain space and must get the same URL. A leading slash does not lead to the root, so "/c.png"
// becomes text/c.png. A missing file still has its URL rewritten, and a data URL is left alone.
TEST(EpubReader, ImageTargets) {
  // The hex escape ends before the P, which is no hex digit, so this is the byte 0x89 followed by
  // "PNG".
  const std::string png = "\x89PNG";
  // Makes one paragraph per picture, so that each URL shows up as a block of its own. The source
  // is inserted unescaped.
  auto body = [](std::string src) { return "<p><img src=\"" + src + "\"/></p>"; };
  // Chapter 1 and 2 refer to one file; the second finds it in the store.
  auto out = read(book(
      "OEBPS/content.opf", "",
      item("a", "text/ch1.xhtml") + item("b", "text/ch2.xhtml") +
          item("i1", "images/a%20b.png", "media-type=\"image/png\""),
      ref("a") + ref("b"),
      {{"OEBPS/text/ch1.xhtml", page(body("../images/a%20b.png") + body("../images/missing.png") +
                                      body("data:image/png;base64,AAAA") + body("/c.png"))},
       {"OEBPS/text/ch2.xhtml", page(body("../images/a b.png"))},
       {"OEBPS/images/a b.png", png},
       {"OEBPS/text/c.png", png}}));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(show(out->document.blocks),
            "Para[Span#ch1.xhtml[]] Para[Image(images/a%20b.png)[]] Para[Image(images/missing.png)[]] "
            "Para[Image(data:image/png;base64,AAAA)[]] Para[Image(text/c.png)[]] "
            "Para[Span#ch2.xhtml[]] Para[Image(images/a%20b.png)[]]");
  // The store's name is the URL the document gives the picture; the
  // manifest names the same file with its escapes.
  ASSERT_EQ(out->media.size(), 2u);
  // The two items are the picture shared by both chapters, stored once, and text/c.png. Looking up
  // the entry's own name with its space must find nothing.
  EXPECT_EQ(out->media.get("images/a b.png"), nullptr);
  const auto* image = out->media.get("images/a%20b.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(std::string(image->data.begin(), image->data.end()), png);
  ASSERT_NE(out->media.get("text/c.png"), nullptr);
  // No manifest item names c.png, so its type stays empty and is not derived from the extension.
  EXPECT_EQ(out->media.get("text/c.png")->mime, "");

  // With the package at the root the name is the whole entry name.
  auto root = read(book("content.opf", "", item("a", "OEBPS/text/ch1.xhtml"), ref("a"),
                        {{"OEBPS/text/ch1.xhtml", page(body("../images/a%20b.png"))},
                         {"OEBPS/images/a b.png", png}}));
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(show(root->document.blocks), "Para[Span#ch1.xhtml[]] Para[Image(OEBPS/images/a%20b.png)[]]");
  EXPECT_NE(root->media.get("OEBPS/images/a%20b.png"), nullptr);
}

// Repeating a chapter in the spine costs its text each time; past four
// times the container's inflated size plus 1 MiB the read fails at once.
TEST(EpubReader, RepeatedChapterBound) {
  // The text is 1,048,576 characters long, so the chapter makes up nearly all of the archive's
  // inflated size.
  const std::string big = page("<p>" + std::string(1 << 20, 'x') + "</p>");
  auto repeated = [&](int times) {
    std::string spine;
    // Each itemref adds 21 bytes to the package, which also counts towards the inflated size. For
    // 10,000 repeats that is 210,000 bytes, raising the limit by only 840,000, while the chapters'
    // total grows by over 1 MiB with each repeat.
    for (int i = 0; i < times; ++i) spine += ref("a");
    return read(book("content.opf", "", item("a", "ch.xhtml"), spine, {{"ch.xhtml", big}}));
  };
  // Four readings come to four times the chapter, which is below four times the whole archive, so
  // this passes even without the extra 1 MiB.
  auto few = repeated(4);
  ASSERT_TRUE(few) << few.error();
  // Each reading gives two blocks, the anchor and the paragraph, so four readings make eight.
  EXPECT_EQ(few->document.blocks.size(), 8u);
  // The limit here is just under 6 MiB, against almost 10 GiB of chapter text, so the case does
  // not depend on the exact size of the package.
  auto many = repeated(10'000);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message(),
            "container error: spine documents total more than 4 times the archive's inflated size plus 1 MiB");
}

}  // namespace
}  // namespace velto_readers::epub::testing
