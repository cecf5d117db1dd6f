// Standalone pages of the HTML and slide-show writers, end to end from the
// interchange form, each checked by an outside parser: xmllint for the
// XHTML pages (well-formed XML), html5lib for the HTML5 pages and decks.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "velto/src/convert.hpp"

namespace velto {
namespace {

using velto_core::as_bytes;

// The status that std::system returns is 0 only when the shell ran the probe and the probe
// succeeded, so a missing tool and a failing one both count as absent. Callers send the probe's
// output to /dev/null to keep it out of the test log.
bool have(const char* probe) { return std::system(probe) == 0; }

// Runs `command` with the page's file name appended; its exit status and
// output.
std::pair<int, std::string> run_on(std::string command, std::string_view page) {
  // A file of its own: the test cases run in parallel processes.
  std::string path = ::testing::TempDir() + "velto_page_XXXXXX";
  // mkstemp overwrites the six X characters in place and creates the file, so from here on `path`
  // holds the real name. That is why it needs the writable buffer of a std::string.
  const int fd = mkstemp(path.data());
  if (fd < 0) return {-1, "mkstemp failed"};
  // The descriptor is not needed further: the page is written through a stream that opens the file
  // again by name.
  close(fd);
  // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
  // the file before the command reads it. Binary mode keeps the page's bytes as they are.
  std::ofstream(path, std::ios::binary) << page;
  // popen captures standard output alone, so the redirection brings the parser's error messages
  // into `output` as well.
  command += " '" + path + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::array<char, 4096> buffer;
  // Reading runs until fread returns 0. The pipe has to be drained before pclose, or a command
  // with much output could block on a full pipe.
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  // pclose waits for the command and gives its wait status, not the bare exit code, so callers
  // compare it with 0 and nothing else. The file may be removed only after this, since the command
  // reads it by name.
  const int status = pclose(pipe);
  std::remove(path.c_str());
  return {status, output};
}

// Sends "html4" to the XML parser and every other format name, "revealjs" included, to html5lib.
// GTEST_SKIP marks the running test as skipped but returns from this function alone, so the caller
// carries on with its next statement, and failures recorded earlier still count.
void expect_valid(std::string_view format, std::string_view page) {
  if (format == "html4") {
    if (!have("command -v xmllint >/dev/null 2>&1")) GTEST_SKIP() << "xmllint is not installed";
    // --noout leaves out the parsed tree, so the output holds messages only. --nonet forbids
    // network access, which matters because the XHTML doctype names a DTD by URL.
    auto [status, output] = run_on("xmllint --noout --nonet", page);
    EXPECT_EQ(status, 0) << output << page;
  } else {
    if (!have("python3 -c 'import html5lib' >/dev/null 2>&1"))
      GTEST_SKIP() << "html5lib is not installed";
    // strict=True makes html5lib raise at the first parse error, which ends python with a
    // traceback and a non-zero status. The page's path arrives as sys.argv[1], and decode() also
    // raises if the page is not valid UTF-8.
    auto [status, output] = run_on(
        "python3 -c 'import sys, html5lib; "
        "html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], \"rb\").read().decode())'",
        page);
    EXPECT_EQ(status, 0) << output << page;
  }
}

// Wraps the two fragments in a complete JSON document and converts it to `to`. `meta_json` is the
// inside of an object and `blocks_json` the inside of an array, so both come without outer
// brackets and either may be empty. Standalone output is forced on whatever the caller's options
// say. A failed conversion comes back as text starting with "error: ", so its message shows up in
// the failing check's log.
std::string page(std::string_view to, std::string_view meta_json, std::string_view blocks_json,
                 velto_core::WriterOptions options = {}) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{)" + std::string(meta_json) +
                     R"(},"blocks":[)" + std::string(blocks_json) + "]}";
  options.standalone = true;
  auto out = convert("json", to, as_bytes(json), {}, options);
  if (!out) return "error: " + out.error().message();
  return std::get<std::string>(*out);
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The inside of the "meta" object, without its braces, as page() expects.
constexpr std::string_view kTitleOnly = R"("title":{"t":"MetaInlines","c":[{"t":"Str","c":"T"}]})";

// The title reads T & "q", so it exercises the escaping of an ampersand and of quotes. Two authors
// and two keywords show how lists come out: a repeated element for authors, one joined string for
// keywords. The abstract is the one field made of blocks.
constexpr std::string_view kFullMeta =
    R"("title":{"t":"MetaInlines","c":[{"t":"Str","c":"T"},{"t":"Space"},{"t":"Str","c":"&"},)"
    R"({"t":"Space"},{"t":"Str","c":"\"q\""}]},)"
    R"("subtitle":{"t":"MetaInlines","c":[{"t":"Str","c":"S"}]},)"
    R"("author":{"t":"MetaList","c":[{"t":"MetaInlines","c":[{"t":"Str","c":"Ann"}]},)"
    R"({"t":"MetaInlines","c":[{"t":"Str","c":"Bo"}]}]},)"
    R"("date":{"t":"MetaInlines","c":[{"t":"Str","c":"2020-01-02"}]},)"
    R"("institute":{"t":"MetaInlines","c":[{"t":"Str","c":"Inst"}]},)"
    R"("keywords":{"t":"MetaList","c":[{"t":"MetaInlines","c":[{"t":"Str","c":"k1"}]},)"
    R"({"t":"MetaInlines","c":[{"t":"Str","c":"k2"}]}]},)"
    R"("lang":{"t":"MetaInlines","c":[{"t":"Str","c":"en"}]},)"
    R"("abstract":{"t":"MetaBlocks","c":[{"t":"Para","c":[{"t":"Str","c":"Short."}]}]})";

// The formula a<b and the code x = 1 < 2 both hold a character that markup must escape, so a
// writer that forgets it fails the outside parser. The header ids "one" and "two" are what the
// table of contents and the slide sections are checked against.
constexpr std::string_view kFullBody =
    R"({"t":"Header","c":[1,["one",[],[]],[{"t":"Str","c":"One"}]]},)"
    R"({"t":"Para","c":[{"t":"Math","c":[{"t":"InlineMath"},"a<b"]},{"t":"Space"},)"
    R"({"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"n"}]}]}]},)"
    R"({"t":"Header","c":[2,["two",[],[]],[{"t":"Str","c":"Two"}]]},)"
    R"({"t":"CodeBlock","c":[["",["numberLines","julia"],[]],"x = 1 < 2"]},)"
    R"({"t":"Para","c":[{"t":"Image","c":[["",[],[]],[],["i.png",""]]}]})";

// Turns on the table of contents, section numbers, math and highlighting together, so one page
// passes through many optional parts of the template at once.
velto_core::WriterOptions full_options(velto_core::MathMethod math) {
  velto_core::WriterOptions options;
  options.toc = true;
  options.number_sections = true;
  options.math = std::move(math);
  options.highlight.theme = velto_core::Theme{};
  options.highlight.highlighter = std::make_shared<velto_core::Highlighter>();
  // Variables go to the template as strings. The two include variables carry markup that the tests
  // expect to find unescaped, "header-includes" just before the closing head tag and
  // "include-after" just before the closing body tag.
  options.variables = {{"toc-title", "Contents"}, {"css", "s.css"},
                       {"header-includes", "<meta name=\"x\" content=\"y\" />"},
                       {"include-after", "<p>after</p>"}, {"fontsize", "12pt"},
                       {"title-prefix", "Site"}};
  return options;
}

// The two made-up hosts let a test tell that the script address comes from the option and not from
// a built-in default.
const velto_core::MathMethod kMathMethods[] = {
    velto_core::MathMethod::plain(), velto_core::MathMethod::mathjax("https://m.example/mj.js"),
    velto_core::MathMethod::katex("https://k.example/")};

// With a title and nothing else, the optional parts must vanish entirely: no author or date
// element and no script. The ends_with check also pins that nothing follows the body's last
// paragraph except the closing tags.
TEST(StandalonePages, TitleOnlyHtml5) {
  const std::string out = page("html5", kTitleOnly, R"({"t":"Para","c":[{"t":"Str","c":"x"}]})");
  EXPECT_TRUE(out.starts_with("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"))
      << out;
  EXPECT_TRUE(has(out, "<title>T</title>")) << out;
  EXPECT_TRUE(has(out, "<header id=\"title-block-header\">\n<h1 class=\"title\">T</h1>\n</header>"))
      << out;
  EXPECT_FALSE(has(out, "class=\"author\"")) << out;
  EXPECT_FALSE(has(out, "class=\"date\"")) << out;
  EXPECT_FALSE(has(out, "<script")) << out;
  EXPECT_TRUE(out.ends_with("<p>x</p>\n</body>\n</html>\n")) << out;
  expect_valid("html5", out);
}

TEST(StandalonePages, EveryMathMethodHtml5) {
  for (const auto& math : kMathMethods) {
    // Adds the method's kind, as a number, to any failure message inside the loop.
    SCOPED_TRACE(static_cast<int>(math.kind));
    const std::string out = page("html5", kFullMeta, kFullBody, full_options(math));
    EXPECT_TRUE(has(out, "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">"))
        << out;
    // The prefix is joined to the title by an en dash. Typographic quotes and escaped straight
    // quotes are both accepted, but the ampersand must be escaped either way.
    EXPECT_TRUE(has(out, "<title>Site – T &amp; “q”</title>") ||
                has(out, "<title>Site – T &amp; &quot;q&quot;</title>"))
        << out;
    EXPECT_TRUE(has(out, "<meta name=\"author\" content=\"Ann\" />\n"
                         "<meta name=\"author\" content=\"Bo\" />"))
        << out;
    EXPECT_TRUE(has(out, "<meta name=\"dcterms.date\" content=\"2020-01-02\" />")) << out;
    EXPECT_TRUE(has(out, "<meta name=\"keywords\" content=\"k1, k2\" />")) << out;
    EXPECT_TRUE(has(out, " font-size: 12pt; }")) << out;
    EXPECT_TRUE(has(out, "<link rel=\"stylesheet\" href=\"s.css\" />")) << out;
    EXPECT_TRUE(has(out, "<meta name=\"x\" content=\"y\" />\n</head>")) << out;
    EXPECT_TRUE(has(out, "<p class=\"author\">Ann</p>\n<p class=\"author\">Bo</p>")) << out;
    EXPECT_TRUE(has(out, "<div class=\"abstract-title\">Abstract</div>\n<p>Short.</p>")) << out;
    EXPECT_TRUE(has(out, "<nav id=\"TOC\" role=\"doc-toc\">\n<h2 id=\"toc-title\">Contents</h2>"))
        << out;
    EXPECT_TRUE(has(out, "href=\"#two\"")) << out;
    EXPECT_TRUE(has(out, "/* CSS for syntax highlighting */")) << out;
    EXPECT_TRUE(has(out, "<p>after</p>\n</body>")) << out;
    // Comparing two booleans checks both directions: the script is present for its own method and
    // absent for the other two. The KaTeX checks below work the same way.
    EXPECT_EQ(has(out, "src=\"https://m.example/mj.js\""),
              math.kind == velto_core::MathMethod::Kind::MathJax)
        << out;
    const bool katex = math.kind == velto_core::MathMethod::Kind::KaTeX;
    EXPECT_EQ(has(out, "<script defer=\"\" src=\"https://k.example/katex.min.js\"></script>"), katex);
    EXPECT_EQ(has(out, "if (mathElements[i].tagName == \"SPAN\") {"), katex);
    EXPECT_EQ(has(out, "displayMode: mathElements[i].classList.contains('display'),"), katex);
    EXPECT_EQ(has(out, "<link rel=\"stylesheet\" href=\"https://k.example/katex.min.css\" />"),
              katex);
    expect_valid("html5", out);
  }
}

// The KaTeX script compares with "<", which XML allows only inside CDATA.
TEST(StandalonePages, EveryMathMethodXhtmlIsWellFormed) {
  // Empty metadata and an empty body must still give the full doctype and root element.
  EXPECT_TRUE(page("html4", "", "").starts_with(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"));
  expect_valid("html4", page("html4", kTitleOnly, ""));
  for (const auto& math : kMathMethods) {
    SCOPED_TRACE(static_cast<int>(math.kind));
    const std::string out = page("html4", kFullMeta, kFullBody, full_options(math));
    EXPECT_TRUE(has(out, "<meta name=\"date\" content=\"2020-01-02\" />")) << out;
    EXPECT_TRUE(has(out, "<div id=\"header\">\n<h1 class=\"title\">")) << out;
    EXPECT_TRUE(has(out, "<h2 class=\"author\">Ann</h2>")) << out;
    EXPECT_TRUE(has(out, "<div id=\"TOC\">\n")) << out;
    EXPECT_TRUE(has(out, "<link rel=\"stylesheet\" href=\"s.css\" type=\"text/css\" />")) << out;
    EXPECT_TRUE(has(out, "/* CSS for syntax highlighting */")) << out;
    // JavaScript takes the leading // as a comment and skips the marker, while an XML parser still
    // sees a CDATA section and leaves the "<" inside it alone.
    if (math.kind == velto_core::MathMethod::Kind::KaTeX)
      EXPECT_TRUE(has(out, "<script>//<![CDATA[\ndocument.addEventListener(")) << out;
    expect_valid("html4", out);
  }
}

// Builds two decks from the same body: one with default options, which must use the black theme,
// and one with every extra switched on, which must replace the theme and ignore the extras that a
// deck has no place for.
TEST(StandalonePages, RevealjsDecks) {
  const std::string plain = page("revealjs", kTitleOnly, kFullBody);
  EXPECT_TRUE(has(plain, "/reveal.js@^5/dist/theme/black.css\" id=\"theme\" />")) << plain;
  // The title slide comes first as a section of its own, and the level-one header then opens the
  // next section, taking over the header's id.
  EXPECT_TRUE(has(plain, "<section id=\"title-slide\">\n<h1 class=\"title\">T</h1>\n</section>\n"
                         "<section id=\"one\" class=\"slide level1\">\n<h1>One</h1>\n"))
      << plain;
  EXPECT_TRUE(has(plain, "</section>\n</div>\n</div>\n<script src=")) << plain;
  expect_valid("revealjs", plain);

  // The KaTeX address is left empty, yet the word must not appear anywhere in the deck. The
  // formula is expected between \( and \) instead, with its "<" escaped.
  auto options = full_options(velto_core::MathMethod::katex(""));
  options.variables.emplace_back("theme", "white");
  const std::string full = page("revealjs", kFullMeta, kFullBody, options);
  EXPECT_TRUE(has(full, "/reveal.js@^5/dist/theme/white.css\" id=\"theme\" />")) << full;
  EXPECT_FALSE(has(full, "black.css")) << full;
  EXPECT_TRUE(has(full, "<html lang=\"en\">")) << full;
  EXPECT_TRUE(has(full, "<p class=\"institute\">Inst</p>")) << full;
  // No table of contents, numbering or math script in a deck.
  EXPECT_FALSE(has(full, "TOC")) << full;
  EXPECT_FALSE(has(full, "katex")) << full;
  EXPECT_FALSE(has(full, "header-section-number")) << full;
  EXPECT_TRUE(has(full, "\\(a&lt;b\\)")) << full;
  // reveal.js loads images lazily from data-src, so the deck must not use a plain src here.
  EXPECT_TRUE(has(full, "<img data-src=\"i.png\" />")) << full;
  expect_valid("revealjs", full);
}

}  // namespace
}  // namespace velto
