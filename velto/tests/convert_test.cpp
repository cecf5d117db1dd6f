#include "velto/src/convert.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "velto/tests/support/test_writer.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;
using velto_test::TestWriter;
using velto_test::words;

ast::Document sections_doc() {
  ast::Document doc;
  doc.blocks.push_back(ast::Header{1, ast::make_attr("a"), words("A")});
  doc.blocks.push_back(ast::Header{2, ast::make_attr("b"), words("B")});
  doc.blocks.push_back(ast::Para{words("@slot")});
  return doc;
}

std::shared_ptr<const std::string> text(std::string t) {
  return std::make_shared<const std::string>(std::move(t));
}

TEST(RenderText, StandaloneRequestsAndTheBodySlot) {
  struct Case {
    const char* name;
    bool standalone;
    std::shared_ptr<const std::string> option_template;
    std::optional<std::string> writer_template;
    std::string expected;
  };
  const Case cases[] = {
      {"not standalone: the body as written", false, nullptr, "[$body$]", "# A\n## B\n@slot\n\n"},
      {"a template text alone asks for standalone", false, text("  $body$"), std::nullopt,
       "  # A\n  ## B\n  @2/2\n"},
      {"standalone flag with the default template", true, nullptr, "> $body$", "> # A\n## B\n@2/0\n"},
      {"standalone without any template", true, nullptr, std::nullopt, "# A\n## B\n@slot\n\n"},
  };
  for (const auto& c : cases) {
    TestWriter writer;
    writer.tmpl = c.writer_template;
    velto_core::WriterOptions options;
    options.standalone = c.standalone;
    options.template_text = c.option_template;
    // The body's last paragraph prints the slot it was written for.
    ast::Document doc = sections_doc();
    auto out = render_text(writer, doc, options, "test");
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

TEST(RenderText, NumbersInTheDocumentAfterTakingTheTableOfContents) {
  struct Case {
    const char* name;
    bool numbers_in_document;
    bool standalone;
    std::string expected;
  };
  const Case cases[] = {
      {"numbering writer", true, true,
       "- [<toc-section-number:1> A](#a)\n- - [<toc-section-number:1.1> B](#b)\n"
       "# <header-section-number:1> A\n## <header-section-number:1.1> B\n"},
      {"other writer: the context builds the table", false, true,
       "- [<toc-section-number:1> A](#a)\n- - [<toc-section-number:1.1> B](#b)\n# A\n## B\n"},
      {"numbering writer, not standalone", true, false,
       "# <header-section-number:1> A\n## <header-section-number:1.1> B\n"},
  };
  for (const auto& c : cases) {
    TestWriter writer;
    writer.numbers_in_document = c.numbers_in_document;
    velto_core::WriterOptions options;
    options.number_sections = true;
    options.toc = true;
    if (c.standalone) options.template_text = text("$toc$\n$body$");
    ast::Document doc = sections_doc();
    doc.blocks.pop_back();
    auto out = render_text(writer, doc, options, "test");
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    EXPECT_EQ(*out, c.expected) << c.name;
    const auto& first = std::get<ast::Header>(doc.blocks[0].variant());
    EXPECT_EQ(first.content.size(), c.numbers_in_document ? 3u : 1u) << c.name;
  }
}

TEST(RenderText, WriteErrorsComeBackUnchanged) {
  const TestWriter writer;
  ast::Document doc;
  doc.blocks.push_back(ast::Para{words("FAIL")});
  velto_core::WriterOptions options;
  options.template_text = text("$body$");
  auto out = render_text(writer, doc, options, "test");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), velto_core::Error::container("boom").message());
}

// The render half runs on a fresh stack segment here (an ordinary thread has
// far less than 256 MiB); its result must come back intact.
TEST(Convert, RenderResultComesBackFromTheStackSegment) {
  auto out = convert("csv", "json", velto_core::as_bytes(std::string_view("a\n")), {}, {});
  ASSERT_TRUE(out) << out.error();
  const auto& text = std::get<std::string>(*out);
  EXPECT_TRUE(text.starts_with("{\"rizozi-api-version\":[1,23,1,2]")) << text;
  EXPECT_NE(text.find("\"t\":\"Table\""), std::string::npos) << text;
}

// From 256 KiB on, a conversion's lists come from an arena of its own, and
// the Markdown reader's intermediate tree from a region of its own.  The
// output must be what the same sections give one at a time, through every
// reader and writer pair that builds and drops the document differently.
TEST(Convert, LargeInputsConvertAsTheirSectionsDo) {
  const std::string section =
      "A paragraph with *emphasis*, `code`, a [link](https://example.org) and\n"
      "some words that wrap onto a second line of the source.\n\n"
      "- an item\n- another with **strong** text\n  1. nested\n\n"
      "> quoted text\n\n"
      "```\ncode block\n```\n\n"
      "The closing paragraph.\n\n";
  std::string big;
  std::size_t count = 0;
  while (big.size() < (std::size_t{300} << 10)) {
    big += section;
    ++count;
  }
  for (const char* to : {"html5", "commonmark", "plain"}) {
    auto one = convert("commonmark", to, velto_core::as_bytes(std::string_view(section)), {}, {});
    auto all = convert("commonmark", to, velto_core::as_bytes(std::string_view(big)), {}, {});
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(all) << all.error();
    const auto& piece = std::get<std::string>(*one);
    const auto& whole = std::get<std::string>(*all);
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
      // Blocks are one line apart in HTML, a blank line apart otherwise.
      if (i > 0) expected += std::string_view(to) == "html5" ? "\n" : "\n\n";
      expected += piece;
    }
    ASSERT_EQ(whole.size(), expected.size()) << to;
    EXPECT_TRUE(whole == expected) << to;
  }
  // The JSON reader builds its lists in the arena too, and reads back what
  // the Markdown reader's arena-built document wrote.
  auto json = convert("commonmark", "json", velto_core::as_bytes(std::string_view(big)), {}, {});
  ASSERT_TRUE(json) << json.error();
  auto html = convert("json", "html5", velto_core::as_bytes(std::get<std::string>(*json)), {}, {});
  auto direct = convert("commonmark", "html5", velto_core::as_bytes(std::string_view(big)), {}, {});
  ASSERT_TRUE(html) << html.error();
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_TRUE(std::get<std::string>(*html) == std::get<std::string>(*direct));
}

}  // namespace
}  // namespace velto
