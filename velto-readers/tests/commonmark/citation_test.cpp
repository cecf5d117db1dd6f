// Citations: keys, bracketed groups, note numbers, the cache and the shared
// allowance.
#include <optional>
#include <string>
#include <vector>

#include "velto-readers/src/commonmark/inline/cite_cache.hpp"
#include "velto-readers/src/commonmark/inline/helpers.hpp"
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace {
using namespace cm_test;
namespace il = velto_readers::commonmark::inline_;
namespace cc = velto_readers::commonmark::inline_::cite_cache;

Extensions ext(std::initializer_list<Extension> list) {
  Extensions e;
  for (Extension x : list) e.set(x);
  return e;
}

const Extensions kCite = ext({Extension::Citations});

std::string mode(std::string_view m) { return "{\"t\":\"" + std::string(m) + "\"}"; }
std::string CIT(std::string_view id, std::string prefix, std::string suffix, std::string_view m, int note) {
  return "{\"citationId\":\"" + std::string(id) + "\",\"citationPrefix\":" + prefix +
         ",\"citationSuffix\":" + suffix + ",\"citationMode\":" + mode(m) +
         ",\"citationNoteNum\":" + std::to_string(note) + ",\"citationHash\":0}";
}
std::string CITE(std::string citations, std::string shown) { return W("Cite", "[" + citations + "," + shown + "]"); }
// An author-in-text citation as "@key" in running text makes it.
std::string AIT(std::string_view id, int note) {
  return CITE(J(CIT(id, "[]", "[]", "AuthorInText", note)), J(S("@" + std::string(id))));
}
std::string NORMAL(std::string_view id, std::string prefix, std::string suffix, int note) {
  return CIT(id, std::move(prefix), std::move(suffix), "NormalCitation", note);
}

TEST(CitationSyntax, Keys) {
  struct KeyCase {
    std::string_view text;  // the text after the "@"
    std::optional<std::string_view> key;
  };
  const KeyCase cases[] = {
      {"doe:2020 x", "doe:2020"},
      {"doe.", "doe"},
      {"doe--x", "doe"},
      {"doe-x/y.z", "doe-x/y.z"},
      {"_x", "_x"},
      {"9lives", "9lives"},
      {"caf\u00e9s,", "caf\u00e9s"},
      {"-x", std::nullopt},
      {"{x}", std::nullopt},
      {"", std::nullopt},
  };
  for (const KeyCase& c : cases) {
    auto got = il::scan_citation_id(c.text, 0);
    if (!c.key) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->first, *c.key);
    EXPECT_EQ(got->second, c.key->size()) << c.text;
  }
}

TEST(CitationSyntax, SegmentsAndKeysOfContent) {
  using Segments = std::vector<std::pair<std::size_t, std::size_t>>;
  struct SplitCase {
    std::string_view content;
    std::optional<Segments> segments;
  };
  const SplitCase cases[] = {
      {"@a; @b", Segments{{0, 2}, {3, 6}}},
      {"@a `x;y` \\; [c;d]", Segments{{0, 17}}},
      {"@a;", std::nullopt},
      {"@a; ;@b", std::nullopt},
      {"no key", std::nullopt},
      {"`unclosed ; @a", Segments{{0, 10}, {11, 14}}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(il::split_citation_segments(c.content), c.segments) << c.content;

  struct KeyCase {
    std::string_view segment;
    std::optional<std::string_view> key;
    std::size_t start = 0;
    bool suppress = false;
  };
  const KeyCase keys[] = {
      {"see @doe, p. 3", "doe", 4},
      {"-@doe", "doe", 0, true},
      {"see -@doe", "doe", 4, true},
      {"x-@doe", "doe", 2},
      {"foo@bar.baz", "bar.baz", 3},
      {"@- @ok", "ok", 3},
      {"[@hidden] `@code` \\@esc", std::nullopt},
  };
  for (const KeyCase& k : keys) {
    auto got = il::find_citation_key(k.segment, 0, k.segment.size());
    if (!k.key) {
      EXPECT_FALSE(got) << k.segment;
      continue;
    }
    ASSERT_TRUE(got) << k.segment;
    EXPECT_EQ(got->key, *k.key) << k.segment;
    EXPECT_EQ(got->start, k.start) << k.segment;
    EXPECT_EQ(got->suppress_author, k.suppress) << k.segment;
  }
}

TEST(CitationSyntax, FallbackInlinesShowTheSourceUninterpreted) {
  ast::Inlines want;
  for (ast::Inline in : {ast::Inline{ast::Space{}}, ast::Inline{ast::Str{"[*a*"}}, ast::Inline{ast::SoftBreak{}},
                         ast::Inline{ast::Str{"@b]"}}, ast::Inline{ast::Space{}}}) {
    want.push_back(std::move(in));
  }
  EXPECT_EQ(il::citation_fallback_inlines("  [*a* \n @b] "), want);
}

TEST(Citations, BracketedGroups) {
  std::string see_doe = J(S("[see"), SP, S("@doe,"), SP, S("p."), SP, S("33]"));
  expect_json_cases({
      {"[see @doe, p. 33]", J(CITE(J(NORMAL("doe", J(S("see")), J(S(","), SP, S("p."), SP, S("33")), 1)), see_doe)),
       kCite, true},
      {"[@a; @b]", J(CITE(J(NORMAL("a", "[]", "[]", 1), NORMAL("b", "[]", "[]", 1)), J(S("[@a;"), SP, S("@b]")))),
       kCite, true},
      {"[-@doe]", J(CITE(J(CIT("doe", "[]", "[]", "SuppressAuthor", 1)), J(S("[-@doe]")))), kCite, true},
      {"[x-@doe]", J(CITE(J(NORMAL("doe", J(S("x-")), "[]", 1)), J(S("[x-@doe]")))), kCite, true},
      {"[foo@bar.baz]", J(CITE(J(NORMAL("bar.baz", J(S("foo")), "[]", 1)), J(S("[foo@bar.baz]")))), kCite, true},
      // trailing punctuation stays outside the key
      {"[@doe.]", J(CITE(J(NORMAL("doe", "[]", J(S(".")), 1)), J(S("[@doe.]")))), kCite, true},
      // a suffix keeps its leading blank; a code span hides its ";"
      {"[@a `x;y`]", J(CITE(J(NORMAL("a", "[]", J(SP, CODE("x;y")), 1)), J(S("[@a"), SP, S("`x;y`]")))), kCite,
       true},
      {"[see\n@doe]", J(CITE(J(NORMAL("doe", J(S("see")), "[]", 1)), J(S("[see"), SB, S("@doe]")))), kCite, true},
      {"![@doe]", J(S("!"), CITE(J(NORMAL("doe", "[]", "[]", 1)), J(S("[@doe]")))), kCite, true},
      // the same in CommonMark mode
      {"[@a; @b]", J(CITE(J(NORMAL("a", "[]", "[]", 1), NORMAL("b", "[]", "[]", 1)), J(S("[@a;"), SP, S("@b]")))),
       kCite},
  });
}

TEST(Citations, BracketsThatAreNoGroup) {
  expect_json_cases({
      // a blank last segment; "@a" alone is still read in running text
      {"[@a;]", J(S("["), AIT("a", 1), S(";]")), kCite, true},
      // a segment without key: what the group step counted stays counted
      {"[foo; @a] @b", J(S("[foo;"), SP, AIT("a", 1), S("]"), SP, AIT("b", 2)), kCite, true},
      {"[x]", J(S("[x]")), kCite, true},
      // a link or a following label wins over the citation
      {"[@doe](/u)", J(LINK(J(AIT("doe", 1)), "/u")), kCite, true},
      // citations off: the text as it stands
      {"[see @doe] @x", J(S("[see"), SP, S("@doe]"), SP, S("@x")), {}, true},
      {"[see @doe]", J(S("[see"), SP, S("@doe]"))},
  });
}

TEST(Citations, AuthorInText) {
  expect_json_cases({
      {"@doe:2020 says", J(AIT("doe:2020", 1), SP, S("says")), kCite, true},
      {"(@doe).", J(S("("), AIT("doe", 1), S(").")), kCite},
      // a bracket after the key is no suffix of it
      {"@doe [p. 3]", J(AIT("doe", 1), SP, S("[p."), SP, S("3]")), kCite, true},
      {"@doe and @roe", J(AIT("doe", 1), SP, S("and"), SP, AIT("roe", 2)), kCite, true},
      {"foo@bar x\u00e9@y", J(S("foo@bar"), SP, S("x\u00e9@y")), kCite, true},
      {"@{x} @-y @", J(S("@{x}"), SP, S("@-y"), SP, S("@")), kCite, true},
  });
}

// Examples come first; an unknown label falls through to the citation.
TEST(Citations, ExampleLabelsBeforeCitations) {
  Extensions both = ext({Extension::Citations, Extension::ExampleLists, Extension::FancyLists});
  std::string doc = blocks_json("(@good) x\n\nsee @good and @bad.", both, true);
  std::string para = "{\"t\":\"Para\",\"c\":" + J(S("see"), SP, S("1"), SP, S("and"), SP, AIT("bad", 1), S(".")) + "}]";
  EXPECT_TRUE(doc.ends_with(para)) << doc;
}

TEST(Citations, NoteNumbers) {
  Extensions notes = ext({Extension::Citations, Extension::InlineNotes, Extension::Footnotes});
  // Affixes that hold citations advance the counter the group takes.
  std::string nested = CITE(J(NORMAL("a", "[]", J(SP, AIT("b", 2)), 2)), J(S("[@a"), SP, S("@b]")));
  expect_json_cases({
      {"[@a @b] @c", J(nested, SP, AIT("c", 3)), kCite, true},
      // an inline note is parsed with the same counter
      {"^[see @b] @a",
       J(W("Note", "[{\"t\":\"Para\",\"c\":" + J(S("see"), SP, AIT("b", 1)) + "}]"), SP, AIT("a", 2)), notes, true},
  });
  // Notes are resolved with a counter of their own: the body starts again at 1.
  std::string doc = blocks_json("@a[^n]\n\n[^n]: @x @y", notes, true);
  std::string note = "{\"t\":\"Note\",\"c\":[{\"t\":\"Para\",\"c\":" + J(AIT("x", 1), SP, AIT("y", 2)) + "}]}";
  EXPECT_EQ(doc, "[{\"t\":\"Para\",\"c\":" + J(AIT("a", 1), note) + "}]");
}

TEST(Citations, InactiveOpenerStillTriesTheGroup) {
  expect_json_cases({
      {"[[a](/u) @b]", J(CITE(J(NORMAL("b", J(LINK(J(S("a")), "/u")), "[]", 1)), J(S("[[a](/u)"), SP, S("@b]")))),
       kCite, true},
  });
}

// Parses `text` directly with a counter and an allowance the test can read.
struct DirectParse {
  std::set<std::string> labels;
  std::map<std::string, ast::Blocks> notes;
  std::map<std::string, std::int32_t> examples;
  std::int32_t counter = 0;
  std::size_t budget = 0;
  il::LinkDefs defs;

  ast::Inlines run(std::string_view text, std::size_t allowance, Extensions e = kCite) {
    budget = allowance;
    il::InlineCtx ctx{&labels, &notes, &examples, &counter, &budget, false, true};
    return il::parse_inlines(text, defs, ctx, e);
  }
};

TEST(CitationCache, ReuseIsChargedByWeight) {
  DirectParse p;
  // The suffix of the outer group reaches "[@a]" again at the same offsets
  // with the same counter: it is reused, not parsed.  Charges: 2 for the
  // inner first parse, 7 for the outer, 4 (2 + one shown inline + one
  // citation) for the reuse.
  ast::Inlines got = p.run("[@b [@a]]", 1000);
  EXPECT_EQ(p.budget, 1000u - 2 - 7 - 4);
  EXPECT_EQ(p.counter, 2);
  ASSERT_EQ(got.size(), 1u);
  auto& cite = std::get<ast::Cite>(got.front().variant());
  ASSERT_EQ(cite.citations->size(), 1u);
  EXPECT_EQ((*cite.citations)[0].citationNoteNum, 2);
  ASSERT_EQ((*cite.citations)[0].citationSuffix.size(), 2u);
  auto& inner = std::get<ast::Cite>((*cite.citations)[0].citationSuffix[1].variant());
  EXPECT_EQ((*inner.citations)[0].citationNoteNum, 2);
}

TEST(CitationCache, AllowanceLimitsGroups) {
  struct AllowanceCase {
    std::string_view text;
    std::size_t allowance;
    std::string expected;
  };
  const AllowanceCase cases[] = {
      {"[@doe]", 4, J(CITE(J(NORMAL("doe", "[]", "[]", 1)), J(S("[@doe]"))))},
      {"[@doe]", 3, J(S("["), AIT("doe", 1), S("]"))},
      // the reuse costs 4 more than is left after the two first parses
      {"[@b [@a]]", 2 + 7 + 3,
       J(CITE(J(NORMAL("b", "[]", J(SP, S("["), AIT("a", 2), S("]")), 2)), J(S("[@b"), SP, S("[@a]]"))))},
  };
  for (const AllowanceCase& c : cases) {
    DirectParse p;
    ast::Document doc;
    ast::Blocks blocks;
    blocks.push_back(ast::Para{p.run(c.text, c.allowance)});
    doc.blocks = std::move(blocks);
    std::string json = *velto_ast::codec::to_json(doc);
    std::size_t at = json.find("\"c\":", json.find("\"Para\""));
    EXPECT_EQ(json.substr(at + 4, json.size() - at - 4 - 3), c.expected) << c.text << " / " << c.allowance;
  }
}

TEST(CitationCache, CounterStopsAtItsLargestValue) {
  constexpr std::int32_t kTop = 2147483647;
  DirectParse p;
  p.counter = kTop - 1;
  ast::Inlines got = p.run("@a [@b] @c", 1000);
  EXPECT_EQ(p.counter, kTop);
  std::vector<std::int64_t> notes;
  for (const ast::Inline& in : got) {
    if (auto* c = std::get_if<ast::Cite>(&in.variant())) notes.push_back((*c->citations)[0].citationNoteNum);
  }
  EXPECT_EQ(notes, (std::vector<std::int64_t>{kTop, kTop, kTop}));
}

TEST(CitationCache, EntriesByOffsetsAndCounter) {
  std::string source = "[@a] [@a]";
  std::string_view src(source);
  cc::CiteCache cache(src);
  auto first = cache.key_for(src.substr(1, 2), 0);
  auto second = cache.key_for(src.substr(6, 2), 0);
  auto recounted = cache.key_for(src.substr(1, 2), 1);
  ASSERT_TRUE(first && second && recounted);
  EXPECT_NE(*first, *second);
  EXPECT_NE(*first, *recounted);
  std::string elsewhere = "@a";
  EXPECT_FALSE(cache.key_for(elsewhere, 0));

  cache.insert(*first, cc::ResolvedCitation{{}, {}, 5, 1, 1});
  EXPECT_FALSE(cache.get(*second));
  EXPECT_FALSE(cache.get(*recounted));
  cache.insert(*first, cc::ResolvedCitation{{}, {}, 9, 2, 1});
  ASSERT_TRUE(cache.get(*first));
  EXPECT_EQ(cache.get(*first)->weight, 9u);
  EXPECT_EQ(cache.get(*first)->counter_after, 2);
}

TEST(CitationCache, Weights) {
  ast::Inlines list;
  list.emplace_back(ast::Str{"a"});
  list.emplace_back(ast::Str{"b"});
  list.emplace_back(ast::Emph{ast::Inlines{ast::Str{"c"}}});
  std::size_t w = 0;
  for (const ast::Inline& in : list) w = cc::inlines_weight(w, in);
  EXPECT_EQ(w, 4u);

  ast::Citation c{"k", ast::Inlines{ast::Str{"p"}}, {}, ast::CitationMode::NormalCitation, 1, 0};
  std::vector<ast::Citation> cs{c};
  ast::Inline cite = ast::Cite{cs, ins("a b")};
  EXPECT_EQ(cc::inlines_weight(0, cite), 6u);
  EXPECT_EQ(cc::replay_weight(cs, 3), 5u);

  // Blocks: a quote holding a note-bearing paragraph; a table's caption and
  // cells; code counts as one.
  ast::Blocks note_body;
  note_body.push_back(ast::Para{ins("x")});
  ast::Inlines para;
  para.emplace_back(ast::Note{note_body});
  ast::Blocks quoted;
  quoted.push_back(ast::Para{para});
  quoted.push_back(ast::CodeBlock{{}, "c"});
  EXPECT_EQ(cc::blocks_weight(10, ast::BlockQuote{quoted}), 10u + 1 + (1 + 1 + (1 + 1)) + 1);

  ast::Table t;
  t.caption.blocks.push_back(ast::Plain{ins("cap")});
  ast::Row row;
  row.cells.push_back(ast::Cell{{}, ast::Alignment::AlignDefault, 1, 1, blocks({plain("a b")})});
  t.head.rows.push_back(row);
  ast::TableBody body;
  body.head.push_back(row);
  body.body.push_back(row);
  t.bodies.push_back(body);
  t.foot.rows.push_back(row);
  EXPECT_EQ(cc::blocks_weight(0, ast::TableBlock{t}), 1u + 2 + 4 * 4);
}

// Brackets nested deeply, each group's suffix holding the next: without the
// cache and the allowance the work doubles with every level.  The allowance
// runs out, the outer brackets stay literal, and the inner ones are Cites.
TEST(CitationCache, DeepNestingStaysBounded) {
  std::string text;
  const int depth = 60;
  for (int i = 0; i < depth; ++i) text += "[@k" + std::to_string(i) + " ";
  text += "x";
  for (int i = 0; i < depth; ++i) text += "]";
  DirectParse p;
  const std::size_t allowance = 1 << 20;
  ast::Inlines got = p.run(text, allowance);
  EXPECT_LT(p.budget, text.size());
  ASSERT_FALSE(got.empty());
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], ast::Inline(ast::Str{"["}));
  auto* first = std::get_if<ast::Cite>(&got[1].variant());
  ASSERT_TRUE(first);
  EXPECT_EQ((*first->citations)[0].citationMode, ast::CitationMode::AuthorInText);
  bool any_group = false;
  for (const ast::Inline& in : got) {
    if (auto* c = std::get_if<ast::Cite>(&in.variant())) {
      any_group = any_group || (*c->citations)[0].citationMode == ast::CitationMode::NormalCitation;
    }
  }
  EXPECT_TRUE(any_group);

  // Through the reader too (its allowance follows the text's length).
  ast::Blocks read_blocks = read(text, kCite, true);
  ASSERT_EQ(read_blocks.size(), 1u);
}

}  // namespace
