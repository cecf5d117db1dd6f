#include "velto-readers/src/html/tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto_readers::html::tree {
namespace {

// A tree in a compact form: an element is its name, "+" when closed, "!"
// when void, "?" when end-only, its attributes in brackets and its children
// in parentheses; texts are quoted, comments in braces.
void describe(std::span<const Node> nodes, std::string& out);

void describe(const Element& e, std::string& out) {
      out += e.name;
      if (e.closed) out += "+";
      if (e.void_tag) out += "!";
      if (e.end_only) out += "?";
      if (!e.attrs.empty()) {
        out += "[";
        for (const auto& [k, v] : e.attrs) out.append(k).append("=").append(v).append(";");
        out += "]";
      }
      if (!e.children.empty()) {
        out += "(";
        describe(e.children, out);
        out += ")";
      }
}

void describe(std::span<const Node> nodes, std::string& out) {
  for (const Node& n : nodes) {
    if (!out.empty() && out.back() != '(') out += " ";
    if (auto* t = std::get_if<Text>(&n)) {
      out.append("'").append(t->text).append("'");
    } else if (auto* c = std::get_if<Comment>(&n)) {
      out.append("{").append(c->text).append("}");
    } else {
      describe(*n.element(), out);
    }
  }
}

std::string tree_of(std::string_view html) {
  std::string out;
  describe(build_tree(tokenize::tokenize(html)), out);
  return out;
}

// Built while the page is tokenized, texts without a character reference
// are views of the page and the others decoded copies: the tree is the one
// the token list gives, and stays whole while the page lives.
TEST(HtmlTree, StreamedBuildMatchesTokenList) {
  const char* cases[] = {
      "plain words <b>and bold</b> text",
      "a &amp; b <i>c&lt;d</i> &notit; &#x41;",
      "<a href='u?a=1&amp;b=2' title=\"t &quot;q&quot;\">link</a>",
      "<title>T &amp; U</title><script>if (a<b) x();</script><textarea>&lt;t&gt;</textarea>",
      "<![CDATA[raw & <kept>]]> <!-- note --> tail",
      "text < 3 and </ not a tag",
      "<plaintext>everything &amp; <b>after</b>",
  };
  for (const char* html : cases) {
    std::string streamed;
    std::string page = html;
    {
      Tree tree = build_tree(std::string_view(page));
      describe(tree, streamed);
    }
    std::string listed;
    describe(build_tree(tokenize::tokenize(html)), listed);
    EXPECT_EQ(streamed, listed) << html;
  }
}

TEST(HtmlTree, ImpliedEndTagsAndFlags) {
  struct Case {
    const char* html;
    const char* tree;
  };
  const Case cases[] = {
      {"<p>a<p>b", "p('a') p('b')"},
      {"<p>a<div>b</div>", "p('a') div+('b')"},
      {"<p>a<span>b", "p('a' span('b'))"},
      {"<p>a<li>b", "p('a') li('b')"},
      {"<ul><li>a<li>b</ul>", "ul+(li('a') li('b'))"},
      {"<table><tr><td>a<td>b<tr><td>c</table>", "table+(tr(td('a') td('b')) tr(td('c')))"},
      {"<dl><dt>a<dd>b<dt>c</dl>", "dl+(dt('a') dd('b') dt('c'))"},
      {"<a href=x>a<a>b</a>", "a[href=x;]('a') a+('b')"},
      {"<b><p>x</b>y</p>", "b+(p('x')) 'y' p+?"},
      {"</br>", ""},
      {"</x>", "x+?"},
      {"<br>", "br+!"},
      {"<br/>", "br+"},
      {"<br></br>", "br+!"},
      {"<div/>a", "div+ 'a'"},
      {"<a name=n>", ""},
      {"<a name=n> <!--c--> ", ""},
      {"<a name=n></a>", "a+[name=n;]"},
      {"<a>w", "a('w')"},
      {"<p> <!--c--> </p>", "p+(' ' {<!--c-->} ' ')"},
      {"<script>x", "script+('x')"},
      {"<textarea>x", "textarea+('x')"},
      {"<div><span><b>x</span>y", "div(span+(b('x')) 'y')"},
      {"<body><body>x", "body(body('x'))"},
      {"<html><p>a</html>b", "html+(p('a')) 'b'"},
      {"<li>a<p>b<li>c", "li('a' p('b')) li('c')"},
      // Implied end tags as browsers place them.
      {"<h1>Hello<h2>World", "h1('Hello') h2('World')"},
      {"<h1>a</h2>b", "h1('a') 'b'"},
      {"<h1><b>a</h1>b", "h1+(b('a')) 'b'"},
      {"<p>foo<center>bar", "p('foo') center('bar')"},
      {"<p><b>x<div>y", "p(b('x')) div('y')"},
      {"<table><tr><td><p>a</td></tr></table>", "table+(tr+(td+(p('a'))))"},
      {"<p><button><p>a</button>b", "p(button+(p('a')) 'b')"},
      {"<li>a<div><li>b", "li('a' div) li('b')"},
      {"<li>a<ul><li>b</ul>c", "li('a' ul+(li('b')) 'c')"},
      {"<dd>a<dt>b<dd>c", "dd('a') dt('b') dd('c')"},
      {"<dt>a<dl><dd>b</dl>", "dt('a' dl+(dd('b')))"},
      {"<p>X</p></body>", "p+('X')"},
      {"<p>X</html></head>", "p('X')"},
      {"<xmp>a<b>c</xmp>d", "xmp+('a<b>c') 'd'"},
      {"<plaintext>a</plaintext><b>", "plaintext('a</plaintext><b>')"},
      {"<script><!--<script></script>x--></script>y", "script+('<!--<script></script>x-->') 'y'"},
      {"<script><!--x</script>y", "script+('<!--x') 'y'"},
  };
  for (const Case& c : cases) EXPECT_EQ(tree_of(c.html), c.tree) << c.html;
}

TEST(HtmlTree, Locate) {
  struct Case {
    const char* html;
    const char* head;
    const char* body;
  };
  const Case cases[] = {
      {"<!--c--><html><head><title>t</title></head><body><p>x</body></html>", "head+(title+('t'))",
       "p('x')"},
      {"a<html><head><title>t</title></head><head>h<meta></head><body>b</body></html>",
       "head+(title+('t'))", "'a' 'h' 'b'"},
      {"a<head><title>t</title></head><p>b", "head+(title+('t'))", "'a' p('b')"},
      {"<html><html><body>x</body></html></html>", "", "'x'"},
      {"<html>a</html><html>b</html>", "", "'a' 'b'"},
      {"", "", ""},
      {"<html><head></head>x<body>y</body>z</html>", "head+", "'y' 'z'"},
      // What follows the body or the page still belongs to the body; later
      // heads and comments there do not.
      {"<html><body>a</body></html><!--c--><head><title>t</title></head><body>b</body>c", "", "'a' 'b' 'c'"},
  };
  for (const Case& c : cases) {
    auto top = build_tree(tokenize::tokenize(c.html));
    Located at = locate(top);
    std::string head, body;
    if (at.head) describe(*at.head, head);
    for (const Node* n : at.body) describe(std::span<const Node>(n, 1), body);
    EXPECT_EQ(head, c.head) << c.html;
    EXPECT_EQ(body, c.body) << c.html;
  }
}

TEST(HtmlTree, QueriesAndSerialisation) {
  EXPECT_EQ(style_property("color: red; TEXT-ALIGN : Center;", "text-align"), "Center");
  EXPECT_EQ(style_property("color: red; TEXT-ALIGN : Center;", "width"), std::nullopt);
  EXPECT_EQ(style_property("a:b!important", "a"), "b!important");
  EXPECT_EQ(style_property("nocolon; x : y ", "x"), "y");

  auto top = build_tree(tokenize::tokenize("<a href=x>y<b>z</b><!--c--></a>"));
  const Element& a = *top[0].element();
  EXPECT_EQ(serialize_element(a), "<a href=\"x\">yz</a>");
  EXPECT_EQ(attr_value(a, "href"), "x");
  EXPECT_EQ(attr_value(a, "HREF"), std::nullopt);
  EXPECT_EQ(a.inner_text(), "yz");
  ASSERT_EQ(a.element_children().size(), 1u);
  EXPECT_EQ(a.element_children()[0]->element_name(), "b");

  // A quote in a single-quoted value is escaped, so the markup stays one tag.
  auto style = build_tree(tokenize::tokenize("<style title='a\"b<&>'>p{}</style>"));
  EXPECT_EQ(serialize_element(*style[0].element()),
            "<style title=\"a&quot;b&lt;&amp;&gt;\">p{}</style>");
  auto br = build_tree(tokenize::tokenize("<br>"));
  EXPECT_EQ(serialize_element(*br[0].element()), "<br></br>");
}

// Elements nest at most kMaxDepth deep; deeper start tags open nothing and
// their end tags are dropped with them, so the text stays and the shallow
// structure around it is kept.
TEST(HtmlTree, DepthBound) {
  std::string html;
  const std::size_t n = 100000;
  for (std::size_t i = 0; i < n; ++i) html += "<div>";
  html += "x";
  for (std::size_t i = 0; i < n; ++i) html += "</div>";
  html += "<p>after</p>";
  auto top = build_tree(tokenize::tokenize(html));
  ASSERT_EQ(top.size(), 2u);
  std::size_t depth = 0;
  const Node* at = &top[0];
  while (const Element* e = at->element()) {
    ++depth;
    EXPECT_TRUE(e->closed);
    ASSERT_EQ(e->children.size(), 1u);
    at = &e->children[0];
  }
  EXPECT_EQ(depth, kMaxDepth);
  EXPECT_EQ(std::get<Text>(*at).text, "x");
  EXPECT_EQ(top[1].element()->name, "p");
}

}  // namespace
}  // namespace velto_readers::html::tree
