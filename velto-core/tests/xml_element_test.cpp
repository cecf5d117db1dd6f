/*
 * Checks the escaping of XML text and the rendering of element trees, both compact and indented.
 * Escaping is tested on its own with tables, then through trees built by chained calls and
 * compared as exact strings. A last test gives rendered documents to xmllint, an outside parser,
 * so that the expected strings are not the only measure.
 */
#include "velto-core/src/container/xml/element.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velto_core::container::xml {
namespace {

// Both document renderings start with this line, including its line feed, so the compact form has
// a line break here too.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Starting from a filled string shows that escaping appends to its output and does not replace it.
std::string text_escaped(std::string_view s) {
  std::string out = "prefix:";
  escape_text(out, s);
  return out;
}

std::string attribute_escaped(std::string_view s) {
  std::string out = "prefix:";
  escape_attribute(out, s);
  return out;
}

TEST(XmlEscape, TextAndAttributeTables) {
  struct Case {
    std::string input;
    std::string text;
    std::string attribute;
  };
  // Attributes write tab, line feed and carriage return as character references, because an XML
  // parser turns the plain characters into spaces there. Characters that XML forbids and bytes
  // that are not valid UTF-8 are dropped. The pair C0 BC is an overlong form of the less-than sign
  // and must not come out as one. The length 6 keeps the text after the zero character.
  const std::vector<Case> cases = {
      {"plain", "plain", "plain"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
      {"\"q\" 'a'", "\"q\" 'a'", "&quot;q&quot; 'a'"},
      {"t\tl\nr\r", "t\tl\nr\r", "t&#9;l&#10;r&#13;"},
      {std::string("x\x01y\0z\x1F", 6), "xyz", "xyz"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF-\xEF\xBF\xBD", "-\xEF\xBF\xBD", "-\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80 \xC3\xA9 \xED\x9F\xBF \xEE\x80\x80", "\xF0\x9F\x98\x80 \xC3\xA9 \xED\x9F\xBF \xEE\x80\x80",
       "\xF0\x9F\x98\x80 \xC3\xA9 \xED\x9F\xBF \xEE\x80\x80"},
      {"bad\xFF\xC0\xBC byte", "bad byte", "bad byte"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_escaped(c.input), "prefix:" + c.text) << c.input;
    EXPECT_EQ(attribute_escaped(c.input), "prefix:" + c.attribute) << c.input;
  }
}

TEST(XmlEscape, AllowedCharacters) {
  struct Case {
    char32_t c;
    bool allowed;
  };
  // The values sit on both sides of the range edges: the control characters, the surrogates D800
  // to DFFF, and the two code points after FFFD.
  const Case cases[] = {{0x0, false},     {0x8, false},    {0x9, true},      {0xA, true},
                        {0xB, false},     {0xD, true},     {0x1F, false},    {0x20, true},
                        {0xD7FF, true},   {0xD800, false}, {0xDFFF, false},  {0xE000, true},
                        {0xFFFD, true},   {0xFFFE, false}, {0xFFFF, false},  {0x10000, true},
                        {0x10FFFF, true}};
  for (const auto& c : cases) EXPECT_EQ(is_xml_char(c.c), c.allowed) << static_cast<unsigned>(c.c);
}

// The attribute a is set twice and both stay, in order. XML does not allow that, so this tree is
// compared as text and is not among those given to xmllint.
Element sample() {
  return Element("w:tbl")
      .attr("a", "1\n\t\"x\"'")
      .attr("a", "again")
      .child(Element("w:tc").child(Element("w:p").text("x < y & \"z\"")))
      .child(Element("empty").attr("k", "v"))
      .text("tail");
}

TEST(XmlElement, CompactRendering) {
  EXPECT_EQ(Element("root").render_document(), kDecl + "<root />");
  EXPECT_EQ(sample().render_document(),
            kDecl +
                "<w:tbl a=\"1&#10;&#9;&quot;x&quot;'\" a=\"again\"><w:tc><w:p>x &lt; y &amp; \"z\""
                "</w:p></w:tc><empty k=\"v\" />tail</w:tbl>");
  Element raw("m");
  // Raw content is written as it stands, while the text pushed after it is still escaped.
  raw.push_raw("<b>&nbsp;</b>");
  raw.push(Text{"&"});
  EXPECT_EQ(raw.render_document(), kDecl + "<m><b>&nbsp;</b>&amp;</m>");
}

TEST(XmlElement, IndentedRendering) {
  EXPECT_EQ(Element("root").render_document_pretty(), kDecl + "<root />\n");
  // An element that holds just text stays on one line, since added line breaks would become part
  // of that text.
  EXPECT_EQ(Element("t").text("a").text("&b").render_document_pretty(), kDecl + "<t>a&amp;b</t>\n");
  EXPECT_EQ(sample().render_document_pretty(),
            kDecl +
                "<w:tbl a=\"1&#10;&#9;&quot;x&quot;'\" a=\"again\">\n"
                "  <w:tc>\n"
                "    <w:p>x &lt; y &amp; \"z\"</w:p>\n"
                "  </w:tc>\n"
                "  <empty k=\"v\" />\n"
                "  tail\n"
                "</w:tbl>\n");
  Element raw("m");
  raw.push_raw("<b>&nbsp;</b>");
  std::string out = "X";
  // Level 1 indents by two spaces. Called directly, this adds to the string without a declaration
  // or a final line feed.
  raw.render_pretty(out, 1);
  EXPECT_EQ(out, "X  <m>\n    <b>&nbsp;</b>\n  </m>");
}

TEST(XmlElement, LastChildElementName) {
  EXPECT_FALSE(Element("e").text("t").last_child_element_name().has_value());
  // The text and the raw markup after tbl are not elements, so they are skipped, even though the
  // raw part looks like one.
  Element e = Element("tc").child(Element("p")).child(Element("tbl")).text("x");
  e.push_raw("<r/>");
  EXPECT_EQ(e.last_child_element_name().value_or("none"), "tbl");
}

// Every rendered tree with valid names and no repeated attribute must be
// well-formed XML.
TEST(XmlElement, RenderedDocumentsAreWellFormed) {
  // The shell command fails when xmllint is not installed, and the test is then skipped, not
  // failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  // Mixes a control character, markup characters, both quotes and a noncharacter. It also holds
  // ]]>, which XML does not allow as plain text, so the > has to be escaped.
  std::string nasty = "all \x01 sorts\t\r\n& < > \" ' ]]> \xEF\xBF\xBF \xF0\x9F\x98\x80";
  const std::vector<Element> trees = {
      Element("root"),
      Element("w:document")
          .attr("xmlns:w", "urn:w")
          .attr("w:val", nasty)
          .child(Element("w:t").text(nasty))
          .child(Element("w:empty"))
          .text(nasty),
      Element("t").text("a").text("&b"),
  };
  for (const auto& tree : trees) {
    for (const std::string& doc : {tree.render_document(), tree.render_document_pretty()}) {
      // This must be a writable array, because mkstemp puts the chosen name into it.
      char path[] = "/tmp/xml_element_XXXXXX";
      int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      close(fd);
      // The stream is a temporary that closes at the end of this statement, so the file is
      // complete before xmllint reads it.
      std::ofstream(path, std::ios::binary) << doc;
      int rc = std::system(("xmllint --noout " + std::string(path) + " 2>/dev/null").c_str());
      unlink(path);
      // The file is already deleted here, so a failure prints the document itself.
      EXPECT_EQ(rc, 0) << doc;
    }
  }
}

}  // namespace
}  // namespace velto_core::container::xml
