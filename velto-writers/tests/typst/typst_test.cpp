/*
 * Checks the Typst text written for small documents, mostly as tables of input and exact expected
 * output. The builder functions assemble the JSON form of a document as strings; render() decodes
 * it, runs the writer and returns either the output or an error text, and check() compares that
 * for each case. The last two tests build their trees directly in memory, because they need
 * nesting of thousands to a million levels. They look for an error message or a surviving letter
 * instead of comparing whole outputs.
 */
#include "velto-writers/src/typst/typst.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"

namespace velto_writers::typst {
namespace {

// JSON builders for the documents of the tables below.
using J = std::string;
J list(std::initializer_list<J> items) {
  J out = "[";
  // The string is longer than the opening bracket once an item has been added, which is what
  // decides the comma.
  for (const J& i : items) out += (out.size() > 1 ? "," : "") + i;
  return out + "]";
}
// The text goes into the JSON literal as it is, so callers must supply JSON escapes themselves. A
// tab is written "\\t" in the C++ source, reaches the decoder as \t and becomes a tab there.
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
    // A start beyond 0 means a word has already been written, so the Space goes between words and
    // not before the first. For "a b" the loop writes a, moves on to index 2, then writes the
    // Space and b. Two spaces in a row would produce an empty Str between two Spaces.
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
// The classes and key-value pairs are ready-made JSON arrays, while the id is bare text that gets
// its quotes here.
J attr(const J& id, const J& classes = "[]", const J& kvs = "[]") {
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
J ordered(long start, const J& style, const J& delim, const J& items) {
  return tag("OrderedList", "[[" + std::to_string(start) + R"(,{"t":")" + style + R"("},{"t":")" + delim +
                                R"("}],)" + items + "]");
}
J deflist(const J& items) { return tag("DefinitionList", items); }
J note(const J& blocks) { return tag("Note", blocks); }
// The link target is a pair of URL and title; the title is left empty.
J link(const J& inlines, const J& url) {
  return tag("Link", "[" + attr0 + "," + inlines + R"(,[")" + url + R"(",""]])");
}
J img(const J& a, const J& alt, const J& url) { return tag("Image", "[" + a + "," + alt + R"(,[")" + url + R"(",""]])"); }
J span(const J& a, const J& inlines) { return tag("Span", "[" + a + "," + inlines + "]"); }
J math(const J& kind, const J& tex) { return tag("Math", R"([{"t":")" + kind + R"("},")" + tex + R"("])"); }
J citation(const J& id) {
  return R"({"citationId":")" + id +
         R"(","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0})";
}
// The citation's own inline text is left empty, so whatever the writer prints for it must come
// from the citation keys.
J cite(const J& citations) { return tag("Cite", "[" + citations + ",[]]"); }
J cell(const J& blocks, int rows = 1, int cols = 1) {
  return R"([["",[],[]],{"t":"AlignDefault"},)" + std::to_string(rows) + "," + std::to_string(cols) +
         "," + blocks + "]";
}
J row(const J& cells) { return R"([["",[],[]],)" + cells + "]"; }
// An empty width selects the default column width; otherwise the string is inserted as a JSON
// number, such as 0.5 for half the line.
J colspec(const J& align, const J& width) {
  return R"([{"t":")" + align + R"("},)" + (width.empty() ? R"({"t":"ColWidthDefault"})" : R"({"t":"ColWidth","c":)" + width + "}") + "]";
}
J defaults(int n) {
  J specs = "[";
  for (int i = 0; i < n; ++i) specs += J(i ? "," : "") + colspec("AlignDefault", "");
  return specs + "]";
}
// The caption is a list of blocks, preceded by a null short caption. Head and foot take lists of
// rows, but the bodies argument takes a list of body() results, each with its own head rows.
J table(const J& a, const J& specs, const J& caption, const J& head_rows, const J& bodies, const J& foot_rows = "[]") {
  return tag("Table", "[" + a + ",[null," + caption + "]," + specs + ",[" + attr0 + "," + head_rows + "]," + bodies +
                          ",[" + attr0 + "," + foot_rows + "]]");
}
// The 0 is the number of row-head columns; head holds the rows that open this body, separate from
// the table's own head.
J body(const J& head, const J& rows) { return "[" + attr0 + ",0," + head + "," + rows + "]"; }
J figure(const J& caption, const J& blocks) { return tag("Figure", "[" + attr0 + ",[null," + caption + "]," + blocks + "]"); }

velto_core::WriterOptions opts(std::size_t columns = 72, velto_core::WrapMode wrap = velto_core::WrapMode::Auto,
                               bool smart = false) {
  velto_core::WriterOptions o;
  o.columns = columns;
  o.wrap = wrap;
  if (smart) o.extensions.set(velto_core::Extension::Smart);
  return o;
}
const velto_core::WriterOptions smart = opts(72, velto_core::WrapMode::Auto, true);

std::string render(const J& given, const velto_core::WriterOptions& options = opts(), const J& meta = "{}") {
  // A lone block is a JSON object and starts with a brace, so it is wrapped into a list here;
  // lists pass through unchanged.
  const J blocks = given.starts_with("[") ? given : "[" + given + "]";
  auto doc = velto_ast::codec::from_json(R"({"rizozi-api-version":[1,23,1,2],"meta":)" + meta + R"(,"blocks":)" +
                                         blocks + "}");
  // The streamed operands are evaluated only when the expectation fails, so error() is not called
  // on a document that decoded.
  EXPECT_TRUE(doc) << doc.error().message() << "\n" << blocks;
  // EXPECT_TRUE does not leave the function, so this return keeps the dereference below from
  // reaching an empty result. The text also makes the caller's comparison fail.
  if (!doc) return "bad json";
  auto out = TypstWriter().write(*doc, options);
  // A writer error comes back as text and shows up in the failed comparison with its message.
  if (!out) return "error: " + out.error().message();
  return *out;
}

// One row of a test table; the options may be left out and then mean 72 columns, automatic
// wrapping and no smart punctuation.
struct Case {
  J blocks;
  std::string expected;
  velto_core::WriterOptions options = opts();
};

void check(const std::vector<Case>& cases) {
  // EXPECT_EQ lets the remaining cases run after a failure, and the streamed JSON tells which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(render(c.blocks, c.options), c.expected) << c.blocks;
}

TEST(TypstWriter, CitesWithABibliography) {
  const J bibliography = R"({"bibliography":{"t":"MetaString","c":"refs.bib"}})";
  // Citations use the short @key form only when the metadata names a bibliography; the same input
  // without one is covered among the inlines.
  EXPECT_EQ(render(plain(list({cite(list({citation("a"), citation("b")}))})), opts(), bibliography), "@a@b");
  // This key contains brackets and braces, which the @ form cannot carry, so it moves into a
  // quoted label.
  EXPECT_EQ(render(plain(list({cite(list({citation("3]{k}")}))})), opts(), bibliography),
            "#cite(label(\"3]{k}\"))");
}

TEST(TypstWriter, JoinsBlocks) {
  // A heading is followed by one newline, other blocks by a blank line. The HTML block is dropped
  // and leaves no extra gap: heading and paragraph join as if it were not there. The raw Typst
  // block ends in two newlines of its own, and these are not added to the separator.
  check({
      {"[]", ""},
      {list({header(1, attr0, words("H")), para(words("b"))}), "= H\nb"},
      {list({para(words("a")), para(words("b"))}), "a\n\nb"},
      {list({header(1, attr0, words("H")), raw("html", "<b>"), para(words("b"))}), "= H\nb"},
      {list({raw("typst", "#x\\n\\n"), plain(words("b"))}), "#x\n\nb"},
      {list({rule}), "#line(length: 100%)"},
      {list({tag("LineBlock", list({words("a b"), words("c")}))}), "a b \\ c"},
  });
}

TEST(TypstWriter, WritesHeadings) {
  // Levels are clamped to 1 through 32, so 0 gives one equals sign and 40 gives thirty-two. An
  // unnumbered heading needs the function form, as the equals-sign form has no place for the
  // numbering argument. Ids made of letters, digits and characters such as dot, colon, underscore
  // and hyphen become <id>; one with a space or slash needs #label, where a tab turns into a
  // space.
  check({
      {header(0, attr0, words("a")), "= a"},
      {header(40, attr0, words("a")), std::string(32, '=') + " a"},
      {header(0, attr("", R"(["unnumbered"])"), words("a")), "#heading(level: 1, numbering: none)[a]"},
      {header(2, attr("intro"), words("a")), "== a\n<intro>"},
      {header(2, attr("a b\\tc"), words("a")), "== a\n#label(\"a b c\")"},
      {header(2, attr("a/b"), words("a")), "== a\n#label(\"a/b\")"},
      {header(2, attr("x.y:z_1-2"), words("a")), "== a\n<x.y:z_1-2>"},
      {header(1, attr0, words("= a")), "= \\= a"},
  });
}

TEST(TypstWriter, FencesCode) {
  // The fence must be longer than the backtick runs in the code, or the code would close it: a run
  // of 4 gets a fence of 5, and 3 is the minimum. Of several classes the first becomes the
  // language.
  check({
      {code(attr0, "a ```` b"), "`````\na ```` b\n`````"},
      {code(attr("", R"(["lua","x"])"), "x"), "```lua\nx\n```"},
      {code(attr0, "x"), "```\nx\n```"},
  });
}

TEST(TypstWriter, WritesLists) {
  // One item with a paragraph is enough to put blank lines between the items, while plain items
  // stay tight. Continuation lines are indented by the two columns of the marker, but blank lines
  // stay empty, as the code block with CRLF line ends shows. An ordered list starting at 1 in the
  // "1." style needs only the plus sign. Other lists are wrapped in a block so that the set rule
  // ends with the list; a start of -2 is raised to 0.
  check({
      {bullets({list({plain(words("a"))}), list({plain(words("b"))})}), "- a\n- b"},
      {bullets({list({plain(words("a"))}), list({para(words("b"))})}), "- a\n\n- b"},
      {bullets({list({para(words("a")), para(words("b"))})}), "- a\n\n  b"},
      {bullets({list({plain(words("a")), bullets({list({plain(words("b"))})})})}), "- a\n\n  - b"},
      {bullets({"[]", list({plain(words("b"))})}), "- \n- b"},
      {tag("BulletList", "[]"), ""},
      {bullets({list({code(attr0, "a\\r\\nb\\r\\n\\r\\nc")})}), "- ```\n  a\n  b\n\n  c\n  ```"},
      {bullets({list({plain(list({S("a"), soft}))}), list({plain(words("b"))})}), "- a\n- b",
       opts(72, velto_core::WrapMode::Preserve)},
      {ordered(1, "Decimal", "Period", list({list({plain(words("a"))})})), "+ a"},
      {ordered(3, "Decimal", "Period", list({list({plain(words("a"))})})),
       "#block[\n#set enum(numbering: \"1.\", start: 3)\n+ a\n]"},
      {ordered(1, "LowerAlpha", "TwoParens", list({list({plain(words("a"))})})),
       "#block[\n#set enum(numbering: \"(a)\", start: 1)\n+ a\n]"},
      {ordered(-2, "UpperRoman", "OneParen", list({list({plain(words("a"))})})),
       "#block[\n#set enum(numbering: \"I)\", start: 0)\n+ a\n]"},
      {ordered(1, "Example", "DefaultDelim", list({list({plain(words("a"))})})),
       "#block[\n#set enum(numbering: \"1.\", start: 1)\n+ a\n]"},
  });
}

TEST(TypstWriter, WritesTermsFiguresAndDivs) {
  // An unescaped colon would end the term early, so the one in the term's text gets a backslash
  // while those inside the URL string do not.
  const J term = list({S("a:"), sp, link(words("x"), "http://a:b")});
  // Several definitions of a term share one block, separated by a blank line, and a term without
  // definitions still gets an empty block. A figure holding just an image passes the image call
  // directly; other content goes in brackets. In a div a final paragraph leaves an extra blank
  // line, which a final Plain and the quote do not.
  check({
      {deflist("[[" + term + ",[" + list({para(words("d"))}) + "," + list({plain(words("e"))}) + "]]]"),
       "/ a\\: #link(\"http://a:b\")[x]: #block[\nd\n\ne\n]"},
      {deflist("[[" + words("a") + ",[]],[" + words("b") + ",[]]]"), "/ a: #block[\n\n]\n/ b: #block[\n\n]"},
      {figure(list({plain(words("c"))}), list({plain(list({img(attr0, "[]", "a.png")}))})),
       "#figure(image(\"a.png\"),\n  caption: [\n    c\n  ]\n)"},
      {figure("[]", list({para(words("x"))})), "#figure([x],\n  caption: [\n    \n  ]\n)"},
      {div(attr0, list({para(words("a"))})), "#block[\na\n\n]"},
      {div(attr0, list({plain(words("a"))})), "#block[\na\n]"},
      {div(attr("d"), "[]"), "#block[\n\n\n] <d>"},
      {quote(list({para(words("a"))})), "#quote(block: true)[\na\n]"},
  });
}

TEST(TypstWriter, FillsParagraphs) {
  const J long_text = words("aaaa bbbb cccc dddd eeee");
  // Escaping depends on where the filled line breaks. "aaaa =b" is 7 columns wide, so at 6 it
  // breaks and =b opens a line, where it would read as a heading; the same goes for "12.", which
  // would start a list. "1.5" is no list marker and stays. A word of 20 characters exceeds the
  // width of 10 and gets a line to itself. Soft breaks become newlines only with Preserve, and a
  // marker at the start of nested emphasis is escaped too.
  check({
      {para(long_text), "aaaa bbbb\ncccc dddd\neeee", opts(10)},
      {para(words("x " + std::string(20, 'y') + " z")), "x\n" + std::string(20, 'y') + "\nz", opts(10)},
      {para(long_text), "aaaa bbbb cccc dddd eeee", opts(10, velto_core::WrapMode::None)},
      {para(list({S("a"), soft, S("-b"), sp, S("c")})), "a\n\\-b c", opts(72, velto_core::WrapMode::Preserve)},
      {para(list({S("a"), soft, S("b")})), "a b", opts(72, velto_core::WrapMode::None)},
      {para(words("- item")), "\\- item"},
      {para(words("aaaa =b")), "aaaa\n\\=b", opts(6)},
      {para(words("1. x")), "1\\. x"},
      {para(words("aaaa 12.")), "aaaa\n12\\.", opts(6)},
      {para(words("1.5 x")), "1.5 x"},
      {para(list({tag("Emph", words("a b"))})), "#emph[a\nb]", opts(3)},
      // Emphasis of a space is the space: an empty call would glue the words.
      {para(list({S("x"), tag("Emph", list({sp}))})), "x"},
      {para(list({S("x"), tag("Emph", list({sp})), S("y")})), "x y"},
      {para(list({S("x"), tag("Emph", list({sp, S("y"), sp})), S("z")})), "x #emph[y] z"},
      {para(list({tag("Strong", list({tag("Emph", words("- a"))}))})), "#strong[#emph[\\- a]]"},
      {para(list({S("a"), br, S("b")})), "a \\ b"},
  });
}

TEST(TypstWriter, WritesInlines) {
  auto raw_span = [](const J& text) { return tag("Code", "[" + attr0 + R"(,")" + text + R"("])"); };
  // Code goes between backticks unless it is empty or contains a backtick, in which case #raw
  // takes it as a quoted string. A link whose text equals its URL omits the body, and link text is
  // not broken even at a width of 3, unlike emphasis. With an empty URL only the text remains. Of
  // the span classes smallcaps and mark only the highlight is written. An id becomes a label after
  // the span, and the plain span at the start also gets a zero-width space before it.
  check({
      {plain(list({tag("Quoted", R"([{"t":"DoubleQuote"},)" + words("a") + "]")})), "\u201Ca\u201D"},
      {plain(list({tag("Quoted", R"([{"t":"DoubleQuote"},)" + words("a") + "]")})), "\"a\"", smart},
      {plain(list({tag("Quoted", R"([{"t":"SingleQuote"},)" + words("a") + "]")})), "'a'", smart},
      {plain(list({tag("Strikeout", words("a")), tag("Underline", words("b")), tag("SmallCaps", words("c"))})),
       "#strike[a]#underline[b]#smallcaps[c]"},
      {plain(list({S("x"), tag("Superscript", words("2 3")), tag("Subscript", words("i"))})), "x#super[2 3]#sub[i]"},
      // Without a bibliography there is nothing to cite: the keys are text.
      {plain(list({cite(list({citation("a"), citation("b")}))})), "\\@a; \\@b"},
      {plain(list({cite(list({citation("3]{k}")}))})), "\\@3\\]{k}"},
      {plain(list({tag("Code", "[" + attr0 + R"(,""])"), tag("Code", "[" + attr0 + R"(,"v"])")})), "#raw(\"\")`v`"},
      // Raw spans side by side, however wrapped, get empty content between
      // them: glued, their backticks would run together.
      {plain(list({raw_span("a"), raw_span("b")})), "`a`#[]`b`"},
      {plain(list({raw_span("a"), link(list({raw_span("b")}), "")})), "`a`#[]`b`"},
      {plain(list({span(attr0, list({raw_span("a")})), raw_span("b")})), "`a`#[]`b`"},
      {plain(list({raw_span("a"), span(attr0, list({S(""), raw_span("b")}))})), "`a`#[]`b`"},
      {plain(list({raw_span("a"), tag("Emph", list({raw_span("b")}))})), "`a`#emph[`b`]"},
      {plain(list({raw_span("a"), sp, raw_span("b")})), "`a` `b`"},
      {plain(list({tag("Code", "[" + attr0 + R"(,"a\"b"])")})), "`a\"b`"},
      {plain(list({tag("Code", "[" + attr0 + R"(,"a`\"b"])")})), "#raw(\"a`\\\"b\")"},
      {plain(list({tag("RawInline", R"(["typst","#x"])"), tag("RawInline", R"(["html","<b>"])")})), "#x"},
      {plain(list({link(words("http://a.b"), "http://a.b")})), "#link(\"http://a.b\")"},
      {plain(list({link(words("a b c d"), "u\\\"")})), "#link(\"u\\\"\")[a b c d]", opts(3)},
      {plain(list({S("x"), link(words("a b"), "")})), "xa b"},
      {plain(list({img(attr("", "[]", R"([["width","50%"],["height","300"]])"), words("an alt"), "a.png")})),
       "#box(image(\"a.png\", height: 3.125in, width: 50.0%, alt: \"an alt\"))"},
      {para(list({S("a"), note(list({para(words("n1")), para(words("n2"))}))})), "a#footnote[n1\n\nn2]"},
      {plain(list({span(attr("", R"(["smallcaps","mark"])"), words("a b"))})), "#highlight[a b]"},
      {plain(list({span(attr("", R"(["underline"])"), words("a"))})), "#underline[a]"},
      {plain(list({span(attr("", R"(["x"])"), words("a"))})), "a"},
      {plain(list({span(attr("x"), words("a"))})), "\u200Ba<x>"},
      {plain(list({S("b"), span(attr("x", R"(["mark"])"), words("a"))})), "b#highlight[a]<x>"},
  });
}

TEST(TypstWriter, EscapesText) {
  // Puts the text after a word and a space, so that escapes needed only at the start of the
  // content do not appear.
  auto text = [](const J& s) { return plain(list({S("x"), sp, S(s)})); };
  // Puts the text straight after a function call, where an opening parenthesis would be read as
  // more arguments.
  auto glued = [](const J& s) { return plain(list({tag("Emph", words("e")), S(s)})); };
  check({
      {text("a*b_c#d"), "x a\\*b\\_c\\#d"},
      {text("$5"), "x \\$5"},
      {text("it's"), "x it\\'s"},
      {text("\\\"<>@[]`~\\\\"), "x \\\"\\<\\>\\@\\[\\]\\`\\~\\\\"},
      {text("--"), "x -\\-"},
      {text("---"), "x -\\-\\-"},
      {text("a//b"), "x a/\\/b"},
      {text("a-b"), "x a-b"},
      {text("a-?"), "x a-\\?"},
      {glued("(a)"), "#emph[e]\\(a)"},
      {text("(a)"), "x (a)"},
      {glued("("), "#emph[e]\\("},
      {text("("), "x ("},
      {plain(list({S("(a)")})), "\\(a)"},
      {text(".5"), "x \\.5"},
      {text(";a"), "x \\;a"},
      {text("."), "x ."},
      {text("a\u00A0b"), "x a~b"},
      {text("\\u000b/ a\\r\\n\u2028\u0085"), "x \\u{b}/ a\\u{d}\\u{a}\\u{2028}\\u{85}"},
      {text("a\u2014b\u2019"), "x a---b'", smart},
      {text("a\u2014b\u2019"), "x a\u2014b\u2019"},
      {text("\u2013\u201C\u201D\u2018"), "x --\"\"'", smart},
  });
}

TEST(TypstWriter, WritesMath) {
  // Spaces inside the dollar signs are what makes a formula a display in Typst. TeX that cannot be
  // converted, here an unclosed \frac, falls back to its source as text with escaped dollar signs,
  // doubled for display math.
  check({
      {plain(list({math("InlineMath", "x^2")})), "$x^2$"},
      {plain(list({math("DisplayMath", "x")})), "$ x $"},
      {plain(list({math("InlineMath", "\\\\frac{")})), "\\$\\\\frac{\\$"},
      {plain(list({math("DisplayMath", "\\\\frac{")})), "\\$\\$\\\\frac{\\$\\$"},
  });
}

TEST(TypstWriter, WritesImageSizes) {
  auto sized = [](const J& key, const J& value) {
    return plain(list({img(attr("", "[]", "[[\"" + key + "\",\"" + value + "\"]]"), "[]", "i.png")}));
  };
  // Pixels and bare numbers are converted at 96 per inch: 300 / 96 = 3.125in. Percentages keep at
  // least one decimal, while centimetres and inches pass through. A size that is empty, not a
  // number or too large for a double is left out, and the image is still written.
  check({
      {sized("width", "50%"), "#box(image(\"i.png\", width: 50.0%))"},
      {sized("width", "12.5%"), "#box(image(\"i.png\", width: 12.5%))"},
      {sized("width", "300"), "#box(image(\"i.png\", width: 3.125in))"},
      {sized("width", "96px"), "#box(image(\"i.png\", width: 1in))"},
      {sized("height", "10cm"), "#box(image(\"i.png\", height: 10cm))"},
      {sized("height", ""), "#box(image(\"i.png\"))"},
      {sized("height", "2.5in"), "#box(image(\"i.png\", height: 2.5in))"},
      {sized("height", "auto"), "#box(image(\"i.png\"))"},
      {sized("width", "1e999"), "#box(image(\"i.png\"))"},
  });
}

TEST(TypstWriter, WritesTables) {
  const J one = row(list({cell(list({plain(words("a"))})), cell(list({plain(words("b"))}))}));
  const J two = row(list({cell(list({plain(words("c"))})), cell(list({plain(words("d"))}))}));
  const J widths = list({colspec("AlignLeft", "0.5"), colspec("AlignCenter", "")});
  // The opening shared by the expected tables; each case continues with the columns.
  const J frame = "#figure(\n  align(center)[#table(\n";
  // With default widths alone the columns are just a count; one explicit width turns them into a
  // list, 0.33333333 becoming 33.33%. In the table labelled t both head rows share one
  // table.header call, while the body's own head row c, d is an ordinary row followed by a line.
  // At 20 columns the first cell breaks before ddd, because with its closing "]," the line would
  // reach 22.
  check({
      {table(attr0, defaults(2), "[]", "[]", list({body("[]", list({one}))})),
       frame + "    columns: 2,\n    align: (auto,auto,),\n    [a], [b],\n  )]\n  , kind: table\n  )"},
      {table(attr0, widths, "[]", "[]", list({body("[]", list({one}))})),
       frame + "    columns: (50%, auto),\n    align: (left,center,),\n    [a], [b],\n  )]\n  , kind: table\n  )"},
      {table(attr0, list({colspec("AlignRight", "0.33333333")}), "[]", "[]", "[]"),
       frame + "    columns: (33.33%),\n    align: (right,),\n  )]\n  , kind: table\n  )"},
      {table(attr0, "[]", "[]", "[]", "[]"), frame + "    columns: (),\n    align: (),\n  )]\n  , kind: table\n  )"},
      {table(attr("t"), defaults(2), list({plain(words("cap"))}), list({one, two}),
             list({body(list({two}), list({one}))}), list({two})),
       frame +
           "    columns: 2,\n    align: (auto,auto,),\n    table.header([a], [b], [c], [d],),\n    table.hline(),\n"
           "    [c], [d],\n    table.hline(),\n    [a], [b],\n    table.hline(),\n    table.footer([c], [d],),\n"
           "  )]\n  , caption: [cap]\n  , kind: table\n  )\n<t>"},
      {table(attr0, defaults(2), list({para(words("a")), para(words("b"))}), "[]", "[]"),
       frame + "    columns: 2,\n    align: (auto,auto,),\n  )]\n  , caption: [a\n\n  b\n\n  ]\n  , kind: table\n  )"},
      {table(attr0, defaults(3), "[]", "[]",
             list({body("[]", list({row(list({cell(list({plain(words("a"))}), 2, 2), cell("[]")}))}))})),
       frame + "    columns: 3,\n    align: (auto,auto,auto,),\n    table.cell(rowspan: 2, colspan: 2)[a], [],\n  )]\n"
               "  , kind: table\n  )"},
      {table(attr0, defaults(2), "[]", "[]",
             list({body("[]", list({row(list({cell(list({para(list({S("a"), sp}))})),
                                             cell(list({para(words("b")), para(words("c"))}))}))}))})),
       frame + "    columns: 2,\n    align: (auto,auto,),\n    [a ], [b\n\n    c\n\n    ],\n  )]\n  , kind: table\n  )"},
      // A row wider than the column specifications widens the table.
      {table(attr0, list({colspec("AlignLeft", "0.5")}), "[]", "[]", list({body("[]", list({one}))})),
       frame + "    columns: (50%, auto),\n    align: (left,auto,),\n    [a], [b],\n  )]\n  , kind: table\n  )"},
      {table(attr0, defaults(2), "[]", "[]",
             list({body("[]", list({row(list({cell(list({plain(words("aaa bbb ccc ddd"))})),
                                             cell(list({plain(words("eee fff"))}))}))}))})),
       frame + "    columns: 2,\n    align: (auto,auto,),\n    [aaa bbb ccc\n    ddd], [eee fff],\n  )]\n"
               "  , kind: table\n  )",
       opts(20)},
      {table(attr0, defaults(1), "[]", "[]", list({body("[]", list({row(list({cell(list({plain(words("- a"))}))}))}))})),
       frame + "    columns: 1,\n    align: (auto,),\n    [\\- a],\n  )]\n  , kind: table\n  )"},
  });
}

// Forms whose output grows faster than the document fail with the budget's
// message instead of exhausting memory.
TEST(TypstWriter, ChargesTheBudget) {
  namespace ast = velto_ast::ast;
  // Each level holds a line of text and the next list. Level n is indented by about 2n spaces, so
  // 30,000 levels would need some 900 million bytes of indentation from a small tree.
  ast::Document deep;
  ast::Blocks* at = &deep.blocks;
  for (int i = 0; i < 30'000; ++i) {
    ast::BulletList l;
    l.items.emplace_back();
    l.items.back().push_back(ast::Plain{{ast::Str{"x"}}});
    at->push_back(std::move(l));
    // Only the innermost list of blocks grows from here on, so the outer vectors do not reallocate
    // and the pointer stays valid.
    at = &std::get<ast::BulletList>(at->back()).items.back();
  }
  auto out = TypstWriter().write(deep, opts());
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().message().find("far larger"), std::string::npos) << out.error().message();
}

// A million levels of nesting either write on fresh stack segments or stop
// at the output budget; none overflows the stack.
TEST(TypstWriter, WritesDeepDocuments) {
  namespace ast = velto_ast::ast;
  constexpr int kDepth = 1'000'000;
  // Builds a chain of kDepth blocks around one x. The callback appends a container to the given
  // list and returns the address of the new container's content, where the next level goes;
  // looping instead of recursing keeps the construction off the stack.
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
  ast::Document notes = nest([](ast::Blocks& at) {
    at.push_back(ast::Plain{});
    auto& inl = std::get<ast::Plain>(at.back()).content;
    inl.push_back(ast::Note{});
    return &std::get<ast::Note>(inl.back()).content;
  });
  ast::Document lists = nest([](ast::Blocks& at) {
    at.push_back(ast::BulletList{});
    auto& items = std::get<ast::BulletList>(at.back()).items;
    items.emplace_back();
    return &items.back();
  });
  // Emphasis nests in inlines, which nest() cannot descend through, so this chain is built by its
  // own loop.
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
  // These two grow linearly: "#emph[" and "]" add 7 bytes a level, about 7 million in all. They
  // must therefore succeed and not merely fail politely.
  for (const ast::Document* doc : {&quotes, &emph}) {
    auto out = TypstWriter().write(*doc, opts());
    ASSERT_TRUE(out) << out.error().message();
    // The letter x occurs in neither wrapper, so finding it shows that the writer reached the
    // innermost level.
    EXPECT_NE(out->find('x'), std::string::npos);
  }
  for (const ast::Document* doc : {&notes, &lists}) {
    auto out = TypstWriter().write(*doc, opts());
    // Success is accepted without looking at the output, but a failure must carry the budget's
    // message and not some other error.
    if (!out) EXPECT_NE(out.error().message().find("far larger"), std::string::npos) << out.error().message();
  }
}

}  // namespace
}  // namespace velto_writers::typst
