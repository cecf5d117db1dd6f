// Text rendered bottom up and copied up no more: a piece of text that holds
// more than a few words is kept aside in a store, and the text around it
// holds a hole where it goes, so text nested a thousand levels deep (a table
// in a cell of a table, a note in a note) is not copied again at each level.
// The holes are filled in once, when the text leaves the writer's layout.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velto_writers::common::pieces {

struct Hole {
  std::size_t at;     // where in the text the piece goes
  std::size_t piece;  // the piece's place in the store
};

struct Piece {
  std::string text;
  std::vector<Hole> holes;  // in the order of `at`
  // The filled text's length in the writer's own measure (characters,
  // columns).
  std::size_t length = 0;
};

using Store = std::vector<Piece>;

// `text` with its holes filled in, and theirs in turn.
std::string filled(std::string text, const std::vector<Hole>& holes, const Store& store);

}  // namespace velto_writers::common::pieces
