/*
 * Checks the variables that build_context hands to a template, using a configurable TestWriter in
 * place of a real one. Each test sets the writer's switches, a document and options, builds the
 * context through context_of and looks single variables up with get. The values come from the
 * document's metadata, the body, the table of contents and the options. Where names collide, the
 * body argument beats metadata, and the options' variables beat both.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/highlight.hpp"
#include "velto/src/standalone.hpp"
#include "velto/tests/support/test_writer.hpp"

namespace velto::standalone {
namespace {

namespace ast = velto_ast::ast;
using velto_core::MetaVarStyle;
using velto_core::tmpl::Template;
using velto_core::tmpl::Value;
using velto_core::tmpl::ValueList;
using velto_core::tmpl::ValueMap;
using velto_test::paras;
using velto_test::TestWriter;
using velto_test::words;

// The defaults suit tests that care about neither the table of contents nor the template. A failed
// build is recorded as a test failure and yields an empty map, so later lookups find nothing
// instead of reading a missing result. EXPECT is used because ASSERT can't return from a function
// that has a result.
ValueMap context_of(const TestWriter& writer, const ast::Document& doc, std::string body,
                    const velto_core::WriterOptions& options, const TocSource& toc = TocDeferred{},
                    std::string_view tmpl = "$body$") {
  auto parsed = Template::parse(tmpl);
  EXPECT_TRUE(parsed);
  auto context = build_context(doc, writer, std::move(body), options, toc, *parsed);
  EXPECT_TRUE(context) << context.error();
  if (!context) return {};
  return std::get<ValueMap>(*context);
}

// Keeps a variable that is not set (nullopt) apart from one set to an empty string, a difference
// many checks below depend on.
std::optional<Value> get(const ValueMap& context, std::string_view name) {
  auto it = context.find(name);
  if (it == context.end()) return std::nullopt;
  return it->second;
}

// "two" has two paragraphs to show the separators, "s" holds quotes that JSON must escape, and
// "body" collides on purpose with the variable for the rendered body.
ast::Document doc_with_meta() {
  ast::Document doc;
  doc.meta.emplace("two", ast::MetaBlocks{paras({"p", "q"})});
  doc.meta.emplace("s", ast::MetaString{"x \"y\""});
  doc.meta.emplace("body", ast::MetaString{"meta body"});
  return doc;
}

// A writer that answers yes to `newline` gets "\n\n" after block metadata and after the body, but
// a single "\n" inside meta-json. An inline-only writer can't hold two paragraphs, so its variable
// is empty while meta-json still has the text "p\n\nq".
TEST(BuildContext, MetadataAndMetaJsonFollowTheWritersNewlineAnswer) {
  struct Case {
    const char* name;
    bool newline;
    bool as_inlines;
    Value two;
    std::string json;
    Value body;
  };
  const Case cases[] = {
      {"plain writer", false, false, "p\n\nq", R"({"body":"meta body","s":"x \"y\"","two":"p\n\nq"})",
       "B"},
      {"newline writer", true, false, "p\n\nq\n\n",
       R"({"body":"meta body","s":"x \"y\"","two":"p\n\nq\n"})", "B\n\n"},
      {"inline-only writer", false, true, "", R"({"body":"meta body","s":"x \"y\"","two":"p\n\nq"})",
       "B"},
  };
  for (const auto& c : cases) {
    TestWriter writer;
    writer.newline = c.newline;
    writer.as_inlines = c.as_inlines;
    const auto context = context_of(writer, doc_with_meta(), "B", {});
    EXPECT_EQ(get(context, "two"), c.two) << c.name;
    EXPECT_EQ(get(context, "meta-json"), Value(c.json)) << c.name;
    EXPECT_EQ(get(context, "body"), c.body) << c.name;
    EXPECT_EQ(get(context, "s"), Value("x \"y\"")) << c.name;
  }
  // An empty body stays empty even for a newline writer, and a document without metadata still
  // gets meta-json as an empty object.
  TestWriter newline;
  newline.newline = true;
  const auto empty = context_of(newline, {}, "", {});
  EXPECT_EQ(get(empty, "meta-json"), Value("{}"));
  EXPECT_EQ(get(empty, "body"), Value(""));
}

// For the text "@slot" the writer reports where it is rendered. In this template $title$ stands at
// column 2 on a line indented by 2, giving @2/2, and $pagetitle$ follows "ab " on a line without
// indent, giving @3/0. A field that the template doesn't mention is rendered at @0/0.
TEST(BuildContext, ValuesAreRenderedAtTheirOwnSlot) {
  ast::Document doc;
  doc.meta.emplace("title", ast::MetaString{"@slot"});
  doc.meta.emplace("other", ast::MetaString{"@slot"});
  TestWriter writer;
  writer.style = MetaVarStyle::Html;
  const auto context = context_of(writer, doc, "", {}, TocDeferred{}, "  $title$\nab $pagetitle$");
  EXPECT_EQ(get(context, "title"), Value("@2/2"));
  EXPECT_EQ(get(context, "other"), Value("@0/0"));
  EXPECT_EQ(get(context, "pagetitle"), Value("@3/0"));
}

// The title keeps its emphasis as *T*, while the values meant for the page's head are plain text.
// Authors stay a list with one entry per author.
TEST(BuildContext, HtmlStyleVariables) {
  ast::Inlines title;
  title.push_back(ast::Emph{words("T")});
  ast::MetaList authors;
  authors.items.push_back(ast::MetaString{"Ann"});
  authors.items.push_back(ast::MetaInlines{title});
  ast::Document doc;
  doc.meta.emplace("title", ast::MetaInlines{title});
  doc.meta.emplace("date", ast::MetaString{"today"});
  doc.meta.emplace("author", ast::MetaValue(authors));
  TestWriter writer;
  writer.style = MetaVarStyle::Html;

  const auto full = context_of(writer, doc, "", {});
  EXPECT_EQ(get(full, "title"), Value("*T*"));
  EXPECT_EQ(get(full, "pagetitle"), Value("T"));
  EXPECT_EQ(get(full, "date-meta"), Value("today"));
  EXPECT_EQ(get(full, "author-meta"), Value(ValueList{"Ann", "T"}));

  // Without metadata the page title and date are not set at all, but author-meta is still set, as
  // an empty list.
  const auto bare = context_of(writer, {}, "", {});
  EXPECT_EQ(get(bare, "pagetitle"), std::nullopt);
  EXPECT_EQ(get(bare, "date-meta"), std::nullopt);
  EXPECT_EQ(get(bare, "author-meta"), Value(ValueList{}));

  // The fallback title comes into play for a document without a title of its own.
  velto_core::WriterOptions fallback;
  fallback.pagetitle_fallback = "F";
  EXPECT_EQ(get(context_of(writer, {}, "", fallback), "pagetitle"), Value("F"));
}

// LaTeX style joins the authors into one string with "; " and sets title-meta to an empty string
// even when there is no title. The default style sets none of these variables.
TEST(BuildContext, LatexAndGenericStyleVariables) {
  ast::MetaList authors;
  authors.items.push_back(ast::MetaString{"Ann"});
  authors.items.push_back(ast::MetaString{"Bo"});
  ast::Document doc;
  doc.meta.emplace("author", ast::MetaValue(authors));
  TestWriter writer;
  writer.style = MetaVarStyle::Latex;
  const auto latex = context_of(writer, doc, "", {});
  EXPECT_EQ(get(latex, "title-meta"), Value(""));
  EXPECT_EQ(get(latex, "author-meta"), Value("Ann; Bo"));

  const auto generic = context_of(TestWriter{}, doc, "", {});
  for (const char* name : {"title-meta", "author-meta", "pagetitle"}) {
    EXPECT_EQ(get(generic, name), std::nullopt) << name;
  }
}

// The second header has no id, so its entry in a table of contents can't be a link.
ast::Blocks headed() {
  ast::Blocks blocks;
  blocks.push_back(ast::Header{1, ast::make_attr("a"), words("A")});
  blocks.push_back(ast::Header{2, ast::make_attr(), words("B")});
  return blocks;
}

TEST(BuildContext, TableOfContents) {
  ast::Document doc;
  doc.blocks = headed();
  // This field shares its name with the variable, which shows when the metadata is overridden and
  // when it shows through.
  doc.meta.emplace("toc", ast::MetaString{"meta toc"});
  velto_core::WriterOptions toc;
  toc.toc = true;

  // A writer that leaves the table to its template gets a plain true instead of a rendered list,
  // together with the default depth, 3, as a string.
  TestWriter in_template;
  in_template.builds_toc = true;
  auto context = context_of(in_template, doc, "", toc);
  EXPECT_EQ(get(context, "toc"), Value(true));
  EXPECT_EQ(get(context, "toc-depth"), Value("3"));

  TestWriter writer;
  // A links to its id, while B, one level deeper, sits in a nested list as bare text.
  EXPECT_EQ(get(context_of(writer, doc, "", toc), "toc"), Value("- [A](#a)\n- - B"));
  // With a depth of 1 the level-two header drops out of the table, and the remaining entry carries
  // its section number.
  auto numbered = toc;
  numbered.number_sections = true;
  numbered.toc_depth = 1;
  context = context_of(writer, doc, "", numbered);
  EXPECT_EQ(get(context, "toc"), Value("- [<toc-section-number:1> A](#a)"));
  EXPECT_EQ(get(context, "toc-depth"), Value("1"));

  // A table built ahead is used as it is; one found empty leaves "toc" to
  // the metadata.
  ast::BulletList ahead;
  ahead.items.push_back(paras({"given"}));
  context = context_of(writer, doc, "", toc, TocPrebuilt{ast::Block(ahead)});
  EXPECT_EQ(get(context, "toc"), Value("- given"));
  // Even when the table is found empty, the depth is still set, since the option itself is on.
  context = context_of(writer, doc, "", toc, TocPrebuilt{std::nullopt});
  EXPECT_EQ(get(context, "toc"), Value("meta toc"));
  EXPECT_EQ(get(context, "toc-depth"), Value("3"));

  // Without the option nothing about the table is set.
  context = context_of(in_template, doc, "", {});
  EXPECT_EQ(get(context, "toc"), Value("meta toc"));
  EXPECT_EQ(get(context, "toc-depth"), std::nullopt);
}

// Highlighting definitions are added only when the rendered body shows that it needs them: the
// macros for a body with \VERB, the CSS for one with a sourceCode class. The same options with a
// body lacking these marks leave the variable unset.
TEST(BuildContext, NumberingMathAndHighlighting) {
  TestWriter latex;
  latex.style = MetaVarStyle::Latex;
  latex.numbers_in_template = true;
  velto_core::WriterOptions options;
  options.number_sections = true;
  options.math = velto_core::MathMethod::katex("k.js");
  options.highlight.theme = velto_highlight::style::Theme{};
  options.highlight.idiomatic = true;
  auto context = context_of(latex, {}, "x\\VERB", options);
  EXPECT_EQ(get(context, "numbersections"), Value(true));
  EXPECT_EQ(get(context, "katex"), Value(true));
  EXPECT_EQ(get(context, "katexurl"), Value("k.js"));
  EXPECT_EQ(get(context, "mathjax"), std::nullopt);
  EXPECT_EQ(get(context, "listings"), Value(true));
  EXPECT_EQ(get(context, "highlighting-macros"),
            Value(velto_writers::highlight::theme_latex_macros(velto_highlight::style::Theme{})));
  EXPECT_EQ(get(context_of(latex, {}, "plain", options), "highlighting-macros"), std::nullopt);

  // number_sections is still on here, but this writer doesn't number in its template, so
  // numbersections stays unset. The listings variable likewise stays unset, although `idiomatic`
  // is still on.
  TestWriter html;
  html.style = MetaVarStyle::Html;
  // An empty address makes MathJax use the default address on a public CDN, which the check below
  // spells out.
  options.math = velto_core::MathMethod::mathjax("");
  context = context_of(html, {}, R"(<div class="sourceCode">)", options);
  EXPECT_EQ(get(context, "numbersections"), std::nullopt);
  EXPECT_EQ(get(context, "mathjax"), Value(true));
  EXPECT_EQ(get(context, "mathjaxurl"), Value("https://cdn.jsdelivr.net/npm/mathjax@3/es5/tex-chtml-full.js"));
  EXPECT_EQ(get(context, "listings"), std::nullopt);
  EXPECT_EQ(get(context, "highlighting-css"),
            Value(velto_writers::highlight::theme_css(velto_highlight::style::Theme{})));
  EXPECT_EQ(get(context_of(html, {}, "<pre>", options), "highlighting-css"), std::nullopt);
}

// A name given once becomes a string and a repeated one a list in the order given, so "three"
// yields 1, 2, 3 even though another variable stands between its entries. The options' values for
// "body" and "s" replace the rendered body and the metadata.
TEST(BuildContext, TitleBlockAndVariablesWinOverEverything) {
  TestWriter writer;
  writer.title = "TB";
  velto_core::WriterOptions options;
  options.variables = {{"body", "v"}, {"three", "1"}, {"s", "var"}, {"three", "2"}, {"three", "3"}};
  const auto context = context_of(writer, doc_with_meta(), "B", options);
  EXPECT_EQ(get(context, "titleblock"), Value("TB"));
  EXPECT_EQ(get(context, "body"), Value("v"));
  EXPECT_EQ(get(context, "s"), Value("var"));
  EXPECT_EQ(get(context, "three"), Value(ValueList{"1", "2", "3"}));
  EXPECT_EQ(get(context_of(TestWriter{}, {}, "", {}), "titleblock"), std::nullopt);
}

TEST(BuildContext, ColorLinks) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Vars vars;
    std::optional<Value> expected;
  };
  // A link color that isn't empty switches colorlinks to true, and an empty color counts as not
  // given. A colorlinks value that isn't empty is kept as written. An empty one gives way to true
  // when a color is set, and stays an empty string otherwise.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"urlcolor", "red"}}, Value(true)},
      {{{"linkcolor", ""}}, std::nullopt},
      {{{"colorlinks", "yes"}, {"toccolor", "red"}}, Value("yes")},
      {{{"colorlinks", ""}, {"citecolor", "red"}}, Value(true)},
      {{{"colorlinks", ""}}, Value("")},
  };
  for (const auto& c : cases) {
    velto_core::WriterOptions options;
    options.variables = c.vars;
    EXPECT_EQ(get(context_of(TestWriter{}, {}, "", options), "colorlinks"), c.expected)
        << c.vars.size();
  }
}

// The writer fails with "boom" on the text FAIL, and build_context must pass that error on instead
// of returning a partial context.
TEST(BuildContext, RenderingErrorsEndTheBuild) {
  ast::Document doc;
  doc.meta.emplace("author", ast::MetaString{"FAIL"});
  TestWriter writer;
  writer.style = MetaVarStyle::Html;
  auto parsed = Template::parse("$body$");
  ASSERT_TRUE(parsed);
  // The author field itself fails first; as an author it would fail too.
  auto context = build_context(doc, writer, "", {}, TocDeferred{}, *parsed);
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message(), velto_core::Error::container("boom").message());

  // Here the failing text sits in a header, so the error arises while the table of contents is
  // rendered, not the metadata.
  ast::Document toc_doc;
  toc_doc.blocks.push_back(ast::Header{1, ast::make_attr(), words("FAIL")});
  velto_core::WriterOptions options;
  options.toc = true;
  EXPECT_FALSE(build_context(toc_doc, TestWriter{}, "", options, TocDeferred{}, *parsed));
}

}  // namespace
}  // namespace velto::standalone
