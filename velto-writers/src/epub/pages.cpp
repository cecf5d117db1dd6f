/*
 * Builds EPUB pages as XHTML text by appending markup straight to strings. The title and cover
 * builders return a body fragment with no final newline, and xhtml_page sets such a fragment
 * between the head and the closing tags and adds the newline itself. The epub3 flag picks the
 * doctype, the meta elements and the epub:type attributes, so a page and its body must be built
 * with the same value.
 */
#include "velto-writers/src/epub/pages.hpp"


#include "velto-ast/src/embedded.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/highlight.hpp"
#include "velto-writers/src/html/render.hpp"

namespace velto_embedded {
std::span<const File> epub_stylesheet();
}

namespace velto_writers::epub {

// The search text leaves out the closing quote, so class="sourceCode cpp" counts as well. Without
// a theme the result is empty even where the body holds code.
std::string chapter_highlight_css(std::string_view body,
                                  const velto_core::WriterOptions& options) {
  const auto& theme = options.highlight.theme;
  if (!theme || body.find("class=\"sourceCode") == std::string_view::npos) return {};
  return highlight::theme_css(*theme) + "\n";
}

}  // namespace velto_writers::epub

namespace velto_writers::epub::pages {
namespace {

namespace xml = velto_core::container::xml;

constexpr std::string_view kXhtmlNs = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNs = "http://www.idpf.org/2007/ops";
constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXhtml11Dtd = "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd";

std::string text_escaped(std::string_view s) {
  std::string out;
  xml::escape_text(out, s);
  return out;
}

std::string attribute_escaped(std::string_view s) {
  std::string out;
  xml::escape_attribute(out, s);
  return out;
}

// The content must be markup already, since nothing is escaped here. No newline is added because
// title_page_body joins the lines differently for the two formats.
std::string line(std::string_view element, std::string_view cls, std::string_view content) {
  std::string out = "  <";
  out.append(element).append(" class=\"").append(cls).append("\">").append(content);
  out.append("</").append(element).append(">");
  return out;
}

}  // namespace

// Set by a lookup while statics are initialised, so the initialiser of a static in another source
// file cannot rely on it. The embedded set must hold a file of this name, because the result is
// dereferenced at once.
const std::string_view DEFAULT_STYLESHEET =
    velto_embedded::find(velto_embedded::epub_stylesheet(), "stylesheet.css")->data;

std::string xhtml_page(bool epub3, std::string_view language, std::string_view title,
                       std::string_view style_prefix, PageKind kind,
                       const std::vector<std::string>& stylesheets, std::string_view style,
                       std::string_view body) {
  std::string lang = attribute_escaped(language);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (epub3) {
    out += "<!DOCTYPE html>\n";
    out.append("<html xmlns=\"").append(kXhtmlNs).append("\" xmlns:epub=\"").append(kOpsNs);
    out.append("\" lang=\"").append(lang).append("\" xml:lang=\"").append(lang).append("\">\n");
  } else {
    out.append("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"").append(kXhtml11Dtd);
    out.append("\">\n");
    out.append("<html xmlns=\"").append(kXhtmlNs).append("\" lang=\"").append(lang);
    out.append("\" xml:lang=\"").append(lang).append("\">\n");
  }
  out += "<head>\n";
  if (epub3) {
    out += "  <meta charset=\"utf-8\" />\n";
  } else {
    out += "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";
    out += "  <meta http-equiv=\"Content-Style-Type\" content=\"text/css\" />\n";
  }
  out += "  <meta name=\"generator\" content=\"velto\" />\n";
  out.append("  <title>").append(text_escaped(title)).append("</title>\n");
  // XHTML 1.1 requires a type on a style element; in HTML5 CSS is the default.
  out += epub3 ? "  <style>\n" : "  <style type=\"text/css\">\n";
  out += style;
  out += "  </style>\n";
  // Linked sheets follow the inline style, so at equal specificity their rules win over the style
  // text. The prefix "../" and the name "a.css" give "../styles/a.css".
  for (const auto& name : stylesheets)
    out.append("  <link rel=\"stylesheet\" type=\"text/css\" href=\"")
        .append(style_prefix)
        .append("styles/")
        .append(name)
        .append("\" />\n");
  out += "</head>\n";
  // Tested before the format, so a cover has the same body tag in both.
  if (kind == PageKind::Cover) {
    out += "<body id=\"cover\">\n";
  } else if (epub3) {
    out += kind == PageKind::Front ? "<body epub:type=\"frontmatter\">\n"
                                   : "<body epub:type=\"bodymatter\">\n";
  } else {
    out += "<body>\n";
  }
  if (!body.empty()) {
    out += body;
    out += '\n';
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string title_page_body(bool epub3, const metadata::BookMeta& meta) {
  auto render = [&](const velto_ast::ast::Inlines& inlines) {
    return html::render_epub_inlines(inlines, epub3);
  };
  std::vector<std::string> lines;
  if (!meta.title.empty()) lines.push_back(line("h1", "title", render(meta.title)));
  // An optional field that is present but empty still gives its element, while an empty title
  // gives none.
  if (meta.subtitle) lines.push_back(line("p", "subtitle", render(*meta.subtitle)));
  for (const auto& c : meta.creators) lines.push_back(line("p", "author", render(c.name)));
  if (meta.publisher) lines.push_back(line("p", "publisher", text_escaped(*meta.publisher)));
  if (meta.date) lines.push_back(line("p", "date", text_escaped(*meta.date)));
  if (meta.rights) lines.push_back(line("div", "rights", render(*meta.rights)));

  if (epub3) {
    std::string out = "<section epub:type=\"titlepage\" class=\"titlepage\">\n";
    for (const auto& l : lines) out += l + "\n";
    out += "</section>";
    return out;
  }
  // XHTML 1.1 wants at least one block element in a body, so a page without lines gets an empty
  // div.
  if (lines.empty()) return "<div class=\"titlepage\"></div>";
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string cover_page_body(std::string_view image, std::uint32_t width, std::uint32_t height) {
  std::string out = "<div id=\"cover-image\">\n";
  out.append("<svg xmlns=\"").append(kSvgNs).append("\" xmlns:xlink=\"").append(kXlinkNs);
  out += "\" version=\"1.1\" width=\"100%\" height=\"100%\"";
  // With both sizes known the drawing has its own coordinates: 600 by 800 gives the view box "0 0
  // 600 800" and an image of 600 by 800 units, scaled to the page in proportion.
  if (width != 0 && height != 0) {
    std::string w = std::to_string(width);
    std::string h = std::to_string(height);
    out.append(" viewBox=\"0 0 ").append(w).append(" ").append(h);
    out += "\" preserveAspectRatio=\"xMidYMid\">\n";
    out.append("<image width=\"").append(w).append("\" height=\"").append(h);
  } else {
    out += " preserveAspectRatio=\"xMidYMid meet\">\n";
    out += "<image width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet";
  }
  // Both branches stop inside an attribute value, which the quote here closes.
  out.append("\" xlink:href=\"").append(image).append("\" />\n");
  out += "</svg>\n</div>";
  return out;
}

}  // namespace velto_writers::epub::pages
