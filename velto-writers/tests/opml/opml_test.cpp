// Deep and long documents through the OPML writer: each write finishes,
// with text or with the output budget's error.
#include <gtest/gtest.h>

#include "velto-writers/src/opml/opml.hpp"

namespace ast = velto_ast::ast;

namespace {

constexpr int kCount = 1'000'000;

ast::Inlines text(const char* s) {
  ast::Inlines l;
  l.push_back(ast::Str{s});
  return l;
}

}  // namespace

TEST(OpmlWriter, RisingHeadersFailWithTheBudget) {
  // Each header nests in the one before, so the indentation alone would
  // ask for about 10^10 bytes.  (A million headers fail the same way, but
  // only after the budget's 2 GB of spaces.)
  ast::Document doc;
  for (int i = 1; i <= kCount / 10; ++i) doc.blocks.push_back(ast::Header{i, ast::Attr{}, text("h")});
  auto out = velto_writers::opml::OpmlWriter().write(doc, velto_core::WriterOptions{});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), velto_core::Error::output_too_large());
}

TEST(OpmlWriter, DeepNotesAndHeadersFinish) {
  ast::Block quote = ast::Para{text("x")};
  for (int i = 0; i < kCount; ++i) {
    ast::Blocks inner;
    inner.push_back(std::move(quote));
    quote = ast::BlockQuote{std::move(inner)};
  }
  ast::Inline emph = ast::Str{"x"};
  for (int i = 0; i < kCount; ++i) {
    ast::Inlines inner;
    inner.push_back(std::move(emph));
    emph = ast::Emph{std::move(inner)};
  }
  ast::Inlines header;
  header.push_back(std::move(emph));
  ast::Document doc;
  doc.blocks.push_back(ast::Header{1, ast::Attr{}, std::move(header)});
  doc.blocks.push_back(std::move(quote));
  auto out = velto_writers::opml::OpmlWriter().write(doc, velto_core::WriterOptions{});
  if (!out) EXPECT_EQ(out.error(), velto_core::Error::output_too_large());
}
