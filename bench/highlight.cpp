// Throughput of the highlighter on ordinary C-like source: a file of many
// short lines and a single very long line, each at two sizes so that the
// figures show whether the cost grows linearly.
#include <chrono>
#include <cstdio>
#include <string>

#include "velto-highlight/src/highlighter/highlighter.hpp"
#include "velto-highlight/tests/defs.hpp"

namespace {

// The `xml` delimiter is needed because the function pattern contains a parenthesis followed by a
// quote, which would end a plain raw string. Rule order matters, since the first match wins:
// keywords come before the function pattern, so `if (` is a keyword, and Float comes before Int,
// so 3.5e2 stays one token. The string and comment contexts end with the line; the block context
// lasts until its closing mark.
const char* kDefinition = R"xml(<language name="C-like">
<highlighting>
  <list name="keywords"><item>for</item><item>if</item><item>else</item><item>return</item>
    <item>while</item><item>struct</item><item>static</item><item>const</item></list>
  <list name="types"><item>int</item><item>double</item><item>char</item><item>void</item></list>
  <contexts>
    <context name="code" attribute="Normal">
      <DetectSpaces/>
      <keyword String="keywords" attribute="Keyword"/>
      <keyword String="types" attribute="Type"/>
      <Float attribute="Float"/>
      <Int attribute="Number"/>
      <HlCChar attribute="Char"/>
      <DetectChar char="&quot;" attribute="String" context="string"/>
      <Detect2Chars char="/" char1="/" attribute="Comment" context="comment"/>
      <Detect2Chars char="/" char1="*" attribute="Comment" context="block"/>
      <RegExpr String="[A-Za-z_]\w*(?=\s*\()" attribute="Function"/>
      <DetectIdentifier/>
      <AnyChar String="+-*/=&lt;&gt;!&amp;|;,.(){}[]" attribute="Operator"/>
    </context>
    <context name="string" attribute="String" lineEndContext="#pop">
      <HlCStringChar attribute="Special"/>
      <DetectChar char="&quot;" attribute="String" context="#pop"/>
    </context>
    <context name="comment" attribute="Comment" lineEndContext="#pop">
      <RegExpr String="\b(?:TODO|FIXME)\b" attribute="Alert"/>
    </context>
    <context name="block" attribute="Comment">
      <Detect2Chars char="*" char1="/" attribute="Comment" context="#pop"/>
    </context>
  </contexts>
  <itemDatas>
    <itemData name="Normal" defStyleNum="dsNormal"/>
    <itemData name="Keyword" defStyleNum="dsKeyword"/>
    <itemData name="Type" defStyleNum="dsDataType"/>
    <itemData name="Float" defStyleNum="dsFloat"/>
    <itemData name="Number" defStyleNum="dsDecVal"/>
    <itemData name="Char" defStyleNum="dsChar"/>
    <itemData name="String" defStyleNum="dsString"/>
    <itemData name="Special" defStyleNum="dsSpecialChar"/>
    <itemData name="Comment" defStyleNum="dsComment"/>
    <itemData name="Alert" defStyleNum="dsAlert"/>
    <itemData name="Function" defStyleNum="dsFunction"/>
    <itemData name="Operator" defStyleNum="dsOperator"/>
  </itemDatas>
</highlighting>
</language>)xml";

// Together these lines enter the string, comment and block contexts, and each is left again by the
// end of its line, so every line starts in the code context.
const char* kLines[] = {
    "static int sum(const int* values, int n) {",
    "  int total = 0; /* running total */",
    "  for (int i = 0; i < n; ++i) total += values[i] * 2;",
    "  if (total > 1000) printf(\"big: %d\\n\", total); // TODO: log",
    "  double ratio = total / 3.5e2; char c = 'x';",
    "  return total;",
    "}",
};

void measure(const char* label, const std::string& code) {
  using velto_highlight::highlighter::Highlighter;
  using velto_highlight::registry::Registry;
  using velto_highlight::registry::ShippedDefinition;
  // Built before the clock starts, and anew for each call, so no state carries over from one
  // measurement to the next.
  Highlighter h(Registry({ShippedDefinition{"C-like", "clike", {}, test_defs::pack(kDefinition), 0, false}}));
  auto start = std::chrono::steady_clock::now();
  auto lines = h.highlight("clike", code);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Tokens are counted after the time is taken, so this walk over the result does not lower the
  // rate.
  std::size_t tokens = 0;
  for (const auto& line : *lines) tokens += line.size();
  std::printf("%-28s %9.1f MB %9zu lines %10zu tokens %8.3f s %7.1f MB/s\n", label,
              code.size() / 1e6, lines->size(), tokens, seconds, code.size() / 1e6 / seconds);
}

std::string many_lines(std::size_t count) {
  std::string code;
  // The inner append returns `code`, so the newline goes onto the same string. The lines repeat in
  // order, and a count that is not a multiple of seven stops partway: 500,000 ends after the
  // fourth line.
  for (std::size_t i = 0; i < count; ++i) (code += kLines[i % std::size(kLines)]) += '\n';
  return code;
}

// Appends whole groups of statements until the size is reached, so the result can run over
// slightly: at 53 bytes a group, 500,000 becomes 500,002. No newline is added, which keeps it a
// single line.
std::string long_line(std::size_t bytes) {
  // Statements without comments or strings, so that the line stays in the
  // code context throughout.
  std::string code;
  while (code.size() < bytes) code += "total += values[i] * 2; ratio = total / 3.5e2; f(c); ";
  return code;
}

}  // namespace

// Sizes double within each pair. With linear cost the MB/s figure stays about level; with
// quadratic cost it would halve, as twice the input would take four times as long.
int main() {
  measure("500,000 lines", many_lines(500'000));
  measure("1,000,000 lines", many_lines(1'000'000));
  measure("one line of 0.5 MB", long_line(500'000));
  measure("one line of 1 MB", long_line(1'000'000));
}
