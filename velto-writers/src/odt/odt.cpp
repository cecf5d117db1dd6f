/*
 * Renders a document into an ODT package. write_odt fills a Builder with the title block, the
 * optional table of contents and then the blocks, all appended to one body string, while the
 * Builder gathers styles, pictures and formulas on the side. Only after that can content_xml put
 * the collected styles in front of the body and manifest_xml list the pictures and formulas. The
 * finished parts then go into a zip archive, and the first member that fails ends the run with its
 * error.
 */
#include "velto-writers/src/odt/odt.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "velto-ast/src/embedded.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-writers/src/odt/builder.hpp"
#include "velto-writers/src/odt/meta.hpp"
#include "velto-writers/src/odt/styles.hpp"

namespace velto_embedded {
std::span<const File> odt_package();
}

namespace velto_writers::odt {

namespace ast = velto_ast::ast;
using velto_core::Bytes;
using velto_core::Result;

namespace {

// Appends to the body, so it must run before the table of contents and the blocks. Each part that
// is missing or empty is left out, without an empty paragraph in its place.
void title_block(Builder& b, const ast::Meta& meta) {
  if (auto title = meta::meta_inlines(meta, "title")) b.paragraph("Title", *title);
  if (auto subtitle = meta::meta_inlines(meta, "subtitle")) b.paragraph("Subtitle", *subtitle);
  for (const ast::Inlines& author : meta::meta_authors(meta)) b.paragraph("Author", author);
  if (auto date = meta::meta_inlines(meta, "date")) b.paragraph("Date", *date);
  auto it = meta.find("abstract");
  if (it == meta.end()) return;
  auto paragraphs = meta::abstract_paragraphs(it->second);
  if (paragraphs.empty()) return;
  // Paragraph content must stand in a paragraph; the abstract's paragraphs
  // are lines of one body paragraph.
  b.body += R"(<text:p text:style-name="Text_20_body">)";
  Decos none;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i != 0) b.body += "<text:line-break />";
    b.walk(paragraphs[i], none);
  }
  b.body += "</text:p>";
}

// Writes only the description of the index, with no entries of its own. The depth, 3 unless the
// options set one, goes into the outline level; templates are written for all ten levels whatever
// the depth.
void table_of_contents(Builder& b) {
  std::size_t depth = b.options.toc_depth.value_or(3);
  b.body += R"(<text:table-of-content text:name="Table of Contents1"><text:table-of-content-source text:outline-level=")" +
            std::to_string(depth) +
            R"("><text:index-title-template text:style-name="Contents_20_Heading"></text:index-title-template>)";
  for (int n = 1; n <= 10; ++n) {
    std::string level = std::to_string(n);
    b.body += "<text:table-of-content-entry-template text:outline-level=\"" + level +
              "\" text:style-name=\"Contents_20_" + level +
              R"("><text:index-entry-link-start text:style-name="Internet_20_link" /><text:index-entry-chapter /><text:index-entry-text /><text:index-entry-link-end /><text:index-entry-tab-stop style:type="right" style:leader-char="." /><text:index-entry-link-start text:style-name="Internet_20_link" /><text:index-entry-page-number /><text:index-entry-link-end /></text:table-of-content-entry-template>)";
  }
  b.body += "</text:table-of-content-source></text:table-of-content>";
}

// Must be called after all rendering, since it reads the styles the Builder has gathered by then.
// The 4096 is room kept for the head; a longer head costs a reallocation and nothing else.
std::string content_xml(const Builder& b) {
  std::string out = b.finished_body(4096);
  std::string head(kXmlDeclaration);
  head += "<office:document-content";
  head += kNamespaces;
  head += R"( office:version="1.3"><office:scripts /><office:font-face-decls><style:font-face style:name="Courier New" style:font-family-generic="modern" style:font-pitch="fixed" svg:font-family="'Courier New'" /></office:font-face-decls><office:automatic-styles>)";
  push_text_styles(head, b.text_styles);
  push_para_styles(head, b.para_styles);
  // The two cell styles have fixed names and are the same for all tables, so they are written
  // once, and only if the document has a table.
  if (b.table_count != 0) {
    head += R"(<style:style style:name="TableHeaderRowCell" style:family="table-cell"><style:table-cell-properties fo:border="none" /></style:style><style:style style:name="TableRowCell" style:family="table-cell"><style:table-cell-properties fo:border="none" /></style:style>)";
  }
  head += b.table_styles;
  head += b.list_styles;
  if (!b.formulas.empty()) {
    head += R"(<style:style style:name="fr1" style:family="graphic" style:parent-style-name="Formula"><style:graphic-properties style:vertical-pos="middle" style:vertical-rel="text" /></style:style><style:style style:name="fr2" style:family="graphic" style:parent-style-name="Formula"><style:graphic-properties style:vertical-pos="middle" style:vertical-rel="text" style:horizontal-pos="center" style:horizontal-rel="paragraph-content" style:wrap="none" /></style:style>)";
  }
  head += "</office:automatic-styles><office:body><office:text>";
  // The body was written first, so the styles it used are known; its text
  // is moved behind the head rather than copied into a second buffer.
  out.insert(0, head);
  out += "</office:text></office:body></office:document-content>";
  return out;
}

// IsTextMode is what sets a formula within a line of text apart from a displayed one.
std::string formula_settings(bool inline_formula) {
  std::string out(kXmlDeclaration);
  out += R"(<office:document-settings xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" office:version="1.3"><office:settings><config:config-item-set config:name="ooo:configuration-settings"><config:config-item config:name="IsTextMode" config:type="boolean">)";
  out += inline_formula ? "true" : "false";
  out += "</config:config-item></config:config-item-set></office:settings></office:document-settings>";
  return out;
}

// The result of find is used without a check, so the embedded package must contain manifest.rdf.
std::string_view manifest_rdf() {
  return velto_embedded::find(velto_embedded::odt_package(), "manifest.rdf")->data;
}

}  // namespace

Builder::Builder(const velto_core::WriterOptions& opts)
    : options(opts), keep_empty_paragraphs(opts.extensions.contains(velto_core::Extension::EmptyParagraphs)) {}

// Splices the recorded start tags into a copy of the body, which itself stays unchanged. The
// positions refer to the body without any insertion, so none has to be shifted for another: with
// body "abcd", X at 1 and Y at 3 the result is "aXbcYd".
std::string Builder::finished_body(std::size_t reserve_extra) const {
  if (insertions.empty()) {
    std::string out;
    out.reserve(body.size() + reserve_extra);
    out += body;
    return out;
  }
  // By position; at one position the later insertion belongs to the
  // enclosing element, so it comes first.
  std::vector<std::size_t> order(insertions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Comparing indices at equal positions leaves no ties, so the unstable std::sort still gives one
  // fixed order: insertions 0 and 1 at the same place come out as 1, 0.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) {
    if (insertions[a].at != insertions[c].at) return insertions[a].at < insertions[c].at;
    return a > c;
  });
  std::string out;
  out.reserve(body.size() + insertions.size() * 48 + reserve_extra);
  std::size_t done = 0;
  for (std::size_t i : order) {
    const Insertion& in = insertions[i];
    // done marks how much of the body is copied. The subtraction needs positions in ascending
    // order, and no position may lie beyond the end of the body.
    out.append(body, done, in.at - done);
    append_start_tag(out, in.tag);
    done = in.at;
  }
  out.append(body, done);
  return out;
}

Result<Bytes> write_odt(const velto_core::Document& doc, const velto_core::WriterOptions& options) {
  Builder b(options);
  title_block(b, doc.meta);
  if (options.toc) table_of_contents(b);
  for (const ast::Block& block : doc.blocks) b.render_block(block, std::nullopt);

  // From here on the Builder is only read. The content and the manifest depend on what rendering
  // collected, so neither may move above the loop; the styles and metadata parts need only
  // doc.meta.
  std::string content = content_xml(b);
  std::string styles = styles::styles_xml(doc.meta);
  std::string meta = meta::meta_xml(doc.meta);
  std::string manifest = meta::manifest_xml(b.images, b.formulas);

  velto_core::container::zip::ZipArchive zip(velto_core::container::zip::EntryNames::relative);
  auto deflate = [&](std::string_view name, std::string_view text) {
    return zip.deflate(name, velto_core::as_bytes(text));
  };
  // The ODF package format wants mimetype as the first member and uncompressed, so that the file
  // type can be read at a fixed place. Nothing may be added to the archive before it.
  if (auto r = zip.store("mimetype", velto_core::as_bytes("application/vnd.oasis.opendocument.text")); !r)
    return velto_core::fail(r.error());
  // The pairs hold views, not copies, so the strings built above must stay alive and unchanged
  // until the loop is done.
  const std::pair<std::string_view, std::string_view> members[] = {
      {"content.xml", content},
      {"styles.xml", styles},
      {"meta.xml", meta},
      {"manifest.rdf", manifest_rdf()},
      {"META-INF/manifest.xml", manifest},
  };
  for (const auto& [name, text] : members)
    if (auto r = deflate(name, text); !r) return velto_core::fail(r.error());
  // Pictures are stored as they are, since the usual image formats are compressed already.
  for (const Image& image : b.images)
    if (auto r = zip.store("Pictures/" + image.file_name, image.data); !r) return velto_core::fail(r.error());
  for (const Formula& formula : b.formulas) {
    // Folder and file names repeat those in manifest_xml; a change on one side has to be made on
    // the other.
    std::string dir = "Formula-" + std::to_string(formula.number) + "/";
    if (auto r = deflate(dir + "content.xml", meta::formula_content_xml(formula.mathml)); !r)
      return velto_core::fail(r.error());
    if (auto r = deflate(dir + "settings.xml", formula_settings(formula.inline_formula)); !r)
      return velto_core::fail(r.error());
  }
  return std::move(zip).finish();
}

Result<Bytes> OdtWriter::render_document(const velto_core::Document& doc,
                                         const velto_core::WriterOptions& options) const {
  return write_odt(doc, options);
}

}  // namespace velto_writers::odt
