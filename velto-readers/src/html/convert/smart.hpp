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
struct MathSpan {
  std::string tex;
  bool display = false;
};

// Which delimiters of TeX math the scan of a text node looks for.
struct MathDelimiters {
  bool dollars = false;
  bool single_backslash = false;
  bool double_backslash = false;
  bool any() const { return dollars || single_backslash || double_backslash; }
};

class Items {
 public:
  // The characters of `text`, math spans found with `math` standing as one
  // item each.
  explicit Items(std::string_view text, MathDelimiters math = {});
  std::size_t size() const { return chars_.size(); }
  // A character, or a value above U+10FFFF for a math span.
  char32_t operator[](std::size_t i) const { return chars_[i]; }
  const MathSpan* math(std::size_t i) const {
    return chars_[i] >= kMathItem ? &spans_[chars_[i] - kMathItem] : nullptr;
  }
  bool can_open(std::size_t i) const;
  // The closing partner of the quote at `i` before `end`, or none.
  std::optional<std::size_t> closer(std::size_t i, std::size_t end) const;

 private:
  static constexpr char32_t kMathItem = 0x110000;
  void scan(std::string_view text, MathDelimiters math);
  void push_char(char32_t c) { chars_.push_back(c); }

  std::u32string chars_;
  std::vector<MathSpan> spans_;
  std::vector<std::uint32_t> next_double_, next_single_;
};

// Hyphen runs folded to dashes, full-stop runs to ellipses.
std::string fold_smart_punct(std::string_view text);

ast::Inlines resolve_smart(const Items& items, std::size_t start, std::size_t end);
// Text with math spans only: words and breaks, and `Math` for each span.
void emit_math_only(const Items& items, ast::Inlines& out);
// Text inside a code element: `Str` pieces, curly quotes and folded runs
// when `smart` is set.
void emit_code(const Items& items, bool smart, ast::Inlines& out);

// Appends to `out` each stretch of text of `content` as a `Code` with
// `attr`; formatting, links and spans keep their kind around codified
// content, every other inline stays as it is.
void codify(ast::Inlines& out, ast::Inlines content, const ast::Attr& attr);

}  // namespace velto_readers::html::convert::smart
