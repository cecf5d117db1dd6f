/*
 * Runs small documents through OrgWriter and compares the Org text with literal strings. The
 * helpers paste JSON text together, render decodes and writes it, and check does this for each row
 * of a table. A document that cannot be decoded or written comes back as a message in place of the
 * text, so the comparison shows it. Rows share no state, because render makes a new writer each
 * time and footnote numbers begin at 1 again. The last two tests build their trees directly, being
 * far too large for literals.
 */
#include "velto-writers/src/org/org.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"

namespace velto_writers::org {
namespace {

// JSON builders for the documents of the tables below.
using J = std::string;
J list(std::initializer_list<J> items) {
  J out = "[";
  for (const J& i : items) out += (out.size() > 1 ? "," : "") + i;
  return out + "]";
}
// The text is not escaped, so callers give backslashes and line feeds in JSON form. The same holds
// for code and raw: "\\n" in a C++ literal is a line feed in the document, and "\\\\x" is one
// backslash and an x.
J S(const J& text) { return R"({"t":"Str","c":")" + text + R"("})"; }
const J sp = R"({"t":"Space"})";
const J soft = R"({"t":"SoftBreak"})";
const J br = R"({"t":"LineBreak"})";
J tag(const J& t, const J& c) { return R"({"t":")" + t + R"(","c":)" + c + "}"; }
J words(const J& text) {  // "a b c" as Str and Space
  J out = "[";
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(' ', from);
    // from is 0 only on the first pass, so later words get a Space before them. Two spaces in a
    // row give Space, an empty Str and Space again.
    if (from > 0) out += "," + sp + ",";
    out += S(text.substr(from, at == J::npos ? J::npos : at - from));
    if (at == J::npos) break;
    from = at + 1;
  }
  return out + "]";
}
J para(const J& inlines) { return tag("Para", inlines); }
J plain(const J& inlines) { return tag("Plain", inlines); }
const J rule = R"({"t":"HorizontalRule"})";
const J attr0 = R"(["",[],[]])";
J attr(const J& id, const J& classes, const J& kvs = "[]") {
  return R"([")" + id + R"(",)" + classes + "," + kvs + "]";
}
J header(int level, const J& a, const J& inlines) {
  return tag("Header", "[" + std::to_string(level) + "," + a + "," + inlines + "]");
}
J div(const J& a, const J& blocks) { return tag("Div", "[" + a + "," + blocks + "]"); }
J code(const J& a, const J& text) { return tag("CodeBlock", "[" + a + R"(,")" + text + R"("])"); }
J raw(const J& format, const J& text) { return tag("RawBlock", R"([")" + format + R"(",")" + text + R"("])"); }
J quote(const J& blocks) { return tag("BlockQuote", blocks); }
J bullets(std::initializer_list<J> items) { return tag("BulletList", list(items)); }
J ordered(long start, const J& delim, const J& items) {
  return tag("OrderedList", "[[" + std::to_string(start) + R"(,{"t":"Decimal"},{"t":")" + delim +
                                R"("}],)" + items + "]");
}
J note(const J& blocks) { return tag("Note", blocks); }
J link(const J& inlines, const J& url) {
  return tag("Link", "[" + attr0 + "," + inlines + R"(,[")" + url + R"(",""]])");
}
J img(const J& url) { return tag("Image", "[" + attr0 + R"(,[],[")" + url + R"(",""]])"); }
J citation(const J& id, const J& mode, const J& prefix, const J& suffix) {
  return R"({"citationId":")" + id + R"(","citationPrefix":)" + prefix + R"(,"citationSuffix":)" +
         suffix + R"(,"citationMode":{"t":")" + mode + R"("},"citationNoteNum":0,"citationHash":0})";
}
J cite(const J& citations, const J& fallback) { return tag("Cite", "[" + citations + "," + fallback + "]"); }
J cell(const J& blocks, int rows = 1, int cols = 1) {
  return R"([["",[],[]],{"t":"AlignDefault"},)" + std::to_string(rows) + "," + std::to_string(cols) +
         "," + blocks + "]";
}
J row(const J& cells) { return R"([["",[],[]],)" + cells + "]"; }
// ncols sets only the number of column specifications. Rows are not checked against it, which lets
// a case give a row more cells than that. One body is made even when body_rows is "[]".
J table(int ncols, const J& caption, const J& head_rows, const J& body_rows, const J& foot_rows = "[]") {
  J specs = "[";
  for (int i = 0; i < ncols; ++i) specs += J(i ? "," : "") + R"([{"t":"AlignDefault"},{"t":"ColWidthDefault"}])";
  specs += "]";
  return tag("Table", "[" + attr0 + ",[null," + caption + "]," + specs + ",[" + attr0 + "," + head_rows +
                          "],[[" + attr0 + ",0,[]," + body_rows + "]],[" + attr0 + "," + foot_rows + "]]");
}

velto_core::WriterOptions opts(std::size_t columns = 72,
                               velto_core::WrapMode wrap = velto_core::WrapMode::Auto) {
  velto_core::WriterOptions o;
  o.columns = columns;
  o.wrap = wrap;
  o.extensions.set(velto_core::Extension::Citations);
  o.extensions.set(velto_core::Extension::TaskLists);
  return o;
}
velto_core::WriterOptions with(velto_core::Extension e, bool on) {
  velto_core::WriterOptions o = opts();
  if (on) o.extensions.set(e);
  else o.extensions.clear(e);
  return o;
}

std::string render(const J& given, const velto_core::WriterOptions& options = opts()) {
  // A case may give one block or an array of them. A block is a JSON object and starts with a
  // brace, so the first character tells them apart.
  const J blocks = given.starts_with("[") ? given : "[" + given + "]";
  auto doc = velto_ast::codec::from_json(R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":)" +
                                         blocks + "}");
  // EXPECT_TRUE records a failure but does not return, so the next line has to leave before doc is
  // dereferenced.
  EXPECT_TRUE(doc) << doc.error().message() << "\n" << blocks;
  if (!doc) return "bad json";
  auto out = OrgWriter().write(*doc, options);
  if (!out) return "error: " + out.error().message();
  return *out;
}

struct Case {
  J blocks;
  std::string expected;
  velto_core::WriterOptions options = opts();
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(render(c.blocks, c.options), c.expected) << c.blocks;
}

TEST(OrgWriter, SeparatesBlocks) {
  // A drawer needs a second class for its name. A row below has only the class "drawer" and gets
  // just the content, without drawer lines.
  const J drawer = div(attr("", R"(["drawer","LOGBOOK"])"), "[]");
  // The gap depends on both neighbours: after a headline, a paragraph follows on the next line but
  // a rule only after a blank one. A raw block that the writer drops, here rtf, counts as absent,
  // so the Plain and the rule around it still get their one blank line.
  check({
      {"[]", ""},
      {list({para(words("a")), para(words("b"))}), "a\n\nb"},
      // A paragraph after text would join it.
      {list({plain(words("a")), para(words("b"))}), "a\n\nb"},
      {list({header(1, attr0, words("H")), para(words("b"))}), "* H\nb"},
      {list({header(1, attr0, words("H")), code(attr0, "x")}), "* H\n#+begin_example\nx\n#+end_example"},
      {list({header(1, attr0, words("H")), rule}), "* H\n\n--------------"},
      {list({header(1, attr0, words("H")), drawer}), "* H\n:LOGBOOK:\n\n:END:"},
      {list({header(1, attr0, words("H")), div(attr("", R"(["drawer"])"), list({para(words("x"))}))}),
       "* H\n\nx"},
      {list({plain(words("a")), raw("HTML", "<b>")}), "a\n\n#+begin_export html\n<b>\n#+end_export"},
      {list({plain(words("a")), raw("latex", "\\\\x")}), "a\n\\x"},
      {list({para(words("a")), raw("rtf", "x"), para(words("b"))}), "a\n\nb"},
      {list({plain(words("a")), raw("rtf", "x"), rule}), "a\n\n--------------"},
  });
}

TEST(OrgWriter, ParagraphStartsAndWrapping) {
  // At 9 columns "three four" needs 10 and is broken, so three stands alone. "four five" is
  // exactly 9 and stays together: a line may fill the limit.
  const J long_para = para(words("one two three four five six"));
  // U+200B, a zero-width space, keeps a leading *, # or | from being read as a headline, keyword
  // or table, inside list items too. With 0 columns each word gets its own line, but a word
  // without spaces is not split even at 4.
  check({
      // A marker that could open emphasis is set apart as well.
      {para(words("*not a headline")), "\u200B*\u200Bnot a headline"},
      {para(words("#x")), "\u200B#x"},
      {para(words("|x")), "\u200B|x"},
      {para(list({tag("Strong", words("b"))})), "*b*"},
      {bullets({list({para(words("*x"))})}), "- \u200B*\u200Bx"},
      {long_para, "one two\nthree\nfour five\nsix", opts(9)},
      {long_para, "one two three four five six", opts(5, velto_core::WrapMode::None)},
      {para(list({S("a"), sp, S("b"), soft, S("c")})), "a b\nc", opts(72, velto_core::WrapMode::Preserve)},
      {para(words("a bb c")), "a\nbb\nc", opts(0)},
      {para(list({S("日本語日本語")})), "日本語日本語", opts(4)},
  });
}

// A word Org would read as markup at a line start never starts a filled line.
TEST(OrgWriter, KeepsMarkupWordsOffLineStarts) {
  // None of these words begins "word" or "end", so a line that starts with one was broken right
  // before it. Twenty repeats at two widths put the break at many different places.
  for (const std::string word : {"*", "**", "-", "+", "1.", "12)", "a.", "#", "#+key:", ":", ":x:", "|", "[fn:1]", "-----"}) {
    for (std::size_t columns : {std::size_t{72}, std::size_t{10}}) {
      std::string text;
      for (int i = 0; i < 20; ++i) text += "word " + word + " ";
      text += "end";
      const std::string out = render(para(words(text)), opts(columns));
      std::size_t from = 0;
      while (from < out.size()) {
        // On the last line find gives npos, which min turns into out.size(). from then becomes one
        // more than the size and ends the loop.
        const std::size_t end = std::min(out.find('\n', from), out.size());
        const std::string line = out.substr(from, end - from);
        EXPECT_FALSE(line.starts_with(word)) << word << " at " << columns << ":\n" << out;
        from = end + 1;
      }
    }
  }
  // After a hard break the word is escaped instead.
  check({{para(list({S("a"), br, S("-"), sp, S("b")})), "a\\\\\n\u200B- b"},
         {para(list({S("-"), sp, S("b")})), "\u200B- b"}});
}

TEST(OrgWriter, Inlines) {
  const J dq = tag("Quoted", R"([{"t":"DoubleQuote"},)" + words("q") + "]");
  // Quoted text gets straight quotes with Smart on and curly ones in the plain opts() row. Raw
  // formats match without regard to case: HTML goes into an @@html:...@@ snippet, while LaTeX is
  // written as it stands.
  check({
      {para(list({S("1990\u20132000\u2014x\u2026")})), "1990--2000---x..."},
      {para(list({dq})), "\"q\"", with(velto_core::Extension::Smart, true)},
      {para(list({dq})), "\u201Cq\u201D"},
      {para(list({tag("Emph", words("a b")), sp, tag("Underline", words("u")), sp,
                  tag("Strikeout", words("s")), sp, tag("Superscript", words("2")), sp,
                  tag("Subscript", words("i")), sp,
                  tag("Code", R"([["",[],[]],"x=1"])")})),
       "/a b/ _u_ +s+ ^{2} _{i} =x=1="},
      {para(list({tag("Emph", list({S("a"), br, S("b")}))})), "/a\\\\\nb/"},
      {para(list({tag("Math", R"([{"t":"InlineMath"},"x"])"), sp, tag("Math", R"([{"t":"DisplayMath"},"y"])")})),
       "\\(x\\) \\[y\\]"},
      {para(list({tag("RawInline", R"(["HTML","<b>"])"), tag("RawInline", R"(["LaTeX","\\x"])")})), "@@html:<b>@@\\x"},
  });
}

TEST(OrgWriter, Links) {
  // A description that only repeats the target is left out. In the second row a%20b decodes to "a
  // b", which equals the text, so [[file:a b]] is enough. A bare relative path gains the file:
  // prefix, but one that starts with ./ or a drive letter, or has a scheme, does not.
  check({
      {para(list({link(words("http://a.org"), "http://a.org")})), "[[http://a.org]]"},
      {para(list({link(words("a b"), "a%20b")})), "[[file:a b]]"},
      {para(list({link(words("here"), "notes.org")})), "[[file:notes.org][here]]"},
      // No headline carries the CUSTOM_ID: Org could not export the link.
      {para(list({link(words("x"), "#intro")})), "x"},
      {para(list({link(words("x"), "./a")})), "[[./a][x]]"},
      {para(list({link(words("x"), "C:/data.txt")})), "[[C:/data.txt][x]]"},
      {para(list({link(words("x"), "mailto:me@x")})), "[[mailto:me@x][x]]"},
      // A bracket in the target would end the link early.
      {para(list({link(words("x"), "http://a.org/?q=[1]")})), "[[http://a.org/?q=%5B1%5D][x]]"},
      {para(list({img("img.png")})), "[[file:img.png]]"},
      {para(list({link(list({img("img.png")}), "a.html")})), "[[file:a.html][[[file:img.png]]]]"},
      {para(list({link(words("x"), "")})), "[[][x]]"},
      {para(list({link("[]", "")})), "[[]]"},
  });
}

TEST(OrgWriter, Citations) {
  // The suffix of b opens with a comma that the writer has to drop, keeping the space, to reach
  // "@b p. 4". The fallback words appear only when the Citations extension is off.
  const J two = cite(list({citation("a", "NormalCitation", "[]", "[]"),
                          citation("b", "NormalCitation", "[]", list({S(","), sp, S("p."), sp, S("4")}))}),
                     words("fallback"));
  check({
      {para(list({two})), "[cite:@a; @b p. 4]"},
      {para(list({cite(list({citation("k", "AuthorInText", "[]", "[]")}), "[]")})), "[cite/t:@k]"},
      {para(list({cite(list({citation("k", "SuppressAuthor", words("see"), "[]")}), "[]")})), "[cite/na:see @k]"},
      {para(list({two})), "fallback", with(velto_core::Extension::Citations, false)},
  });
}

TEST(OrgWriter, Footnotes) {
  // A note inside a note gets the next number and its own entry after the outer one. In the case
  // with 12 columns, "[fn:1] " takes 7, so "one two" would end at 14. Each word therefore gets its
  // own line, and the later ones are indented by 7 to stay in the note.
  check({
      {para(list({S("a"), note(list({para(words("n"))}))})), "a[fn:1]\n\n[fn:1] n"},
      {para(list({S("a"), note(list({para(list({S("b"), note(list({para(words("c"))}))}))}))})),
       "a[fn:1]\n\n[fn:1] b[fn:2]\n\n[fn:2] c"},
      {para(list({S("a"), note(list({para(words("one two three"))}))})), "a[fn:1]\n\n[fn:1] one\n       two\n       three",
       opts(12)},
      {para(list({S("a"), note("[]")})), "a[fn:1]\n\n[fn:1]"},
  });
}

TEST(OrgWriter, Headings) {
  check({
      {header(0, attr0, words("a")), "* a"},
      {header(40, attr0, words("a")), std::string(32, '*') + " a"},
      {header(2, attr0, "[]"), "** "},
      {header(1, attr("intro", R"(["x"])", R"([["k","v"]])"), words("T")),
       "* T\n:PROPERTIES:\n:CUSTOM_ID: intro\n:CLASS: x\n:k: v\n:END:"},
      {header(1, attr0, list({S("a"), br, S("b")})), "* a\\\\ b"},
  });
}

TEST(OrgWriter, CodeAndRawBlocks) {
  // Org would read a code line that opens with * or #+ as markup, so it gains a comma after its
  // indentation. Lines that already have commas there gain one more, as ,*e becomes ,,*e, so that
  // taking one away restores the text. #d has no plus and stays. The first class names the
  // language, sometimes under another name, such as bash to sh.
  check({
      // Only the final line feed is left to the reader: the blank line before it stays.
      {code(attr("", R"(["lua"])"), "*a\\n#+b\\n  *c\\n#d\\n,*e\\n,,#+f\\n\\n"),
       "#+begin_src lua\n,*a\n,#+b\n  ,*c\n#d\n,,*e\n,,,#+f\n\n#+end_src"},
      {code(attr("", R"(["bash"])"), "x"), "#+begin_src sh\nx\n#+end_src"},
      {code(attr("", R"(["commonlisp"])"), "x"), "#+begin_src lisp\nx\n#+end_src"},
      {code(attr("", R"(["c"])"), "x"), "#+begin_src C\nx\n#+end_src"},
      {code(attr("", R"(["r"])"), ""), "#+begin_src R\n#+end_src"},
      {code(attr("", R"(["lua","numberLines"])", R"([["startFrom","10"]])"), "x"), "#+begin_src lua -n 10\nx\n#+end_src"},
      {code(attr("", R"(["numberLines"])"), "x"), "#+begin_src numberLines -n\nx\n#+end_src"},
      {code(attr("", "[]", R"([["startFrom","10"]])"), "x"), "#+begin_example\nx\n#+end_example"},
      {code(attr("c1", R"(["py"])"), "x"), "#+name: c1\n#+begin_src py\nx\n#+end_src"},
      {raw("HTML", "<a>\\n<b>\\n"), "#+begin_export html\n<a>\n<b>\n#+end_export"},
      {raw("html", ""), "#+begin_export html\n\n#+end_export"},
      {raw("markdown", "x"), ""},
      {raw("org", "* x\\n"), "* x"},
  });
}

TEST(OrgWriter, QuotesVerseFiguresDivisions) {
  check({
      {quote(list({para(words("q"))})), "#+begin_quote\nq\n#+end_quote"},
      {quote("[]"), "#+begin_quote\n#+end_quote"},
      {tag("LineBlock", list({words("a b"), "[]", words("c")})), "#+begin_verse\n  a b\n\n  c\n#+end_verse"},
      {tag("LineBlock", "[[]]"), "#+begin_verse\n#+end_verse"},
      {rule, "--------------"},
      {div(attr("", R"(["drawer","LOGBOOK"])"), list({para(words("x"))})), ":LOGBOOK:\n\nx\n\n:END:"},
      {div(attr("w1", R"(["Warning","big"])", R"([["k","v"]])"), list({para(words("x"))})),
       "#+name: w1\n#+attr_html: :class big :k v\n#+begin_Warning\nx\n#+end_Warning"},
      {div(attr("", R"(["note"])"), "[]"), "#+begin_note\n#+end_note"},
      {div(attr("sec", R"(["x"])"), "[]"), "<<sec>>"},
      {div(attr("sec", "[]"), list({para(words("x"))})), "<<sec>>\nx"},
      {div(attr0, list({para(words("x"))})), "x"},
      {list({tag("Figure", "[" + attr("fig", "[]") + ",[null,[]],[]]"), para(words("x"))}), "<<fig>>\n\n\nx"},
      {tag("Figure", "[" + attr0 + ",[null," + list({para(words("a")), para(words("b"))}) + "]," +
                         list({para(list({img("i.png")}))}) + "]"),
       "#+caption: a\\\\ b\n[[file:i.png]]"},
  });
}

TEST(OrgWriter, Lists) {
  // Ten items, so that the marker grows from "1. " to "10. " and the indent of wrapped lines has
  // to grow with it, from 3 columns to 4.
  J items = "[";
  for (int i = 0; i < 10; ++i) items += J(i ? "," : "") + list({plain(words("a b"))});
  items += "]";
  // Here the mark is a Str of its own, while in done it is joined to the word. Both must be
  // recognised.
  const J box = list({plain(list({S("\u2610"), sp, S("todo")}))});
  const J done = list({plain(list({S("\u2612done")}))});
  auto deflist = [](const J& term, const J& defs) { return tag("DefinitionList", "[[" + term + "," + defs + "]]"); };
  // Items are set apart by a blank line when one holds a paragraph, or code after its text, but
  // not for a nested list. A start other than 1 is written as [@5] on the first item only. It does
  // not count for the indent, which stays at the 3 columns of "5) ".
  check({
      {bullets({list({plain(words("a"))}), list({plain(words("b"))})}), "- a\n- b"},
      {bullets({list({para(words("a"))}), list({plain(words("b"))})}), "- a\n\n- b"},
      {bullets({list({plain(words("a")), bullets({list({plain(words("b"))})})}), list({plain(words("c"))})}),
       "- a\n  - b\n- c"},
      {bullets({list({plain(words("a")), code(attr0, "x")}), list({plain(words("c"))})}),
       "- a\n  #+begin_example\n  x\n  #+end_example\n\n- c"},
      {bullets({box, done}), "- [ ] todo\n- [X]done"},
      {bullets({box}), "- \u2610 todo", with(velto_core::Extension::TaskLists, false)},
      {ordered(5, "OneParen", list({list({plain(words("a b"))}), list({plain(words("c"))})})),
       "5) [@5] a\n   b\n6) c", opts(5)},
      {ordered(1, "Period", list({list({plain(words("a"))})})), "1. a"},
      {ordered(0, "Period", list({list({plain(words("a"))})})), "0. [@0] a"},
      {ordered(-3, "DefaultDelim", list({list({plain(words("a"))}), list({plain(words("b"))})})),
       "-3. [@-3] a\n-2. b"},
      {ordered(1, "Period", items),
       "1. a\n   b\n2. a\n   b\n3. a\n   b\n4. a\n   b\n5. a\n   b\n6. a\n   b\n7. a\n   b\n8. a\n   b\n"
       "9. a\n   b\n10. a\n    b",
       opts(5)},
      {deflist(words("Apple"), list({list({plain(words("fruit"))})})), "- Apple :: fruit"},
      {deflist(words("Apple"), "[]"), "- Apple :: "},
      {deflist(words("Apple"), list({list({code(attr0, "x")})})),
       "- Apple ::\n  #+begin_example\n  x\n  #+end_example"},
      {tag("BulletList", "[]"), ""},
  });
}

TEST(OrgWriter, Tables) {
  const J ab = row(list({cell(list({plain(words("a"))})), cell(list({plain(words("b"))}))}));
  // ccc makes the first column 3 wide, so a is padded to match and the rule gets 3 + 2 = 5 dashes
  // there.
  const J cd = row(list({cell(list({plain(words("ccc"))})), cell(list({plain(words("d"))}))}));
  // The rule comes after the last head row, so two head rows share one and a table without a head
  // has none. A cell that spans columns or rows leaves blank cells where it reaches. Code in a
  // cell takes three table lines, and its neighbour is blank on the last two.
  check({
      {table(2, "[]", list({ab}), list({cd})), "| a   | b |\n|-----+---|\n| ccc | d |"},
      {table(2, "[]", "[]", list({ab, cd})), "| a   | b |\n| ccc | d |"},
      {table(2, "[]", list({ab, ab}), list({cd})), "| a   | b |\n| a   | b |\n|-----+---|\n| ccc | d |"},
      {table(3, "[]", "[]",
             list({row(list({cell(list({plain(words("wide"))}), 1, 2), cell(list({plain(words("z"))}))}))})),
       "| wide |  | z |"},
      {table(2, "[]", "[]",
             list({row(list({cell(list({plain(words("a"))}), 2, 1), cell(list({plain(words("b"))}))})),
                   row(list({cell(list({plain(words("c"))}))}))})),
       "| a | b |\n|   | c |"},
      {table(2, "[]", "[]", list({row(list({cell(list({code(attr0, "x")})), cell(list({plain(words("b"))}))}))})),
       "| #+begin_example | b |\n| x               |   |\n| #+end_example   |   |"},
      // No rows: the caption has no table to stand before.
      {table(2, list({plain(words("Sales"))}), "[]", "[]"), "Sales"},
      {table(2, "[]", "[]", "[]"), ""},
      {table(0, list({plain(words("Sales"))}), "[]", "[]"), "Sales"},
      {table(1, list({plain(words("T"))}), "[]", list({row(list({cell(list({plain(words("x"))}))}))})),
       "#+caption: T\n| x |"},
      // A row longer than the column specifications widens the table.
      {table(1, "[]", "[]", list({ab})), "| a | b |"},
  });
}

TEST(OrgWriter, KeepsTheDocumentAndAnswersLayoutQuestions) {
  OrgWriter w;
  EXPECT_TRUE(w.body_ends_with_newline());
  ASSERT_TRUE(w.default_template());
  EXPECT_EQ(w.default_template()->size(), 451u);
  auto doc = velto_ast::codec::from_json(R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)" +
                                         bullets({list({plain(list({S("\u2610 x")}))})}) + "]}");
  ASSERT_TRUE(doc);
  // Copied before the write. The writer turns the item's checkbox into [ ] in its output, and that
  // must not show in the caller's tree.
  const auto before = *doc;
  ASSERT_TRUE(w.write(*doc, opts()));
  EXPECT_EQ(*doc, before);
}

// Forms whose output grows faster than the document fail with the budget's
// message instead of exhausting memory.
TEST(OrgWriter, ChargesTheBudget) {
  velto_ast::ast::Document deep;
  // Points to the block list that the next level goes into. It stays valid because a list gets no
  // further push_back once the pointer has moved inside it.
  velto_ast::ast::Blocks* at = &deep.blocks;
  for (int i = 0; i < 100'000; ++i) {
    velto_ast::ast::BulletList l;
    l.items.emplace_back();
    // The x on each level makes the output grow: bullets indent by 2, so 100,000 lines need about
    // 2 + 4 + ... + 200,000, or 10^10, spaces.
    l.items.back().push_back(velto_ast::ast::Plain{{velto_ast::ast::Str{"x"}}});
    at->push_back(std::move(l));
    at = &std::get<velto_ast::ast::BulletList>(at->back()).items.back();
  }
  auto out = OrgWriter().write(deep, opts());
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().message().find("far larger"), std::string::npos) << out.error().message();

  velto_ast::ast::Table t;
  // The 10,000 rows hold no cells, yet each has to be filled up to 10,000 columns, so a small
  // document asks for 10^8 cells.
  t.col_specs.resize(10'000);
  t.bodies.emplace_back();
  t.bodies.back().body.resize(10'000);
  velto_ast::ast::Document wide;
  wide.blocks.push_back(velto_ast::ast::TableBlock{std::move(t)});
  out = OrgWriter().write(wide, opts());
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().message().find("far larger"), std::string::npos) << out.error().message();
}

// A million levels of nesting write on fresh stack segments.
TEST(OrgWriter, WritesDeepDocuments) {
  namespace ast = velto_ast::ast;
  constexpr int kDepth = 1'000'000;
  // wrap_block appends one container to the list it is given and returns the list inside that
  // container, so the loop goes down a level per call without recursion.
  auto nest = [&](auto wrap_block) {
    ast::Document doc;
    ast::Blocks* at = &doc.blocks;
    for (int i = 0; i < kDepth; ++i) at = wrap_block(*at);
    at->push_back(ast::Plain{{ast::Str{"x"}}});
    return doc;
  };
  ast::Document quotes = nest([](ast::Blocks& at) {
    at.push_back(ast::BlockQuote{});
    return &std::get<ast::BlockQuote>(at.back()).content;
  });
  ast::Document divs = nest([](ast::Blocks& at) {
    at.push_back(ast::Div{});
    return &std::get<ast::Div>(at.back()).content;
  });
  ast::Document notes = nest([](ast::Blocks& at) {
    at.push_back(ast::Plain{});
    auto& inl = std::get<ast::Plain>(at.back()).content;
    inl.push_back(ast::Note{});
    return &std::get<ast::Note>(inl.back()).content;
  });
  ast::Document emph;
  {
    emph.blocks.push_back(ast::Plain{});
    ast::Inlines* at = &std::get<ast::Plain>(emph.blocks.back()).content;
    for (int i = 0; i < kDepth; ++i) {
      at->push_back(ast::Emph{});
      at = &std::get<ast::Emph>(at->back()).content;
    }
    at->push_back(ast::Str{"x"});
  }
  // Pointers, since a braced list of documents would copy these trees.
  for (const ast::Document* doc : std::vector<const ast::Document*>{&quotes, &divs, &notes, &emph}) {
    auto out = OrgWriter().write(*doc, opts());
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_NE(out->find('x'), std::string::npos);
  }
}

}  // namespace
}  // namespace velto_writers::org
