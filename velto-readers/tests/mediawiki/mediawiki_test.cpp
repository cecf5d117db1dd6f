/*
 * Checks the MediaWiki reader from its text passes up to whole documents. The preprocessing and
 * inline tests run single functions over small lists of input and expected output, converting
 * between UTF-8 and code points at the edges because most of those functions work on char32_t
 * text. The look-up tests hold the answers of Source against slow scans written here as the
 * reference. The remaining tests read whole texts and search the JSON of their blocks, or inspect
 * the document itself, to pin down how large or unclosed input is read.
 */
#include "velto-readers/src/mediawiki/mediawiki.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/src/mediawiki/inline.hpp"
#include "velto-readers/src/mediawiki/preprocess.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {
namespace {

namespace ast = velto_ast::ast;

std::string utf8(const std::u32string& s) { return to_utf8(s); }
std::u32string u32(std::string_view s) { return from_utf8(s); }

// The blocks of the document in the interchange form.
std::string blocks_json(std::string_view text) {
  // Callers must pass text that reads and encodes without error, since both results are
  // dereferenced without a check. Input expected to fail goes to the reader directly, as the table
  // test does.
  auto doc = MediawikiReader().read(text, velto_core::ReaderOptions{});
  std::string json = *velto_ast::codec::to_json(*doc);
  std::size_t at = json.find("\"blocks\":");
  // The key with its quotes and colon is 9 characters long; the tenth one taken off is the brace
  // that closes the document object. This relies on the blocks being the last member.
  return json.substr(at + 9, json.size() - at - 10);
}

std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A tab becomes one to four spaces, up to the next multiple of four: after "ab" at column 2 it
// takes two, after "abcd" at column 4 a full four. Columns count code points, so the two-byte é is
// one column. A tab kept inside pre also counts as one: the 13 code points of "<pre>\ta</pre>"
// leave column 1 of four, hence three spaces. A newline restarts the count even inside nowiki, and
// an unclosed pre keeps its tabs to the end.
TEST(MediawikiPreprocess, TabsAdvanceToTheNextColumnOfFour) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\tb", "a   b"}, {"\tx", "    x"}, {"ab\tc", "ab  c"}, {"abcd\te", "abcd    e"},
      {"ab\n\tc", "ab\n    c"}, {"é\tx", "é   x"}, {"no tab", "no tab"},
      // Code, math and nowiki keep their tabs; columns count on after them.
      {"<pre>\ta</pre>\tb", "<pre>\ta</pre>   b"}, {"<syntaxhighlight lang=c>\tx\n\ty</syntaxhighlight>",
       "<syntaxhighlight lang=c>\tx\n\ty</syntaxhighlight>"},
      {"<nowiki>a\nb</nowiki>\tc", "<nowiki>a\nb</nowiki>  c"}, {"<pre>\tunclosed", "<pre>\tunclosed"},
  };
  for (auto [in, out] : cases) {
    EXPECT_EQ(utf8(expand_tabs(u32(in))), out) << in;
    // The one-step form must give the same text, so each case is a check on both ways of
    // expanding.
    EXPECT_EQ(utf8(decode_expanding_tabs(in)), out) << in;
  }
}

TEST(MediawikiPreprocess, DecodingWithTabsMatchesDecodingThenExpanding) {
  // Malformed UTF-8 decodes to replacement characters; a tab after one
  // still lands on the same column as after any other code point.
  const std::string cases[] = {
      "\xC3\tx", "a\xFF\tb", "\xE2\x82\ty\n\tz", "\xF0\x9F\x98\x80\tq", "<pre>\xC3\t</pre>\t.", "\t\t\n\t",
  };
  // The two sides are compared as code points, without a trip back through UTF-8.
  for (const std::string& in : cases)
    EXPECT_EQ(decode_expanding_tabs(in), expand_tabs(from_utf8(in))) << in;
}

// A comment alone on its line takes one newline with it, so no blank line is left to split a
// paragraph; one that follows other text on the line leaves the newline. The closing mark must
// begin after the four-character opener, which makes "<!---->" the shortest comment and "<!-->"
// plain text. Unclosed comments stay. An unclosed pre protects what follows it, while the
// self-closed math protects nothing.
TEST(MediawikiPreprocess, Comments) {
  const std::pair<const char*, const char*> cases[] = {
      {"x\n<!-- c -->\ny", "x\ny"},
      {"a<!-- c -->b", "ab"},
      {"a <!-- c -->\nb", "a \nb"},
      {"<!-- c -->b", "b"},
      {"a<!-- x\ny -->b", "ab"},
      {"a<!-- c -->", "a"},
      {"<!-- c -->", ""},
      {"<!-->", "<!-->"},
      {"<!--->", "<!--->"},
      {"<!---->", ""},
      {"<!-- open", "<!-- open"},
      {"<!-- open\n-->x", "x"},
      {"<nowiki><!-- x --></nowiki>", "<nowiki><!-- x --></nowiki>"},
      {"<pre>a<!-- x -->", "<pre>a<!-- x -->"},
      {"<math/><!-- x -->b", "<math/>b"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(utf8(strip_comments(u32(in))), out) << in;
}

// A recognised switch is cut out and its name reported in lower case, once even if repeated. At
// the start of a line the blanks after it go too, but not the newline; in mid-line the spaces on
// both sides stay, so "a __TOC__ b" keeps two. Lower-case or unknown names are left as text, and
// so are switches inside pre or nowiki, closed or not.
TEST(MediawikiPreprocess, BehaviourSwitches) {
  struct Case {
    const char* in;
    const char* out;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"__NOTOC__\nText", "\nText", {"notoc"}},
      {"__NOTOC__   Text", "Text", {"notoc"}},
      {"a __TOC__ b", "a  b", {"toc"}},
      {"x\n__TOC__ \t y", "x\ny", {"toc"}},
      {"__notoc__ __FOO__", "__notoc__ __FOO__", {}},
      {"___NOTOC___", "__", {"notoc"}},
      {"__INDEX____TOC____INDEX__", "", {"index", "toc"}},
      {"<pre>__NOTOC__</pre>", "<pre>__NOTOC__</pre>", {}},
      {"<nowiki>__NOTOC__", "<nowiki>__NOTOC__", {}},
  };
  for (const Case& c : cases) {
    auto [text, keys] = extract_behavior_switches(u32(c.in));
    EXPECT_EQ(utf8(text), c.out) << c.in;
    EXPECT_EQ(keys, c.keys) << c.in;
  }
}

// The end is the position just past the closing mark, so "[[a]]b" gives 5. Braces are taken in
// pairs: "{{{a}}}" ends at 6 and leaves its last brace over. Text that opens no construct is
// reported as incomplete, just like an unclosed one.
TEST(MediawikiInline, SkipConstruct) {
  struct Case {
    const char* text;
    bool complete;
    std::size_t end;
  };
  const Case cases[] = {
      {"[[a]]b", true, 5}, {"[x", false, 0},     {"[x]y", true, 3},  {"[[]]", true, 4},
      {"[[a]", false, 0},  {"{{a}}b", true, 5},  {"{{a}", false, 0}, {"{{{a}}}", true, 6},
      {"<a b>", true, 5},  {"<a", false, 0},     {"x", false, 0},
  };
  for (const Case& c : cases) {
    Source src(u32(c.text));
    Window w{&src, 0, src.size()};
    Skip skip = skip_construct(w, w.end, 0);
    EXPECT_EQ(skip.complete, c.complete) << c.text;
    // The end is compared for complete constructs only; the 0 in the other cases is a filler.
    if (c.complete) EXPECT_EQ(skip.end, c.end) << c.text;
  }
  // The end bounds the search.
  Source src(u32("[[a]]"));
  // The closing pair takes positions 3 and 4, so an end of 4 cuts it in half and the link counts
  // as unclosed although the text goes on.
  EXPECT_FALSE(skip_construct(Window{&src, 0, src.size()}, 4, 0).complete);
}

TEST(MediawikiSource, MatchingClosesAndBraces) {
  Source src(u32("<b><b></b>x</B ></b><b/>"));
  // The search starts after an opening tag and steps over nested pairs: from 3 it passes the inner
  // b that closes at 6 and stops at the "</B >" at 11, so letter case and a blank before the
  // bracket make no difference.
  EXPECT_EQ(src.matching_close(3, "b"), 11u);
  EXPECT_EQ(src.matching_close(6, "b"), 6u);
  EXPECT_EQ(src.matching_close(10, "b"), 11u);
  // From 17, inside the last closing tag, only the self-closed tag is left, and that closes
  // nothing.
  EXPECT_EQ(src.matching_close(17, "b"), kNone);
  EXPECT_EQ(src.matching_close(0, "i"), kNone);
  Source braces(u32("{{a{{b}}c}} {{{d}}} {{e"));
  // The argument is the position of the opening pair and the result lies just past its partner:
  // the pair at 0 contains the one from 3 to 8 and ends at 11.
  EXPECT_EQ(braces.brace_end(0), 11u);
  EXPECT_EQ(braces.brace_end(3), 8u);
  EXPECT_EQ(braces.brace_end(12), 18u);
  // In a run of three braces, starting at the first or the second one gives the same end, 18,
  // because the closing pair at 16 is the first to be met.
  EXPECT_EQ(braces.brace_end(13), 18u);
  EXPECT_EQ(braces.brace_end(20), kNone);
  Source quotes(u32("<a x='>' y=\">\">z>"));
  // The brackets at 6 and 12 stand inside quoted attribute values, so the tag that starts at 0
  // ends at 14.
  EXPECT_EQ(quotes.tag_gt(2), 14u);
  EXPECT_EQ(quotes.tag_gt(15), 16u);
}

// The look-ups answered by a plain scan from the position, as they read.
std::size_t scan_next(const std::u32string& t, std::size_t from, auto here) {
  // The predicate receives an index, not a character, so it can look ahead for marks of several
  // code points; it has to check the text length itself.
  for (std::size_t i = from; i < t.size(); ++i)
    if (here(i)) return i;
  return kNone;
}

std::size_t scan_tag_gt(const std::u32string& t, std::size_t from) {
  for (std::size_t i = from; i < t.size();) {
    // A quoted stretch is jumped over whole, and the other kind of quote inside it has no meaning.
    // A quote that never closes hides the rest of the text, so there is no result even if a
    // bracket follows.
    if (t[i] == U'>') return i;
    if (t[i] == U'"' || t[i] == U'\'') {
      std::size_t j = t.find(t[i], i + 1);
      if (j == std::u32string::npos) return kNone;
      i = j + 1;
    } else {
      ++i;
    }
  }
  return kNone;
}

std::size_t scan_pairs(const std::u32string& t, std::size_t from, char32_t open, char32_t close) {
  std::size_t depth = 0;
  for (std::size_t x = from; x < t.size();) {
    // Marks are consumed two at a time from the left, so where the scan starts decides how an odd
    // run is split. From position 2 of "{{{a}}}" the third brace has no partner and is passed
    // singly, and the pair at 4 and 5 closes at 6.
    const bool pair = x + 1 < t.size() && t[x] == t[x + 1];
    if (pair && t[x] == open) {
      ++depth;
      x += 2;
    } else if (pair && t[x] == close) {
      // The scan starts inside an open pair, so a closing pair at depth 0 is the partner sought;
      // deeper ones only undo a nested opening.
      if (depth == 0) return x + 2;
      --depth;
      x += 2;
    } else {
      ++x;
    }
  }
  return kNone;
}

TEST(MediawikiSource, EveryLookUpAgreesWithAPlainScanFromEveryPosition) {
  // Short texts, and long ones whose marks fall on both sides of the
  // 64-code-point words the tables count by.
  std::vector<std::u32string> texts = {
      U"", U">", U"]]", U"{{a}}", U"'>'>", U"\"'\">'", U"a --> b\n|c", U"{{{x}}}}}{{", U"[[[a]]]]",
      U"<a href=\"x\">''b''</a>", U"\u00e9 \u4e2d\t]\n",
  };
  const std::u32string pieces[] = {U"{{", U"}}", U"{", U"}", U"[[", U"]]", U"[", U"]", U"<", U">",
                                   U"\"", U"'", U"''", U"|", U"-->", U"-", U" ", U"\n", U"a", U"\u00e9"};
  // The fixed seed and the wrapping unsigned arithmetic give the same texts on each run, so a
  // failure can be repeated. The piece is chosen from the upper bits, as the low bits of such a
  // generator repeat in short cycles.
  std::uint32_t state = 12345;
  for (std::size_t length : {40, 70, 130, 300, 700}) {
    for (int copy = 0; copy < 3; ++copy) {
      std::u32string t;
      while (t.size() < length) {
        state = state * 1103515245u + 12345u;
        t += pieces[(state >> 16) % std::size(pieces)];
      }
      texts.push_back(t);
    }
  }
  // The run of closing brackets covers positions 201 to 270 and so crosses the word boundary at
  // 256.
  texts.push_back(std::u32string(200, U'a') + U">" + std::u32string(70, U']') + U"{{" +
                  std::u32string(65, U' '));
  // Marks blocks of 512 code points apart: the next one is found past
  // blocks that hold none, and ranks count across them.
  texts.push_back(U"'" + std::u32string(1100, U'a') + U"'>\"]]" + std::u32string(600, U'b') + U"{{[[|\n" +
                  std::u32string(1030, U'c') + U"\"}}>]] -->" + std::u32string(513, U'd') + U"'");
  for (const std::u32string& t : texts) {
    Source src{std::u32string(t)};
    const std::size_t n = t.size();
    auto is = [&](char32_t c) { return [&t, c](std::size_t i) { return t[i] == c; }; };
    // The position just past the last character is included; a look-up from there must find
    // nothing.
    for (std::size_t from = 0; from <= n; ++from) {
      const std::string at = to_utf8(t) + " @" + std::to_string(from);
      EXPECT_EQ(src.next_gt(from), scan_next(t, from, is(U'>'))) << at;
      EXPECT_EQ(src.next_bar(from), scan_next(t, from, is(U'|'))) << at;
      EXPECT_EQ(src.next_newline(from), scan_next(t, from, is(U'\n'))) << at;
      EXPECT_EQ(src.next_bracket(from), scan_next(t, from, is(U']'))) << at;
      EXPECT_EQ(src.next_space(from), scan_next(t, from, [&](std::size_t i) { return is_white_space(t[i]); }))
          << at;
      auto brackets = [&](std::size_t i) { return i + 1 < n && t[i] == U']' && t[i + 1] == U']'; };
      EXPECT_EQ(src.next_brackets(from), scan_next(t, from, brackets)) << at;
      EXPECT_EQ(src.next_comment_close(from), scan_next(t, from, [&](std::size_t i) {
                  return i + 2 < n && t[i] == U'-' && t[i + 1] == U'-' && t[i + 2] == U'>';
                })) << at;
      auto url_stop = [&](std::size_t i) {
        const char32_t c = t[i];
        // A single apostrophe may be part of a URL; only two in a row, the mark for emphasis, end
        // it.
        return c == U'<' || c == U'>' || c == U'"' || (c == U'\'' && i + 1 < n && t[i + 1] == U'\'');
      };
      EXPECT_EQ(src.next_url_stop(from), scan_next(t, from, url_stop)) << at;
      EXPECT_EQ(src.tag_gt(from), scan_tag_gt(t, from)) << at;
      EXPECT_EQ(src.bracket_close(from), scan_pairs(t, from, U'[', U']')) << at;
      // brace_end takes the position of the opening pair, so the plain scan starts two further on.
      // The two must agree even where no pair stands at that position, as long as two characters
      // remain.
      if (from + 2 <= n) EXPECT_EQ(src.brace_end(from), scan_pairs(t, from + 2, U'{', U'}')) << at;
    }
  }
}

TEST(MediawikiEmphasis, TheAttemptBudgetLeavesLaterRunsLiteral) {
  // Alternating Strong and Emph openers without closers make the resolver's
  // attempts grow quickly; once the budget is spent, a pair at the end that
  // would otherwise be Emph stays literal.
  EXPECT_NE(blocks_json(repeat("'''a''b", 4) + " ''z''").find(R"({"t":"Emph","c":[{"t":"Str","c":"z"}]})"),
            std::string::npos);
  std::string spent = blocks_json(repeat("'''a''b", 2000) + " ''z''");
  EXPECT_NE(spent.find(R"({"t":"Str","c":"''z''"})"), std::string::npos);
  // Strong is still present, so spending the budget does not turn the emphasis of the whole text
  // into literals.
  EXPECT_NE(spent.find(R"("t":"Strong")"), std::string::npos);
}

TEST(MediawikiLinear, HostileInputsKeepTheirReading) {
  // With 100,000 openers, a reader that searched the rest of the text anew from each one would
  // take billions of steps. No time is measured; the counts show that each opener survives into
  // the output.
  const std::size_t n = 100000;
  std::string comments = blocks_json(repeat("<!--", n) + " >");
  EXPECT_EQ(count(comments, "<!--"), n);
  std::string templates = blocks_json(repeat("{{a", n));
  EXPECT_EQ(count(templates, "{{a"), n);
  // An unclosed template must stay text and not become a raw inline.
  EXPECT_EQ(count(templates, "RawInline"), 0u);
  std::string bold = blocks_json(repeat("<b>", n) + "</x>");
  EXPECT_EQ(count(bold, R"({"t":"RawInline","c":["html","<b>"]})"), n);
  std::string refs = blocks_json(repeat("<ref>", n) + "</x>");
  EXPECT_EQ(count(refs, R"({"t":"RawInline","c":["html","<ref>"]})"), n);
  std::string anchors = blocks_json(repeat("<a ", n) + ">");
  EXPECT_EQ(count(anchors, "<a"), n);
  std::string lines = blocks_json(repeat("line <ref>x\n", n));
  // The unclosed ref tags neither split the paragraph nor join their lines into something else:
  // one Para holds all of them.
  EXPECT_EQ(count(lines, R"({"t":"Para")"), 1u);
  EXPECT_EQ(count(lines, R"("<ref>")"), n);
  std::string headings = blocks_json("== " + repeat("[[", n) + " ==");
  EXPECT_EQ(count(headings, R"("t":"Header")"), 1u);
  std::string braces = blocks_json("== " + repeat("{", n) + " ==");
  EXPECT_EQ(count(braces, R"("t":"Header")"), 1u);
  for (std::string_view unclosed : {"[[a", "[[a|", "[x"}) {
    std::string links = blocks_json(repeat(unclosed, n));
    EXPECT_EQ(count(links, "Link"), 0u) << unclosed;
    EXPECT_EQ(count(links, unclosed), n) << unclosed;
  }
  std::string term = blocks_json("; " + repeat("[[", n) + " : d");
  EXPECT_EQ(count(term, R"("t":"DefinitionList")"), 1u);
  // The colon still separates term from definition after 100,000 unclosed link openers, so the
  // definition is just "d".
  EXPECT_EQ(count(term, R"({"t":"Plain","c":[{"t":"Str","c":"d"}]})"), 1u);
}

TEST(MediawikiTables, CellsAddedBySpansAndPaddingAreBounded) {
  // A first row 10,000 cells of 1,000 columns wide over 10,000 one-cell
  // rows would ask for 10^11 filler cells: the read fails naming the bound
  // (1,048,576 cells plus 16 per input byte) instead.
  std::string text = "{|\n" + repeat("| colspan=1000 | x\n", 10000) + repeat("|-\n| y\n", 10000) + "|}";
  auto failed = MediawikiReader().read(text, velto_core::ReaderOptions{});
  ASSERT_FALSE(failed.has_value());
  // The kind is checked as well as the message, since callers can tell this failure from others by
  // it.
  EXPECT_EQ(failed.error().kind(), velto_core::Error::Kind::LimitExceeded);
  EXPECT_NE(failed.error().message().find("1,048,576 cells plus 16 per input byte"), std::string::npos);
  // Under the bound every row is filled up.
  std::string wide = "{|\n" + repeat("| colspan=10 | x\n", 100) + repeat("|-\n| y\n", 1000) + "|}";
  auto doc = MediawikiReader().read(wide, velto_core::ReaderOptions{});
  ASSERT_TRUE(doc.has_value());
  const auto& table = *std::get<ast::TableBlock>(doc->blocks.at(0)).table;
  EXPECT_EQ(table.col_specs.size(), 1000u);
  const auto& rows = table.bodies.at(0).body;
  ASSERT_EQ(rows.size(), 1001u);
  // A spanning cell remains one cell: the first row holds 100 cells although it covers 1,000
  // columns.
  EXPECT_EQ(rows.front().cells.size(), 100u);
  for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r].cells.size(), 1000u) << r;
}

}  // namespace
}  // namespace velto_readers::mediawiki
