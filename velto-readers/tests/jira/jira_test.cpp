#include "velto-readers/src/jira/jira.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/jira/block.hpp"
#include "velto-readers/src/jira/inline.hpp"

namespace velto_readers::jira {
namespace {

namespace ast = velto_ast::ast;

ast::Document read(std::string_view text) { return *JiraReader().read(text, velto_core::ReaderOptions{}); }

// The blocks of the document in the interchange form.
std::string blocks_json(std::string_view text) {
  std::string json = *velto_ast::codec::to_json(read(text));
  std::size_t at = json.find("\"blocks\":");
  return json.substr(at + 9, json.size() - at - 10);
}

struct Case {
  const char* input;
  const char* blocks;
};

TEST(JiraReader, BlocksAndMacros) {
  const Case cases[] = {
      {"",
       R"j([])j"},
      {"\n  \n\n",
       R"j([])j"},
      {"a\r\nb\rc",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"bc"}]}])j"},
      {"  hello",
       R"j([{"t":"Para","c":[{"t":"Space"},{"t":"Str","c":"hello"}]}])j"},
      {"h1.Title",
       R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"Title"}]]}])j"},
      {"H1. Title",
       R"j([{"t":"Para","c":[{"t":"Str","c":"H1."},{"t":"Space"},{"t":"Str","c":"Title"}]}])j"},
      {"h7. x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"h7."},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
      {"----",
       R"j([{"t":"HorizontalRule"}])j"},
      {"-----",
       R"j([{"t":"Para","c":[{"t":"Str","c":"-----"}]}])j"},
      {" ----",
       R"j([{"t":"Para","c":[{"t":"Space"},{"t":"Str","c":"----"}]}])j"},
      {"para\nh2. Next",
       R"j([{"t":"Para","c":[{"t":"Str","c":"para"}]},{"t":"Header","c":[2,["",[],[]],[{"t":"Str","c":"Next"}]]}])j"},
      {"text {noformat}x{noformat} more",
       R"j([{"t":"Para","c":[{"t":"Str","c":"text"}]},{"t":"CodeBlock","c":[["",[],[]],"x"]},{"t":"Para","c":[{"t":"Space"},{"t":"Str","c":"more"}]}])j"},
      {"{code}\nx = 1\n{code}",
       R"j([{"t":"CodeBlock","c":[["",["java"],[]],"x = 1\n"]}])j"},
      {"{code:xml}\n<a/>\n</b>{code}",
       R"j([{"t":"CodeBlock","c":[["",["xml"],[]],"<a/>\n</b>"]}])j"},
      {"{code} x\nmore",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{code}"},{"t":"Space"},{"t":"Str","c":"x"},{"t":"LineBreak"},{"t":"Str","c":"more"}]}])j"},
      {"{code:title=A.java|borderStyle=solid}\nx\n{code}",
       R"j([{"t":"CodeBlock","c":[["",["java"],[["title","A.java"],["borderStyle","solid"]]],"x\n"]}])j"},
      {"{code:}\nx\n{code}",
       R"j([{"t":"CodeBlock","c":[["",["java"],[]],"x\n"]}])j"},
      {"{panel:title=Hi|bgColor=#fff}\nbody\n{panel}",
       R"j([{"t":"Div","c":[["",["panel"],[["bgColor","#fff"]]],[{"t":"Div","c":[["",["panelheader"],[]],[{"t":"Plain","c":[{"t":"Strong","c":[{"t":"Str","c":"Hi"}]}]}]]},{"t":"Para","c":[{"t":"Str","c":"body"}]}]]}])j"},
      {"{quote}\na\n{quote}",
       R"j([{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"a"}]}]}])j"},
      {"{color:red}\ntext\n{color}",
       R"j([{"t":"Div","c":[["",[],[["color","red"]]],[{"t":"Para","c":[{"t":"LineBreak"},{"t":"Str","c":"text"}]}]]}])j"},
      {"{color:red} text\n{color}",
       R"j([{"t":"Div","c":[["",[],[["color","red"]]],[{"t":"Para","c":[{"t":"Space"},{"t":"Str","c":"text"}]}]]}])j"},
      {"{color:red}\nh1. x\n{color}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{color:red}"}]},{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"x"}]]},{"t":"Para","c":[{"t":"Str","c":"{color}"}]}])j"},
      {"{color:red}\n\nx\n{color}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{color:red}"}]},{"t":"Para","c":[{"t":"Str","c":"x"}]},{"t":"Para","c":[{"t":"Str","c":"{color}"}]}])j"},
      {"|bq. x|----|",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"bq."},{"t":"Space"},{"t":"Str","c":"x"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"----"}]}]]]]]]],[["",[],[]],[]]]}])j"},
      {"* {color:red}\n* x",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"{color:red}"}]}],[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]}])j"},
      {"{info}\nx\n{info}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{info}"},{"t":"LineBreak"},{"t":"Str","c":"x"},{"t":"LineBreak"},{"t":"Str","c":"{info}"}]}])j"},
      {"{noformat:title=x|wrap}\nx{noformat}",
       R"j([{"t":"CodeBlock","c":[["",[],[["title","x"]]],"x"]}])j"},
      {"{code:python}\nunclosed\nmore",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{code:python}"},{"t":"LineBreak"},{"t":"Str","c":"unclosed"},{"t":"LineBreak"},{"t":"Str","c":"more"}]}])j"},
      {"{panel} x\nrest",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{panel}"},{"t":"Space"},{"t":"Str","c":"x"},{"t":"LineBreak"},{"t":"Str","c":"rest"}]}])j"},
      {"{quote}\nnever closed",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{quote}"},{"t":"LineBreak"},{"t":"Str","c":"never"},{"t":"Space"},{"t":"Str","c":"closed"}]}])j"},
      {"{color:red}\na {code}x\n{color}",
       R"j([{"t":"Div","c":[["",[],[["color","red"]]],[{"t":"Para","c":[{"t":"LineBreak"},{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"{code}x"}]}]]}])j"},
      {"\\{code}x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{code}x"}]}])j"},
      {"bq. {code}\nx\n{code}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"bq."}]},{"t":"CodeBlock","c":[["",["java"],[]],"x\n"]}])j"},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_json(c.input), c.blocks) << c.input;
}

TEST(JiraReader, InlineMarkup) {
  const Case cases[] = {
      {"*bold*",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"}]}]}])j"},
      {"a*b*c",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a*b*c"}]}])j"},
      {"* a*",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a*"}]}]]}])j"},
      {"_a_b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"_a_b"}]}])j"},
      {"_a_.",
       R"j([{"t":"Para","c":[{"t":"Emph","c":[{"t":"Str","c":"a"}]},{"t":"Str","c":"."}]}])j"},
      {"-struck-",
       R"j([{"t":"Para","c":[{"t":"Strikeout","c":[{"t":"Str","c":"struck"}]}]}])j"},
      {"x - y",
       R"j([{"t":"Para","c":[{"t":"Str","c":"x"},{"t":"Space"},{"t":"Str","c":"-"},{"t":"Space"},{"t":"Str","c":"y"}]}])j"},
      {"+under+ ^sup^ ~sub~",
       R"j([{"t":"Para","c":[{"t":"Underline","c":[{"t":"Str","c":"under"}]},{"t":"Space"},{"t":"Superscript","c":[{"t":"Str","c":"sup"}]},{"t":"Space"},{"t":"Subscript","c":[{"t":"Str","c":"sub"}]}]}])j"},
      {"a \\\\ b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}]}])j"},
      {"a\\\\\\b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a\\\\b"}]}])j"},
      {"\\*not bold\\*",
       R"j([{"t":"Para","c":[{"t":"Str","c":"*not"},{"t":"Space"},{"t":"Str","c":"bold*"}]}])j"},
      // An escaped marker is that character.
      {"\\+x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"+x"}]}])j"},
      {"&lt;b&gt; &bogus; &#65; &#x41;",
       R"j([{"t":"Para","c":[{"t":"Str","c":"<b>"},{"t":"Space"},{"t":"Str","c":"&bogus;"},{"t":"Space"},{"t":"Str","c":"A"},{"t":"Space"},{"t":"Str","c":"&#x41;"}]}])j"},
      {"{{x}}",
       R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"x"]}]}])j"},
      {"{{ x}}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{{"},{"t":"Space"},{"t":"Str","c":"x}}"}]}])j"},
      // A letter may touch the span on either side, as the writer writes it.
      {"a{{x}}b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Code","c":[["",[],[]],"x"]},{"t":"Str","c":"b"}]}])j"},
      {"{color:red}hot{color}",
       R"j([{"t":"Para","c":[{"t":"Span","c":[["",[],[["color","red"]]],[{"t":"Str","c":"hot"}]]}]}])j"},
      {"{color:nope1}x{color}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{color:nope1}x{color}"}]}])j"},
      {"{anchor:top}",
       R"j([{"t":"Para","c":[{"t":"Span","c":[["top",[],[]],[]]}]}])j"},
      {"{anchor:a b}",
       R"j([{"t":"Para","c":[{"t":"Span","c":[["ab",[],[]],[]]}]}])j"},
      {"*a *b* c*",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Strong","c":[{"t":"Str","c":"b"}]},{"t":"Space"},{"t":"Str","c":"c"}]}]}])j"},
      {"*a _b* c_",
       R"j([{"t":"Para","c":[{"t":"Str","c":"*a"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"b*"},{"t":"Space"},{"t":"Str","c":"c"}]}]}])j"},
      {"a -- b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"–"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"a --- b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"—"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"a ---- b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"-—"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"well--- done",
       R"j([{"t":"Para","c":[{"t":"Str","c":"well-–"},{"t":"Space"},{"t":"Str","c":"done"}]}])j"},
      {"a--b",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a--b"}]}])j"},
      {"??Anon??",
       R"j([{"t":"Para","c":[{"t":"Str","c":"—"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"Anon"}]}]}])j"},
      {"(??x??)",
       R"j([{"t":"Para","c":[{"t":"Str","c":"(—"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"x"}]},{"t":"Str","c":")"}]}])j"},
      {"---a",
       R"j([{"t":"Para","c":[{"t":"Str","c":"---a"}]}])j"},
      {"**",
       R"j([{"t":"Para","c":[{"t":"Str","c":"**"}]}])j"},
      {"{{a {{b}} c}}",
       R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"a b c"]}]}])j"},
      {"{color:red}a{color:blue}b{color}c{color}",
       R"j([{"t":"Para","c":[{"t":"Span","c":[["",[],[["color","red"]]],[{"t":"Str","c":"a"},{"t":"Span","c":[["",[],[["color","blue"]]],[{"t":"Str","c":"b"}]]},{"t":"Str","c":"c"}]]}]}])j"},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_json(c.input), c.blocks) << c.input;
}

TEST(JiraReader, LinksListsAndTables) {
  const Case cases[] = {
      {"[Home|http://a/b]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"Home"}],["http://a/b",""]]}]}])j"},
      {"[http://a/b]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://a/b"}],["http://a/b",""]]}]}])j"},
      {"[mailto:sales]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"sales"}],["mailto:sales",""]]}]}])j"},
      {"[~user1] [Owner|~user1]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",["user-account"],[]],[{"t":"Str","c":"~user1"}],["~user1",""]]},{"t":"Space"},{"t":"Link","c":[["",["user-account"],[]],[{"t":"Str","c":"Owner"}],["~user1",""]]}]}])j"},
      {"[^report.pdf] [file|^report.pdf]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",["attachment"],[]],[{"t":"Str","c":"report.pdf"}],["report.pdf",""]]},{"t":"Space"},{"t":"Str","c":"[file|^report.pdf]"}]}])j"},
      {"[#section] [Top|#top]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"#section"}],["#section",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"Top"}],["#top",""]]}]}])j"},
      {"[text|host/path] [HTTP://a] [ftp:/x] [] [a|b|c|d]",
       R"j([{"t":"Para","c":[{"t":"Str","c":"[text|host/path]"},{"t":"Space"},{"t":"Str","c":"[HTTP://a]"},{"t":"Space"},{"t":"Str","c":"[ftp:/x]"},{"t":"Space"},{"t":"Str","c":"[]"},{"t":"Space"},{"t":"Str","c":"[a|b|c|d]"}]}])j"},
      {"[Card|http://a|smart-card]",
       R"j([{"t":"Para","c":[{"t":"Link","c":[["",["smart-card"],[]],[{"t":"Str","c":"Card"}],["http://a",""]]}]}])j"},
      {"!pic.png! !pic.png|thumbnail! !pic.png|title=Logo!",
       R"j([{"t":"Para","c":[{"t":"Image","c":[["",[],[]],[],["pic.png",""]]},{"t":"Space"},{"t":"Image","c":[["",["thumbnail"],[]],[],["pic.png",""]]},{"t":"Space"},{"t":"Image","c":[["",[],[]],[],["pic.png","Logo"]]}]}])j"},
      {"!pic.png|width = 300! x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"!pic.png|width"},{"t":"Space"},{"t":"Str","c":"="},{"t":"Space"},{"t":"Str","c":"300!"},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
      {"!pic.png|big! x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"!pic.png|big!"},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
      {"!pic.png| width=3! x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"!pic.png|"},{"t":"Space"},{"t":"Str","c":"width=3!"},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
      {"!pic.png|! x",
       R"j([{"t":"Para","c":[{"t":"Str","c":"!pic.png|!"},{"t":"Space"},{"t":"Str","c":"x"}]}])j"},
      {"! pic.png!",
       R"j([{"t":"Para","c":[{"t":"Str","c":"!"},{"t":"Space"},{"t":"Str","c":"pic.png!"}]}])j"},
      {"Hello! World!",
       R"j([{"t":"Para","c":[{"t":"Str","c":"Hello!"},{"t":"Space"},{"t":"Str","c":"World!"}]}])j"},
      {"Hello!World!",
       R"j([{"t":"Para","c":[{"t":"Str","c":"Hello"},{"t":"Image","c":[["",[],[]],[],["World",""]]}]}])j"},
      {"see http://a/b. xhttp://a [http://x|http://y]",
       R"j([{"t":"Para","c":[{"t":"Str","c":"see"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://a/b."}],["http://a/b.",""]]},{"t":"Space"},{"t":"Str","c":"xhttp://a"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"http://x"}],["http://y",""]]}]}])j"},
      {"(y) (y)es (flagoff) :) :)x :-)",
       R"j([{"t":"Para","c":[{"t":"Str","c":"👍"},{"t":"Space"},{"t":"Str","c":"(y)es"},{"t":"Space"},{"t":"Str","c":"⚐"},{"t":"Space"},{"t":"Str","c":"🙂"},{"t":"Space"},{"t":"Str","c":":)x"},{"t":"Space"},{"t":"Str","c":":-)"}]}])j"},
      {"|!i.png|w=1!|z|",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Image","c":[["",[],[["w","1"]]],[],["i.png",""]]}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"z"}]}]]]]]]],[["",[],[]],[]]]}])j"},
      {"|[x|y]|z|",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"[x|y]"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"z"}]}]]]]]]],[["",[],[]],[]]]}])j"},
      {"|a|b|c|\n|d|",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"b"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"c"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"d"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]]]]],[["",[],[]],[]]]}])j"},
      {"|a|b|\n||x||y||",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"x"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Para","c":[{"t":"Str","c":"y"}]}]]]]]]],[["",[],[]],[]]]}])j"},
      {" |a|",
       R"j([{"t":"Para","c":[{"t":"Space"},{"t":"Str","c":"|a|"}]}])j"},
      {"# a\n#* b\n# c",
       R"j([{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}],[{"t":"Para","c":[{"t":"Str","c":"c"}]}]]]}])j"},
      {"* a\n- b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]}]]},{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {"* a\ncontinued",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"continued"}]}]]}])j"},
      {"* a\n\n* b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]}]]},{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {"* a\n----",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]}]]},{"t":"HorizontalRule"}])j"},
      {"*a",
       R"j([{"t":"Para","c":[{"t":"Str","c":"*a"}]}])j"},
      {"** b",
       R"j([{"t":"BulletList","c":[[{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}]]}])j"},
      // A code or noformat block in an item keeps its blank lines and the
      // lines that look like items or rules; a tag never closed does not.
      {"* a\n{code:c}\n# x\n\n----\n{code}\n* b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"CodeBlock","c":[["",["c"],[]],"# x\n\n----\n"]}],[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {"* a\n{noformat}\n\n* x{noformat}\n* b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"CodeBlock","c":[["",[],[]],"\n* x"]}],[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {"* a\n{code}\nnever closed\n\n* b",
       R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"{code}"},{"t":"LineBreak"},{"t":"Str","c":"never"},{"t":"Space"},{"t":"Str","c":"closed"}]}]]},{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_json(c.input), c.blocks) << c.input;
}
// Tags that cannot be completed are no macros: the text after them is read
// on, never dropped, and a tag a paragraph begins with is text.
TEST(JiraReader, IncompleteMacrosKeepTheirText) {
  const Case cases[] = {
      {"{code}\nnever closed\n\nnext",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{code}"},{"t":"LineBreak"},{"t":"Str","c":"never"},{"t":"Space"},{"t":"Str","c":"closed"}]},{"t":"Para","c":[{"t":"Str","c":"next"}]}])j"},
      {"{noformat}\nrest",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{noformat}"},{"t":"LineBreak"},{"t":"Str","c":"rest"}]}])j"},
      {"{panel}x\n{panel}",
       R"j([{"t":"Para","c":[{"t":"Str","c":"{panel}x"}]},{"t":"Para","c":[{"t":"Str","c":"{panel}"}]}])j"},
      {"a {code}b {code}c",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"{code}b"}]},{"t":"Para","c":[{"t":"Str","c":"{code}c"}]}])j"},
      // Two markers with nothing between them wrap nothing: they stay text.
      {"x ** ++ ^^ y", R"j([{"t":"Para","c":[{"t":"Str","c":"x"},{"t":"Space"},{"t":"Str","c":"**"},{"t":"Space"},{"t":"Str","c":"++"},{"t":"Space"},{"t":"Str","c":"^^"},{"t":"Space"},{"t":"Str","c":"y"}]}])j"},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks_json(c.input), c.blocks) << c.input;
}

// The monospace matcher as a plain search from one opener, with its own
// allowance and nesting depth: the index must give the same answer for
// every opener wherever the allowance is not spent.
std::optional<std::size_t> reference_close(Chars a, std::size_t o, std::size_t end, std::size_t& allowance,
                                           int depth) {
  if (depth > kMaxInlineDepth) return std::nullopt;
  const std::size_t len = a.size();
  std::size_t i = o + 2;
  while (i < end) {
    if (allowance == 0) return std::nullopt;
    --allowance;
    // A letter may follow the closer ("{{mmap}}ed") and precede the opener.
    if (a[i] == U'}' && i + 1 < len && a[i + 1] == U'}' && i > o + 2 && !is_space(a[i - 1])) {
      return i;
    }
    if (a[i] == U'{' && i + 1 < len && a[i + 1] == U'{' && i + 2 < len && !is_space(a[i + 2])) {
      if (auto nested = reference_close(a, i, end, allowance, depth + 1)) {
        i = *nested + 2;
        continue;
      }
    }
    ++i;
  }
  return std::nullopt;
}

TEST(JiraMonospace, IndexAgreesWithTheSearchFromEachOpener) {
  std::mt19937 random(7);
  const char32_t alphabet[] = {U'{', U'{', U'}', U'}', U' ', U'a', U'.'};
  for (int round = 0; round < 3000; ++round) {
    std::u32string text(1 + random() % 40, U' ');
    for (auto& c : text) c = alphabet[random() % std::size(alphabet)];
    const std::size_t start = random() % text.size();
    const std::size_t end = start + random() % (text.size() - start + 1);
    if (start >= end) continue;
    MonospaceIndex index(text, start, end);
    for (std::size_t p = start; p + 1 < end; ++p) {
      if (text[p] != U'{' || text[p + 1] != U'{' || (p > 0 && is_alnum(text[p - 1])) || p + 2 >= text.size() ||
          is_space(text[p + 2])) {
        continue;
      }
      for (std::size_t allowance : {std::size_t{3}, std::size_t{12}, std::size_t{200000}}) {
        std::size_t left = allowance;
        EXPECT_EQ(index.close_of(p, allowance), reference_close(text, p, end, left, 0))
            << "round " << round << " opener " << p << " allowance " << allowance;
      }
    }
  }
}

// Deep and hostile inputs give a document that keeps the text, without a
// crash.
TEST(JiraReader, DeepAndHostileInput) {
  // A hundred thousand markers nest as many lists.
  {
    ast::Document doc = read(std::string(100000, '*') + " x");
    int depth = 0;
    const ast::Blocks* level = &doc.blocks;
    while (level->size() == 1 && std::holds_alternative<ast::BulletList>(level->front())) {
      ++depth;
      level = &std::get<ast::BulletList>(level->front()).items.front();
    }
    EXPECT_EQ(depth, 100000);
    ASSERT_EQ(level->size(), 1u);
    EXPECT_EQ(ast::to_plain_text(std::get<ast::Para>(level->front()).content), "x");
  }
  // Items nested in item texts stop nesting past the block depth bound; the
  // rest is one paragraph holding the text.
  {
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "* ";
    input += "end";
    ast::Document doc = read(input);
    int depth = 0;
    const ast::Blocks* level = &doc.blocks;
    while (!level->empty() && std::holds_alternative<ast::BulletList>(level->front())) {
      ++depth;
      level = &std::get<ast::BulletList>(level->front()).items.front();
    }
    EXPECT_EQ(depth, kMaxBlockDepth + 1);  // the document's own parser and the nested ones
    ASSERT_EQ(level->size(), 1u);
    std::string text = ast::to_plain_text(std::get<ast::Para>(level->front()).content);
    EXPECT_TRUE(text.ends_with("* * end")) << text.substr(text.size() - 20);
  }
  // Spans past the inline depth bound leave their range as one Str.
  {
    std::string input;
    for (int i = 0; i < 40; ++i) input += "{color:red}";
    input += "x";
    for (int i = 0; i < 40; ++i) input += "{color}";
    std::string json = blocks_json(input);
    EXPECT_NE(json.find("{color:red}{color:red}x{color}"), std::string::npos);
  }
  for (std::string_view junk : {std::string_view("\0\0{code}\0", 9), std::string_view("\xff\xfe|\x01!|[", 7),
                                std::string_view("{{{{{{{{"), std::string_view("||||||\n|\n||")}) {
    EXPECT_NO_FATAL_FAILURE(read(junk));
  }
}

// Padding rows to the widest row is bounded per document: below the bound
// every row is as wide as the widest, past it the read fails naming it.
TEST(JiraReader, PaddingIsBounded) {
  auto table = [](int columns, int rows) {
    std::string input = "|";
    for (int i = 0; i < columns; ++i) input += "a|";
    input += "\n";
    for (int i = 0; i < rows; ++i) input += "|b|\n";
    return input;
  };
  ast::Document doc = read(table(2000, 500));
  const auto& body = std::get<ast::TableBlock>(doc.blocks.front()).table->bodies.front().body;
  ASSERT_EQ(body.size(), 501u);
  for (const auto& row : body) EXPECT_EQ(row.cells.size(), 2000u);
  auto failed = JiraReader().read(table(20000, 20000), velto_core::ReaderOptions{});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), velto_core::Error::Kind::LimitExceeded);
  EXPECT_NE(failed.error().message().find("1,048,576 cells plus 16 per input byte"), std::string::npos);
}

}  // namespace
}  // namespace velto_readers::jira
