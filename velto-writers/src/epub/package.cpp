/*
 * Builds the OPF package document as a tree of XML elements and returns it as indented text.
 * content_opf makes the root and appends metadata, manifest, spine and guide in that order;
 * build_metadata supplies the first of these and calls push_agent for creators and contributors.
 * The epub3 flag decides how details are attached: as separate meta elements that point back to an
 * id through refines, or as opf: attributes on the element itself. Ids are numbered from list
 * positions, so the order of identifiers and agents in the metadata shows in the output.
 */
#include "velto-writers/src/epub/package.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace velto_writers::epub::package {

namespace {

using velto_core::container::xml::Element;

constexpr std::string_view OPF_NS = "http://www.idpf.org/2007/opf";
constexpr std::string_view DC_NS = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view IBOOKS_PREFIX =
    "ibooks: http://vocabulary.itunes.apple.com/rdf/ibooks/vocabulary-extensions-1.0/";

struct Accessibility {
  std::string_view property;
  std::string_view text;
};

// A property with several values is listed once for each, because every row becomes a meta element
// of its own. Only EPUB 3 output includes them.
constexpr std::array<Accessibility, 7> ACCESSIBILITY{{
    {"schema:accessMode", "textual"},
    {"schema:accessModeSufficient", "textual"},
    {"schema:accessibilityFeature", "alternativeText"},
    {"schema:accessibilityFeature", "readingOrder"},
    {"schema:accessibilityFeature", "structuralNavigation"},
    {"schema:accessibilityFeature", "tableOfContents"},
    {"schema:accessibilityHazard", "none"},
}};

Element text_element(std::string name, std::string text) {
  return Element(std::move(name)).text(std::move(text));
}

// Whether the caller's metadata XML already carries a meta with attr=value.
bool has_extra_meta(const metadata::BookMeta& meta, std::string_view attr,
                    std::string_view value) {
  // Name and value must match within a single meta element. build_metadata asks this before adding
  // its own cover and modification entries, so the caller's version replaces the default instead
  // of standing beside it.
  return std::ranges::any_of(meta.extra_meta, [&](const metadata::ExtraMeta& m) {
    return m.name == "meta" && std::ranges::any_of(m.attributes, [&](const auto& kv) {
             return kv.first == attr && kv.second == value;
           });
  });
}

Element build_metadata(bool epub3, const metadata::BookMeta& meta, const PackageDates& dates,
                       const std::optional<std::string>& cover_id, const std::string& title) {
  Element md("metadata");
  md.attributes.emplace_back("xmlns:dc", DC_NS);
  // Declares the prefix that the EPUB 2 attributes opf:scheme, opf:file-as and opf:role depend on.
  md.attributes.emplace_back("xmlns:opf", OPF_NS);

  for (std::size_t i = 0; i < meta.identifiers.size(); ++i) {
    const metadata::Identifier& ident = meta.identifiers[i];
    // Counting starts at 1, so the first identifier becomes epub-id-1, the id that content_opf
    // names in unique-identifier. Changing this pattern means changing it there too.
    std::string id = "epub-id-" + std::to_string(i + 1);
    Element el = Element("dc:identifier").attr("id", id);
    if (!epub3 && ident.scheme) el.attributes.emplace_back("opf:scheme", *ident.scheme);
    md.push(std::move(el).text(ident.text));
    if (epub3) {
      // An identifier for which onix_code gives no code is written without a type, and its scheme
      // then does not appear in EPUB 3 output.
      if (auto code = ident.onix_code()) {
        md.push(Element("meta")
                    .attr("refines", "#" + id)
                    .attr("property", "identifier-type")
                    .attr("scheme", "onix:codelist5")
                    .text(std::string(*code)));
      }
    }
  }
  md.push(Element("dc:title").attr("id", "epub-title-1").text(title));
  md.push(Element("dc:date").attr("id", epub3 ? "epub-date" : "epub-date-1").text(dates.date));
  md.push(text_element("dc:language", meta.language));
  for (std::size_t i = 0; i < meta.creators.size(); ++i)
    push_agent(md, epub3, "dc:creator", "epub-creator", i, meta.creators[i]);
  for (std::size_t i = 0; i < meta.contributors.size(); ++i)
    push_agent(md, epub3, "dc:contributor", "epub-contributor", i, meta.contributors[i]);
  for (std::size_t i = 0; i < meta.subjects.size(); ++i)
    md.push(Element("dc:subject").attr("id", "subject-" + std::to_string(i + 1)).text(meta.subjects[i]));
  if (meta.description) md.push(text_element("dc:description", *meta.description));
  if (meta.publisher) md.push(text_element("dc:publisher", *meta.publisher));
  for (const metadata::ExtraMeta& extra : meta.extra_meta) {
    Element el(extra.name);
    // Name, attributes and text are taken over unchanged, for both EPUB versions.
    el.attributes = extra.attributes;
    md.push(std::move(el).text(extra.text));
  }
  if (meta.rights_text) md.push(text_element("dc:rights", *meta.rights_text));
  // This form of cover reference, with the id of the cover in content, is written for both
  // versions.
  if (cover_id && !has_extra_meta(meta, "name", "cover"))
    md.push(Element("meta").attr("name", "cover").attr("content", *cover_id));
  if (epub3) {
    // Written only when a modification time was passed in and the caller's metadata does not
    // already state one.
    if (dates.modified && !has_extra_meta(meta, "property", "dcterms:modified"))
      md.push(Element("meta").attr("property", "dcterms:modified").text(*dates.modified));
    for (const Accessibility& a : ACCESSIBILITY)
      md.push(Element("meta").attr("property", std::string(a.property)).text(std::string(a.text)));
  }
  return md;
}

}  // namespace

// Index counts from 0 and ids from 1: prefix "epub-creator" with index 0 gives epub-creator-1, and
// the EPUB 3 metas refine "#epub-creator-1". The prefix must differ between kinds of agent, or
// their ids would collide.
void push_agent(Element& parent, bool epub3, std::string_view name, std::string_view id_prefix,
                std::size_t index, const metadata::Creator& agent) {
  std::string id = std::string(id_prefix) + "-" + std::to_string(index + 1);
  if (epub3) {
    std::string ref = "#" + id;
    parent.push(Element(std::string(name)).attr("id", id).text(agent.name_text));
    if (agent.file_as) {
      parent.push(
          Element("meta").attr("refines", ref).attr("property", "file-as").text(*agent.file_as));
    }
    if (agent.role) {
      parent.push(Element("meta")
                      .attr("refines", ref)
                      .attr("property", "role")
                      .attr("scheme", "marc:relators")
                      .text(*agent.role));
    }
    // Ends the EPUB 3 form here; going on would add the same agent a second time with opf:
    // attributes.
    return;
  }
  Element el = Element(std::string(name)).attr("id", id);
  if (agent.file_as) el.attributes.emplace_back("opf:file-as", *agent.file_as);
  if (agent.role) el.attributes.emplace_back("opf:role", *agent.role);
  parent.push(std::move(el).text(agent.name_text));
}

std::string content_opf(bool epub3, const metadata::BookMeta& meta, const PackageDates& dates,
                        const std::optional<std::string>& cover_id,
                        const std::vector<ManifestItem>& manifest,
                        const std::vector<SpineItem>& spine) {
  // The same text, fallback included, serves as dc:title and as the title of the guide's contents
  // reference.
  const std::string title = meta.title_text.empty() ? std::string("UNTITLED") : meta.title_text;

  Element root = Element("package").attr("version", epub3 ? "3.0" : "2.0").attr("xmlns", std::string(OPF_NS));
  if (epub3) root.attributes.emplace_back("xml:lang", meta.language);
  // Refers by id to the first dc:identifier that build_metadata writes.
  root.attributes.emplace_back("unique-identifier", "epub-id-1");
  if (epub3) root.attributes.emplace_back("prefix", IBOOKS_PREFIX);

  root.push(build_metadata(epub3, meta, dates, cover_id, title));

  Element items("manifest");
  for (const ManifestItem& item : manifest) {
    Element el("item");
    // The properties attribute comes first for the cover image and last for other items. The two
    // tests exclude each other, so an item never gets the attribute twice; the position has no
    // meaning in XML.
    const bool cover_image = item.properties && *item.properties == "cover-image";
    if (cover_image) el.attributes.emplace_back("properties", *item.properties);
    el.attributes.emplace_back("id", item.id);
    el.attributes.emplace_back("href", item.href);
    el.attributes.emplace_back("media-type", item.media_type);
    if (item.properties && !cover_image) el.attributes.emplace_back("properties", *item.properties);
    items.push(std::move(el));
  }
  root.push(std::move(items));

  // The value is the id of a manifest item, so the caller's manifest has to list the NCX under the
  // id "ncx".
  Element order = Element("spine").attr("toc", "ncx");
  for (const SpineItem& item : spine) {
    Element el = Element("itemref").attr("idref", item.idref);
    // When linear is not set the attribute is left out, which readers treat as "yes".
    if (item.linear) el.attributes.emplace_back("linear", *item.linear);
    order.push(std::move(el));
  }
  root.push(std::move(order));

  Element guide("guide");
  guide.push(Element("reference").attr("type", "toc").attr("title", title).attr("href", "nav.xhtml"));
  // The id only signals that a cover exists; the reference leads to the fixed path of the cover
  // page, not to the item with that id.
  if (cover_id) {
    guide.push(
        Element("reference").attr("type", "cover").attr("title", "Cover").attr("href", "text/cover.xhtml"));
  }
  root.push(std::move(guide));
  return root.render_document_pretty();
}

}  // namespace velto_writers::epub::package
