// The LaTeX reader rule by rule, as (source, extensions, expected JSON)
// tables, and its bounds on hostile input.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/src/latex/mod.hpp"
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex {

// Declared at this level, outside the unnamed namespace, so that the name refers to the reader's
// function.
std::size_t command_table_size();

namespace {

using velto_core::Extension;
using velto_core::Extensions;

// The reader's default set, changed by "+name" and "-name" words.
Extensions extensions_for(std::string_view changes) {
  // Starts from the default set on each call, so a table row states only what differs and rows do
  // not affect each other.
  Extensions e{Extension::Smart, Extension::AutoIdentifiers, Extension::LatexMacros};
  while (!changes.empty()) {
    // The search starts at 1 to step over the word's own sign. For "-smart+raw_tex" it stops at 6,
    // giving -smart first and leaving +raw_tex for the next round. A name containing + or - would
    // be cut in two, so names are written with underscores.
    std::size_t end = changes.find_first_of("+-", 1);
    std::string_view word = changes.substr(0, end);
    auto ext = Extension::from_name(word.substr(1));
    // A misspelled name fails the test and is then skipped. EXPECT is used because ASSERT returns
    // without a value, which a function with a result does not allow.
    EXPECT_TRUE(ext) << word;
    if (ext) {
      if (word[0] == '+') {
        e.set(*ext);
      } else {
        e.clear(*ext);
      }
    }
    // After the last word the view becomes empty, which ends the loop; otherwise it keeps the sign
    // that opens the next word.
    changes = end == std::string_view::npos ? std::string_view() : changes.substr(end);
  }
  return e;
}

// Every row gets a new LatexReader, so macros and identifiers of one row cannot reach another.
velto_core::Result<velto_core::Document> read(std::string_view src, std::string_view changes = "") {
  velto_core::ReaderOptions options;
  options.extensions = extensions_for(changes);
  return LatexReader().read(src, options);
}

// The document's JSON form after its version field: "meta":...,"blocks":...
std::string json_of(std::string_view src, std::string_view changes = "") {
  auto doc = read(src, changes);
  // A failed read becomes text as well, so the comparison prints the error's message beside the
  // expected JSON and the remaining rows still run.
  if (!doc) return "error: " + doc.error().message();
  std::string json = *velto_ast::codec::to_json(*doc);
  constexpr std::string_view kPrefix = R"({"rizozi-api-version":[1,23,1,2],)";
  // Cuts the prefix by its length and drops the object's closing brace, so an expectation starts
  // at "meta" and ends with the ] of the blocks. The prefix must stay as long as what the codec
  // writes, or all expectations shift.
  return json.substr(kPrefix.size(), json.size() - kPrefix.size() - 1);
}

// One row: the source, the extension changes in the form extensions_for takes (empty for the
// defaults), and the JSON that json_of must return.
struct Case {
  const char* src;
  const char* changes;
  // Compared character by character, so key order, escapes and the way text is split into Str
  // nodes all count.
  const char* json;
};

// The array size is deduced from the table, so rows can be added without keeping a count.
template <std::size_t N>
void run_cases(const Case (&cases)[N]) {
  // EXPECT lets the loop go on after a mismatch, and the printed source and changes tell which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(json_of(c.src, c.changes), c.json) << c.src << " " << c.changes;
}

}  // namespace

// Covers what belongs to the document as a whole: where the body starts and ends, what goes into
// the metadata, and which commands leave no trace.
TEST(LatexReader, Document) {
  // Layout commands vanish with their arguments and with the space around them. A stray \end is
  // dropped too but still ends the paragraph, so text and more come out as two. Of two titles the
  // last one wins. With \begin{document}, preamble text is lost while the title and authors are
  // kept, and text after \end{document} is ignored; if that end is missing, the body runs to the
  // end of the input, and an \end{document} without a beginning still stops the read.
  const Case cases[] = {
      {R"(\maketitle \tableofcontents \usepackage[utf8]{inputenc} \setlength{\parindent}{0pt} x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"x"}]}])"},
      {R"(text \end{itemize} more)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"text"}]},{"t":"Para","c":[{"t":"Str","c":"more"}]}])"},
      {R"(\title{A}\title{B}\date{D}\subtitle{S})", "",
       R"("meta":{"date":{"t":"MetaInlines","c":[{"t":"Str","c":"D"}]},"subtitle":{"t":"MetaInlines","c":[{"t":"Str","c":"S"}]},"title":{"t":"MetaInlines","c":[{"t":"Str","c":"B"}]}},"blocks":[])"},
      {R"(\title{On Things}\author{Ann \and Bob}Para in preamble\begin{document}Body\end{document}After)", "",
       R"("meta":{"author":{"t":"MetaList","c":[{"t":"MetaInlines","c":[{"t":"Str","c":"Ann"}]},{"t":"MetaInlines","c":[{"t":"Str","c":"Bob"}]}]},"title":{"t":"MetaInlines","c":[{"t":"Str","c":"On"},{"t":"Space"},{"t":"Str","c":"Things"}]}},"blocks":[{"t":"Para","c":[{"t":"Str","c":"Body"}]}])"},
      // A marker in a comment is no marker: "x" is in the preamble.
      {R"(%\begin{document}
x\begin{document}y)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"y"}]}])"},
      {R"(\begin{document}no end)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"no"},{"t":"Space"},{"t":"Str","c":"end"}]}])"},
      {R"(before\end{document}after)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"before"}]}])"},
      {R"(\author{ \and })", "",
       R"("meta":{"author":{"t":"MetaList","c":[]}},"blocks":[])"},
      {R"(\author{A {\and} B \andx C})", "",
       R"("meta":{"author":{"t":"MetaList","c":[{"t":"MetaInlines","c":[{"t":"Str","c":"A"},{"t":"Space"},{"t":"Str","c":"B"},{"t":"Space"},{"t":"Str","c":"C"}]}]}},"blocks":[])"},
      {R"(
  
)", "",
       R"("meta":{},"blocks":[])"},
      {R"(\input{main.tex} \include{main} x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"x"}]}])"},
      {R"(\begin{foo} x \end{foo})", "",
       R"("meta":{},"blocks":[{"t":"Div","c":[["",["foo"],[]],[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]}])"},
      {R"(\begin{foo} x \end{foo})", "+raw_tex",
       R"("meta":{},"blocks":[{"t":"RawBlock","c":["latex","\\begin{foo} x \\end{foo}"]}])"},
  };
  // Authors are split at \and only outside braces and only as a whole word, so A {\and} B \andx C
  // stays one author; empty pieces are dropped, which can leave an empty list. \input and \include
  // are skipped without reading a file. An unknown environment becomes a Div with its name as
  // class, or with raw_tex a RawBlock holding its source. White space alone gives no blocks.
  run_cases(cases);
}

// Covers running text: line ends, comments, groups, math delimiters, quotes, dashes and the old
// font switches.
TEST(LatexReader, Text) {
  // A comment ends before its newline, so a%note and b are joined by a SoftBreak. A line holding
  // only a comment leaves two newlines in a row and therefore splits the paragraph. Inside a group
  // a blank line cannot split anything, since a group is inline, and becomes a SoftBreak. An empty
  // group yields nothing, so a{}b merges into the single Str ab, while {x} becomes a Span without
  // attributes. Math is trimmed, and an escaped dollar sign does not close it.
  const Case cases[] = {
      {R"(a b
c)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"SoftBreak"},{"t":"Str","c":"c"}]}])"},
      {R"(a%note
b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}]}])"},
      {R"(a
%c
b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])"},
      {R"(a

b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])"},
      {R"({a

b})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"a"},{"t":"SoftBreak"},{"t":"Str","c":"b"}]]}]}])"},
      {R"(a {}b {x} a{}b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Str","c":"ab"}]}])"},
      {R"($x$ $$ x $$ \( x \) \[ x \] $a\$b$)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"DisplayMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"InlineMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"DisplayMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"InlineMath"},"a\\$b"]}]}])"},
      {R"(``a'' `a' ``a)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Quoted","c":[{"t":"DoubleQuote"},[{"t":"Str","c":"a"}]]},{"t":"Space"},{"t":"Quoted","c":[{"t":"SingleQuote"},[{"t":"Str","c":"a"}]]},{"t":"Space"},{"t":"Str","c":"“"},{"t":"Str","c":"a"}]}])"},
      {R"(``a'')", "-smart",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"``a”"}]}])"},
      {R"(it's '' -- --- ---- ------ a~b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"it’s"},{"t":"Space"},{"t":"Str","c":"”"},{"t":"Space"},{"t":"Str","c":"–"},{"t":"Space"},{"t":"Str","c":"—"},{"t":"Space"},{"t":"Str","c":"—-"},{"t":"Space"},{"t":"Str","c":"——"},{"t":"Space"},{"t":"Str","c":"a b"}]}])"},
      {R"({\tt a b} {\sc x} {\scshape x} {\it a} b \it a \bf b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Span","c":[["",[],[]],[{"t":"Code","c":[["",[],[]],"a b"]}]]},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"SmallCaps","c":[{"t":"Str","c":"x"}]}]]},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"Emph","c":[{"t":"Str","c":"a"}]}]]},{"t":"Space"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Strong","c":[{"t":"Str","c":"b"}]}]}]}])"},
      {R"(a   
)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"}]}])"},
      {R"({a })", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"a"},{"t":"Space"}]]}]}])"},
      {R"({a)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"a"}]]}]}])"},
      {R"($x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]}]}])"},
      {R"(a\)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"}]}])"},
  };
  // Dashes are taken three at a time first: four give an em dash and a hyphen, six give two em
  // dashes. An opening quote without its partner stays a plain Str. A font switch holds to the end
  // of its group, or of the paragraph outside one, so \it a \bf b nests Strong inside Emph. A
  // paragraph loses its trailing space, but a group keeps it. Unclosed groups and math end with
  // the input.
  run_cases(cases);
}

// Covers the inline commands: how each one takes its arguments, which of them trim their content,
// and what is left when an argument is missing or the command is unknown.
TEST(LatexReader, Commands) {
  const Case cases[] = {
      {R"(\begin{equation}
x=1
\end{equation})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Math","c":[{"t":"DisplayMath"},"\\begin{equation}\nx=1\n\\end{equation}"]}]}])"},
      {R"(\begin{math}x\end{math} \begin{displaymath} y \end{displaymath})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]},{"t":"Space"},{"t":"Math","c":[{"t":"DisplayMath"},"y"]}]}])"},
      {R"(\%\&\_\#\{\}\,x\-\/\@y\ z)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"%&_#{} xy z"}]}])"},
      {R"(\'e \c c \v{s} \"{u} \'{} \^x \'\i \'{ab} \H{o} \k a \r{a} \u{a} \b{o})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"é"},{"t":"Space"},{"t":"Str","c":"ç"},{"t":"Space"},{"t":"Str","c":"š"},{"t":"Space"},{"t":"Str","c":"ü"},{"t":"Space"},{"t":"Str","c":"x̂"},{"t":"Space"},{"t":"Str","c":"ı́áb"},{"t":"Space"},{"t":"Str","c":"ő"},{"t":"Space"},{"t":"Str","c":"ą"},{"t":"Space"},{"t":"Str","c":"å"},{"t":"Space"},{"t":"Str","c":"ă"}]}])"},
      {R"(\verb|a b| \verb*+x+ \verb)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"a b"]},{"t":"Space"},{"t":"Code","c":[["",[],[]],"x"]}]}])"},
      {R"(\emph{ word } \underline{ word } \textbf x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Emph","c":[{"t":"Str","c":"word"}]},{"t":"Space"},{"t":"Underline","c":[{"t":"Space"},{"t":"Str","c":"word"},{"t":"Space"}]},{"t":"Space"},{"t":"Strong","c":[]},{"t":"Str","c":"x"}]}])"},
      {R"(\href{u} {t} \url{a\_b\%c} \textcolor{red}{x} \textcolor[rgb]{1,0,0}{x})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[],["u",""]]},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"t"}]]},{"t":"Space"},{"t":"Link","c":[["",["uri"],[]],[{"t":"Str","c":"a_b%c"}],["a_b%c",""]]},{"t":"Space"},{"t":"Span","c":[["",[],[["style","color: red"]]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Span","c":[["",[],[["style","color: "]]],[]]},{"t":"Str","c":"[rgb]"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"1,0,0"}]]},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"x"}]]}]}])"},
      {R"(\lstinline|x| a \newline b a \\ b a\\[2pt]b)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Code","c":[["",[],[]],""]},{"t":"Str","c":"|x|"},{"t":"Space"},{"t":"Str","c":"a"},{"t":"Space"},{"t":"LineBreak"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Str","c":"a"},{"t":"LineBreak"},{"t":"Str","c":"b"}]}])"},
      {R"(\cite{} \cite{ , } \citet{k} \citep[see][p. 5]{a, b})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[{"citationId":"k","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"AuthorInText"},"citationNoteNum":0,"citationHash":0}],[{"t":"RawInline","c":["latex","\\citet{k}"]}]]},{"t":"Space"},{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[{"t":"Str","c":"see"}],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0},{"citationId":"b","citationPrefix":[],"citationSuffix":[{"t":"Str","c":"p."},{"t":"Space"},{"t":"Str","c":"5"}],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"RawInline","c":["latex","\\citep[see][p. 5]{a, b}"]}]]}]}])"},
      {R"(\includegraphics[width=3cm]{a.png})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Image","c":[["",[],[["width","3cm"]]],[{"t":"Str","c":"image"}],["a.png",""]]}]}])"},
      {R"(\mystery[x]{y}z)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"z"}]}])"},
      {R"(\mystery[x]{y}z \foo  [a]{b}{c} d \foo{a} {b})", "+raw_tex",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"RawInline","c":["latex","\\mystery[x]{y}"]},{"t":"Str","c":"z"},{"t":"Space"},{"t":"RawInline","c":["latex","\\foo[a]{b}{c}"]},{"t":"Space"},{"t":"Str","c":"d"},{"t":"Space"},{"t":"RawInline","c":["latex","\\foo{a}"]},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"b"}]]}]}])"},
      {R"(\ss x \LaTeX \TeX x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"ßx"},{"t":"Space"},{"t":"Str","c":"LaTeXTeXx"}]}])"},
      {R"(\ref{fig:1} \cref{a} \Cref{b} \eqref{c} \label{sec:a})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Link","c":[["",[],[["reference-type","ref"],["reference","fig:1"]]],[{"t":"Str","c":"[fig:1]"}],["#fig:1",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[["reference-type","ref+label"],["reference","a"]]],[{"t":"Str","c":"[a]"}],["#a",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[["reference-type","ref+Label"],["reference","b"]]],[{"t":"Str","c":"[b]"}],["#b",""]]},{"t":"Space"},{"t":"Link","c":[["",[],[["reference-type","eqref"],["reference","c"]]],[{"t":"Str","c":"[c]"}],["#c",""]]},{"t":"Space"},{"t":"Span","c":[["sec:a",[],[["label","sec:a"]]],[]]}]}])"},
      {R"(\textsuperscript{ 2 } \textrm{x} \textsf{x} \textup{x} \textmd{x} \texttt{a b} \mbox{m} \ensuremath{ x^2 })", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Superscript","c":[{"t":"Str","c":"2"}]},{"t":"Space"},{"t":"Span","c":[["",["roman"],[]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Span","c":[["",["sans-serif"],[]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Span","c":[["",["upright"],[]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Span","c":[["",["medium"],[]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Code","c":[["",[],[]],"a b"]},{"t":"Space"},{"t":"Str","c":"m"},{"t":"Space"},{"t":"Math","c":[{"t":"InlineMath"},"x^2"]}]}])"},
      {R"(\footnote[3]{note

two} \thanks{t})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"note"}]},{"t":"Para","c":[{"t":"Str","c":"two"}]}]},{"t":"Space"},{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"t"}]}]}]}])"},
      {R"(\today \hyperref[sec]{see here} \caption{x} y)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"y"}]}])"},
      {R"(\foo)", "+raw_tex",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"RawInline","c":["latex","\\foo"]}]}])"},
      {R"(\foo)", "",
       R"("meta":{},"blocks":[])"},
      {R"(\emph{\emph{x})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Emph","c":[{"t":"Emph","c":[{"t":"Str","c":"x"}]}]}]}])"},
      {R"(\verb|abc)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"abc"]}]}])"},
      {R"(\(x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]}]}])"},
      {R"(\href{\#a}{b} \textcolor{ red }{x} \colorbox{blue}{y})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"b"}],["#a",""]]},{"t":"Space"},{"t":"Span","c":[["",[],[["style","color: red"]]],[{"t":"Str","c":"x"}]]},{"t":"Space"},{"t":"Span","c":[["",[],[["style","background-color: blue"]]],[{"t":"Str","c":"y"}]]}]}])"},
      {R"(\sout{s} \st{t} \textsc{c} \textit{i} \textsl{l} \italic{m} \emphasize{n} \strong{o} \uline{ u })", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Strikeout","c":[{"t":"Str","c":"s"}]},{"t":"Space"},{"t":"Strikeout","c":[{"t":"Str","c":"t"}]},{"t":"Space"},{"t":"SmallCaps","c":[{"t":"Str","c":"c"}]},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"i"}]},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"l"}]},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"m"}]},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"n"}]},{"t":"Space"},{"t":"Strong","c":[{"t":"Str","c":"o"}]},{"t":"Space"},{"t":"Underline","c":[{"t":"Space"},{"t":"Str","c":"u"},{"t":"Space"}]}]}])"},
      {R"(\footnotetext{a} \textsubscript{2} \textnormal{n} \citeauthor{k} \textcite{k} \parencite{a,b,} \linebreak[4]x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"a"}]}]},{"t":"Space"},{"t":"Subscript","c":[{"t":"Str","c":"2"}]},{"t":"Space"},{"t":"Span","c":[["",["roman"],[]],[{"t":"Str","c":"n"}]]},{"t":"Space"},{"t":"Cite","c":[[{"citationId":"k","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"AuthorInText"},"citationNoteNum":0,"citationHash":0}],[{"t":"RawInline","c":["latex","\\citeauthor{k}"]}]]},{"t":"Space"},{"t":"Cite","c":[[{"citationId":"k","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"AuthorInText"},"citationNoteNum":0,"citationHash":0}],[{"t":"RawInline","c":["latex","\\textcite{k}"]}]]},{"t":"Space"},{"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0},{"citationId":"b","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"RawInline","c":["latex","\\parencite{a,b,}"]}]]},{"t":"Space"},{"t":"LineBreak"},{"t":"Str","c":"x"}]}])"},
      {R"(\hspace{1cm}a \vspace*{2pt}b \rule[1pt]{2cm}{3cm}c \phantom{x}d \settowidth{\a}{b}e \hfill f)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"*"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"2pt"}]]},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Str","c":"c"},{"t":"Space"},{"t":"Str","c":"d"},{"t":"Space"},{"t":"Str","c":"e"},{"t":"Space"},{"t":"Str","c":"f"}]}])"},
  };
  // Unknown commands take the groups that follow them: dropped by default, kept as a RawInline
  // with raw_tex. Spaces before the first argument are removed from the raw text, but a space
  // after a group ends the list, so \foo{a} {b} leaves {b} as a Span. In a citation the prefix
  // goes to the first key and the suffix to the last; empty keys are skipped, and a citation with
  // no key left disappears. A footnote's content is read as blocks, so a blank line gives it two
  // paragraphs.
  run_cases(cases);
}

// Covers definitions and calls, both with expansion on and with it turned off.
TEST(LatexReader, Macros) {
  // The bracketed default is used when the call has none: \greet, gives World followed by the
  // comma, \greet[Ann] replaces it. A call without braces takes a single character, so \twice x
  // gives xx. A macro that only calls itself ends at the nesting bound and leaves no blocks. A
  // parameter past the declared count is empty, so a#3b becomes ab. A count that is not a number
  // means no parameters, which leaves {y} behind as a group of its own.
  const Case cases[] = {
      {R"(\newcommand{\greet}[1][World]{Hello #1} \greet, \greet[Ann])", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"Hello"},{"t":"Space"},{"t":"Str","c":"World,"},{"t":"Space"},{"t":"Str","c":"Hello"},{"t":"Space"},{"t":"Str","c":"Ann"}]}])"},
      {R"(\def\twice#1{#1#1} \twice x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"xx"}]}])"},
      {R"(\newcommand\x{\x}\x)", "",
       R"("meta":{},"blocks":[])"},
      {R"(\newcommand{\o}[1]{a#3b}\o{z})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"ab"}]}])"},
      {R"(\newcommand{\n}[abc]{x}\n{y})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"x"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"y"}]]}]}])"},
      {R"(\newcommand{\pair}[2]{(#1, #2)} \pair{a}{b})", "-latex_macros",
       R"("meta":{},"blocks":[{"t":"RawBlock","c":["latex","\\newcommand{\\pair}[2]{(#1, #2)}"]}])"},
      {R"(\let\a=\b)", "-latex_macros",
       R"("meta":{},"blocks":[{"t":"RawBlock","c":["latex","\\let\\a=\\b"]}])"},
      {R"(\newcommand)", "-latex_macros",
       R"("meta":{},"blocks":[{"t":"RawBlock","c":["latex","\\newcommand"]}])"},
      {R"(\let\a=\b x)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"x"}]}])"},
      {R"(\newcommand{\z}{1}\renewcommand{\z}{2}\z)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"2"}]}])"},
      {R"(\newcommand{\h}{##1}\h)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"#"}]}])"},
  };
  // Without latex_macros a definition is not carried out but kept whole as a RawBlock, and the
  // later call to \pair is an unknown command that vanishes. With macros on, a \let leaves nothing
  // in the output. A later definition replaces an earlier one. In ##1 the first # is copied and
  // #1, having no argument, is empty, so one # remains.
  run_cases(cases);
}

// Covers heading levels and identifiers. Both depend on more than the heading itself: levels on
// the commands used elsewhere in the source, identifiers on earlier headings and on labels.
TEST(LatexReader, Headings) {
  // A section is level 1 by itself. A \chapter in the source moves all levels down by one, and a
  // \part by two, so \subparagraph goes from 5 to 7. An identifier comes from the title, and a
  // repeated one gets a number: a, then a-1. A label right after the heading or inside its title
  // replaces it, and the label is taken out of the text, which can leave a Space at the end. A
  // starred heading gets the class unnumbered.
  const Case cases[] = {
      {R"(\section{A}\section{A}\subsection*{B}\label{sec:x}\paragraph{P}\subparagraph{Q})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["a",[],[]],[{"t":"Str","c":"A"}]]},{"t":"Header","c":[1,["a-1",[],[]],[{"t":"Str","c":"A"}]]},{"t":"Header","c":[2,["sec:x",["unnumbered"],[]],[{"t":"Str","c":"B"}]]},{"t":"Header","c":[4,["p",[],[]],[{"t":"Str","c":"P"}]]},{"t":"Header","c":[5,["q",[],[]],[{"t":"Str","c":"Q"}]]}])"},
      {R"(\chapter{C}\section{S})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["c",[],[]],[{"t":"Str","c":"C"}]]},{"t":"Header","c":[2,["s",[],[]],[{"t":"Str","c":"S"}]]}])"},
      {R"(\part{P}\chapter{C}\subparagraph{X})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["p",[],[]],[{"t":"Str","c":"P"}]]},{"t":"Header","c":[2,["c",[],[]],[{"t":"Str","c":"C"}]]},{"t":"Header","c":[7,["x",[],[]],[{"t":"Str","c":"X"}]]}])"},
      {R"(\section{Intro})", "-auto_identifiers",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"Intro"}]]}])"},
      {R"(\section{Hello World!})", "+gfm_auto_identifiers",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["hello-world",[],[]],[{"t":"Str","c":"Hello"},{"t":"Space"},{"t":"Str","c":"World!"}]]}])"},
      {R"(\section{Intro \label{in}})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["in",[],[]],[{"t":"Str","c":"Intro"},{"t":"Space"}]]}])"},
      {R"(\section{A} {\section{B}})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["a",[],[]],[{"t":"Str","c":"A"}]]}])"},
      {R"(\partial\chapter{A})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[1,["a",[],[]],[{"t":"Str","c":"A"}]]}])"},
      {R"(%\part
\chapter{A})", "",
       R"("meta":{},"blocks":[{"t":"Header","c":[2,["a",[],[]],[{"t":"Str","c":"A"}]]}])"},
  };
  // The search for \part matches the whole word, so \partial does not shift the chapter, but it
  // looks at the source text as it stands: a \part in a comment does, which puts that chapter at
  // level 2. A heading inside an inline group gives no block. Without auto_identifiers the
  // identifier is empty.
  run_cases(cases);
}

// Covers environments that become lists, quotes, Divs and code blocks, those that go to the
// metadata or are dropped, and unknown ones.
TEST(LatexReader, Environments) {
  // Text before the first \item is dropped, as is the label of a bulleted item, and an \item
  // without content gives an empty entry. The bracketed style of enumerate is read but not used,
  // so the numbering keeps its default form. In a description an \item without brackets has an
  // empty term. Verbatim text loses the blank lines at its start and end but keeps its
  // indentation, and only an exact \end{verbatim} closes it: \end {verbatim}, with a space, is
  // content.
  const Case cases[] = {
      {R"(\begin{itemize} \item One \item Two \end{itemize})", "",
       R"("meta":{},"blocks":[{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"One"}]}],[{"t":"Para","c":[{"t":"Str","c":"Two"}]}]]}])"},
      {R"(\begin{itemize} before \item[*] text \item \end{itemize})", "",
       R"("meta":{},"blocks":[{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"text"}]}],[]]}])"},
      {R"(\begin{enumerate}[a)] \item x \end{enumerate})", "",
       R"("meta":{},"blocks":[{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[{"t":"Para","c":[{"t":"Str","c":"x"}]}]]]}])"},
      {R"(\begin{description} \item[Term] Definition \item Bare \end{description})", "",
       R"("meta":{},"blocks":[{"t":"DefinitionList","c":[[[{"t":"Str","c":"Term"}],[[{"t":"Para","c":[{"t":"Str","c":"Definition"}]}]]],[[],[[{"t":"Para","c":[{"t":"Str","c":"Bare"}]}]]]]}])"},
      {R"(\begin{quote}q\end{quote}\begin{quotation}r\end{quotation}\begin{verse}s\end{verse})", "",
       R"("meta":{},"blocks":[{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"q"}]}]},{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"r"}]}]},{"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"s"}]}]}])"},
      {R"(\begin{center}c\end{center}\begin{flushleft}l\end{flushleft}\begin{flushright}r\end{flushright})", "",
       R"("meta":{},"blocks":[{"t":"Div","c":[["",["center"],[]],[{"t":"Para","c":[{"t":"Str","c":"c"}]}]]},{"t":"Div","c":[["",["flushleft"],[]],[{"t":"Para","c":[{"t":"Str","c":"l"}]}]]},{"t":"Div","c":[["",["flushright"],[]],[{"t":"Para","c":[{"t":"Str","c":"r"}]}]]}])"},
      {R"(\begin{minipage}[t][2cm]{0.5\textwidth} m \end{minipage})", "",
       R"("meta":{},"blocks":[{"t":"Div","c":[["",["minipage"],[]],[{"t":"Para","c":[{"t":"Str","c":"m"}]}]]}])"},
      {R"(\begin{verbatim}

  a \b {c} % d

\end{verbatim})", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",[],[]],"  a \\b {c} % d"]}])"},
      {R"(\begin{verbatim}x\end {verbatim} y\end{verbatim})", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",[],[]],"x\\end {verbatim} y"]}])"},
      {R"(\begin{alltt}x\end{alltt}\begin{verbatim*}y\end{verbatim*})", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",[],[]],"x"]},{"t":"CodeBlock","c":[["",[],[]],"y"]}])"},
      {R"(\begin{lstlisting}[language=Ruby, caption=Demo]
puts 1
\end{lstlisting})", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",["ruby"],[["language","Ruby"],["caption","Demo"]]],"puts 1"]}])"},
      {R"(\begin{Verbatim}[numbers=left]
v
\end{Verbatim})", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",[],[["numbers","left"]]],"v"]}])"},
      {R"(\begin{minted}[linenos]{Fortran}
x
\end{minted})", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",["fortran"],[]],"x"]}])"},
      {R"(\begin{abstract} Text. \end{abstract}\begin{abstract} Second. \end{abstract})", "",
       R"("meta":{"abstract":{"t":"MetaBlocks","c":[{"t":"Para","c":[{"t":"Str","c":"Second."}]}]}},"blocks":[])"},
      {R"(\begin{comment} anything \end{comment} after)", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"after"}]}])"},
      {R"(\begin{foo}[x]{y} x \end{foo})", "",
       R"("meta":{},"blocks":[{"t":"Div","c":[["",["foo"],[]],[{"t":"Para","c":[{"t":"Str","c":"[x]"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"y"}]]},{"t":"Space"},{"t":"Str","c":"x"}]}]]}])"},
      {R"(\begin{foo} x  \end{foo})", "+raw_tex",
       R"("meta":{},"blocks":[{"t":"RawBlock","c":["latex","\\begin{foo} x  \\end{foo}"]}])"},
      {R"(\begin{foo} x \end {foo} y)", "+raw_tex",
       R"("meta":{},"blocks":[{"t":"RawBlock","c":["latex","\\begin{foo} x \\end{foo}"]},{"t":"Para","c":[{"t":"Str","c":"y"}]}])"},
      {R"(\begin{itemize}\item open)", "",
       R"("meta":{},"blocks":[{"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"open"}]}]]}])"},
      {R"(\begin{verbatim}open)", "",
       R"("meta":{},"blocks":[{"t":"CodeBlock","c":[["",[],[]],"open"]}])"},
      {R"(\begin{document}inner\end{document})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Str","c":"inner"}]}])"},
      {R"(\begin{equation}x\end{equation})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Math","c":[{"t":"DisplayMath"},"\\begin{equation}\nx\n\\end{equation}"]}]}])"},
  };
  // The language of a listing becomes a lower-case class, while lstlisting's own attributes keep
  // the case as written. Of two abstracts the last is kept, in the metadata only. Arguments after
  // the name of an unknown environment are read as text. Its closing marker may have a space
  // before the brace, and the raw form then writes it without one. Environments still open at the
  // end of the input keep what was read. The equation row shows that the line breaks around its
  // body are added.
  run_cases(cases);
}

// Covers figures and tables that float: where captions and labels go, and how a float's content
// differs from the same content outside.
TEST(LatexReader, Floats) {
  // Inside a figure a paragraph made only of images and line breaks becomes Plain, and its images
  // have no text; outside, they get the text image. A label within the caption becomes the
  // figure's identifier and leaves the caption. Labels in running text stay there as Spans and the
  // identifier remains empty. A \caption splits the text around it into two paragraphs, and its
  // bracketed short form is dropped, as are the placement and size arguments.
  const Case cases[] = {
      {R"(\begin{figure}\centering \includegraphics{a.png} \caption{A cat\label{fig:cat}} \end{figure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["fig:cat",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"A"},{"t":"Space"},{"t":"Str","c":"cat"}]}]],[{"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[],["a.png",""]]}]}]]}])"},
      {R"(\begin{figure}[h] text one \caption[short]{Cap} more \label{l1}\label{l2} \end{figure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"Cap"}]}]],[{"t":"Para","c":[{"t":"Str","c":"text"},{"t":"Space"},{"t":"Str","c":"one"}]},{"t":"Para","c":[{"t":"Str","c":"more"},{"t":"Space"},{"t":"Span","c":[["l1",[],[["label","l1"]]],[]]},{"t":"Span","c":[["l2",[],[["label","l2"]]],[]]}]}]]}])"},
      {R"(\begin{figure*}\includegraphics[width=.5\textwidth]{a}\\ \includegraphics{b} \end{figure*})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["",[],[]],[null,[]],[{"t":"Plain","c":[{"t":"Image","c":[["",[],[["width",".5\\textwidth"]]],[],["a",""]]},{"t":"LineBreak"},{"t":"Image","c":[["",[],[]],[],["b",""]]}]}]]}])"},
      {R"(\begin{wrapfigure}{r}{3cm}\includegraphics{w}\end{wrapfigure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["",[],[]],[null,[]],[{"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[],["w",""]]}]}]]}])"},
      {R"(\begin{table} \caption{T} \label{tab:t} \begin{tabular}{ll} a & b \end{tabular} \end{table})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["tab:t",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"T"}]}]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{table} \label{tab:t} \begin{tabular}{ll} a & b \end{tabular} \end{table})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{table}\centering\small\begin{tabular}{l}x\end{tabular}\begin{tabular}{l}y\end{tabular}\caption{C}\end{table})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"C"}]}]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"x"}]}]]]]]]],[["",[],[]],[]]]},{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"y"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{figure}\begin{figure}\includegraphics{in}\caption{Inner}\end{figure}\includegraphics{out}\end{figure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["",[],[]],[null,[]],[{"t":"Figure","c":[["",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"Inner"}]}]],[{"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[],["in",""]]}]}]]},{"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[],["out",""]]}]}]]}])"},
      {R"(\begin{figure}\caption{A \label{x}}\end{figure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["x",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"A"},{"t":"Space"}]}]],[]]}])"},
  };
  // A table environment has no block of its own: it passes its caption and label to the first
  // tabular inside, and a second tabular gets neither. The label counts only when there is a
  // caption, so without one the identifier is empty. In nested figures each caption belongs to the
  // figure directly around it. A figure with nothing but a caption has an empty body.
  run_cases(cases);
}

// Covers column specifications, the choice of a head row, cell splitting, spans and padding, and
// the size options of images.
TEST(LatexReader, Tables) {
  // The first row becomes the head when a rule follows it directly. A rule above it does not
  // matter, and one after the second row makes no head, so all rows stay in the body. \hline,
  // \midrule and \cmidrule count as such rules; \hdashline and \specialrule do not. A head with no
  // rows after it leaves an empty body. An & inside braces does not split the cell. Line ends
  // within a cell become Spaces, except inside a group, where they remain SoftBreaks.
  const Case cases[] = {
      {R"(\begin{tabular}{lr} a & b \\ \hline c & d \\ \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{lll}\hline a & b & c \\ d & e & f \\ \hline g & h & i \\ \hline\end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"e"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"f"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"g"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"h"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"i"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll} a & b \\ \hdashline c & d \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll} a & b \\ \specialrule{1pt}{0pt}{0pt} c & d \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll} a & b \\ \cmidrule(lr){1-2} c & d \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"d"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll} a & b \\ \hline \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]],[[["",[],[]],0,[],[]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll} a \& b \\ {a & b} & c \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"&"},{"t":"Space"},{"t":"Str","c":"b"}]]}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{lll} \multicolumn{2}{c}{x} & y \\ \multicolumn{0}{c}{x} \\ \multicolumn{2}{c}{z} extra \\ \multicolumn{2}{c} \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignCenter"},1,2,[{"t":"Plain","c":[{"t":"Str","c":"x"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"y"}]}]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[]],[["",[],[]],{"t":"AlignDefault"},1,1,[]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]],[["",[],[]],[[["",[],[]],{"t":"AlignCenter"},1,2,[{"t":"Plain","c":[{"t":"Str","c":"z"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]],[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[]],[["",[],[]],{"t":"AlignDefault"},1,1,[]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{|l|*{3}{c}|} a & b \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{>{\raggedright}p{3cm} r} a & b & c \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"c"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{l{c} x \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignCenter"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{l}a
b {c
d}\end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"Space"},{"t":"Span","c":[["",[],[]],[{"t":"Str","c":"c"},{"t":"SoftBreak"},{"t":"Str","c":"d"}]]}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll} \hspace{1cm} & \\ \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[]],[["",[],[]],{"t":"AlignDefault"},1,1,[]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{ll}
\end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular*}{\textwidth}{@{}lc@{}} a & b \end{tabular*})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignCenter"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabularx}{\linewidth}{Xr} a & b \end{tabularx})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}],[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"a"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"b"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{longtable}[c]{rl} \toprule h & i \\ \midrule j & k \\ \bottomrule \end{longtable})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignRight"},{"t":"ColWidthDefault"}],[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"h"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"i"}]}]]]]]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"j"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"k"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{array}{cc} 1 & 2 \end{array})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignCenter"},{"t":"ColWidthDefault"}],[{"t":"AlignCenter"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"1"}]}]],[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Str","c":"2"}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\begin{tabular}{l} \textbf{bold} $x$ \end{tabular})", "",
       R"("meta":{},"blocks":[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[{"t":"Plain","c":[{"t":"Strong","c":[{"t":"Str","c":"bold"}]},{"t":"Space"},{"t":"Math","c":[{"t":"InlineMath"},"x"]}]}]]]]]]],[["",[],[]],[]]]}])"},
      {R"(\includegraphics[width=0.5\textwidth,height=3cm,angle=90]{p})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Image","c":[["",[],[["width","50%"],["height","3cm"]]],[{"t":"Str","c":"image"}],["p",""]]}]}])"},
      {R"(\includegraphics[width=0.333\linewidth, height=2\textheight]{p}\includegraphics[width=0.0\textwidth]{p})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Image","c":[["",[],[["width","33.3%"],["height","200%"]]],[{"t":"Str","c":"image"}],["p",""]]},{"t":"Image","c":[["",[],[["width","0%"]]],[{"t":"Str","c":"image"}],["p",""]]}]}])"},
      {R"(\includegraphics[width=.5\textwidth, height=5cm]{p}\includegraphics[width=0.5\columnwidth]{p})", "",
       R"("meta":{},"blocks":[{"t":"Para","c":[{"t":"Image","c":[["",[],[["width",".5\\textwidth"],["height","5cm"]]],[{"t":"Str","c":"image"}],["p",""]]},{"t":"Image","c":[["",[],[["width","0.5\\columnwidth"]]],[{"t":"Str","c":"image"}],["p",""]]}]}])"},
  };
  // Short rows are filled with empty cells up to the column count, where a span counts as its
  // width: in three columns, a span of 2 gets one more cell. Longer rows keep their extra cells. A
  // span of 0 or one without its text gives only empty cells, and text after a span is dropped.
  // Image sizes become percentages only in the form digit, point, digits before \textwidth or
  // \linewidth, or a plain number before \textheight: 0.333 gives 33.3%, 2 gives 200%. Others,
  // such as .5\textwidth or \columnwidth, stay as written.
  run_cases(cases);
}

// Covers what the reader remembers while it is inside a float. An inner float must leave the outer
// one's state as it was, and nothing of it may remain after the outer float ends.
TEST(LatexReader, FloatFlags) {
  // In the first row the inner table's caption must not replace F, the image after the inner table
  // must still be treated as inside a figure, and the image after the figure must get its usual
  // text again. The next two rows show that the last label wins: c stands after the caption and
  // beats a and b, and without it b is used.
  const Case cases[] = {
      {R"(\begin{figure}\begin{table}\caption{T}\end{table}\includegraphics{x}\caption{F}\end{figure}\includegraphics{y})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"F"}]}]],[{"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[],["x",""]]}]}]]},{"t":"Para","c":[{"t":"Image","c":[["",[],[]],[{"t":"Str","c":"image"}],["y",""]]}]}])"},
      {R"(\begin{figure}\caption{A\label{a}\label{b}}\label{c}\end{figure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["c",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"A"}]}]],[]]}])"},
      {R"(\begin{figure}\caption{A\label{a}\label{b}}\end{figure})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["b",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"A"}]}]],[]]}])"},
      {R"(\begin{table}\begin{figure}\caption{in}\end{figure}text \caption{out}\end{table})", "",
       R"("meta":{},"blocks":[{"t":"Figure","c":[["",[],[]],[null,[{"t":"Plain","c":[{"t":"Str","c":"in"}]}]],[]]},{"t":"Para","c":[{"t":"Str","c":"text"}]}])"},
  };
  // The last row nests the other way round. The figure keeps its own caption, the text beside it
  // comes out as an ordinary paragraph, and the table's caption is lost because there is no
  // tabular to carry it.
  run_cases(cases);
}

}  // namespace velto_readers::latex
