/*
 * Supplies the fixed parts of the package from files embedded in the program and writes them to
 * the archive. A part is first obtained as text, either as embedded or with token styles spliced
 * in, and styling then stores that text or the reference document's part of the same name.
 */
#include "velto-writers/src/docx/styles.hpp"

#include <span>

#include "velto-ast/src/embedded.hpp"

namespace velto_embedded {
std::span<const File> docx_parts();
}

namespace velto_writers::docx::styles {

using velto_core::container::xml::Element;
using velto_core::container::xml::escape_attribute;

// The view points into the embedded data and copies nothing.
std::string_view builtin_part(std::string_view name) {
  const velto_embedded::File* file = velto_embedded::find(velto_embedded::docx_parts(), name);
  return file ? file->data : std::string_view();
}

// Elements and raw markup placed under this root use these prefixes, and a prefix with no
// declaration in scope makes the part malformed XML.
Element wml_root(std::string name) {
  return Element(std::move(name))
      .attr("xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main")
      .attr("xmlns:m", "http://schemas.openxmlformats.org/officeDocument/2006/math")
      .attr("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships")
      .attr("xmlns:o", "urn:schemas-microsoft-com:office:office")
      .attr("xmlns:v", "urn:schemas-microsoft-com:vml")
      .attr("xmlns:w10", "urn:schemas-microsoft-com:office:word")
      .attr("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main")
      .attr("xmlns:pic", "http://schemas.openxmlformats.org/drawingml/2006/picture")
      .attr("xmlns:wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
}

// The markup is built as text, so names and colours are escaped by hand. A token style named
// Keyword gets the id KeywordTok, based on the same verbatim style that unhighlighted code uses.
std::string styles_with_highlighting(const velto_highlight::style::Theme& theme) {
  std::string tokens;
  for (const auto& [name, style] : theme.text_styles) {
    std::string id;
    escape_attribute(id, name);
    id += "Tok";
    std::string props;
    if (style.bold) props += "<w:b/>";
    if (style.italic) props += "<w:i/>";
    if (style.underline) props += "<w:u w:val=\"single\"/>";
    if (style.text_color) {
      std::string_view color = *style.text_color;
      // w:color takes bare hex digits, so "#ff0000" is written as "ff0000".
      if (color.starts_with('#')) color.remove_prefix(1);
      props += "<w:color w:val=\"";
      escape_attribute(props, color);
      props += "\"/>";
    }
    tokens += "  <w:style w:type=\"character\" w:styleId=\"" + id + "\">\n";
    tokens += "    <w:name w:val=\"" + id + "\"/>\n";
    tokens += "    <w:basedOn w:val=\"VerbatimChar\"/>\n";
    tokens += "    <w:rPr>" + props + "</w:rPr>\n";
    tokens += "  </w:style>\n";
  }
  std::string text(builtin_part("word/styles.xml"));
  constexpr std::string_view kClose = "</w:styles>";
  // Searching from the end finds the root's closing tag. If there is none, the text is returned
  // without the token styles.
  if (auto at = text.rfind(kClose); at != std::string::npos) text.insert(at, tokens);
  return text;
}

// Parts are replaced whole, never merged: when the reference has the part, nothing in builtin
// reaches the archive, added token styles included.
velto_core::Result<void> styling(const std::vector<velto_core::container::zip::ZipEntry>* reference,
                                 velto_core::container::zip::ZipArchive& archive,
                                 std::string_view part, std::string_view builtin) {
  if (reference) {
    for (const auto& entry : *reference)
      if (entry.name == part) return archive.deflate(part, entry.data);
  }
  return archive.deflate(part, velto_core::as_bytes(builtin));
}

}  // namespace velto_writers::docx::styles
