// The one reader behind every Markdown input name; the dialect comes from
// the extension set and the `greedy_paragraphs` flag alone.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::commonmark {

// The input as the block pass reads it: a leading byte-order mark dropped
// and CR / CRLF turned into LF; the block pass expands tabs to the next
// multiple of 4 columns per line.
struct Normalized {
  // The input itself where it holds no CR, else its copy so rewritten.
  std::variant<std::string_view, std::string> text;
  // Whether `text` holds tabs: the block pass expands them in the lines
  // that hold them (`block::parse`), and tells a line that ended in one.
  bool tabs = false;

  std::string_view view() const {
    return std::visit([](const auto& s) { return std::string_view(s); }, text);
  }
};

Normalized normalize(std::string_view input);

class CommonmarkReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::commonmark
