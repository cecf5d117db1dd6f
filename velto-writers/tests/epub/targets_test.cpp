/*
 * Checks how link and image targets in a document tree are settled for an EPUB: encoded,
 * repointed, or given up for a plain span. The string functions come first: encode_uri escapes
 * what a URI may not hold, and is_uri_reference judges the result. settle then rewrites the tree
 * in place; an optional predicate says which files the book has, and an optional callback may
 * repoint a target before it is encoded and looked up. The larger tests build a tree, settle it
 * and compare it with an expected one.
 */
#include "velto-writers/src/epub/targets.hpp"

#include <gtest/gtest.h>

#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub::targets {
namespace {

namespace ast = velto_ast::ast;
using html::testing::blocks;
using html::testing::inlines;
using html::testing::words;

// Valid escapes stay while a stray percent sign is escaped, so "%20 %zz %4" gives
// "%20%20%25zz%20%254". The first "#" starts the fragment, so the second one in "a#b#c" becomes
// "%23". Brackets survive around an IP literal host, which is why "[::1]" stays and "[x]" in the
// path does not.
TEST(EpubTargets, EncodeUri) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"http://example.com/a?b=c#d", "http://example.com/a?b=c#d"},
      {"foo\\bar", "foo%5Cbar"},
      {"/url \"title\"", "/url%20%22title%22"},
      {"<a>{b}|c^d`e", "%3Ca%3E%7Bb%7D%7Cc%5Ed%60e"},
      {"\xC3\xBC\x01\x7F", "%C3%BC%01%7F"},
      {"%20 %zz %4", "%20%20%25zz%20%254"},
      {"a#b#c", "a#b%23c"},
      {"http://[::1]:80/[x]", "http://[::1]:80/%5Bx%5D"},
      {"http://exa[mple].com", "http://exa%5Bmple%5D.com"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_uri(c.in), c.out) << c.in;
    EXPECT_TRUE(is_uri_reference(encode_uri(c.in)) || c.in.empty()) << c.in;
  }
}

// A colon in the first path segment needs a valid scheme before it: "1a:b" fails because a scheme
// starts with a letter, ":a" because there is none. A port must be digits, and brackets must
// enclose the whole host, so "u[s]@h" fails.
TEST(EpubTargets, UriReferences) {
  struct Case {
    std::string_view url;
    bool ok;
  };
  const Case cases[] = {
      {"", true},           {"#", true},          {"a:b", true},
      {"mailto:x@y", true}, {"../x.png", true},   {"//h/p", true},
      {"foo):", false},     {":a", false},        {"1a:b", false},
      {"a b", false},       {"%zz", false},       {"a#b#c", false},
      {"http://h:p/", false}, {"http://h:8080/", true}, {"http://[::1/", false},
      {"x/[y]", false},     {"http://u[s]@h/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_uri_reference(c.url), c.ok) << c.url;
}

ast::Inline link(std::string url, std::string id = {}) {
  return ast::Link{ast::Attr{std::move(id), {}, {}}, words("t"), ast::Target{std::move(url), ""}};
}

ast::Inline image(std::string url) {
  return ast::Image{ast::Attr{}, words("alt"), ast::Target{std::move(url), ""}};
}

TEST(EpubTargets, SettleEncodesAndUnlinks) {
  // Without a predicate file names go unchecked, so "ch001.xhtml#x" stays, but "#gone" is unlinked
  // because nothing here has that id. "foo):" is no valid reference even once encoded; the span
  // that replaces it keeps the link's id and text.
  ast::Blocks doc = blocks(ast::Para{inlines(
      link("a b"), link("foo):", "keep-id"), link("#gone"), link("#"), link("ch001.xhtml#x"),
      image(""), image("p q.png"), image("::"))});
  settle(doc);
  ast::Blocks expected = blocks(ast::Para{inlines(
      link("a%20b"), ast::Span{ast::Attr{"keep-id", {}, {}}, words("t")},
      ast::Span{ast::Attr{}, words("t")}, link("#"), link("ch001.xhtml#x"),
      ast::Span{ast::Attr{}, words("alt")}, image("p%20q.png"),
      ast::Span{ast::Attr{}, words("alt")})});
  EXPECT_EQ(doc, expected);
}

// With the book's files known: relative targets it lacks lose their link,
// images from the network become links, except inside a link.
TEST(EpubTargets, SettleAgainstTheBooksFiles) {
  // The width belongs to the image alone: the link expected in its place keeps the id "i" and the
  // class "c" but not the width.
  auto sized = [](std::string url) {
    return ast::Image{ast::Attr{"i", {"c"}, {{"width", "10"}}}, words("alt"), ast::Target{std::move(url), ""}};
  };
  ast::Inlines in_link;
  in_link.push_back(image("https://h/b.svg"));
  ast::Blocks doc = blocks(ast::Para{inlines(
      link("ch002.xhtml#x"), link("README.md"), link("docs/a.md?x#y"), link("https://h/"), link("C:x"),
      image("../media/file0.png"), image("logo.png"), sized("https://h/b.svg"),
      ast::Image{ast::Attr{}, {}, ast::Target{"//h/c.png", ""}}, image("data:image/png;base64,AA"),
      ast::Link{ast::Attr{}, std::move(in_link), ast::Target{"https://h/ci", ""}})});
  // The predicate knows bare file names, so the fragment has to be cut off before it is asked:
  // "ch002.xhtml#x" is looked up as "ch002.xhtml".
  settle(doc, [](std::string_view url) { return url == "ch002.xhtml" || url == "../media/file0.png"; });
  // Links do not nest, so a network image already inside a link falls back to a span of its
  // description.
  ast::Inlines still_in_link;
  still_in_link.push_back(ast::Span{ast::Attr{}, words("alt")});
  ast::Blocks expected = blocks(ast::Para{inlines(
      link("ch002.xhtml#x"), ast::Span{ast::Attr{}, words("t")}, ast::Span{ast::Attr{}, words("t")},
      link("https://h/"), ast::Span{ast::Attr{}, words("t")}, image("../media/file0.png"),
      ast::Span{ast::Attr{}, words("alt")},
      ast::Link{ast::Attr{"i", {"c"}, {}}, words("alt"), ast::Target{"https://h/b.svg", ""}},
      ast::Link{ast::Attr{}, words("//h/c.png"), ast::Target{"//h/c.png", ""}},
      image("data:image/png;base64,AA"),
      ast::Link{ast::Attr{}, std::move(still_in_link), ast::Target{"https://h/ci", ""}})});
  EXPECT_EQ(doc, expected);
}

// A target is judged once encoded, wherever it stands: inside a link, in
// the description of an image that becomes a link or a span, and after
// `on_link` has repointed it.
TEST(EpubTargets, SettleJudgesEncodedTargetsAtEveryPlace) {
  auto one = [](ast::Inline i) { return inlines(std::move(i)); };
  auto link_of = [](ast::Inlines content, std::string url) {
    return ast::Inline(ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(url), ""}});
  };
  auto image_of = [](ast::Inlines content, std::string url) {
    return ast::Inline(ast::Image{ast::Attr{}, std::move(content), ast::Target{std::move(url), ""}});
  };
  const struct {
    const char* name;
    ast::Inline input;
    ast::Inline expected;
  } rows[] = {
      {"held image inside a link", link_of(one(image("../media/file 0.png")), "https://h/"),
       link_of(one(image("../media/file%200.png")), "https://h/")},
      {"remote image inside a link", link_of(one(image("https://h/a b.svg")), "https://h/"),
       link_of(one(ast::Span{ast::Attr{}, words("alt")}), "https://h/")},
      {"link in a remote image's description", image_of(one(link("https://h/a b")), "https://h/i.png"),
       link_of(one(link("https://h/a%20b")), "https://h/i.png")},
      {"link in a missing image's description", image_of(one(link("#x")), "nowhere.png"),
       ast::Span{ast::Attr{}, one(link("ch002.xhtml#x"))}},
      {"repointed, then encoded", link("#x y"), link("ch002.xhtml#x%20y")},
  };
  for (const auto& row : rows) {
    ast::Blocks doc = blocks(ast::Para{one(row.input)});
    std::vector<std::string> seen;
    settle(
        doc, [](std::string_view url) { return url == "ch002.xhtml" || url == "../media/file%200.png"; },
        [&](ast::Target& t) {
          // The callback sees targets before encoding, hence the check below that none holds a
          // "%". For the last row "#x y" becomes "ch002.xhtml#x y" here, then "ch002.xhtml#x%20y",
          // and is found as "ch002.xhtml".
          seen.push_back(t.url);
          if (t.url.starts_with("#x")) t.url = "ch002.xhtml" + t.url;
        });
    EXPECT_EQ(doc, blocks(ast::Para{one(row.expected)})) << row.name;
    for (const std::string& url : seen) EXPECT_EQ(url.find('%'), std::string::npos) << row.name;
  }
}

TEST(EpubTargets, SettleInsideNotesCaptionsAndDeepNesting) {
  // One dead link under a million nested emphases, built from the inside out. A walk that recursed
  // once per level would exhaust the stack, and destroying the tree at the end of the test meets
  // the same depth.
  ast::Inline deep = link("#gone");
  for (int i = 0; i < 1'000'000; ++i) {
    ast::Inlines content;
    content.push_back(std::move(deep));
    deep = ast::Inline::Emph(std::move(content));
  }
  ast::Inlines top;
  top.push_back(std::move(deep));
  top.push_back(ast::Note{blocks(ast::Para{inlines(link("n o"))})});
  ast::Blocks doc = blocks(ast::Para{std::move(top)});
  settle(doc);

  const auto& para = std::get<ast::Para>(doc[0]);
  // Goes down with a loop, so the check itself needs no stack per level.
  const ast::Inline* node = &para.content[0];
  while (const auto* emph = std::get_if<ast::Emph>(node)) node = &emph->content[0];
  EXPECT_TRUE(std::holds_alternative<ast::Span>(*node));
  // The encoded target shows that the walk also enters the blocks held by a note.
  const auto& note = std::get<ast::Note>(para.content[1]);
  EXPECT_EQ(std::get<ast::Link>(std::get<ast::Para>(note.content[0]).content[0]).target()->url,
            "n%20o");
}

}  // namespace
}  // namespace velto_writers::epub::targets
