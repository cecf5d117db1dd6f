/*
 * Runs man page source through the reader and compares the resulting document with expected JSON
 * or with a short table summary. The request helpers, which split arguments and fill in macro
 * parameters, are tested directly first, and the later tests reach macros, strings and
 * conditionals through whole documents. Most document tests are rows of input and expected blocks
 * that go through read, blocks_json and check. The last group feeds very large, self-multiplying
 * or malformed input and checks that nesting stays bounded, that text is kept, and that an
 * exceeded budget comes back as an error.
 */
#include "velto-readers/src/man/man.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/man/parser.hpp"
#include "velto-readers/src/man/requests.hpp"

namespace velto_readers::man {
namespace {

namespace ast = velto_ast::ast;

// The result is dereferenced without a check, so this helper is for text that reads successfully;
// tests that expect an error call ManReader themselves. Without `ids`, headings come out with an
// empty identifier, which the expected JSON relies on.
ast::Document read(std::string_view text, bool ids = false) {
  velto_core::ReaderOptions options;
  if (ids) options.extensions.set(velto_core::Extension::AutoIdentifiers);
  return *ManReader().read(text, options);
}

std::string blocks_json(std::string_view text) {
  std::string json = *velto_ast::codec::to_json(read(text));
  std::size_t at = json.find("\"blocks\":");
  // The blocks end where the metadata key begins. If no such key follows them, they run up to the
  // closing brace of the document object, hence the size less one. The 9 below is the length of
  // the `"blocks":` key itself.
  std::size_t end = json.find(",\"meta\":", at);
  if (end == std::string::npos) end = json.size() - 1;
  return json.substr(at + 9, end - at - 9);
}


// A table in short form: the alignments ("L", "C", "R", "D"), then "|" and
// the header row, then each body row, cells joined by "," and rows by ";".
std::string table_summary(std::string_view text) {
  auto doc = read(text);
  std::string out;
  for (const auto& block : doc.blocks) {
    auto* tb = std::get_if<ast::TableBlock>(&block);
    if (tb == nullptr) {
      if (auto* code = std::get_if<ast::CodeBlock>(&block)) {
        out += "[code:" + code->text + "]";
      } else {
        out += std::holds_alternative<ast::Header>(block) ? "[header]" : "[other]";
      }
      continue;
    }
    const ast::Table& table = *tb->table;
    // The enumerator's value indexes the letters, so this relies on the alignments being declared
    // in the order left, right, center, default.
    for (const auto& spec : table.col_specs) out += "LRCD"[static_cast<int>(spec.alignment)];
    auto row_text = [](const ast::Row& row) {
      std::string r;
      for (std::size_t k = 0; k < row.cells.size(); ++k) {
        if (k > 0) r += ",";
        for (const auto& b : row.cells[k].blocks) {
          // Only Plain blocks add text. An empty or padded cell therefore shows as nothing between
          // its commas, and a two-column row holding just x reads as `x,`.
          if (auto* plain = std::get_if<ast::Plain>(&b)) r += ast::to_plain_text(plain->content);
        }
      }
      return r;
    };
    out += "|";
    for (const auto& row : table.head.rows) out += row_text(row);
    // Only the first body is shown, and at() throws if a table has none. A table without a header
    // gives two bars in a row, as in `LL||x,y`.
    for (const auto& row : table.bodies.at(0).body) out += "|" + row_text(row);
  }
  return out;
}

struct Case {
  const char* input;
  const char* blocks;
};

void check(const Case* cases, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    EXPECT_EQ(blocks_json(cases[k].input), cases[k].blocks) << "input: " << cases[k].input;
  }
}

// The count comes from sizeof, so the argument must be a true array in scope; a pointer would give
// a wrong count.
#define CHECK_CASES(cases) check(cases, sizeof(cases) / sizeof(cases[0]))

TEST(ManRequests, SplitsArgumentsAndSubstitutes) {
  using requests::split_args;
  // A doubled quote inside a quoted argument stands for one quote. A closing quote ends the
  // argument even with no space after it, so `z` starts a new one, and `""` counts as an empty
  // argument.
  EXPECT_EQ(split_args(R"j(a  "b c" "x""y"z "")j"),
            (std::vector<std::string>{"a", "b c", "x\"y", "z", ""}));
  // An escaped space does not separate arguments and keeps its backslash; an unclosed quote runs
  // to the end of the line.
  EXPECT_EQ(split_args(R"j(a\ b "open)j"), (std::vector<std::string>{"a\\ b", "open"}));
  // The comment escape ends the arguments, inside quotes too; an escaped
  // backslash before a quote is no comment.
  EXPECT_EQ(split_args(R"j(Sp \" Vertical space)j"), (std::vector<std::string>{"Sp"}));
  EXPECT_EQ(split_args(R"j(a "b\" c" d)j"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_args(R"j(x\#y z)j"), (std::vector<std::string>{"x"}));
  EXPECT_EQ(split_args(R"j(a\\"b)j"), (std::vector<std::string>{"a\\\\\"b"}));
  // A parameter is a single digit, so `\$12` is argument 1 followed by a literal 2. Missing
  // arguments and `\$0` give nothing, and a doubled backslash protects the text after it from
  // substitution.
  EXPECT_EQ(requests::substitute_macro_args(R"j(\$1-\$2-\$12-\$0-\\$1)j", {"A"}), R"j(A--A2--\\$1)j");
  // Each pair of backslashes becomes one and other escapes stay. This turns the `\\$1` written in
  // a macro body into the `\$1` that substitute_macro_args fills in.
  EXPECT_EQ(requests::reduce_copy_mode(R"j(\\$1 \x \\\\)j"), R"j(\$1 \x \\)j");
  auto parts = requests::control_parts(".  SH  NAME ");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "SH");
  // Spaces after the dot and before the arguments are skipped, but trailing spaces are kept for
  // the caller.
  EXPECT_EQ(parts->second, "NAME ");
}

TEST(ManReader, LinesAndParagraphs) {
  // A backslash at the end of a line joins the next line without a space, but an escaped backslash
  // there is text and the lines join as usual. A lone dot or a comment line leaves the paragraph
  // open, while `.ft` ends it. A heading request without arguments takes the next line as its
  // literal text, so `.B NAME` is not run as a request. Input holding only font changes still
  // gives an empty paragraph.
  const Case cases[] = {
      {"a\nb", R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"a\r\n\r\nb\n", R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])j"},
      {"a\\\nb", R"j([{"t":"Para","c":[{"t":"Str","c":"ab"}]}])j"},
      {"a\\\\\nb", R"j([{"t":"Para","c":[{"t":"Str","c":"a\\"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"a\n.br\nb", R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}]}])j"},
      {"a\n.ft B\nb", R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])j"},
      {"a\n.\n.\\\" note\nb", R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"\\fB\\fR", R"j([{"t":"Para","c":[]}])j"},
      {"\n.B", R"j([{"t":"Para","c":[]}])j"},
      {"trailing\\", R"j([{"t":"Para","c":[{"t":"Str","c":"trailing"}]}])j"},
      {".SH\n.B NAME", R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":".B"},{"t":"Space"},{"t":"Str","c":"NAME"}]]}])j"},
      {".SY ls\n.OP \\-a\n.YS",
       R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"ls"}]},{"t":"Space"},{"t":"Str","c":"["},{"t":"Space"},{"t":"Strong","c":[{"t":"Str","c":"-a"}]},{"t":"Space"},{"t":"Str","c":"]"}]}])j"},
      {".BR foo (1)", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"foo"}]},{"t":"Str","c":"(1)"}]}])j"},
  };
  CHECK_CASES(cases);
}

TEST(ManReader, Escapes) {
  // A space at the end of a font run moves outside the formatting. An unknown character name and a
  // surrogate become U+FFFD; `\[ul]` does too, while `\(ul` gives an underscore, so the two
  // spellings are not interchangeable. Size changes and motions vanish, and `\z` drops the
  // character after it. A string that names itself is cut off instead of failing: here it yields
  // eight letters.
  const Case cases[] = {
      {" a  b ", R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"\\fBbold \\fRtext", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"}]},{"t":"Space"},{"t":"Str","c":"text"}]}])j"},
      {"\\fBa\\fIb", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"a"}]},{"t":"Emph","c":[{"t":"Str","c":"b"}]}]}])j"},
      {"\\fBa\\fP b", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"a"}]},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"\\f(CWls -l\\fR", R"j([{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"ls -l"]}]}])j"},
      {"\\f(BIx", R"j([{"t":"Para","c":[{"t":"Emph","c":[{"t":"Strong","c":[{"t":"Str","c":"x"}]}]}]}])j"},
      {"\\(em\\[em]\\C'em'\\(zz\\[u+00e9]\\[uD800]\\[ul]\\(ul", R"j([{"t":"Para","c":[{"t":"Str","c":"———�é��_"}]}])j"},
      {"a\\~b a\\ b", R"j([{"t":"Para","c":[{"t":"Str","c":"a b"},{"t":"Space"},{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {"x\\\"comment", R"j([{"t":"Para","c":[{"t":"Str","c":"x"}]}])j"},
      {"\\s+2big\\s0 \\s12x \\h'3n'y \\zab \\E", R"j([{"t":"Para","c":[{"t":"Str","c":"big"},{"t":"Space"},{"t":"Str","c":"x"},{"t":"Space"},{"t":"Str","c":"y"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Str","c":"E"}]}])j"},
      {"\\*(lqq\\*(rq \\*[R]", R"j([{"t":"Para","c":[{"t":"Str","c":"“q”"},{"t":"Space"},{"t":"Str","c":"®"}]}])j"},
      {".ds x a\\*x\n\\*x", R"j([{"t":"Para","c":[{"t":"Str","c":"aaaaaaaa"}]}])j"},
  };
  CHECK_CASES(cases);
}

TEST(ManReader, StringsMacrosConditionals) {
  // A string keeps its leading quote but loses the spaces before a comment. A macro that calls
  // itself, directly or through another, is not entered again. A user macro named like a built-in
  // request does not replace it at the top level, where `.SH T` is still a heading, but it is used
  // when called from inside another macro. A custom terminator counts only as a control line, so a
  // bare END is body text. One `.ie` answers one `.el`, and a further `.el` is dropped whichever
  // branch ran.
  const Case cases[] = {
      {".ds S \"quoted  \\\" note\n\\*S", R"j([{"t":"Para","c":[{"t":"Str","c":"\"quoted"}]}])j"},
      {".ds\n.ds R new\n\\*R", R"j([{"t":"Para","c":[{"t":"Str","c":"new"}]}])j"},
      {".de XX\nHello \\\\$1 and \\\\$2\n..\n.XX world",
       R"j([{"t":"Para","c":[{"t":"Str","c":"Hello"},{"t":"Space"},{"t":"Str","c":"world"},{"t":"Space"},{"t":"Str","c":"and"}]}])j"},
      {".de XX\n.B \\\\$1\n..\n.XX bold", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"}]}]}])j"},
      {".de XX\nx\n.XX\n..\n.XX", R"j([{"t":"Para","c":[{"t":"Str","c":"x"}]}])j"},
      {".de AA\na\n.BB\n..\n.de BB\nb\n.AA\n..\n.AA", R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"}]}])j"},
      {".de SH\nuser\n..\n.de XX\n.SH\n..\n.SH T\n.XX", R"j([{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"T"}]]},{"t":"Para","c":[{"t":"Str","c":"user"}]}])j"},
      {".de YY END\nbody\nEND\n.END\n.YY", R"j([{"t":"Para","c":[{"t":"Str","c":"body"},{"t":"Space"},{"t":"Str","c":"END"}]}])j"},
      {".de ZZ\nnever closed", R"j([])j"},
      {".ie n A\n.el B\n.el C", R"j([{"t":"Para","c":[{"t":"Str","c":"A"}]}])j"},
      {".ie t A\n.el B\n.el C", R"j([{"t":"Para","c":[{"t":"Str","c":"B"}]}])j"},
      {".if !n X\n.if \\n(.g Y\n.if n\n.if 1 .B Z", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"Z"}]}]}])j"},
      // Conditionals nested on one line, true and false at the innermost.
      {".if n .if n .if n .if n deep", R"j([{"t":"Para","c":[{"t":"Str","c":"deep"}]}])j"},
      {".if n .if n .if t .if n gone\nkept", R"j([{"t":"Para","c":[{"t":"Str","c":"kept"}]}])j"},
      // A comment after the macro name is no terminator.
      {".de Sp \\\" a comment\nx\n..\n.Sp\nafter", R"j([{"t":"Para","c":[{"t":"Str","c":"x"},{"t":"Space"},{"t":"Str","c":"after"}]}])j"},
  };
  CHECK_CASES(cases);
}

TEST(ManReader, TitleAndHeadingIds) {
  // After the name and section come the date, footer and header. The date is empty here, so its
  // key must be missing from the metadata and not present with an empty value.
  auto doc = read(".TH LS 1 \"\" GNU \"User Commands\"\n.SH Name\n.SH Name\n.SS", true);
  std::string json = *velto_ast::codec::to_json(doc);
  EXPECT_NE(json.find(R"j("footer":{"t":"MetaInlines","c":[{"t":"Str","c":"GNU"}]})j"), std::string::npos);
  EXPECT_NE(json.find(R"j("header":{"t":"MetaInlines","c":[{"t":"Str","c":"User"},{"t":"Space"},{"t":"Str","c":"Commands"}]})j"), std::string::npos);
  EXPECT_EQ(json.find("\"date\""), std::string::npos);
  EXPECT_NE(json.find(R"j(["name",[],[]])j"), std::string::npos);
  // A repeated heading gets a numbered suffix, which keeps identifiers unique. The empty `.SS`
  // falls back to `section` and still yields a level 2 heading.
  EXPECT_NE(json.find(R"j(["name-1",[],[]])j"), std::string::npos);
  EXPECT_NE(json.find(R"j([2,["section",[],[]],[]])j"), std::string::npos);
}

TEST(ManReader, BlocksAndLinks) {
  // A heading closes an open indent or code block. Inside a code block fonts are dropped, `.BR`
  // arguments keep a space between them, and the trailing blank line from `.sp` is trimmed. The
  // argument of `.UE` follows the link with no space. A link holds plain text lines only: a
  // request such as `.B` inside it yields its own text in a paragraph without the link.
  const Case cases[] = {
      {".RS\n.RE", R"j([{"t":"BlockQuote","c":[]}])j"},
      {".RS\nin\n.SH X\nout", R"j([{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"in"}]}]},{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"X"}]]},{"t":"Para","c":[{"t":"Str","c":"out"}]}])j"},
      {".nf\na  b\n.BR foo (1)\n.sp\n.fi", R"j([{"t":"CodeBlock","c":[["",[],[]],"a  b\nfoo (1)"]}])j"},
      {".EX\nx\n.SH Y", R"j([{"t":"CodeBlock","c":[["",[],[]],"x"]},{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"Y"}]]}])j"},
      {"see\n.UR http://x\nthe\nsite\n.UE ,", R"j([{"t":"Para","c":[{"t":"Str","c":"see"},{"t":"Space"},{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"the"},{"t":"Space"},{"t":"Str","c":"site"}],["http://x",""]]},{"t":"Str","c":","}]}])j"},
      {".MT\nme\n.ME", R"j([{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"me"}],["mailto:",""]]}]}])j"},
      {".UR http://x\n.B bold\n.UE\nafter", R"j([{"t":"Para","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"}]}]},{"t":"Para","c":[{"t":"Str","c":"after"}]}])j"},
  };
  CHECK_CASES(cases);
}

TEST(ManReader, Lists) {
  // A `.TP` term with no body falls back to a paragraph, and a second `.TP` before any body nests
  // inside the first. `.TQ` adds another line to the same term. For `.IP`, the first marker sets
  // the list's style, so `b)` after `3.` simply continues it. A letter that is also a Roman
  // numeral is read as one: `c.` starts at 100, while `(a)` is alphabetic. A number too large to
  // hold becomes a definition term, and an `.IP` with no marker at all gives a block quote.
  const Case cases[] = {
      {".TP\n.B \\-v\nverbose", R"j([{"t":"DefinitionList","c":[[[{"t":"Strong","c":[{"t":"Str","c":"-v"}]}],[[{"t":"Para","c":[{"t":"Str","c":"verbose"}]}]]]]}])j"},
      {".TP\na\n.TQ\nb\nbody", R"j([{"t":"DefinitionList","c":[[[{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}],[[{"t":"Para","c":[{"t":"Str","c":"body"}]}]]]]}])j"},
      {".TP\nt", R"j([{"t":"Para","c":[{"t":"Str","c":"t"}]}])j"},
      {".TP\nouter\n.TP\ninner\nbody", R"j([{"t":"DefinitionList","c":[[[{"t":"Str","c":"outer"}],[[{"t":"DefinitionList","c":[[[{"t":"Str","c":"inner"}],[[{"t":"Para","c":[{"t":"Str","c":"body"}]}]]]]}]]]]}])j"},
      {".IP \\(bu 2\na\n.IP \\(bu\nb", R"j([{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"a"}]}],[{"t":"Para","c":[{"t":"Str","c":"b"}]}]]}])j"},
      {".IP \"\" 4\nx\n.IP\nq", R"j([{"t":"DefinitionList","c":[[[],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]]]},{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"q"}]}]}])j"},
      {".IP 3.\na\n.IP b)", R"j([{"t":"OrderedList","c":[[3,{"t":"Decimal"},{"t":"Period"}],[[{"t":"Para","c":[{"t":"Str","c":"a"}]}],[{"t":"Para","c":[]}]]]}])j"},
      {".IP (a)\nx", R"j([{"t":"OrderedList","c":[[1,{"t":"LowerAlpha"},{"t":"TwoParens"}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]]}])j"},
      {".IP iv)\nx\n.PP\n.IP c.\ny", R"j([{"t":"OrderedList","c":[[4,{"t":"LowerRoman"},{"t":"OneParen"}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]]},{"t":"OrderedList","c":[[100,{"t":"LowerRoman"},{"t":"Period"}],[[{"t":"Para","c":[{"t":"Str","c":"y"}]}]]]}])j"},
      {".IP 99999999999999999999.\nx", R"j([{"t":"DefinitionList","c":[[[{"t":"Str","c":"99999999999999999999."}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]]]}])j"},
      {".RS\n.TP\nt\nb\n.RE\nmore", R"j([{"t":"BlockQuote","c":[{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[{"t":"Para","c":[{"t":"Str","c":"b"}]},{"t":"Para","c":[{"t":"Str","c":"more"}]}]]]]}]}])j"},
  };
  CHECK_CASES(cases);
}

TEST(ManReader, Tables) {
  // Spelled out in full because table_summary leaves out attributes, spans and widths. The
  // alignment sits on the column, and each cell keeps the default.
  const Case cases[] = {
      {".TS\ntab(;);\nl c r.\na;b;c\n.TE",
       R"j([{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignCenter"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]]]]]]],[["",[],[]],[]]]}])j"},
  };
  CHECK_CASES(cases);
}


// A rule after the first row makes that row the header, and later rules leave no trace, but a row
// of underscores split by a tab is data. Short rows are padded to the column count and surplus
// cells are cut: `a`, `b` and `c` after a leading tab leave only an empty cell and `a`. A text
// block joins its lines with spaces and, if unclosed, runs to the end.
TEST(ManReader, TableShapes) {
  // An empty `tab()` leaves the tab character as separator. With several format lines the widest
  // sets the columns, and modifiers such as `fB` or `w(2i)` add none. Without data rows there is
  // no table. A heading ends the table even without `.TE`, whereas `.sp` inside it is cell text. A
  // format that lacks its closing period falls back to a code block with the raw lines.
  const std::pair<const char*, const char*> cases[] = {
      {".TS\nl l.\nx\ty\n.TE", "LL||x,y"},
      {".TS\ntab(::);\nl l.\nx::y\n.TE", "LL||x,y"},
      {".TS\ntab();\nl l.\nx\ty\n.TE", "LL||x,y"},
      {".TS\nl l.\nName\tValue\n_\na\tb\n.TE", "LL|Name,Value|a,b"},
      {".TS\nl l.\nName\tValue\n=\na\tb\n_\n_\t_\n.TE", "LL|Name,Value|a,b|_,_"},
      {".TS\nl l.\na\n\ta\tb\tc\n.TE", "LL||a,|,a"},
      {".TS\nlfB l.\nx\n.TE", "LL||x,"},
      {".TS\ncfC l.\nx\n.TE", "CL||x,"},
      {".TS\nlw(2i) n.\nx\n.TE", "LR||x,"},
      {".TS\nl s.\nspan\n.TE", "LD||span,"},
      {".TS\nl\nl s s.\nx\n.TE", "LDD||x,,"},
      {".TS\nl l l.\na\tT{\nfirst line\nsecond line\nT}\tc\n.TE", "LLL||a,first line second line,c"},
      {".TS\nl l.\nT{\nnever closed\nmore", "LL||never closed more,"},
      {".TS\nl l.\n\\fBx\\fR\t\\-f \\(em\n.TE", "LL||x,-f \u2014"},
      {".TS\n.TE", ""},
      {".TS\ntab(;);\n.TE", ""},
      {".TS\nl.\nx\n.SH NAME", "L||x[header]"},
      {".TS\nl.\n.\\\" note\n.sp\n.TE", "L||.sp"},
      {".TS\nl l\nx\ty\n.TE", "[code:l l\nx\ty]"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(table_summary(input), expected) << input;
}

}  // namespace
}  // namespace velto_readers::man

namespace velto_readers::man {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t k = 0; k < n; ++k) out += piece;
  return out;
}

std::size_t count(const std::string& hay, std::string_view needle) {
  std::size_t n = 0;
  // The search moves on by one character, so overlapping matches count too: `aa` occurs twice in
  // `aaa`.
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(ManReaderHostile, DeepNestingIsBoundedAndKeepsText) {
  // A million `.RS`: 64 block quotes, the rest read flat; the text stays.
  std::string json = blocks_json(repeat(".RS\n", 1'000'000) + "deep\n" + repeat(".RE\n", 1'000'000) + "after");
  EXPECT_EQ(count(json, "BlockQuote"), kMaxNesting);
  EXPECT_NE(json.find("deep"), std::string::npos);
  EXPECT_NE(json.find("after"), std::string::npos);
  // Past the bound, `.RE` closes nothing: "inner" stays in the deepest quote.
  std::string flat = blocks_json(repeat(".RS\n", 65) + "x\n.RE\ninner\n" + repeat(".RE\n", 64) + "out");
  EXPECT_EQ(count(flat, "BlockQuote"), kMaxNesting);
  EXPECT_NE(flat.find(R"j("x"}]},{"t":"Para","c":[{"t":"Str","c":"inner"})j"), std::string::npos);
  EXPECT_NE(flat.find(R"j(]}]}]},{"t":"Para","c":[{"t":"Str","c":"out"}]}])j"), std::string::npos);

  // A million bodiless `.TP`: nested lists up to the bound, then paragraphs.
  std::string tp = blocks_json(repeat(".TP\nterm\n", 1'000'000) + "body");
  EXPECT_LE(count(tp, "DefinitionList"), kMaxNesting + 1);
  // Terms that can no longer open a list must survive as paragraphs, so the count covers all of
  // them.
  EXPECT_EQ(count(tp, "term"), 1'000'000u);
  EXPECT_NE(tp.find("body"), std::string::npos);
}

// The read fails naming the bound it passed; documents under the bounds read
// whole, however many macro calls they make.
void expect_limit(std::string_view text, std::string_view limit) {
  auto result = ManReader().read(text, {});
  // This has to stop the helper, because error() may be called only on a failed result.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), velto_core::Error::Kind::LimitExceeded);
  EXPECT_NE(result.error().message().find(limit), std::string::npos) << result.error().message();
}

TEST(ManReaderHostile, ExpansionBudgets) {
  // A chain of 100,000 macros, each calling the next, reads whole.
  std::string chain;
  // The last macro calls `.m100000`, which is not defined and adds nothing, so the chain ends with
  // exactly 100,000 words.
  for (int k = 0; k < 100'000; ++k) chain += ".de m" + std::to_string(k) + "\nw\n.m" + std::to_string(k + 1) + "\n..\n";
  std::string json = blocks_json(chain + ".m0\n");
  EXPECT_EQ(count(json, R"("w")"), 100'000u);
  // These calls produce more than 100,000 lines, but they come from as many input lines, and the
  // allowance grows with the input.
  std::string many = ".de L\nline\n..\n" + repeat(".L\n", 100'010) + "end";
  EXPECT_EQ(count(blocks_json(many), R"("line")"), 100'010u);

  // Strings naming the next a hundred times, eight deep: 10^16 bytes.
  std::string bomb = ".ds s0 x\n";
  for (int k = 1; k <= 8; ++k) bomb += ".ds s" + std::to_string(k) + " " + repeat("\\*[s" + std::to_string(k - 1) + "]", 100) + "\n";
  bomb += "\\*[s8] tail\n";
  expect_limit(bomb, "64 bytes per input byte plus 16 MiB");

  // Macros calling the next twice, 40 deep: 2^40 lines.
  std::string doubling = ".de a0\nline\n..\n";
  // Each level adds four input lines, 164 in all with the first macro and the call. By the formula
  // in the message that allows 100,000 plus 10,496 lines, far below what the doubling would
  // produce.
  for (int k = 1; k <= 40; ++k) {
    std::string prev = ".a" + std::to_string(k - 1) + "\n";
    doubling += ".de a" + std::to_string(k) + "\n" + prev + prev + "..\n";
  }
  expect_limit(doubling + ".a40\n", "100,000 lines plus 64 per input line");
}

TEST(ManReaderHostile, MalformedInputGivesADocument) {
  // The first string has an explicit length because it begins with a NUL byte, where a plain
  // literal would end at once.
  const std::string inputs[] = {
      std::string("\x00\xff\xfe\\\x01.\x80\n'\\", 11), "\\", ".de X\n.X", ".TS\nl l.\na\tb",
      ".UR\n.UR\n.UR", ".IP \\", "\\*[", "\\f[", "\\C", "\\(", ".TS\nT{\n", ".TS\nl.\nT{",
  };
  for (const auto& input : inputs) EXPECT_TRUE(ManReader().read(input, {}).has_value());
  // The end of input closes a table just as `.TE` does.
  EXPECT_EQ(blocks_json(".TS\nl l.\na\tb"), blocks_json(".TS\nl l.\na\tb\n.TE"));
  // Table padding is bounded per document: short rows of a wide table pad
  // in full below the bound, and past it the read fails.
  std::string wide = ".TS\n" + repeat("l", 20'000) + ".\n" + repeat("x\n", 20) + ".TE\n";
  auto doc = read(wide);
  ASSERT_EQ(doc.blocks.size(), 1u);
  const auto& table = *std::get<ast::TableBlock>(doc.blocks[0]).table;
  for (const auto& row : table.bodies[0].body) EXPECT_EQ(row.cells.size(), 20'000u);
  // Here 8,000,000 cells are needed. The input is about 200,000 bytes, which allows roughly 4.25
  // million, so the read fails.
  expect_limit(".TS\n" + repeat("l", 200'000) + ".\n" + repeat("x\n", 40) + ".TE\n",
               "1,048,576 cells plus 16 per input byte");
}

}  // namespace
}  // namespace velto_readers::man
