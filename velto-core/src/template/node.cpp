#include "velto-core/src/template/node.hpp"

#include <utility>
#include <vector>

#include "velto-core/src/error.hpp"

namespace velto_core {

Error Error::from(const tmpl::TemplateError& error) { return templating(error.message()); }

namespace tmpl {
namespace {

using Base = std::variant<std::string, ValueList, ValueMap, bool>;

bool has_children(const Value& v) {
  if (const auto* list = std::get_if<ValueList>(&v)) return !list->empty();
  if (const auto* map = std::get_if<ValueMap>(&v)) return !map->empty();
  return false;
}

// Calls `f` with every child of a list or map, in order.
template <class V, class F>
void each_child(V& v, F&& f) {
  if (auto* list = std::get_if<ValueList>(&v)) {
    for (auto& item : *list) f(item);
  } else if (auto* map = std::get_if<ValueMap>(&v)) {
    for (auto& entry : *map) f(entry.second);
  }
}

// A value of the same kind without its children: texts and booleans whole,
// lists sized like the original, maps with its keys, all holding empty texts.
Base shell(const Value& v) {
  if (const auto* list = std::get_if<ValueList>(&v)) return ValueList(list->size());
  if (const auto* map = std::get_if<ValueMap>(&v)) {
    ValueMap out;
    for (const auto& [key, item] : *map) out.emplace_hint(out.end(), key, Value());
    return out;
  }
  return static_cast<const Base&>(v);
}

}  // namespace

// Children that have children of their own are moved onto a work list and
// taken apart one level at a time, so destructors never nest more than one
// level deep.
Value::~Value() {
  std::vector<Value> pending;
  auto take = [&](Value& child) {
    if (has_children(child)) pending.push_back(std::move(child));
  };
  each_child(*this, take);
  while (!pending.empty()) {
    Value next = std::move(pending.back());
    pending.pop_back();
    each_child(next, take);
  }
}

Value::Value(const Value& other) : variant(shell(other)) {
  std::vector<std::pair<Value*, const Value*>> pending;
  if (has_children(other)) pending.emplace_back(this, &other);
  while (!pending.empty()) {
    auto [to, from] = pending.back();
    pending.pop_back();
    // The shell already holds a slot per child, in the same order.
    auto fill = [&](Value& slot, const Value& item) {
      static_cast<Base&>(slot) = shell(item);
      if (has_children(item)) pending.emplace_back(&slot, &item);
    };
    if (const auto* list = std::get_if<ValueList>(from)) {
      auto& slots = std::get<ValueList>(*to);
      for (std::size_t i = 0; i < list->size(); ++i) fill(slots[i], (*list)[i]);
    } else {
      auto slot = std::get<ValueMap>(*to).begin();
      for (const auto& entry : std::get<ValueMap>(*from)) fill((slot++)->second, entry.second);
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a->index() != b->index()) return false;
    if (const auto* list = std::get_if<ValueList>(a)) {
      const auto& other_list = std::get<ValueList>(*b);
      if (list->size() != other_list.size()) return false;
      for (std::size_t i = 0; i < list->size(); ++i) pending.emplace_back(&(*list)[i], &other_list[i]);
    } else if (const auto* map = std::get_if<ValueMap>(a)) {
      const auto& other_map = std::get<ValueMap>(*b);
      if (map->size() != other_map.size()) return false;
      auto it = other_map.begin();
      for (const auto& [key, item] : *map) {
        if (key != it->first) return false;
        pending.emplace_back(&item, &it->second);
        ++it;
      }
    } else if (static_cast<const Base&>(*a) != static_cast<const Base&>(*b)) {
      return false;
    }
  }
  return true;
}

// A list is true when any item, however deep, is.
bool Value::is_truthy() const {
  std::vector<const Value*> pending{this};
  while (!pending.empty()) {
    const Value* v = pending.back();
    pending.pop_back();
    if (const auto* s = std::get_if<std::string>(v)) {
      if (!s->empty()) return true;
    } else if (const auto* list = std::get_if<ValueList>(v)) {
      for (const Value& item : *list) pending.push_back(&item);
    } else if (std::holds_alternative<ValueMap>(*v) || std::get<bool>(*v)) {
      return true;
    }
  }
  return false;
}

}  // namespace tmpl
}  // namespace velto_core
