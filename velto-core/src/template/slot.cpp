// Where a variable stands in a template: the standalone step asks where the
// body goes so the writer can lay it out for that column.
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/template/node.hpp"

namespace velto_core::tmpl {
namespace {

struct LineState {
  // None once another directive stands on the current line.
  std::optional<std::size_t> column = 0;
  bool only_spaces = true;
  bool operator==(const LineState&) const = default;
};

std::optional<TemplateSlot> find_slot(const Nodes& nodes, std::string_view name,
                                      LineState& state);

// Walks the parts of a block each from the state before it; a part that
// leaves the line in another state makes the rest of the line unknown.
std::optional<TemplateSlot> find_in_parts(const std::vector<const Nodes*>& parts,
                                          std::string_view name, LineState& state) {
  for (const Nodes* part : parts) {
    LineState inner = state;
    if (auto slot = find_slot(*part, name, inner)) return slot;
    if (inner != state) {
      state = LineState{std::nullopt, false};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<TemplateSlot> find_slot(const Nodes& nodes, std::string_view name,
                                      LineState& state) {
  for (const Node& node : nodes) {
    if (const auto* t = std::get_if<TextNode>(&node)) {
      const std::string_view text = t->text;
      for (std::size_t pos = 0; pos < text.size();) {
        const auto d = velto_ast::unicode::decode(text, pos);
        pos += d.length;
        if (d.code_point == U'\n') {
          state = LineState{};
          continue;
        }
        if (state.column) ++*state.column;
        if (d.code_point != U' ') state.only_spaces = false;
      }
    } else if (const auto* v = std::get_if<VarNode>(&node)) {
      const auto& path = v->expr.path;
      if (state.column && path.size() == 1 && path.front() == name && v->expr.pipes.empty()) {
        return TemplateSlot{*state.column, state.only_spaces ? *state.column : 0};
      }
      state = LineState{std::nullopt, false};
    } else if (const auto* i = std::get_if<IfNode>(&node)) {
      std::vector<const Nodes*> parts;
      for (const auto& branch : i->branches) parts.push_back(&branch.second);
      parts.push_back(&i->otherwise);
      if (auto slot = find_in_parts(parts, name, state)) return slot;
    } else if (const auto* f = std::get_if<ForNode>(&node)) {
      if (auto slot = find_in_parts({&f->body, &f->sep}, name, state)) return slot;
    } else {
      state = LineState{std::nullopt, false};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TemplateSlot> Template::slot(std::string_view name) const {
  LineState state;
  return find_slot(nodes_, name, state);
}

}  // namespace velto_core::tmpl
