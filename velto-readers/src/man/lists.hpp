// Runs of `.TP` and `.IP` items gathered into lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::man::lists {

// The mark "b)" gives start 2, LowerAlpha and OneParen.
struct Enumerated {
  std::int64_t start;
  velto_ast::ast::ListNumberStyle style;
  velto_ast::ast::ListNumberDelim delim;
};
struct BulletMark {};
// Also the answer for an empty mark and for a body in no known numbering.
struct PlainMark {};
using ListMark = std::variant<Enumerated, BulletMark, PlainMark>;

ListMark classify_mark(std::string_view mark);
std::optional<std::pair<std::int64_t, velto_ast::ast::ListNumberStyle>> enumerator_body(
    std::string_view text);

// The list being built: consecutive items of one kind share it.
class Pending {
 public:
  // A push may first append the finished run of another kind to `out`, so items must arrive in
  // document order with the same `out`.
  void push_bullet(velto_ast::ast::Blocks& out, velto_ast::ast::Blocks item);
  void push_ordered(velto_ast::ast::Blocks& out, const Enumerated& mark,
                    velto_ast::ast::Blocks item);
  void push_definition(velto_ast::ast::Blocks& out, velto_ast::ast::Inlines term,
                       velto_ast::ast::Blocks definition);
  // Needed after the last push; with nothing held it adds nothing.
  void flush(velto_ast::ast::Blocks& out);

 private:
  enum class Kind : std::uint8_t { None, Ordered, Bullet, Definition };
  Kind kind_ = Kind::None;
  // Set by the push that opens an ordered run, and left over from the last such run otherwise.
  velto_ast::ast::ListAttributes attributes_;
  std::vector<velto_ast::ast::Blocks> items_;
  std::vector<velto_ast::ast::DefinitionItem> definitions_;
};

}  // namespace velto_readers::man::lists
