// Keyword lines ("#+KEY: value"): document metadata, the NAME and CAPTION
// waiting for the next element, header includes, or raw Org blocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/org/context.hpp"

namespace velto_readers::org::keyword {

struct Keyword {
  std::string_view key;  // as written
  std::string_view value;
};

std::optional<Keyword> keyword_line(std::string_view line);

// The NAME and CAPTION values waiting for the next element.
struct Affiliated {
  std::optional<velto_ast::ast::Inlines> caption;
  std::optional<std::string> name;
  bool waiting() const { return caption || name; }
  void drop() {
    caption.reset();
    name.reset();
  }
};

void handle_keyword(const Keyword& keyword, std::string_view line, const InlineContext& ctx,
                    velto_ast::ast::Meta& meta, Affiliated& affiliated,
                    velto_ast::ast::Blocks& out);

}  // namespace velto_readers::org::keyword
