/*
 * These tests run DokuWiki text through the reader and compare the resulting blocks, written as
 * JSON, with exact expected strings. A format string such as "dokuwiki+auto_identifiers" is turned
 * into an extension set by extensions_of, read parses the text with it, and blocks_json cuts the
 * block array out of the encoded document. The later tests look at line endings, deep nesting,
 * malformed input and the limit on table padding, where exact output matters less than keeping
 * text or failing with the right error.
 */
#include "velto-readers/src/dokuwiki/dokuwiki.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/plain.hpp"

namespace velto_readers::dokuwiki {
namespace {

namespace ast = velto_ast::ast;

// Begins from the set with Smart on, then applies each signed name in order, so a later sign
// overrides an earlier one. For "dokuwiki-smart" the scan starts at index 8 on the minus sign,
// takes "smart" from index 9 to the end and clears it.
velto_core::Extensions extensions_of(std::string_view format) {
  using velto_core::Extension;
  velto_core::Extensions set{Extension::Smart};
  // Skips the base name by length without comparing it, so callers must pass a format that begins
  // with "dokuwiki".
  std::size_t i = std::string_view("dokuwiki").size();
  while (i < format.size()) {
    bool on = format[i] == '+';
    // The search starts one past the current sign; starting on it would find that same sign again
    // and give an empty name.
    std::size_t j = format.find_first_of("+-", i + 1);
    if (j == std::string_view::npos) j = format.size();
    // The name must be one that from_name knows, since the result is dereferenced in both
    // branches.
    auto e = Extension::from_name(format.substr(i + 1, j - i - 1));
    if (on) {
      set.set(*e);
    } else {
      set.clear(*e);
    }
    // This lands on the next sign or on the end of the string, which keeps the loop's rule that i
    // points at a sign whenever the body runs.
    i = j;
  }
  return set;
}

// Dereferences the result, so it suits input that is expected to read. A test that expects an
// error calls the reader directly.
ast::Document read(std::string_view format, std::string_view text) {
  velto_core::ReaderOptions options;
  options.extensions = extensions_of(format);
  return *DokuwikiReader().read(text, options);
}

// Relies on "blocks" being the last key of the document object. The key with its quotes and colon
// takes 9 characters, and one more is dropped at the end for the closing brace: in {"blocks":[]},
// at is 1 and the size 13, so 2 characters from index 10 give [].
std::string blocks_json(std::string_view format, std::string_view text) {
  std::string json = *velto_ast::codec::to_json(read(format, text));
  std::size_t at = json.find("\"blocks\":");
  return json.substr(at + 9, json.size() - at - 10);
}

struct Case {
  // A base name followed by signed extension names, as extensions_of reads it.
  const char* format;
  const char* input;
  // The block array alone, without the document's version or metadata. The comparison is on text,
  // so key order and the splitting of words into Str items matter too.
  const char* blocks;
};

// Each case is a whole page read on its own, so identifiers and open constructs do not carry over
// from one case to the next. Smart is on unless the format removes it, which is why plain
// "dokuwiki" cases expect curly quotes, dashes and ellipses.
TEST(DokuwikiReader, Pages) {
  // Heading level is 7 minus the number of equals signs: six give level 1, two give level 5, and
  // seven are plain text. List depth goes by pairs of spaces, so three spaces still mean the first
  // level, while six right after a first-level item skip a level and become code. In code blocks a
  // tab counts as four spaces, two of which are the indent. Column alignment comes from double
  // blanks in the first row's cells. The raw strings need the j delimiter because some JSON
  // contains a parenthesis followed by a quote.
  const Case cases[] = {
      {"dokuwiki", "====== A = B ======",
       R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"A"},{"t":"Space"},{"t":"Str","c":"="},{"t":"Space"},{"t":"Str","c":"B"}]]}])j"},
      // A heading is a whole line, as the wiki reads it: runs of equals
      // signs inside are title text, and text after the closing run makes
      // the line a paragraph.
      {"dokuwiki", "=== T === word",
       R"j([{"t":"Para","c":[{"t":"Str","c":"==="},{"t":"Space"},{"t":"Str","c":"T"},{"t":"Space"},{"t":"Str","c":"==="},{"t":"Space"},{"t":"Str","c":"word"}]}])j"},
      {"dokuwiki", "====== a == b ====== ",
       R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"=="},{"t":"Space"},{"t":"Str","c":"b"}]]}])j"},
      {"dokuwiki", "======= x =======",
       R"j([{"t":"Para","c":[{"t":"Str","c":"======="},{"t":"Space"},{"t":"Str","c":"x"},{"t":"Space"},{"t":"Str","c":"======="}]}])j"},
      {"dokuwiki", " == x ==",
       R"j([{"t":"Header","c":[5,["",[],[]],[{"t":"Str","c":"x"}]]}])j"},
      {"dokuwiki", "<code python x>\na = 1\n</code> rest",
       R"j([{"t":"Div","c":[["",["code"],[]],[{"t":"Plain","c":[{"t":"Str","c":"x"}]},{"t":"CodeBlock","c":[["",["python"],[["filename","x"]]],"a = 1\n"]}]]},{"t":"Para","c":[{"t":"Str","c":"rest"}]}])j"},
      {"dokuwiki", "<code ->\nq\n</code>",
       R"j([{"t":"CodeBlock","c":[["",[],[]],"q\n"]}])j"},
      {"dokuwiki", "x <code>y</code> z",
       R"j([{"t":"Para","c":[{"t":"Str","c":"x"}]},{"t":"CodeBlock","c":[["",[],[]],"y"]},{"t":"Para","c":[{"t":"Str","c":"z"}]}])j"},
      // A "<code>" inside nowiki text is text, as the wiki reads it; an
      // opener that never closes leaves later regions as they were.
      {"dokuwiki", "''%%<code>%%''/''%%</code>%%''",
       R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"<code>"]},{"t":"Str","c":"/"},{"t":"Code","c":[["",[],[]],"</code>"]}]}])j"},
      {"dokuwiki", "%%<code>%% and %%</code>%%",
       R"j([{"t":"Para","c":[{"t":"Str","c":"<code>"},{"t":"Space"},{"t":"Str","c":"and"},{"t":"Space"},{"t":"Str","c":"</code>"}]}])j"},
      {"dokuwiki", "<nowiki><code></nowiki> x </code>",
       R"j([{"t":"Para","c":[{"t":"Str","c":"<code>"},{"t":"Space"},{"t":"Str","c":"x"},{"t":"Space"},{"t":"Str","c":"</code>"}]}])j"},
      {"dokuwiki", "%% x <code>y</code>",
       R"j([{"t":"Para","c":[{"t":"Str","c":"%%"},{"t":"Space"},{"t":"Str","c":"x"}]},{"t":"CodeBlock","c":[["",[],[]],"y"]}])j"},
      {"dokuwiki", "<PHP>echo 1;</PHP>",
       R"j([{"t":"RawBlock","c":["html","<?php echo 1; ?>"]}])j"},
      {"dokuwiki", "<HTML>\nnever closed",
       R"j([{"t":"Para","c":[{"t":"Str","c":"<HTML>"},{"t":"SoftBreak"},{"t":"Str","c":"never"},{"t":"Space"},{"t":"Str","c":"closed"}]}])j"},
      {"dokuwiki", "<code x\n\npara\n\n</code>",
       R"j([{"t":"Para","c":[{"t":"Str","c":"<code"},{"t":"Space"},{"t":"Str","c":"x"}]},{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"Para","c":[{"t":"Str","c":"</code>"}]}])j"},
      {"dokuwiki", "  a\n\tb",
       R"j([{"t":"CodeBlock","c":[["",[],[]],"a\n  b\n"]}])j"},
      {"dokuwiki", "---\n\n----\n\n---- ",
       R"j([{"t":"Para","c":[{"t":"Str","c":"—"}]},{"t":"HorizontalRule"},{"t":"Para","c":[{"t":"Str","c":"—-"}]}])j"},
      {"dokuwiki", "> a\n>> b\n> c",
       R"j([{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"a"}]},{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]},{"t":"Plain","c":[{"t":"Str","c":"c"}]}]}])j"},
      {"dokuwiki", ">\n> x\n>>>> deep",
       R"j([{"t":"Para","c":[{"t":"Str","c":">"}]},{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"x"}]},{"t":"BlockQuote","c":[{"t":"BlockQuote","c":[{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"deep"}]}]}]}]}]}])j"},
      // A lone ">" inside a quote separates its lines, as the wiki renders it;
      // after the quote it ends nothing and at the start it is text.
      {"dokuwiki", "> a\n>\n> b\n>\n>> c\n>",
       R"j([{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"a"}]},{"t":"Plain","c":[{"t":"Str","c":"b"}]},{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]}]}])j"},
      {"dokuwiki", "  * a\n    - b\n  * c\n  - d",
       R"j([{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"a"}]},{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]}],[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]]},{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]]]}])j"},
      {"dokuwiki", "  * a\n      * b",
       R"j([{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]]},{"t":"CodeBlock","c":[["",[],[]],"    * b\n"]}])j"},
      {"dokuwiki", "  * a\n   * b",
       R"j([{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"a"}]}],[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {"dokuwiki", "para\n  * item\n| cell |",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"item"}]}]]},{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"cell"}]}]]]]]]],[["",[],[]],[]]]}])j"},
      {"dokuwiki", "^ h1  ^  h2 ^\n| x [[a|b]] | y |\n| z |",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"h1"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"h2"}]}]]]]]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"x"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"b"}],["a",""]]}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"y"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"z"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]]]]],[["",[],[]],[]]]}])j"},
      {"dokuwiki", "| ''a|b'' | %%c|d%% |  |\n|",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignCenter"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Code","c":[["",[],[]],"a|b"]}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c|d"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]]]]],[["",[],[]],[]]]},{"t":"Para","c":[{"t":"Str","c":"|"}]}])j"},
      {"dokuwiki", "**bold //it// x** ''mono'' \"q\" it's -- --- .... http://x.org/a. x.http://y",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"it"}]},{"t":"Space"},{"t":"Str","c":"x"}]},{"t":"Space"},{"t":"Code","c":[["",[],[]],"mono"]},{"t":"Space"},{"t":"Quoted","c":[{"t":"DoubleQuote"},[{"t":"Str","c":"q"}]]},{"t":"Space"},{"t":"Str","c":"it’s"},{"t":"Space"},{"t":"Str","c":"–"},{"t":"Space"},{"t":"Str","c":"—"},{"t":"Space"},{"t":"Str","c":"…."},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://x.org/a"}],["http://x.org/a",""]]},{"t":"Str","c":"."},{"t":"Space"},{"t":"Str","c":"x."},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://y"}],["http://y",""]]}]}])j"},
      {"dokuwiki", "[[ns:page]] [[:ns:page]] [[.:a:b]] [[.a:b]] [[page]] [[wp>Foo]] [[zz>Foo]] [[a|**b**]] [[a| ]] [[]] [[x",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"page"}],["/ns/page",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"page"}],["/ns/page",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"b"}],["/a/b",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"b"}],["a/b",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"page"}],["page",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"Foo"}],["https://en.wikipedia.org/wiki/Foo",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"Foo"}],["zz>Foo",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"**b**"}],["a",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"a"}],["a",""]]},{"t":"Space"},{"t":"Str","c":"[[]]"},{"t":"Space"},{"t":"Str","c":"[[x"}]}])j"},
      {"dokuwiki", "{{ img.png?200x100 }} {{a.png?200x}} {{a.png?linkonly|Cap tion}} {{ns:a.png }}",
       R"j([{"t":"Para","c":[{"t":"Image","c":[["",["align-center"],[["width","200"],["height","100"],["query","?200x100"]]],[{"t":"Str","c":"img.png"}],["img.png",""]]},{"t":"Space"},{"t":"Image","c":[["",[],[["width","200"],["query","?200x"]]],[{"t":"Str","c":"a.png"}],["a.png",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"Cap"},{"t":"Space"},{"t":"Str","c":"tion"}],["a.png",""]]},{"t":"Space"},{"t":"Image","c":[["",["align-left"],[]],[{"t":"Str","c":"a.png"}],["/ns/a.png",""]]}]}])j"},
      {"dokuwiki", "<sub>2</sub> <sub> </sub> <SUB>3</SUB> <a@b.c> <a b@c.d> <a@bc> <a@b.c.> <nowiki>**n**</nowiki> <html><b></html>",
       R"j([{"t":"Para","c":[{"t":"Subscript","c":[{"t":"Str","c":"2"}]},{"t":"Space"},{"t":"Str","c":"<sub>"},{"t":"Space"},{"t":"Str","c":"</sub>"},{"t":"Space"},{"t":"Str","c":"<SUB>3</SUB>"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"a@b.c"}],["mailto:a@b.c",""]]},{"t":"Space"},{"t":"Str","c":"<a"},{"t":"Space"},{"t":"Str","c":"b@c.d>"},{"t":"Space"},{"t":"Str","c":"<a@bc>"},{"t":"Space"},{"t":"Str","c":"<a@b.c.>"},{"t":"Space"},{"t":"Str","c":"**n**"},{"t":"Space"},{"t":"RawInline","c":["html","<b>"]}]}])j"},
      // A note holds paragraphs: the blank line inside it stays in it.
      {"dokuwiki", "((one\n\ntwo)) (( )) %%**x**%% %% y%% a~~NOTOC~~b ~~OTHER~~ a\\\\ b\\\\c &amp; &#x41;",
       R"j([{"t":"Para","c":[{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"one"}]},{"t":"Para","c":[{"t":"Str","c":"two"}]}]},{"t":"Space"},{"t":"Str","c":"(("},{"t":"Space"},{"t":"Str","c":"))"},{"t":"Space"},{"t":"Str","c":"**x**"},{"t":"Space"},{"t":"Str","c":"y"},{"t":"Space"},{"t":"Str","c":"ab"},{"t":"Space"},{"t":"Str","c":"~~OTHER~~"},{"t":"Space"},{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b\\\\c"},{"t":"Space"},{"t":"Str","c":"&"},{"t":"Space"},{"t":"Str","c":"A"}]}])j"},
      {"dokuwiki", "http://e.com/a&amp; (http://e.com/(b)) [http://e.com/c]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://e.com/a&amp"}],["http://e.com/a&amp",""]]},{"t":"Str","c":";"},{"t":"Space"},{"t":"Str","c":"("},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://e.com/(b)"}],["http://e.com/(b)",""]]},{"t":"Str","c":")"},{"t":"Space"},{"t":"Str","c":"["},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://e.com/c"}],["http://e.com/c",""]]},{"t":"Str","c":"]"}]}])j"},
      {"dokuwiki-smart", "**a** ''x **b** \"q\"'' it's \"q\" --",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"a"}]},{"t":"Space"},{"t":"Code","c":[["",[],[]],"x b \"q\""]},{"t":"Space"},{"t":"Str","c":"it's"},{"t":"Space"},{"t":"Str","c":"\"q\""},{"t":"Space"},{"t":"Str","c":"--"}]}])j"},
      {"dokuwiki+tex_math_dollars", "$x$ $$y$$ $ a$ $1 $2$3 $4$ $$$$ \\$z$",
       R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"DisplayMath"},"y"]},{"t":"Space"},{"t":"Str","c":"$"},{"t":"Space"},{"t":"Str","c":"a$"},{"t":"Space"},{"t":"Math","c":[{"t":"InlineMath"},"1 $2$3 $4"]},{"t":"Space"},{"t":"Str","c":"$$$$"},{"t":"Space"},{"t":"Str","c":"\\$z$"}]}])j"},
      {"dokuwiki+auto_identifiers+east_asian_line_breaks", "== 見出し ==\n== 見出し ==\n漢\nひ\nab\nひ",
       R"j([{"t":"Header","c":[5,["見出し",[],[]],[{"t":"Str","c":"見出し"}]]},{"t":"Header","c":[5,["見出し-1",[],[]],[{"t":"Str","c":"見出し"}]]},{"t":"Para","c":[{"t":"Str","c":"漢"},{"t":"Str","c":"ひ"},{"t":"SoftBreak"},{"t":"Str","c":"ab"},{"t":"SoftBreak"},{"t":"Str","c":"ひ"}]}])j"},
      {"dokuwiki+auto_identifiers+ascii_identifiers", "== Ångström ≠ Ωmega ==\n== Δ ==",
       R"j([{"t":"Header","c":[5,["angstrom-mega",[],[]],[{"t":"Str","c":"Ångström"},{"t":"Space"},{"t":"Str","c":"≠"},{"t":"Space"},{"t":"Str","c":"Ωmega"}]]},{"t":"Header","c":[5,["section",[],[]],[{"t":"Str","c":"Δ"}]]}])j"},
      {"dokuwiki+auto_identifiers", "== A ==\n((== B ==))",
       R"j([{"t":"Header","c":[5,["a",[],[]],[{"t":"Str","c":"A"}]]},{"t":"Para","c":[{"t":"Note","c":[{"t":"Header","c":[5,["",[],[]],[{"t":"Str","c":"B"}]]}]}]}])j"},
  };
  for (const auto& c : cases) {
    // The format and input are added to the failure message because all cases share this one line.
    // EXPECT lets the remaining cases run after a mismatch.
    EXPECT_EQ(blocks_json(c.format, c.input), c.blocks) << c.format << ": " << c.input;
  }
}

TEST(DokuwikiReader, LineEndingsAndFinalNewline) {
  // The left side mixes CRLF, a lone CR and a final LF. Only equality is checked here, so the
  // expected blocks are whatever the LF form gives.
  EXPECT_EQ(blocks_json("dokuwiki", "a\r\nb\rc\n"), blocks_json("dokuwiki", "a\nb\nc"));
}

// Nesting past the depth counter keeps its text: deeper quote lines join
// the deepest quote, deeper items the deepest list, heading tails become
// paragraphs.
TEST(DokuwikiReader, DepthLimitsKeepText) {
  // The word at the end sits behind all 100 markers, so it survives only if the markers beyond the
  // limit are absorbed without dropping the rest of the line.
  std::string quote = std::string(100, '>') + " deep";
  EXPECT_NE(blocks_json("dokuwiki", quote).find("deep"), std::string::npos);
  std::string list;
  // Item i is indented by 2 * i spaces, so each item is exactly one level below the one before it,
  // down to i60 at 120 spaces. Starting at 1 gives the first item the two spaces a list needs.
  for (int i = 1; i <= 60; ++i) list += std::string(2 * i, ' ') + "* i" + std::to_string(i) + "\n";
  std::string json = blocks_json("dokuwiki", list);
  EXPECT_NE(json.find("i60"), std::string::npos);
  std::string heads;
  // The headings are joined without newlines, giving "== h0 ==== h1 ==" and so on in one line, so
  // neighbouring runs of equals signs touch. The test fixes no structure for this, only that the
  // last title and the tail are still present.
  for (int i = 0; i < 40; ++i) heads += "== h" + std::to_string(i) + " ==";
  heads += "tail";
  json = blocks_json("dokuwiki", heads);
  EXPECT_NE(json.find("h39"), std::string::npos);
  EXPECT_NE(json.find("tail"), std::string::npos);
}

// The inputs strain different parts of the parser: quote depth, matched brackets, interleaved
// emphasis markers, arbitrary bytes and notes that never close. Finishing with some blocks is the
// whole requirement; the shape of the result is left open.
TEST(DokuwikiReader, HostileInputGivesDocuments) {
  const std::string inputs[] = {
      std::string(100000, '>') + " x",
      std::string(100000, '(') + std::string(100000, ')'),
      [] {
        std::string s;
        // Bold and italic markers alternate 50,000 times, so no pair can close without crossing
        // the other kind, and the lone "x" comes after them all.
        for (int i = 0; i < 50000; ++i) s += "**//";
        return s + "x";
      }(),
      [] {
        std::string s;
        // 7919 is odd, so each run of 256 steps yields every byte value once, including zero bytes
        // and sequences that are not valid UTF-8. The largest product is 99,999 * 7919 =
        // 791,892,081, which fits in an int, and the input is the same on every run.
        for (int i = 0; i < 100000; ++i) s += static_cast<char>((i * 7919) % 256);
        return s;
      }(),
      [] {
        std::string s;
        // Opens 20,000 notes and closes none, so a search for the closing brackets that rescanned
        // the rest of the text for each opener would take quadratic time.
        for (int i = 0; i < 20000; ++i) s += "((a ";
        return s;
      }(),
  };
  for (const auto& input : inputs) {
    // The math extension is switched on so that dollar signs among the arbitrary bytes also reach
    // the math rules.
    auto doc = read("dokuwiki+tex_math_dollars", input);
    EXPECT_FALSE(doc.blocks.empty());
  }
}

// Short rows pad to the widest row while the document's bound allows; past
// it the read fails naming the bound rather than keeping rows short.
TEST(DokuwikiReader, TablePaddingIsBoundedPerDocument) {
  // Builds one wide row and then the given number of one-cell rows. The wide row uses "|" and not
  // "^", so it is an ordinary body row and the body has rows + 1 rows in total.
  auto table = [](std::size_t columns, std::size_t rows) {
    std::string s = "|";
    for (std::size_t c = 0; c < columns; ++c) s += " h |";
    s += "\n";
    for (std::size_t r = 0; r < rows; ++r) s += "| x |\n";
    return s;
  };
  auto doc = read("dokuwiki", table(100, 50));
  // This is a reference into doc, which must stay alive while the rows are checked.
  const auto& body = std::get<ast::TableBlock>(doc.blocks.at(0)).table->bodies.at(0).body;
  // Holds for the wide row as it stands and for the 50 short ones after 99 empty cells are added
  // to each, 5,100 cells in all and far below the bound.
  for (const auto& row : body) EXPECT_EQ(row.cells.size(), 100u);
  // The padded table would need 2,001 * 2,000 = 4,002,000 cells. The input is 8,002 bytes for the
  // wide row plus 12,000 for the short ones, so the bound is 1,048,576 + 16 * 20,002 = 1,368,608
  // and the read must fail.
  auto failed = DokuwikiReader().read(table(2000, 2000), velto_core::ReaderOptions{});
  // An ASSERT, because error() below is meaningful only on a failed result.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), velto_core::Error::Kind::LimitExceeded);
  // The message has to state the bound itself, so changing either number in the reader means
  // changing this text and the table sizes above.
  EXPECT_NE(failed.error().message().find("1,048,576 cells plus 16 per input byte"), std::string::npos);
}

}  // namespace
}  // namespace velto_readers::dokuwiki
