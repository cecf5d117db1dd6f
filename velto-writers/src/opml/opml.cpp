#include "velto-writers/src/opml/opml.hpp"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "velto-ast/src/embedded.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown/markdown.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::opml {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace xml = velto_core::container::xml;

namespace {

// Notes are written with the Markdown writer's default set, whatever the
// options say.
std::string markdown_of(const ast::Blocks& blocks, const velto_core::WriterOptions& options) {
  return markdown::render_blocks(blocks, markdown::markdown_dialect(), options.line_width(), options.wrap);
}

// One outline: the header's inlines (none for the blocks before the first
// header), the blocks up to the next header, and the outlines nested in it,
// as indexes into one flat list, so that a deep document frees and walks
// without recursion.
struct Section {
  const ast::Inlines* header = nullptr;
  ast::Blocks body;
  std::vector<std::size_t> children;
};

struct Outline {
  std::vector<Section> sections;
  std::vector<std::size_t> top;
};

// Headers nest by comparison: each is a child of the nearest earlier open
// header of a lower level.  Blocks before the first header become the note
// of an outline without text, so that none is lost.
Outline sectionize(const ast::Blocks& blocks) {
  Outline o;
  std::vector<std::pair<std::int64_t, std::size_t>> open;  // level, section
  for (const ast::Block& b : blocks) {
    if (const auto* h = std::get_if<ast::Header>(&b)) {
      while (!open.empty() && open.back().first >= h->level) open.pop_back();
      std::size_t index = o.sections.size();
      o.sections.push_back(Section{&h->content, {}, {}});
      (open.empty() ? o.top : o.sections[open.back().second].children).push_back(index);
      open.emplace_back(h->level, index);
    } else if (!open.empty()) {
      o.sections[open.back().second].body.push_back(b);
    } else {
      if (o.top.empty()) {
        o.sections.push_back(Section{});
        o.top.push_back(0);
      }
      o.sections[0].body.push_back(b);
    }
  }
  return o;
}

// Indentation grows with depth times the number of outlines, faster than
// the document, so it is charged to the output budget.
void indent(std::string& out, std::size_t depth) {
  out.append(depth * 2, ' ');
  budget::charge(depth * 2);
}

void start_tag(std::string& out, const Section& s, std::size_t depth, const std::string& note) {
  indent(out, depth);
  out += "<outline text=\"";
  if (s.header) xml::escape_attribute(out, html::render_inline_line(*s.header));
  out += '"';
  if (!note.empty()) {
    out += " _note=\"";
    xml::escape_attribute(out, note);
    out += '"';
  }
  out += ">\n";
}

void end_tag(std::string& out, std::size_t depth) {
  indent(out, depth);
  out += "</outline>\n";
}

}  // namespace

velto_core::Result<std::string> OpmlWriter::render_document(const velto_core::Document& doc,
                                                            const velto_core::WriterOptions& options) const {
  Outline o = sectionize(doc.blocks);
  std::string out;
  struct Frame {
    const std::vector<std::size_t>* list;
    std::size_t next = 0;
  };
  std::vector<Frame> stack{{&o.top}};
  while (!stack.empty() && !budget::exhausted()) {
    Frame& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      if (!stack.empty()) end_tag(out, stack.size() - 1);
      continue;
    }
    const Section& s = o.sections[(*top.list)[top.next++]];
    std::string note = markdown_of(s.body, options);
    // Blocks before the first header that write nothing need no outline.
    if (!s.header && note.empty()) continue;
    start_tag(out, s, stack.size() - 1, note);
    stack.push_back(Frame{&s.children});
  }
  return velto_core::trim_trailing_line_feeds(std::move(out));
}

velto_core::Result<std::string> OpmlWriter::render_meta_inlines(const ast::Inlines& inlines,
                                                                const velto_core::WriterOptions& options) const {
  ast::Blocks blocks;
  blocks.emplace_back(ast::Plain{inlines});
  return render_meta_blocks(blocks, options);
}

velto_core::Result<std::string> OpmlWriter::render_meta_blocks(const ast::Blocks& blocks,
                                                               const velto_core::WriterOptions& options) const {
  std::string out;
  xml::escape_text(out, markdown_of(blocks, options));
  return out;
}

std::optional<std::string_view> OpmlWriter::default_template() const {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file = velto_embedded::find(velto_embedded::writer_templates(), "default.opml");
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::opml
