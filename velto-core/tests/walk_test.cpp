/*
 * Checks the walk that hands every link and image target of a document to a callback. Small
 * builders make documents whose addresses name their own position, and a recorder turns the visits
 * into one string, so a wrong order shows directly in the comparison. Further tests cover the
 * filters for links or images, changing targets during the walk, and nesting far deeper than
 * recursion could follow.
 */
#include "velto-core/src/walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velto_core::walk {
namespace {

namespace ast = velto_ast::ast;

// Builds a one-item list by moving the item in. A braced initializer list would copy it, since its
// elements are const.
template <class T>
ast::ListOf<T> one(T x) {
  ast::ListOf<T> out;
  out.push_back(std::move(x));
  return out;
}

// As with one item, both are moved in, and a stays before b, which the order tests rely on.
template <class T>
ast::ListOf<T> two(T a, T b) {
  ast::ListOf<T> out;
  out.push_back(std::move(a));
  out.push_back(std::move(b));
  return out;
}

ast::Inlines text(std::string s) { return one<ast::Inline>(ast::Str{std::move(s)}); }

// The default content is the text x, so an expected link built by hand must hold the same text to
// compare equal.
ast::Inline link(std::string url, ast::Inlines content = text("x")) {
  return ast::Link{ast::Attr{}, std::move(content), ast::Target{std::move(url), ""}};
}

// Unlike a link, an image has no content by default, so a bare image adds nothing but its own
// visit.
ast::Inline image(std::string url, ast::Inlines content = {}) {
  return ast::Image{ast::Attr{}, std::move(content), ast::Target{std::move(url), ""}};
}

ast::Block para(ast::Inlines content) { return ast::Para{std::move(content)}; }
ast::Block para(ast::Inline i) { return para(one(std::move(i))); }

// A cell, a row and a table of one-link cells.
ast::Row row(std::string url) {
  ast::Cell cell;
  cell.blocks.push_back(para(link(std::move(url))));
  ast::Row r;
  r.cells.push_back(std::move(cell));
  return r;
}

// Builds a table with a link in every place that can hold one: both captions, the head, two bodies
// with their own head rows, and the foot. Each address names its place.
ast::Block table() {
  ast::Table t;
  t.caption.short_caption = one(link("short"));
  t.caption.blocks.push_back(para(link("caption")));
  t.head.rows.push_back(row("head"));
  // The loop variable is a std::string so that adding a suffix joins text; with the plain
  // literals, + would not compile.
  for (std::string b : {"b1", "b2"}) {
    ast::TableBody body;
    body.head.push_back(row(b + "-head"));
    body.body = two(row(b + "-row1"), row(b + "-row2"));
    t.bodies.push_back(std::move(body));
  }
  t.foot.rows.push_back(row("foot"));
  return ast::TableBlock{std::move(t)};
}

// The second citation has no prefix, so it adds one visit where the first adds two. The cite's own
// inlines come last.
ast::Inline cite() {
  ast::Citation c1{"a", one(link("prefix1")), one(link("suffix1")),
                   ast::CitationMode::NormalCitation, 0, 0};
  ast::Citation c2{"b", {}, one(link("suffix2")), ast::CitationMode::NormalCitation, 0, 0};
  return ast::Cite{two(std::move(c1), std::move(c2)), one(link("own"))};
}

// Every visit as "L:url" or "I:url", in order.
std::string visits(ast::Blocks& blocks) {
  std::string out;
  for_each_target(blocks, [&](ast::Target& t, TargetKind k) {
    // The space goes before every visit but the first, so a document without targets gives an
    // empty string, as the raw html case expects.
    if (!out.empty()) out += ' ';
    out += (k == TargetKind::Link ? "L:" : "I:") + t.url;
  });
  return out;
}

// The document is made by a plain function pointer, which a lambda without captures converts to.
// Each case thus gets a fresh document, and the table itself holds no tree.
struct Case {
  const char* name;
  ast::Blocks (*make)();
  const char* expected;
};

const Case kCases[] = {
    {"link holding an image, then an image",
     [] {
       // The outer link is reported before the image inside it, and that image before the next
       // sibling.
       return one(para(two(link("outer", one(image("inner"))), image("after"))));
     },
     "L:outer I:inner I:after"},
    {"table order",
     [] { return one(table()); },
     "L:short L:caption L:head L:b1-head L:b1-row1 L:b1-row2 L:b2-head L:b2-row1 L:b2-row2 "
     "L:foot"},
    {"note at its place",
     [] {
       // The note holds blocks inside a run of inlines. Its link must come between its neighbours,
       // not be gathered at the end.
       ast::Inlines is;
       is.push_back(link("before"));
       is.push_back(ast::Note{one(para(link("in-note")))});
       is.push_back(link("after"));
       return one(para(std::move(is)));
     },
     "L:before L:in-note L:after"},
    {"citation affixes before the cite's own inlines",
     [] { return one(para(cite())); },
     "L:prefix1 L:suffix1 L:suffix2 L:own"},
    {"nothing in raw html or code",
     [] {
       // These texts look like links and images, but they are plain strings in the tree. The walk
       // reports target nodes and does not parse text.
       ast::Blocks bs;
       bs.push_back(ast::RawBlock{ast::Format{"html"}, "<a href=\"raw\">x</a>"});
       bs.push_back(ast::CodeBlock{ast::Attr{}, "[x](code)"});
       ast::Inlines is;
       is.push_back(ast::RawInline{ast::Format{"html"}, "<img src=\"raw\">"});
       is.push_back(ast::Code{ast::Attr{}, "![x](code)"});
       bs.push_back(para(std::move(is)));
       return bs;
     },
     ""},
    {"blocks of every kind, in order",
     [] {
       ast::Blocks bs;
       bs.push_back(ast::Header{1, ast::Attr{}, one(link("header"))});
       bs.push_back(ast::LineBlock{two(one(link("line1")), one(link("line2")))});
       bs.push_back(ast::BlockQuote{one(para(link("quote")))});
       bs.push_back(ast::OrderedList{ast::ListAttributes{},
                                     two(one(para(link("o1"))), one(para(link("o2"))))});
       // The cast to Block makes the inner list a list of blocks. Without it the type would be
       // deduced as a list of Plain, which is not what a list item holds.
       bs.push_back(ast::BulletList{one(one(ast::Block(ast::Plain{one(link("b1"))})))});
       bs.push_back(ast::DefinitionList{
           one(ast::DefinitionItem{one(link("term")), two(one(para(link("d1"))),
                                                          one(para(link("d2"))))})});
       // The figure uses images where the table uses links, and shows the same order: short
       // caption, full caption, then body.
       ast::Caption cap{one(image("fig-short")), one(para(image("fig-caption")))};
       bs.push_back(ast::Figure{ast::Attr{}, std::move(cap), one(para(image("fig-body")))});
       bs.push_back(ast::Div{ast::Attr{}, one(para(link("div")))});
       return bs;
     },
     "L:header L:line1 L:line2 L:quote L:o1 L:o2 L:b1 L:term L:d1 L:d2 I:fig-short "
     "I:fig-caption I:fig-body L:div"},
    {"inline wrappers",
     [] {
       ast::Inlines is;
       is.push_back(ast::Inline::Emph(one(link("emph"))));
       // Two wrappers in a row check that the walk goes on through a wrapper that holds another
       // one.
       is.push_back(ast::Inline::Strong(one(ast::Inline::Underline(one(link("under"))))));
       is.push_back(ast::Quoted{ast::QuoteType::SingleQuote, one(link("quoted"))});
       is.push_back(ast::Span{ast::Attr{}, one(image("span"))});
       is.push_back(ast::Inline::Superscript(one(link("sup"))));
       is.push_back(ast::Inline::SmallCaps(one(link("sc"))));
       return one(para(std::move(is)));
     },
     "L:emph L:under L:quoted I:span L:sup L:sc"},
};

TEST(TargetWalk, VisitsInDocumentOrder) {
  for (const Case& c : kCases) {
    // The blocks are a named, non-const variable because the callback receives targets it may
    // change.
    ast::Blocks blocks = c.make();
    EXPECT_EQ(visits(blocks), c.expected) << c.name;
  }
}

TEST(TargetWalk, MetadataIsNotVisited) {
  ast::Document doc;
  // The link in the title must not appear, as the walk is given the blocks and not the whole
  // document.
  doc.meta["title"] = ast::MetaInlines{one(link("meta"))};
  doc.blocks.push_back(para(link("body")));
  EXPECT_EQ(visits(doc.blocks), "L:body");
}

TEST(TargetWalk, KindFilters) {
  ast::Blocks links = one(para(two(link("a"), link("b"))));
  ast::Blocks images = one(para(two(image("a"), image("b"))));
  int calls = 0;
  // The filters are crossed on purpose: links are sought among images and images among links, so
  // neither callback may run.
  for_each_link_target(images, [&](ast::Target&) { ++calls; });
  for_each_image_target(links, [&](ast::Target&) { ++calls; });
  EXPECT_EQ(calls, 0);

  ast::Blocks mixed = one(para(two(link("l", one(image("i"))), image("j"))));
  std::string seen;
  // The image i sits inside the link l, so the image filter must still look into links it does not
  // report. The images are gathered first and the link second, which gives ijl, not the document
  // order lij.
  for_each_image_target(mixed, [&](ast::Target& t) { seen += t.url; });
  for_each_link_target(mixed, [&](ast::Target& t) { seen += t.url; });
  EXPECT_EQ(seen, "ijl");
}

// Starts from a list of inlines instead of blocks. The walk must still enter the blocks of a note
// and then return to the inlines after it.
TEST(TargetWalk, VisitInlinesWalksNotes) {
  ast::Inlines is;
  is.push_back(ast::Note{one(para(link("note")))});
  is.push_back(image("img"));
  std::string seen;
  visit_inlines(is, [&](ast::Target& t, TargetKind) { seen += t.url + ";"; });
  EXPECT_EQ(seen, "note;img;");
}

TEST(TargetWalk, RewritesTargetsInPlace) {
  // The link is changed before the walk goes on to the image inside it, so this also shows that
  // changing a target does not disturb the visits that follow. For example, a.html#x becomes
  // ch/a.html#x, and pic.png becomes media/pic.png.
  ast::Blocks blocks = one(para(two(link("a.html#x", one(image("pic.png"))), link("b"))));
  for_each_target(blocks, [](ast::Target& t, TargetKind k) {
    t.url = (k == TargetKind::Image ? "media/" : "ch/") + t.url;
    t.title = "t";
  });
  ast::Blocks expected;
  {
    ast::Inline img = ast::Image{ast::Attr{}, {}, ast::Target{"media/pic.png", "t"}};
    ast::Inline outer = ast::Link{ast::Attr{}, one(std::move(img)), ast::Target{"ch/a.html#x", "t"}};
    ast::Inline b = ast::Link{ast::Attr{}, text("x"), ast::Target{"ch/b", "t"}};
    expected.push_back(para(two(std::move(outer), std::move(b))));
  }
  // Comparing whole trees also shows that nothing but the targets changed.
  EXPECT_EQ(blocks, expected);
}

// A million levels of blocks and of inlines: the walk keeps its own work
// list, so the thread's stack does not limit it.
TEST(TargetWalk, MillionDeepDocument) {
  constexpr int kDeep = 1'000'000;
  ast::Inline in = link("deep-inline");
  // The tree grows from the inside out, and each step moves the previous tree into a new wrapper.
  // Copying it instead would make the work grow with the square of the depth.
  for (int n = 0; n < kDeep; ++n) in = ast::Inline::Emph(one(std::move(in)));
  ast::Block b = para(std::move(in));
  for (int n = 0; n < kDeep; ++n) {
    ast::Blocks content;
    content.push_back(std::move(b));
    b = ast::Block(ast::BlockQuote{std::move(content)});
  }
  ast::Blocks blocks;
  blocks.push_back(std::move(b));
  // The image after the deep quote shows that the walk comes back to the top level once the nested
  // part is done.
  blocks.push_back(para(image("after")));
  EXPECT_EQ(visits(blocks), "L:deep-inline I:after");
}

}  // namespace
}  // namespace velto_core::walk
