/*
 * Checks the reader of the native format by reading a text and comparing the JSON of the resulting
 * document, or the error message, with an expected string. Small builders supply the parts that
 * repeat, such as the empty attribute and the frame around the blocks, so that a case shows what
 * is particular to it. Where JSON cannot show a difference, or the nesting is very deep, the tests
 * look into the document itself.
 */
#include "velto-readers/src/native/native.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"

namespace velto_readers::native {
namespace {

namespace ast = velto_ast::ast;

// The document read, as its JSON form without the version, or "error: "
// and the message.
std::string read(std::string_view input) {
  // The reader runs with default options, and the three stages report under different prefixes, so
  // a mismatch shows whether reading, encoding or the version went wrong.
  auto doc = NativeReader().read(input, velto_core::ReaderOptions{});
  if (!doc) return "error: " + doc.error().message();
  auto json = velto_ast::codec::to_json(*doc);
  if (!json) return "json: " + json.error().message();
  const std::string prefix = R"({"rizozi-api-version":[1,23,1,2],)";
  // Without this check a changed version would shift the cut below and show up as a confusing
  // difference in every case.
  if (!json->starts_with(prefix)) return "version: " + *json;
  // The prefix contains the opening brace of the document, so the closing one is dropped too and
  // the result is a bare list of members.
  return json->substr(prefix.size(), json->size() - prefix.size() - 1);
}

struct Case {
  std::string input;
  std::string expected;  // "meta":...,"blocks":... or "error: I/O error: ..."
};

void run(const std::vector<Case>& cases) {
  // A failed expectation does not stop the loop, so one run reports all failing cases with their
  // input.
  for (const Case& c : cases) EXPECT_EQ(read(c.input), c.expected) << "input: " << c.input;
}

// The expected form of a document without metadata, which is what input gets when it has no Meta
// wrapper.
std::string blocks(std::string_view json) { return R"("meta":{},"blocks":)" + std::string(json); }
// Errors of the lexer and of the parser carry the same prefix, so a case need not say which of
// them refuses the input.
std::string fails(std::string_view message) { return "error: I/O error: " + std::string(message); }

// An attribute in native notation: identifier, classes and key-value pairs, all empty. In the
// expected JSON it appears as a list of three instead of a tuple.
constexpr const char* kEmptyAttr = R"(("",[],[]))";
// Puts the empty attribute between two pieces of native text; the callers supply the blanks around
// it.
std::string with_attr(std::string_view before, std::string_view after) {
  return std::string(before) + kEmptyAttr + std::string(after);
}

// Input may be a whole document, a list of blocks or of inlines, or a single block or inline;
// inlines are wrapped in one Plain. The choice rests on the name at the start, so a list must
// begin with a known constructor and not with a parenthesis or a string. An empty list counts as
// blocks. Parentheses around Meta and around its map are optional, but an opened one must be
// closed. A trailing comma, a missing one and leftover tokens are errors.
TEST(NativeReader, TopLevelForms) {
  run({
      {"[]", blocks("[]")},
      {"Para [ Str \"a\" ]", blocks(R"([{"t":"Para","c":[{"t":"Str","c":"a"}]}])")},
      {"Str \"a\"", blocks(R"([{"t":"Plain","c":[{"t":"Str","c":"a"}]}])")},
      {"[ Str \"a\" , Space ]", blocks(R"([{"t":"Plain","c":[{"t":"Str","c":"a"},{"t":"Space"}]}])")},
      {"[HorizontalRule,HorizontalRule]",
       blocks(R"([{"t":"HorizontalRule"},{"t":"HorizontalRule"}])")},
      {"Rizozi Meta { unMeta = fromList [] } []", blocks("[]")},
      {"Rizozi (Meta { unMeta = fromList [] }) []", blocks("[]")},
      {"Rizozi (Meta { unMeta = (fromList []) }) [HorizontalRule]",
       blocks(R"([{"t":"HorizontalRule"}])")},
      // Only the first element decides between blocks and inlines.
      {"[ Str \"a\" , Para [] ]", fails("unknown inline 'Para'")},
      {"[ Para [] , Str \"a\" ]", fails("unknown block 'Str'")},
      {"[ ( Para [] ) ]", fails("unrecognized list element")},
      {"[", fails("unrecognized list element")},
      {"[ Nothing ]", fails("unrecognized list element")},
      {"[ \"a\" ]", fails("unrecognized list element")},
      {"( Para [] )", fails("input is not a recognized native document")},
      {"", fails("input is not a recognized native document")},
      {"  \n", fails("input is not a recognized native document")},
      {"Meta", fails("input is not a recognized native document")},
      {"\"Para\"", fails("input is not a recognized native document")},
      {"[ Para [] , ]", fails("expected a constructor, found RBracket")},
      {"Para [] ]", fails("unexpected trailing input")},
      {"[] []", fails("unexpected trailing input")},
      {"[ Para [] ", fails("unexpected end of input")},
      {"[ Para [] Para [] ]", fails("expected ',' or ']', found Ident(\"Para\")")},
      {"Rizozi (Meta { unMeta = fromList [] } []", fails("expected RParen, found LBracket")},
      {"Rizozi Meta { unMeta = fromList [] }", fails("unexpected end of input")},
      {"Rizozi Meta { unMeta fromList [] } []", fails("expected Equals, found Ident(\"fromList\")")},
      {"Rizozi Meta { meta = fromList [] } []", fails("expected 'unMeta', found Ident(\"meta\")")},
      {"Rizozi [] []", fails("expected 'Meta', found LBracket")},
      // A lexical error after a complete document still ends the read.
      {"[] +", fails("unexpected character '+'")},
  });
}

// Covers each block's argument order and its refusals. An integer may stand in one pair of
// parentheses but not in two. The lexer accepts "1.5" and "1e3" as numbers, so it is the integer
// conversion that refuses them. The range is that of 64 signed bits: -9223372036854775808 is read,
// one less is too small, and one more than the largest value is too large. A heading level is not
// checked for sense, so -1 passes through. Format works with or without parentheses, while list
// attributes must form a tuple.
TEST(NativeReader, Blocks) {
  run({
      {"LineBlock [ [ Str \"a\" ] , [] ]",
       blocks(R"([{"t":"LineBlock","c":[[{"t":"Str","c":"a"}],[]]}])")},
      {R"(CodeBlock ("id",["c","d"],[("k","v")]) "x")",
       blocks(R"([{"t":"CodeBlock","c":[["id",["c","d"],[["k","v"]]],"x"]}])")},
      {R"(RawBlock (Format "html") "<b>")", blocks(R"([{"t":"RawBlock","c":["html","<b>"]}])")},
      {R"(RawBlock Format "tex" "x")", blocks(R"([{"t":"RawBlock","c":["tex","x"]}])")},
      {"BlockQuote [ BlockQuote [] ]",
       blocks(R"([{"t":"BlockQuote","c":[{"t":"BlockQuote","c":[]}]}])")},
      {"OrderedList (1, Decimal, Period) []",
       blocks(R"([{"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[]]}])")},
      {"OrderedList ((-3), LowerAlpha, TwoParens) [ [] , [ HorizontalRule ] ]",
       blocks(R"([{"t":"OrderedList","c":[[-3,{"t":"LowerAlpha"},{"t":"TwoParens"}],[[],[{"t":"HorizontalRule"}]]]}])")},
      {"OrderedList 1 Decimal Period []", fails("expected LParen, found Num(\"1\")")},
      {"OrderedList (1, Roman, Period) []", fails("unknown list number style 'Roman'")},
      {"OrderedList (1, Decimal, Dot) []", fails("unknown list number delimiter 'Dot'")},
      {"BulletList [ [ Plain [] ] ]", blocks(R"([{"t":"BulletList","c":[[{"t":"Plain","c":[]}]]}])")},
      {"DefinitionList [ ( [ Str \"t\" ] , [ [ Para [] ] , [] ] ) ]",
       blocks(R"([{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[{"t":"Para","c":[]}],[]]]]}])")},
      {"DefinitionList [ [ Str \"t\" ] ]", fails("expected LParen, found LBracket")},
      {with_attr("Header (-1) ", " []"), blocks(R"([{"t":"Header","c":[-1,["",[],[]],[]]}])")},
      {with_attr("Header -1 ", " []"), blocks(R"([{"t":"Header","c":[-1,["",[],[]],[]]}])")},
      {with_attr("Header ((2)) ", " []"), fails("expected an integer, found LParen")},
      {with_attr("Header 1.5 ", " []"),
       fails("invalid integer '1.5': invalid digit found in string")},
      {with_attr("Header 1e3 ", " []"),
       fails("invalid integer '1e3': invalid digit found in string")},
      {with_attr("Header 9223372036854775808 ", " []"),
       fails("invalid integer '9223372036854775808': number too large to fit in target type")},
      {with_attr("Header -9223372036854775809 ", " []"),
       fails("invalid integer '-9223372036854775809': number too small to fit in target type")},
      {with_attr("Header -9223372036854775808 ", " []"),
       blocks(R"([{"t":"Header","c":[-9223372036854775808,["",[],[]],[]]}])")},
      {with_attr("Header Two ", " []"), fails("expected an integer, found Ident(\"Two\")")},
      {with_attr("Figure ", " (Caption Nothing []) []"),
       blocks(R"([{"t":"Figure","c":[["",[],[]],[null,[]],[]]}])")},
      {with_attr("Div ", " [ Para [] ]"), blocks(R"([{"t":"Div","c":[["",[],[]],[{"t":"Para","c":[]}]]}])")},
      {"Div (\"\",[],[(\"k\")]) []", fails("expected Comma, found RParen")},
      {"Div (\"\",[1],[]) []", fails("expected a string, found Num(\"1\")")},
      {"[ Para [] , Paragraph [] ]", fails("unknown block 'Paragraph'")},
  });
}

// Bare inlines come out inside a Plain, which frames each expected value here. Constructors
// without arguments, such as SoftBreak, have no content member in the JSON. A target must be a
// tuple of two strings, and names must match in full: Display is not taken for DisplayMath. Once
// the list is known to hold inlines, an unknown name is reported as an unknown inline.
TEST(NativeReader, Inlines) {
  run({
      {"[ Emph [] , Underline [] , Strong [] , Strikeout [] , Superscript [] , Subscript [] , "
       "SmallCaps [] , SoftBreak , LineBreak ]",
       blocks(R"([{"t":"Plain","c":[{"t":"Emph","c":[]},{"t":"Underline","c":[]},{"t":"Strong","c":[]},{"t":"Strikeout","c":[]},{"t":"Superscript","c":[]},{"t":"Subscript","c":[]},{"t":"SmallCaps","c":[]},{"t":"SoftBreak"},{"t":"LineBreak"}]}])")},
      {"Quoted SingleQuote [ Str \"q\" ]",
       blocks(R"([{"t":"Plain","c":[{"t":"Quoted","c":[{"t":"SingleQuote"},[{"t":"Str","c":"q"}]]}]}])")},
      {"Quoted Single []", fails("unknown quote type 'Single'")},
      {with_attr("Code ", " \"x\""), blocks(R"([{"t":"Plain","c":[{"t":"Code","c":[["",[],[]],"x"]}]}])")},
      {"Math DisplayMath \"x^2\"",
       blocks(R"([{"t":"Plain","c":[{"t":"Math","c":[{"t":"DisplayMath"},"x^2"]}]}])")},
      {"Math Display \"x\"", fails("unknown math type 'Display'")},
      {"RawInline (Format \"tex\") \"\\\\x\"",
       blocks(R"([{"t":"Plain","c":[{"t":"RawInline","c":["tex","\\x"]}]}])")},
      {with_attr("Link ", R"( [ Str "l" ] ("u","t"))"),
       blocks(R"([{"t":"Plain","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"l"}],["u","t"]]}]}])")},
      {with_attr("Image ", R"( [] ("u",""))"),
       blocks(R"([{"t":"Plain","c":[{"t":"Image","c":[["",[],[]],[],["u",""]]}]}])")},
      {with_attr("Image ", R"( [] "u")"), fails("expected LParen, found Str(\"u\")")},
      {"Note [ Para [] ]", blocks(R"([{"t":"Plain","c":[{"t":"Note","c":[{"t":"Para","c":[]}]}]}])")},
      {with_attr("Span ", " []"), blocks(R"([{"t":"Plain","c":[{"t":"Span","c":[["",[],[]],[]]}]}])")},
      {"Str x", fails("expected a string, found Ident(\"x\")")},
      {"Str", fails("unexpected end of input")},
      {"[ Str \"a\" , 1 ]", fails("expected a constructor, found Num(\"1\")")},
      {"[ Str \"a\" , Bold [] ]", fails("unknown inline 'Bold'")},
  });
}

// The fields of a citation may come in any order, and those left out take defaults. A repeated
// field is overwritten by the later one, so "x" followed by "k" gives "k". The braces must hold at
// least one field, since the parser expects a name right after the opening one.
TEST(NativeReader, Citations) {
  // What a citation with nothing but an identifier becomes: empty prefix and suffix, normal mode
  // and zero for both numbers.
  const std::string defaults =
      R"({"citationId":"k","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0})";
  // Each field differs from its default here except the suffix, so a field stored in the wrong
  // place would show. Two cases with opposite field order share this value.
  const std::string full =
      R"({"citationId":"k","citationPrefix":[{"t":"Str","c":"p"}],"citationSuffix":[],"citationMode":{"t":"AuthorInText"},"citationNoteNum":-2,"citationHash":7})";
  // Places one citation in a Cite without inlines, itself inside the Plain that bare inlines
  // receive.
  auto cite = [](const std::string& citation) {
    return blocks(R"([{"t":"Plain","c":[{"t":"Cite","c":[[)" + citation + R"(],[]]}]}])");
  };
  run({
      {"Cite [ Citation { citationId = \"k\" } ] []", cite(defaults)},
      {"Cite [ (Citation { citationId = \"k\" }) ] []", cite(defaults)},
      {"Cite [ Citation { citationId = \"x\" , citationId = \"k\" } ] []", cite(defaults)},
      {"Cite [ Citation { citationId = \"k\" , citationPrefix = [ Str \"p\" ] , citationSuffix = [] , "
       "citationMode = AuthorInText , citationNoteNum = -2 , citationHash = 7 } ] []",
       cite(full)},
      {"Cite [ Citation { citationHash = (7) , citationNoteNum = (-2) , citationMode = AuthorInText , "
       "citationSuffix = [] , citationPrefix = [ Str \"p\" ] , citationId = \"k\" } ] []",
       cite(full)},
      {"Cite [ Citation { } ] []", fails("expected a constructor, found RBrace")},
      {"Cite [ Citation { citationKey = \"k\" } ] []", fails("unknown citation field 'citationKey'")},
      {"Cite [ Citation { citationMode = Normal } ] []", fails("unknown citation mode 'Normal'")},
      {"Cite [ Citation { citationId = \"k\" ] []", fails("expected ',' or '}', found RBracket")},
      {"Cite [ Citation { citationId \"k\" } ] []", fails("expected Equals, found Str(\"k\")")},
      {"Cite [ Cite { } ] []", fails("expected 'Citation', found Ident(\"Cite\")")},
  });
}

// Booleans must be written True or False with a capital. The map of a MetaMap may stand in
// parentheses or not. The key "\228" is a native escape for ä; its UTF-8 form starts with a byte
// above the ASCII range, so it sorts after "m", and "B" comes before both because capitals have
// smaller codes.
TEST(NativeReader, Metadata) {
  // Wraps map entries in a document without blocks, so only the metadata varies between cases.
  auto doc = [](std::string_view entries) {
    return "Rizozi Meta { unMeta = fromList [ " + std::string(entries) + " ] } []";
  };
  auto meta = [](std::string_view json) {
    return R"("meta":)" + std::string(json) + R"(,"blocks":[])";
  };
  run({
      // The last of repeated keys wins; keys come out in byte order.
      {doc(R"(("b", MetaBool True), ("a", MetaString "x"), ("b", MetaBool False))"),
       meta(R"({"a":{"t":"MetaString","c":"x"},"b":{"t":"MetaBool","c":false}})")},
      {doc(R"(("m", MetaMap fromList [("z", MetaList []), ("y", MetaList [MetaBool True])]))"),
       meta(R"({"m":{"t":"MetaMap","c":{"y":{"t":"MetaList","c":[{"t":"MetaBool","c":true}]},"z":{"t":"MetaList","c":[]}}}})")},
      {doc(R"(("m", MetaMap (fromList [])), ("\228", MetaInlines [Space]), ("B", MetaBlocks []))"),
       meta(R"({"B":{"t":"MetaBlocks","c":[]},"m":{"t":"MetaMap","c":{}},"ä":{"t":"MetaInlines","c":[{"t":"Space"}]}})")},
      {doc(R"(("k", MetaBool true))"), fails("expected a boolean, found 'true'")},
      {doc(R"(("k", MetaBool "x"))"), fails("expected a constructor, found Str(\"x\")")},
      {doc(R"(("k", MetaText "x"))"), fails("unknown metadata value 'MetaText'")},
      {doc(R"(("k" MetaBool True))"), fails("expected Comma, found Ident(\"MetaBool\")")},
      {doc(R"((k, MetaBool True))"), fails("expected a string, found Ident(\"k\")")},
      {"Rizozi Meta { unMeta = fromlist [] } []", fails("expected 'fromList', found Ident(\"fromlist\")")},
  });
}

// Column widths accept any number the lexer yields that also converts to a float: "5e-1" and "0.5"
// are the same width, while "1e" is a token but not a float. Infinity is an identifier to the
// lexer, and with a minus it already fails there for want of a digit. Spans may drop their
// parentheses or put the number in its own, but a doubled outer pair is refused.
TEST(NativeReader, Tables) {
  // A complete table with an empty head and foot and one body of one row with one cell. The column
  // specifications and the cell are inserted as given, and nothing requires their numbers to
  // match: some cases have a cell but no columns.
  auto table = [](std::string_view specs, std::string_view cell) {
    return with_attr(with_attr("Table ", " (Caption Nothing []) [") + std::string(specs) +
                         "] (TableHead ",
                     " []) [ TableBody " + std::string(kEmptyAttr) + " (RowHeadColumns 0) [] [ Row " +
                         kEmptyAttr + " [ " + std::string(cell) + " ] ] ] (TableFoot " + kEmptyAttr +
                         " [])");
  };
  // The row span of 2 reaches past the only row of the body. The expected JSON still shows 2, so
  // the reader keeps spans as written and does not fit them to the table.
  const std::string cell = with_attr("Cell ", " AlignLeft (RowSpan 2) (ColSpan 1) []");
  // Mirrors the table built above in JSON; the numbers after the alignment are the row span and
  // the column span.
  auto expected = [](std::string_view specs, std::string_view span) {
    return blocks(R"([{"t":"Table","c":[["",[],[]],[null,[]],[)" + std::string(specs) +
                  R"(],[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignLeft"},)" +
                  std::string(span) + R"(,1,[]]]]]]],[["",[],[]],[]]]}])");
  };
  // Shared by three spellings of one half, which must all arrive at the same value.
  const std::string half = R"([{"t":"AlignRight"},{"t":"ColWidth","c":0.5}])";
  run({
      {table("(AlignRight, ColWidth 0.5)", cell), expected(half, "2")},
      {table("(AlignRight, ColWidth (0.5))", cell), expected(half, "2")},
      {table("(AlignRight, ColWidth 5e-1)", cell), expected(half, "2")},
      {table("(AlignRight, ColWidth 1.)",
             cell),
       expected(R"([{"t":"AlignRight"},{"t":"ColWidth","c":1.0}])", "2")},
      {table("(AlignDefault, ColWidthDefault), (AlignCenter, ColWidth -0.0)", cell),
       expected(R"([{"t":"AlignDefault"},{"t":"ColWidthDefault"}],[{"t":"AlignCenter"},{"t":"ColWidth","c":-0.0}])",
                "2")},
      // Out of range: infinity (which JSON writes as null), or zero.
      {table("(AlignLeft, ColWidth 1e999)", cell),
       expected(R"([{"t":"AlignLeft"},{"t":"ColWidth","c":null}])", "2")},
      {table("(AlignLeft, ColWidth 1e-999)", cell),
       expected(R"([{"t":"AlignLeft"},{"t":"ColWidth","c":0.0}])", "2")},
      {table("(AlignLeft, ColWidth 1e)", cell), fails("invalid number '1e': invalid float literal")},
      {table("(AlignLeft, ColWidth Infinity)", cell),
       fails("expected a number, found Ident(\"Infinity\")")},
      {table("(AlignLeft, ColWidth -Infinity)", cell), fails("expected a digit")},
      {table("(AlignLeft, Width 1)", cell), fails("unknown column width 'Width'")},
      {table("(Left, ColWidthDefault)", cell), fails("unknown alignment 'Left'")},
      {table("", with_attr("Cell ", " AlignLeft RowSpan 2 ColSpan 1 []")), expected("", "2")},
      {table("", with_attr("(Cell ", " AlignLeft (RowSpan (2)) (ColSpan (1)) [])")), expected("", "2")},
      {table("", with_attr("Cell ", " AlignLeft ((RowSpan 2)) (ColSpan 1) []")),
       fails("expected 'RowSpan', found LParen")},
      {table("", with_attr("Cell ", " AlignLeft (RowSpan 2) [] []")),
       fails("expected 'ColSpan', found LBracket")},
  });
  // The float form of a width is kept exactly.
  auto doc = NativeReader().read(table("(AlignLeft, ColWidth 1e999), (AlignLeft, ColWidth -1e999)", cell),
                                 velto_core::ReaderOptions{});
  // A fatal check, because the lines below look into the document and need it to exist.
  ASSERT_TRUE(doc) << doc.error().message();
  const auto& specs = std::get<ast::TableBlock>(doc->blocks[0]).table->col_specs;
  // JSON writes both infinities as null and so cannot tell them apart; the stored widths show that
  // the sign survives.
  EXPECT_EQ(*specs[0].width.width, std::numeric_limits<double>::infinity());
  EXPECT_EQ(*specs[1].width.width, -std::numeric_limits<double>::infinity());
}

// A short caption that is absent differs from one that is present but empty: Nothing gives null
// and Just [] gives an empty list. One pair of parentheses is allowed around the whole caption and
// one around the optional part, and without them Just takes the first list and leaves the second
// as the caption's blocks. A second pair around the whole is an error.
TEST(NativeReader, Captions) {
  // A figure is the simplest block with a caption; its own content stays empty.
  auto figure = [](std::string_view caption) {
    return with_attr("Figure ", " " + std::string(caption) + " []");
  };
  const std::string none = blocks(R"([{"t":"Figure","c":[["",[],[]],[null,[]],[]]}])");
  // Differs from the value above only in the short caption, an empty list where that one has null.
  const std::string empty = blocks(R"([{"t":"Figure","c":[["",[],[]],[[],[]],[]]}])");
  run({
      {figure("Caption Nothing []"), none},
      {figure("Caption (Nothing) []"), none},
      {figure("(Caption Nothing [])"), none},
      {figure("Caption (Just []) []"), empty},
      {figure("(Caption Just [] [])"), empty},
      {figure("Caption Just [ Str \"s\" ] [ Para [] ]"),
       blocks(R"([{"t":"Figure","c":[["",[],[]],[[{"t":"Str","c":"s"}],[{"t":"Para","c":[]}]],[]]}])")},
      {figure("Caption Maybe []"), fails("expected 'Just', found Ident(\"Maybe\")")},
      {figure("((Caption Nothing []))"), fails("expected 'Caption', found LParen")},
  });
}

// Nesting costs stack segments, not a crash.
TEST(NativeReader, MillionLevelsDeep) {
  // Deep enough that ordinary recursion with one call per level would be expected to run out of
  // stack. The documents are also destroyed when the test ends, so freeing them has to cope with
  // the same depth.
  constexpr int kDepth = 1'000'000;
  auto nest = [&](std::string_view open, std::string_view inner, std::string_view close) {
    std::string s;
    // The final size is known, so the string of several million characters is allocated once.
    s.reserve((open.size() + close.size()) * kDepth + inner.size());
    for (int i = 0; i < kDepth; ++i) s += open;
    s += inner;
    for (int i = 0; i < kDepth; ++i) s += close;
    return s;
  };
  NativeReader reader;
  const velto_core::ReaderOptions options;
  // The second bracket already rules out a known constructor, so the answer is the same whether or
  // not the brackets are closed.
  EXPECT_EQ(read(nest("[", "", "]")), fails("unrecognized list element"));
  EXPECT_EQ(read(nest("[", "", "")), fails("unrecognized list element"));

  // The reader is called directly here, so a successful result is not turned into JSON; the
  // failing inputs can use the helper, which returns before encoding.
  auto quotes = reader.read(nest("BlockQuote [", "", "]"), options);
  ASSERT_TRUE(quotes) << quotes.error().message();
  // The pointer walks down inside the document without copying, and the loop keeps the test itself
  // free of recursion.
  const ast::Block* b = &quotes->blocks[0];
  int depth = 1;
  while (const auto* q = std::get_if<ast::BlockQuote>(b)) {
    // The innermost quote is empty and ends the walk. It has been counted by then, because the
    // count starts at 1 for the outermost one and grows with each step down.
    if (q->content.empty()) break;
    b = &q->content[0];
    ++depth;
  }
  // An exact match shows that no level was lost or merged.
  EXPECT_EQ(depth, kDepth);

  auto emph = reader.read(nest("Emph [", "Str \"x\"", "]"), options);
  // For inlines and metadata it is enough that the read succeeds, as the walk above has checked
  // the depth for blocks.
  ASSERT_TRUE(emph) << emph.error().message();

  auto meta = reader.read("Rizozi Meta { unMeta = fromList [ (\"k\", " +
                              nest("MetaList [", "", "]") + ") ] } []",
                          options);
  ASSERT_TRUE(meta) << meta.error().message();
  // The million nested lists belong to a single key, so the map has one entry.
  EXPECT_EQ(meta->meta.size(), 1u);

  // A failure at the bottom comes back up through every level.
  auto at_depth = [](int depth, std::string_view inner, std::string_view close) {
    // The innermost text and the closing mark are chosen by the caller: a wrong argument at the
    // bottom fails there, and an empty closing mark makes the input end with every list still
    // open.
    std::string s;
    for (int i = 0; i < depth; ++i) s += "Emph [";
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  // The message names the token at the bottom unchanged; the levels above add nothing to it.
  EXPECT_EQ(read(at_depth(100'000, "Str x", "]")), fails("expected a string, found Ident(\"x\")"));
  EXPECT_EQ(read(at_depth(100'000, "Str \"x\"", "")), fails("unexpected end of input"));
}

}  // namespace
}  // namespace velto_readers::native
