#include "velto-writers/src/html/render.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <vector>

#include "velto-writers/src/common/width.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::html {
namespace {

using namespace testing;
using velto_core::WrapMode;

TEST(HtmlReflow, SeparatorsByWrapMode) {
  const std::string sm(1, '\0'), sb(1, '\x02'), bd(1, '\x03');
  struct Case {
    std::string text;
    WrapMode wrap;
    std::size_t columns;
    std::string expected;
  } cases[] = {
      {"a" + sm + sm + "b" + sb + "c", WrapMode::None, 1, "a b c"},
      {"a" + sm + sm + "b" + sb + "c", WrapMode::Preserve, 1, "a  b\nc"},
      {"a" + sm + sb + sm + "b", WrapMode::Auto, 72, "a b"},
      {"aaa" + sm + "bbb" + sm + "cc", WrapMode::Auto, 7, "aaa bbb\ncc"},
      {"aaa" + sm + "bbb" + sm + "c", WrapMode::Auto, 7, "aaa bbb\nc"},
      {"toolongword" + sm + "x", WrapMode::Auto, 4, "toolongword\nx"},
      {"<code>" + bd + "x\ny" + sm + "z", WrapMode::Auto, 3, "<code>x\ny z"},
      // Wide characters count two cells each.
      {"\u4e2d\u6587" + sm + "ab", WrapMode::Auto, 6, "\u4e2d\u6587\nab"},
      // The text is rewritten in its own buffer, the output falling behind
      // the input at every dropped marker: long words, short ones and
      // measured ones after runs of markers keep their bytes.
      {"x" + bd + bd + bd + "abcdefghijk" + sm + sm + sm + "lmnopqrstuvwxyz12" + bd + "w" + sm +
           sm + "\u00e9t\u00e9" + sm + sm + "ab",
       WrapMode::Auto, 72, "xabcdefghijk lmnopqrstuvwxyz12w \u00e9t\u00e9 ab"},
      {bd + bd + "0123456789abcdef" + sm + sm + "0123456" + sb + sb + "q", WrapMode::Auto, 20,
       "0123456789abcdef\n0123456 q"},
      {bd + bd + "role=\"doc-backlink\">\u21a9" + sm + "x" + bd + "ab\u00e9", WrapMode::Auto, 72,
       "role=\"doc-backlink\">\u21a9 xab\u00e9"},
      // A line's plain chunks are written out as they are tested: where a
      // measured byte or the end of the text comes after the last separator
      // of such chunks, the bytes from that separator on are read again as
      // they stood, in place and with the output behind.
      {"aaaa" + sm + "bbbbbbb" + sb + "cccccccccc\u00e9" + sm + std::string(20, 'd') + sm + "ee",
       WrapMode::Auto, 30, "aaaa bbbbbbb cccccccccc\u00e9\n" + std::string(20, 'd') + " ee"},
      {bd + bd + "aaaa" + sm + "bbbbbbb" + sb + "cccccccccc\u00e9" + sm + std::string(20, 'd') +
           sm + "ee",
       WrapMode::Auto, 30, "aaaa bbbbbbb cccccccccc\u00e9\n" + std::string(20, 'd') + " ee"},
      {"aaaa" + sm + std::string(21, 'b') + "\u00e9" + sm + "c" + sm + std::string(30, 'e'),
       WrapMode::Auto, 30, "aaaa " + std::string(21, 'b') + "\u00e9 c\n" + std::string(30, 'e')},
      {bd + "aaaa" + sm + std::string(21, 'b') + "\u00e9" + sm + "c" + sm + std::string(30, 'e'),
       WrapMode::Auto, 30, "aaaa " + std::string(21, 'b') + "\u00e9 c\n" + std::string(30, 'e')},
      {"aaaa" + sm + "bbbbbbbbbb" + sb + std::string(14, 'c'), WrapMode::Auto, 30,
       "aaaa bbbbbbbbbb " + std::string(14, 'c')},
      {"aaaa" + sm + "bbbbbbbbbb" + sb + std::string(14, 'c'), WrapMode::Auto, 29,
       "aaaa bbbbbbbbbb\n" + std::string(14, 'c')},
      {bd + bd + bd + "aaaa" + sm + "bbbbbbbbbb" + sb + std::string(14, 'c'), WrapMode::Auto, 29,
       "aaaa bbbbbbbbbb\n" + std::string(14, 'c')},
      {"aaaa" + sm + std::string(25, 'b'), WrapMode::Auto, 30, "aaaa " + std::string(25, 'b')},
      {bd + bd + "aaaa" + sm + std::string(25, 'b'), WrapMode::Auto, 29,
       "aaaa\n" + std::string(25, 'b')},
  };
  for (const auto& c : cases) EXPECT_EQ(reflow(c.text, c.wrap, c.columns), c.expected) << c.text;
}

// The word-by-word rule, written plainly: each run of space-like markers
// becomes one byte, a line feed where the word after it would pass the
// last column.
std::string reflow_word_by_word(const std::string& text, std::size_t columns) {
  auto separator = [](char c) { return c == '\0' || c == '\x02' || c == '\x03' || c == '\n'; };
  std::string out;
  std::size_t i = 0, width = 0, column = 0;
  auto word = [&] {
    std::size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    out += text.substr(i, j - i);
    width = common::width::measure(std::string_view(text).substr(i, j - i), true);
    i = j;
  };
  word();
  column = width;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\x03' || c == '\n') {
      if (c == '\n') out += '\n', column = 0;
      ++i;
      word();
      column += width;
      continue;
    }
    while (i < text.size() && (text[i] == '\0' || text[i] == '\x02')) ++i;
    std::size_t at = out.size();
    out += ' ';
    word();
    if (column + width + 1 > columns) {
      out[at] = '\n';
      column = 0;
    } else {
      ++column;
    }
    column += width;
  }
  return out;
}

// Lines of plain words are laid out a line at a time; every other byte
// falls back to the word-by-word rule, which must give the same bytes.
TEST(HtmlReflow, LinesAtOnceMatchWordByWord) {
  const std::string pieces[] = {std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0'),
                                std::string(2, '\0'), "\x02", "\x03", "\n", "\u00e9", "\u4e2d",
                                "\x7f", "\x01"};
  std::mt19937 rng(107);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = rng() % 700;
    const bool plain = round % 2 == 0;  // half the texts hold only words and single markers
    while (text.size() < length) {
      text += std::string(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
      if (plain || rng() % 6 != 0) {
        text += '\0';
      } else {
        text += pieces[rng() % std::size(pieces)];
      }
    }
    // Dropped markers first: the output then falls behind the input.
    if (round % 4 == 2) text = std::string(1 + round % 3, '\x03') + text;
    for (std::size_t columns : {1u, 5u, 13u, 40u, 72u, 300u}) {
      EXPECT_EQ(reflow(text, WrapMode::Auto, columns), reflow_word_by_word(text, columns))
          << "round " << round << ", " << columns << " columns";
    }
  }
  const std::string long_line(5000, 'w');
  EXPECT_EQ(reflow("a" + std::string(1, '\0') + long_line, WrapMode::Auto, std::size_t(-1)),
            "a " + long_line);
}

// The filled text is given back to `restore` only when it holds the escape
// marker, so reflow must say so for every marker wherever it stands: in a
// line of plain words laid out at once, after dropped markers, in a word
// measured for its width, at either end.
TEST(HtmlReflow, SaysWhetherTheEscapeMarkerIsLeft) {
  const std::string sm(1, '\0'), sb(1, '\x02'), bd(1, '\x03'), esc(1, '\x01');
  const std::string words = "aaaa" + sm + "bbbbbbb" + sm + "cccccccc" + sm + "dddddd" + sm;
  const std::string rows[] = {
      esc + "0" + words,
      words + esc + "2",
      words + words + "ee" + esc + "3ee" + sm + words,
      bd + bd + words + esc + esc + sm + words,
      words + "\u00e9" + esc + "0" + sb + words,
      std::string(40, 'x') + esc,
      esc,
      words + words + words,
      bd + words + "\u4e2d" + sb + "\n" + words,
      std::string(200, 'y') + sm + "\x7f",
  };
  std::mt19937 rng(211);
  std::vector<std::string> texts(std::begin(rows), std::end(rows));
  const std::string pieces[] = {sm, sm, sb, bd, "\n", "\u00e9", "\x7f", esc, esc + "0", "\x1f"};
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 3 == 0 ? bd : "";
    const std::size_t length = rng() % 400;
    while (text.size() < length) {
      text += std::string(1 + rng() % 10, static_cast<char>('a' + rng() % 26));
      text += rng() % 5 != 0 ? sm : pieces[rng() % std::size(pieces)];
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (WrapMode wrap : {WrapMode::Auto, WrapMode::None, WrapMode::Preserve}) {
      for (std::size_t columns : {1u, 7u, 30u, 72u}) {
        bool escaped = !(text.size() % 2);  // whatever it held, it is set
        const std::string out = reflow(text, wrap, columns, escaped);
        EXPECT_EQ(out, reflow(text, wrap, columns));
        EXPECT_EQ(escaped, out.find('\x01') != std::string::npos)
            << ::testing::PrintToString(text) << " " << columns << " columns";
      }
    }
  }
}

TEST(HtmlRender, AutoWrapKeepsLinesWithinTheLimit) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += (i ? " " : "") + std::string(1 + i % 9, 'w');
  std::string out = render_with_flavor(blocks(para(text)), HtmlFlavor::Html5, WrapMode::Auto, 72,
                                       false, nullptr);
  std::istringstream lines(out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(common::width::measure(line, true), 72u) << line;
    ++count;
  }
  EXPECT_GT(count, 2);
  EXPECT_EQ(out.substr(0, 3), "<p>");
}

// Runs of words and spaces are written into room made for them unescaped;
// a word that needs escaping, wherever it stands in the run, hands the rest
// of the run to the general path, and the marker bytes a word holds are
// protected as everywhere else.
TEST(HtmlRender, RunsOfWordsEscapeWhereverTheEscapeFalls) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"plain words only", "<p>plain words only</p>"},
      {"<a b c", "<p>&lt;a b c</p>"},
      {"a b c&", "<p>a b c&amp;</p>"},
      {"ab>cd ef gh", "<p>ab&gt;cd ef gh</p>"},
      {"one \"two\" 'three'", "<p>one \"two\" 'three'</p>"},
      {"x \x01y z", "<p>x y z</p>"},
      {"x \x1b[0my z\x03", "<p>x [0my z</p>"},
      {"a & b < c > d", "<p>a &amp; b &lt; c &gt; d</p>"},
      // Words of sixteen bytes and more, tested a block at a time: the
      // escape in the first block, in the last one (which overlaps the
      // block before), and as the last byte.
      {"<abcdefghijklmnopqrstu", "<p>&lt;abcdefghijklmnopqrstu</p>"},
      {"abcdefghijklmnopq&rstu", "<p>abcdefghijklmnopq&amp;rstu</p>"},
      {"abcdefghijklmnopqrstuvwxyzabcdef>", "<p>abcdefghijklmnopqrstuvwxyzabcdef&gt;</p>"},
      {"abcdefghijklmnopqrstuvwxyzabcdef\x01g", "<p>abcdefghijklmnopqrstuvwxyzabcdefg</p>"},
      {"caf\u00e9caf\u00e9caf\u00e9caf\u00e9 x", "<p>caf\u00e9caf\u00e9caf\u00e9caf\u00e9 x</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(blocks(para(c.text))), c.expected) << c.text;
  // Runs holding their spaces (as the Markdown reader makes them): each
  // space is a place to break a line, wherever its block falls, and an
  // escape after the first block keeps the spaces before it breakable.
  struct RunCase {
    std::string_view run;
    std::size_t columns;
    std::string_view expected;
  } runs[] = {
      {"one two three four five six seven", 72, "<p>one two three four five six seven</p>"},
      {"one two three four five six seven", 12, "<p>one two\nthree four\nfive six\nseven</p>"},
      {"one two three four five & six seven", 12, "<p>one two\nthree four\nfive &amp;\nsix\nseven</p>"},
      {"one two three four five six seven\"", 14, "<p>one two\nthree four\nfive six\nseven\"</p>"},
  };
  for (const auto& c : runs) {
    EXPECT_EQ(render_with_flavor(blocks(ast::Para{inlines(ast::Str{std::string(c.run)})}),
                                 HtmlFlavor::Html5, WrapMode::Auto, c.columns, false, nullptr,
                                 false, true),
              c.expected)
        << c.run << ", " << c.columns << " columns";
  }
  // Words either side of another inline, each run written on its own.
  EXPECT_EQ(render(blocks(ast::Para{inlines(ast::Str{"a<"}, ast::Space{}, ast::Emph{words("b c")},
                                            ast::Space{}, ast::Str{"d&"})})),
            "<p>a&lt; <em>b c</em> d&amp;</p>");
  // Text bound for an attribute value escapes double quotes as well.
  EXPECT_EQ(render_with_flavor(blocks(plain("say \"hi\" now")), HtmlFlavor::Html5, WrapMode::None,
                               72, false, nullptr, true),
            "say &quot;hi&quot; now");
}

TEST(HtmlRender, JoiningSkipsBlocksThatRenderNothing) {
  EXPECT_EQ(render({}), "");
  EXPECT_EQ(render(blocks(para("one"), ast::RawBlock{{"latex"}, "\\x"}, ast::Para{},
                          para("two"))),
            "<p>one</p>\n<p>two</p>");
  EXPECT_EQ(render(blocks(ast::RawBlock{{"html"}, "<b>\n"}, para("x"))), "<b>\n\n<p>x</p>");
}

// A long document is given room for its body once a part of it is
// written; blocks that render nothing, and later blocks far longer than the
// first ones, are joined as in a short one.
TEST(HtmlRender, LongDocumentsJoinAsShortOnes) {
  ast::Blocks doc;
  std::string expected;
  for (int n = 0; n < 3000; ++n) {
    std::string text = n < 1500 ? "w" : std::string(200, 'x') + " y";
    if (n % 7 == 3) {
      doc.push_back(ast::Para{});
      continue;
    }
    doc.push_back(para(text));
    if (!expected.empty()) expected += '\n';
    expected += "<p>" + text + "</p>";
  }
  EXPECT_EQ(render(doc), expected);
}

// Marker bytes in raw HTML survive the reflow; in text, as C0 controls, they
// are dropped.
TEST(HtmlRender, MarkerCharactersInTheDocumentSurvive) {
  const std::string nul("a\0b", 3);
  ast::Inlines content = inlines(ast::Str{nul}, ast::Space{}, ast::RawInline{{"html"}, "\x02"});
  EXPECT_EQ(render(blocks(ast::Para{content})), "<p>ab \x02</p>");
  EXPECT_EQ(render_epub_inlines(content, true), "ab ");
  EXPECT_EQ(render_inline_line(inlines(ast::Str{"a"}, ast::SoftBreak{}, ast::Str{"b"})), "a b");
}

ast::Inline note_of(std::string_view text) {
  return ast::Note{blocks(para(text))};
}

TEST(HtmlRender, FootnoteSectionByFlavour) {
  ast::Blocks doc = blocks(ast::Para{inlines(ast::Str{"x"}, note_of("one"), note_of("two"))});
  EXPECT_EQ(render(doc),
            "<p>x<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" role=\"doc-noteref\">"
            "<sup>1</sup></a><a href=\"#fn2\" class=\"footnote-ref\" id=\"fnref2\" "
            "role=\"doc-noteref\"><sup>2</sup></a></p>\n"
            "<section id=\"footnotes\" class=\"footnotes footnotes-end-of-document\" "
            "role=\"doc-endnotes\">\n<hr />\n<ol>\n"
            "<li id=\"fn1\"><p>one<a href=\"#fnref1\" class=\"footnote-back\" "
            "role=\"doc-backlink\">\u21A9\uFE0E</a></p></li>\n"
            "<li id=\"fn2\"><p>two<a href=\"#fnref2\" class=\"footnote-back\" "
            "role=\"doc-backlink\">\u21A9\uFE0E</a></p></li>\n</ol>\n</section>");
  ast::Blocks one = blocks(ast::Para{inlines(note_of("n"))});
  EXPECT_EQ(render(one, HtmlFlavor::Xhtml1),
            "<p><a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\"><sup>1</sup></a></p>\n"
            "<div class=\"footnotes footnotes-end-of-document\">\n<hr />\n<ol>\n"
            "<li id=\"fn1\"><p>n<a href=\"#fnref1\" class=\"footnote-back\">\u21A9\uFE0E</a></p>"
            "</li>\n</ol>\n</div>");
  EXPECT_EQ(render(one, HtmlFlavor::Epub3),
            "<p><a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" epub:type=\"noteref\" "
            "role=\"doc-noteref\">1</a></p>\n"
            "<section id=\"footnotes\" class=\"footnotes footnotes-end-of-document\" "
            "epub:type=\"footnotes\">\n<hr />\n"
            "<aside epub:type=\"footnote\" role=\"doc-footnote\" id=\"fn1\">\n<p>n</p>\n</aside>"
            "\n</section>");
  EXPECT_EQ(render(one, HtmlFlavor::Epub2),
            "<p><a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\">1</a></p>\n"
            "<div class=\"footnotes footnotes-end-of-document\">\n<hr />\n"
            "<div id=\"fn1\">\n<p><a href=\"#fnref1\" class=\"footnote-back\">1</a>. n</p>\n"
            "</div>\n</div>");
  EXPECT_NE(render(one, HtmlFlavor::Slides).find("href=\"#/fn1\""), std::string::npos);
}

TEST(HtmlRender, NoteBodiesByShape) {
  const std::string back = "<a href=\"#fnref1\" class=\"footnote-back\" role=\"doc-backlink\">"
                           "\u21A9\uFE0E</a>";
  struct Case {
    ast::Blocks content;
    std::string html5_entry;
    std::string epub2_body;
  } cases[] = {
      {blocks(para("a"), plain("b")), "<p>a</p>\nb" + back,
       "<p><a href=\"#fnref1\" class=\"footnote-back\">1</a>. a</p>\nb"},
      {blocks(ast::HorizontalRule{}), "<hr />\n" + back,
       "<p><a href=\"#fnref1\" class=\"footnote-back\">1</a>.</p>\n<hr />"},
      {{}, back, "<p><a href=\"#fnref1\" class=\"footnote-back\">1</a>.</p>\n"},
  };
  for (const auto& c : cases) {
    auto doc = blocks(ast::Plain{inlines(ast::Note{c.content})});
    std::string html5 = render(doc);
    EXPECT_NE(html5.find("<li id=\"fn1\">" + c.html5_entry + "</li>"), std::string::npos) << html5;
    std::string epub2 = render(doc, HtmlFlavor::Epub2);
    EXPECT_NE(epub2.find("<div id=\"fn1\">\n" + c.epub2_body + "\n</div>"), std::string::npos)
        << epub2;
  }
}

TEST(HtmlRender, DeepNestingRendersOnFreshStackSegments) {
  constexpr int kDepth = 200000;
  ast::Block b = para("core");
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks inner;
    inner.push_back(std::move(b));
    b = ast::BlockQuote{std::move(inner)};
  }
  ast::Inline in = ast::Str{"x"};
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines inner;
    inner.push_back(std::move(in));
    in = ast::Emph{std::move(inner)};
  }
  ast::Blocks doc;
  doc.push_back(std::move(b));
  doc.push_back(ast::Plain{inlines(std::move(in))});
  std::string out = render(doc);
  EXPECT_EQ(out.find("<p>core</p>"), kDepth * std::string("<blockquote>\n").size());
  EXPECT_TRUE(out.ends_with("x" + [] {
    std::string s;
    for (int i = 0; i < kDepth; ++i) s += "</em>";
    return s;
  }()));
}

}  // namespace
}  // namespace velto_writers::html
