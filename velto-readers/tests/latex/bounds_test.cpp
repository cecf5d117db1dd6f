// The LaTeX reader's input model, its vocabularies' sizes, and its bounds:
// nesting, macro expansion and the text copied for nested arguments.
#include <string>

#include <gtest/gtest.h>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/latex/mod.hpp"
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex {

// Declared outside the unnamed namespace so that it links to the reader's own function; inside, it
// would name a different function local to this file.
std::size_t command_table_size();

namespace {

using velto_core::Extension;
using velto_core::Extensions;

// Macros are on by default because most bounds below are reached through expansion; passing
// Extensions{} turns expansion off.
const Extensions kDefault{Extension::Smart, Extension::AutoIdentifiers, Extension::LatexMacros};

// Builds a new LatexReader for each call, so no state passes from one input to the next. The
// Result must be tested before it is dereferenced, as the ASSERT lines do.
velto_core::Result<velto_core::Document> read(const std::string& src, Extensions e = kDefault) {
  velto_core::ReaderOptions options;
  options.extensions = e;
  return LatexReader().read(src, options);
}

// Reserves the full size first, so a million copies of a 6-byte piece such as \emph{ are written
// into one 6 MB allocation. A count of zero gives an empty string.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Every Str of the document in order, notes and nested inlines included.
void collect_text(const ast::Blocks& blocks, std::string& out);
// Walks the inlines depth first, appending to out, and calls the Blocks overload for notes; that
// mutual recursion is why the other overload is declared first. It recurses once per nesting
// level, so it is only fit for trees of bounded depth.
void collect_text(const ast::Inlines& inlines, std::string& out) {
  for (const ast::Inline& i : inlines) {
    if (auto* s = std::get_if<ast::Str>(&i)) out += s->text;
    if (auto* n = std::get_if<ast::Note>(&i)) collect_text(n->content, out);
    // Descends into any node type that has a content member, without naming the types. The cast
    // hands std::visit the variant itself.
    std::visit(
        [&](const auto& node) {
          if constexpr (requires { node.content; }) {
            // A note's content is Blocks and was already collected above; following only Inlines
            // here keeps it from being visited by this branch.
            if constexpr (std::is_same_v<std::decay_t<decltype(node.content)>, ast::Inlines>) {
              collect_text(node.content, out);
            }
          }
        },
        static_cast<const ast::InlineVariant&>(i));
  }
}
// Follows Para blocks alone. Text inside lists, quotes or tables is not collected, so a test that
// needs it must walk those blocks itself, as the deep list test does.
void collect_text(const ast::Blocks& blocks, std::string& out) {
  for (const ast::Block& b : blocks) {
    if (auto* p = std::get_if<ast::Para>(&b)) collect_text(p->content, out);
  }
}

// Two frames stand for macro text "XY" laid over the source "ab". Reading must cross from one to
// the other as if they were a single text, XYab.
TEST(LatexInput, FramesArePoppedLazilyAndPeeksLookThroughSpentOnes) {
  Limits limits;
  // Limits is passed by pointer and declared first, so it is destroyed after the parser.
  Parser p(&limits, kDefault);
  p.set_source("ab");
  Frame f;
  f.buf = std::make_shared<const Chars>(U"XY");
  // The end is an index into the buffer: 2 for the two characters of XY.
  f.end = 2;
  p.frames.push_back(f);
  // The frame is pushed by hand, so the count of expansion frames has to be raised by hand too;
  // the pop checked below lowers it again.
  p.expansion_frames = 1;
  EXPECT_EQ(p.peek(), U'X');
  // Offset 2 lies past the two characters of the top frame, so the peek lands on the first
  // character of the source without popping anything.
  EXPECT_EQ(p.peek(2), U'a');
  EXPECT_TRUE(p.matches(U"XYab"));
  EXPECT_EQ(p.bump(), U'X');
  EXPECT_EQ(p.bump(), U'Y');
  // Spent, but still on the stack until the input advances again.
  EXPECT_EQ(p.frames.size(), 2u);
  EXPECT_EQ(p.expansion_frames, 1u);
  EXPECT_EQ(p.peek(), U'a');
  // Reading the next character is what drops the spent frame, and the expansion count falls from 1
  // to 0 with it.
  EXPECT_EQ(p.bump(), U'a');
  EXPECT_EQ(p.frames.size(), 1u);
  EXPECT_EQ(p.expansion_frames, 0u);
  EXPECT_EQ(p.bump(), U'b');
  // At the end of input bump returns kEnd and the bottom frame stays on the stack, although it is
  // spent.
  EXPECT_EQ(p.bump(), kEnd);
  EXPECT_EQ(p.frames.size(), 1u);
}

// A macro may supply \end while the braces with the name stand in the text after it, so marker
// lookups have to read across frames and over the spaces between.
TEST(LatexInput, EnvironmentMarkersAcrossFrames) {
  Limits limits;
  Parser p(&limits, kDefault);
  p.set_source("{itemize}x");
  Frame f;
  f.buf = std::make_shared<const Chars>(U"\\end  ");
  // Six characters: the backslash, the three letters and two spaces.
  f.end = 6;
  p.frames.push_back(f);
  EXPECT_EQ(p.peek_env_after(U"\\end"), Chars(U"itemize"));
  EXPECT_TRUE(p.env_after_is(U"\\end", U"itemize"));
  // The whole name is compared, so the prefix item does not match itemize.
  EXPECT_FALSE(p.env_after_is(U"\\end", U"item"));
  EXPECT_FALSE(p.peek_env_after(U"\\begin"));
  // Consuming takes the command, the spaces and the braced name together, which leaves x as the
  // next character.
  p.consume_env_marker(U"\\end");
  EXPECT_EQ(p.bump(), U'x');

  p.set_source("\\begin{unclosed");
  // Without a closing brace there is no name to return, even though the command itself is present.
  EXPECT_FALSE(p.peek_env_after(U"\\begin"));
  p.set_source("\\item\\itemx");
  // A control word is the full run of letters, so \item matches here, and \itemx, which follows
  // it, does not count as \item.
  EXPECT_TRUE(p.at_control_word("item"));
  EXPECT_EQ(p.consume_control_word(), "item");
  EXPECT_FALSE(p.at_control_word("item"));
  EXPECT_EQ(p.peek_control_word(), "itemx");
}

// Pins where a raw argument starts and stops, for both the braced and the bracketed reader.
TEST(LatexInput, RawGroupReaders) {
  Limits limits;
  Parser p(&limits, kDefault);
  // The optional flag picks the bracket reader; a raw of nullopt means that the reader finds no
  // group, which differs from finding an empty one.
  struct Case {
    const char* src;
    bool optional;
    std::optional<std::string> raw;
  };
  // Escaped braces and nested groups do not end a group, and a ] inside braces does not end an
  // optional one. Leading spaces are skipped before { but not before [. A group left open returns
  // everything up to the end, including a final lone backslash.
  const Case cases[] = {
      {"{a\\}b}", false, "a\\}b"}, {"{a{b}c}", false, "a{b}c"}, {"  {x}", false, "x"},
      {"x{y}", false, std::nullopt}, {"{open", false, "open"},   {"[a{]}b]", true, "a{]}b"},
      {" [a]", true, std::nullopt},  {"[a", true, "a"},          {"{a\\", false, "a\\"},
  };
  for (const Case& c : cases) {
    p.set_source(c.src);
    auto got = c.optional ? p.read_optional_raw() : p.read_group_raw();
    EXPECT_EQ(got ? std::optional<std::string>(got->utf8()) : std::nullopt, c.raw) << c.src;
  }
}

TEST(LatexInput, IndexedGroupsMatchTheScan) {
  // A large buffer read for groups again and again is indexed; the answers
  // must stay those of the plain scan.
  std::string text;
  // The fixed seed makes the text the same on every run, so a failing offset can be reproduced.
  std::uint32_t seed = 12345;
  // Four of the seven entries are braces, to give much nesting, and the backslash adds escapes.
  // The modulus 7 leaves out the string's terminating zero.
  const char alphabet[] = "{{}}\\a ";
  for (int i = 0; i < 20'000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The high bits are used because the low bits of this kind of generator repeat after short
    // periods.
    text.push_back(alphabet[(seed >> 16) % 7]);
  }
  // The plain scan to compare against. For {a{b}c} opened at 0 the depth goes to 2 at index 2,
  // back to 1 at 4 and to 0 at 6, giving the five characters a{b}c. An unclosed group yields the
  // rest of the text.
  auto reference = [&](std::size_t open) {
    std::size_t depth = 1;
    std::size_t p = open + 1;
    while (p < text.size()) {
      if (text[p] == '\\') {
        // A backslash hides the character after it, so an escaped brace changes no depth. At the
        // last character this moves p one past the end.
        p += 2;
        continue;
      }
      if (text[p] == '{') ++depth;
      if (text[p] == '}' && --depth == 0) break;
      ++p;
    }
    // The min brings p back to the text's size after such a step, so the length stays right.
    return text.substr(open + 1, std::min(p, text.size()) - open - 1);
  };
  Limits limits;
  Parser p(&limits, kDefault);
  p.set_source(text);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    // Moves the source frame back to this brace before each read, because the previous read moved
    // the position to the end of its group. Escaped braces are tried as openings too, since both
    // scans start at the brace itself.
    p.frames.back().pos = i;
    auto got = p.read_group_raw();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->utf8(), reference(i)) << i;
    ++checked;
  }
  // Guards against a loop that compares next to nothing: two of seven alphabet entries are {, so
  // about 5,700 of the 20,000 positions should be checked.
  EXPECT_GT(checked, 1000u);
}

// Fixed sizes make an added or lost entry show up here. The command count is 96 + 24 = 120; the 12
// style wrappers are not part of it.
TEST(LatexSupport, VocabularySizes) {
  // 96 rows in the command table, 24 for the address, documentation and
  // short verb commands of real classes, and 12 style wrappers: 132 names.
  EXPECT_EQ(command_table_size(), 120u);
  EXPECT_EQ(support::symbol_table().size(), 45u);
  EXPECT_EQ(support::accent_pair_count(), 117u);
  auto table = support::symbol_table();
  // Strictly ascending names also rule out duplicates.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
}

TEST(LatexSupport, Routines) {
  // The escaped underscore loses its backslash, while a doubled backslash is kept as it stands.
  EXPECT_EQ(support::unescape_url("a\\_b\\\\c"), "a_b\\\\c");
  EXPECT_EQ(support::split_on_command("A \\and B", "and"), (std::vector<std::string>{"A ", " B"}));
  // Neither the longer command \andx nor an \and inside braces separates, so the text stays in one
  // piece.
  EXPECT_EQ(support::split_on_command("A \\andx {\\and} B", "and").size(), 1u);
  // One trailing star is accepted, two are not, and the match is case-sensitive.
  EXPECT_FALSE(support::math_env(U"equation**"));
  EXPECT_FALSE(support::math_env(U"aligned"));
  EXPECT_FALSE(support::math_env(U"Equation"));
  EXPECT_TRUE(support::math_env(U"multline*"));
  EXPECT_FALSE(support::section_intrinsic("section*"));
  // A # followed by a digit from 1 to 9 is a parameter; any other # is copied and the scan goes on
  // after it. So ##2 becomes # and then b, #0 stays, #9 has no argument and vanishes, and the last
  // # is kept.
  EXPECT_EQ(support::substitute_macro(U"#1-##2-#0-#9-#", {U"a", U"b"}), Chars(U"a-#b-#0--#"));

  // Adjacent whitespace merges into one node and the stronger one stays: a SoftBreak replaces or
  // absorbs a Space, and a LineBreak absorbs a Space.
  ast::Inlines ws;
  support::push_whitespace(ws, ast::SoftBreak{});
  support::push_whitespace(ws, ast::Space{});
  EXPECT_EQ(ws, ast::Inlines{ast::SoftBreak{}});
  ast::Inlines sp{ast::Space{}};
  support::push_whitespace(sp, ast::SoftBreak{});
  EXPECT_EQ(sp, ast::Inlines{ast::SoftBreak{}});
  ast::Inlines lb{ast::LineBreak{}};
  support::push_whitespace(lb, ast::Space{});
  EXPECT_EQ(lb, ast::Inlines{ast::LineBreak{}});

  // Trimming takes the spaces at both ends but keeps a hard line break.
  ast::Inlines trimmed{ast::Space{}, ast::LineBreak{}, ast::Space{}};
  support::trim_inlines(trimmed);
  EXPECT_EQ(trimmed, ast::Inlines{ast::LineBreak{}});

  // A group that holds a single Span without attributes is returned as it is, so braces around
  // braces add no second Span. A Span with attributes does not come back unchanged, and an empty
  // group gives no inline at all.
  ast::Inlines labelled;
  labelled.emplace_back(ast::Str{"a"});
  ast::Inline inner = ast::Span{ast::make_attr("x"), labelled};
  ast::Inlines one;
  one.push_back(inner);
  EXPECT_NE(support::group_span(one), std::optional<ast::Inline>(inner));
  ast::Inline plain = ast::Span{ast::Attr{}, labelled};
  ast::Inlines bare;
  bare.push_back(plain);
  EXPECT_EQ(support::group_span(bare), std::optional<ast::Inline>(plain));
  EXPECT_FALSE(support::group_span({}));
}

// Each expansion yields one a and the next call, so 200 letters show both the depth at which
// expansion stops and that the read then succeeds with the text so far.
TEST(LatexBounds, SelfCallingMacroStopsAfter200NestedExpansions) {
  auto doc = read("\\newcommand\\x{a\\x}\\x");
  ASSERT_TRUE(doc);
  std::string text;
  collect_text(doc->blocks, text);
  EXPECT_EQ(text, std::string(200, 'a'));
}

// The argument doubles with each call. The input is 31 bytes, which allows 31 * 64 + 16,384 =
// 18,368 bytes of text; 2 to the 15th is 32,768, so the bound is passed long before 200 nested
// expansions.
TEST(LatexBounds, DoublingArgumentFailsAtTheExpansionBound) {
  auto doc = read("\\newcommand\\D[1]{\\D{#1#1}}\\D{x}");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind(), velto_core::Error::Kind::LimitExceeded);
  EXPECT_NE(doc.error().message().find("64 bytes per input byte plus 16 KiB"), std::string::npos);
  // Without expansion the same text is only a definition and a command.
  EXPECT_TRUE(read("\\newcommand\\D[1]{\\D{#1#1}}\\D{x}", Extensions{}));
}

TEST(LatexBounds, MacrosCallingThemselvesTwiceStopAtTheReadsBudget) {
  // Every child parser (one per note) draws on the same budget: the tree of
  // notes, each holding a line of text, passes the text bound and fails, at
  // once.
  auto notes = read("\\def\\f{\\footnote{\\f\\f " + std::string(100, 'x') + "}}\\f");
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error().kind(), velto_core::Error::Kind::LimitExceeded);
  EXPECT_NE(notes.error().message().find("64 bytes per input byte plus 16 KiB"), std::string::npos);
  // A tree of groups pushes less text and passes the expansion count first,
  // 256 plus 8 per input byte: that fails the read too, naming the count.
  auto groups = read("\\def\\f{{x\\f\\f}}\\f after");
  ASSERT_FALSE(groups);
  EXPECT_EQ(groups.error().kind(), velto_core::Error::Kind::LimitExceeded);
  EXPECT_NE(groups.error().message().find("LaTeX macro expansion passed 256 expansions plus 8 per input byte"),
            std::string::npos);
}

// The 450,009 input bytes allow about 3.6 million expansions, so 150,000 honest calls must pass. A
// fixed count of a few hundred would reject this document.
TEST(LatexBounds, ExpansionCountGrowsWithTheInput) {
  std::string src = "\\def\\m{x}" + repeat("\\m ", 150'000);
  auto doc = read(src);
  ASSERT_TRUE(doc);
  std::string text;
  collect_text(doc->blocks, text);
  EXPECT_EQ(text, std::string(150'000, 'x'));
}

// The note redefines \q for itself only. Had the definition leaked out of the note's parser, the
// text would be NN.
TEST(LatexBounds, ChildDefinitionsStayInTheChild) {
  auto doc = read("\\def\\q{Q}\\footnote{\\def\\q{N}\\q}\\q");
  ASSERT_TRUE(doc);
  std::string text;
  collect_text(doc->blocks, text);
  EXPECT_EQ(text, "NQ");
}

// One parser call per level would exhaust the stack at this depth. The read must succeed, keep the
// x, and return a tree shallow enough for collect_text, which recurses per level.
TEST(LatexBounds, DeepNestingKeepsTheInnermostText) {
  constexpr std::size_t kDeep = 1'000'000;
  // The last input opens two levels per repetition, hence half as many repetitions.
  const std::string inputs[] = {
      repeat("{", kDeep) + "x" + repeat("}", kDeep),
      repeat("\\emph{", kDeep) + "x",
      repeat("``", kDeep) + "x",
      repeat("`", kDeep) + "x",
      repeat("\\footnote{", kDeep) + "x",
      repeat("\\textbf{\\footnote{", kDeep / 2) + "x",
  };
  for (const std::string& src : inputs) {
    auto doc = read(src);
    // Only the first 20 characters are printed on failure, because the inputs are megabytes long.
    ASSERT_TRUE(doc) << src.substr(0, 20);
    std::string text;
    collect_text(doc->blocks, text);
    EXPECT_NE(text.find('x'), std::string::npos) << src.substr(0, 20);
  }
}

TEST(LatexBounds, DeepEnvironmentsAndLargeTables) {
  constexpr std::size_t kDeep = 1'000'000;
  // All but the last input leave their environments open at the end of the text; the last is a
  // closed table with 10,001 rows.
  const std::string inputs[] = {
      repeat("\\begin{itemize}\\item", kDeep) + "x",
      repeat("\\begin{figure}", kDeep) + "x",
      repeat("\\begin{quote}", kDeep) + "x",
      repeat("\\begin{description}\\item[", kDeep) + "x",
      repeat("\\begin{tabular}{l}a & {", kDeep) + "x",
      repeat("\\begin{table}\\begin{figure}", kDeep / 2) + "x",
      "\\begin{tabular}{ll}" + repeat("a & b \\\\\n", 10'000) + "x & y\\end{tabular}",
  };
  for (const std::string& src : inputs) {
    auto doc = read(src);
    ASSERT_TRUE(doc) << src.substr(0, 20);
    EXPECT_FALSE(doc->blocks.empty()) << src.substr(0, 20);
  }
  // The innermost text of the unclosed lists is still read.
  auto lists = read(repeat("\\begin{itemize}\\item ", kDeep) + "innermost");
  ASSERT_TRUE(lists);
  // An explicit work list visits the nested lists, so the search itself does not recurse. The
  // pointers refer into lists, which outlives the loop.
  std::vector<const ast::Blocks*> work{&lists->blocks};
  bool found = false;
  while (!work.empty() && !found) {
    const ast::Blocks* bs = work.back();
    work.pop_back();
    for (const ast::Block& b : *bs) {
      if (auto* l = std::get_if<ast::BulletList>(&b)) {
        for (const ast::Blocks& item : l->items) work.push_back(&item);
      }
      if (auto* p = std::get_if<ast::Para>(&b)) {
        std::string text;
        collect_text(p->content, text);
        // The paragraph's whole text has to match, so the word must not have been merged with
        // leftover markup.
        found = found || text == "innermost";
      }
    }
  }
  EXPECT_TRUE(found);
}

// Rows are filled up to the column count, so about 80 KB of input asks for 20,000 * 20,000 = 400
// million cells. With 19,999 padded cells a row, the bound of 1,048,576 is passed in the 53rd row.
TEST(LatexBounds, PaddingPastTheCellBoundFails) {
  std::string src = "\\begin{tabular}{" + std::string(20'000, 'l') + "}" + repeat("a\\\\", 20'000) +
                    "\\end{tabular}";
  auto doc = read(src);
  ASSERT_FALSE(doc);
  EXPECT_NE(doc.error().message().find("padded past 1,048,576 cells"), std::string::npos);
  // A span is clamped to 1,000 columns.
  auto wide = read("\\begin{tabular}{l}\\multicolumn{99999}{c}{x}\\end{tabular}");
  ASSERT_TRUE(wide);
  // std::get and at() throw if the shape differs, so an unexpected tree fails the test instead of
  // reading out of range.
  const auto& table = *std::get<ast::TableBlock>(wide->blocks.at(0)).table;
  EXPECT_EQ(table.bodies.at(0).body.at(0).cells.at(0).col_span, 1000);
}

TEST(LatexBounds, InputsFoundByFuzzing) {
  // Macros that redefine themselves and build trees of groups and notes
  // from a few bytes: a document or the budget's error, at once.
  const std::string found[] = {
      "\\def\\f{\\foot" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "z" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "\\textbf" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "note{\\f\\f}}\\f",
      "\\def\\f{\\foot" "\x08" "\\def\\f{\\foot" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "note{\\f\\f}}\\f" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "" "\x08" "note{\\f\\f}}\\f'",
  };
  for (const std::string& src : found) {
    auto doc = read(src);
    // The error is read only when there is no document. Any other kind of error fails the test.
    EXPECT_TRUE(doc || doc.error().kind() == velto_core::Error::Kind::LimitExceeded);
  }
}

// Each input breaks off inside a construct or gives it a senseless argument, such as a parameter
// count too large for 32 bits. Only success is checked here, not the content.
TEST(LatexBounds, MalformedInputAlwaysGivesADocument) {
  const char* inputs[] = {
      "{", "[", "\\", "$", "$$", "\\(", "\\[", "\\verb", "\\verb|", "\\begin{", "\\begin{x}",
      "\\end{", "\\newcommand", "\\newcommand{\\a}[", "\\def\\a#", "\\footnote{", "\\href{",
      "\\cite[", "\\section*", "``", "\\'", "\\begin{equation}", "\\newcommand{\\n}[99999999999]{#1}\\n",
      "\\begin{tabular}", "\\begin{tabular}{", "\\begin{tabular}{l}a&", "\\begin{figure}\\caption{",
      "\\begin{itemize}\\item[", "\\begin{description}\\item[x", "\\begin{minted}", "\\begin{lstlisting}[",
      "\\begin{comment}", "\\begin{table}\\caption{x}", "\\begin{tabular}{l}\\multicolumn{2}{c}{",
  };
  for (const char* src : inputs) EXPECT_TRUE(read(src)) << src;
}

}  // namespace
}  // namespace velto_readers::latex
