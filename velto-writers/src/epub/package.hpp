// The package document (content.opf) of an EPUB 3 or EPUB 2 book.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/epub/metadata.hpp"

namespace velto_writers::epub::package {

struct ManifestItem {
  std::string id;
  std::string href;  // relative to the package document
  std::string media_type;
  std::optional<std::string> properties;

  bool operator==(const ManifestItem&) const = default;
};

struct SpineItem {
  std::string idref;
  std::optional<std::string> linear;

  bool operator==(const SpineItem&) const = default;
};

struct PackageDates {
  std::string date;                     // dc:date
  std::optional<std::string> modified;  // dcterms:modified, EPUB 3 only
};

std::string content_opf(bool epub3, const metadata::BookMeta& meta, const PackageDates& dates,
                        const std::optional<std::string>& cover_id,
                        const std::vector<ManifestItem>& manifest,
                        const std::vector<SpineItem>& spine);

// Appends the elements of the `index`-th (from 0) creator or contributor.
void push_agent(velto_core::container::xml::Element& parent, bool epub3, std::string_view name,
                std::string_view id_prefix, std::size_t index, const metadata::Creator& agent);

}  // namespace velto_writers::epub::package
