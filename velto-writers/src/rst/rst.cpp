/*
 * Renders a whole document as reStructuredText and builds its title block from the metadata. The
 * body is written first, through one `State` that gathers notes and image substitutions on the
 * way, and these then follow it as blocks of their own. The title block takes a separate path:
 * each metadata value is flattened to a line by `title_line`, then framed by rules in `adorned`.
 */
#include "velto-writers/src/rst/rst.hpp"

#include <span>
#include <vector>

#include "velto-ast/src/embedded.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/rst/state.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::rst {
namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    // The address test keeps the separator after an empty first part: "" and "a" joined by "\n"
    // give "\na".
    if (!out.empty() || &p != &parts.front()) out += sep;
    out += p;
  }
  return out;
}

std::optional<std::string> adorned(const ast::Meta& meta, const char* key, char c) {
  auto it = meta.find(key);
  auto line = title_line(it == meta.end() ? nullptr : &it->second);
  if (!line) return std::nullopt;
  // The rule is measured in display width, not bytes, because docutils rejects a title wider than
  // its overline: "Abc" gets "===".
  std::string rule(common::width::measure(*line, true), c);
  return rule + "\n" + *line + "\n" + rule;
}

}  // namespace

velto_core::Result<std::string> RstWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  State state;
  state.columns = options.columns.value_or(72);
  state.smart = options.extensions.contains(velto_core::Extension::Smart);
  state.wrap = options.wrap;
  // Must run before `notes` and `image_substitutions` are read, since rendering the blocks fills
  // both.
  state.blocks_led(doc.blocks, state.columns, true, false);
  std::string body = std::move(state.out).take();
  std::vector<std::string> parts;
  if (!body.empty()) parts.push_back(std::move(body));
  std::vector<std::string> notes;
  for (auto& n : state.notes) {
    if (!n.empty()) notes.push_back(std::move(n));
  }
  if (!notes.empty()) parts.push_back(join(notes, "\n\n"));
  if (!state.image_substitutions.empty()) parts.push_back(join(state.image_substitutions, "\n"));
  return join(parts, "\n\n");
}

std::optional<std::string> title_line(const ast::MetaValue* value) {
  if (value == nullptr) return std::nullopt;
  ast::Inlines inlines;
  if (const auto* s = std::get_if<ast::MetaString>(value)) {
    inlines.push_back(ast::Inline{ast::Str{s->text}});
  } else if (const auto* i = std::get_if<ast::MetaInlines>(value)) {
    inlines = i->content;
  } else if (const auto* b = std::get_if<ast::MetaBlocks>(value)) {
    // Only a lone Plain or Para can be a title. Two paragraphs, or one list, leave `inlines`
    // empty, so the result is nothing.
    if (b->content.size() == 1) {
      if (const auto* p = std::get_if<ast::Plain>(&b->content[0])) inlines = p->content;
      if (const auto* p = std::get_if<ast::Para>(&b->content[0])) inlines = p->content;
    }
  } else {
    return std::nullopt;
  }
  State state;
  Tokens tokens;
  for (const auto& in : inlines) state.token(in, false, tokens);
  std::string text(inline_::trim_white_space(inline_::flatten(tokens)));
  if (text.empty()) return std::nullopt;
  return text;
}

velto_core::Result<std::optional<std::string>> RstWriter::title_block(
    const velto_core::Document& doc, const velto_core::WriterOptions&) const {
  std::vector<std::string> groups;
  if (auto t = adorned(doc.meta, "title", '=')) groups.push_back(std::move(*t));
  if (auto t = adorned(doc.meta, "subtitle", '-')) groups.push_back(std::move(*t));
  // Having neither title nor subtitle is a success that holds no block, not an error.
  if (groups.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{join(groups, "\n")};
}

std::optional<std::string_view> RstWriter::default_template() const {
  return default_rst_template();
}

std::string_view default_rst_template() {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.rst");
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::rst
