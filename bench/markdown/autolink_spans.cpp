// Times bare-URI autolinking and native-span pairing on texts full of
// candidates at 1x, 10x and 100x size; linear work grows by about 10 a step.
#include <cstdlib>
#include <string>

#include "bench/markdown/scaling.hpp"

namespace {

using velto_core::Extension;

using markdown_bench::Input;
using markdown_bench::repeat;

const Input kInputs[] = {
    {"urls with spaces", [](std::size_t n) { return repeat("http://a.b/c. ", n); }, false},
    {"hostless schemes, no space", [](std::size_t n) { return repeat("http://x/", n); }, false},
    {"urls, no space", [](std::size_t n) { return repeat("(http://a.b/", n); }, false},
    {"www. without host", [](std::size_t n) { return repeat("www._", n); }, false},
    {"one url, long tail", [](std::size_t n) { return "http://a.b/" + repeat("&a;!", n); }, false},
    {"e-mail addresses", [](std::size_t n) { return repeat("a.b@c.d ", n); }, false},
    {"e-mail, no dot", [](std::size_t n) { return repeat("a@b", n); }, false},
    {"paired spans", [](std::size_t n) { return repeat("<span id=x>a</span> ", n); }, true},
    {"unclosed spans", [](std::size_t n) { return repeat("<span class='c'>a ", n); }, true},
    {"stray closers", [](std::size_t n) { return repeat("a</span>", n); }, true},
};

}  // namespace

int main(int argc, char** argv) {
  // The count at 1x: the default 2000 grows to 20,000 and 200,000 units at the larger steps.
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  velto_core::ReaderOptions options;
  // All rows share these options, so the address texts are also read with spans on, and the span
  // texts with bare addresses on.
  for (Extension e : {Extension::AutolinkBareUris, Extension::NativeSpans, Extension::RawHtml}) {
    options.extensions.set(e);
  }
  return markdown_bench::run_scaling(kInputs, options, base);
}
