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
  if (std::size_t b = input.find("\\begin{document}"); b != std::string_view::npos) {
    has_preamble = true;
    preamble = input.substr(0, b);
    body = input.substr(b + 16);
    if (std::size_t e = body.find("\\end{document}"); e != std::string_view::npos) {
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
