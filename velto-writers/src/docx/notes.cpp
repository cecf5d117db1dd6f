/*
 * Wraps rendered footnote and comment entries in the root elements of their parts. The footnotes
 * part opens with two reserved notes whose ids are 0 and -1, so entries must use other ids.
 * Entries go in as raw markup in the order given, and must therefore already be well-formed,
 * escaped XML.
 */
#include "velto-writers/src/docx/notes.hpp"

#include "velto-writers/src/docx/styles.hpp"

namespace velto_writers::docx::notes {

Element reserved(std::string_view type, std::string_view id, std::string_view mark) {
  return Element("w:footnote")
      .attr("w:type", std::string(type))
      .attr("w:id", std::string(id))
      .child(Element("w:p").child(Element("w:r").child(Element(std::string(mark)))));
}

std::string footnotes_xml(std::vector<std::string> entries) {
  Element root = styles::wml_root("w:footnotes");
  root.push(reserved("continuationSeparator", "0", "w:continuationSeparator"));
  root.push(reserved("separator", "-1", "w:separator"));
  for (std::string& e : entries) root.push_raw(std::move(e));
  return root.render_document();
}

std::string comments_xml(std::vector<std::string> entries) {
  Element root = styles::wml_root("w:comments");
  for (std::string& e : entries) root.push_raw(std::move(e));
  return root.render_document();
}

}  // namespace velto_writers::docx::notes
