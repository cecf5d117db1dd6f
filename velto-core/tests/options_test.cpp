/*
 * Pins down the default reader and writer options and what WriterOptions::clone shares or copies.
 * Large or read-only parts are held by shared pointer and must stay the same object in a clone,
 * while the rest must be independent. The clone tests prove this by comparing addresses, by
 * destroying a clone early, and by editing a clone and then looking at the source.
 */
#include "velto-core/src/options.hpp"

#include <gtest/gtest.h>

namespace velto_core {
namespace {

namespace ast = velto_ast::ast;

TEST(Options, Defaults) {
  ReaderOptions r;
  EXPECT_FALSE(r.base_dir.has_value());
  EXPECT_TRUE(r.extensions.is_empty());
  EXPECT_EQ(r.tab_stop, 4u);
  EXPECT_FALSE(r.greedy_paragraphs);

  WriterOptions w;
  EXPECT_TRUE(w.extensions.is_empty());
  EXPECT_EQ(w.wrap, WrapMode::Auto);
  EXPECT_FALSE(w.columns.has_value());
  // With columns unset, the width falls back to 72.
  EXPECT_EQ(w.line_width(), 72u);
  EXPECT_EQ(w.effective_toc_depth(), 3u);
  EXPECT_EQ(w.math, MathMethod::plain());
  EXPECT_FALSE(w.standalone || w.toc || w.number_sections);
  EXPECT_EQ(w.template_text, nullptr);
  EXPECT_FALSE(w.highlight.theme.has_value());
  EXPECT_EQ(w.highlight.highlighter, nullptr);
  // media and epub start as empty objects rather than null, unlike the template text and
  // highlighter above.
  ASSERT_NE(w.media, nullptr);
  EXPECT_TRUE(w.media->empty());
  ASSERT_NE(w.epub, nullptr);
  EXPECT_FALSE(w.epub->timestamp.has_value());
  EXPECT_TRUE(w.epub->stylesheets.empty());
  EXPECT_FALSE(w.docx.reference_doc.has_value());
  EXPECT_FALSE(w.body_slot.has_value());
  EXPECT_EQ(w.top_level_division, 0);
}

TEST(Options, ZeroColumnsIsAGivenWidth) {
  WriterOptions w;
  // Zero must be told apart from unset; a check for nonzero would fall back to 72 here. Going
  // through clone shows that the copy keeps the distinction.
  w.columns = 0;
  EXPECT_EQ(w.clone().line_width(), 0u);
}

TEST(Options, CloneSharesTheFourSharedFields) {
  WriterOptions source;
  auto bag = std::make_shared<media::MediaBag>();
  bag->insert("img.png", "image/png", to_bytes("png"));
  source.media = bag;
  source.template_text = std::make_shared<const std::string>("$body$");
  source.highlight.highlighter = std::make_shared<Highlighter>();
  source.epub = std::make_shared<const EpubOptions>();

  // Held in an optional so that the clone can be destroyed before the source is looked at again.
  std::optional<WriterOptions> clone = source.clone();
  EXPECT_EQ(clone->media.get(), source.media.get());
  EXPECT_EQ(clone->template_text.get(), source.template_text.get());
  EXPECT_EQ(clone->highlight.highlighter.get(), source.highlight.highlighter.get());
  EXPECT_EQ(clone->epub.get(), source.epub.get());
  ASSERT_NE(clone->media->get("img.png"), nullptr);

  clone.reset();
  ASSERT_NE(source.media->get("img.png"), nullptr);
  EXPECT_EQ(source.media.use_count(), 2);  // the source and `bag`
}

TEST(Options, CloneCopiesEverythingElse) {
  WriterOptions source;
  // The repeated name is deliberate: variables are a list of pairs, so both entries count towards
  // the size of 2 below.
  source.variables = {{"a", "1"}, {"a", "2"}};
  source.metadata.emplace("title", ast::MetaString{"T"});
  Theme theme;
  theme.text_styles["Keyword"] = {"#000000", std::nullopt, true, false, false};
  source.highlight.theme = theme;
  source.docx.reference_doc = to_bytes("PK");
  source.body_slot = BodySlot{4, 2};

  WriterOptions clone = source.clone();
  // From here on just the clone is edited. A part shared by mistake would show up as a changed
  // size in the source.
  clone.variables.emplace_back("b", "3");
  clone.metadata.clear();
  clone.highlight.theme->text_styles.clear();
  clone.docx.reference_doc->clear();

  EXPECT_EQ(source.variables.size(), 2u);
  EXPECT_EQ(source.metadata.size(), 1u);
  EXPECT_EQ(source.highlight.theme->text_styles.size(), 1u);
  EXPECT_EQ(source.docx.reference_doc->size(), 2u);
  EXPECT_EQ(clone.body_slot, (BodySlot{4, 2}));
}

}  // namespace
}  // namespace velto_core
