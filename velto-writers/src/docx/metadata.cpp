/*
 * Flattens metadata values to text and renders the three property parts of the package from them.
 * The core part picks out a fixed set of keys and the custom part takes the rest, so the two key
 * sets must stay equal: a key known to only one side would appear twice or not at all. The
 * application part is constant. Both metadata parts get their text through plain, so a value reads
 * the same in either, and nothing is kept between calls.
 */
#include "velto-writers/src/docx/metadata.hpp"

#include <array>
#include <string_view>
#include <type_traits>
#include <variant>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/docx/context.hpp"
#include "velto-writers/src/epub/epub.hpp"

namespace velto_writers::docx::metadata {

namespace {

namespace ast = velto_ast::ast;
using velto_core::container::xml::Element;

constexpr std::string_view kVariantTypesNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

// Appends to out, so nested lists flatten into one string: a list of "a" and a list of "b" and "c"
// gives "a; b; c". A value of a type not handled here adds nothing, though as a list item it still
// gets its separator.
void push_plain(const ast::MetaValue& value, std::string& out) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::MetaList>) {
          bool first = true;
          for (const ast::MetaValue& item : v.items) {
            if (!first) out += "; ";
            first = false;
            velto_core::stack::maybe_grow(kRedZone, kSegmentSize, [&] { push_plain(item, out); });
          }
        } else if constexpr (std::is_same_v<T, ast::MetaBool>) {
          out += v.value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, ast::MetaString>) {
          out += v.text;
        } else if constexpr (std::is_same_v<T, ast::MetaInlines>) {
          ast::push_plain_text(v.content, out);
        } else if constexpr (std::is_same_v<T, ast::MetaBlocks>) {
          // Only a single Plain or Para has an obvious plain form; several blocks, or one of
          // another type, give empty text.
          if (v.content.size() != 1) return;
          if (const auto* p = std::get_if<ast::Plain>(&v.content[0])) ast::push_plain_text(p->content, out);
          else if (const auto* q = std::get_if<ast::Para>(&v.content[0])) ast::push_plain_text(q->content, out);
        }
      },
      value.variant());
}

// A missing key and an empty value both come out as an empty string, so callers can't tell them
// apart.
std::string plain_of(const ast::Meta& meta, std::string_view key) {
  auto it = meta.find(std::string(key));
  return it == meta.end() ? std::string() : plain(it->second);
}

}  // namespace

std::string plain(const ast::MetaValue& value) {
  std::string out;
  push_plain(value, out);
  return out;
}

// Title, creator and keywords are written even when empty, while the four optional elements appear
// only when they have text.
std::string core_xml(const ast::Meta& meta, std::int64_t created) {
  Element root =
      Element("cp:coreProperties")
          .attr("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties")
          .attr("xmlns:dc", "http://purl.org/dc/elements/1.1/")
          .attr("xmlns:dcterms", "http://purl.org/dc/terms/")
          .attr("xmlns:dcmitype", "http://purl.org/dc/dcmitype/")
          .attr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  root.push(Element("dc:title").text(plain_of(meta, "title")));
  root.push(Element("dc:creator").text(plain_of(meta, "author")));
  // Element names and metadata keys differ in places, such as dc:language, which is filled from
  // "lang". Each key listed here must also be in kCore in custom_xml.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOptional{{
      {"cp:category", "category"},
      {"dc:description", "description"},
      {"dc:language", "lang"},
      {"dc:subject", "subject"},
  }};
  for (const auto& [element, key] : kOptional) {
    std::string text = plain_of(meta, key);
    if (!text.empty()) root.push(Element(std::string(element)).text(std::move(text)));
  }
  root.push(Element("cp:keywords").text(plain_of(meta, "keywords")));
  // Created and modified share one timestamp, so the output depends on the argument and not on the
  // clock.
  const std::string date = epub::timestamp_text(created);
  root.push(Element("dcterms:created").attr("xsi:type", "dcterms:W3CDTF").text(date));
  root.push(Element("dcterms:modified").attr("xsi:type", "dcterms:W3CDTF").text(date));
  return root.render_document();
}

std::string app_xml() {
  Element root =
      Element("Properties")
          .attr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties")
          .attr("xmlns:vt", std::string(kVariantTypesNs));
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFixed{{
      {"Application", "velto"},
      {"DocSecurity", "0"},
      {"ScaleCrop", "false"},
      {"SharedDoc", "false"},
      {"HyperlinksChanged", "false"},
      {"LinksUpToDate", "false"},
  }};
  for (const auto& [name, text] : kFixed) root.push(Element(std::string(name)).text(std::string(text)));
  return root.render_document();
}

// Every value becomes a string property, so a boolean arrives as the text "true" or "false".
std::string custom_xml(const ast::Meta& meta) {
  Element root =
      Element("Properties")
          .attr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties")
          .attr("xmlns:vt", std::string(kVariantTypesNs));
  // These are the keys that core_xml already writes; leaving one out would repeat it as a custom
  // property.
  constexpr std::array<std::string_view, 7> kCore{"title",    "author",      "subject", "category",
                                                  "keywords", "description", "lang"};
  // Property ids start at 2 because 0 and 1 are reserved in the format. The id advances only for a
  // property that is written, so with keys author, foo and title, foo gets 2 and the skipped keys
  // leave no gap.
  std::uint64_t pid = 2;
  for (const auto& [key, value] : meta) {
    bool core = false;
    for (std::string_view k : kCore) core = core || key == k;
    if (core) continue;
    root.push(Element("property")
                  .attr("fmtid", "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}")
                  .attr("pid", std::to_string(pid++))
                  .attr("name", key)
                  .child(Element("vt:lpwstr").text(plain(value))));
  }
  return root.render_document();
}

}  // namespace velto_writers::docx::metadata
