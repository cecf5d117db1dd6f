// The numbering plan of one conversion, and the numbering part made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::docx::numbering {

struct Bullet {};
struct Task {
  bool checked = false;
};
struct Ordered {
  velto_ast::ast::ListNumberStyle style = velto_ast::ast::ListNumberStyle::DefaultStyle;
  velto_ast::ast::ListNumberDelim delim = velto_ast::ast::ListNumberDelim::DefaultDelim;
  std::int64_t start = 1;
};
using Shape = std::variant<Bullet, Task, Ordered>;

// The marker-less instance that the later paragraphs of an item refer to.
inline constexpr std::uint32_t kContinuation = 1000;

struct ListPlan {
  struct Abstract {
    std::uint32_t id = 0;
    Shape shape;
  };
  struct Instance {
    std::uint32_t abstract_id = 0;
    std::optional<std::int64_t> start;
  };
  std::vector<Abstract> abstracts;
  std::vector<Instance> instances;

  // A new instance of the ordered list's definition, starting at its start.
  std::uint32_t ordered(const velto_ast::ast::ListAttributes& attributes);
  std::uint32_t bullet();
  std::uint32_t task(bool checked);

 private:
  std::uint32_t instance(std::uint32_t abstract_id, const Shape& shape, std::optional<std::int64_t> start);
};

std::string numbering_xml(const ListPlan& plan);

}  // namespace velto_writers::docx::numbering
