// The shipped syntax definitions and colour themes, looked up by name.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-highlight/src/grammar.hpp"
#include "velto-highlight/src/style.hpp"

namespace velto_highlight::registry {

// The shipped theme `name` names, in any letter case, parsed afresh; none
// when it names no shipped theme (the caller then tries a theme file).
std::optional<std::expected<style::Theme, style::Error>> builtin_style(std::string_view name);

// One syntax definition the registry can serve.  The name, patterns,
// priority and hidden flag find the definition; `data` is only unpacked
// when it is chosen.
struct ShippedDefinition {
  std::string name;
  std::string short_name;  // lower-case ASCII
  std::vector<std::string> globs;
  std::string data;  // the XML text as raw DEFLATE; empty when not shipped
  std::int64_t priority = 0;
  bool hidden = false;  // never chosen by pattern
};

// The table of definitions that ship inside the library, in table order.
const std::vector<ShippedDefinition>& shipped_definitions();

// Whether `name` is covered by `pattern`, where "*" stands for any run of
// characters and everything else only for itself.
bool match_glob(std::string_view pattern, std::string_view name);

// Finds and loads syntax definitions; every answer is kept for the
// registry's lifetime.  Lookups mutate the caches through a const registry:
// one registry serves one conversion on one thread.
class Registry {
 public:
  Registry();
  // A registry over other rows than the shipped ones.
  explicit Registry(std::vector<ShippedDefinition> rows);

  std::optional<grammar::SharedGrammar> resolve(std::string_view name) const;
  bool is_known(std::string_view name) const;
  // Full and short names only, for references written inside grammars.
  std::optional<grammar::SharedGrammar> resolve_reference(std::string_view name) const;

  std::optional<grammar::SharedGrammar> by_full_name(std::string_view lower) const;
  std::optional<grammar::SharedGrammar> by_short_name(std::string_view lower) const;
  // Always a grammar: a row that cannot be unpacked or parsed (or does not
  // exist) is served as the empty grammar.
  grammar::SharedGrammar load(std::size_t row) const;

 private:
  std::shared_ptr<const std::vector<ShippedDefinition>> rows_;
  mutable std::map<std::size_t, grammar::SharedGrammar> loaded_;
  mutable std::map<std::string, std::optional<grammar::SharedGrammar>, std::less<>> resolved_;
  mutable std::map<std::string, std::optional<grammar::SharedGrammar>, std::less<>> references_;
};

}  // namespace velto_highlight::registry
