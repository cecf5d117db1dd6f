/*
 * Turns a document into Beamer LaTeX by splitting its blocks into slides and writing each one as
 * either a sectioning command or a frame environment. All rendered text goes into one string held
 * by Show, whose methods append to it in document order. They compare its length before and after
 * a nested call to learn whether anything was written, and cut it back to take away a separator
 * that turned out not to be needed. Each frame's content is searched for code before its opening
 * line is written, because code decides one of the frame's options. Metadata goes straight to the
 * LaTeX writer instead.
 */
#include "velto-writers/src/beamer/beamer.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "velto-ast/src/embedded.hpp"
#include "velto-writers/src/latex/labels.hpp"
#include "velto-writers/src/latex/latex.hpp"
#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/src/latex/stack.hpp"
#include "velto-writers/src/slides/slides.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::beamer {

namespace ast = velto_ast::ast;
using latex::Context;
using latex::RenderSettings;

namespace {

// Classes on a slide title are compared with these names exactly, case included. A class that
// matches becomes a frame option; another class adds nothing to the option list.
constexpr std::string_view kFrameOptions[] = {
    "b", "c", "s", "t", "plain", "label", "shrink", "fragile", "squeeze", "standout",
    "environment", "allowframebreaks", "containsverbatim", "noframenumbering",
    "allowdisplaybreaks",
};

using Node = std::variant<const ast::Block*, const ast::Inline*>;

// The work list stores addresses of the elements and owns nothing, so the tree must stay alive and
// unchanged while a search runs.
void push_blocks(std::vector<Node>& work, const ast::Blocks& blocks) {
  for (const auto& b : blocks) work.push_back(&b);
}
void push_inlines(std::vector<Node>& work, const ast::Inlines& inlines) {
  for (const auto& i : inlines) work.push_back(&i);
}
void push_rows(std::vector<Node>& work, const std::vector<ast::Row>& rows) {
  for (const auto& row : rows)
    for (const auto& cell : row.cells) push_blocks(work, cell.blocks);
}

void push_children(std::vector<Node>& work, const ast::Block& block) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                      std::is_same_v<T, ast::Header>) {
          push_inlines(work, x.content);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (const auto& line : x.lines) push_inlines(work, line);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Figure> ||
                             std::is_same_v<T, ast::Div>) {
          push_blocks(work, x.content);
        } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                             std::is_same_v<T, ast::BulletList>) {
          for (const auto& item : x.items) push_blocks(work, item);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (const auto& item : x.items) {
            push_inlines(work, item.term);
            for (const auto& def : item.definitions) push_blocks(work, def);
          }
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          const ast::Table& t = *x.table;
          push_rows(work, t.head.rows);
          for (const auto& body : t.bodies) {
            push_rows(work, body.head);
            push_rows(work, body.body);
          }
          push_rows(work, t.foot.rows);
          push_blocks(work, t.caption.blocks);
          if (t.caption.short_caption) push_inlines(work, *t.caption.short_caption);
        }
      },
      block.variant());
}

void push_children(std::vector<Node>& work, const ast::Inline& inl) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // A note is the inline that leads back to blocks, which is why the work list has to hold
        // both kinds of node.
        if constexpr (std::is_same_v<T, ast::Note>) {
          push_blocks(work, x.content);
        } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                             std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                             std::is_same_v<T, ast::Superscript> ||
                             std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps> ||
                             std::is_same_v<T, ast::Quoted> || std::is_same_v<T, ast::Cite> ||
                             std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image> ||
                             std::is_same_v<T, ast::Span>) {
          push_inlines(work, x.content);
        }
      },
      inl.variant());
}

// An explicit work list: content nests as deep as the document.
bool contains_code(Node root) {
  std::vector<Node> work{root};
  while (!work.empty()) {
    Node n = work.back();
    work.pop_back();
    bool code = std::visit(
        [&](auto p) {
          using P = std::remove_const_t<std::remove_pointer_t<decltype(p)>>;
          if constexpr (std::is_same_v<P, ast::Block>) {
            if (std::holds_alternative<ast::CodeBlock>(*p)) return true;
          } else {
            if (std::holds_alternative<ast::Code>(*p)) return true;
          }
          push_children(work, *p);
          return false;
        },
        n);
    if (code) return true;
  }
  return false;
}

// The settings and slide level must be set before the first call to slide. Each method appends to
// `out` and may shorten it only down to a length it recorded itself, so earlier text is never
// touched.
struct Show {
  RenderSettings settings;  // context Slides, 72 columns
  std::int64_t slide_level = 6;
  std::string out;

  // `open` carries the text up to and including the brace that starts the title. A title without
  // an identifier gets no label line.
  void title_lines(std::string_view open, const slides::Title& title) {
    out += latex::render_titled_open(open, *title.inlines, settings);
    if (!title.attr->identifier.empty()) {
      out += '\n';
      out += latex::phantom_label(title.attr->identifier);
    }
  }

  // The content of a frame or block: groups under the shallowest heading
  // level, nested blocks for headings deeper than the slide level.
  void body(std::span<const ast::Block> blocks, std::int64_t min_level,
            const slides::HeaderLevels& index) {
    // body and block_env call each other once per heading depth, so deeply nested headings could
    // use up the stack without this.
    latex::on_enough_stack([&] {
      auto shallowest = index.min_level(blocks);
      if (!shallowest) {
        out += latex::render_fragment(blocks, settings);
        return;
      }
      // min_level keeps a nested call from grouping at a level already used outside it. With slide
      // level 2, a frame asks for at least 3; if its shallowest heading is 4, groups form at 4 and
      // their bodies ask for at least 5.
      std::int64_t level = std::max(*shallowest, min_level);
      bool first = true;
      for (const slides::Heading& group : index.group_headings(blocks, level)) {
        // Two lengths are kept: `mark` is before the blank line and `start` after it. A group that
        // writes nothing is cut back to `mark`, so its separator goes too, and `first` changes
        // only once a group has written text.
        std::size_t mark = out.size();
        if (!first) out += "\n\n";
        std::size_t start = out.size();
        if (group.title) {
          block_env(group, level, index);
        } else {
          out += latex::render_fragment(group.blocks, settings);
        }
        if (out.size() == start) {
          out.resize(mark);
          continue;
        }
        first = false;
      }
    });
  }

  void block_env(const slides::Heading& group, std::int64_t level,
                 const slides::HeaderLevels& index) {
    title_lines("\\begin{block}{", *group.title);
    std::size_t mark = out.size();
    out += '\n';
    std::size_t start = out.size();
    // Adding one to the largest value would be signed overflow, which is undefined, so the level
    // stays there.
    std::int64_t deeper = level == std::numeric_limits<std::int64_t>::max() ? level : level + 1;
    body(group.blocks, deeper, index);
    // Without content the newline after the title is taken back. The closing line brings its own,
    // so the environment ends on the next line with no blank line between.
    if (out.size() == start) out.resize(mark);
    out += "\n\\end{block}";
  }

  void frame(const slides::Slide::Content& content) {
    // Beamer needs the fragile option on frames with verbatim material, and the option belongs in
    // the opening line, so the blocks are searched before anything is written.
    bool fragile = std::ranges::any_of(content.blocks, [](const ast::Block& b) {
      return block_contains_code(b);
    });
    // Options keep a fixed order: matching classes as they appear on the title, then the label,
    // then fragile. A title with classes "plain" and "foo" over a code block gives
    // [plain,fragile].
    std::vector<std::string> options;
    if (content.title) {
      const ast::Attr& attr = *content.title->attr;
      for (const auto& c : attr.classes)
        if (std::ranges::find(kFrameOptions, c) != std::end(kFrameOptions)) options.push_back(c);
      // The first "label" attribute is used and later ones are ignored.
      for (const auto& [key, value] : attr.attributes) {
        if (key != "label") continue;
        // As a label everywhere: option syntax and TeX cannot leak in.
        options.push_back("label=" + latex::to_label(value));
        break;
      }
    }
    // The author may already have given fragile as a class; the search avoids writing it twice.
    if (fragile && std::ranges::find(options, "fragile") == options.end()) options.emplace_back("fragile");
    std::string open = "\\begin{frame}";
    if (!options.empty()) {
      open += '[';
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0) open += ',';
        open += options[i];
      }
      open += ']';
    }
    if (content.title) title_lines(open + "{", *content.title);
    else out += open;
    // The index is built once for the whole frame and handed down through the nested calls.
    slides::HeaderLevels index(content.blocks);
    std::size_t mark = out.size();
    out += '\n';
    std::size_t start = out.size();
    body(content.blocks, slide_level + 1, index);
    // This test also guards the read of out[start] below, which is in range only when the body
    // wrote something.
    if (out.size() == start) out.resize(mark);
    // The frame reads a brace group after it as its title (or, after the
    // title, as its subtitle) and a bracket as its options: content that
    // begins with one is kept apart.
    else if (std::string_view(content.title ? "{" : "{[<").find(out[start]) != std::string_view::npos)
      out.insert(start, "\\relax\n");
    out += "\n\\end{frame}";
  }

  void slide(const slides::Slide& s) {
    if (const auto* section = std::get_if<slides::Slide::Section>(&s.kind)) {
      // Works on a copy, so the Document context applies to this heading alone and later frames
      // still render as slides.
      RenderSettings document = settings;
      document.context = Context::Document;
      // Beamer's sectioning stops at \subsubsection: deeper headings
      // between the frames take its level.
      std::int64_t level = section->level > 3 ? 3 : section->level;
      out += latex::header(level, *section->attr, *section->inlines, document);
    } else {
      frame(std::get<slides::Slide::Content>(s.kind));
    }
  }
};

}  // namespace

bool block_contains_code(const ast::Block& block) { return contains_code(&block); }
bool inline_contains_code(const ast::Inline& inl) { return contains_code(&inl); }

velto_core::Result<std::string> BeamerWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  // With no blocks there are no slides to write, so a single empty frame is returned.
  if (doc.blocks.empty()) return std::string("\\begin{frame}\n\\end{frame}");
  Show show;
  show.settings = latex::settings_from(options, Context::Slides);
  // Comes after settings_from, whose result replaces the whole settings object; set earlier, the
  // width would be lost.
  show.settings.columns = 72;
  // The same level splits the document and tells frame where nested blocks begin, so the two must
  // not be computed separately.
  show.slide_level = slides::slide_level(doc.blocks);
  bool first = true;
  for (const slides::Slide& s : slides::segment(doc.blocks, show.slide_level)) {
    if (!first) show.out += "\n\n";
    first = false;
    show.slide(s);
  }
  // `out` is a member of a local object, which a plain return would copy, hence the explicit move.
  return std::move(show.out);
}

// The caller's options are passed on as they are, so the slide context and the 72 columns set in
// render_document do not apply to metadata.
velto_core::Result<std::string> BeamerWriter::render_meta_inlines(
    const ast::Inlines& inlines, const velto_core::WriterOptions& options) const {
  return latex::LatexWriter().render_meta_inlines(inlines, options);
}

velto_core::Result<std::string> BeamerWriter::render_meta_blocks(
    const ast::Blocks& blocks, const velto_core::WriterOptions& options) const {
  return latex::LatexWriter().render_meta_blocks(blocks, options);
}

// The optional holds a value on both paths; when the lookup gives null, that value is an empty
// view.
std::optional<std::string_view> BeamerWriter::default_template() const {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.beamer");
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::beamer
