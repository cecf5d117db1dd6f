// Raw TeX environments at block level.
#include "velto-readers/src/commonmark/block/parser.hpp"
#include "velto-readers/src/commonmark/postprocess.hpp"

namespace velto_readers::commonmark::block {

// Captures a non-math TeX environment verbatim as one block. The opening line passes through the
// same scan as later lines, so its own begin is counted and an end on that line can close the
// block at once. Nesting depth is kept on the node between lines.
std::optional<NodeId> Parser::open_raw_tex(NodeId container, cursor::Cursor& c,
                                           std::size_t line_index) {
  std::string_view rest = c.remaining();
  auto name = postprocess::raw_tex_env_name(rest, "begin");
  if (!name || postprocess::is_math_environment(*name)) return std::nullopt;
  Node t;
  t.kind = Kind::RawTex;
  t.rare->tag = std::move(*name);
  NodeId id = append_child(place(container, Kind::RawTex), std::move(t));
  c.position = c.line.size();  // column no longer matters
  feed_raw_tex(id, rest, line_index);
  line_done = true;
  return id;
}

void Parser::feed_raw_tex(NodeId id, std::string_view line, std::size_t line_index) {
  if (nodes[id].kind != Kind::RawTex) return;
  const std::string name = nodes[id].rare->tag;
  unsigned depth = nodes[id].element_depth;
  for (std::size_t p = 0; p < line.size(); ++p) {
    if (line[p] != '\\') continue;
    // A doubled backslash is consumed as a pair, so the second one cannot start a begin or end.
    if (p + 1 < line.size() && line[p + 1] == '\\') {
      ++p;
      continue;
    }
    std::string_view at = line.substr(p);
    // Only environments of the same name nest: two begins raise the depth to 2, the first end
    // lowers it to 1, the second closes the block.
    if (auto n = postprocess::raw_tex_env_name(at, "begin"); n && *n == name) {
      ++depth;
      continue;
    }
    if (auto n = postprocess::raw_tex_env_name(at, "end"); n && *n == name) {
      std::size_t brace = line.find('}', p);
      std::size_t close = brace == std::string_view::npos ? line.size() : brace + 1;
      if (depth > 1) {
        --depth;
        p = close - 1;
        continue;
      }
      Node& n2 = nodes[id];
      n2.text.append(line.substr(0, close));
      n2.element_depth = 0;
      n2.open = false;
      // Text after the closing brace goes back to the parent once this node is closed.
      if (close < line.size()) refeed(line.substr(close), nodes[id].parent, line_index);
      return;
    }
  }
  nodes[id].text.append(line);
  nodes[id].text.push_back('\n');
  nodes[id].element_depth = depth;
}

}  // namespace velto_readers::commonmark::block
