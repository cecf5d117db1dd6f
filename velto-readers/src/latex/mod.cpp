#include "velto-readers/src/latex/mod.hpp"

#include <algorithm>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/latex/parser.hpp"

namespace velto_readers::latex {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The reader's recursion is bounded by its nesting limit; this much stack
// holds it with room to spare, sanitizer builds included.
constexpr std::size_t kReaderStack = std::size_t{64} << 20;

constexpr std::uint64_t kMinExpansions = 100'000;
// Below the project's ceiling of 16 MiB: every expanded character is read
// again as input, and a megabyte is far more than real documents expand to.
constexpr std::uint64_t kBasePerRead = std::uint64_t{1} << 20;
constexpr std::uint64_t kPerInputByte = 64;
constexpr std::uint64_t kBaseCells = 1'048'576;
constexpr std::uint64_t kCellsPerInputByte = 16;

// Environments whose bodies are shown as written: a document marker inside
// one is an example, not the document's start or end.
constexpr std::string_view kVerbatimEnvs[] = {"verbatim", "verbatim*", "Verbatim", "Verbatim*",
                                              "lstlisting", "minted", "comment"};

bool is_verbatim_env(std::string_view name) {
  return std::ranges::find(kVerbatimEnvs, name) != std::end(kVerbatimEnvs);
}

// Where `marker` (a "\begin{...}" or "\end{...}" of the document) first
// stands as a command at or after `from`: comments, control symbols such as
// "\%", the argument of \verb and the bodies of verbatim-like environments
// are stepped over.  One pass: every character is looked at a bounded
// number of times.
std::size_t find_marker(std::string_view text, std::size_t from, std::string_view marker) {
  std::size_t i = from;
  while (i < text.size()) {
    i = text.find_first_of("%\\", i);
    if (i == std::string_view::npos) return std::string_view::npos;
    if (text[i] == '%') {
      i = text.find('\n', i);
      continue;
    }
    if (text.compare(i, marker.size(), marker) == 0) return i;
    std::size_t j = i + 1;
    while (j < text.size() && is_ascii_letter(text[j])) ++j;
    if (j == i + 1) {
      i += 2;  // a control symbol: "\%" starts no comment
      continue;
    }
    std::string_view word = text.substr(i + 1, j - i - 1);
    if (word == "verb") {
      std::size_t d = j < text.size() && text[j] == '*' ? j + 1 : j;
      if (d >= text.size() || text[d] == '\n') {
        i = d;
        continue;
      }
      // The argument ends at the delimiter's return, on the same line.
      std::size_t close = text.find_first_of(std::string{text[d], '\n'}, d + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (word == "begin" && j < text.size() && text[j] == '{') {
      // Only a short name can be one of the verbatim-like environments.
      std::size_t close = text.substr(0, std::min(text.size(), j + 16)).find('}', j + 1);
      if (close != std::string_view::npos && is_verbatim_env(text.substr(j + 1, close - j - 1))) {
        std::string end = "\\end{" + std::string(text.substr(j + 1, close - j - 1)) + "}";
        std::size_t e = text.find(end, close + 1);
        i = e == std::string_view::npos ? text.size() : e + end.size();
        continue;
      }
    }
    i = j;
  }
  return std::string_view::npos;
}

}  // namespace

bool has_command(std::string_view text, std::string_view name) {
  std::string needle = "\\" + std::string(name);
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    std::size_t after = at + needle.size();
    if (after >= text.size() || !is_ascii_letter(text[after])) return true;
  }
  return false;
}

velto_core::Result<velto_core::Document> LatexReader::read(
    std::string_view input, const velto_core::ReaderOptions& options) const {
  std::string_view preamble;
  std::string_view body = input;
  bool has_preamble = false;
  if (std::size_t b = find_marker(input, 0, "\\begin{document}"); b != std::string_view::npos) {
    has_preamble = true;
    preamble = input.substr(0, b);
    body = input.substr(b + 16);
    if (std::size_t e = find_marker(body, 0, "\\end{document}"); e != std::string_view::npos) {
      body = body.substr(0, e);
    }
  }
  Limits limits;
  limits.expansions_left = std::max<std::uint64_t>(kMinExpansions, input.size());
  limits.chars_left = kPerInputByte * input.size() + kBasePerRead;
  limits.cells_left = kBaseCells + kCellsPerInputByte * input.size();

  auto run = [&] {
    Parser p(&limits, options.extensions);
    p.level_offset = has_command(body, "part") ? -1 : has_command(body, "chapter") ? 0 : 1;
    if (has_preamble) {
      p.set_source(preamble);
      (void)p.parse_blocks(BlockEnd{});
    }
    p.set_source(body);
    velto_core::Document doc;
    doc.blocks = p.parse_blocks(BlockEnd{BlockEnd::Kind::Env, U"document"});
    for (auto& [k, v] : p.meta) doc.meta.insert_or_assign(k, std::move(v));
    return doc;
  };
  velto_core::Document doc = velto_core::stack::maybe_grow(kReaderStack, kReaderStack, run);
  if (limits.exceeded) {
    return velto_core::fail(velto_core::Error::limit_exceeded(limits.passed));
  }
  return doc;
}

}  // namespace velto_readers::latex
