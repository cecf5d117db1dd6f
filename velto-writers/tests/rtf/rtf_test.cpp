/*
 * Compares RtfWriter's output with exact RTF text. The string builders at the top nest into the
 * JSON form of a document tree; render completes that JSON, decodes it, runs the writer and
 * returns either the RTF or an error text. Most tests loop over a table of inputs and expected
 * strings. The picture tests add a media bag through the options, and the depth test builds its
 * tree from AST nodes directly, without JSON.
 */
#include "velto-writers/src/rtf/rtf.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/media.hpp"
#include "velto-writers/src/rtf/escape.hpp"

namespace velto_writers::rtf {
namespace {

namespace ast = velto_ast::ast;

using J = std::string;
// The output starts as "[", so a size above 1 means an item is already there and a comma is due;
// no items gives "[]".
J list(std::initializer_list<J> items) {
  J out = "[";
  for (const J& i : items) out += (out.size() > 1 ? "," : "") + i;
  return out + "]";
}
// The text is not escaped here, so a caller writes JSON escapes itself: the C++ literal "x\\n"
// holds a backslash and an n, which the decoder turns into a line feed.
J S(const J& text) { return R"({"t":"Str","c":")" + text + R"("})"; }
const J sp = R"({"t":"Space"})";
// The content must already be valid JSON, which is why plain text goes through S or gets its own
// quotes.
J tag(const J& t, const J& c) { return R"({"t":")" + t + R"(","c":)" + c + "}"; }
J para(const J& inlines) { return tag("Para", inlines); }
J plain(const J& inlines) { return tag("Plain", inlines); }
J one(const J& word) { return list({S(word)}); }
// Empty attributes in their JSON order: identifier, classes, key-value pairs.
const J attr0 = R"(["",[],[]])";
J bullets(std::initializer_list<J> items) { return tag("BulletList", list(items)); }
J ordered(long start, std::initializer_list<J> items) {
  return tag("OrderedList", "[[" + std::to_string(start) + R"(,{"t":"Decimal"},{"t":"Period"}],)" + list(items) +
                                "]");
}
J quote(const J& blocks) { return tag("BlockQuote", blocks); }
J header(int level, const J& inlines) { return tag("Header", "[" + std::to_string(level) + "," + attr0 + "," + inlines + "]"); }
J code(const J& text) { return tag("CodeBlock", "[" + attr0 + ",\"" + text + "\"]"); }
J raw_block(const J& format, const J& text) { return tag("RawBlock", "[\"" + format + "\",\"" + text + "\"]"); }
J note(const J& blocks) { return tag("Note", blocks); }
// The attrs argument replaces just the key-value pairs, as in [["width","2in"]].
J image(const J& url, const J& attrs = "[]") {
  return tag("Image", R"([["",[],)" + attrs + R"(],[],[")" + url + R"(",""]])");
}
J link(const J& url, const J& inlines) { return tag("Link", "[" + attr0 + "," + inlines + R"(,[")" + url + R"(",""]])"); }
// The row span is fixed at 1. AlignDefault leaves the alignment to the column's specification.
J cell(const J& blocks, int col_span = 1, const J& align = "AlignDefault") {
  return R"([["",[],[]],{"t":")" + align + R"("},1,)" + std::to_string(col_span) + "," + blocks + "]";
}
J row(std::initializer_list<J> cells) { return "[" + attr0 + "," + list(cells) + "]"; }
J spec(const J& align, const J& width = R"({"t":"ColWidthDefault"})") {
  return R"([{"t":")" + align + R"("},)" + width + "]";
}
// The width is a fraction of the full table width; to_string writes 0.5 as 0.500000, which is
// still a valid JSON number.
J width(double w) { return R"({"t":"ColWidth","c":)" + std::to_string(w) + "}"; }
// Makes one body with no row-head columns and an empty foot. The caption is a list of blocks, and
// specs may describe fewer columns than the rows have.
J table(std::initializer_list<J> specs, std::initializer_list<J> head, std::initializer_list<J> body,
        const J& caption = "[]") {
  return tag("Table", "[" + attr0 + ",[null," + caption + "]," + list(specs) + ",[" + attr0 + "," + list(head) +
                          "],[[" + attr0 + ",0,[]," + list(body) + "]],[" + attr0 + ",[]]]");
}

std::string render(const J& blocks, velto_core::WriterOptions options = {}) {
  auto doc = velto_ast::codec::from_json(R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":)" + blocks +
                                         "}");
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // good document. EXPECT does not end the function, hence the return below.
  EXPECT_TRUE(doc) << doc.error().message() << "\n" << blocks;
  if (!doc) return "bad json";
  auto out = RtfWriter().write(*doc, options);
  // MediaPicturesAreCharged compares against this "error: " prefix.
  if (!out) return "error: " + out.error().message();
  return *out;
}

// P opens the paragraph of a Para and P0 that of a Plain; they differ in the space after it, 180
// twips (9 points) against none.
const std::string P = R"({\pard \ql \f0 \sa180 \li0 \fi0 )";
const std::string P0 = R"({\pard \ql \f0 \sa0 \li0 \fi0 )";

TEST(RtfWriter, Blocks) {
  struct Case {
    J blocks;
    std::string expected;
  };
  // A heading of level n gets outline level n-1 and a size of 40-4n half-points: 36 for level 1,
  // 32 for level 2, 0 for level 10. Code loses one final line feed, and others become \line. Raw
  // blocks are kept for the rtf format in either letter case, lose their trailing line feeds and
  // join the next paragraph without a separator; html ones vanish. Each quote indents by 720, so
  // two give 1440.
  const std::vector<Case> cases = {
      {list({para(one("Hello"))}), P + "Hello\\par}"},
      {list({plain(one("a")), para(one("b"))}), P0 + "a\\par}\n" + P + "b\\par}"},
      {list({header(2, one("Intro"))}), P + "\\outlinelevel1 \\b \\fs32 Intro\\par}"},
      {list({header(1, one("A"))}), P + "\\outlinelevel0 \\b \\fs36 A\\par}"},
      {list({header(10, one("A"))}), P + "\\outlinelevel9 \\b \\fs0 A\\par}"},
      {list({code("x\\n")}), P + "\\f1 x\\par}"},
      {list({code("a{\\n\\n")}), P + "\\f1 a\\{\\line\n\\par}"},
      {list({code("")}), P + "\\f1 \\par}"},
      {list({tag("LineBlock", list({one("a"), one("b")}))}), P + "a\\line b\\par}"},
      {list({raw_block("html", "<b>")}), ""},
      {list({raw_block("RTF", "{\\\\b x}\\n\\n"), para(one("y"))}), "{\\b x}" + P + "y\\par}"},
      {list({R"({"t":"HorizontalRule"})", para(one("a"))}),
       "{\\pard \\qc \\f0 \\sa180 \\li0 \\fi0 \\emdash\\emdash\\emdash\\emdash\\emdash\\par}\n" + P + "a\\par}"},
      {list({quote(list({quote(list({para(one("q"))}))}))}), "{\\pard \\ql \\f0 \\sa180 \\li1440 \\fi0 q\\par}"},
      {list({tag("Div", "[" + attr0 + "," + list({para(one("d"))}) + "]")}), P + "d\\par}"},
      {"[]", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.blocks), c.expected) << c.blocks;
}

TEST(RtfWriter, Lists) {
  struct Case {
    J blocks;
    std::string expected;
  };
  // The first line is pulled back by the same 360 that indents the item, so the marker hangs at
  // the left of the text.
  const std::string item = R"({\pard \ql \f0 \sa0 \li360 \fi-360 )";
  // The last paragraph of a list gets \sa180 before its \par to set space after the list, so a
  // list ending inside another list adds it twice. Indents add up: a quote's 720 and an item's 360
  // make 1080. Numbering goes on from the start value, 3 then 4, and an empty item still shows its
  // number. A definition is indented by 360, and a bullet list inside it begins with the dash.
  const std::vector<Case> cases = {
      {list({bullets({list({plain(one("a"))}), list({plain(one("b"))})})}),
       item + "\\bullet \\tx360\\tab a\\par}\n" + item + "\\bullet \\tx360\\tab b\\sa180\\par}"},
      // The inner list alternates the bullet and is handed the outer marker.
      {list({bullets({list({bullets({list({plain(one("a"))})})})})}),
       "{\\pard \\ql \\f0 \\sa0 \\li720 \\fi-360 \\bullet \\tx360\\tab \\endash \\tx360\\tab a\\sa180\\sa180\\par}"},
      {list({ordered(3, {list({plain(one("x"))}), "[]"})}),
       item + "3.\\tx360\\tab x\\par}\n" + item + "4.\\tx360\\tab \\sa180\\par}"},
      {list({quote(list({bullets({list({plain(one("a"))})})}))}),
       "{\\pard \\ql \\f0 \\sa0 \\li1080 \\fi-360 \\bullet \\tx360\\tab a\\sa180\\par}"},
      // A first block that makes no paragraph loses the marker.
      {list({bullets({list({raw_block("rtf", "R"), plain(one("a"))})})}),
       "R{\\pard \\ql \\f0 \\sa0 \\li360 \\fi0 a\\sa180\\par}"},
      {list({bullets({list({raw_block("rtf", "R")})})}), "R"},
      {list({tag("DefinitionList", "[[" + one("t") + ",[" + list({para(one("d"))}) + "]]]")}),
       P0 + "t\\par}\n{\\pard \\ql \\f0 \\sa180 \\li360 \\fi0 d\\sa180\\par}"},
      {list({tag("DefinitionList",
                 "[[" + one("t") + ",[" + list({bullets({list({plain(one("d"))})})}) + "]]]")}),
       P0 + "t\\par}\n{\\pard \\ql \\f0 \\sa0 \\li720 \\fi-360 \\endash \\tx360\\tab d\\sa180\\sa180\\par}"},
      // A note inside an item starts from a clean state.
      {list({bullets({list({plain(list({S("a"), note(list({para(one("n"))}))}))})})}),
       item + "\\bullet \\tx360\\tab a{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard " + P +
           "n\\par}\n}\\sa180\\par}"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.blocks), c.expected) << c.blocks;
}

TEST(RtfWriter, Tables) {
  // Builds one whole table row: defs holds the cell borders and right edges, cells the content in
  // column order.
  auto frame = [](const std::string& defs, const std::string& cells) {
    return "{\n\\trowd \\trgaph120\n" + defs + "\n\\trkeep\\intbl\n{\n" + cells + "}\n\\intbl\\row}\n";
  };
  auto in = [](const std::string& align, const std::string& text) {
    // The cell's last paragraph ends with the cell mark.
    return "{{\\pard\\intbl " + align + " \\f0 \\sa0 \\li0 \\fi0 " + text + "\\cell}}\n";
  };
  // A table without a caption still ends with an empty paragraph.
  const std::string caption_empty = P + "\\par}";
  struct Case {
    J blocks;
    std::string expected;
  };
  // The full width is 8640 twips, and each \cellx is a right edge counted from the left margin:
  // three equal columns end at 2880, 5760 and 8640, and widths 0.5 and 0.25 at 4320 and 6480. Head
  // cells carry a bottom border. A cell's own alignment beats its column's, so a is centred while
  // b takes the right alignment. Short rows and spans are filled up with empty {\cell} groups. The
  // substr(1) drops a brace because the cell's group was already opened before its first
  // paragraph.
  const std::vector<Case> cases = {
      {list({table({spec("AlignDefault"), spec("AlignRight"), spec("AlignCenter")},
                   {row({cell(list({plain(one("h"))})), cell("[]"), cell("[]")})},
                   {row({cell(list({plain(one("a"))}), 1, "AlignCenter"), cell(list({plain(one("b"))}))})})}),
       frame("\\clbrdrb\\brdrs\\cellx2880\\clbrdrb\\brdrs\\cellx5760\\clbrdrb\\brdrs\\cellx8640",
             in("\\ql", "h") + "{\\cell}\n{\\cell}\n") +
           frame("\\cellx2880\\cellx5760\\cellx8640", in("\\qc", "a") + in("\\qr", "b") + "{\\cell}\n") +
           caption_empty},
      // Widths, a blank head row skipped, a column span, a caption.
      {list({table({spec("AlignDefault", width(0.5)), spec("AlignDefault", width(0.25))},
                   {row({cell(list({plain("[]")})), cell("[]")})},
                   {row({cell(list({plain(one("s"))}), 2)})},
                   list({para(one("c1")), para(one("c2"))}))}),
       frame("\\cellx4320\\cellx6480", in("\\ql", "s") + "{\\cell}\n") + P + "c1\\line c2\\par}"},
      // A row longer than the specifications widens the table; an added
      // column has the mean width of the sized ones.
      {list({table({}, {}, {row({cell(list({plain(one("x"))}))})})}),
       frame("\\cellx8640", in("\\ql", "x")) + caption_empty},
      {list({table({spec("AlignDefault", width(0.5))}, {},
                   {row({cell(list({plain(one("a"))})), cell(list({plain(one("b"))}))})})}),
       frame("\\cellx4320\\cellx8640", in("\\ql", "a") + in("\\ql", "b")) + caption_empty},
      // Only the last paragraph of a cell gives up its paragraph mark; a
      // cell whose last block writes no paragraph keeps a cell mark of its own.
      {list({table({spec("AlignDefault"), spec("AlignDefault")}, {},
                   {row({cell(list({para(one("a")), plain(one("b"))})),
                         cell(list({plain(one("c")), tag("RawBlock", R"(["rtf","x"])")}))})})}),
       frame("\\cellx4320\\cellx8640",
             "{{\\pard\\intbl \\ql \\f0 \\sa180 \\li0 \\fi0 a\\par}\n" + in("\\ql", "b").substr(1) +
                 "{{\\pard\\intbl \\ql \\f0 \\sa0 \\li0 \\fi0 c\\par}\nx\\cell}\n") +
           caption_empty},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.blocks), c.expected) << c.blocks;
}

TEST(RtfWriter, Escaping) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a{b}\\c\td\ne", "a\\{b\\}\\\\c\\tab d\ne"},
      {"\u00e9", "\\u233 ?"},
      {"\u00a0\ufeff", "\\u160 ?\\u65279 ?"},
      {"\U0001F600", "\\u55357 ?\\u56832 ?"},
      {"\u2013\u2014\u2018\u2019\u201c\u201d", "\\u8211-\\u8212-\\u8216'\\u8217'\\u8220\"\\u8221\""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(rtf_escape(c.text), c.expected) << c.text;
}

TEST(RtfWriter, Inlines) {
  struct Case {
    J inlines;
    std::string expected;
  };
  // Formatting goes in a brace group, so it ends with the group and needs no reset. In a link
  // address the space and brace are percent-encoded, which keeps the field's own braces balanced.
  // A formula with an unclosed brace falls back to its escaped source between dollar signs, while
  // x becomes italic text. A picture that cannot be found leaves a visible placeholder.
  const std::vector<Case> cases = {
      {list({tag("Emph", one("Hi")), tag("Strong", one("b")), tag("Underline", one("u")),
             tag("Strikeout", one("s")), tag("Superscript", one("p")), tag("Subscript", one("d")),
             tag("SmallCaps", one("c"))}),
       "{\\i Hi}{\\b b}{\\ul u}{\\strike s}{\\super p}{\\sub d}{\\scaps c}"},
      {list({tag("Emph", list({tag("Quoted", R"([{"t":"DoubleQuote"},)" + one("q") + "]")}))}),
       "{\\i \\u8220\"q\\u8221\"}"},
      {list({tag("Quoted", R"([{"t":"SingleQuote"},)" + one("q") + "]")}), "\\u8216'q\\u8217'"},
      {list({tag("Code", "[" + attr0 + ",\"a{\"]"), sp, R"({"t":"SoftBreak"})", R"({"t":"LineBreak"})"}),
       "{\\f1 a\\{}  \\line "},
      {list({tag("RawInline", R"(["rtf","\\b0 "])"), tag("RawInline", R"(["html","<b>"])")}), "\\b0 "},
      {list({link("http://x.org/a b{", one("t"))}),
       "{\\field{\\*\\fldinst{HYPERLINK \"http://x.org/a%20b%7B\"}}{\\fldrslt{\\ul\nt\n}}}\n"},
      {list({tag("Math", R"([{"t":"InlineMath"},"\\frac{"])")}), "$\\\\frac\\{$"},
      {list({tag("Math", R"([{"t":"DisplayMath"},"\\frac{"])")}), "$$\\\\frac\\{$$"},
      {list({tag("Math", R"([{"t":"InlineMath"},"x"])")}), "{\\i x}"},
      {list({tag("Span", "[" + attr0 + "," + one("s") + "]")}), "s"},
      {list({image("missing.png")}), "{\\cf1 [image: missing.png]\\cf0}"},
      // A note's anchor inside a superscript resets it first (office readers
      // would take the superscript's text before it for a custom mark); a
      // note after the superscript, or one inside the note, has the plain anchor.
      {list({tag("Superscript", list({S("a"), tag("Emph", list({note(list({plain(list({note(list({plain(one("m"))}))}))}))}))})),
             note(list({plain(one("n"))}))}),
       "{\\super a{\\i {\\nosupersub\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard " + P0 +
           "{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard " + P0 + "m\\par}\n}\\par}\n}}}"
           "{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard " + P0 + "n\\par}\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(list({plain(c.inlines)})), P0 + c.expected + "\\par}") << c.inlines;
}

// A 100 by 50 PNG at 72 dpi (no pHYs chunk): signature and IHDR only.
velto_core::Bytes png_100_by_50() {
  velto_core::Bytes b = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                         0,   0,  0,  100, 0, 0,  0,  50, 8, 2, 0, 0,  0,   0,   0,   0, 0};
  return b;
}

// Two lowercase digits per byte, high half first and without line breaks, as the expected picture
// data needs.
std::string hex(const velto_core::Bytes& b) {
  std::string out;
  static const char* d = "0123456789abcdef";
  for (auto c : b) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(RtfWriter, Pictures) {
  velto_core::WriterOptions options;
  auto bag = std::make_shared<velto_core::media::MediaBag>();
  bag->insert("p.png", "image/png", png_100_by_50());
  bag->insert("j.jpg", "image/jpeg", {255, 216, 255, 217});
  bag->insert("g.gif", "image/gif", {'G', 'I', 'F', '8', '9', 'a'});
  options.media = bag;
  const std::string png = hex(png_100_by_50());
  struct Case {
    J inline_;
    std::string expected;
  };
  // Goal sizes are in twips, 1440 to the inch. At 72 dpi, 100 pixels make 100/72*1440 = 2000. One
  // given side scales the other: 2in is 2880, so the height is 1440. A bare 25 counts as pixels at
  // 96 to the inch, 375 twips. A percentage leaves the natural size, and two given sides ignore
  // the ratio. The tiny JPEG has no dimensions to read, so none are written; the GIF gets the
  // placeholder.
  const std::vector<Case> cases = {
      {image("p.png"), "{\\pict\\pngblip\\picw100\\pich50\\picwgoal2000\\pichgoal1000 " + png + "}"},
      {image("p.png", R"([["width","2in"]])"),
       "{\\pict\\pngblip\\picw100\\pich50\\picwgoal2880\\pichgoal1440 " + png + "}"},
      {image("p.png", R"([["height","25"]])"),
       "{\\pict\\pngblip\\picw100\\pich50\\picwgoal750\\pichgoal375 " + png + "}"},
      {image("p.png", R"([["width","50%"]])"),
       "{\\pict\\pngblip\\picw100\\pich50\\picwgoal2000\\pichgoal1000 " + png + "}"},
      {image("p.png", R"([["width","1in"],["height","1in"]])"),
       "{\\pict\\pngblip\\picw100\\pich50\\picwgoal1440\\pichgoal1440 " + png + "}"},
      {image("j.jpg"), "{\\pict\\jpegblip ffd8ffd9}"},
      {image("g.gif"), "{\\cf1 [image: g.gif]\\cf0}"},
      {image("data:image/jpeg;base64,/9j/2Q=="), "{\\pict\\jpegblip ffd8ffd9}"},
  };
  for (const Case& c : cases) {
    // The options are used again for the next case, so each render gets a clone.
    EXPECT_EQ(render(list({plain(list({c.inline_}))}), options.clone()), P0 + c.expected + "\\par}") << c.inline_;
  }
}

// Pictures from the media store are not part of the document: one item
// named a thousand times ends in the budget error.
TEST(RtfWriter, MediaPicturesAreCharged) {
  velto_core::WriterOptions options;
  auto bag = std::make_shared<velto_core::media::MediaBag>();
  velto_core::Bytes big = png_100_by_50();
  // Hex doubles the size, so each use of this 64 KiB item adds 128 KiB of output, about 131 MB for
  // a thousand, although the JSON stays small.
  big.resize(64 * 1024);
  bag->insert("p.png", "image/png", big);
  options.media = bag;
  J inlines = "[";
  for (int i = 0; i < 1000; ++i) inlines += std::string(i > 0 ? "," : "") + image("p.png");
  inlines += "]";
  EXPECT_EQ(render(list({plain(inlines)}), options.clone()),
            "error: " + velto_core::Error::output_too_large().message());
}

TEST(RtfWriter, TemplateIsTheDefault) {
  const std::string_view t = default_rtf_template();
  // The size and both ends stand in for the full text, so a change to the template usually shows
  // up here first; the document goes in at $body$.
  EXPECT_EQ(t.size(), 440u);
  EXPECT_TRUE(t.starts_with("{\\rtf1\\ansi\\deff0{\\fonttbl"));
  EXPECT_TRUE(t.ends_with("$body$\n}\n"));
}

// One deep document per walk: block quotes, lists whose first block is a
// list (the marker handed on grows in place), emphasis and notes.  The
// output stays within a small multiple of the depth.
TEST(RtfWriter, MillionLevelsDeep) {
  // At this depth a walk that used a stack frame per level would exhaust an ordinary stack, both
  // when writing the tree and when destroying it.
  constexpr int kDepth = 1'000'000;
  // The block is taken by value and moved into the document, so the deep tree is not copied.
  auto write = [](ast::Block block) {
    velto_core::Document doc;
    doc.blocks.push_back(std::move(block));
    auto out = RtfWriter().write(doc, velto_core::WriterOptions{});
    EXPECT_TRUE(out);
    return out ? *out : std::string();
  };
  auto para_w = [] {
    ast::Inlines in;
    in.push_back(ast::Str{"w"});
    return ast::Block(ast::Para{std::move(in)});
  };
  {
    ast::Block b = para_w();
    // The tree grows from the inside out: each round moves the previous tree into a new parent. At
    // 720 per quote the indent reaches 720,000,000, which still fits a 32-bit int.
    for (int i = 0; i < kDepth; ++i) {
      ast::Blocks content;
      content.push_back(std::move(b));
      b = ast::BlockQuote{std::move(content)};
    }
    EXPECT_EQ(write(std::move(b)), "{\\pard \\ql \\f0 \\sa180 \\li720000000 \\fi0 w\\par}");
  }
  {
    ast::Block b = para_w();
    for (int i = 0; i < kDepth; ++i) {
      ast::Blocks item;
      item.push_back(std::move(b));
      ast::BulletList l;
      l.items.push_back(std::move(item));
      b = std::move(l);
    }
    const std::string out = write(std::move(b));
    // Each level adds a 19-byte marker with its tab and 6 bytes of \sa180, so 25 bytes, well under
    // 40. Output that repeated the outer markers at each level would grow with the square of the
    // depth.
    EXPECT_LT(out.size(), std::size_t{40} * kDepth);
    EXPECT_TRUE(out.starts_with("{\\pard \\ql \\f0 \\sa180 \\li360000000 \\fi-360 \\bullet \\tx360\\tab \\endash "));
    std::string tail = "\\tab w";
    // All the lists end at the same paragraph, so it collects one \sa180 for each level.
    for (int i = 0; i < kDepth; ++i) tail += "\\sa180";
    EXPECT_TRUE(out.ends_with(tail + "\\par}"));
  }
  // The same loop serves both kinds of nesting; a note holds blocks, so its inlines are first
  // wrapped in a Plain.
  for (bool notes : {false, true}) {
    ast::Inline in = ast::Str{"w"};
    for (int i = 0; i < kDepth; ++i) {
      ast::Inlines content;
      content.push_back(std::move(in));
      if (notes) {
        ast::Blocks blocks;
        blocks.push_back(ast::Plain{std::move(content)});
        in = ast::Note{std::move(blocks)};
      } else {
        in = ast::Inline::Emph(std::move(content));
      }
    }
    ast::Inlines top;
    top.push_back(std::move(in));
    const std::string out = write(ast::Plain{std::move(top)});
    // A level of emphasis costs 5 bytes and a level of notes 83, counting its anchor, its
    // paragraph opening and the closing braces.
    EXPECT_LT(out.size(), std::size_t{100} * kDepth);
    // No control word written here contains a w, so finding one shows that the innermost text was
    // reached.
    EXPECT_NE(out.find('w'), std::string::npos);
  }
}

}  // namespace
}  // namespace velto_writers::rtf
