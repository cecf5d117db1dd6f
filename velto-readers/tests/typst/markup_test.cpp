/*
 * Reads Typst markup with TypstReader and compares the resulting blocks, written as JSON by the
 * codec, with literal strings. The cases thus depend on the codec's key order and spacing as well
 * as on the reader. Tables grouped by syntax run through one helper. The tests after them cover
 * byte-order marks and line ends, line breaks between East Asian characters, very large or
 * unbalanced inputs, and the bound on list nesting.
 */
#include "velto-readers/src/typst/typst.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {
namespace {

namespace ast = velto_ast::ast;

// Both results are dereferenced unchecked, so the text must be one that reads and encodes without
// error.
std::string blocks_json(std::string_view text, velto_core::ReaderOptions options = {}) {
  std::string json = *velto_ast::codec::to_json(*TypstReader().read(text, options));
  std::size_t at = json.find("\"blocks\":");
  // The key `"blocks":` is 9 characters long, and the length leaves out one more character, the
  // brace closing the document. This relies on "blocks" being the last key of the object.
  return json.substr(at + 9, json.size() - at - 10);
}

struct Case {
  const char* input;
  const char* blocks;
};

// Taking the array by reference lets N be deduced, so rows can be added without a count. EXPECT_EQ
// goes on after a mismatch, and one run reports the other failing rows too.
template <std::size_t N>
void check(const Case (&cases)[N]) {
  for (const Case& c : cases) EXPECT_EQ(blocks_json(c.input), c.blocks) << "input: " << c.input;
}

TEST(TypstMarkup, Tables) {
  // The marker needs a space and some text after it; its length is the level, and seven is not cut
  // to six. A label is also taken from the next line or from beyond a blank line. With two labels
  // the last one names the heading, and the earlier one becomes an empty Span in a paragraph
  // behind it.
  const Case headings[] = {
      {"= Title",
       R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"Title"}]]}])j"},
      {"=Title",
       R"j([{"t":"Para","c":[{"t":"Str","c":"=Title"}]}])j"},
      {"=",
       R"j([{"t":"Para","c":[{"t":"Str","c":"="}]}])j"},
      {"======= Seven",
       R"j([{"t":"Header","c":[7,["",[],[]],[{"t":"Str","c":"Seven"}]]}])j"},
      // The label ending the heading's line names the heading.
      {"= A <x>",
       R"j([{"t":"Header","c":[1,["x",[],[]],[{"t":"Str","c":"A"}]]}])j"},
      {"= A\n<x> more words",
       R"j([{"t":"Header","c":[1,["x",[],[]],[{"t":"Str","c":"A"}]]},{"t":"Para","c":[{"t":"Str","c":"more"},{"t":"Space"},{"t":"Str","c":"words"}]}])j"},
      {"= A\n\n<x>",
       R"j([{"t":"Header","c":[1,["x",[],[]],[{"t":"Str","c":"A"}]]}])j"},
      {"== A <x> <y>",
       R"j([{"t":"Header","c":[2,["y",[],[]],[{"t":"Str","c":"A"}]]},{"t":"Para","c":[{"t":"Span","c":[["x",[],[]],[]]}]}])j"},
      {"= *Bold* head",
       R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Strong","c":[{"t":"Str","c":"Bold"}]},{"t":"Space"},{"t":"Str","c":"head"}]]}])j"},
      {"= A\n<x>\n= B\n<y> z",
       R"j([{"t":"Header","c":[1,["x",[],[]],[{"t":"Str","c":"A"}]]},{"t":"Header","c":[1,["y",[],[]],[{"t":"Str","c":"B"}]]},{"t":"Para","c":[{"t":"Str","c":"z"}]}])j"},
  };
  // Indentation decides ownership: one column more than the marker continues the item, column 0
  // ends the list. The first number sets the start, and `+` carries the same list on; a number
  // past 64 bits, such as 9223372036854775808 (2^63), falls back to 1. In a definition the term
  // ends at the first colon that is neither escaped nor inside brackets. Without such a colon the
  // term is empty and the whole line is the description.
  const Case lists[] = {
      {"- a\n  - b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}]]}])j"},
      {"- a\n- b\nplain",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]}],[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]},{"t":"Para","c":[{"t":"Str","c":"plain"}]}])j"},
      {"3. x\n+ y",
       R"j([{"t":"OrderedList","c":[[3,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}],[{"t":"Para","c":[{"t":"Str","c":"y"}]}]]]}])j"},
      {"99999999999999999999. big",
       R"j([{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"big"}]}]]]}])j"},
      {"9223372036854775808. past",
       R"j([{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"past"}]}]]]}])j"},
      {"1.5 text",
       R"j([{"t":"Para","c":[{"t":"Str","c":"1.5"},{"t":"Space"},{"t":"Str","c":"text"}]}])j"},
      {"1.",
       R"j([{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[]]]}])j"},
      {"/ T (a: b) [c: d]: desc",
       R"j([{"t":"DefinitionList","c":[[[{"t":"Str","c":"T"},{"t":"Space"},{"t":"Str","c":"(a:"},{"t":"Space"},{"t":"Str","c":"b)"},{"t":"Space"},{"t":"Str","c":"[c:"},{"t":"Space"},{"t":"Str","c":"d]"}],[[{"t":"Para","c":[{"t":"Str","c":"desc"}]}]]]]}])j"},
      {"/ no colon here",
       R"j([{"t":"DefinitionList","c":[[[],[[{"t":"Para","c":[{"t":"Str","c":"no"},{"t":"Space"},{"t":"Str","c":"colon"},{"t":"Space"},{"t":"Str","c":"here"}]}]]]]}])j"},
      {"/ \\: esc: d",
       R"j([{"t":"DefinitionList","c":[[[{"t":"Str","c":":"},{"t":"Space"},{"t":"Str","c":"esc"}],[[{"t":"Para","c":[{"t":"Str","c":"d"}]}]]]]}])j"},
      {"- a\n\n  more\n- b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"more"}]}],[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {"- a\n continued",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"continued"}]}]]}])j"},
      {"+ x\n\t+ tab",
       R"j([{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]},{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"tab"}]}]]]}]]]}])j"},
  };
  // These rows show what ends a paragraph without a blank line. A numbered marker must have a
  // space after it here: a bare `12.` stays text, although `1.` alone at the start of the input
  // opens a list. A code expression that yields a string stays inside the paragraph, with the soft
  // breaks around it kept.
  const Case interruptions[] = {
      {"para\n- list",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"list"}]}]]}])j"},
      {"para\n1.x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"},{"t":"SoftBreak"},{"t":"Str","c":"1.x"}]}])j"},
      {"para\n12.",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"},{"t":"SoftBreak"},{"t":"Str","c":"12."}]}])j"},
      {"para\n12. x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"OrderedList","c":[[12,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]]}])j"},
      {"para\n= h",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"h"}]]}])j"},
      {"para\n=h",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"},{"t":"SoftBreak"},{"t":"Str","c":"=h"}]}])j"},
      {"para\n```\nx\n```",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"CodeBlock","c":[["",[],[]],"x"]}])j"},
      {"para\n#\"x\"\nnext",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"},{"t":"SoftBreak"},{"t":"Str","c":"x"},{"t":"SoftBreak"},{"t":"Str","c":"next"}]}])j"},
      {"para\n\npara",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"Para","c":[{"t":"Str","c":"para"}]}])j"},
  };
  // Three backticks give a CodeBlock even on a single line, fewer give inline Code, whose spaces
  // are kept. Shared indentation is removed from a block: lines indented by 2 and 4 come out with
  // 0 and 2. A language tag must touch the fence, and unclosed raw text runs to the end of the
  // input.
  const Case raw[] = {
      {"```rust\n  fn x\n    y\n  ```",
       R"j([{"t":"CodeBlock","c":[["",["rust"],[]],"fn x\n  y"]}])j"},
      {"`` a `b` ``",
       R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]]," a `b` "]}]}])j"},
      {"` spaced `",
       R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]]," spaced "]}]}])j"},
      {"```py x```",
       R"j([{"t":"CodeBlock","c":[["",["py"],[]],"x"]}])j"},
      {"``` \nno tag\n```",
       R"j([{"t":"CodeBlock","c":[["",[],[]],"no tag"]}])j"},
      {"`unclosed",
       R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"unclosed"]}]}])j"},
      {"```\n\tx\n\ty\n\t```",
       R"j([{"t":"CodeBlock","c":[["",[],[]],"x\ny"]}])j"},
      {"```\nunclosed\nblock",
       R"j([{"t":"CodeBlock","c":[["",[],[]],"unclosed\nblock"]}])j"},
  };
  // A marker between two Latin letters is plain text, but between Han characters, which are
  // written without spaces, it still works. A marker that finds no partner becomes text, and what
  // follows is parsed as usual, so `_ok_` is still emphasised. Emphasis may cross a line end but
  // not a blank line.
  const Case emphasis[] = {
      {"snake_case_word",
       R"j([{"t":"Para","c":[{"t":"Str","c":"snake_case_word"}]}])j"},
      {"_start_ end",
       R"j([{"t":"Para","c":[{"t":"Emph","c":[{"t":"Str","c":"start"}]},{"t":"Space"},{"t":"Str","c":"end"}]}])j"},
      {"漢*字*漢",
       R"j([{"t":"Para","c":[{"t":"Str","c":"漢"},{"t":"Strong","c":[{"t":"Str","c":"字"}]},{"t":"Str","c":"漢"}]}])j"},
      {"a*b*c",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a*b*c"}]}])j"},
      {"*unclosed and _ok_",
       R"j([{"t":"Para","c":[{"t":"Str","c":"*unclosed"},{"t":"Space"},{"t":"Str","c":"and"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"ok"}]}]}])j"},
      {"*a\nb*",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}]}]}])j"},
      {"*a\n\nb*",
       R"j([{"t":"Para","c":[{"t":"Str","c":"*a"}]},{"t":"Para","c":[{"t":"Str","c":"b*"}]}])j"},
      {"*_both_*",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Emph","c":[{"t":"Str","c":"both"}]}]}]}])j"},
  };
  // Both neighbours decide the direction. After a dash a quote opens before `x` but closes before
  // another dash. At the start of the text it opens before `<a y`, which is only text, and closes
  // before `<a>`, which is a label and adds no visible character.
  const Case quotes[] = {
      {"\"Hi\" it's",
       R"j([{"t":"Para","c":[{"t":"Str","c":"“Hi”"},{"t":"Space"},{"t":"Str","c":"it’s"}]}])j"},
      {"a \"q\" b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"“q”"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"x\"",
       R"j([{"t":"Para","c":[{"t":"Str","c":"x”"}]}])j"},
      {"'x' -\"--",
       R"j([{"t":"Para","c":[{"t":"Str","c":"‘x’"},{"t":"Space"},{"t":"Str","c":"-”–"}]}])j"},
      {"\"-x\"",
       R"j([{"t":"Para","c":[{"t":"Str","c":"“-x”"}]}])j"},
      {"\"<a> y",
       R"j([{"t":"Para","c":[{"t":"Str","c":"”"},{"t":"Span","c":[["a",[],[]],[]]},{"t":"Str","c":"y"}]}])j"},
      {"\"<a y",
       R"j([{"t":"Para","c":[{"t":"Str","c":"“<a"},{"t":"Space"},{"t":"Str","c":"y"}]}])j"},
      {"--\"x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"–“x"}]}])j"},
      {"(\"x\")",
       R"j([{"t":"Para","c":[{"t":"Str","c":"(“x”)"}]}])j"},
  };
  // The longest form has to win: `---` is one em dash, not an en dash and a hyphen. `-?` gives a
  // soft hyphen, which many editors do not show, and `~` gives a Str of its own, not a Space.
  const Case shorthands[] = {
      {"--- -- -? ... ~",
       R"j([{"t":"Para","c":[{"t":"Str","c":"—"},{"t":"Space"},{"t":"Str","c":"–"},{"t":"Space"},{"t":"Str","c":"­"},{"t":"Space"},{"t":"Str","c":"…"},{"t":"Space"},{"t":"Str","c":" "}]}])j"},
      {"a-b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a-b"}]}])j"},
      {".. .",
       R"j([{"t":"Para","c":[{"t":"Str","c":".."},{"t":"Space"},{"t":"Str","c":"."}]}])j"},
  };
  // An invalid code point (a surrogate, empty braces, anything above 10FFFF) loses its backslash
  // and stays as text; a string literal keeps the backslash in that case. A backslash before white
  // space or at the end of the input is a line break and swallows the white space after it.
  const Case escapes[] = {
      {"\\u{41}\\u{D800}\\u{}x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"Au{D800}u{}x"}]}])j"},
      {"\\u{110000}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"u{110000}"}]}])j"},
      {"\\u{1F600}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"😀"}]}])j"},
      {"a\\\n   b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}]}])j"},
      {"a \\ b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}]}])j"},
      {"\\*not\\*",
       R"j([{"t":"Para","c":[{"t":"Str","c":"*not*"}]}])j"},
      {"end\\",
       R"j([{"t":"Para","c":[{"t":"Str","c":"end"},{"t":"LineBreak"}]}])j"},
  };
  // Closing punctuation such as `.`, `;` or `,` is left outside the link. An address directly
  // after a letter is no link, and its `//` then starts a comment, so only `xhttp:` remains.
  const Case links[] = {
      {"http://a.org/x. (https://b.org/y) https://c.org/(z)",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://a.org/x"}],["http://a.org/x",""]]},{"t":"Str","c":"."},{"t":"Space"},{"t":"Str","c":"("},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://b.org/y"}],["https://b.org/y",""]]},{"t":"Str","c":")"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://c.org/(z)"}],["https://c.org/(z)",""]]}]}])j"},
      {"xhttp://a.org",
       R"j([{"t":"Para","c":[{"t":"Str","c":"xhttp:"}]}])j"},
      {"see https://a.org/p?q=1;",
       R"j([{"t":"Para","c":[{"t":"Str","c":"see"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://a.org/p?q=1"}],["https://a.org/p?q=1",""]]},{"t":"Str","c":";"}]}])j"},
      // A fragment, a dollar sign and balanced brackets belong to the link;
      // a bracket that closes none ends it (here the content block's).
      {"https://a.org/p#top and https://a.org/[x](y), z",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://a.org/p#top"}],["https://a.org/p#top",""]]},{"t":"Space"},{"t":"Str","c":"and"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://a.org/[x](y)"}],["https://a.org/[x](y)",""]]},{"t":"Str","c":","},{"t":"Space"},{"t":"Str","c":"z"}]}])j"},
      {"#[https://a.org/x] y",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://a.org/x"}],["https://a.org/x",""]]},{"t":"Space"},{"t":"Str","c":"y"}]}])j"},
      // A bracket left open stays in the link: nothing is scanned twice.
      {"https://a.org/a(b]c",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://a.org/a(b"}],["https://a.org/a(b",""]]},{"t":"Str","c":"]c"}]}])j"},
      {"https://a.org\"x",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"https://a.org"}],["https://a.org",""]]},{"t":"Str","c":"“x"}]}])j"},
  };
  const Case comments[] = {
      {"a/* c */b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"ab"}]}])j"},
      {"a // c\nb",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}]}])j"},
      {"a /* c */ b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"a/* /* nested */ still */b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"ab"}]}])j"},
      {"a /* open",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]}])j"},
      {"a\n// whole line\nb",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}]}])j"},
  };
  // Space inside both dollars makes display math; space on one side only stays inline. In the
  // first row `$ $` is empty inline math and the last dollar, without a partner, is text. An
  // escaped dollar does not close the formula and gets a space after it.
  const Case math[] = {
      {"$x$ $ y $ $ $ $",
       R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"DisplayMath"},"y"]},{"t":"Space"},{"t":"Math","c":[{"t":"InlineMath"},""]},{"t":"Space"},{"t":"Str","c":"$"}]}])j"},
      {"$a\\$b$",
       R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"a\\$ b"]}]}])j"},
      {"$ x$",
       R"j([{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]}]}])j"},
      {"lone $ sign",
       R"j([{"t":"Para","c":[{"t":"Str","c":"lone"},{"t":"Space"},{"t":"Str","c":"$"},{"t":"Space"},{"t":"Str","c":"sign"}]}])j"},
  };
  // A name that is a label somewhere in the document becomes a Link, otherwise a Cite. The label
  // may come later, as in `@sec` before its heading, so the choice depends on the whole text.
  // Citations with only spaces between them share one Cite, while a line end keeps them apart. The
  // bracketed supplement is consumed but does not appear in the result.
  const Case references[] = {
      {"@a @b",
       R"j([{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0},{"citationId":"b","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[a]"},{"t":"Str","c":"[b]"}]]}]}])j"},
      {"@a\n@b",
       R"j([{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[a]"}]]},{"t":"SoftBreak"},{"t":"Cite","c":[[{"citationId":"b","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[b]"}]]}]}])j"},
      {"@a  @b",
       R"j([{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0},{"citationId":"b","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[a]"},{"t":"Str","c":"[b]"}]]}]}])j"},
      {"@a[sup] x",
       R"j([{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[a]"}]]},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
      {"<lbl> @lbl",
       R"j([{"t":"Para","c":[{"t":"Span","c":[["lbl",[],[]],[]]},{"t":"Link","c":[["",["ref"],[]],[{"t":"Str","c":"[lbl]"}],["#lbl",""]]}]}])j"},
      {"@sec\n= S <sec>",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",["ref"],[]],[{"t":"Str","c":"[sec]"}],["#sec",""]]}]},{"t":"Header","c":[1,["sec",[],[]],[{"t":"Str","c":"S"}]]}])j"},
      {"= H\n<h> text\n@h",
       R"j([{"t":"Header","c":[1,["h",[],[]],[{"t":"Str","c":"H"}]]},{"t":"Para","c":[{"t":"Str","c":"text"},{"t":"SoftBreak"},{"t":"Link","c":[["",["ref"],[]],[{"t":"Str","c":"[h]"}],["#h",""]]}]}])j"},
      {"@a[x] @b",
       R"j([{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0},{"citationId":"b","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[a]"},{"t":"Str","c":"[b]"}]]}]}])j"},
      {"@",
       R"j([{"t":"Para","c":[{"t":"Str","c":"@"}]}])j"},
      {"me@ x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"me@"},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
  };
  check(headings);
  check(lists);
  check(interruptions);
  check(raw);
  check(emphasis);
  check(quotes);
  check(shorthands);
  check(escapes);
  check(links);
  check(comments);
  check(math);
  check(references);
}

TEST(TypstEntry, ByteOrderMarkAndLineEnds) {
  EXPECT_EQ(blocks_json("\xEF\xBB\xBF"), "[]");
  EXPECT_EQ(blocks_json("\xEF\xBB\xBFx"), R"j([{"t":"Para","c":[{"t":"Str","c":"x"}]}])j");
  const char* lines = R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"},{"t":"SoftBreak"},{"t":"Str","c":"c"}]}])j";
  // Both `\r\n` and a lone `\r` count as one line end. The last one gives no SoftBreak, though
  // normalize keeps it, as the next check shows.
  EXPECT_EQ(blocks_json("a\r\nb\rc\r"), lines);
  EXPECT_EQ(normalize("a\r\nb\rc\r"), U"a\nb\nc\n");
  // The cut-off sequence gives one replacement character per byte.
  EXPECT_EQ(normalize("\xEF\xBB"), U"\uFFFD\uFFFD");  // two bytes are never a byte-order mark
}

TEST(TypstEntry, EastAsianLineBreaks) {
  velto_core::ReaderOptions on;
  on.extensions.set(velto_core::Extension::EastAsianLineBreaks);
  // By default the text has four soft breaks. With the extension only the one before `a` is left,
  // because a break is dropped only between two wide characters; the one after the emphasis shows
  // that the character inside it counts.
  const char* text = "漢\n字 _漢_\n字\n漢\na";
  EXPECT_EQ(blocks_json(text),
            R"j([{"t":"Para","c":[{"t":"Str","c":"漢"},{"t":"SoftBreak"},{"t":"Str","c":"字"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"漢"}]},{"t":"SoftBreak"},{"t":"Str","c":"字"},{"t":"SoftBreak"},{"t":"Str","c":"漢"},{"t":"SoftBreak"},{"t":"Str","c":"a"}]}])j");
  EXPECT_EQ(blocks_json(text, on),
            R"j([{"t":"Para","c":[{"t":"Str","c":"漢"},{"t":"Str","c":"字"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"漢"}]},{"t":"Str","c":"字"},{"t":"Str","c":"漢"},{"t":"SoftBreak"},{"t":"Str","c":"a"}]}])j");
}

// Hostile shapes: each must read without a crash; the figures of their
// scaling are in bench/typst.
TEST(TypstEntry, HostileInputReads) {
  auto repeat = [](std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  std::string ladder;
  // Line i is indented by i spaces, so each item sits one column deeper than the one before, far
  // past the nesting bound.
  for (int i = 0; i < 1000; ++i) ladder += std::string(static_cast<std::size_t>(i), ' ') + "- x\n";
  std::string mixed;
  // 7i mod 3 equals i mod 3, so the pattern is `_**` repeated, with runs that do not pair up
  // neatly.
  for (int i = 0; i < 100000; ++i) mixed += (i * 7 % 3 == 0) ? '_' : '*';
  // Many of these repeat an opener that is not closed, where a search to the end of the input from
  // every opener would take quadratic time. The plain `ab ` text is 10.5 million bytes long.
  const std::string inputs[] = {
      repeat("- ", 1000000), ladder, mixed, repeat("@a[", 100000), repeat("<a", 100000),
      "`" + repeat("x", 1000), "/*" + repeat("x", 1000), repeat("ab ", 3'500'000),
      repeat("\"@a[", 50000), repeat("$\\", 50000), "= A" + repeat(" <a>", 100000),
  };
  for (const auto& input : inputs) {
    // Success is asked for, not just survival: unbalanced markup must not come back as an error.
    auto doc = TypstReader().read(input, {});
    EXPECT_TRUE(doc.has_value());
  }
}

// One "- " per level nests lists 64 deep at most; the rest is text.
TEST(TypstEntry, ListNestingStopsAtTheBound) {
  std::string line;
  for (int i = 0; i < 100; ++i) line += "- ";
  line += "x";
  // `doc` holds the result itself, so the block pointers below stay valid after the temporary
  // reader is gone.
  auto doc = *TypstReader().read(line, {});
  int levels = 0;
  const ast::Blocks* blocks = &doc.blocks;
  // Goes down through the first item of each list and stops at the first block that is not a list,
  // leaving `blocks` at the innermost item's content.
  while (!blocks->empty()) {
    const auto* list = std::get_if<ast::BulletList>(&blocks->front());
    if (!list) break;
    ++levels;
    blocks = &list->items.front();
  }
  EXPECT_EQ(levels, 64);
  // Of the 100 markers 64 became lists; the other 36 and the `x` must end up together in one
  // paragraph.
  ASSERT_EQ(blocks->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Para>(blocks->front()));
}

}  // namespace
}  // namespace velto_readers::typst
