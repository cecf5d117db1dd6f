// Text runs: smart punctuation of a text node (curly quotes, `Quoted`
// inlines, dashes and ellipses), the text of code elements, and the
// converted content of a code element as `Code` pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::html::convert::smart {

namespace ast = velto_ast::ast;

// The characters of one text node, with the partner each quote mark would
// close on, found in one backward pass so that no search is repeated.
class Items {
 public:
  explicit Items(std::string_view text);
  std::size_t size() const { return chars_.size(); }
  char32_t operator[](std::size_t i) const { return chars_[i]; }
  bool can_open(std::size_t i) const;
  // The closing partner of the quote at `i` before `end`, or none.
  std::optional<std::size_t> closer(std::size_t i, std::size_t end) const;

 private:
  std::u32string chars_;
  std::vector<std::uint32_t> next_double_, next_single_;
};

// Hyphen runs folded to dashes, full-stop runs to ellipses.
std::string fold_smart_punct(std::string_view text);

ast::Inlines resolve_smart(const Items& items, std::size_t start, std::size_t end);
// Text inside a code element: `Str` pieces, curly quotes and folded runs
// when `smart` is set.
void emit_code(const Items& items, bool smart, ast::Inlines& out);

// Appends to `out` each stretch of text of `content` as a `Code` with
// `attr`; formatting, links and spans keep their kind around codified
// content, every other inline stays as it is.
void codify(ast::Inlines& out, ast::Inlines content, const ast::Attr& attr);

}  // namespace velto_readers::html::convert::smart
