#include "velto-core/src/template/node.hpp"

#include "velto-core/src/error.hpp"

namespace velto_core {

Error Error::from(const tmpl::TemplateError& error) { return templating(error.message()); }

namespace tmpl {

bool Value::is_truthy() const {
  if (const auto* s = std::get_if<std::string>(this)) return !s->empty();
  if (const auto* list = std::get_if<ValueList>(this)) {
    for (const Value& item : *list) {
      if (item.is_truthy()) return true;
    }
    return false;
  }
  if (std::holds_alternative<ValueMap>(*this)) return true;
  return std::get<bool>(*this);
}

}  // namespace tmpl
}  // namespace velto_core
