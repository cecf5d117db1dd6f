// The inline scanner of the DokuWiki reader: one left-to-right pass over a
// text with recursive scans for nested emphasis and quotes, bounded by the
// depth counter and a per-text step budget.
#pragma once

#include <cstddef>
#include <string>

#include "velto-readers/src/dokuwiki/shared.hpp"

namespace velto_readers::dokuwiki {

// A remembered forward search for the first position at or after a start
// that satisfies a fixed test; valid for later starts up to its answer.
struct NextMemo {
  std::size_t from = npos;
  std::size_t at = npos;
};

// One text under inline scanning, shared by its scans and the construct
// routines.
struct Scanner {
  View text;
  Finder finder;
  Flags flags;
  std::size_t budget;
  NextMemo dollar_closer;
  NextMemo pct_closer;

  Scanner(View t, Flags f);
  // The initial budget of a text of `length` code points.
  static std::size_t initial_budget(std::size_t length);
  void charge(std::size_t units) { budget = units >= budget ? 0 : budget - units; }
};

// Scans a whole text as the content of a tag: a fresh scanner and budget.
ast::Inlines scan_content(View text, Flags flags, unsigned depth);

// Appends the text of inlines the way monospace shows them.
void push_mono_text(const ast::Inlines& inlines, std::string& out);

}  // namespace velto_readers::dokuwiki
