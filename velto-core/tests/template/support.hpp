// Shared helpers of the template tests: render a text with a context and a
// set of partials, giving the output or the error message.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "velto-core/src/template/node.hpp"
#include "velto-core/src/template/pipe.hpp"

namespace velto_core::tmpl::testing {

using Partials = std::map<std::string, std::string, std::less<>>;

inline std::string render(const std::string& source, const Value& context = ValueMap{},
                          const Partials& partials = {}) {
  auto parsed = Template::parse(source);
  if (!parsed) return "ERROR: " + parsed.error().message();
  auto out = parsed->render(context, [&](std::string_view name) -> std::optional<std::string> {
    const auto found = partials.find(name);
    if (found == partials.end()) return std::nullopt;
    return found->second;
  });
  if (!out) return "ERROR: " + out.error().message();
  return *out;
}

inline ValueMap map(std::initializer_list<std::pair<const std::string, Value>> entries) {
  return ValueMap(entries);
}

inline ValueList list(std::initializer_list<Value> items) { return ValueList(items); }

}  // namespace velto_core::tmpl::testing

namespace velto_core::tmpl {
// Failure messages show a value as its text.
inline void PrintTo(const Value& value, std::ostream* os) { *os << '"' << pipe::stringify(value) << '"'; }
}  // namespace velto_core::tmpl
