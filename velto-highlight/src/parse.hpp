// Reader of syntax definitions: an XML text in, a `Grammar` out.  Tolerant:
// whatever it does not know it skips; it fails only when the XML itself is
// rejected or no `language` element exists.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-highlight/src/grammar.hpp"

namespace velto_highlight::parse {

// The generic element tree built before the grammar.
struct Node {
  std::string name;
  std::string text;  // the element's own character data, concatenated
  std::vector<Node> children;
  std::map<std::string, std::string> attributes;
};

// A start or empty-element tag as the streaming XML reader reports it:
// attributes in document order, values still escaped, repeats included.
struct StartTag {
  struct Attribute {
    std::string name;
    std::string raw_value;
    bool malformed = false;
  };
  std::string name;
  std::vector<Attribute> attributes;
};

// The failure of `parse_grammar`: the XML reader's message, or the missing
// `language` element.
struct ParseError {
  std::string message;
};

std::expected<grammar::Grammar, ParseError> parse_grammar(std::string_view text);

// A node holding the tag's name and attributes; values decoded from UTF-8
// and unescaped, the first of repeated names kept, malformed ones skipped.
Node element_from_start(const StartTag& tag);

// Decodes the five predefined references and numeric character references;
// anything else stays as written.
std::string unescape_xml(std::string_view text);

// "true", "True", "TRUE" or "1" once trimmed.
bool is_truthy(std::string_view text);

// The rule of a rule element, or none for an unknown element or a rule
// lacking a required character.
std::optional<grammar::Rule> build_rule(const Node& node);

}  // namespace velto_highlight::parse
