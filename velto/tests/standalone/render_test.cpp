/*
 * Checks the steps that turn a rendered body into a standalone document: merging metadata, finding
 * the body's place in a template, and filling the template with its partials. Each test sets
 * answers on a TestWriter or fields of WriterOptions, runs one of these steps and compares the
 * result or the error message. Partials are read from scratch directories that the test fills
 * first; the remaining inputs are strings in memory.
 */
#include <gtest/gtest.h>

#include <memory>

#include "velto-core/tests/support/oracle.hpp"
#include "velto/src/standalone.hpp"
#include "velto/tests/support/test_writer.hpp"

namespace velto::standalone {
namespace {

namespace ast = velto_ast::ast;
using velto_test::paras;
using velto_test::TestWriter;

velto_core::WriterOptions with_template(std::string text) {
  velto_core::WriterOptions o;
  o.template_text = std::make_shared<const std::string>(std::move(text));
  return o;
}

ast::Document doc_of(ast::Blocks blocks) {
  ast::Document d;
  d.blocks = std::move(blocks);
  return d;
}

// Each key covers one rule, and the merge writes into the document itself. The title stands in
// both document and options, and the option wins; the date stands in document and defaults, and
// the document keeps its own; the language stands only in the defaults, so it is added.
TEST(MergeMetadata, OptionsOverDocumentOverDefaults) {
  ast::Document doc;
  doc.meta.emplace("title", ast::MetaString{"doc"});
  doc.meta.emplace("date", ast::MetaString{"doc"});
  velto_core::WriterOptions options;
  options.metadata.emplace("title", ast::MetaString{"opt"});
  options.metadata_defaults.emplace("date", ast::MetaString{"default"});
  options.metadata_defaults.emplace("lang", ast::MetaString{"default"});
  merge_metadata(doc, options);
  const ast::Meta expected = {{"date", ast::MetaString{"doc"}},
                              {"lang", ast::MetaString{"default"}},
                              {"title", ast::MetaString{"opt"}}};
  EXPECT_EQ(doc.meta, expected);
}

TEST(BodySlot, FindsThePlainBodyInTheChosenTemplate) {
  struct Case {
    std::optional<std::string> option_template;
    std::optional<std::string> writer_template;
    std::optional<velto_core::BodySlot> expected;
  };
  // The pair is column, then indent. In the second row five characters stand before the variable,
  // though UTF-8 needs six bytes for them, so the column is 5 and the indent 0. Columns start
  // again after a line feed, hence {2, 2} in the third row. Where the option's template has no
  // plain body or does not parse, the writer's usable template is not tried instead.
  const Case cases[] = {
      {"    $body$", std::nullopt, velto_core::BodySlot{4, 4}},
      {"<p>é $body$", "$body$", velto_core::BodySlot{5, 0}},  // counted in characters
      {std::nullopt, "x\n  $body$", velto_core::BodySlot{2, 2}},
      {"$body/uppercase$", "$body$", std::nullopt},
      {"$if(x)$", "$body$", std::nullopt},  // does not parse
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    TestWriter writer;
    writer.tmpl = c.writer_template;
    velto_core::WriterOptions options;
    // Without an option template the text stays unset, which is what lets the writer's template be
    // chosen.
    if (c.option_template) options = with_template(*c.option_template);
    EXPECT_EQ(body_slot(writer, options), c.expected) << c.option_template.value_or("-");
  }
}

TEST(Render, TemplateChoiceAndFinalLineFeeds) {
  struct Case {
    const char* name;
    std::optional<std::string> option_template;
    std::optional<std::string> writer_template;
    std::string body;
    std::string expected;
  };
  // With a template, a run of final line feeds shrinks to one, but none is added where the result
  // has none, as "[b]" shows. A carriage return ends the run, so "b\r\n\n" loses only its last
  // character.
  const Case cases[] = {
      {"no template keeps the body", std::nullopt, std::nullopt, "b\n\n\n", "b\n\n\n"},
      {"writer template", std::nullopt, "<$body$>\n", "b", "<b>\n"},
      {"option template wins", "[$body$]", "<$body$>", "b", "[b]"},
      {"line feeds become one", "$body$", std::nullopt, "b\n\n\n", "b\n"},
      {"carriage return stays", "$body$", std::nullopt, "b\r\n\n", "b\r\n"},
      {"only line feeds", "$body$\n\n", std::nullopt, "", "\n"},
  };
  for (const auto& c : cases) {
    TestWriter writer;
    writer.tmpl = c.writer_template;
    velto_core::WriterOptions options;
    if (c.option_template) options = with_template(*c.option_template);
    auto out = render(writer, {}, c.body, options, "test", TocDeferred{});
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

TEST(Render, WritersOwnStandaloneFormWins) {
  TestWriter writer;
  writer.own_document = "native";
  // This template does not parse, so success also shows that its fault does not surface once the
  // writer supplies a whole document.
  auto out = render(writer, {}, "b", with_template("$if(x)$"), "native", TocDeferred{});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "native");
}

TEST(Render, TemplateFaultsAreTemplateErrors) {
  const TestWriter writer;
  auto parse = render(writer, {}, "b", with_template("$if(x)$"), "test", TocDeferred{});
  ASSERT_FALSE(parse);
  EXPECT_TRUE(parse.error().message().starts_with("template error: ")) << parse.error();
  auto missing = render(writer, {}, "b", with_template("$nowhere()$"), "test", TocDeferred{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "template error: partial `nowhere` could not be found");
  // An error of a metadata rendering comes back as the writer made it.
  ast::Document doc;
  // TestWriter fails on this text. The template never uses the title, yet rendering it still fails
  // the call, and the message carries no "template error: " prefix.
  doc.meta.emplace("title", ast::MetaString{"FAIL"});
  auto meta = render(writer, doc, "b", with_template("$body$"), "test", TocDeferred{});
  ASSERT_FALSE(meta);
  EXPECT_EQ(meta.error().message(), velto_core::Error::container("boom").message());
}

TEST(Render, PartialsComeFromTheTemplateDirThenTheFallback) {
  velto_test::ScratchDir dir;
  velto_test::ScratchDir fallback;
  ASSERT_TRUE(dir.ok() && fallback.ok());
  velto_test::write_file(dir / "header.latex", std::string_view("H"));
  velto_test::write_file(dir / "header.tex", std::string_view("T"));
  velto_test::write_file(dir / ".hidden.latex", std::string_view("D"));
  velto_test::write_file(dir / "sub/part.latex", std::string_view("S"));
  // The byte 0xFF never occurs in UTF-8, so this file cannot be read as text and the fallback's
  // file of the same name has to serve.
  velto_test::write_file(dir / "bad.latex", std::string_view("\xff"));
  velto_test::write_file(fallback / "bad.latex", std::string_view("F"));
  velto_test::write_file(fallback / "only.md", std::string_view("M"));
  const std::string absolute = fallback / "only.md";

  const TestWriter writer;
  // A name without an extension takes the format's, so header() reads header.latex, while
  // header.tex() is read as named. The leading dot of .hidden does not count as an extension. In
  // order the partials give H, T, D, S and F.
  auto options = with_template("$header()$$header.tex()$$.hidden()$$sub/part()$$bad()$|$body$");
  options.template_dir = dir.path().string();
  options.template_dir_fallback = fallback.path().string();
  auto out = render(writer, {}, "b", options, "latex", TocDeferred{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "HTDSF|b");

  // The explicit extension replaces the one from the format: only() now finds only.md although the
  // format is still latex. The second partial is named by its absolute path.
  options.partial_extension = "md";
  options.template_text = std::make_shared<const std::string>("$only()$ $" + absolute + "()$");
  out = render(writer, {}, "b", options, "latex", TocDeferred{});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "M M");

  // Fresh options name no directory, so the header written above is out of reach.
  auto no_dirs = render(writer, {}, "b", with_template("$header()$"), "latex", TocDeferred{});
  ASSERT_FALSE(no_dirs);
  EXPECT_EQ(no_dirs.error().message(), "template error: partial `header` could not be found");
}

}  // namespace
}  // namespace velto::standalone
