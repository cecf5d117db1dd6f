/*
 * Runs small Markdown inputs through the reader and compares the inline elements with expected
 * JSON, character by character. Most tables go through expect_json_cases, where a row holds the
 * input, the expected list, the extensions and a final flag; without the flag the row runs in
 * CommonMark mode, with it in Markdown mode. Inputs that need definitions or footnotes beside
 * their paragraph use blocks_json and compare block output instead. Many inputs appear twice,
 * since the two modes or two extension sets read them differently.
 */
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace {
using namespace cm_test;

Extensions ext(std::initializer_list<Extension> list) {
  Extensions e;
  for (Extension x : list) e.set(x);
  return e;
}

TEST(InlineParser, CodeSpans) {
  // A run of backticks closes only on a run of the same length, and an opener without one stays
  // text as a whole. An escaped backtick is not part of the run, so after it a single backtick
  // opens. One blank is taken off each side, except when the content is all blanks, and a line
  // ending inside becomes a space. A raw attribute allows a blank before the equals sign but not
  // after it.
  expect_json_cases({
      {"``a``b`", J(CODE("a"), S("b`"))},
      {"`a``", J(S("`a``"))},
      // The closer is the first run of the opener's length, the next run or a later one.
      {"`a``b`c", J(CODE("a``b"), S("c"))},
      {"``a`b``c`d`", J(CODE("a`b"), S("c"), CODE("d"))},
      {"`a``b``", J(S("`a"), CODE("b"))},
      {"\\``a`", J(S("`"), CODE("a"))},
      {"` a `", J(CODE("a"))},
      {"`  `", J(CODE("  "))},
      {"` a `", J(CODE("a")), {}, true},
      {"`a\nb`", J(CODE("a b"))},
      {"`x`{=latex}", J(RAW("latex", "x")), ext({Extension::RawAttribute})},
      {"`x`{ =latex }", J(RAW("latex", "x")), ext({Extension::RawAttribute})},
      {"`x`{= latex}", J(CODE("x"), S("{="), SP, S("latex}")), ext({Extension::RawAttribute})},
      {"`x`{.c}", J(CODE("x", attr("", "[\"c\"]"))), ext({Extension::InlineCodeAttributes})},
      {"`x`{.c}", J(CODE("x"), S("{.c}"))},
  });
}

TEST(InlineParser, BackslashEscapesByRegime) {
  Extensions all = ext({Extension::AllSymbolsEscapable});
  // CommonMark mode drops the backslash before both the star and the tilde. Markdown mode knows a
  // smaller set, so the tilde keeps its backslash until all symbols are escapable; then an escaped
  // space also becomes a no-break space. A backslash at a line end is a hard break in CommonMark
  // mode, but in Markdown mode it needs its extension, or else it stays as text before a soft
  // break.
  expect_json_cases({
      {"\\*a\\~", J(S("*a~"))},
      {"\\*a\\~", J(S("*a\\\\~")), {}, true},
      {"\\~", J(S("~")), all, true},
      {"a\\ b", J(S("a\u00a0b")), all, true},
      {"a\\b", J(S("a\\\\b"))},
      {"\\[x](/u)", J(S("[x](/u)"))},
      {"a\\\nb", J(S("a"), LB, S("b"))},
      {"a\\\nb", J(S("a\\\\"), SB, S("b")), {}, true},
      {"a\\\nb", J(S("a"), LB, S("b")), ext({Extension::EscapedLineBreaks}), true},
      {"a\\", J(S("a\\\\"))},
  });
}

TEST(InlineParser, LineEndings) {
  // Two blanks before the line ending make a hard break and one makes a soft break; either way the
  // blanks vanish, as do those that start the next line. The rows with a code span check the same
  // rule where the blanks do not follow plain text.
  expect_json_cases({
      {"a  \n  b", J(S("a"), LB, S("b"))},
      {"a \nb", J(S("a"), SB, S("b"))},
      {"`c`\nb", J(CODE("c"), SB, S("b"))},
      {"`c`  \nb", J(CODE("c"), LB, S("b"))},
      {"a\nb", J(S("a"), LB, S("b")), ext({Extension::HardLineBreaks})},
  });
}

TEST(InlineParser, EntitiesAndSmartPunctuation) {
  Extensions smart = ext({Extension::Smart});
  // Unknown entity names stay as written, and the number zero gives the replacement character.
  // Dots are taken in threes from the left, so four give an ellipsis and one dot, while two stay.
  // A quote without a partner still turns curly: an apostrophe inside a word, an opening mark at
  // the start.
  expect_json_cases({
      {"&amp;x &#35; &bogus; &#0;", J(S("&x"), SP, S("#"), SP, S("&bogus;"), SP, S("\ufffd"))},
      {"a--b---c-d", J(S("a\u2013b\u2014c-d")), smart},
      {"a..b....", J(S("a..b\u2026.")), smart},
      {"'a'", J(W("Quoted", "[{\"t\":\"SingleQuote\"}," + J(S("a")) + "]")), smart},
      {"it's", J(S("it\u2019s")), smart},
      {"\"a", J(S("\u201ca")), smart},
  });
}

TEST(InlineParser, MathEmojiExamples) {
  Extensions dollars = ext({Extension::TexMathDollars});
  std::string im = W("Math", "[{\"t\":\"InlineMath\"},\"a\"]");
  // When a double dollar finds no double closer, its first dollar becomes text and the second is
  // tried again as an inline opener. A dollar followed by a blank cannot open math.
  expect_json_cases({
      {"$a$", J(im), dollars},
      {"$$a$", J(S("$"), im), dollars},
      {"$ a$", J(S("$"), SP, S("a$")), dollars},
      {"$$a$$", J(W("Math", "[{\"t\":\"DisplayMath\"},\"a\"]")), dollars},
      {":smile:", J(SPAN(attr("", "[\"emoji\"]", "[[\"data-emoji\",\"smile\"]]"), J(S("\U0001F604")))),
       ext({Extension::Emoji})},
      {":nosuchname:", J(S(":nosuchname:")), ext({Extension::Emoji})},
  });
}

// Raw HTML that would open an HTML block at the start of a line follows "t".
TEST(InlineParser, AutolinksAndRawHtml) {
  std::string uri = LINK(J(S("https://x.org/a")), "https://x.org/a");
  // Markdown mode marks autolinks with a class, uri or email, where CommonMark mode adds none. An
  // address gets mailto: in its target but not in its text. A scheme of one letter or an empty
  // part in a domain leaves the brackets as text. Raw HTML is always on in CommonMark mode and
  // needs its extension in Markdown mode. A line ending inside a tag is kept, and shows as an
  // escape in the JSON.
  expect_json_cases({
      {"<https://x.org/a>", J(uri)},
      {"<https://x.org/a>", J(LINK(J(S("https://x.org/a")), "https://x.org/a", "", attr("", "[\"uri\"]"))), {}, true},
      {"<x@y.z>", J(LINK(J(S("x@y.z")), "mailto:x@y.z"))},
      {"<x@y.z>", J(LINK(J(S("x@y.z")), "mailto:x@y.z", "", attr("", "[\"email\"]"))), {}, true},
      {"<a:b>", J(S("<a:b>"))},
      {"<x@y..z>", J(S("<x@y..z>"))},
      {"t <made up>", J(S("t"), SP, RAW("html", "<made up>"))},
      {"a <b>c</b>", J(S("a"), SP, RAW("html", "<b>"), S("c"), RAW("html", "</b>"))},
      {"a <b>c", J(S("a"), SP, S("<b>c")), {}, true},
      {"<b>", J(RAW("html", "<b>")), ext({Extension::RawHtml}), true},
      {"t <!-->x", J(S("t"), SP, RAW("html", "<!-->"), S("x"))},
      {"t <!-- a -- b -->", J(S("t"), SP, RAW("html", "<!-- a -- b -->"))},
      {"<!-x>", J(S("<!-x>"))},
      {"t <?php x ?>", J(S("t"), SP, RAW("html", "<?php x ?>"))},
      {"t <a href='x' w=v hidden/>", J(S("t"), SP, RAW("html", "<a href='x' w=v hidden/>"))},
      {"<a href=>", J(S("<a"), SP, S("href=>"))},
      {"t </a  >", J(S("t"), SP, RAW("html", "</a  >"))},
      {"<a\nhref=x>", J(RAW("html", "<a\\nhref=x>"))},
  });
}

TEST(InlineParser, Emphasis) {
  Extensions strike = ext({Extension::Strikeout});
  Extensions sub = ext({Extension::Subscript});
  Extensions both = ext({Extension::Strikeout, Extension::Subscript});
  Extensions sup = ext({Extension::Superscript});
  std::string a = J(S("a"));
  // For three stars on each side, CommonMark mode puts Emph outside Strong and Markdown mode the
  // reverse. With unequal runs CommonMark mode pairs what it can and leaves the spare star as
  // text, while Markdown mode gives up on the whole. The meaning of tildes depends on the
  // extensions: with strikeout alone one or two strike out, with subscript alone two nest two
  // subscripts, and with both a pair strikes out. The tilde between a letter and a backtick cannot
  // open, because punctuation follows it and no blank or punctuation precedes it.
  expect_json_cases({
      // CommonMark mode
      {"***a***", J(E(J(ST(a))))},
      {"*a**", J(E(a), S("*"))},
      {"**a*", J(S("*"), E(a))},
      {"*foo**bar**baz*", J(E(J(S("foo"), ST(J(S("bar"))), S("baz"))))},
      {"__a__", J(ST(a))},
      {"a_b_c", J(S("a_b_c"))},
      {"a*b*c", J(S("a"), E(J(S("b"))), S("c"))},
      // flanking with Unicode punctuation: "«" is punctuation, so the run
      // after a letter and before it is right-flanking only
      {"*a*\u00ab", J(E(a), S("\u00ab"))},
      {"a*\u00abb*", J(S("a*\u00abb*"))},
      {"*a **b** c*", J(E(J(S("a"), SP, ST(J(S("b"))), SP, S("c"))))},
      // Markdown mode
      {"***a***", J(ST(J(E(a)))), {}, true},
      {"*a**", J(S("*a**")), {}, true},
      {"**a*", J(S("**a*")), {}, true},
      {"****a****", J(S("****a****")), {}, true},
      // strikeout and scripts
      {"~~a~~", J(W("Strikeout", a)), strike},
      // One tilde strikes out as two do, where tildes are no subscript.
      {"~a~", J(W("Strikeout", a)), strike},
      {"a ~~~b~~~", J(S("a"), SP, S("~~~b~~~")), strike},
      {"~a~~", J(S("~a~~")), strike},
      {"a~`x`~", J(S("a~"), W("Code", "[[\"\",[],[]],\"x\"]"), S("~")), strike},
      {"~a~", J(W("Subscript", a)), sub},
      {"~~a~~", J(W("Subscript", J(W("Subscript", a)))), sub},
      {"~~a~~", J(W("Strikeout", a)), both},
      {"~~~a b~~~", J(W("Subscript", J(S("a"), SP, S("b")))), sub, true},
      {"^a b^", J(S("^a"), SP, S("b^")), sup, true},
      {"^ab^", J(W("Superscript", J(S("ab")))), sup, true},
      {"^a b^", J(W("Superscript", J(S("a"), SP, S("b")))), sup},
  });
}

// Plain text is stepped over in blocks of sixteen bytes: a special byte
// stops it wherever it falls in a block, bytes that only look like one
// (other punctuation) do not, and neither do letters of other scripts.
TEST(InlineParser, TextStopsAtEverySpecialByte) {
  // Forty leads in a row put the special byte at every offset of a sixteen-byte block, and the
  // longer ones make the scan pass more than one full block first.
  for (std::size_t k = 1; k <= 40; ++k) {
    const std::string lead(k, 'a');
    for (std::string_view tail : {"*b*", "`b`", "\\*b", "[b](u)", "&amp;b"}) {
      const std::string text = lead + std::string(tail);
      // The link is the fallback of this chain, so a new tail needs its own branch. The escaped
      // star and the entity produce text that must join the lead in one Str, while the other tails
      // end it.
      const std::string expected = tail == "*b*"    ? J(S(lead), E(J(S("b"))))
                                   : tail == "`b`"  ? J(S(lead), CODE("b"))
                                   : tail == "\\*b" ? J(S(lead + "*b"))
                                   : tail == "&amp;b" ? J(S(lead + "&b"))
                                                    : J(S(lead), LINK(J(S("b")), "u"));
      EXPECT_EQ(inlines_json(text, {}, false), expected) << text;
    }
  }
  // With no extensions on, the dollar, tilde, caret, quotes and colon are ordinary text, and only
  // the star near the end starts an element. In the second row the line ending comes after 26
  // letters, part of the way through a second block.
  expect_json_cases({
      {"Caf\u00e9, na\u00efve. 0123456789 (x) {y} %+=-/ ?#$~^'\" @:|;*z*",
       J(S("Caf\u00e9,"), SP, S("na\u00efve."), SP, S("0123456789"), SP, S("(x)"), SP, S("{y}"), SP,
         S("%+=-/"), SP, S("?#$~^'\\\""), SP, S("@:|;"), E(J(S("z"))))},
      {"abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ", J(S("abcdefghijklmnopqrstuvwxyz"), SB,
                                                           S("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))},
  });
}

TEST(InlineParser, MarkSpans) {
  Extensions mark = ext({Extension::Mark});
  std::string m = SPAN(attr("", "[\"mark\"]"), J(S("a")));
  // Exactly two equals signs are used on each side: with three, the outer one on either side stays
  // as text, and a single one never marks.
  expect_json_cases({
      {"==a==", J(m), mark},
      {"===a===", J(S("="), m, S("=")), mark},
      {"=a=", J(S("=a=")), mark},
      {"==*a*==", J(SPAN(attr("", "[\"mark\"]"), J(E(J(S("a")))))), mark},
  });
}

TEST(InlineParser, LinksAndImages) {
  // A bare blank in a destination ends the link in CommonMark mode but is accepted in Markdown
  // mode, which writes blanks as %20. A link cannot hold another link, so the inner one wins and
  // the outer brackets become text; an image may hold one. Brackets bind tighter than emphasis, so
  // a star inside a link does not pair with one outside. Two attribute blocks in a row are merged,
  // giving the same result as one.
  expect_json_cases({
      {"[a](/u)", J(LINK(J(S("a")), "/u"))},
      {"[a](<b c> 't')", J(LINK(J(S("a")), "b c", "t"))},
      {"[a](<b c>)", J(LINK(J(S("a")), "b%20c")), {}, true},
      {"[a](b c)", J(LINK(J(S("a")), "b%20c")), {}, true},
      {"[a](b c)", J(S("[a](b"), SP, S("c)"))},
      {"[a] (/u)", J(S("[a]"), SP, S("(/u)"))},
      {"![a *b*](/i.png \"t\")", J(LINK(J(S("a"), SP, E(J(S("b")))), "/i.png", "t", attr(), "Image"))},
      {"[[a](/u)](/v)", J(S("["), LINK(J(S("a")), "/u"), S("](/v)"))},
      {"![[a](/u)](/v)", J(LINK(J(LINK(J(S("a")), "/u")), "/v", "", attr(), "Image"))},
      {"]", J(S("]"))},
      {"[a", J(S("[a"))},
      {"![a", J(S("![a"))},
      {"*[a*](/u)", J(S("*"), LINK(J(S("a*")), "/u"))},
      {"[a](/u){#x .y}", J(LINK(J(S("a")), "/u", "", attr("x", "[\"y\"]"))), ext({Extension::LinkAttributes})},
      {"[a](/u){#x}{.y}", J(LINK(J(S("a")), "/u", "", attr("x", "[\"y\"]"))), ext({Extension::LinkAttributes})},
  });
}

TEST(InlineParser, ReferenceLinks) {
  // The definitions follow the paragraph after a blank line, so each reference is read before the
  // definition it needs.
  std::string defs = "\n\n[foo]: /f 'T'\n[bar]: /b\n";
  auto para = [&](std::string_view md) { return std::string(md) + defs; };
  std::string foo = LINK(J(S("foo")), "/f", "T");
  // Labels match without regard to case, but the link text keeps its own spelling. An undefined
  // second label leaves both brackets as text even though foo alone is defined. A blank between
  // two brackets separates them, so each is looked up by itself.
  std::vector<std::pair<std::string, std::string>> rows = {
      {para("[foo][]"), J(foo)},
      {para("[foo]"), J(foo)},
      {para("[Foo]"), J(LINK(J(S("Foo")), "/f", "T"))},
      {para("[x][bar]"), J(LINK(J(S("x")), "/b"))},
      {para("[foo][nope]"), J(S("[foo][nope]"))},
      {para("[foo] (/u)"), J(foo, SP, S("(/u)"))},
      {para("[foo] [bar]"), J(foo, SP, LINK(J(S("bar")), "/b"))},
  };
  for (const auto& [md, want] : rows) {
    std::string got = blocks_json(md);
    // Only the start is compared, which covers the first paragraph and its full inline list.
    EXPECT_TRUE(got.starts_with("[{\"t\":\"Para\",\"c\":" + want + "}")) << md << "\n" << got;
  }
  // With this extension the blank no longer separates: x becomes the text and bar the label,
  // although x has no definition.
  std::string spaced = blocks_json(para("[x] [bar]"), ext({Extension::SpacedReferenceLinks}));
  EXPECT_TRUE(spaced.starts_with("[{\"t\":\"Para\",\"c\":" + J(LINK(J(S("x")), "/b")) + "}")) << spaced;
}

TEST(InlineParser, SpansAndNotes) {
  Extensions spans = ext({Extension::BracketedSpans});
  Extensions notes = ext({Extension::InlineNotes});
  // An empty attribute block does not make a span, and neither does a bracket opened with an
  // exclamation mark. An inline note ends at the bracket that balances its opener, so the pair
  // around b stays inside, and its content is wrapped in a paragraph.
  expect_json_cases({
      {"[text]{.c}", J(SPAN(attr("", "[\"c\"]"), J(S("text")))), spans},
      {"[text]{}", J(S("[text]{}")), spans},
      {"![text]{.c}", J(S("![text]{.c}")), spans},
      {"^[a [b] c]", J(W("Note", "[{\"t\":\"Para\",\"c\":" + J(S("a"), SP, S("[b]"), SP, S("c")) + "}]")), notes},
      {"^[a", J(S("^[a")), notes},
  });
  // Each reference gets the full content of the note, so one definition may be used twice. The
  // exclamation mark before a note reference stays as text, and unknown or empty labels are left
  // as written. The definition itself leaves no block.
  std::string fn = blocks_json("x[^1] ![^1] [^2] [^]\n\n[^1]: n\n", ext({Extension::Footnotes}));
  std::string note = W("Note", "[{\"t\":\"Para\",\"c\":" + J(S("n")) + "}]");
  EXPECT_EQ(fn, "[{\"t\":\"Para\",\"c\":" + J(S("x"), note, SP, S("!"), note, SP, S("[^2]"), SP, S("[^]")) + "}]");
  // A note referring to itself links to its own number.
  std::string in_note = blocks_json("x[^1]\n\n[^1]: n[^1]\n", ext({Extension::Footnotes}));
  // Putting the note inside itself would never end, so the inner reference becomes a plain link
  // showing the number, with #fn1 as its target.
  const std::string back = "{\"t\":\"Link\",\"c\":[[\"\",[],[]],[" + S("[1]") + "],[\"#fn1\",\"\"]]}";
  EXPECT_EQ(in_note, "[{\"t\":\"Para\",\"c\":" +
                         J(S("x"), W("Note", "[{\"t\":\"Para\",\"c\":" + J(S("n"), back) + "}]")) + "}]");
}

TEST(InlineParser, EmptyTextAndMeta) {
  EXPECT_EQ(blocks_json(""), "[]");
  // Metadata text yields its inlines directly, with no paragraph around them to unwrap.
  auto meta = velto_readers::commonmark::inline_::parse_meta_inlines("*a*", {}, false);
  ASSERT_EQ(meta.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Emph>(meta[0]));
}

}  // namespace
