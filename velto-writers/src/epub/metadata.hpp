// The publication metadata of an EPUB book, gathered once from the document
// metadata and optionally merged with the caller's metadata XML.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::epub::metadata {

namespace ast = velto_ast::ast;

struct Creator {
  ast::Inlines name;
  std::string name_text;            // never empty
  std::optional<std::string> role;  // MARC relator code, "aut"
  std::optional<std::string> file_as;

  bool operator==(const Creator&) const = default;
};

struct Identifier {
  std::string text;
  std::optional<std::string> scheme;

  // The ONIX code list 5 code of the scheme; none without a scheme.
  std::optional<std::string_view> onix_code() const;
  bool operator==(const Identifier&) const = default;
};

// An element of the metadata XML passed through unchanged.
struct ExtraMeta {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;

  bool operator==(const ExtraMeta&) const = default;
};

struct BookMeta {
  ast::Inlines title;
  std::string title_text;
  std::optional<ast::Inlines> subtitle;
  std::vector<Creator> creators;
  std::vector<Creator> contributors;
  std::string language;
  std::vector<std::string> subjects;
  std::vector<Identifier> identifiers;  // never empty; the first is the package's
  std::vector<ExtraMeta> extra_meta;
  std::optional<std::string> date;
  std::optional<std::string> description;
  std::optional<std::string> publisher;
  std::optional<ast::Inlines> rights;
  std::optional<std::string> rights_text;

  // `seed` is hashed into the generated identifier when the metadata has
  // none; `fallback_language` stands in for a missing "lang".
  static BookMeta from_meta(const ast::Meta& meta, std::string_view seed,
                            std::string_view fallback_language);

  // Merges a flat sequence of Dublin Core and other elements; never fails.
  void apply_metadata_xml(std::string_view xml);

  bool operator==(const BookMeta&) const = default;
};

// "en-US" without a locale; otherwise the locale up to "." or "@", "_" as "-".
std::string language_from_locale(const std::optional<std::string>& locale);

// Readers of metadata values shared by the package and navigation documents.
std::vector<const ast::MetaValue*> meta_items(const ast::MetaValue& value);
ast::Inlines meta_inlines(const ast::MetaValue& value);
ast::Inlines block_inlines(const ast::Block& block);
std::string meta_text(const ast::MetaValue& value);
// Like the model's plain text, but quotations keep curly quotation marks.
void push_meta_plain_text(const ast::Inlines& inlines, std::string& out);

}  // namespace velto_writers::epub::metadata
