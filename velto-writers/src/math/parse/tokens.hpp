// Small questions about one token, shared by the passes over token lists.
#pragma once

#include <string>
#include <variant>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::parse::tokens {

template <class T>
const T* as(const Token& t) {
  return std::get_if<T>(&t);
}

inline bool is_char(const Token& t, char32_t c) {
  auto* ch = as<tok::Char>(t);
  return ch && ch->c == c;
}

inline const std::string* command_name(const Token& t) {
  auto* cmd = as<tok::Command>(t);
  return cmd ? &cmd->name : nullptr;
}

}  // namespace velto_writers::math::parse::tokens
