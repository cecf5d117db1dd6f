#include "velto-readers/src/org/org.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velto-core/src/budget.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/org/blocks.hpp"
#include "velto-readers/src/org/drawers.hpp"
#include "velto-readers/src/org/greater.hpp"
#include "velto-readers/src/org/lines.hpp"
#include "velto-readers/src/org/macros.hpp"

namespace velto_readers::org {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;

namespace {

std::string normalise_line_ends(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '\r') {
      text += input[i];
    } else if (i + 1 >= input.size() || input[i + 1] != '\n') {
      text += '\n';
    }
  }
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  // Sized once: a long text's list is otherwise moved at every doubling.
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// The name, in ASCII lower case, of a "#+begin_NAME" line whose content is
// verbatim, or none.
std::optional<std::string> verbatim_block_open(std::string_view line) {
  auto name = greater::greater_block_open(line);
  if (!name) return std::nullopt;
  std::string lower(*name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower != "src" && lower != "example" && lower != "export" && lower != "comment")
    return std::nullopt;
  return lower;
}

// For each line that opens a verbatim block with a closing line below it,
// the index of that closing line.  Definition lines inside such a block are
// its text, not footnotes; inside drawers they are definitions, as in Org.
std::vector<std::size_t> shielded_spans(const std::vector<std::string_view>& lines) {
  const std::size_t none = lines.size();
  std::vector<std::size_t> close(lines.size(), none);
  std::map<std::string, std::size_t, std::less<>> next_block_end;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (auto name = verbatim_block_open(lines[i])) {
      auto found = next_block_end.find(*name);
      if (found != next_block_end.end()) close[i] = found->second;
    }
    if (auto name = greater::greater_block_end(lines[i])) next_block_end[*name] = i;
  }
  return close;
}

// For each line that opens a drawer with a closing line below it, the index
// of that closing line: a definition inside the drawer ends there.
std::vector<std::size_t> drawer_spans(const std::vector<std::string_view>& lines) {
  const std::size_t none = lines.size();
  std::vector<std::size_t> close(lines.size(), none);
  std::size_t next_drawer_end = none;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (drawers::drawer_open(lines[i]) && next_drawer_end != none) close[i] = next_drawer_end;
    if (lines::is_drawer_end(lines[i])) next_drawer_end = i;
  }
  return close;
}

struct Definition {
  std::string_view label;
  std::string text;
};

bool stops_footnote(const std::vector<std::string_view>& lines, std::size_t i) {
  std::string_view line = lines[i];
  if (footnote_definition(line)) return true;
  std::size_t stars = line.find_first_not_of('*');
  if (stars != 0 && stars != std::string_view::npos && line[stars] == ' ') return true;
  if (!lines::is_blank(line)) return false;
  return i + 1 == lines.size() || lines::is_blank(lines[i + 1]);
}

// base + factor x input bytes, saturating.
std::uint64_t allowance(std::size_t input_size, std::uint64_t factor, std::uint64_t base) {
  std::uint64_t n = input_size;
  if (n > (UINT64_MAX - base) / factor) return UINT64_MAX;
  return factor * n + base;
}

}  // namespace

std::optional<FootnoteLine> footnote_definition(std::string_view line) {
  if (!line.starts_with("[fn:")) return std::nullopt;
  std::size_t close = line.find(']', 4);
  if (close == std::string_view::npos || close == 4) return std::nullopt;
  std::string_view label = line.substr(4, close - 4);
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return std::nullopt;
  }
  return FootnoteLine{label, lines::trim_start(line.substr(close + 1))};
}

velto_core::Result<ast::Document> OrgReader::read(std::string_view input,
                                                  const velto_core::ReaderOptions& options) const {
  std::string normalised;
  if (input.find('\r') != std::string_view::npos) {
    normalised = normalise_line_ends(input);
    input = normalised;
  }
  std::vector<std::string_view> all = split_lines(input);
  std::vector<std::size_t> shield = shielded_spans(all);

  // Macros are expanded in the text before it is read, as Org does.
  std::string expanded;
  {
    std::vector<bool> verbatim(all.size(), false);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (shield[i] == all.size()) continue;
      for (std::size_t k = i; k <= shield[i]; ++k) verbatim[k] = true;
      i = shield[i];
    }
    bool failed = false;
    auto text = macros::expand(all, verbatim, allowance(input.size(), 16, budget::kBaseLimit), failed);
    if (failed) {
      return velto_core::fail(
          velto_core::Error::limit_exceeded("Org macro expansions past 16 bytes per input byte plus the base limit"));
    }
    if (text) {
      expanded = std::move(*text);
      input = expanded;
      all = split_lines(input);
      shield = shielded_spans(all);
    }
  }

  std::vector<std::string_view> body;
  body.reserve(all.size());
  std::vector<Definition> definitions;
  std::vector<std::size_t> drawer = drawer_spans(all);
  std::size_t drawer_end = all.size();
  for (std::size_t i = 0; i < all.size();) {
    if (shield[i] != all.size()) {
      for (std::size_t k = i; k <= shield[i]; ++k) body.push_back(all[k]);
      i = shield[i] + 1;
      continue;
    }
    if (i == drawer_end) drawer_end = all.size();
    if (drawer[i] != all.size() && drawer_end == all.size()) drawer_end = drawer[i];
    auto def = footnote_definition(all[i]);
    if (!def) {
      body.push_back(all[i++]);
      continue;
    }
    // The first line's text keeps its column, so that what follows lines up
    // with it as in the file (a list under the label goes on).
    Definition d{def->label, std::string(all[i].size() - def->text.size(), ' ')};
    d.text += def->text;
    for (++i; i < all.size() && i != drawer_end && !stops_footnote(all, i); ++i) {
      d.text += '\n';
      d.text += all[i];
    }
    definitions.push_back(std::move(d));
  }

  const velto_core::Extensions& extensions = options.extensions;
  NoteCopies copies{allowance(input.size(), 64, 16 * budget::kBaseLimit)};
  tables::PadCells pad{allowance(input.size(), 16, 1'048'576)};
  FootnoteMap notes;
  {
    const FootnoteMap none;
    for (const Definition& d : definitions) {
      std::vector<std::string_view> lines = split_lines(d.text);
      heading_ids::IdRegistry ids;
      ids.reserve_native("section");
      ast::Meta scratch;
      blocks::BlockContext ctx{InlineContext{extensions, none, copies}, ids, scratch, pad};
      Footnote note;
      note.blocks = blocks::parse_footnote_blocks(lines, ctx);
      note.weight = budget::weight_of_blocks(note.blocks);
      notes.insert_or_assign(std::string(d.label), std::move(note));
    }
  }

  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  heading_ids::IdRegistry ids;
  ids.reserve_native("section");
  blocks::BlockContext ctx{InlineContext{extensions, notes, copies}, ids, doc.meta, pad};
  doc.blocks = blocks::parse_blocks(body, ctx);
  // Past a bound the document is not read short: the read fails, naming it.
  if (copies.passed) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "Org footnote copies past 64 bytes per input byte plus 16 MiB"));
  }
  if (pad.passed) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "Org table rows padded past 1,048,576 cells plus 16 per input byte"));
  }
  return doc;
}

}  // namespace velto_readers::org
