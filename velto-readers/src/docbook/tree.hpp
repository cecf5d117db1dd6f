// The DocBook reader's element tree and its tolerant tokenizer, with the
// entity declarations of a DOCTYPE's internal subset.  Nothing here fails:
// every text gives a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_readers::docbook {

struct Node;

struct Element {
  std::string name;  // as written, prefix included
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;

  // The first attribute or child element with this local name.
  std::optional<std::string_view> attr(std::string_view local) const;
  // The same value as an owned copy (what the MathML reader reads).
  std::optional<std::string> attribute(std::string_view local) const;
  const Element* child(std::string_view local) const;
  std::vector<const Element*> elements() const;
  // Every descendant text in document order.
  std::string text() const;
};

struct Node : std::variant<Element, std::string> {
  using variant::variant;
};

// The part of a name after its last ":".
std::string_view local_name(std::string_view name);

using EntityTable = std::map<std::string, std::string, std::less<>>;

// The general entities the first DOCTYPE's internal subset declares.
EntityTable declared_entities(std::string_view text);
// Entries referring to entries, up to 8 passes.
void resolve_entities(EntityTable& table);
// Declared entities replaced outside comments and CDATA, within `budget`
// bytes of replacement text.
std::string substitute_entities(std::string_view text, const EntityTable& table, std::uint64_t& budget);
// Named (HTML) and numeric character references, one level.
std::string decode_entities(std::string_view text);

// The open-element stack holds the root and at most this many elements.
inline constexpr std::size_t kMaxOpenElements = 511;
// Each expansion phase adds at most this many bytes.
inline constexpr std::uint64_t kEntityBudget = 4194304;

// The document root (nameless) of the text: tabs expanded with
// `tab_width` (none when 0), entities substituted, a byte order mark
// dropped, then tokenized.
Element parse_document(std::string_view text, std::size_t tab_width);

}  // namespace velto_readers::docbook
