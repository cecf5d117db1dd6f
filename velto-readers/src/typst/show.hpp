// What a show rule's selector picks out of the document tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-readers/src/typst/regex.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst::show {

// What a rule puts in place of what its selector picks: a value, a closure
// or a bound function value called on it, a named function, or (a `set`
// rule) the content itself.
struct Transform {
  enum class Kind { Value, Closure, Name, Function, Set } kind = Kind::Value;
  Value value;
  Closure closure;
  std::string name;
};

// A text, a regular expression, or an element name with where-fields.
struct Selector {
  enum class Kind { Text, Regex, Element } kind = Kind::Element;
  regex::Pattern pattern;  // text and regex selectors
  std::string element;
  std::vector<std::pair<std::string, Value>> where;
};

// A text or pattern rule kept after it was applied, for the text that an
// enclosing rule makes later where this rule holds: the rules that begin
// where this one's content begins are its inner rules.
struct Rule {
  std::uint32_t id = 0;
  Selector selector;
  Transform transform;
  std::vector<std::shared_ptr<const Rule>> inner;
  // The numbers of the rules among the inner rules and theirs, all the way
  // down.
  std::vector<std::uint32_t> below;
};

// Whether an element selector picks the block.
bool block_selected(const Selector& s, const ast::Block& b);
// The value handed to the transform when an element selector picks the
// inline: the Str's text for "text", else inline content of the inline.
std::optional<Value> inline_selected(const Selector& s, const ast::Inline& x);

}  // namespace velto_readers::typst::show
