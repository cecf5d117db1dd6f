// The built-ins of the symbol tables' family.
#include <cmath>

#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/math/tables.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

constexpr double kMaxWords = 10'000;
// No placeholder word is longer than this, its space included.
constexpr std::uint64_t kWordBytes = 16;

}  // namespace

std::optional<Value> Parser::call_symbols(const std::string& name, std::vector<Arg>& args) {
  if (name != "lorem") return std::nullopt;
  const Value* first = first_positional(args);
  double count = 0;
  if (first && (first->is<Value::Number>() || first->is<Value::Int>())) count = first->as_number().value_or(0);
  if (!(count > 0)) count = 0;
  count = std::trunc(std::min(count, kMaxWords));
  auto words = static_cast<std::size_t>(count);
  if (!charge(words * kWordBytes)) return Value::None{};
  return Value::Inlines{text_inlines(math::placeholder_words(words))};
}

}  // namespace velto_readers::typst
