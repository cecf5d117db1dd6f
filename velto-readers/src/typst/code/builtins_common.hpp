// What the three files of text, layout and structure built-ins share: their
// name tables and the taking apart of argument lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

struct Parser;

namespace builtins {

// What a built-in call costs before it builds its value.
inline constexpr std::uint64_t kBuiltinSteps = 8;

using Builtin = Value (*)(Parser&, std::vector<Arg>&);
struct Entry {
  std::string_view name;
  Builtin run;
};

// The built-in of that name run on the arguments, or nothing when the table
// has no such name.
std::optional<Value> run(const Entry* table, std::size_t size, Parser& p, const std::string& name,
                         std::vector<Arg>& args);

// More than one block, or one that is not a paragraph.
bool is_block_level(const ast::Blocks& blocks);
Value single(ast::Inline inline_);
Value one_block(ast::Block block);
// A built-in whose call and content are dropped.
Value dropped(Parser&, std::vector<Arg>&);
// A built-in that only styles or places its content: the content is the
// value, as it was given (the last positional content argument), else none.
Value kept(Parser&, std::vector<Arg>& args);
// The first positional argument, or none; its value may be taken.
Value* first(std::vector<Arg>& args);
// The inlines or blocks of a value, taken from it (none gives none).
ast::Inlines take_inlines(Value* v);
ast::Blocks take_blocks(Value* v);

}  // namespace builtins
}  // namespace velto_readers::typst
