/*
 * Flattens document metadata into plain text or inlines and writes the XML parts built from it.
 * value_text is the base of the text side, reached through plain_meta, and feeds meta_xml;
 * value_inlines is the base of the other side, behind meta_inlines, meta_authors and
 * abstract_paragraphs. manifest_xml does not touch metadata: it lists the package members from the
 * pictures and formulas gathered while rendering. The functions build and return new values and
 * share no state.
 */
#include "velto-writers/src/odt/meta.hpp"

#include <array>
#include <string>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/container/xml/element.hpp"

namespace velto_writers::odt {

namespace ast = velto_ast::ast;
using velto_core::container::xml::escape_attribute;
using velto_core::container::xml::escape_text;

namespace {

// Gives null for no block, several blocks or a single block of another kind. The pointer leads
// into blocks, so it must not outlive them.
const ast::Inlines* only_paragraph(const ast::Blocks& blocks) {
  if (blocks.size() != 1) return nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&blocks[0])) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&blocks[0])) return &p->content;
  return nullptr;
}

// `plain_meta`, or the text of a user-defined field (`user_field`): booleans
// capitalised, lists and maps empty.
std::string value_text(const ast::MetaValue& value, bool user_field) {
  if (const auto* s = std::get_if<ast::MetaString>(&value)) return s->text;
  if (const auto* i = std::get_if<ast::MetaInlines>(&value)) return velto_ast::ast::to_plain_text(i->content);
  if (const auto* b = std::get_if<ast::MetaBlocks>(&value)) {
    const ast::Inlines* only = only_paragraph(b->content);
    return only != nullptr ? velto_ast::ast::to_plain_text(*only) : std::string();
  }
  if (const auto* b = std::get_if<ast::MetaBool>(&value)) {
    if (user_field) return b->value ? "True" : "False";
    return b->value ? "true" : "false";
  }
  if (const auto* l = std::get_if<ast::MetaList>(&value)) {
    if (user_field) return {};
    std::string out;
    for (std::size_t i = 0; i < l->items.size(); ++i) {
      if (i != 0) out += "; ";
      // Items are flattened with user_field false, so nested lists keep their text: a list of "a"
      // and a list of "b" and "c" gives "a; b; c". An empty item still gets its separator.
      out += grow([&] { return value_text(l->items[i], false); });
    }
    return out;
  }
  return {};
}

std::string text_of(const ast::Meta& meta, std::string_view key) {
  auto it = meta.find(std::string(key));
  // The parameter hides the namespace of the same name, but lookup before "::" ignores variables,
  // so this still reaches the function.
  return it == meta.end() ? std::string() : meta::plain_meta(it->second);
}

// Only the text is escaped; name goes out as it stands and must be a valid element name. Empty
// text still gives an element.
void element(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += '>';
  escape_text(out, text);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

// Only the outer list is joined by commas. A list inside it passes through plain_meta and keeps
// semicolons, so "a" and a nested "b", "c" give "a, b; c".
std::string meta_keywords(const ast::Meta& meta) {
  auto it = meta.find("keywords");
  if (it == meta.end()) return {};
  if (const auto* l = std::get_if<ast::MetaList>(&it->second)) {
    std::string out;
    for (std::size_t i = 0; i < l->items.size(); ++i) {
      if (i != 0) out += ", ";
      out += meta::plain_meta(l->items[i]);
    }
    return out;
  }
  return meta::plain_meta(it->second);
}

namespace meta {

std::string plain_meta(const ast::MetaValue& value) { return value_text(value, false); }

// A string becomes a single Str with its blanks inside, and blocks count only if they are one lone
// paragraph. List items are run together with a Space between them. Booleans, maps and empty
// strings give no inlines, which the callers take as a value not given.
ast::Inlines value_inlines(const ast::MetaValue& value) {
  if (const auto* i = std::get_if<ast::MetaInlines>(&value)) return i->content;
  if (const auto* s = std::get_if<ast::MetaString>(&value)) {
    if (s->text.empty()) return {};
    ast::Inlines out;
    out.push_back(ast::Inline(ast::Str{s->text}));
    return out;
  }
  if (const auto* b = std::get_if<ast::MetaBlocks>(&value)) {
    const ast::Inlines* only = only_paragraph(b->content);
    return only != nullptr ? *only : ast::Inlines();
  }
  if (const auto* l = std::get_if<ast::MetaList>(&value)) {
    ast::Inlines out;
    for (const ast::MetaValue& item : l->items) {
      if (!out.empty()) out.push_back(ast::Inline(ast::Space{}));
      ast::Inlines part = grow([&] { return value_inlines(item); });
      for (ast::Inline& in : part) out.push_back(std::move(in));
    }
    return out;
  }
  return {};
}

// A missing key and a value without inlines give the same empty result, so a caller need not test
// for an empty title.
std::optional<ast::Inlines> meta_inlines(const ast::Meta& meta, std::string_view key) {
  auto it = meta.find(std::string(key));
  if (it == meta.end()) return std::nullopt;
  ast::Inlines out = value_inlines(it->second);
  if (out.empty()) return std::nullopt;
  return out;
}

// A list gives one entry per item, in order and without the empty ones; any other value counts as
// one author, so "A and B" in a string stays together.
std::vector<ast::Inlines> meta_authors(const ast::Meta& meta) {
  std::vector<ast::Inlines> out;
  auto it = meta.find("author");
  if (it == meta.end()) return out;
  if (const auto* l = std::get_if<ast::MetaList>(&it->second)) {
    for (const ast::MetaValue& item : l->items) {
      ast::Inlines one = value_inlines(item);
      if (!one.empty()) out.push_back(std::move(one));
    }
    return out;
  }
  ast::Inlines one = value_inlines(it->second);
  if (!one.empty()) out.push_back(std::move(one));
  return out;
}

// Unlike value_inlines, this keeps several paragraphs apart. Blocks other than Plain and Para are
// left out, and a value that is not blocks becomes at most one paragraph.
std::vector<ast::Inlines> abstract_paragraphs(const ast::MetaValue& value) {
  std::vector<ast::Inlines> out;
  if (const auto* b = std::get_if<ast::MetaBlocks>(&value)) {
    for (const ast::Block& block : b->content) {
      if (const auto* p = std::get_if<ast::Plain>(&block)) out.push_back(p->content);
      if (const auto* p = std::get_if<ast::Para>(&block)) out.push_back(p->content);
    }
    return out;
  }
  ast::Inlines one = value_inlines(value);
  if (!one.empty()) out.push_back(std::move(one));
  return out;
}

std::string meta_xml(const ast::Meta& meta) {
  std::string out(kXmlDeclaration);
  out += "<office:document-meta";
  out += kNamespaces;
  out += R"( office:version="1.3"><office:meta><meta:generator>velto</meta:generator>)";
  element(out, "dc:title", text_of(meta, "title"));
  element(out, "dc:description", text_of(meta, "description"));
  element(out, "dc:subject", text_of(meta, "subject"));
  element(out, "meta:keyword", meta_keywords(meta));
  // Escaped into its own string first, because dc:language is left out when empty, while the
  // elements around it are written regardless.
  std::string language;
  escape_text(language, text_of(meta, "lang"));
  if (!language.empty()) out += "<dc:language>" + language + "</dc:language>";
  std::string author = text_of(meta, "author");
  element(out, "meta:initial-creator", author);
  element(out, "dc:creator", author);
  // A fixed date, so that the same document always gives the same package.
  out += "<meta:creation-date>1970-01-01T00:00:01Z</meta:creation-date><dc:date>1970-01-01T00:00:01Z</dc:date>";
  // Keys already written above are kept out of the user-defined fields. The others all appear
  // there, including "date" and "subtitle", which the title block also shows; a list or map among
  // them gives a field with empty text.
  static constexpr std::array<std::string_view, 6> kOwnKeys = {"lang",     "title",    "author",
                                                               "subject",  "keywords", "description"};
  for (const auto& [key, value] : meta) {
    if (std::find(kOwnKeys.begin(), kOwnKeys.end(), key) != kOwnKeys.end()) continue;
    out += "<meta:user-defined meta:name=\"";
    escape_attribute(out, key);
    out += "\" meta:value-type=\"string\">";
    escape_text(out, value_text(value, true));
    out += "</meta:user-defined>";
  }
  out += "</office:meta></office:document-meta>";
  return out;
}

std::string manifest_xml(const std::vector<Image>& images, const std::vector<Formula>& formulas) {
  std::string out(kXmlDeclaration);
  // These fixed entries must match the members write_odt puts into the archive, and the media type
  // of "/" must equal the content of its mimetype member. A new part needs an entry here as well.
  out += R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
         R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="application/vnd.oasis.opendocument.text" />)"
         R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="application/xml" />)"
         R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="application/xml" />)"
         R"(<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="application/xml" />)"
         R"(<manifest:file-entry manifest:full-path="manifest.rdf" manifest:media-type="application/rdf+xml" />)";
  for (const Image& image : images) {
    // The name is made safe where the picture is named; escaped all the same.
    out += "<manifest:file-entry manifest:full-path=\"Pictures/";
    escape_attribute(out, image.file_name);
    out += "\" manifest:media-type=\"";
    escape_attribute(out, image.mime);
    out += "\" />";
  }
  // A formula is an object in a folder of its own, so the folder gets an entry besides its two
  // files. The names must agree with those write_odt builds from the same number.
  for (const Formula& formula : formulas) {
    std::string n = std::to_string(formula.number);
    out += R"(<manifest:file-entry manifest:media-type="application/vnd.oasis.opendocument.formula" manifest:full-path="Formula-)" +
           n + R"(/" manifest:version="1.3" />)";
    out += R"(<manifest:file-entry manifest:full-path="Formula-)" + n +
           R"(/content.xml" manifest:media-type="text/xml" />)";
    out += R"(<manifest:file-entry manifest:full-path="Formula-)" + n +
           R"(/settings.xml" manifest:media-type="text/xml" />)";
  }
  out += "</manifest:manifest>";
  return out;
}

// mathml is markup already and is not escaped; it must be one complete root element for the result
// to be well-formed.
std::string formula_content_xml(std::string_view mathml) {
  std::string out(kXmlDeclaration);
  out += mathml;
  return out;
}

}  // namespace meta

}  // namespace velto_writers::odt
