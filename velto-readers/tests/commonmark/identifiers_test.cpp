// Heading identifiers, implicit heading references and implicit figures.
#include <gtest/gtest.h>

#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;

std::vector<std::string> heading_ids(const ast::Blocks& blocks);

// Walks the tree in preorder and appends to one shared vector, so the result keeps document order.
// It goes into quotes, divs, list items and the definitions of definition lists. A heading inside
// a block kind with no branch here, such as a figure, would not be collected.
void collect(const ast::Blocks& blocks, std::vector<std::string>& out) {
  for (const ast::Block& b : blocks) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // A heading with no identifier still adds an empty string, so the result has one entry
          // per heading reached and a row can expect "" at a given position.
          if constexpr (std::is_same_v<T, ast::Header>) out.push_back(x.attr->identifier);
          else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>)
            collect(x.content, out);
          else if constexpr (std::is_same_v<T, ast::BulletList> || std::is_same_v<T, ast::OrderedList>)
            for (const auto& item : x.items) collect(item, out);
          else if constexpr (std::is_same_v<T, ast::DefinitionList>)
            for (const auto& item : x.items)
              for (const auto& d : item.definitions) collect(d, out);
        },
        b.variant());
  }
}

std::vector<std::string> heading_ids(const ast::Blocks& blocks) {
  std::vector<std::string> out;
  collect(blocks, out);
  return out;
}

TEST(CommonmarkIdentifiers, Styles) {
  Extensions plain{Extension::AutoIdentifiers, Extension::HeaderAttributes};
  Extensions gfm{Extension::GfmAutoIdentifiers, Extension::HeaderAttributes};
  // Both identifier styles together are needed for the greedy row that still numbers its headings;
  // the row with the gfm style alone expects no identifier in that mode.
  Extensions both{Extension::AutoIdentifiers, Extension::GfmAutoIdentifiers, Extension::HeaderAttributes};
  struct Row {
    std::string_view name;
    std::string_view input;
    Extensions ext;
    bool greedy;
    std::vector<std::string> ids;
  };
  // In the plain style a number is skipped when the identifier is already taken: with intro-1
  // written on the first heading, the next two become intro and then intro-2. The gfm style counts
  // repeats of generated names only, so a written foo and a generated foo may coexist, and a
  // heading with no letters gives "" and then "-1". Two written identifiers are left alone even
  // when they are equal. The nested row shows one count running through quote, list, div and
  // definition.
  const Row rows[] = {
      {"plain clashes", "# Intro\n# Intro\n# Intro", plain, false, {"intro", "intro-1", "intro-2"}},
      {"plain skips a written one", "# A {#intro-1}\n# Intro\n# Intro", plain, false,
       {"intro-1", "intro", "intro-2"}},
      {"plain: no letters", "# 12\n# !!", plain, false, {"section", "section-1"}},
      {"two headings may name the same one", "# A {#x}\n# B {#x}", plain, false, {"x", "x"}},
      {"github: no letters", "# !!\n# ??", gfm, false, {"", "-1"}},
      {"github: written ids are not consulted", "# A {#foo}\n# foo", gfm, false, {"foo", "foo"}},
      {"github, greedy: numbered through the used set", "# !!\n# foo {#foo}\n# foo", both, true,
       {"section", "foo", "foo-1"}},
      {"greedy: github alone makes none", "# Intro", {Extension::GfmAutoIdentifiers}, true, {""}},
      {"greedy: plain", "# Intro\n\n# Intro", {Extension::AutoIdentifiers}, true, {"intro", "intro-1"}},
      {"none: written ids stay", "# A {#x}\n# B", {Extension::HeaderAttributes}, false, {"x", ""}},
      {"nested headings in document order",
       "# Intro\n\n> # Intro\n\n- # Intro\n\n::: d\n# Intro\n:::\n\nTerm\n\n: # Intro",
       Extensions{Extension::AutoIdentifiers, Extension::FencedDivs, Extension::DefinitionLists}, false,
       {"intro", "intro-1", "intro-2", "intro-3", "intro-4"}},
  };
  for (const Row& r : rows) {
    // Comparing whole vectors also catches a missing or an extra heading.
    EXPECT_EQ(heading_ids(read(r.input, r.ext, r.greedy)), r.ids) << r.name;
  }
}

// The attributes and title are empty, so a heading reference must not carry over anything from the
// heading except its identifier in the URL.
ast::Inline link(std::string_view text, std::string url) {
  return ast::Link{ast::Attr{}, ins(text), ast::Target{std::move(url), ""}};
}

TEST(CommonmarkIdentifiers, ImplicitHeaderReferences) {
  Extensions refs{Extension::ImplicitHeaderReferences, Extension::AutoIdentifiers};
  struct Row {
    std::string_view name;
    std::string_view input;
    Extensions ext;
    std::string_view text;
    std::string url;
  };
  // Labels match without regard to case, and of two headings with equal text the first is the
  // target: [intro] goes to #intro, not #intro-1. A link definition takes precedence even when it
  // comes after the reference. With no identifier to point at, the link is still made and its URL
  // is a bare "#".
  const Row rows[] = {
      {"plain style", "# Intro\n\n[Intro]", refs, "Intro", "#intro"},
      {"the second heading of a text keeps the first", "# Intro\n\n# Intro\n\n[intro]", refs,
       "intro", "#intro"},
      {"a written identifier", "# Intro {#top}\n\n[Intro]",
       Extensions{Extension::ImplicitHeaderReferences, Extension::HeaderAttributes}, "Intro", "#top"},
      {"a definition wins", "# Intro\n\n[Intro]\n\n[intro]: /elsewhere", refs, "Intro", "/elsewhere"},
      {"no identifiers", "# Intro\n\n[Intro]", {Extension::ImplicitHeaderReferences}, "Intro", "#"},
  };
  for (const Row& r : rows) {
    ast::Blocks got = read(r.input, r.ext);
    // The last block is read below, so a heading and a paragraph must both exist. A failed
    // assertion leaves the test, and the rows after it do not run.
    ASSERT_GE(got.size(), 2u) << r.name;
    ast::Inlines want;
    want.push_back(link(r.text, r.url));
    // The paragraph is the last block even in the row with a definition, because a definition adds
    // no block of its own.
    EXPECT_EQ(got.back(), ast::Block(ast::Para{want})) << r.name << ": " << show(got);
  }
  // Without the extension the brackets stay text.
  EXPECT_EQ(read("# Intro\n\n[Intro]", {Extension::AutoIdentifiers}).back(), para("[Intro]"));
}

// The target is fixed, so the inputs compared with this must name a.png and give no title.
ast::Inline image(std::string_view alt, ast::Attr attr = {}) {
  return ast::Image{std::move(attr), ins(alt), ast::Target{"a.png", ""}};
}

TEST(CommonmarkIdentifiers, ImplicitFigures) {
  Extensions fig{Extension::ImplicitFigures, Extension::LinkAttributes};
  // The description ends up in two places: as the caption's Plain block and still inside the
  // image. The image itself sits in a Plain block, not a Para, and the short caption is absent.
  auto figure = [](ast::Attr attr, std::string_view alt, ast::Inline img) {
    ast::Blocks caption;
    caption.emplace_back(ast::Plain{ins(alt)});
    ast::Inlines content;
    content.push_back(std::move(img));
    ast::Blocks body;
    body.emplace_back(ast::Plain{std::move(content)});
    return ast::Block(ast::Figure{std::move(attr), ast::Caption{std::nullopt, std::move(caption)},
                                  std::move(body)});
  };
  auto para_of = [](ast::Inlines v) {
    ast::Inlines inl;
    for (auto& i : v) inl.push_back(std::move(i));
    return ast::Block(ast::Para{std::move(inl)});
  };
  // In the second row {#fig .wide} is divided: the figure takes the identifier fig, while the
  // class wide stays on the image. An image without a description has nothing to caption and
  // remains a paragraph.
  expect_cases({
      {"lone image", "![alt](a.png)", {figure({}, "alt", image("alt"))}, fig},
      {"the identifier moves to the figure", "![alt](a.png){#fig .wide}",
       {figure(ast::make_attr("fig"), "alt", image("alt", ast::make_attr({}, {"wide"})))}, fig},
      {"no description", "![](a.png)", {para_of({image("")})}, fig},
      {"extension off", "![alt](a.png)", {para_of({image("alt")})}},
  });
  // Only an image alone in its paragraph becomes a figure; trailing text is enough to keep the
  // Para.
  ast::Blocks more = read("![alt](a.png) text", fig);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Para>(more[0].variant()));
}

TEST(CommonmarkIdentifiers, TaskItemsSplitTheList) {
  // A bullet list is cut wherever task items and ordinary items meet: a and b, then c, then d,
  // which with the ordered list makes four blocks. Upper and lower case x give the same ticked
  // box.
  ast::Blocks got = read("- [x] a\n- [ ] b\n- c\n- [X] d\n\n1. [x] e", {Extension::TaskLists});
  ASSERT_EQ(got.size(), 4u) << show(got);
  EXPECT_EQ(got[0], bullets({{plain("\u2612 a")}, {plain("\u2610 b")}}));
  EXPECT_EQ(got[1], bullets({{plain("c")}}));
  EXPECT_EQ(got[2], bullets({{plain("\u2612 d")}}));
}

}  // namespace
