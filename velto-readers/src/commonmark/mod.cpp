#include "velto-readers/src/commonmark/mod.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/huge_mapping.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/block/block.hpp"
#include "velto-readers/src/commonmark/frontmatter.hpp"
#include "velto-readers/src/commonmark/ir_memory.hpp"
#include "velto-readers/src/commonmark/resolve.hpp"

namespace velto_readers::commonmark {

namespace {

// From this size on, the intermediate tree takes a region of its own: below
// it, the heap serves the tree faster than a range could be reserved.
constexpr std::size_t kOwnTreeMemory = std::size_t{256} << 10;

// The first tab, carriage return or byte of 0x80 or more at or after `p`,
// or the end.  A byte of `zero_bytes(v)` has its top bit set where `v`'s is
// zero; other top bits set are only ever above the first zero byte.  Tab
// (0x09) and CR (0x0D) differ only in 0x04, and no other byte becomes 0x09
// with that bit cleared, so one test finds both.
std::size_t next_tab_cr_or_non_ascii(std::string_view s, std::size_t p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kTops; };
  if constexpr (std::endian::native == std::endian::little) {
    auto hits = [&](std::size_t at) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + at, 8);
      return (x & kTops) | zero_bytes((x & (0xFB * kOnes)) ^ ('\t' * kOnes));
    };
    // Sixteen bytes a step: runs between tabs are tens of bytes long.
    for (; p + 16 <= s.size(); p += 16) {
      const std::uint64_t low = hits(p), high = hits(p + 8);
      if ((low | high) == 0) continue;
      return low != 0 ? p + static_cast<std::size_t>(std::countr_zero(low)) / 8
                      : p + 8 + static_cast<std::size_t>(std::countr_zero(high)) / 8;
    }
    for (; p + 8 <= s.size(); p += 8) {
      const std::uint64_t hit = hits(p);
      if (hit != 0) return p + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  for (; p < s.size(); ++p) {
    const auto b = static_cast<unsigned char>(s[p]);
    if (b >= 0x80 || b == '\t' || b == '\r') return p;
  }
  return p;
}

// Whether the document may hold runs of words (`Document::text_runs`): only
// where no pass after the inline parse looks at single words, so with the
// CommonMark core and the extensions that add elements of their own.
bool makes_text_runs(const velto_core::ReaderOptions& options) {
  if (!options.text_runs || options.greedy_paragraphs) return false;
  velto_core::Extensions rest = options.extensions;
  for (velto_core::Extension e : {velto_core::Extension::RawHtml, velto_core::Extension::Strikeout,
                                  velto_core::Extension::PipeTables, velto_core::Extension::Footnotes})
    rest.clear(e);
  return rest.is_empty();
}

}  // namespace

std::variant<std::string_view, std::string> normalize(std::string_view input) {
  if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  // Two single-byte searches: a set search tests the set at every byte.
  if (input.find('\r') == std::string_view::npos && input.find('\t') == std::string_view::npos)
    return input;
  // Written in place into room for the rest of the text and an eighth
  // more, made without filling it; only a text denser in tabs than that
  // takes another round, with at least twice the room (a tab writes at
  // most four bytes where it stood as one, so there are few).  Four bytes
  // of room are kept past a run, for the character after it.
  std::string out;
  std::size_t column = 0;
  std::size_t p = 0;
  while (p < input.size()) {
    const std::size_t left = input.size() - p;
    const std::size_t written = out.size();
    const std::size_t size = std::max(written + left + left / 8 + 8, 2 * written);
    out.resize_and_overwrite(size, [&](char* d, std::size_t room) {
      if (written == 0) velto_ast::huge_mapping::advise(d, room);
      char* o = d + written;
      char* const stop = d + room;
      // ASCII other than tab and CR is copied in runs, found eight bytes at
      // a time; the column after a run is counted from its last line feed.
      // The rest goes one character at a time.
      while (p < input.size()) {
        bool at_special = false;
#if defined(__SSE2__)
        // Sixteen bytes a step, stored whole and kept up to the first tab,
        // CR or non-ASCII byte among them (the bytes after it are written
        // over next); the column is counted from the step's last line feed
        // before that byte.  Twenty bytes of room: the store, and the four
        // kept past a run.
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i feed = _mm_set1_epi8('\n');
        while (input.size() - p >= 16 && static_cast<std::size_t>(stop - o) >= 20) {
          const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + p));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
          const auto special = static_cast<unsigned>(_mm_movemask_epi8(
              _mm_or_si128(x, _mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, cr)))));
          const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, feed)));
          const auto k = static_cast<unsigned>(special != 0 ? std::countr_zero(special) : 16);
          const unsigned before = feeds & ((1u << k) - 1);
          column = before != 0 ? k - static_cast<unsigned>(31 - std::countl_zero(before)) - 1
                               : column + k;
          p += k;
          o += k;
          if (k < 16) {
            at_special = true;
            break;
          }
        }
#endif
        const std::size_t at = at_special ? p : next_tab_cr_or_non_ascii(input, p);
        const std::size_t n = at - p;
        if (static_cast<std::size_t>(stop - o) < n + 4) break;
        if (n > 0) {
          const char* from = input.data() + p;
          // memrchr rather than a backward loop: a run is a line or more.
          const void* feed = memrchr(from, '\n', n);
          column = feed == nullptr
                       ? column + n
                       : n - static_cast<std::size_t>(static_cast<const char*>(feed) - from) - 1;
          std::memcpy(o, from, n);
          o += n;
          p = at;
        }
        if (p == input.size()) break;
        const auto b = static_cast<unsigned char>(input[p]);
        if (b == '\t') {
          const std::size_t spaces = 4 - column % 4;
          std::memcpy(o, "    ", 4);  // the bytes past `spaces` are written over next
          o += spaces;
          column += spaces;
          ++p;
        } else if (b == '\r') {
          *o++ = '\n';
          column = 0;
          p += (p + 1 < input.size() && input[p + 1] == '\n') ? 2 : 1;
        } else {
          // One column per character, whatever its byte length.
          const std::size_t len = velto_ast::unicode::decode(input, p).length;
          std::memcpy(o, input.data() + p, len);
          o += len;
          ++column;
          p += len;
        }
      }
      return static_cast<std::size_t>(o - d);
    });
  }
  return out;
}

velto_core::Result<velto_ast::ast::Document> CommonmarkReader::read(
    std::string_view input, const velto_core::ReaderOptions& options) const {
  auto normalized = normalize(input);
  std::string_view body = std::visit([](const auto& s) { return std::string_view(s); }, normalized);
  std::string_view given;
  if (std::holds_alternative<std::string>(normalized) && input.find('\t') != std::string_view::npos)
    given = input.starts_with("\xEF\xBB\xBF") ? input.substr(3) : input;
  auto front = frontmatter::extract(body, options, given);
  if (!front) return velto_core::fail(std::move(front.error()));
  if (front->body) body = *front->body;
  // A large document's intermediate tree comes from a region of its own,
  // given back as the resolve drops it (see ir_memory.hpp).  Declared
  // before the tree, the region ends after it.
  std::optional<ir_memory::Region> region;
  std::optional<ir_memory::Scope> scope;
  if (body.size() >= kOwnTreeMemory) {
    region.emplace(body.size());
    scope.emplace(*region);
  }
  IrDocument ir = block::parse(body, options.extensions, options.greedy_paragraphs);
  velto_ast::ast::Document doc;
  doc.meta = std::move(front->meta);
  doc.text_runs = makes_text_runs(options);
  velto_core::BlockSink* sink = options.block_sink;
  if (sink != nullptr && resolve::hands_blocks_over(options.extensions, options.greedy_paragraphs))
    sink->begin(doc, ir.blocks.size());
  else
    sink = nullptr;
  doc.blocks = resolve::resolve_document(std::move(ir.blocks), std::move(ir.links), ir.notes,
                                         ir.examples, options.extensions,
                                         options.greedy_paragraphs, body.size(), doc.text_runs,
                                         options.heading_runs, sink);
  return doc;
}

}  // namespace velto_readers::commonmark
