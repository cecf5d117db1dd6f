/*
 * Checks that handing blocks to a sink while reading changes nothing in the outcome. The inputs
 * from cases() are read once whole and once with a Recorder as sink, and the blocks are compared;
 * then convert() is compared with a whole read followed by render_body(), across HTML writers and
 * line settings. A last test compares the error messages of the two routes.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "velto/src/convert.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;
using velto_core::as_bytes;

// Keeps what a reader hands over.
class Recorder final : public velto_core::BlockSink {
 public:
  ast::Blocks blocks;
  std::size_t expected = 0;

  // Arrival order is kept, since the test compares this list directly with the blocks of the whole
  // document.
  void take(ast::Block block) override { blocks.push_back(std::move(block)); }

 private:
  // Being private does not hinder the override, as it is called through the base class, which also
  // supplies begun().
  void start(const ast::Document&, std::size_t expected_blocks) override {
    expected = expected_blocks;
  }
};

std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

struct Case {
  std::string_view name;
  std::string_view from;
  // Owned, because some inputs are built at run time; the name and format are views and must refer
  // to string literals, as they outlive the call to cases().
  std::string text;
  // Whether the reader hands its blocks over (no pass over the whole
  // document follows the resolve).
  bool hands_over;
};

std::vector<Case> cases() {
  // The link definitions stand last. A reader that handed over the first paragraph before seeing
  // them would give plain text instead of links, and the comparison would fail.
  const std::string every_kind =
      "Para *one* with [a ref] and [b][] used before their definitions\n"
      "# ATX heading\nSetext heading\n---\n\n***\n\n    indented code\n\t\ttab\n\n"
      "```c\nfenced\n```\n\n<div class=\"x\">\nraw *html*\n</div>\n\n"
      "> quote\n> > nested\n\n- a\n- b\n\n  loose\n\n3. three\n4. four\n\n"
      "<!-- comment -->\n\n[a ref]: /u \"t\"\n[b]: /v\n";
  const std::string notes =
      "Cited[^n] twice[^n] and once[^m].\n\n[^n]: Note *n*\n\n    with code\n\n[^m]: Note m\n";
  // Used twice below: without automatic identifiers the blocks are handed over, with them the
  // document is held whole.
  const std::string extended =
      "Term\n:   definition\n\n| a | b |\n|--:|:--|\n| 1 | 2 |\n\n"
      "+---+---+\n| x | y |\n+===+===+\n| 1 | 2 |\n+---+---+\n\n| line\n|   block\n\n"
      "::: {.d}\nin a div\n:::\n\n![figure](i.png)\n\n(@) one\n(@) two\n\n"
      "```{=latex}\n\\raw\n```\n\n# Head {#id .c}\n\ninline note^[inside *it*]\n";
  // More than 1,024 blocks, so the body's room is guessed from the first
  // sixty-fourth: once from short blocks before long ones, once the reverse
  // (a guess past a megabyte, for room of its own).
  const std::string short_then_long =
      repeated("a\n\n", 40) + repeated("```\n" + repeated("long code line\n", 40) + "```\n\n", 1400);
  // This makes 40 raw HTML blocks and 1,400 paragraphs, 1,440 blocks in all. The first
  // sixty-fourth is 22 blocks, all of them long ones of 1,274 bytes, which scaled up to the full
  // count comes to about 1.8 million bytes.
  const std::string long_then_short =
      repeated("<div>\n" + repeated("<p>long raw html</p>\n", 60) + "</div>\n\n", 40) +
      repeated("b *c*\n\n", 1400);
  // Three of these inputs hold no block at all, yet they expect a hand-over: the sink must be
  // begun even when nothing follows.
  return {
      {"every block kind", "commonmark", every_kind, true},
      {"notes", "commonmark+footnotes", notes, true},
      {"markdown extensions", "markdown-auto_identifiers", extended, true},
      {"task lists and tables", "gfm-gfm_auto_identifiers",
       "- [ ] open\n- [x] done\n\n| a |\n|---|\n| ~~b~~ |\n\n# Heading\n", true},
      {"metadata", "commonmark+yaml_metadata_block", "---\ntitle: T\n---\n\nbody\n", true},
      {"short blocks first", "commonmark", short_then_long, true},
      {"long blocks first", "commonmark", long_then_short, true},
      {"empty", "commonmark", "", true},
      {"blank lines", "commonmark", "\n\n \n", true},
      {"only a definition", "commonmark", "[a]: /u\n", true},
      // Identifiers are given over the whole document: held whole.
      {"identifiers", "gfm", "# A\n\n# A\n\ntext\n", false},
      {"markdown identifiers", "markdown", extended, false},
  };
}

// The name is compared as a whole, so "html5+no_such_extension" turns the runs on just as "html5"
// does.
velto_core::ReaderOptions runs_for(std::string_view to) {
  velto_core::ReaderOptions options;
  options.text_runs = to != "json";
  options.heading_runs = options.text_runs;
  return options;
}

TEST(StreamedBody, ReaderHandsOverTheBlocksItWouldHold) {
  for (const Case& c : cases()) {
    auto whole = read_document(c.from, as_bytes(c.text), runs_for("html5"));
    ASSERT_TRUE(whole) << c.name;
    Recorder recorder;
    // Same options as the whole read, so the sink is the only difference between the two results.
    velto_core::ReaderOptions options = runs_for("html5");
    // The options hold only a pointer, so the recorder has to outlive the read. A new one per case
    // keeps blocks of an earlier case out.
    options.block_sink = &recorder;
    auto handed = read_document(c.from, as_bytes(c.text), options);
    ASSERT_TRUE(handed) << c.name;
    EXPECT_EQ(recorder.begun(), c.hands_over) << c.name;
    if (!c.hands_over) {
      EXPECT_EQ(handed->document.blocks, whole->document.blocks) << c.name;
      continue;
    }
    // Blocks that went to the sink must not be kept in the document as well; the metadata still
    // arrives with it.
    EXPECT_TRUE(handed->document.blocks.empty()) << c.name;
    EXPECT_EQ(recorder.blocks, whole->document.blocks) << c.name;
    EXPECT_EQ(handed->document.meta, whole->document.meta) << c.name;
  }
}

TEST(StreamedBody, ConversionWritesWhatTheWholeDocumentGives) {
  // Entry 0 keeps the defaults, and each of the others changes a single setting. Twenty columns is
  // narrow enough to break even short paragraphs.
  std::vector<std::pair<std::string_view, velto_core::WriterOptions>> options(4);
  options[1].second.wrap = velto_core::WrapMode::None;
  options[2].second.wrap = velto_core::WrapMode::Preserve;
  options[3].second.columns = 20;
  options[0].first = "default";
  options[1].first = "wrap none";
  options[2].first = "wrap preserve";
  options[3].first = "20 columns";
  for (const Case& c : cases()) {
    for (std::string_view to : {"html", "html5", "html4"}) {
      for (const auto& [label, writer_options] : options) {
        // Read anew for each set of options, because render_body() is given the document by move
        // and leaves nothing to reuse.
        auto whole = read_document(c.from, as_bytes(c.text), runs_for(to));
        ASSERT_TRUE(whole) << c.name;
        auto expected = render_body(to, std::move(whole->document), {}, writer_options);
        auto got = convert(c.from, to, as_bytes(c.text), {}, writer_options);
        ASSERT_TRUE(expected && got) << c.name << ' ' << to << ' ' << label;
        // Both results are variants; std::get throws if a writer gave something other than text.
        EXPECT_EQ(std::get<std::string>(*got), std::get<std::string>(*expected))
            << c.name << ' ' << to << ' ' << label;
      }
    }
  }
}

TEST(StreamedBody, ErrorsStayErrors) {
  // Ill-formed text fails before any block is made; an unknown writer or
  // extension fails as it does once a whole document is read.
  struct Failing {
    std::string_view from, to, text;
  };
  // The first and last fail in the read, the middle two only in render_body(), so both sources of
  // the expected message are covered.
  for (const Failing& f : {Failing{"commonmark", "html5", "a\xFF\n\nb"},
                           Failing{"commonmark", "html5+no_such_extension", "a"},
                           Failing{"commonmark", "no_such_writer", "a"},
                           Failing{"no_such_reader", "html5", "a"}}) {
    std::string message;
    auto whole = read_document(f.from, as_bytes(f.text), runs_for(f.to));
    if (!whole) {
      message = whole.error().message();
    } else {
      auto out = render_body(f.to, std::move(whole->document), {}, {});
      // Success here would leave no message to compare with.
      ASSERT_FALSE(out) << f.to;
      message = out.error().message();
    }
    auto got = convert(f.from, f.to, as_bytes(f.text), {}, {});
    ASSERT_FALSE(got) << f.from << ' ' << f.to;
    EXPECT_EQ(got.error().message(), message);
  }
}

}  // namespace
}  // namespace velto
