/*
 * Tests a lenient XML parser together with its lookups, its entity decoding and its byte slicing.
 * Broken markup is parsed into a tree under a nameless synthetic root and printed in a short
 * notation; parse picks the first element out of that root. Very deep, long and random inputs
 * check that the nesting limit holds and that work stays bounded. Well-formed documents are
 * written as JSON and compared with what Python's expat reports, apart from a few listed
 * differences.
 */
#include "velto-readers/src/xml/tree.hpp"
#include "velto-readers/src/xml_entities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-readers/tests/python_oracle.hpp"

namespace velto_readers::xml {
namespace {

using velto_core::as_bytes;

// name[k=v k2=v2](children), texts in double quotes.
std::string show(const Element& e) {
  // The synthetic root has no name, so its output starts directly with the bracket around its
  // children.
  std::string out = e.name;
  if (!e.attributes.empty()) {
    out += "[";
    for (std::size_t i = 0; i < e.attributes.size(); ++i) {
      out += (i > 0 ? " " : "") + e.attributes[i].first + "=" + e.attributes[i].second;
    }
    out += "]";
  }
  if (!e.children.empty()) {
    out += "(";
    for (std::size_t i = 0; i < e.children.size(); ++i) {
      // Neighbouring texts are printed as separate strings, so a split or an empty text node shows
      // up in the result.
      if (i > 0) out += ",";
      if (const auto* s = std::get_if<std::string>(&e.children[i])) {
        out += "\"" + *s + "\"";
      } else {
        out += show(std::get<Element>(e.children[i]));
      }
    }
    out += ")";
  }
  return out;
}

// Shows the whole root, including text outside the top element, such as the line end after an XML
// declaration.
std::string show_root(std::string_view input, std::size_t limit = 64) {
  return show(parse_tolerant(as_bytes(input), limit));
}

// An end tag closes the innermost open element whatever its name: in <a>x</b>y</a> the </b> closes
// a, and y lands in the root. With nothing but the root open, end tags are ignored.
TEST(XmlTree, TolerantParsing) {
  struct Case {
    std::string input;
    // The limit counts open elements, the root included. With 3, the root, a and b are open, so c
    // is added without being opened and its text lands beside it in b. With 1, a and b both become
    // children of the root.
    std::size_t limit;
    std::string expected;  // the synthetic root
  };
  // Only quoted attribute values are taken, so c=3 gives two empty attributes, c and 3, and
  // repeated names are kept. A DOCTYPE ends at its first closing bracket, which leaves "]>" as
  // text. CDATA is not decoded, and an empty section still gives a text node. Text that is not
  // valid UTF-8 is dropped, as is an attribute with such a name, while a bad value or element name
  // becomes empty.
  const Case cases[] = {
      {"", 64, ""},
      {"<?xml version='1.0'?>\n", 64, "(\"\n\")"},
      {"\xEF\xBB\xBF<a/>", 64, "(a)"},
      {"<a><b></a>", 64, "(a(b))"},
      {"<a>x</b>y</a>", 64, "(a(\"x\"),\"y\")"},
      {"<a><b><c>t</c></b></a>", 3, "(a(b(c,\"t\")))"},
      {"<a><b/></a>", 1, "(a,b)"},
      {"<x a='1' b=\"2\" c=3 d>", 64, "(x[a=1 b=2 c= 3= d=])"},
      {"<x a = '1' = 'z' \"q\"='r' a='dup'/>", 64, "(x[a=1 \"q\"=r a=dup])"},
      {"<x a='1/>'/>", 64, "(x[a=1/>])"},
      {"<x a='line\r\n\tend'/>", 64, "(x[a=line\r\n\tend])"},
      {"<x a='open", 64, "(x[a=open])"},
      {"<x/ y>text", 64, "(x[y=],\"text\")"},
      {"<p>a\r\n  b</p>", 64, "(p(\"a\r\n  b\"))"},
      {"<!-- a -- b --><a/>", 64, "(a)"},
      {"<a>x<!-- never closed <b/>", 64, "(a(\"x\"))"},
      {"<a><!-->--></a>", 64, "(a)"},
      {"<a><!---></a>", 64, "(a)"},
      {"<a><!--", 64, "(a)"},
      {"<a><![CDATA[a&amp;b<c>]]></a>", 64, "(a(\"a&amp;b<c>\"))"},
      {"<a><![CDATA[]]></a>", 64, "(a(\"\"))"},
      {"<a><![CDATA[open", 64, "(a(\"open\"))"},
      {"<!DOCTYPE d [<!ENTITY e 'v'>]><d/>", 64, "(\"]>\",d)"},
      {"<!DOCTYPE d SYSTEM 'file:///etc/passwd'><d>&e;</d>", 64, "(d(\"&e;\"))"},
      {"<?pi never closed <a/>", 64, ""},
      {"a < b", 64, "(\"a \",[b=])"},
      {"<", 64, "()"},
      {"<>x", 64, "((\"x\"))"},
      {"</a></b>x", 64, "(\"x\")"},
      {"<a>\xFF\xFE</a>", 64, "(a)"},
      {"<\xC3(>t</\xC3(>", 64, "((\"t\"))"},
      {"<a \xFF='1' b='\xC0\xAF'/>", 64, "(a[b=])"},
      {"<a><![CDATA[\xED\xA0\x80]]>ok</a>", 64, "(a(\"ok\"))"},
      {"<w:p xmlns:w='urn:w'><w:r/></w:p>", 64, "(w:p[xmlns:w=urn:w](w:r))"},
  };
  for (const auto& c : cases) EXPECT_EQ(show_root(c.input, c.limit), c.expected) << c.input;
}

TEST(XmlTree, ParseYieldsFirstElement) {
  // Input without an element gives no value, even when the root holds text such as the blank line
  // of the next case.
  EXPECT_FALSE(parse(as_bytes(""), 64).has_value());
  EXPECT_FALSE(parse(as_bytes("<?xml version='1.0'?>\n  \n"), 64).has_value());
  auto bom = parse(as_bytes("\xEF\xBB\xBF<a/>"), 64);
  ASSERT_TRUE(bom.has_value());
  EXPECT_EQ(show(*bom), "a");
  // The rest of the DOCTYPE is a text node in front of d, so parse has to pass over texts to find
  // the element.
  auto doctype = parse(as_bytes("<!DOCTYPE d [<!ENTITY e 'v'>]><d/>"), 64);
  ASSERT_TRUE(doctype.has_value());
  EXPECT_EQ(doctype->name, "d");
  // Both the text before a and the sibling after it are left out of the result.
  auto first = parse(as_bytes("text<a>1</a><b/>"), 64);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(show(*first), "a(\"1\")");
}

TEST(XmlTree, Lookups) {
  auto root = parse(as_bytes("<w:p xmlns:w='urn:w' w:val='q' val='plain'>"
                             "<w:pPr><w:jc w:val='center'/></w:pPr>"
                             "text<w:r><w:t>a</w:t><x:jc/></w:r>"
                             "<w:jc w:val='second'/>"
                             "</w:p>"),
                    64);
  ASSERT_TRUE(root.has_value());
  // attr compares the part after the prefix, so "w" finds xmlns:w.
  EXPECT_EQ(root->attr("w").value_or("none"), "urn:w");
  // Both w:val and val match by local name; the first in document order wins.
  EXPECT_EQ(root->attr("val").value_or("none"), "q");
  // attr_qualified prefers the exact qualified name, here the later val. When there is none, as
  // for v:val below, it falls back to the first match by local name.
  EXPECT_EQ(root->attr_qualified("val", "val").value_or("none"), "plain");
  EXPECT_EQ(root->attr_qualified("v:val", "val").value_or("none"), "q");
  EXPECT_FALSE(root->attr_qualified("v:val", "nope").has_value());
  EXPECT_FALSE(root->attr("Val").has_value());

  // child looks at direct children only, so it passes the jc nested in w:pPr and finds the later
  // one.
  const Element* jc = root->child("jc");
  ASSERT_NE(jc, nullptr);
  EXPECT_EQ(jc->attr("val").value_or("none"), "second");
  // descendant goes depth first in document order: the nested jc is met before the direct child
  // that child() returned.
  const Element* deep = root->descendant("jc");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->attr_qualified("w:val", "val").value_or("none"), "center");
  EXPECT_EQ(root->descendant("t")->text(), "a");
  EXPECT_EQ(root->child("t"), nullptr);
  // The search starts below the element, so w:p does not find itself.
  EXPECT_EQ(root->descendant("p"), nullptr);

  std::vector<std::string> names;
  // elements() skips the text between the children and keeps their order.
  for (const Element& e : root->elements()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"w:pPr", "w:r", "w:jc"}));

  auto p = parse(as_bytes("<p>a<b>b</b>c</p>"), 64);
  EXPECT_EQ(p->text(), "abc");
  std::string acc = "x";
  // collect_text appends to the string it is given and does not clear it, so the x stays in front.
  p->collect_text(acc);
  EXPECT_EQ(acc, "xabc");
}

TEST(XmlEntities, Decoding) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Five lower-case names are decoded; &AMP; and &nbsp; stay as written. Numeric references allow
  // a plus sign, leading zeros and either case of x. Surrogates and values above 10FFFF stay as
  // text, and so does 4294967296, which is 2^32 and would wrap to 0 in 32-bit arithmetic.
  const Case cases[] = {
      {"plain", "plain"},
      {"a &amp; b &nbsp; &#x41;&#65;&#xD800;&#x110000;", "a & b &nbsp; AA&#xD800;&#x110000;"},
      {"&lt;&gt;&quot;&apos;&AMP;", "<>\"'&AMP;"},
      {"&#+65;&#X4a;&#x+4B;&#00065;", "AJKA"},
      {"&#;&#x;&#+;&;&#-1;&#6a;", "&#;&#x;&#+;&;&#-1;&#6a;"},
      {"&#4294967296;&#4294967295;", "&#4294967296;&#4294967295;"},
      {"&#233;&#x1F600;", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"tail & no semicolon", "tail & no semicolon"},
      {"&amp &lt;", "&amp <"},
      {"long text without any reference in it at all", "long text without any reference in it at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_entities::decode_entities(c.input), c.expected) << c.input;
  // The expected string needs an explicit length, because a C string in the table above would end
  // at the zero byte.
  EXPECT_EQ(xml_entities::decode_entities("&#0;"), std::string(1, '\0'));
  // An ampersand that starts no reference is copied, and decoding goes on right behind it, so the
  // &amp; after "&a" and the &lt; after a bare ampersand are still found.
  EXPECT_EQ(xml_entities::decode_entities("&a&amp;&&lt;;&"), "&a&&<;&");
}

TEST(XmlTree, SliceStr) {
  auto bytes = as_bytes("ab\xC3\xA9");
  // The two numbers are a start and an end, with the end excluded, so 1 to 1 is an empty but valid
  // slice. A start behind the end, or an end past the data, gives no value.
  EXPECT_EQ(slice_str(bytes, 0, 4).value_or("none"), "ab\xC3\xA9");
  EXPECT_EQ(slice_str(bytes, 1, 1).value_or("none"), "");
  EXPECT_FALSE(slice_str(bytes, 2, 1).has_value());
  EXPECT_FALSE(slice_str(bytes, 0, 5).has_value());
  EXPECT_FALSE(slice_str(bytes, 0, 3).has_value());  // cuts the character
  // These four bytes would encode 110000 in hexadecimal, one past the last Unicode code point.
  EXPECT_FALSE(slice_str(as_bytes("\xF4\x90\x80\x80"), 0, 4).has_value());
  // This is an overlong form, three bytes for a character that fits in one, which UTF-8 forbids.
  EXPECT_FALSE(slice_str(as_bytes("\xE0\x80\xAF"), 0, 3).has_value());
}

// The nesting limit bounds the tree whatever the input's depth, so the
// recursive accessors and the destructor stay shallow.
TEST(XmlTree, HostileInput) {
  const std::size_t n = 1000000;
  std::string deep;
  deep.reserve(n * 7);
  for (std::size_t i = 0; i < n; ++i) deep += "<a>";
  deep += "x";
  for (std::size_t i = 0; i < n; ++i) deep += "</a>";
  // A million nested tags meet a limit of 3072, so nearly all of them must be added without being
  // opened.
  Element root = parse_tolerant(as_bytes(deep), 3072);
  std::size_t depth = 0;
  const Element* e = &root;
  // Follows the first child at each level. In the innermost open element that is the first excess
  // start tag, which adds the last step to the depth.
  while (!e->children.empty() && std::holds_alternative<Element>(e->children.front())) {
    e = &std::get<Element>(e->children.front());
    ++depth;
  }
  // Open elements reach 3071 levels below the root; the excess start tags
  // land childless one level further down, beside the text.
  EXPECT_EQ(depth, 3072u);
  EXPECT_TRUE(e->children.empty());
  // The text is found once, although it lies at the bottom of the tree and the million end tags
  // come after it.
  EXPECT_EQ(root.text(), "x");
  EXPECT_EQ(root.descendant("b"), nullptr);

  std::string attrs = "<a";
  // Repeated names are all kept, and the count is large enough to make a duplicate check by linear
  // search very slow.
  for (int i = 0; i < 200000; ++i) attrs += " x=''";
  attrs += "/>";
  auto many = parse(as_bytes(attrs), 64);
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->attributes.size(), 200000u);

  // The one semicolon comes after two million ampersands. Searching for it anew from each of them
  // would take about 2 * 10^12 steps, so the test also guards the running time.
  std::string ampersands(2000000, '&');
  EXPECT_EQ(xml_entities::decode_entities(ampersands + ";"), ampersands + ";");
  EXPECT_EQ(parse(as_bytes("<a b='" + ampersands + "'>" + ampersands + "</a>"), 64)->text(), ampersands);

  std::string junk;
  // The factor is odd, so 256 steps in a row produce each byte value once, markup characters and
  // invalid UTF-8 among them.
  for (unsigned i = 0; i < 300000; ++i) junk.push_back(static_cast<char>((i * 7919u + 13u) % 256u));
  // Cutting the data at other lengths ends the input in other parser states. There is no expected
  // tree; parsing and collecting the text just have to finish.
  for (std::size_t cut : {junk.size(), junk.size() / 2, std::size_t{1}}) {
    Element r = parse_tolerant(as_bytes(std::string_view(junk).substr(0, cut)), 256);
    (void)r.text();
  }
}

// ElementTree's parser (expat, without namespace processing, so names stay
// qualified) as an oracle on well-formed package parts.  Both trees are
// written as JSON [name, [[k, v]...], [children]] with adjacent texts merged.
std::string to_json(const Element& e) {
  using testing::json_string;
  std::string out = "[" + json_string(e.name) + ", [";
  for (std::size_t i = 0; i < e.attributes.size(); ++i) {
    out += (i > 0 ? ", " : "") + std::string("[") + json_string(e.attributes[i].first) + ", " +
           json_string(e.attributes[i].second) + "]";
  }
  out += "], [";
  // Collects neighbouring texts until an element or the end. The parser keeps CDATA as a node of
  // its own, while the Python side joins it with the text around it.
  std::string pending;
  bool has_pending = false, first = true;
  auto flush = [&] {
    // An empty text, as from an empty CDATA section, writes nothing, since expat reports no
    // characters for it.
    if (!has_pending || pending.empty()) return;
    // Texts and elements share the first flag, and the separator is a comma and a space, as
    // json.dumps writes it; the results are compared as plain strings.
    out += (first ? "" : ", ") + json_string(pending);
    first = false;
    pending.clear();
    has_pending = false;
  };
  for (const Node& n : e.children) {
    if (const auto* s = std::get_if<std::string>(&n)) {
      pending += *s;
      has_pending = true;
    } else {
      // The text before an element has to be written first, or the children would change order.
      flush();
      out += (first ? "" : ", ") + to_json(std::get<Element>(n));
      first = false;
    }
  }
  flush();
  return out + "]]";
}

std::vector<std::string> element_tree_oracle(const std::vector<std::string>& inputs) {
  // ElementTree.fromstring raises an error on input that is not well formed, before the tree is
  // built with expat. The handlers keep attributes in source order, join text that expat delivers
  // in pieces and ignore text outside the top element. json.dumps escapes line ends, so a document
  // gives one line of output.
  return testing::run_python_oracle(
      "import json\n"
      "from xml.etree import ElementTree\n"
      "from xml.parsers import expat\n"
      "def tree(doc):\n"
      "  root = [None, [], []]\n"
      "  stack = [root]\n"
      "  p = expat.ParserCreate()\n"
      "  p.ordered_attributes = True\n"
      "  def start(name, attrs):\n"
      "    e = [name, [list(attrs[i:i+2]) for i in range(0, len(attrs), 2)], []]\n"
      "    stack[-1][2].append(e)\n"
      "    stack.append(e)\n"
      "  def end(name):\n"
      "    stack.pop()\n"
      "  def text(data):\n"
      "    kids = stack[-1][2]\n"
      "    if kids and isinstance(kids[-1], str): kids[-1] += data\n"
      "    elif len(stack) > 1: kids.append(data)\n"
      "  p.StartElementHandler = start\n"
      "  p.EndElementHandler = end\n"
      "  p.CharacterDataHandler = text\n"
      "  p.Parse(doc, True)\n"
      "  return root[2][0]\n"
      "for d in docs:\n"
      "  ElementTree.fromstring(d)\n"
      "  print(json.dumps(tree(d), ensure_ascii=False))\n",
      inputs);
}

TEST(XmlTree, AgreesWithElementTreeOnPackageParts) {
  const std::vector<std::string> parts = {
      // a word-processing document body
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<w:body><w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
      "<w:r><w:t xml:space=\"preserve\">Fish &amp; chips </w:t></w:r>"
      "<w:hyperlink r:id=\"rId4\"><w:r><w:t>&#x201C;quoted&#x201D; &lt;tag&gt;</w:t></w:r></w:hyperlink>"
      "</w:p><w:sectPr/></w:body></w:document>",
      // package content types
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
      "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
      "  <Override PartName=\"/word/document.xml\" ContentType='application/xml'/>\n"
      "</Types>\n",
      // the container file of an e-book
      "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n  <rootfiles>\n"
      "    <rootfile full-path=\"EPUB/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
      "  </rootfiles>\n</container>",
      // an e-book package document with comments and a processing instruction
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated -->\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>\xC3\x89t\xC3\xA9 &quot;1&quot;</dc:title>"
      "<?pi data?><dc:identifier id=\"id\">urn:uuid:1</dc:identifier>"
      "<meta property=\"dcterms:modified\">2020-01-01T00:00:00Z</meta></metadata>"
      "<manifest><item id=\"a\" href=\"a b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
      "<spine><itemref idref=\"a\"/></spine></package>",
      // office text content with CDATA, apostrophes and numeric references
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
      "<text:p text:style-name='P1'>It&apos;s <text:span>x</text:span><![CDATA[<raw & data>]]>&#233;</text:p>"
      "<text:p/></office:text></office:body></office:document-content>",
  };
  auto expected = element_tree_oracle(parts);
  // An empty answer means the oracle could not run, so there is nothing to compare with.
  if (expected.empty()) GTEST_SKIP() << "python3 with ElementTree is not available";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto e = parse(as_bytes(parts[i]), 3072);
    ASSERT_TRUE(e.has_value());
    // The comparison is by text, so the order of attributes and the white space between elements
    // count as well.
    EXPECT_EQ(to_json(*e), expected[i]) << parts[i];
  }
}

// Where this reader keeps what a conforming parser normalises.
TEST(XmlTree, ExpectedDifferencesFromElementTree) {
  struct Case {
    std::string input;
    std::string ours;
  };
  // A conforming parser turns the first line end into a plain \n, the line end and tab in the
  // attribute into two spaces, and &e; into v.
  const std::vector<Case> cases = {
      {"<a>x\r\ny</a>", "[\"a\", [], [\"x\\r\\ny\"]]"},                      // line ends kept
      {"<a b='1\n\t2'/>", "[\"a\", [[\"b\", \"1\\n\\t2\"]], []]"},           // attribute space kept
      {"<!DOCTYPE d [<!ENTITY e 'v'>]><d>&e;</d>", "[\"d\", [], [\"&e;\"]]"},  // no DTD entities
  };
  std::vector<std::string> inputs;
  for (const auto& c : cases) inputs.push_back(c.input);
  // Unlike the test above, this one does not skip without Python: the reader's own results are
  // checked either way.
  auto reference = element_tree_oracle(inputs);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto e = parse(as_bytes(cases[i].input), 64);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(to_json(*e), cases[i].ours) << cases[i].input;
    // If the two sides agreed, the case would no longer be a difference, so a match fails the
    // test.
    if (!reference.empty()) EXPECT_NE(reference[i], cases[i].ours) << cases[i].input;
  }
}

}  // namespace
}  // namespace velto_readers::xml
