/*
 * Builds the parts that tie the package together: the content type of each part, and the
 * relationships that lead from the package to its parts and from the document and its footnotes to
 * images and links. Image and link numbers arrive already assigned, and each turns into the same
 * "rId" form that the markup refers to. The functions only render what they are given, so the
 * package must really contain every part named here under exactly these paths.
 */
#include "velto-writers/src/docx/package.hpp"

#include <string_view>

namespace velto_writers::docx::package {

namespace {

using velto_core::container::xml::Element;

constexpr std::string_view kContentTypesNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kOfficeRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kCoreRel =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
// It has no trailing separator, so suffixes passed to wml begin with a dot; kOfficeRel ends in a
// slash, so types passed to office do not begin with one.
constexpr std::string_view kWml = "application/vnd.openxmlformats-officedocument.wordprocessingml";

std::string office(std::string_view type) { return std::string(kOfficeRel) + std::string(type); }
std::string wml(std::string_view suffix) { return std::string(kWml) + std::string(suffix); }

Element relationships() {
  return Element("Relationships").attr("xmlns", std::string(kRelationshipsNs));
}

Element relationship(std::string id, std::string type, std::string target) {
  return Element("Relationship")
      .attr("Id", std::move(id))
      .attr("Type", std::move(type))
      .attr("Target", std::move(target));
}

// Must produce the same form as the ids in the markup, such as the one image_drawing_for writes
// into a:blip.
std::string rid(std::uint32_t number) { return "rId" + std::to_string(number); }

}  // namespace

// A Default covers all parts with an extension, and an Override names a single part and takes
// precedence. Parts such as styles.xml need the Override, since their extension alone would make
// them plain application/xml.
std::string content_types(const std::vector<ImageMedia>& images) {
  Element types = Element("Types").attr("xmlns", std::string(kContentTypesNs));
  auto dflt = [&](std::string ext, std::string type) {
    types.push(Element("Default").attr("Extension", std::move(ext)).attr("ContentType", std::move(type)));
  };
  auto over = [&](std::string part, std::string type) {
    types.push(Element("Override").attr("PartName", std::move(part)).attr("ContentType", std::move(type)));
  };
  dflt("xml", "application/xml");
  dflt("rels", "application/vnd.openxmlformats-package.relationships+xml");
  dflt("odttf", "application/vnd.openxmlformats-officedocument.obfuscatedFont");
  over("/word/webSettings.xml", wml(".webSettings+xml"));
  over("/word/numbering.xml", wml(".numbering+xml"));
  over("/word/settings.xml", wml(".settings+xml"));
  over("/word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  over("/word/fontTable.xml", wml(".fontTable+xml"));
  over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  over("/docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml");
  over("/word/styles.xml", wml(".styles+xml"));
  over("/word/document.xml", wml(".document.main+xml"));
  over("/word/comments.xml", wml(".comments+xml"));
  over("/word/footnotes.xml", wml(".footnotes+xml"));
  // Each image is declared by its own name because no Default covers image extensions, and a
  // fallback such as "bin" says nothing about the type.
  for (const ImageMedia& image : images) over("/word/media/" + image.name, image.mime);
  return types.render_document();
}

// Targets are relative to the package root. The ids need to be unique only within this part, so
// they may repeat those in document_rels.
std::string root_rels() {
  Element rels = relationships();
  rels.push(relationship("rId1", office("officeDocument"), "word/document.xml"));
  rels.push(relationship("rId4", office("extended-properties"), "docProps/app.xml"));
  rels.push(relationship("rId3", std::string(kCoreRel), "docProps/core.xml"));
  rels.push(relationship("rId5", office("custom-properties"), "docProps/custom.xml"));
  return rels.render_document();
}

// Targets are relative to the word folder, unlike the absolute part names in content_types. The
// fixed parts occupy rId1 to rId8, so image and link numbers must begin above 8, as a duplicate id
// makes the part invalid.
std::string document_rels(const std::vector<ImageMedia>& images, const Links& links) {
  Element rels = relationships();
  rels.push(relationship("rId8", office("numbering"), "numbering.xml"));
  rels.push(relationship("rId7", office("styles"), "styles.xml"));
  rels.push(relationship("rId6", office("settings"), "settings.xml"));
  rels.push(relationship("rId5", office("webSettings"), "webSettings.xml"));
  rels.push(relationship("rId4", office("fontTable"), "fontTable.xml"));
  rels.push(relationship("rId3", office("theme"), "theme/theme1.xml"));
  rels.push(relationship("rId2", office("footnotes"), "footnotes.xml"));
  rels.push(relationship("rId1", office("comments"), "comments.xml"));
  // An image numbered 20 and named rId20.png becomes rId20 with the target media/rId20.png.
  for (const ImageMedia& image : images)
    rels.push(relationship(rid(image.number), office("image"), "media/" + image.name));
  push_hyperlink_rels(rels, links);
  return rels.render_document();
}

// An id in the markup is looked up in the relationships of the part that contains it, so footnotes
// need their own list and can't use the document's. The fixed parts belong to the document and
// aren't repeated here.
std::string footnotes_rels(const std::vector<ImageMedia>& images, const Links& links) {
  Element rels = relationships();
  for (const ImageMedia& image : images)
    rels.push(relationship(rid(image.number), office("image"), "media/" + image.name));
  push_hyperlink_rels(rels, links);
  return rels.render_document();
}

// The external mode tells readers that the target is an address and not a path inside the package.
// Numbers must not clash with those of the images, since both share one id space in the same part.
void push_hyperlink_rels(Element& rels, const Links& links) {
  for (const auto& [url, number] : links)
    rels.push(relationship(rid(number), office("hyperlink"), url).attr("TargetMode", "External"));
}

}  // namespace velto_writers::docx::package
