// Times the inline parser on hostile inputs at 1x, 10x and 100x size, so
// that super-linear growth shows as a ratio well above 10 between steps.
#include <cstdlib>
#include <string>

#include "bench/markdown/scaling.hpp"
#include "velto/src/format_spec.hpp"

namespace {

using markdown_bench::Input;
using markdown_bench::repeat;
using velto_core::Extension;

std::string backtick_runs(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(1 + i % 50, '`') + "a";
  return out;
}

// "\end{n0}\begin{n0} \end{n1}\begin{n1} ...": a distinct environment name
// each time, its only end marker before it.
std::string distinct_environments(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = "n" + std::to_string(i);
    out += "\\end{" + name + "}\\begin{" + name + "} ";
  }
  return out;
}

// One environment whose long name opens with begin markers, followed by many
// of them: every backslash of the scan starts a partial match of the name.
std::string long_environment_name(std::size_t n) {
  std::string name = repeat("\\begin{", n) + repeat("}", n);
  return "p \\begin{" + name + "}" + repeat("\\begin{", n) + "\\end{" + name + "}";
}

const Input kInputs[] = {
    {"[", [](std::size_t n) { return repeat("[", n); }},
    {"*a ", [](std::size_t n) { return repeat("*a ", n); }},
    {"alternating *_", [](std::size_t n) { return repeat("*_", n); }},
    {"backtick runs 1..50", backtick_runs},
    {"<a", [](std::size_t n) { return repeat("<a", n); }},
    {"<a x='", [](std::size_t n) { return repeat("<a x='", n); }},
    {"unclosed <!--", [](std::size_t n) { return repeat("<!--", n); }},
    {"unclosed <?", [](std::size_t n) { return repeat("<?", n); }},
    {"unclosed <![CDATA[", [](std::size_t n) { return repeat("<![CDATA[", n); }},
    {"unclosed ^[", [](std::size_t n) { return repeat("^[", n); }},
    {"nested links in images", [](std::size_t n) { return repeat("![", n) + "a" + repeat("](u)", n); }},
    {"nested notes", [](std::size_t n) { return repeat("^[", n) + "a" + repeat("]", n); }},
    {"nested emphasis", [](std::size_t n) { return repeat("*a ", n) + "x" + repeat(" b*", n); }},
    {"nested mark", [](std::size_t n) { return repeat("==a ", n) + "x" + repeat(" b==", n); }},
    {"nested spans", [](std::size_t n) { return repeat("[", n) + "a" + repeat("]{.c}", n); }},
    {"[a] with definitions", [](std::size_t n) { return repeat("[a] ", n) + "\n\n[b]: /u\n"; }},
    {"unclosed \\begin{x}", [](std::size_t n) { return "p " + repeat("\\begin{x} ", n); }},
    {"\\begin{x}, one \\end{x}", [](std::size_t n) { return "p " + repeat("\\begin{x} ", n) + "\\end{x}"; }},
    {"distinct environments", distinct_environments},
    {"nested end-marker names",
     [](std::size_t n) { return repeat("\\end{", n) + repeat("}", n) + " \\begin{x}"; }},
    {"long environment name", long_environment_name},
    {"\\emph{, one }", [](std::size_t n) { return repeat("\\emph{ ", n) + "}"; }},
    {"\\cite[, one ]", [](std::size_t n) { return repeat("\\cite[ ", n) + "]"; }},
    {"unclosed \\(", [](std::size_t n) { return repeat("\\(a ", n); }},
    {"unclosed \\\\[", [](std::size_t n) { return repeat("\\\\[a ", n); }},
    {"one word of a^", [](std::size_t n) { return repeat("a^", n); }},
    {"one word of ~a", [](std::size_t n) { return repeat("~a", n); }},
};

// Link targets, attribute blocks and dollar math that never close, read in
// a dialect's own mode and extensions: each unit's scan once ran to the end
// of the paragraph from every opener.
const Input kLookaheadInputs[] = {
    {"[a](b", [](std::size_t n) { return repeat("[a](b", n); }},
    {"[ (](", [](std::size_t n) { return repeat("[ (](", n); }},
    {"[a]{", [](std::size_t n) { return repeat("[a]{", n); }},
    {"[a](b (c", [](std::size_t n) { return repeat("[a](b (c", n); }},
    {"[a](<b>(c", [](std::size_t n) { return repeat("[a](<b>(c", n); }},
    {"[a]( (c", [](std::size_t n) { return repeat("[a]( (c", n); }},
    {"[a](\\(", [](std::size_t n) { return repeat("[a](\\(", n); }},
    {"![a](b", [](std::size_t n) { return repeat("![a](b", n); }},
    {"[a]{#", [](std::size_t n) { return repeat("[a]{#", n); }},
    {"[a]{k=\"", [](std::size_t n) { return repeat("[a]{k=\"", n); }},
    {"[a](b){k='", [](std::size_t n) { return repeat("[a](b){k='", n); }},
    {"`a`{", [](std::size_t n) { return repeat("`a`{", n); }},
    {"\\$", [](std::size_t n) { return repeat("\\$", n); }},
    {"nested [ a ]", [](std::size_t n) { return repeat("[", n) + "a" + repeat("]", n); }},
};

// The last one keeps "\$" a backslash and a dollar that opens math.
constexpr const char* kDialects[] = {"commonmark", "gfm", "markdown", "markdown_strict+tex_math_dollars"};

}  // namespace

int main(int argc, char** argv) {
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  velto_core::ReaderOptions options;
  for (Extension e : {Extension::InlineNotes, Extension::Mark, Extension::BracketedSpans, Extension::Smart,
                      Extension::Superscript, Extension::Strikeout, Extension::Subscript,
                      Extension::ShortSubsuperscripts, Extension::RawTex, Extension::TexMathSingleBackslash,
                      Extension::TexMathDoubleBackslash}) {
    options.extensions.set(e);
  }
  if (int rc = markdown_bench::run_scaling(kInputs, options, base)) return rc;
  // The second argument is their 1x count: 25,000 units are 50,000 to
  // 250,000 bytes, so that 100x is 5 MB or more.
  std::size_t units = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 25000;
  for (const char* dialect : kDialects) {
    auto spec = velto::format_spec::parse_reader_format_spec(dialect);
    if (!spec) return 1;
    velto_core::ReaderOptions dialect_options;
    dialect_options.extensions = spec->extensions;
    dialect_options.greedy_paragraphs = spec->name.starts_with("markdown");
    std::printf("\n%s\n", dialect);
    if (int rc = markdown_bench::run_scaling(kLookaheadInputs, dialect_options, units)) return rc;
  }
  return 0;
}
