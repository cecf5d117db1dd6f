// The metadata parts of the package (meta.xml, the manifest, a formula
// object's content) and the flatteners of metadata values used by the title
// block and the styles part.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/odt/builder.hpp"

namespace velto_writers::odt {

// The twelve namespace declarations that open content.xml, styles.xml and
// meta.xml, each with its leading blank.
inline constexpr std::string_view kNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"
    R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0")"
    R"( xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")"
    R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
    R"( xmlns:math="http://www.w3.org/1998/Math/MathML")";

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The keywords as one text, list items joined by ", ".
std::string meta_keywords(const velto_ast::ast::Meta& meta);

namespace meta {

std::string plain_meta(const velto_ast::ast::MetaValue& value);
velto_ast::ast::Inlines value_inlines(const velto_ast::ast::MetaValue& value);
std::optional<velto_ast::ast::Inlines> meta_inlines(const velto_ast::ast::Meta& meta, std::string_view key);
std::vector<velto_ast::ast::Inlines> meta_authors(const velto_ast::ast::Meta& meta);
std::vector<velto_ast::ast::Inlines> abstract_paragraphs(const velto_ast::ast::MetaValue& value);

std::string meta_xml(const velto_ast::ast::Meta& meta);
std::string manifest_xml(const std::vector<Image>& images, const std::vector<Formula>& formulas);
std::string formula_content_xml(std::string_view mathml);

}  // namespace meta

}  // namespace velto_writers::odt
