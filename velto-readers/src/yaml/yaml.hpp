// The YAML subset of metadata blocks and data files: mapping lines, compact
// maps, block and quoted scalars, one-line flow collections.  Scalars keep
// their source text; callers decide what a scalar means.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_readers::yaml {

struct Yaml {
  struct Plain {
    std::string text;
    bool operator==(const Plain&) const = default;
  };
  struct Quoted {
    std::string text;
    bool operator==(const Quoted&) const = default;
  };
  struct Block {
    std::string text;
    bool operator==(const Block&) const = default;
  };
  // Source order; duplicate keys stay separate pairs.
  struct Map {
    std::vector<std::pair<std::string, Yaml>> entries;
    bool operator==(const Map&) const;
  };
  struct Seq {
    std::vector<Yaml> items;
    bool operator==(const Seq&) const;
  };

  std::variant<Plain, Quoted, Block, Map, Seq> value;

  bool operator==(const Yaml&) const;
};

namespace detail {
// Never called.  Naming the destructor here has clang define it before
// anything instantiates std::pair<std::string, Yaml>; otherwise the pair's
// default-constructor check needs Map's destructor, which needs the pair
// complete, and the build fails.
inline void define_destructor(Yaml& y) { y.~Yaml(); }
}  // namespace detail

using Entries = std::vector<std::pair<std::string, Yaml>>;

// Malformed input; the caller supplies the message.
struct ParseError {
  bool operator==(const ParseError&) const = default;
};

// The entries of the top-level mapping, or nullopt (a refusal) when the text
// does not begin with a mapping line.
std::expected<std::optional<Entries>, ParseError> parse(std::string_view text);

// A whole data file: a mapping, a sequence or a scalar.
std::expected<Yaml, ParseError> parse_document(std::string_view text);

// The canonical text of a numeric scalar, or nullopt when it is no number.
std::optional<std::string> canonicalize_number(std::string_view text);

// The canonical text of sign, integer digits, fraction digits and exponent.
std::string render_decimal(bool negative, std::string_view integer, std::string_view fraction,
                           long long exponent);

// Lines joined as in a folded block scalar.
std::string fold(const std::vector<std::string>& lines);

}  // namespace velto_readers::yaml
