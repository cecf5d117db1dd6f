// Bracketed links, images between "!", bare addresses and emoticon tokens of
// Jira markup.  Each routine either recognises its construct at a position,
// giving the inline and the index after it, or declines.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/jira/shared.hpp"

namespace velto_readers::jira {

// Scan steps left to one inline parse; a scan that finds it spent declines.
struct Allowance {
  std::size_t left = 0;
  bool take() {
    if (left == 0) return false;
    --left;
    return true;
  }
};

// min(8 × length + 64, 200000): the steps a scan over `length` characters may take.
std::size_t allowance_for(std::size_t length);

struct Parsed {
  velto_ast::ast::Inline inline_;
  std::size_t next;
};

// "[" at `p`: «[text|target]», «[target]», user, attachment, anchor and
// card links.  `depth` is the caller's inline depth.
std::optional<Parsed> parse_link(Chars a, std::size_t p, std::size_t end, int depth,
                                 Allowance& allowance);

// "!" at `p`: «!source!» or «!source|properties!».
std::optional<Parsed> parse_image(Chars a, std::size_t p, std::size_t end, Allowance& allowance);

// The end of a bare address starting at `p`.
std::optional<std::size_t> match_bare_url(Chars a, std::size_t p, std::size_t end);

struct Emoticon {
  std::string_view token;
  char32_t character;
};
std::span<const Emoticon> parenthesised_emoticons();  // looked up at "("
std::span<const Emoticon> smiley_emoticons();         // looked up at ":" and ";"

// The first row whose token stands at `p` and is not followed by a letter
// or digit: its character and the token's length.
std::optional<std::pair<char32_t, std::size_t>> match_token_symbol(Chars a, std::size_t p,
                                                                   std::span<const Emoticon> table);

}  // namespace velto_readers::jira
