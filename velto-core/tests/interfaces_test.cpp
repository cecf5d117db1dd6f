/*
 * Drives the reader and writer interfaces with small fakes and checks the UTF-8 validator whose
 * messages readers report. The two fake readers write what reached them through pointers owned by
 * the test, since AnyReader takes ownership of the reader itself. WordsWriter overrides nothing
 * but render_document, so the remaining writer calls show base-class behaviour built on that one
 * method. It also charges a chosen amount to the budget, which lets the last test tell a cheap
 * document from one that exceeds its scope.
 */
#include "velto-core/src/interfaces.hpp"

#include <gtest/gtest.h>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/utf8.hpp"

namespace velto_core {
namespace {

namespace ast = velto_ast::ast;

// A text reader that records whether it was called and what it saw.
class EchoReader : public Reader {
 public:
  // The counter belongs to the test and must outlive the reader, which keeps just the pointer.
  explicit EchoReader(int* calls, bool fails = false) : calls_(calls), fails_(fails) {}
  Result<Document> read(std::string_view input, const ReaderOptions&) const override {
    // Counted before the failure branch, so a read that fails still registers as a call.
    ++*calls_;
    if (fails_) return fail(Error::invalid_metadata("bad"));
    Document d;
    ast::Inlines text;
    text.push_back(ast::Str{std::string(input)});
    d.blocks.push_back(ast::Para{std::move(text)});
    return d;
  }

 private:
  int* calls_;
  bool fails_;
};

// Takes raw bytes rather than text, and so stands for formats that AnyReader must hand over
// without a UTF-8 check.
class CountingBytesReader : public BytesReader {
 public:
  explicit CountingBytesReader(std::size_t* seen) : seen_(seen) {}
  Result<ReadOutput> read_media(ByteView input, const ReaderOptions&) const override {
    *seen_ = input.size();
    ReadOutput out;
    // A fixed entry, so a test can tell that the media bag came through along with the document.
    out.media.insert("a", "image/png", {});
    return out;
  }

 private:
  std::size_t* seen_;
};

// The reported length is the part of a sequence that was still well formed. In `ab\xe2\x82c` the
// two bytes at index 2 begin a three-byte character and `c` breaks it, giving 2 bytes from index
// 2. The same two bytes at the end of input count as incomplete instead, because more input could
// finish them.
TEST(Utf8, Validation) {
  struct Case {
    std::string bytes;
    const char* detail;  // nullptr when valid
  };
  // Literals are split before `b` and `c` because a hex escape would otherwise swallow those
  // letters as further digits. The long rows compute their index by byte: 33 + 2 + 64 puts the
  // cut-off sequence at 99.
  const Case cases[] = {
      {"", nullptr},
      {"plain ascii text, longer than eight bytes", nullptr},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", nullptr},
      {"a\xff" "b", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"ab\xe2\x82" "c", "invalid utf-8 sequence of 2 bytes from index 2"},
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xf0\x9f\x98" "x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"12345678\x80", "invalid utf-8 sequence of 1 bytes from index 8"},
      // Within and after the stretches of ASCII skipped at once.
      {std::string(40, 'a') + "\x80", "invalid utf-8 sequence of 1 bytes from index 40"},
      {std::string(37, 'a') + "\xff" + std::string(30, 'b'),
       "invalid utf-8 sequence of 1 bytes from index 37"},
      {std::string(33, 'a') + "\xc3\xa9" + std::string(64, 'b') + "\xe2\x82",
       "incomplete utf-8 byte sequence from index 99"},
      {std::string(31, 'a') + "\xc3\xa9" + std::string(64, 'b'), nullptr},
  };
  for (const Case& c : cases) {
    auto bad = utf8::validate(as_bytes(c.bytes));
    if (!c.detail) {
      EXPECT_FALSE(bad.has_value()) << c.bytes;
    } else {
      // Must stop here on failure, since the next line dereferences the result.
      ASSERT_TRUE(bad.has_value()) << c.bytes;
      EXPECT_EQ(bad->describe(), c.detail);
    }
  }
}

TEST(Interfaces, AnyReaderChecksUtf8ForTextReadersOnly) {
  const std::string invalid = "a\xff" "b";
  int calls = 0;
  AnyReader text(std::make_unique<EchoReader>(&calls));
  auto r = text.read_media(as_bytes(invalid), ReaderOptions{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 1");
  // Zero calls shows that validation comes before read, so a text reader is not handed malformed
  // input.
  EXPECT_EQ(calls, 0);

  auto ok = text.read_media(as_bytes("hi"), ReaderOptions{});
  ASSERT_TRUE(ok.has_value());
  // Still one after two read_media calls: just the valid input reached the reader.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ok->media.empty());

  std::size_t seen = 0;
  AnyReader bytes(std::make_unique<CountingBytesReader>(&seen));
  auto b = bytes.read_media(as_bytes(invalid), ReaderOptions{});
  ASSERT_TRUE(b.has_value());
  // Three bytes, including the invalid 0xff, arrive untouched.
  EXPECT_EQ(seen, 3u);
  EXPECT_TRUE(b->media.contains("a"));
}

// EchoReader defines read alone, so this goes through the inherited read_media, which must return
// the same error with no prefix or change of kind.
TEST(Interfaces, ReadMediaPassesErrorsThrough) {
  int calls = 0;
  EchoReader failing(&calls, true);
  auto r = failing.read_media("x", ReaderOptions{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), Error::invalid_metadata("bad"));
}

// A writer that prints the document's plain words and optionally charges.
class WordsWriter : public Writer {
 public:
  explicit WordsWriter(std::string suffix = "\n", std::uint64_t charge = 0)
      : suffix_(std::move(suffix)), charge_(charge) {}
  Result<std::string> render_document(const Document& doc, const WriterOptions&) const override {
    // The outcome of the charge is not looked at here; an overrun has to surface in the result of
    // the call that opened the budget scope.
    budget::charge(charge_);
    std::string out;
    // Looks one level deep: a Str directly inside a Plain is printed, and other blocks and inlines
    // add nothing.
    for (const ast::Block& b : doc.blocks)
      if (auto* p = std::get_if<ast::Plain>(&b))
        for (const ast::Inline& i : p->content)
          if (auto* s = std::get_if<ast::Str>(&i)) out += s->text;
    seen_blocks = doc.blocks.size();
    seen_version = doc.api_version;
    return out + suffix_;
  }
  // Mutable because render_document is const, yet the tests need to see which document it was
  // given.
  mutable std::size_t seen_blocks = 0;
  mutable ast::ApiVersion seen_version;

 private:
  std::string suffix_;
  std::uint64_t charge_;
};

// For the last two checks the outer value is the Result, which must succeed, and the inner
// optional is what must be empty.
TEST(Interfaces, WriterDefaults) {
  WordsWriter w;
  EXPECT_FALSE(w.default_template().has_value());
  EXPECT_EQ(w.meta_var_style(), MetaVarStyle::None);
  EXPECT_FALSE(w.meta_blocks_as_inlines());
  EXPECT_FALSE(w.body_ends_with_newline());
  EXPECT_FALSE(w.template_builds_toc());
  EXPECT_TRUE(w.toc_link_anchors());
  EXPECT_FALSE(w.template_numbers_sections());
  EXPECT_FALSE(w.number_sections_in_document());
  EXPECT_FALSE(w.standalone_document(Document{}, WriterOptions{}).value().has_value());
  EXPECT_FALSE(w.title_block(Document{}, WriterOptions{}).value().has_value());
}

TEST(Interfaces, MetaRenderingTrimsTrailingLineFeeds) {
  struct Case {
    const char* suffix;
    const char* expected;
  };
  // Line feeds alone are trimmed, and just at the end: `v\r\n` keeps its carriage return, `v \n`
  // keeps its space, and the inner break of `va\nb\n` survives.
  const Case cases[] = {{"\n\n", "v"}, {"\r\n", "v\r"}, {" \n", "v "}, {"a\nb\n", "va\nb"}};
  ast::Inlines value;
  value.push_back(ast::Str{"v"});
  for (const Case& c : cases) {
    WordsWriter w(c.suffix);
    EXPECT_EQ(w.render_meta_inlines(value, WriterOptions{}).value(), c.expected) << c.suffix;
    // The inlines must arrive wrapped in a single Plain block; in a Para, WordsWriter would print
    // no `v`.
    EXPECT_EQ(w.seen_blocks, 1u);
    EXPECT_EQ(w.seen_version, ast::ApiVersion::default_version());
  }
  // Nothing but line feeds is left to trim, so the result must reach empty and stop there.
  WordsWriter only_newlines("\n\n\n");
  EXPECT_EQ(only_newlines.render_meta_blocks({}, WriterOptions{}).value(), "");
  EXPECT_EQ(only_newlines.seen_blocks, 0u);
  EXPECT_EQ(trim_trailing_line_feeds("\n"), "");
}

TEST(Interfaces, WriteRunsInsideABudgetScope) {
  WordsWriter modest("", 10);
  EXPECT_EQ(modest.write(Document{}, WriterOptions{}).value(), "");
  // The document is empty in both cases, so the charge alone decides: 10 fits the budget and
  // 2,000,000 does not.
  WordsWriter greedy("", 2'000'000);
  auto r = greedy.write(Document{}, WriterOptions{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), Error::Kind::OutputTooLarge);
  // A metadata value over its own budget fails likewise.
  EXPECT_FALSE(greedy.render_meta_inlines({}, WriterOptions{}).has_value());
}

}  // namespace
}  // namespace velto_core
