/*
 * Renders small templates and compares the whole output or the error message. Most tests are
 * tables run against one sample context, covering lookups, loops, indentation and partials. The
 * others check how often partials are loaded, that runaway templates stop with an error instead of
 * running on, and where a parsed template places a given variable. Parsing comes first, and
 * partials are fetched through a callback during rendering.
 */
#include <gtest/gtest.h>

#include "velto-core/tests/template/support.hpp"

namespace velto_core::tmpl {
namespace {

using testing::list;
using testing::map;
using testing::render;

// Builds the shared context with one entry for each kind of value the tables need. The key named
// it lets a row tell a loop's own binding from the outer one. The nul entry gives its length, 9,
// because a plain literal would end at the zero character.
Value sample_context() {
  return map({
      {"title", "T"},
      {"no", false},
      {"empty", ""},
      {"none", ValueList{}},
      {"blanks", list({"", list({})})},
      {"emptymap", ValueMap{}},
      {"authors", list({"Ann", "Bo", "Cy"})},
      {"meta", map({{"date", "2024"}, {"inner", map({{"x", "deep"}})}})},
      {"rows", list({list({"1", "2"}), list({"3"})})},
      {"body", "one\ntwo\n"},
      {"three", "a\n\nc"},
      {"nul", Value(std::string("x\n   \0raw", 9))},
      {"it", "outer-it"},
  });
}

TEST(TemplateRender, LookupsConditionalsAndLoops) {
  struct Case {
    const char* source;
    const char* out;
  };
  // A missing name or an empty list gives no loop rounds, while false and the empty text give one
  // each. A missing value has length 0, which is the text 0 and therefore true. Inside a loop the
  // plain name is bound to the item, but the separator is rendered outside that binding, so it
  // shows outer-it. With a dotted path only the it name is bound: inner stays empty in the
  // meta.inner row.
  const Case cases[] = {
      {"[$missing$]", "[]"},
      {"[$missing/length$]", "[0]"},
      {"$no$ $emptymap$ $authors$", "false true AnnBoCy"},
      {"$meta.date$ $meta.inner.x$ $meta.date.x$ $authors.x$", "2024 deep  "},
      {"$if(missing/length)$yes$endif$", "yes"},
      {"$for(missing/length)$<$it$>$endfor$", "<0>"},
      {"$if(none)$a$elseif(blanks)$b$elseif(emptymap)$c$else$d$endif$", "c"},
      {"$if(empty)$a$elseif(no)$b$else$d$endif$", "d"},
      {"$if(title)$a$elseif(title)$b$endif$", "a"},
      {"$for(no)$[$no$]$endfor$$for(empty)$<$it$>$endfor$", "[false]<>"},
      {"$for(missing)$x$sep$,$endfor$$for(none)$x$sep$,$endfor$.", "."},
      {"$for(authors)$$authors$$sep$; $endfor$", "Ann; Bo; Cy"},
      {"$for(authors)$$it$$sep$[$it$]$endfor$", "Ann[outer-it]Bo[outer-it]Cy"},
      {"$for(rows)$($for(it)$$it$$rows.x$$endfor$)$endfor$", "(12)(3)"},
      {"$for(authors)$$for(meta)$$authors$$it.date$$endfor$$endfor$", "Ann2024Bo2024Cy2024"},
      {"$for(authors/rest)$$authors$$endfor$", "BoCy"},
      {"$for(meta.inner)$$it.x$$inner$$endfor$", "deep"},
      {"$it$", "outer-it"},
  };
  const Value context = sample_context();
  for (const Case& c : cases) EXPECT_EQ(render(c.source, context), c.out) << c.source;
}

// With a bare text as the context, lookups, loops and conditions all behave as for a missing name,
// without an error.
TEST(TemplateRender, ContextThatIsNotAMapFindsNothing) {
  EXPECT_EQ(render("[$a$$for(a)$x$endfor$$if(a)$y$endif$]", Value("text")), "[]");
}

TEST(TemplateRender, NewlinesAndIndentation) {
  struct Case {
    const char* source;
    const char* out;
  };
  // A variable with nothing but spaces before it on its line passes that indent on to the later
  // lines of its value. Blank lines get none, and a dash or a tab before the variable turns this
  // off. An empty value between a final line feed and the template's own stops the swallowing. In
  // the nul rows the spaces and the zero character at the line start vanish, and that line gets no
  // indent.
  const Case cases[] = {
      // A value ending in a line feed swallows the template's line feeds.
      {"$body$\n\nnext", "one\ntwo\nnext"},
      {"$body$$empty$\nnext", "one\ntwo\n\nnext"},
      {"$body$$body$", "one\ntwo\none\ntwo\n"},
      {"  $three$", "  a\n\n  c"},
      {"- $three$", "- a\n\nc"},
      {"\t$three$", "\ta\n\nc"},
      {"x\n    $body$end", "x\n    one\n    two\nend"},
      {"  $nul$", "  x\nraw"},
      {"ab $nul$", "ab x\nraw"},
  };
  const Value context = sample_context();
  for (const Case& c : cases) EXPECT_EQ(render(c.source, context), c.out) << c.source;
  // A U+0000 after other characters is ordinary.
  EXPECT_EQ(render("$v$", map({{"v", Value(std::string("a\0b", 3))}})), std::string("a\0b", 3));
}

TEST(TemplateRender, Partials) {
  // The broken entry parses only up to its open condition, so its error appears when a template
  // uses it. The self entry includes itself without end.
  const testing::Partials partials = {
      {"header", "<h>$title$</h>\n"},
      {"lines", "l1\nl2\n"},
      {"entry", "<$it$>"},
      {"broken", "$if(x)$"},
      {"self", "x$self()$"},
      {"", "unnamed"},
  };
  struct Case {
    const char* source;
    std::string out;
  };
  // A partial loses its final line feed, so the header row goes straight on to the bar. Applying a
  // partial to a missing or empty value prints nothing, yet an unknown partial name is still an
  // error there. Endless self-inclusion stops quietly after 64 levels, hence 64 letters.
  const Case cases[] = {
      {"$header()$|", "<h>T</h>|"},
      {"  $lines()$\nnext", "  l1\n  l2\nnext"},
      {"$authors:entry()[, ]$", "<Ann>, <Bo>, <Cy>"},
      {"$authors/first:entry()$", "<Ann>"},
      {"  $authors:lines()[|]$", "  l1\n  l2|l1\n  l2|l1\n  l2"},
      {"[$none:entry()[,]$][$missing:entry()$]", "[][]"},
      {"$()$", "unnamed"},
      {"$nowhere()$", "ERROR: partial `nowhere` could not be found"},
      {"$missing:nowhere()$", "ERROR: partial `nowhere` could not be found"},
      {"$for(authors)$$broken()$$endfor$", "ERROR: unterminated `if` (missing `endif`)"},
      {"$self()$", std::string(64, 'x')},
  };
  const Value context = sample_context();
  for (const Case& c : cases) EXPECT_EQ(render(c.source, context, partials), c.out) << c.source;
}

TEST(TemplateRender, EachPartialIsLoadedOnce) {
  // The loop has three authors and q is also used after it, but the loader must be asked once for
  // each name.
  auto parsed = Template::parse("$for(authors)$$p()$$q()$$endfor$$q()$");
  ASSERT_TRUE(parsed);
  std::map<std::string, int, std::less<>> calls;
  auto out = parsed->render(sample_context(), [&](std::string_view name) -> std::optional<std::string> {
    ++calls[std::string(name)];
    if (name == "p") return "$it$";
    return std::nullopt;
  });
  // The error is read below, so a render that succeeded has to end the test here.
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "partial `q` could not be found");
  EXPECT_EQ(calls, (std::map<std::string, int, std::less<>>{{"p", 1}, {"q", 1}}));
}

TEST(TemplateRender, RunawayWorkFails) {
  constexpr const char* limit = "ERROR: template rendering exceeds its work limit";
  // Twice per level: 2^64 renders without the limit.
  EXPECT_EQ(render("$twice()$", map({}), {{"twice", "$twice()$$twice()$"}}), limit);

  // Dotted paths, so the inner loop does not see the outer loop's alias.
  ValueList items(100'000, Value("x"));
  const Value context = map({{"d", map({{"items", Value(std::move(items))}})}});
  EXPECT_EQ(render("$for(d.items)$$it$$endfor$", context), std::string(100'000, 'x'));
  // This asks for 100,000 times 100,000 rounds, while the single loop above fits within the limit.
  EXPECT_EQ(render("$for(d.items)$$for(d.items)$$endfor$$endfor$", context), limit);
  // The partial is empty and writes nothing, so applying it has to count as work in itself.
  EXPECT_EQ(render("$for(d.items)$$d.items:p()$$endfor$", context, {{"p", ""}}), limit);

  // Output counts: sixteen levels of partials, each holding some text and
  // including the next twice, stay within the node allowance (2^16 visits)
  // but copy 200 MB up through the levels.
  testing::Partials levels;
  // Level i holds 100 characters plus twice the next level, so the finished text would be 100 *
  // (2^17 - 1), about 13 MB. The cost comes from copying nearly that much again at each of the 17
  // levels.
  for (int i = 0; i < 16; ++i) {
    levels["p" + std::to_string(i)] =
        std::string(100, 'x') + "$p" + std::to_string(i + 1) + "()$$p" + std::to_string(i + 1) + "()$";
  }
  // The last level includes nothing. Without it the chain would end in a missing partial, not at
  // the limit.
  levels["p16"] = std::string(100, 'x');
  EXPECT_EQ(render("$p0()$", map({}), levels), limit);
  // A context text brings its own allowance: this one alone is more output
  // than the fixed allowance pays for.
  const std::string body(65 << 20, 'b');
  EXPECT_EQ(render("$body$", map({{"body", body}})), body);
}

TEST(TemplateSlotLookup, ColumnsAndIndents) {
  struct Case {
    const char* source;
    std::optional<TemplateSlot> slot;
  };
  // The first number is the column and the second the indent, which is 0 when something other than
  // spaces comes before. Columns count characters, so the two-byte letter and a space make 2. A
  // use whose column depends on rendered content, such as one after another variable or a
  // condition on the same line, is passed over for a later one. A use with a pipe does not count.
  const Case cases[] = {
      {"<div>\n    $body$\n</div>", TemplateSlot{4, 4}},
      {"- $body$", TemplateSlot{2, 0}},
      {"\xC3\xA9 $body$", TemplateSlot{2, 0}},
      {"$title$ $body$", std::nullopt},
      {"$body/nowrap$", std::nullopt},
      {"$p()$$body$\n  $body$", TemplateSlot{2, 2}},
      {"$if(x)$\n  $body$\n$endif$", TemplateSlot{2, 2}},
      {"$if(x)$\nline\n$endif$\n   $body$", TemplateSlot{3, 3}},
      {"$if(x)$a$endif$$body$", std::nullopt},
      {"$for(x)$a$endfor$$body$\n $body$", TemplateSlot{1, 1}},
      {"no body", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = Template::parse(c.source);
    ASSERT_TRUE(parsed) << c.source;
    EXPECT_EQ(parsed->slot("body"), c.slot) << c.source;
  }
}

}  // namespace
}  // namespace velto_core::tmpl
