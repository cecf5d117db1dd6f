// Times bare-URI autolinking and native-span pairing on texts full of
// candidates at 1x, 10x and 100x size; linear work grows by about 10 a step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/mod.hpp"

namespace {

using velto_core::Extension;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Input {
  const char* name;
  bool greedy;
  std::string (*make)(std::size_t n);
};

const Input kInputs[] = {
    {"urls with spaces", false, [](std::size_t n) { return repeat("http://a.b/c. ", n); }},
    {"hostless schemes, no space", false, [](std::size_t n) { return repeat("http://x/", n); }},
    {"urls, no space", false, [](std::size_t n) { return repeat("(http://a.b/", n); }},
    {"www. without host", false, [](std::size_t n) { return repeat("www._", n); }},
    {"one url, long tail", false, [](std::size_t n) { return "http://a.b/" + repeat("&a;!", n); }},
    {"e-mail addresses", false, [](std::size_t n) { return repeat("a.b@c.d ", n); }},
    {"e-mail, no dot", false, [](std::size_t n) { return repeat("a@b", n); }},
    {"paired spans", true, [](std::size_t n) { return repeat("<span id=x>a</span> ", n); }},
    {"unclosed spans", true, [](std::size_t n) { return repeat("<span class='c'>a ", n); }},
    {"stray closers", true, [](std::size_t n) { return repeat("a</span>", n); }},
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  velto_core::ReaderOptions options;
  for (Extension e : {Extension::AutolinkBareUris, Extension::NativeSpans, Extension::RawHtml}) {
    options.extensions.set(e);
  }
  velto_readers::commonmark::CommonmarkReader reader;
  std::printf("%-28s %10s %10s %10s\n", "input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const Input& in : kInputs) {
    options.greedy_paragraphs = in.greedy;
    std::printf("%-28s", in.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      std::string text = in.make(scale);
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, options);
      auto t1 = std::chrono::steady_clock::now();
      if (!doc) return 1;
      std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("\n");
  }
}
