/*
 * Checks the filling of text pieces into lines of a given width. Tests write their input in a
 * compact notation that pieces() turns into a piece list, and fill_at() runs it through a sink
 * that collects the output in a string. Widths are display columns, not bytes, and a start column
 * stands for text already on the line. Groups are index ranges over the same piece list, so their
 * numbers depend on the spaces being counted as pieces.
 */
#include <gtest/gtest.h>

#include <limits>

#include "velto-writers/src/common/fill.hpp"

namespace fill = velto_writers::common::fill;
using fill::Piece;
using velto_core::WrapMode;

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// A compact notation: words are texts, " " a space, "~" a soft break, "|" a
// line break, "+" glues the next word to the previous one.
std::vector<Piece> pieces(std::initializer_list<const char*> items) {
  std::vector<Piece> out;
  for (const char* item : items) {
    std::string_view s = item;
    if (s == " ") out.push_back(Piece{Piece::Space{}});
    else if (s == "~") out.push_back(Piece{Piece::SoftBreak{}});
    else if (s == "|") out.push_back(Piece{Piece::LineBreak{}});
    else out.push_back(Piece::text(std::string(s)));
  }
  return out;
}

// The start column shifts the wrapping but is not itself written out. The prefix goes in front of
// later lines, not the first.
std::string fill_at(const std::vector<Piece>& p, std::size_t width, std::size_t start = 0,
                    bool preserve = false, bool continuation = false,
                    std::vector<fill::Group> groups = {}, std::string_view prefix = {}) {
  std::string out;
  fill::LineSink sink{prefix, 0, &out, true, true};
  fill::fill_pieces(sink, p, width, start, preserve, continuation, groups);
  return out;
}

}  // namespace

TEST(Fill, WrapsAtWidth) {
  struct Case { std::vector<Piece> p; std::size_t width; std::size_t start; const char* out; };
  // A line may reach the width exactly: "aaaa bbbb" fits in 9, and from column 5 " dddd" ends at
  // 10 while " ddddd" would end at 11 and breaks. Adjacent texts form one word that is not split,
  // even when it is too wide. After a text with a newline the column is that of its last line, so
  // "y zz" fits in 4. The Chinese words are 4 columns each, 9 with the space, and the combining
  // accent adds none.
  const Case cases[] = {
      {pieces({"aaaa", " ", "bbbb", " ", "cc"}), 10, 0, "aaaa bbbb\ncc"},
      {pieces({"aaaa", " ", "bbbb"}), 9, 0, "aaaa bbbb"},
      {pieces({"a", " ", "aaaaaaaaaaaaaaa", " ", "b"}), 10, 0, "a\naaaaaaaaaaaaaaa\nb"},
      {pieces({"aaaaa", "bbbbbbb", " ", "c"}), 10, 0, "aaaaabbbbbbb\nc"},
      {pieces({" ", "a", " ", " ", "b", " "}), 10, 0, "a b"},
      {pieces({"a", "|", "|", "b"}), 10, 0, "a\nb"},
      {pieces({"|", "a"}), 10, 0, "a"},
      {pieces({" ", "dddd"}), 10, 5, " dddd"},
      {pieces({" ", "ddddd"}), 10, 5, "\nddddd"},
      {pieces({"x\ny", " ", "zz"}), 4, 0, "x\ny zz"},
      {pieces({"\xE4\xB8\xAD\xE4\xB8\xAD", " ", "\xE4\xB8\xAD\xE4\xB8\xAD"}), 8, 0,
       "\xE4\xB8\xAD\xE4\xB8\xAD\n\xE4\xB8\xAD\xE4\xB8\xAD"},
      {pieces({"e\xCC\x81" "eee", " ", "ee"}), 7, 0, "e\xCC\x81" "eee ee"},
      {pieces({"a", " ", "|", "b"}), 10, 0, "a\nb"},
      {{}, 10, 0, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(fill_at(c.p, c.width, c.start), c.out) << "case " << i;
  }
}

// As a continuation, a leading space or break counts instead of being dropped, though a break with
// nothing after it still writes nothing.
TEST(Fill, ContinuationFlag) {
  EXPECT_EQ(fill_at(pieces({"|", "a"}), 10, 0, false, true), "\na");
  EXPECT_EQ(fill_at(pieces({"|"}), 10, 0, false, true), "");
  EXPECT_EQ(fill_at(pieces({" ", "a"}), 10, 0, false, true), " a");
}

TEST(Fill, WrapModes) {
  std::vector<Piece> long_para;
  for (int i = 0; i < 100; ++i) {
    if (i > 0) long_para.push_back(Piece{Piece::Space{}});
    long_para.push_back(Piece::text("word"));
  }
  auto none = fill::fill_offset(long_para, 72, 0, WrapMode::None);
  EXPECT_EQ(none.find('\n'), std::string::npos);
  // 100 words of 4 columns and 99 spaces make 499.
  EXPECT_EQ(none.size(), 499u);
  EXPECT_NE(fill::fill_offset(long_para, 72, 0, WrapMode::Auto).find('\n'), std::string::npos);

  // A soft break is a newline in Preserve mode and a space in the others; at the start, or right
  // after a line break, it adds nothing.
  auto p = pieces({"~", "a", "~", "b", "|", "~", "c", " ", "d"});
  EXPECT_EQ(fill::fill_offset(p, 72, 0, WrapMode::Preserve), "a\nb\nc d");
  EXPECT_EQ(fill::fill_offset(p, 72, 0, WrapMode::None), "a b\nc d");
  EXPECT_EQ(fill::fill_offset(p, 72, 0, WrapMode::Auto), "a b\nc d");
  EXPECT_EQ(fill::fill_offset(pieces({"ab", " ", "cd"}), 0, 0, WrapMode::Auto), "ab\ncd");
  // From column 2 the two words would end at 2 + 5 = 7, past 5, though they would fit from column
  // 0.
  EXPECT_EQ(fill::fill_offset(pieces({"ab", " ", "cd"}), 5, 2, WrapMode::Auto), "ab\ncd");
}

TEST(Fill, SinkPrefixSkipsFirstAndEmptyLines) {
  EXPECT_EQ(fill_at(pieces({"a\n\nb"}), kNoLimit, 0, false, false, {}, "  "), "a\n\n  b");
  EXPECT_EQ(fill_at(pieces({"aa", " ", "bb", " ", "cc"}), 5, 0, false, false, {}, "> "),
            "aa bb\n> cc");
}

TEST(Fill, Groups) {
  // A group moves to the next line when its first line does not fit.
  auto p = pieces({"aaaa", " ", "<b", " ", "c>", " ", "d"});
  EXPECT_EQ(fill_at(p, 8, 0, false, false, {{2, 5}}), "aaaa\n<b c> d");
  EXPECT_EQ(fill_at(p, 10, 0, false, false, {{2, 5}}), "aaaa <b c>\nd");
  // Unlike a word, the group's test applies at column 0 too.
  EXPECT_EQ(fill_at(pieces({" ", "abc"}), 3, 0, false, true, {{1, 2}}), "\nabc");
  // A group ending beyond the pieces is ordinary pieces, and later groups are ignored.
  EXPECT_EQ(fill_at(p, 8, 0, false, false, {{2, 9}, {6, 7}}), "aaaa <b\nc> d");
  // A multi-line group whose first line fits: the column afterwards is that of its last line.
  auto q = pieces({"x", " ", "a", " ", "bbbbbbb", " ", "d"});
  // The last line of the group is 7 columns, so " d" would end at 9 and breaks. Counting on from
  // the first line, "x a", would wrongly leave room for it.
  EXPECT_EQ(fill_at(q, 8, 0, false, false, {{2, 5}}), "x a\nbbbbbbb\nd");
}

// Trailing breaks add no empty lines, at width 0 each word gets its own line, and a newline inside
// a text splits the line there.
TEST(Fill, FillLines) {
  EXPECT_EQ(fill::fill_lines({}, 5), std::vector<std::string>{""});
  EXPECT_EQ(fill::fill_lines(pieces({"a", "|", "|"}), 5), std::vector<std::string>{"a"});
  EXPECT_EQ(fill::fill_lines(pieces({"aa", " ", "bb", "~", "cc", "|", "d"}), 5),
            (std::vector<std::string>{"aa bb", "cc", "d"}));
  EXPECT_EQ(fill::fill_lines(pieces({"ab", " ", "cd"}), 0),
            (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(fill::fill_lines(pieces({"a\nb", " ", "c"}), 5), (std::vector<std::string>{"a", "b c"}));
}

TEST(Fill, WordLineMetrics) {
  std::vector<std::string_view> one{"ab", "cd"};
  auto m = fill::word_line_metrics(one, 4);
  EXPECT_FALSE(m.multi_line);
  EXPECT_EQ(m.first_width, 4u);
  // The words are glued before measuring, giving the lines "ab", "cd" and one double-width
  // character, so first and last are both 2. The newlines make it multi-line however large the
  // width.
  std::vector<std::string_view> two{"ab\nc", "d\n\xE4\xB8\xAD"};
  m = fill::word_line_metrics(two, 99);
  EXPECT_TRUE(m.multi_line);
  EXPECT_EQ(m.first_width, 2u);
  EXPECT_EQ(m.last_width, 2u);
}

TEST(Fill, IndentBlock) {
  EXPECT_EQ(fill::indent_block("a\nb", "- ", "  "), "- a\n  b");
  EXPECT_EQ(fill::indent_block("", "- ", "  "), "- ");
  // Empty lines get no prefix, and neither does the end after a final newline.
  EXPECT_EQ(fill::indent_block("a\n\nb\n", "> ", "> "), "> a\n\n> b\n");
}
