// Closing-fence look-ahead for Markdown mode, where a fence opens a code
// block only when a closing fence follows inside the same containers.
//
// Every answer costs amortised constant work per line: top-level fences use
// candidate lists with suffix maxima built once, and fences inside a
// container share one forward pass over the lines that container holds.
#include <algorithm>

#include "velto-readers/src/commonmark/block/parser.hpp"

namespace velto_readers::commonmark::block {
namespace {

using cursor::Cursor;

// The run of `ch` that makes the rest of a line a closing-fence candidate.
std::size_t candidate_run(std::string_view rest, char ch) {
  std::size_t p = 0;
  while (p < rest.size() && rest[p] == ' ') ++p;
  std::size_t run = 0;
  while (p + run < rest.size() && rest[p + run] == ch) ++run;
  if (run < 3 || !cursor::is_blank(rest.substr(p + run))) return 0;
  return run;
}

void add_candidates(FenceCloseCandidates& out, std::size_t line, std::string_view rest) {
  if (std::size_t n = candidate_run(rest, '`')) out.backtick.push_back({line, n, 0});
  if (std::size_t n = candidate_run(rest, '~')) out.tilde.push_back({line, n, 0});
}

void fill_suffix_max(std::vector<FenceCloseCandidates::Candidate>& v) {
  std::size_t best = 0;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    best = std::max(best, it->length);
    it->suffix_max = best;
  }
}

}  // namespace

void FenceCloseCandidates::build(Lines lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Cursor c(lines[i]);
    if (c.measure_indent() > 3) continue;
    add_candidates(*this, i, lines[i]);
  }
  fill_suffix_max(backtick);
  fill_suffix_max(tilde);
}

bool FenceCloseCandidates::reaches_close(const std::vector<Candidate>& candidates,
                                         std::size_t line, std::size_t length) {
  auto it = std::partition_point(candidates.begin(), candidates.end(),
                                 [&](const Candidate& c) { return c.line <= line; });
  return it != candidates.end() && it->suffix_max >= length;
}

std::vector<NodeId> Parser::container_path(NodeId id) const {
  std::vector<NodeId> path;
  for (;;) {
    path.push_back(id);
    if (id == 0) break;
    id = nodes[id].parent;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

bool Parser::strip_container_path(const std::vector<NodeId>& path, Cursor& c) const {
  for (NodeId id : path) {
    const Node& n = nodes[id];
    switch (n.kind) {
      case Kind::Document: case Kind::List: case Kind::DefinitionList:
      case Kind::DefinitionItem: case Kind::HtmlContainer:
        break;
      case Kind::BlockQuote: {
        if (c.measure_indent() > 3) return false;
        c.skip_whitespace();
        if (c.peek() != '>') return false;
        c.advance_chars(1);
        if (c.peek() == ' ' || c.peek() == '\t') c.advance_chars(1);
        break;
      }
      case Kind::ListItem: case Kind::Definition:
        if (c.is_blank()) break;
        if (c.measure_indent() < n.indent) return false;
        c.skip_columns(n.indent);
        break;
      case Kind::FootnoteDefinition:
        if (c.is_blank()) break;
        if (c.measure_indent() < 4) return false;
        c.skip_columns(4);
        break;
      case Kind::FencedDiv:
        c.skip_columns(n.indent);
        break;
      default:
        return false;
    }
  }
  return true;
}

bool Parser::closing_fence_follows(NodeId container, char ch, std::size_t length,
                                   std::size_t line_index, Lines following, bool from_document) {
  // The fence will sit in the nearest block holder at or above the container.
  NodeId holder = container;
  while (holder != 0 && !is_block_holder(nodes[holder].kind)) holder = nodes[holder].parent;

  if (from_document && holder == 0) {
    const auto& v = ch == '`' ? fence_candidates.backtick : fence_candidates.tilde;
    return FenceCloseCandidates::reaches_close(v, line_index, length);
  }
  std::vector<NodeId> path = container_path(holder);
  auto scan_from = [&](std::size_t first_offset, std::size_t first_line) {
    ContainerScan s;
    s.first = first_line;
    std::size_t k = first_offset;
    for (; k < following.size(); ++k) {
      Cursor c(following[k]);
      if (!strip_container_path(path, c)) break;
      if (c.measure_indent() < 4) add_candidates(s.closes, first_line + (k - first_offset), c.remaining());
    }
    s.end = first_line + (k - first_offset);
    fill_suffix_max(s.closes.backtick);
    fill_suffix_max(s.closes.tilde);
    return s;
  };
  if (!from_document) {
    // Re-fed text brings its own short list of lines; scan it directly.
    ContainerScan s = scan_from(0, line_index + 1);
    const auto& v = ch == '`' ? s.closes.backtick : s.closes.tilde;
    return FenceCloseCandidates::reaches_close(v, line_index, length);
  }
  auto it = container_scans.find(holder);
  // A pass stays valid for every later fence of the same container up to
  // the line where the container's prefixes stopped matching.
  if (it == container_scans.end() || line_index + 1 < it->second.first ||
      line_index >= it->second.end) {
    ContainerScan s = scan_from(0, line_index + 1);
    it = container_scans.insert_or_assign(holder, std::move(s)).first;
  }
  const auto& v = ch == '`' ? it->second.closes.backtick : it->second.closes.tilde;
  return FenceCloseCandidates::reaches_close(v, line_index, length);
}

}  // namespace velto_readers::commonmark::block
