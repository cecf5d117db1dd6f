/*
 * Exercises a tolerant DocBook parser that makes a tree out of malformed input too. Most cases
 * parse a short string, print the tree in a compact notation and compare it with the expected
 * text, so both structure and entity replacement show in one line. Further tests feed it very
 * deep, self-multiplying or unterminated input to check its limits. The last one compares the text
 * of fixture files with what xmllint reports for them.
 */
#include "velto-readers/src/docbook/tree.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace velto_readers::docbook {
namespace {

// A compact form of a tree: elements as name[attr=value,...](children),
// texts quoted.
std::string show(const Element& e) {
  // The document root has an empty name, which is why expected trees begin with a bare
  // parenthesis. Neighbouring texts are printed as separate strings, so a row also shows where the
  // parser split them.
  std::string out = e.name;
  if (!e.attributes.empty()) {
    out += '[';
    for (std::size_t i = 0; i < e.attributes.size(); ++i) {
      if (i > 0) out += ',';
      out += e.attributes[i].first + "=" + e.attributes[i].second;
    }
    out += ']';
  }
  out += '(';
  bool first = true;
  for (const Node& n : e.children) {
    if (!first) out += ' ';
    first = false;
    if (const auto* t = std::get_if<std::string>(&n)) {
      // Quotes inside a text are not escaped: the value it"s prints as "it"s".
      out += '"' + *t + '"';
    } else {
      out += show(std::get<Element>(n));
    }
  }
  return out + ')';
}

// The second argument is the distance between tab stops.
std::string parsed(std::string_view text, std::size_t tabs = 4) { return show(parse_document(text, tabs)); }

TEST(DocbookTree, Tokenizer) {
  struct Case {
    std::string_view text;
    std::string_view tree;
  };
  // A closing tag ends the innermost open element whatever its name, so </emphasis> closes p and
  // "y" lands in the root; with nothing open it is ignored. Unquoted values become attributes of
  // their own: role=bold gives an empty role and an empty bold. References are decoded once, so
  // &amp;lt; yields &lt;. A tab fills up to the next stop: after "a" at width 4 it becomes three
  // spaces.
  const Case cases[] = {
      {"", "()"},
      {"<?xml version=\"1.0\"?> <!-- c --> ", "(\" \" \" \")"},
      {"<p>x</emphasis>y</p>", "(p(\"x\") \"y\")"},
      {"<emphasis role=bold>x</emphasis>", "(emphasis[role=,bold=](\"x\"))"},
      {"<a href=\"x/y\">t</a>", "(a[href=x/y](\"t\"))"},
      {"<a href=x/>t", "(a[href=,x=]() \"t\")"},
      {"a < b c>d</p>", "(\"a \" [b=,c=](\"d\"))"},
      {"<p a='1' a=\"2\" =x>", "(p[a=1,a=2,x=]())"},
      {"<p>&lt;para&gt;</p>", "(p(\"<para>\"))"},
      {"<p>&amp;lt;</p>", "(p(\"&lt;\"))"},
      {"<p><![CDATA[&amp;<b>]]></p>", "(p(\"&amp;<b>\"))"},
      {"<p><![CDATA[]]></p>", "(p(\"\"))"},
      {"<p><!---->x<!--", "(p(\"x\"))"},
      {"<p><!--->-->x</p>", "(p(\"x\"))"},
      {"<p>x<!x", "(p(\"x\"))"},
      {"<p a=\"un", "(p[a=un]())"},
      {"<db:para xml:id=\"i\">x", "(db:para[xml:id=i](\"x\"))"},
      {"\xEF\xBB\xBF<p/>", "(p())"},
      {"a\tb", "(\"a   b\")"},
      {"<p>\r\n\tx</p>", "(p(\"\r\n    x\"))"},
      {"</x>t", "(\"t\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
  // A width of zero leaves tabs as they are.
  EXPECT_EQ(parsed("a\tb", 0), "(\"a\tb\")");

  Element root = parse_document("<db:section xml:id=\"s\" role=\"r\"><title>T<b>x</b></title>y</db:section>", 4);
  const Element& section = *root.elements().front();
  // Lookup by "id" finds xml:id, since the prefix is ignored.
  EXPECT_EQ(section.attr("id"), "s");
  EXPECT_EQ(local_name(section.name), "section");
  EXPECT_EQ(section.child("title")->text(), "Tx");
  // An element's text joins that of its descendants in document order: "T" and "x" from the title,
  // then "y".
  EXPECT_EQ(section.text(), "Txy");
}

TEST(DocbookTree, Entities) {
  struct Case {
    std::string_view text;
    std::string_view tree;
  };
  // Built-in names beat declarations, and among declarations the first wins. A value may hold
  // markup, which is parsed into elements, or refer to an entity declared later. Comments and
  // CDATA are left alone, as are references to external or unknown entities. Code points that are
  // zero, surrogates or above 0x10FFFF become U+FFFD, but a number that overflows 32 bits, such as
  // 4294967296, stays as written.
  const Case cases[] = {
      {"<!DOCTYPE a [<!ENTITY e \"<emphasis>x</emphasis>\">]><p>&e;</p>", "(p(emphasis(\"x\")))"},
      {"<!DOCTYPE a [<!ENTITY amp \"A\"><!ENTITY nbsp \"N\">]><p>&nbsp;&amp;</p>", "(p(\"\u00A0&\"))"},
      {"<!DOCTYPE a [<!ENTITY a \"one\"><!ENTITY a \"two\">]><p>&a;</p>", "(p(\"one\"))"},
      {"<!DOCTYPE a [<!ENTITY % p \"x\"><!ENTITY s SYSTEM \"f.xml\">]><p>&s;</p>", "(p(\"&s;\"))"},
      {"<!DOCTYPE a [<!ENTITY a \"&b;\"><!ENTITY b \"&c;\"><!ENTITY c \"z\">]><p>&a;</p>", "(p(\"z\"))"},
      {"<!DOCTYPE a [<!ENTITY e \"v\">]><!--&e;--><p><![CDATA[&e;]]>&e;</p>", "(p(\"&e;\" \"v\"))"},
      {"<!doctype a [<!ENTITY e \"v\">]><p>&e;</p>", "(\"]>\" p(\"&e;\"))"},
      {"<!DOCTYPE a [<!ENTITY e 'it\"s'>]><p>&e;</p>", "(p(\"it\"s\"))"},
      {"<p>&#65;&#x41;&#X41;&#+65;&#0065;</p>", "(p(\"AAAAA\"))"},
      {"<p>&#0;&#xD800;&#x110000;</p>", "(p(\"\uFFFD\uFFFD\uFFFD\"))"},
      {"<p>&#-65;&#;&#4294967296;&#x; & x;</p>", "(p(\"&#-65;&#;&#4294967296;&#x; & x;\"))"},
      {"<p>&undeclared; &CounterClockwiseContourIntegral;</p>", "(p(\"&undeclared; \u2233\"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;

  // A self-referencing entity doubles for eight passes and keeps its
  // reference.
  EntityTable table = declared_entities("<!DOCTYPE a [<!ENTITY e \"x&e;\">]>");
  resolve_entities(table);
  // Each pass puts the value into itself: one x becomes 2, then 4, and after eight passes 2^8 =
  // 256.
  EXPECT_EQ(table.at("e"), std::string(256, 'x') + "&e;");
}

std::string section_attr_probe() {
  Element root = parse_document("<s db:k=\"v\"/>", 4);
  // The tree dies with this function, so the value is returned as a string of its own. A missing
  // attribute would come back empty and fail the comparison with "v".
  return root.elements().front()->attribute("k").value_or("");
}

TEST(DocbookTree, HostileInputs) {
  // Nesting is capped at 511 open elements below the root.
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<section>";
  deep += "x";
  for (int i = 0; i < 600; ++i) deep += "</section>";
  Element root = parse_document(deep, 4);
  const Element* e = &root;
  std::size_t depth = 0;
  // Walks down the first child element at each level, counting the steps below the root.
  while (!e->elements().empty()) {
    e = e->elements().front();
    ++depth;
  }
  EXPECT_EQ(depth, 512u);  // the 511th section holds an empty 512th
  // Reaching the cap must not lose content: the text inside the surplus sections is still there.
  EXPECT_EQ(root.text(), "x");
  EXPECT_EQ(section_attr_probe(), "v");

  // A million nested elements, closed and unclosed.
  std::string million;
  for (int i = 0; i < 1000000; ++i) million += "<a>";
  million += "y";
  // Checked before the closing tags are appended to the same string, so this call sees a million
  // elements left open.
  EXPECT_EQ(parse_document(million, 4).text(), "y");
  for (int i = 0; i < 1000000; ++i) million += "</a>";
  EXPECT_EQ(parse_document(million, 4).text(), "y");

  // A billion laughs stays within the budgets.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"ha\">";
  // Each entity holds ten references to the one before it. In full, l9 would be 10^9 copies of
  // "ha", about 2 GB, and the paragraph refers to it twice.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><p>&l9;&l9;</p>";
  std::string text = parse_document(laughs, 4).text();
  EXPECT_LE(text.size(), 2 * kEntityBudget);
  // The lower bound shows that expansion did take place up to the limit, rather than being refused
  // outright.
  EXPECT_GT(text.size(), 1000u);

  // Runs of "&" without ";" (or with one far away) and unterminated
  // declarations stay linear.
  std::string amps(2000000, '&');
  // Searching for a ";" afresh from each "&" would take about 2 * 10^12 steps here. There is no
  // explicit time check; a quadratic scan would show up as a test that hardly ends.
  EXPECT_EQ(parse_document(amps, 4).text(), amps);
  EXPECT_EQ(parse_document(amps + ";", 4).text(), amps + ";");
  std::string decls = "<!DOCTYPE a [";
  for (int i = 0; i < 100000; ++i) decls += "<!ENTITY e\"";
  decls += "]><p>x</p>";
  EXPECT_EQ(parse_document(decls, 4).text(), "x");
}

}  // namespace
}  // namespace velto_readers::docbook

namespace velto_readers::docbook {
namespace {

// The string value xmllint gives the document element, or none when the
// file is not well-formed XML.
std::optional<std::string> xmllint_text(const std::string& path) {
  // The path stands in single quotes for the shell, so it may contain spaces but no single quote.
  std::string command = "xmllint --noent --nonet --xpath 'string(/*)' '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // A non-zero exit status is the sign of malformed XML. It is known just after the output has
  // been read to its end, and any partial output is then discarded.
  if (pclose(pipe) != 0) return std::nullopt;
  if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint's own line end
  return out;
}

TEST(DocbookTree, TextAgreesWithXmllint) {
  // Without this probe a missing xmllint would look like a malformed file, since both make the
  // command fail.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::string dir = std::string(VELTO_SOURCE_DIR) + "/velto-readers/tests/fixtures/docbook/";
  std::size_t well_formed = 0;
  std::size_t malformed = 0;
  for (const char* name : {"article4.xml", "book5.xml", "malformed.xml"}) {
    std::ifstream in(dir + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Element root = parse_document(text, 4);
    std::vector<const Element*> top = root.elements();
    auto expected = xmllint_text(dir + name);
    if (!expected) {
      // The tolerant paths: still a tree.
      ++malformed;
      EXPECT_FALSE(top.empty()) << name;
      continue;
    }
    ++well_formed;
    // Stops the test here when there is no element, because front() below needs one.
    ASSERT_EQ(top.size(), 1u) << name;
    EXPECT_EQ(top.front()->text(), *expected) << name;
  }
  // The counts keep the comparison from passing emptily: if xmllint failed on a good fixture, that
  // file would slip into the malformed branch and its text would never be compared.
  EXPECT_EQ(well_formed, 2u);
  EXPECT_EQ(malformed, 1u);
}

}  // namespace
}  // namespace velto_readers::docbook
