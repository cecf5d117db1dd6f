// The chapter walks on blocks built directly: the raw navigation forms the
// HTML reader may not give, where notes are not looked for, and depth.
#include <gtest/gtest.h>

#include <string>

#include "velto-readers/src/epub/transform.hpp"
#include "velto-readers/tests/epub/book.hpp"

namespace velto_readers::epub::testing {
namespace {

namespace ast = velto_ast::ast;

// Tagged with the format "html", since the walk leaves a nav in another format alone.
ast::Block raw(std::string text) { return ast::RawBlock{ast::Format{"html"}, std::move(text)}; }
ast::Block para(std::string word) {
  ast::Inlines content;
  content.push_back(ast::Str{std::move(word)});
  return ast::Para{std::move(content)};
}
ast::Blocks blocks_of(std::initializer_list<ast::Block> list) { return ast::Blocks(list); }

// The opening block, the closing block and all between them go. In the nested case the depth runs
// 1, 2, 1, 0, so "in" is still inside when the inner nav closes and only "out" is left.
// "</navigation>" does not count as an end, so "b" is dropped too.
TEST(EpubWalks, DropTocNav) {
  struct Case {
    ast::Blocks in;
    std::string_view shown;
  } cases[] = {
      {blocks_of({raw("<nav epub:type=\"toc\">"), para("x"), raw("</nav>"), para("y")}), "Para[y]"},
      // Capitals do not open a contents nav, but do close one.
      {blocks_of({raw("<NAV epub:type=\"toc\">"), para("x"), raw("</NAV>")}),
       "Raw(html:<NAV epub:type=\"toc\">) Para[x] Raw(html:</NAV>)"},
      {blocks_of({raw("<nav\nepub:type=\"toc\" id=\"t\">"), para("x"), raw("  </NaV>\n"), para("y")}), "Para[y]"},
      // Only the first epub:type counts; other values, other tags and other formats stay.
      {blocks_of({raw("<nav epub:type=\"landmarks\" epub:type=\"toc\">"), raw("<navx epub:type=\"toc\">"),
                  ast::RawBlock{ast::Format{"xml"}, "<nav epub:type=\"toc\">"}}),
       "Raw(html:<nav epub:type=\"landmarks\" epub:type=\"toc\">) Raw(html:<navx epub:type=\"toc\">) "
       "Raw(xml:<nav epub:type=\"toc\">)"},
      // Nested navs are counted; an unclosed one drops the rest of its list.
      {blocks_of({raw("<nav epub:type=\"toc\">"), raw("<nav>"), raw("</nav>"), para("in"), raw("</nav>"), para("out")}),
       "Para[out]"},
      {blocks_of({para("a"), raw("<nav epub:type=\"toc\">"), raw("</navigation>"), para("b")}), "Para[a]"},
  };
  // The rows are not const because each list is moved into the walk; the message therefore prints
  // the expected text, not the input.
  for (Case& c : cases) EXPECT_EQ(show(drop_toc_nav(std::move(c.in))), c.shown) << c.shown;

  // Nested in a table cell or a definition, it stays.
  ast::Table table;
  table.bodies.emplace_back();
  table.bodies[0].body.emplace_back();
  table.bodies[0].body[0].cells.push_back(ast::Cell{{}, {}, 1, 1, blocks_of({raw("<nav epub:type=\"toc\">")})});
  ast::DefinitionList defs;
  defs.items.push_back(ast::DefinitionItem{{}, {blocks_of({raw("<nav epub:type=\"toc\">")})}});
  ast::Blocks kept;
  kept.push_back(ast::TableBlock{std::move(table)});
  kept.push_back(std::move(defs));
  // The list is passed without a move, so it is still whole for the comparison.
  EXPECT_EQ(show(drop_toc_nav(kept)), show(kept));
}

// A division marked as a footnote. Its identifier is the key under which collect_notes files the
// body, and a link to "#" plus that identifier refers to it.
ast::Block note_body(std::string id, std::string word) {
  ast::Attr attr = ast::make_attr(std::move(id), {}, {{"epub:type", "footnote"}});
  return ast::Div{std::move(attr), blocks_of({para(std::move(word))})};
}

// Three note bodies are planted, in a table caption, a figure caption and the content of a figure.
// Only the last may be collected; the caption ones must come out unchanged, with their attributes.
TEST(EpubWalks, NotesNotInCaptions) {
  ast::Table table;
  table.caption.blocks.push_back(note_body("t", "T"));
  ast::Figure figure;
  figure.caption->blocks.push_back(note_body("f", "F"));
  figure.content.push_back(note_body("g", "G"));
  ast::Blocks blocks;
  blocks.push_back(ast::TableBlock{std::move(table)});
  blocks.push_back(std::move(figure));
  NoteMap notes;
  ast::Blocks out = collect_notes(std::move(blocks), notes);
  // An assertion that stops the test, because the second half resolves its references through this
  // same map.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes.contains("g"));
  // The figure ends in empty brackets because its only content, the body of "g", was moved into
  // the map.
  EXPECT_EQ(show(out), "Table{Div#t{epub:type=footnote}[Para[T]]}[] Figure{Div#f{epub:type=footnote}[Para[F]]}[]");

  // A reference in a figure caption is expanded; one in a table caption is left.
  auto noteref = [] {
    ast::Inlines content;
    content.push_back(ast::Link{ast::make_attr({}, {}, {{"epub:type", "noteref"}}), {}, ast::Target{"#g", ""}});
    return ast::Plain{std::move(content)};
  };
  ast::Table t2;
  t2.caption.blocks.push_back(noteref());
  ast::Figure f2;
  f2.caption->blocks.push_back(noteref());
  ast::Blocks refs;
  refs.push_back(ast::TableBlock{std::move(t2)});
  refs.push_back(std::move(f2));
  // The map filled above is used again, so "#g" finds the body of "g". The null last field means
  // that no copy budget is kept.
  EXPECT_EQ(show(transform_blocks(std::move(refs), Context{"c.xhtml", &notes, true, nullptr})),
            "Table{Plain[Link{epub:type=noteref}(#g)[]]}[] Figure{Plain[Note[Para[G]]]}[]");
}

// Each reference to a note gets its own copy of the body, so a short chapter with many references
// to one long note could grow without limit. The budget stops this.
TEST(EpubWalks, NoteCopiesBounded) {
  NoteMap notes;
  // One note of 1,000 characters with 100 references would come to about 100,000 characters of
  // copies: well under the roomy limit of 1,048,576, but twice the tight one of 50,000.
  notes["n"] = blocks_of({para(std::string(1000, 'x'))});
  ast::Inlines refs;
  for (int i = 0; i < 100; ++i)
    refs.push_back(ast::Link{ast::make_attr({}, {}, {{"epub:type", "noteref"}}), {}, ast::Target{"#n", ""}});
  ast::Blocks blocks;
  blocks.push_back(ast::Para{refs});
  // Both runs are given the same unmoved blocks, so the budget is all that differs between them.
  CopyBudget roomy{1 << 20};
  (void)transform_blocks(blocks, Context{"c", &notes, true, &roomy});
  EXPECT_FALSE(roomy.passed);
  CopyBudget tight{50 * 1000};
  (void)transform_blocks(blocks, Context{"c", &notes, true, &tight});
  EXPECT_TRUE(tight.passed);
  // The limit may be overrun a little, but by less than 2,000, so copying has to stop soon after
  // it is passed and not at the end of the chapter.
  EXPECT_LT(tight.used, 52 * 1000u);
}

// A chapter of nested divisions, quotations, lists, spans and notes, a
// million levels deep, through the three walks.
TEST(EpubWalks, MillionDeep) {
  // Deep enough that a walk using one call frame per level would be likely to exhaust the stack.
  // Building, moving and destroying the blocks must cope with the same depth.
  constexpr int kDepth = 1'000'000;
  ast::Blocks inner;
  inner.push_back(para("bottom"));
  // Built from the inside out: each round moves the whole chapter so far into one new container,
  // so nothing is copied and the last round makes the outermost block.
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks level;
    // The last round has i + 1 = 1,000,000, which leaves remainder 0, so the outermost block is
    // the division "d". The checks at the end rely on this; a depth that is not a multiple of 5
    // would put another kind of block on top.
    switch ((i + 1) % 5) {
      case 0: level.push_back(ast::Div{ast::make_attr("d", {"section"}), std::move(inner)}); break;
      case 1: level.push_back(ast::BlockQuote{std::move(inner)}); break;
      case 2: {
        ast::BulletList list;
        list.items.push_back(std::move(inner));
        level.push_back(std::move(list));
        break;
      }
      // Goes through inlines as well: a paragraph holds a span, the span a note, and the note the
      // blocks of the level below.
      case 3: {
        ast::Inlines note;
        note.push_back(ast::Note{std::move(inner)});
        ast::Inlines span;
        span.push_back(ast::Span{ast::make_attr("s", {}, {{"epub:type", "x"}}), std::move(note)});
        level.push_back(ast::Para{std::move(span)});
        break;
      }
      default:
        level.push_back(ast::Div{ast::make_attr("c", {"section"}, {{"epub:type", "chapter"}}), std::move(inner)});
        break;
    }
    inner = std::move(level);
  }
  // The walks run in this order because transform_blocks needs the map that collect_notes fills.
  // No block here is a contents nav or a footnote, so each walk must go through the full depth and
  // keep it.
  ast::Blocks blocks = drop_toc_nav(std::move(inner));
  NoteMap notes;
  blocks = collect_notes(std::move(blocks), notes);
  blocks = transform_blocks(std::move(blocks), Context{"c.xhtml", &notes, true, nullptr});
  ASSERT_EQ(blocks.size(), 1u);
  const auto* top = std::get_if<ast::Div>(&blocks[0]);
  ASSERT_NE(top, nullptr);
  // The identifier is prefixed with the chapter's file name and an underscore, so equal
  // identifiers in different chapters stay apart.
  EXPECT_EQ(top->attr->identifier, "c.xhtml_d");
}

}  // namespace
}  // namespace velto_readers::epub::testing
