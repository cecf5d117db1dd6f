// The tree builder against html5lib on well-formed pages: every element
// closed explicitly, no tables, no element that the full algorithm moves
// elsewhere.  Without html5lib's implied html, head and body, and with
// adjacent texts merged, both trees are the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "velto-readers/src/html/tree.hpp"
#include "velto-readers/tests/python_oracle.hpp"

namespace velto_readers::html::tree {
namespace {

// Writes random pages within the limits given above. Blocks never go inside a paragraph, heading
// or inline element, since a block there would make the parser close or move elements and the
// trees could differ for reasons not under test.
class PageGenerator {
 public:
  explicit PageGenerator(unsigned seed) : rng_(seed) {}

  std::string page() {
    std::string out = "<div>";
    blocks(out, 0);
    return out + "</div>";
  }

 private:
  // Gives 0 to n - 1, as the bounds of the distribution are inclusive. n must not be 0, which
  // would wrap round to the largest value.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  void text(std::string& out) {
    // Chosen for references, a two-byte letter, a newline and runs of spaces, all of which must
    // reach the tree unchanged apart from decoding.
    static constexpr const char* kTexts[] = {"a", "b c", " d ", "e\nf", "&amp;", "g&lt;h", "\xC3\xA9", "i  j"};
    out += kTexts[pick(std::size(kTexts))];
  }

  void inlines(std::string& out, int depth) {
    std::size_t n = pick(4);
    for (std::size_t i = 0; i < n; ++i) {
      // 0 and 1 give text, 2 a break or a comment, and 3 to 8 a nested element. Past depth 3 only
      // the first three can come up, which ends the recursion.
      std::size_t k = pick(depth > 3 ? 3 : 9);
      if (k == 0 || k == 1) {
        text(out);
      } else if (k == 2) {
        out += pick(2) ? "<br>" : "<!-- note -->";
      } else {
        static constexpr const char* kInline[] = {"b", "i", "em", "span", "code", "sub", "q"};
        std::string name = kInline[pick(std::size(kInline))];
        // One element in three gets attributes, one in double and one in single quotes, so that
        // both forms are read.
        out += "<" + name + (pick(3) == 0 ? " class=\"k\" title='t'" : "") + ">";
        inlines(out, depth + 1);
        out += "</" + name + ">";
      }
    }
  }

  void blocks(std::string& out, int depth) {
    std::size_t n = 1 + pick(3);
    for (std::size_t i = 0; i < n; ++i) {
      // Past depth 3 only paragraphs and headings are left, and these hold inlines alone, so the
      // blocks stop nesting. The default case is 7: loose inlines followed by a rule.
      switch (pick(depth > 3 ? 2 : 8)) {
        case 0: out += "<p>"; inlines(out, depth); out += "</p>"; break;
        case 1: out += "<h2 id=\"h\">"; inlines(out, depth); out += "</h2>"; break;
        case 2: out += "<div>"; blocks(out, depth + 1); out += "</div>"; break;
        case 3: out += "<blockquote>"; blocks(out, depth + 1); out += "</blockquote>"; break;
        case 4: {
          std::string list = pick(2) ? "ul" : "ol";
          out += list == "ul" ? "<ul>" : "<ol start=\"2\">";
          // No items, one or two, so empty lists occur as well.
          for (std::size_t k = pick(3); k > 0; --k) {
            out += "<li>";
            // Only the chosen side runs, so an item holds either inlines or blocks.
            pick(2) ? inlines(out, depth) : blocks(out, depth + 1);
            out += "</li>";
          }
          out += "</" + list + ">";
          break;
        }
        case 5: out += "<dl><dt>"; inlines(out, depth); out += "</dt><dd>"; blocks(out, depth + 1); out += "</dd></dl>"; break;
        case 6: out += "<section>"; blocks(out, depth + 1); out += "</section>"; break;
        default: inlines(out, depth); out += "<hr>"; break;
      }
    }
  }

  std::mt19937 rng_;
};

// Writes a tree in the same form as the Python function below: quoted texts, comments in braces,
// attributes in brackets and children in parentheses. The two must be changed together, or every
// page will differ.
void describe(std::span<const Node> nodes, std::string& out) {
  bool in_text = false;
  for (const Node& n : nodes) {
    if (auto* t = std::get_if<Text>(&n)) {
      if (!in_text) out += out.empty() || out.back() == '(' ? "'" : " '";
      else out.pop_back();
      out.append(t->text).append("'");
      in_text = true;
      continue;
    }
    in_text = false;
    if (!out.empty() && out.back() != '(') out += " ";
    if (auto* c = std::get_if<Comment>(&n)) {
      // The stored comment includes its delimiters, 4 characters in front and 3 behind, while the
      // DOM gives only what is between them. "<!-- note -->" is thus cut to " note ".
      out.append("{").append(c->text.substr(4, c->text.size() - 7)).append("}");
      continue;
    }
    const Element& e = *n.element();
    out += e.name;
    for (const auto& [k, v] : e.attrs) out.append("[").append(k).append("=").append(v).append("]");
    if (!e.children.empty()) {
      out += "(";
      describe(e.children, out);
      out += ")";
    }
  }
}

TEST(HtmlTreeOracle, SameTreeAsHtml5lib) {
  std::vector<std::string> pages;
  // The fixed seed gives the same pages on every run with the same standard library, so a failure
  // can be repeated. Another library may map the numbers differently and give other pages.
  PageGenerator gen(20261215);
  for (int i = 0; i < 300; ++i) pages.push_back(gen.page());
  // Only the children of body are printed, because html5lib adds html, head and body where the
  // page has none. The escape turns newlines into "\n", which keeps each page on one line of
  // output.
  auto expected = testing::run_python_oracle(R"py(
import html5lib
from xml.dom import Node
def d(n):
    parts = []
    for c in n.childNodes:
        if c.nodeType == Node.TEXT_NODE:
            if parts and parts[-1].startswith("'"):
                parts[-1] = parts[-1][:-1] + c.data + "'"
            else:
                parts.append("'" + c.data + "'")
        elif c.nodeType == Node.COMMENT_NODE:
            parts.append('{' + c.data + '}')
        elif c.nodeType == Node.ELEMENT_NODE:
            s = c.tagName + ''.join('[%s=%s]' % (a.name, a.value) for a in c.attributes.values())
            inner = d(c)
            parts.append(s + ('(' + inner + ')' if inner else ''))
    return ' '.join(parts)
for doc in docs:
    tree = html5lib.parse(doc.decode('utf-8'), treebuilder='dom', namespaceHTMLElements=False)
    print(d(tree.getElementsByTagName('body')[0]).encode('unicode_escape').decode('ascii'))
)py", pages);
  if (expected.empty()) GTEST_SKIP() << "python3 with html5lib is not available";
  // Our trees go through the same Python escape, so both sides are compared in one spelling and no
  // second escaper is needed in C++.
  auto escaped = testing::run_python_oracle(
      "for d in docs: print(d.decode('utf-8').encode('unicode_escape').decode('ascii'))\n",
      [&] {
        std::vector<std::string> ours;
        for (const std::string& p : pages) {
          std::string out;
          describe(build_tree(tokenize::tokenize(p)), out);
          ours.push_back(out);
        }
        return ours;
      }());
  // Checked before the loop, which indexes the results by page number.
  ASSERT_EQ(escaped.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(escaped[i], expected[i]) << pages[i];
}

}  // namespace
}  // namespace velto_readers::html::tree
