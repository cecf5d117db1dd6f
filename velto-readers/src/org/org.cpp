#include "velto-readers/src/org/org.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velto-core/src/budget.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/org/blocks.hpp"
#include "velto-readers/src/org/drawers.hpp"
#include "velto-readers/src/org/lines.hpp"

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
  std::vector<std::string_view> lines;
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

// The name of a "#+begin_NAME" line whose content is verbatim, or none.
std::optional<std::string> verbatim_block_open(std::string_view line) {
  std::string_view t = lines::trim(line);
  if (!lines::istarts_with(t, "#+begin_")) return std::nullopt;
  std::string_view name = t.substr(8);
  std::size_t stop = name.find_first_of(" \t");
  if (stop != std::string_view::npos) name = name.substr(0, stop);
  std::string lower;
  for (char c : name) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower != "src" && lower != "example" && lower != "export" && lower != "comment")
    return std::nullopt;
  return lower;
}

std::optional<std::string> block_close(std::string_view line) {
  std::string_view t = lines::trim(line);
  if (!lines::istarts_with(t, "#+end_")) return std::nullopt;
  std::string lower;
  for (char c : t.substr(6)) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

// For each line that opens a verbatim block or a drawer with a closing line
// below it, the index of that closing line.  Definition lines inside them
// are their content, not footnotes.
std::vector<std::size_t> shielded_spans(const std::vector<std::string_view>& lines) {
  const std::size_t none = lines.size();
  std::vector<std::size_t> close(lines.size(), none);
  std::map<std::string, std::size_t, std::less<>> next_block_end;
  std::size_t next_drawer_end = none;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (auto name = verbatim_block_open(lines[i])) {
      auto found = next_block_end.find(*name);
      if (found != next_block_end.end()) close[i] = found->second;
    } else if (drawers::drawer_open(lines[i]) && next_drawer_end != none) {
      close[i] = next_drawer_end;
    }
    if (auto name = block_close(lines[i])) next_block_end[*name] = i;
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

std::uint64_t copy_allowance(std::size_t input_size) {
  std::uint64_t n = input_size;
  if (n > (UINT64_MAX - budget::kBaseLimit) / 8) return UINT64_MAX;
  return 8 * n + budget::kBaseLimit;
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

  std::vector<std::string_view> body;
  std::vector<Definition> definitions;
  std::vector<std::size_t> shield = shielded_spans(all);
  for (std::size_t i = 0; i < all.size();) {
    if (shield[i] != all.size()) {
      for (std::size_t k = i; k <= shield[i]; ++k) body.push_back(all[k]);
      i = shield[i] + 1;
      continue;
    }
    auto def = footnote_definition(all[i]);
    if (!def) {
      body.push_back(all[i++]);
      continue;
    }
    Definition d{def->label, std::string(def->text)};
    for (++i; i < all.size() && !stops_footnote(all, i); ++i) {
      d.text += '\n';
      d.text += all[i];
    }
    definitions.push_back(std::move(d));
  }

  const velto_core::Extensions& extensions = options.extensions;
  NoteCopies copies{copy_allowance(input.size())};
  FootnoteMap notes;
  {
    const FootnoteMap none;
    for (const Definition& d : definitions) {
      std::vector<std::string_view> lines = split_lines(d.text);
      heading_ids::IdRegistry ids;
      ids.reserve_native("section");
      ast::Meta scratch;
      blocks::BlockContext ctx{InlineContext{extensions, none, copies}, ids, scratch};
      Footnote note;
      note.blocks = blocks::parse_blocks(lines, ctx);
      note.weight = budget::weight_of_blocks(note.blocks);
      notes.insert_or_assign(std::string(d.label), std::move(note));
    }
  }

  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  heading_ids::IdRegistry ids;
  ids.reserve_native("section");
  blocks::BlockContext ctx{InlineContext{extensions, notes, copies}, ids, doc.meta};
  doc.blocks = blocks::parse_blocks(body, ctx);
  return doc;
}

}  // namespace velto_readers::org
