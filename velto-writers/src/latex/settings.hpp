// The settings every block and inline routine of the LaTeX and Beamer
// writers receives and passes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velto-core/src/options.hpp"

namespace velto_writers::latex {

// Slides: Beamer, lists shown at once; IncrementalSlides: Beamer, list
// items revealed one by one; Document: the LaTeX writer.
enum class Context : std::uint8_t { Slides = 0, IncrementalSlides = 1, Document = 2 };

struct RenderSettings {
  // Line width for filling; list items and notes narrow it.
  std::size_t columns = velto_core::kDefaultColumns;
  // Nesting depth of numbered lists; chooses the list counter.
  std::size_t depth = 0;
  Context context = Context::Document;
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
  bool smart = false;
  // Present only when highlighting with a theme.
  const velto_core::Highlighter* highlighter = nullptr;
  // Idiomatic highlighting: code for the listings package.
  bool idiomatic = false;
  // How many notes and table cells enclose the text being written; each
  // copies it again into its own text.
  std::size_t copy_depth = 0;
  // The text stands in a table cell, where "\\" would end the row, or in
  // a list term, which Beamer's lists refuse it in: line breaks are
  // written as "\newline".
  bool in_cell = false;
  // The text is typeset in one line (a list term, a caption, a simple
  // cell), where display math cannot stand: it is written in-line, in the
  // display style.
  bool one_line = false;
  // The text is part of a command's argument (a note in a heading or a
  // font command, any note of Beamer), where no verbatim text can stand:
  // code blocks are written as lines in typewriter type.
  bool no_verbatim = false;
  // The text stands inside a list, quote, note or table cell, where no
  // float can.
  bool nested = false;
  // The text stands in a table's cell: a table there is a tabular, since a
  // longtable cannot stand inside another.
  bool in_table = false;
  // The text stands in a paragraph column of a table, whose width is
  // fixed: code and the source of formulas shown as text may break inside
  // their runs of characters instead of running into the next column.
  bool breakable_code = false;
};

// The inline-only flags: the text is a heading's own text (anchors become
// hyper targets), or stands inside an underline or strike-out command
// (math with dollar signs, external links boxed), or is written again into
// the table of contents (link commands, which are fragile there, protected),
// or is a heading's short title (no anchors: a label there is written into
// the table of contents and the running heads and breaks them).
struct InlineFlags {
  bool in_heading = false;
  bool in_ul_st = false;
  bool moving = false;
  bool no_anchors = false;
  // Inside a command that boxes its argument: display math in-line.
  bool no_display = false;
};

}  // namespace velto_writers::latex
