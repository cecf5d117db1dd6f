#include "velto-writers/src/latex/latex.hpp"

#include <span>
#include <string>
#include <string_view>

#include "velto-ast/src/embedded.hpp"
#include "velto-writers/src/latex/render.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::latex {

RenderSettings settings_from(const velto_core::WriterOptions& options, Context context) {
  RenderSettings s;
  s.columns = options.line_width();
  s.depth = 0;
  s.context = context;
  s.wrap = options.wrap;
  s.smart = options.extensions.contains(velto_core::Extension::Smart);
  s.idiomatic = options.highlight.idiomatic;
  s.highlighter = s.idiomatic ? nullptr : options.highlight.highlighter.get();
  return s;
}

namespace {

// Verbatim environments of the fancyvrb family end only where their end
// line does: text after "\end{Verbatim}" on its line is an error there
// (a table cell's "&", a note's closing brace).  Such text is moved to the
// next line, which LaTeX reads as the same space.
std::string verbatim_ends_on_their_own_lines(std::string body) {
  static constexpr std::string_view kEnds[] = {"\\end{verbatim}", "\\end{Verbatim}", "\\end{Highlighting}"};
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = body.find("\\end{"); at != std::string::npos; at = body.find("\\end{", at + 1)) {
    for (std::string_view end : kEnds) {
      if (body.compare(at, end.size(), end) != 0) continue;
      const std::size_t after = at + end.size();
      if (after < body.size() && body[after] != '\n') {
        out.append(body, from, after - from);
        out += '\n';
        from = after;
      }
      break;
    }
  }
  if (from == 0) return body;
  out.append(body, from, std::string::npos);
  return out;
}

}  // namespace

velto_core::Result<std::string> LatexWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  std::string body = render_blocks(doc.blocks, settings_from(options, Context::Document));
  return velto_core::trim_trailing_line_feeds(verbatim_ends_on_their_own_lines(std::move(body)));
}

std::optional<std::string_view> LatexWriter::default_template() const {
  return default_latex_template();
}

std::string_view default_latex_template() {
  // The file is part of the build, so a missing one is a packaging bug.
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.latex");
  return file != nullptr ? file->data : std::string_view{};
}

}  // namespace velto_writers::latex
