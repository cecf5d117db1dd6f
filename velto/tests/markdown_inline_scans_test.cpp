// Paragraphs built around the inline look-ahead scans (link destinations and
// titles, attribute blocks, bracketed spans, dollar math, raw TeX, code
// spans and their attributes), read in every Markdown dialect and checked
// against a recorded reading.  The inputs come from a fixed generator and
// a few long runs of hostile units; markdown_inline_scans.txt holds the
// first 16 hex digits of the SHA-1 of each one's JSON as the reader produced
// it when every failed scan was repeated from each later opener.  Set
// VELTO_WRITE_INLINE_SCANS to a path to write the current readings there
// instead.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/media.hpp"
#include "velto/src/convert.hpp"

namespace velto {
namespace {

constexpr std::size_t kGenerated = 6000;

const char* const kDialects[] = {
    "commonmark",
    "commonmark_x",
    "gfm",
    "markdown",
    "markdown_strict",
    "markdown_mmd",
    "markdown_phpextra",
    "markdown_github",
    "markdown_strict+tex_math_dollars+bracketed_spans+link_attributes+inline_code_attributes",
    "markdown+tex_math_single_backslash+tex_math_double_backslash+spaced_reference_links",
    "commonmark+tex_math_dollars+bracketed_spans+attributes+raw_attribute",
};

std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Units that each made some scan run to the end of the paragraph from every
// opener, and a few neighbours of them.
const char* const kHostile[] = {
    "[a](b",      "[ (](",     "[a]{",       "[a](b (c", "[a](<b>(c", "[a]( (c", "[a]( b",
    "[a](\\(",    "![a](b",    "[a]{#",      "[a]{k=\"", "[a](b){k='", "`a`{",    "\\$",
    "[a](b 'c",   "[a](b \"c", "[a](b){",    "[a]{k=",  "[a]{.c ",   "[ (](\"", "[a](b\n(c",
    "[a]( \"b\"", "[a](b)(",   "`a`{=html ", "[a]{ k",  "$a\\$",     "[a](b \\\"c",
};

const std::vector<std::string>& long_runs() {
  static const std::vector<std::string> runs = [] {
    std::vector<std::string> out;
    for (const char* unit : kHostile) out.push_back(repeat(unit, 200));
    for (const char* unit : kHostile) out.push_back(repeat(unit, 150) + ")}\"')]");
    return out;
  }();
  return runs;
}

// splitmix64: the same sequence on every platform.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Pieces of the constructs whose scans look ahead, with the characters that
// end, escape or nest them.
const char* const kTokens[] = {
    "[",      "]",     "(",      ")",       "![",     "](",     "]{",     "{",        "}",
    "<",      ">",     "\"",     "'",       " ",      "  ",     "\t",     "\n",       "a",
    "b c",    "\\",    "\\(",    "\\)",     "\\\"",   "\\ ",    "\\'",    "\\[",      "\\]",
    "`",      "``",    "^[",     "[@a",     "@b",     ";",      "{=html}", "$",      "$$",
    "#i",     ".c",    "k=",     "=v",      "k=\"v\"", "=",     "http://x.y", "<http://a>",
    "-",      "*",     "_",      "\\begin{x}", "\\end{x}", "\\emph{", "~",  "^",        ":",
    "&amp;",  "\xc3\xa9", "\xc2\x85", "(<",   ">)",     "](<",    "]( ",    "\\$",      "\\\\",
    "\\\\(",  "\\\\[", "\\\\)",  "\\\\]",   "[^n]",   "-@k",    "}{",     "){",       "'t'",
};

std::string token(Rng& r) { return kTokens[r.below(std::size(kTokens))]; }

struct Case {
  std::string text;
  std::string from;
};

Case make_case(std::size_t index) {
  Case c;
  if (index >= kGenerated) {
    std::size_t k = index - kGenerated;
    c.text = long_runs()[k / 3];
    c.from = std::array<const char*, 3>{"commonmark", "markdown", kDialects[8]}[k % 3];
    return c;
  }
  Rng r{index * 104729 + 7};
  c.from = kDialects[r.below(std::size(kDialects))];
  if (r.below(5) < 3) {
    // Loose text: every scan meets others' pieces.
    std::size_t n = 1 + r.below(40);
    for (std::size_t i = 0; i < n; ++i) c.text += token(r);
  } else {
    // A short unit repeated, so that many openers share one failed scan.
    std::string unit;
    std::size_t n = 2 + r.below(7);
    for (std::size_t i = 0; i < n; ++i) unit += token(r);
    c.text = repeat(unit, 2 + r.below(60));
    if (r.below(2) == 0) {
      for (std::size_t i = r.below(6); i > 0; --i) c.text += token(r);
    }
  }
  switch (r.below(6)) {
    case 0: c.text = "[a]: /u 't'\n\n" + c.text; break;
    case 1: c.text += "\n\n[b c]: /v\n[@a]: /w\n"; break;
    default: break;
  }
  return c;
}

std::size_t case_count() { return kGenerated + 3 * long_runs().size(); }

std::string reading(const Case& c) {
  auto read = read_document(c.from, velto_core::as_bytes(c.text), {});
  if (!read) return "read failed";
  auto json = velto_ast::codec::to_json(read->document);
  if (!json) return "write failed";
  return velto_core::media::sha1::hex(*json).substr(0, 16);
}

TEST(MarkdownInlineScans, MatchRecordedReadings) {
  if (const char* out = std::getenv("VELTO_WRITE_INLINE_SCANS")) {
    std::ofstream f(out);
    for (std::size_t i = 0; i < case_count(); ++i) f << reading(make_case(i)) << "\n";
    GTEST_SKIP() << "readings written to " << out;
  }
  std::ifstream f(VELTO_SOURCE_DIR "/velto/tests/markdown_inline_scans.txt");
  ASSERT_TRUE(f) << "missing fixture";
  std::vector<std::string> expected;
  for (std::string l; std::getline(f, l);) expected.push_back(l);
  ASSERT_EQ(expected.size(), case_count());
  std::size_t failures = 0;
  for (std::size_t i = 0; i < case_count() && failures < 5; ++i) {
    Case c = make_case(i);
    if (reading(c) == expected[i]) continue;
    ++failures;
    ADD_FAILURE() << "case " << i << " (" << c.from << ") reads differently:\n" << c.text;
  }
}

}  // namespace
}  // namespace velto
