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

// Both expansion bounds grow with the input, so a few bytes of macros that
// call themselves stop after a little work instead of running for long.
// Real documents stay far below them: a few expansions and well under one
// expanded character per ten input bytes, nested definitions included.
constexpr std::uint64_t kBaseExpansions = 256;
constexpr std::uint64_t kExpansionsPerInputByte = 8;
// Every expanded character is read again as input; the fixed part only
// leaves room for a short document whose macros expand to a few pages.
constexpr std::uint64_t kBasePerRead = std::uint64_t{16} << 10;
constexpr std::uint64_t kPerInputByte = 64;
constexpr std::uint64_t kBaseCells = 1'048'576;
constexpr std::uint64_t kCellsPerInputByte = 16;

// Environments whose bodies are shown as written: a document marker inside
// one is an example, not the document's start or end.
constexpr std::string_view kVerbatimEnvs[] = {"verbatim", "verbatim*", "Verbatim", "Verbatim*",
                                              "lstlisting", "minted", "comment"};

// Commands that define an environment with a verbatim body, named by their
// first argument.
constexpr std::string_view kVerbatimDefiners[] = {"lstnewenvironment", "DefineVerbatimEnvironment",
                                                  "newtcblisting", "NewTCBListing"};

bool is_verbatim_env(std::string_view name, const VerbatimSyntax& syntax) {
  return std::ranges::find(kVerbatimEnvs, name) != std::end(kVerbatimEnvs) ||
         syntax.environments.contains(name);
}

// The braced name at `at` (spaces and a star skipped): "{lstcode}" gives
// lstcode; `at` moves past it.
std::optional<std::string_view> braced_name(std::string_view text, std::size_t& at) {
  std::size_t i = at;
  while (i < text.size() && (text[i] == ' ' || text[i] == '*')) ++i;
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  // Names are short: the search looks no further, so a run of unclosed
  // braces costs what it holds.
  std::size_t close = text.substr(0, std::min(text.size(), i + 66)).find('}', i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  at = close + 1;
  return text.substr(i + 1, close - i - 1);
}

// The character of "\MakeShortVerb{\|}" or "\MakeShortVerb\|" at `at`.
std::optional<char> short_verb_char(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size() && (text[i] == ' ' || text[i] == '*')) ++i;
  bool braced = i < text.size() && text[i] == '{';
  if (braced) ++i;
  if (i + 1 >= text.size() || text[i] != '\\') return std::nullopt;
  char c = text[i + 1];
  if (is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80 || c == '\n' || c == '\\' ||
      c == '{' || c == '}' || c == '%') {
    return std::nullopt;
  }
  if (braced && (i + 2 >= text.size() || text[i + 2] != '}')) return std::nullopt;
  return c;
}

// Where `marker` (a "\begin{...}" or "\end{...}" of the document) first
// stands as a command at or after `from`, outside every other environment:
// comments, control symbols such as "\%", the argument of \verb (and of a
// short verb character) and the bodies of verbatim-like environments are
// stepped over.  The verbatim environments and short verb characters that
// the text defines on the way are added to `syntax`.  One pass: every
// character is looked at a bounded number of times.
std::size_t find_marker(std::string_view text, std::size_t from, std::string_view marker,
                        VerbatimSyntax& syntax) {
  std::size_t i = from;
  std::size_t depth = 0;
  std::string stops = "%\\" + syntax.short_verbs;
  while (i < text.size()) {
    i = text.find_first_of(stops, i);
    if (i == std::string_view::npos) return std::string_view::npos;
    if (text[i] == '%') {
      i = text.find('\n', i);
      continue;
    }
    if (text[i] != '\\') {
      // A short verb: its text runs to the same character on the line.
      std::size_t close = text.find_first_of(std::string{text[i], '\n'}, i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (depth == 0 && text.compare(i, marker.size(), marker) == 0) return i;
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
    if (word == "MakeShortVerb" || word == "DeleteShortVerb") {
      if (auto c = short_verb_char(text, j)) {
        std::size_t at = syntax.short_verbs.find(*c);
        if (word == "MakeShortVerb" && at == std::string::npos) syntax.short_verbs.push_back(*c);
        if (word == "DeleteShortVerb" && at != std::string::npos) syntax.short_verbs.erase(at, 1);
        stops = "%\\" + syntax.short_verbs;
        // Past the argument, so that its character opens no verbatim text.
        j = text.find(*c, j) + 1;
        if (j < text.size() && text[j] == '}') ++j;
      }
      i = j;
      continue;
    }
    if (std::ranges::find(kVerbatimDefiners, word) != std::end(kVerbatimDefiners)) {
      std::size_t at = j;
      if (auto name = braced_name(text, at)) {
        if (!is_verbatim_env(*name, syntax)) syntax.environments.emplace(*name);
        j = at;
      }
      i = j;
      continue;
    }
    if ((word == "begin" || word == "end") && j < text.size() && text[j] == '{') {
      std::size_t at = j;
      auto name = braced_name(text, at);
      if (!name) {
        i = j;
        continue;
      }
      if (word == "end") {
        if (depth > 0) --depth;
        i = at;
        continue;
      }
      if (is_verbatim_env(*name, syntax)) {
        std::string end = "\\end{" + std::string(*name) + "}";
        std::size_t e = text.find(end, at);
        i = e == std::string_view::npos ? text.size() : e + end.size();
        continue;
      }
      ++depth;
      i = at;
      continue;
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
  VerbatimSyntax syntax;
  if (std::size_t b = find_marker(input, 0, "\\begin{document}", syntax); b != std::string_view::npos) {
    has_preamble = true;
    preamble = input.substr(0, b);
    body = input.substr(b + 16);
    if (std::size_t e = find_marker(body, 0, "\\end{document}", syntax); e != std::string_view::npos) {
      body = body.substr(0, e);
    }
  }
  Limits limits;
  limits.expansions_left = kBaseExpansions + kExpansionsPerInputByte * input.size();
  limits.chars_left = kPerInputByte * input.size() + kBasePerRead;
  limits.cells_left = kBaseCells + kCellsPerInputByte * input.size();

  auto run = [&] {
    Parser p(&limits, options.extensions);
    // Short verb characters take effect where the reader meets their
    // definition; verbatim environments are known from the start.
    p.verbatim.environments = std::move(syntax.environments);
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
