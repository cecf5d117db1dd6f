// Fence groups, mfenced and tables: the parts that need no element tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-readers/src/mathml/text.hpp"

namespace velto_readers::mathml {

// A recognised fence character; without a code point it stands for no
// fence on that side.
struct Fence {
  std::string tex;
  std::optional<char32_t> code_point;
  std::uint8_t cls = 0;
  bool present() const { return code_point.has_value(); }
};

// A row, or the rest of a row after an opening fence.
struct Level {
  std::vector<Piece> pieces;
  Fence close;           // the fence that ended it
  std::size_t next = 0;  // the first child after it
};

// The fence an mo of this (token-trimmed) text is, if any.
std::optional<Fence> fence_of(std::string_view text);

Piece render_group(const Fence& open, const std::vector<Piece>& pieces, const Fence& close);

// The separators attribute as characters, white space dropped.
std::vector<std::string> separator_list(std::string_view separators);

// An mfenced element's result from its rendered pieces (separators
// included) and its open and close attributes.
Piece fenced_result(std::vector<Piece> pieces, std::string_view open, std::string_view close, Faces faces,
                    bool in_script);

struct MatrixEnvironment {
  std::string_view environment;
  std::string_view left;  // "" when the environment has its own fences
  std::string_view right;
};
std::optional<MatrixEnvironment> matrix_environment(std::string_view open, std::string_view close);

// The rows of cell texts as the environment: padded to the widest row,
// cells joined by "&", rows ended by "\\".
std::string matrix_text(std::vector<std::vector<std::string>>& rows, std::string_view environment);
std::string join_cells(const std::vector<std::string>& cells);

// ---- scripts

// One side of an mmultiscripts element.
struct ScriptSide {
  bool present = false;
  std::string subs;
  std::string sups;
};

// The base of a script: braced when grouped or scripted.
std::string brace_base(const Piece& piece);
Piece multiscripts_piece(const Piece& base, const ScriptSide& pre, const ScriptSide& post);

}  // namespace velto_readers::mathml
