// Reading the JSON interchange form: a single-pass cursor that goes straight
// from bytes to model values.  No depth limit: every tagged value and every
// skipped value checks the remaining stack and continues on a fresh segment
// when it runs low.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/stack.hpp"

// Propagates the failure of a Result-returning expression.
#define VELTO_TRY(expr)                                                   \
  do {                                                                    \
    if (auto velto_try_r = (expr); !velto_try_r)                          \
      return std::unexpected(std::move(velto_try_r.error()));             \
  } while (0)
#define VELTO_TRY_CAT2(a, b) a##b
#define VELTO_TRY_CAT(a, b) VELTO_TRY_CAT2(a, b)
#define VELTO_TRY_ASSIGN(lhs, expr) VELTO_TRY_ASSIGN_(VELTO_TRY_CAT(velto_tmp_, __LINE__), lhs, expr)
#define VELTO_TRY_ASSIGN_(tmp, lhs, expr)                          \
  auto tmp = (expr);                                               \
  if (!tmp) return std::unexpected(std::move(tmp.error()));        \
  lhs = std::move(*tmp)
// Unpacks a tuple result into new names: VELTO_TRY_UNPACK((expr), a, b).
#define VELTO_TRY_UNPACK(expr, ...) \
  VELTO_TRY_UNPACK_(VELTO_TRY_CAT(velto_tmp_, __LINE__), expr, __VA_ARGS__)
#define VELTO_TRY_UNPACK_(tmp, expr, ...)                   \
  auto tmp = expr;                                          \
  if (!tmp) return std::unexpected(std::move(tmp.error())); \
  auto [__VA_ARGS__] = std::move(*tmp)

namespace velto_ast::codec::de {

using velto_core::Result;
using ast::Text;

// Reads a whole document (the bytes must be UTF-8).
Result<ast::Document> from_json_bytes(velto_core::ByteView bytes);

// The decoding cursor.  A plain copyable value: a copy with another position
// reads the same input independently (deferred content of tagged values).
class Reader {
 public:
  explicit Reader(std::string_view input) : in_(input) {}

  std::size_t position() const { return pos_; }

  // A failure "{description} at byte {offset}".
  std::unexpected<velto_core::Error> fail_at(std::string_view description,
                                             std::size_t offset) const;
  std::unexpected<velto_core::Error> fail_here(std::string_view description) const {
    return fail_at(description, pos_);
  }

  void skip_ws() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }
  // The next byte after whitespace, or none at the end of the input.
  std::optional<char> peek() {
    skip_ws();
    if (pos_ >= in_.size()) return std::nullopt;
    return in_[pos_];
  }
  // The next bytes are exactly `word`; consumes them when they are.
  bool take_word(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Inline for the byte that is there; the failure is out of line.
  Result<void> expect(char c) {
    skip_ws();
    if (pos_ < in_.size() && in_[pos_] == c) {
      ++pos_;
      return {};
    }
    return missing(c);
  }
  Result<void> open_array() { return expect('['); }
  Result<void> close_array() { return expect(']'); }
  Result<void> comma() { return expect(','); }
  // The separator rule: true after a comma, false after `close`.
  Result<bool> separator(char close);

  Result<Text> parse_text();
  Result<std::uint16_t> parse_hex4();

  struct Number {
    std::string_view text;
    bool fractional = false;  // has a fraction or an exponent
  };
  Result<Number> scan_number();
  Result<std::int64_t> parse_i64();

  Result<void> skip_one_value();
  Result<void> skip_value();

  // `[`, elements read by `elem(reader)`, `]`.
  template <class Elem>
  auto parse_array(Elem&& elem)
      -> Result<velto_ast::ast::ListOf<typename decltype(elem(*this))::value_type>> {
    using T = typename decltype(elem(*this))::value_type;
    velto_ast::ast::ListOf<T> out;
    VELTO_TRY(open_array());
    skip_ws();
    if (pos_ < in_.size() && in_[pos_] == ']') {
      ++pos_;
      return out;
    }
    for (;;) {
      VELTO_TRY_ASSIGN(T value, elem(*this));
      out.push_back(std::move(value));
      VELTO_TRY_ASSIGN(bool more, separator(']'));
      if (!more) return out;
    }
  }

  // `{`, members handed to `member(reader, key)`, which reads the value,
  // `}`.  With `if_empty`, an empty object fails with that description
  // just past its `}`.
  template <class Member>
  Result<void> parse_object(Member&& member, std::string_view if_empty = {}) {
    VELTO_TRY(expect('{'));
    skip_ws();
    if (pos_ < in_.size() && in_[pos_] == '}') {
      ++pos_;
      if (!if_empty.empty()) return fail_here(if_empty);
      return {};
    }
    for (;;) {
      VELTO_TRY_ASSIGN(Text key, parse_text());
      VELTO_TRY(expect(':'));
      VELTO_TRY(member(*this, std::move(key)));
      VELTO_TRY_ASSIGN(bool more, separator('}'));
      if (!more) return {};
    }
  }

  // One tagged object; `decode(reader, tag, present)` builds the value.
  template <class Decode>
  auto tagged_value(Decode&& decode) -> decltype(decode(*this, Text{}, true));

  template <class Decode>
  auto parse_tagged(Decode&& decode) -> decltype(decode(*this, Text{}, true)) {
    return velto_core::stack::maybe_grow(kRedZone, kSegment,
                                         [&] { return tagged_value(decode); });
  }

  Result<Text> parse_tag_only();
  Result<void> unit_content(bool present);
  Result<void> require_present(bool present) const {
    if (!present) return fail_here("missing field `c`");
    return {};
  }
  std::unexpected<velto_core::Error> fail(std::string_view tag) const;

  template <class T>
  Result<void> store(std::optional<T>& slot, T value, std::string_view field) {
    if (slot) return fail_here("duplicate field `" + std::string(field) + "`");
    slot = std::move(value);
    return {};
  }

  static constexpr std::size_t kRedZone = 256 * 1024;
  static constexpr std::size_t kSegment = 8 * 1024 * 1024;

 private:
  Result<void> skip_container(char close);
  [[gnu::noinline]] std::unexpected<velto_core::Error> missing(char c) const;

  std::string_view in_;
  std::size_t pos_ = 0;
};

template <class Decode>
auto Reader::tagged_value(Decode&& decode) -> decltype(decode(*this, Text{}, true)) {
  using R = decltype(decode(*this, Text{}, true));
  std::optional<Text> tag;
  std::optional<R> decoded;
  bool seen_content = false;
  std::size_t content_start = 0;
  std::size_t content_end = 0;
  auto member = [&](Reader& self, Text key) -> Result<void> {
    // Compared as a view: against a string, a literal is measured first.
    const std::string_view name = key;
    if (name == "t") {
      if (tag) return fail_here("duplicate field `t`");
      VELTO_TRY_ASSIGN(tag, parse_text());
    } else if (name == "c") {
      if (seen_content) return fail_here("duplicate field `c`");
      seen_content = true;
      if (tag) {
        R r = decode(self, *tag, true);
        if (!r) return std::unexpected(std::move(r.error()));
        decoded.emplace(std::move(r));
      } else {
        skip_ws();
        content_start = pos_;
        VELTO_TRY(skip_value());
        content_end = pos_;
      }
    } else {
      VELTO_TRY(skip_value());
    }
    return {};
  };
  VELTO_TRY(parse_object(member, "missing field `t`"));
  if (!tag) return fail_here("missing field `t`");
  if (decoded) return std::move(*decoded);
  if (seen_content) {
    Reader sub = *this;
    sub.pos_ = content_start;
    R r = decode(sub, *tag, true);
    if (!r) return r;
    if (sub.pos_ != content_end) return fail_here("trailing content in tagged value");
    return r;
  }
  return decode(*this, *tag, false);
}

}  // namespace velto_ast::codec::de
