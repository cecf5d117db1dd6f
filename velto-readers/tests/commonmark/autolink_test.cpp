#include <string>

#include "velto-readers/src/commonmark/autolink.hpp"
#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace {
using namespace cm_test;

const Extensions kBare = Extensions{Extension::AutolinkBareUris};

// A link as CommonMark mode builds it: the text as written, no class.
std::string url(std::string_view written, std::string_view target = "") {
  return LINK(J(S(written)), target.empty() ? written : target);
}
// The Markdown-mode form: a class and an escaped url.
std::string md_url(std::string_view written, std::string_view target, std::string_view cls) {
  return LINK(J(S(written)), target, "", attr("", "[\"" + std::string(cls) + "\"]"));
}

TEST(BareAutolinks, SchemeFormEndsBeforeTrailingPunctuation) {
  expect_json_cases(with_extensions(
      {
          {"see http://a.b/c.", J(S("see"), SP, url("http://a.b/c"), S("."))},
          {"https://a.b/x?y=1&z=2!?", J(url("https://a.b/x?y=1&z=2"), S("!?"))},
          {"ftp://a.b:21/f", J(url("ftp://a.b:21/f"))},
          {"xhttp://a.b", J(S("xhttp://a.b"))},
          {"(http://a.b/c)", J(S("("), url("http://a.b/c"), S(")"))},
          {"(http://a.b/(c))", J(S("("), url("http://a.b/(c)"), S(")"))},
          {"http://a.b/[x]", J(url("http://a.b/[x"), S("]"))},
          {"(http://a.b/(x]y))", J(S("("), url("http://a.b/(x]y)"), S(")"))},
          // The source "&amp;amp;" is the text "&amp;": an entity-like tail.
          {"http://a.b/x&amp;amp;", J(url("http://a.b/x"), S("&amp;"))},
          {"http://a.b/ax;", J(url("http://a.b/ax"), S(";"))},
          {"http://a.b/a#x;;", J(url("http://a.b/a#x"), S(";;"))},
          {"http://a.b/c<d", J(url("http://a.b/c"), S("<d"))},
          {"http://a.b\u3000x", J(url("http://a.b"), S("\u3000x"))},
          {"http://\u00e4.b/", J(url("http://\u00e4.b/"))},
          {"http://a.b,http://c.d", J(url("http://a.b,http://c.d"))},
      },
      kBare, false));
}

TEST(BareAutolinks, HostAfterSchemeNeedsOneLabel) {
  expect_json_cases(with_extensions(
      {
          {"http://localhost/x", J(url("http://localhost/x"))},
          {"http://a:80/x", J(url("http://a:80/x"))},
          // An underscore in either of the last two labels makes it text,
          // as cmark-gfm reads it.
          {"http://a.b_/x", J(S("http://a.b_/x"))},
          {"http://a.b.c_", J(url("http://a.b.c"), S("_"))},
          {"http://a..b", J(url("http://a..b"))},
          {"http://-.b", J(S("http://-.b"))},
          // The host opens with a letter or digit; other labels may end
          // in "-" or "_", or be empty.
          {"http://_a.b", J(S("http://_a.b"))},
          {"http://a_.b.c/x", J(url("http://a_.b.c/x"))},
          {"http://a-/x", J(url("http://a-/x"))},
          {"http://", J(S("http://"))},
      },
      kBare, false));
}

TEST(BareAutolinks, WwwFormInCommonMarkModeOnly) {
  expect_json_cases({
      {"go www.a.b/x.", J(S("go"), SP, url("www.a.b/x", "http://www.a.b/x"), S(".")), kBare},
      // The "www" label counts as one of the two.
      {"www.a", J(url("www.a", "http://www.a")), kBare},
      {"www.", J(S("www.")), kBare},
      // The text's last character is not looked at for the host.
      {"www.a_", J(url("www.a", "http://www.a"), S("_")), kBare},
      // Past "www." the labels may be empty or end in "-" or "_".
      {"www.-.b x", J(url("www.-.b", "http://www.-.b"), SP, S("x")), kBare},
      {"www.a_.b.c x", J(url("www.a_.b.c", "http://www.a_.b.c"), SP, S("x")), kBare},
      {"awww.a.b", J(S("awww.a.b")), kBare},
      // It opens a text or follows white space, "*", "_", "~" or "(".
      {"(www.a.b)", J(S("("), url("www.a.b", "http://www.a.b"), S(")")), kBare},
      {"[www.a.b]", J(S("[www.a.b]")), kBare},
      {":www.a.b", J(S(":www.a.b")), kBare},
      {"<www.a.b", J(S("<www.a.b")), kBare},
      {"go www.a.b/x.", J(S("go"), SP, S("www.a.b/x.")), kBare, true},
  });
}

TEST(BareAutolinks, EmailDomainRuleByMode) {
  auto cm = with_extensions(
      {
          {"x@y", J(S("x@y"))},
          {"mail x.y+z@a.b.", J(S("mail"), SP, url("x.y+z@a.b", "mailto:x.y+z@a.b"), S("."))},
          {"x@y..z", J(S("x@y..z"))},
          {"x@y.z-", J(S("x@y.z-"))},
          {"x@a.b...", J(url("x@a.b", "mailto:x@a.b"), S("..."))},
          {"@a.b", J(S("@a.b"))},
          {"a@b.c;d@e.f", J(url("a@b.c", "mailto:a@b.c"), S(";"), url("d@e.f", "mailto:d@e.f"))},
          // The second local part may not reach back into the first link.
          {"a@b.c.d@e.f", J(url("a@b.c.d", "mailto:a@b.c.d"), S("@e.f"))},
      },
      kBare, false);
  auto md = with_extensions(
      {
          {"x@y", J(md_url("x@y", "mailto:x@y", "email"))},
          {"x@y..z", J(S("x@y..z"))},
          {"x@y-", J(S("x@y-"))},
      },
      kBare, true);
  expect_json_cases(cm);
  expect_json_cases(md);
}

TEST(BareAutolinks, MarkdownModeEscapesAndClassifies) {
  expect_json_cases({
      {"http://a.b/x|y", J(url("http://a.b/x|y")), kBare, false},
      {"http://a.b/x|y", J(md_url("http://a.b/x|y", "http://a.b/x%7Cy", "uri")), kBare, true},
  });
}

TEST(BareAutolinks, WhereCandidatesAreSought) {
  Extensions notes = Extensions{Extension::AutolinkBareUris, Extension::InlineNotes, Extension::Strikeout};
  expect_json_cases(with_extensions(
      {
          {"`http://a.b`", J(CODE("http://a.b"))},
          {"[http://a.b](/u)", J(LINK(J(S("http://a.b")), "/u"))},
          {"<http://a.b>", J(url("http://a.b"))},
          {"*http://a.b*", J(E(J(url("http://a.b"))))},
          {"~~x@a.b~~", J(W("Strikeout", J(url("x@a.b", "mailto:x@a.b"))))},
          {"![see http://a.b](/i)", J(LINK(J(S("see"), SP, url("http://a.b")), "/i", "", attr(), "Image"))},
          // A note's own parse links its text.
          {"a^[http://a.b]", J(S("a"), W("Note", "[{\"t\":\"Para\",\"c\":" + J(url("http://a.b")) + "}]"))},
      },
      notes, false));
}

// What cmark-gfm links too: a URL whose scheme and "://", or "www.", holds
// an escape or a character reference is text, while past that prefix, and
// in an e-mail address, an escaped or referenced character counts as a
// typed one (cmark-gfm keeps the backslash or the reference in the address
// there).  Before the prefix a reference is no letter that would make the
// scheme part of a word, nor what opens a "www." address.
TEST(BareAutolinks, EscapesInAddresses) {
  Extensions markdown = Extensions{Extension::AutolinkBareUris, Extension::AllSymbolsEscapable};
  expect_json_cases({
      {"http\\://a.b", J(S("http://a.b")), kBare},
      {"https:\\/\\/a.b", J(S("https://a.b")), kBare},
      {"ftp:/\\/a.b", J(S("ftp://a.b")), kBare},
      {"www\\.a.b", J(S("www.a.b")), kBare},
      {"x http\\://a.b http://c.d", J(S("x"), SP, S("http://a.b"), SP, url("http://c.d")), kBare},
      {"\\<http://a.b bim\\>", J(S("<"), url("http://a.b"), SP, S("bim>")), kBare},
      {"\\(www.a.b\\)", J(S("("), url("www.a.b", "http://www.a.b"), S(")")), kBare},
      {"http://a\\.b/c\\_d", J(url("http://a.b/c_d")), kBare},
      {"www.a.b/\\(x", J(url("www.a.b/(x", "http://www.a.b/(x")), kBare},
      {"foo\\@bar.example.com", J(url("foo@bar.example.com", "mailto:foo@bar.example.com")), kBare},
      {"\\<foo\\+@a.b\\>", J(S("<"), url("foo+@a.b", "mailto:foo+@a.b"), S(">")), kBare},
      {"http\\://a.b", J(S("http://a.b")), markdown, true},
      {"http&#58;//a.b", J(S("http://a.b")), kBare},
      {"https:&#x2F;/a.b", J(S("https://a.b")), kBare},
      {"&#104;ttp://a.b ht&#116;p://a.b", J(S("http://a.b"), SP, S("http://a.b")), kBare},
      {"http&colon;//a.b", J(S("http://a.b")), kBare},
      {"www&#46;a.b &#119;ww.a.b ww&#119;.a.b", J(S("www.a.b"), SP, S("www.a.b"), SP, S("www.a.b")),
       kBare},
      {"&#97;http://a.b", J(S("a"), url("http://a.b")), kBare},
      {"&#97;www.a.b &#40;www.a.b a&#42;www.a.b", J(S("awww.a.b"), SP, S("(www.a.b"), SP, S("a*www.a.b")),
       kBare},
      {"x&#58;http://a.b &#58;&#47;&#47;", J(S("x:"), url("http://a.b"), SP, S("://")), kBare},
      {"http://a.b/&#99;d", J(url("http://a.b/cd")), kBare},
      {"f&#111;o&#64;bar.example.com", J(url("foo@bar.example.com", "mailto:foo@bar.example.com")),
       kBare},
      {"http&#58;//a.b", J(S("http://a.b")), markdown, true},
  });
}

// Escaped characters are kept apart while addresses are sought; the text
// comes out whole wherever it stands.
TEST(BareAutolinks, EscapedTextJoinedAgain) {
  Extensions notes = Extensions{Extension::AutolinkBareUris, Extension::InlineNotes};
  expect_json_cases(with_extensions(
      {
          {"a\\:b \\: c\\:\\:d\\!", J(S("a:b"), SP, S(":"), SP, S("c::d!"))},
          {"[a\\:b *c\\*d*](/u)", J(LINK(J(S("a:b"), SP, E(J(S("c*d")))), "/u"))},
          {"![a\\:b](/i)", J(LINK(J(S("a:b")), "/i", "", attr(), "Image"))},
          {"**a\\:b**\\:c", J(ST(J(S("a:b"))), S(":c"))},
          {"a^[b\\:c]", J(S("a"), W("Note", "[{\"t\":\"Para\",\"c\":" + J(S("b:c")) + "}]"))},
          {"a\\:  \nb", J(S("a:"), LB, S("b"))},
          {"a&#58;b &#58; c&#58;&#58;d&#46;", J(S("a:b"), SP, S(":"), SP, S("c::d."))},
          {"&#97;&#98; &#97;\\:b\\:&#99;", J(S("ab"), SP, S("a:b:c"))},
          {"[a&#58;b *c&#46;d*](/u)", J(LINK(J(S("a:b"), SP, E(J(S("c.d")))), "/u"))},
          {"a^[b&#58;c^[d&#46;e]]f",
           J(S("a"),
             W("Note", "[{\"t\":\"Para\",\"c\":" +
                           J(S("b:c"), W("Note", "[{\"t\":\"Para\",\"c\":" + J(S("d.e")) + "}]")) +
                           "}]"),
             S("f"))},
          {"a&#58;  \nb", J(S("a:"), LB, S("b"))},
      },
      notes, false));
}

TEST(BareAutolinks, ExtensionOff) {
  expect_json_cases({
      {"http://a.b www.a.b x@a.b", J(S("http://a.b"), SP, S("www.a.b"), SP, S("x@a.b"))},
      {"http://a.b x@y", J(S("http://a.b"), SP, S("x@y")), {}, true},
  });
}

TEST(BareAutolinks, HostCheck) {
  using velto_readers::commonmark::autolink::valid_host;
  struct Case {
    std::string_view host;
    bool valid;
  };
  const Case cases[] = {
      {"a.b/path", true}, {"a", false},      {"a:80", false},   {"a.b_", false},
      {"a.b.c_", true},   {"a..b", false},   {"a.", false},     {"a.b.", true},
      {"a-b.c", true},    {"a-.b", false},   {"_.b", false},    {"\u00e9.\u0663", true},
      {"", false},        {".a.b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_host(c.host), c.valid) << c.host;
}

}  // namespace
