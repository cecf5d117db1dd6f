// The RTF reader's formatting records, and a paragraph's formatted pieces
// turned into nested model inlines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/rtf/code_pages.hpp"

namespace velto_readers::rtf::inlines {

struct CharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool superscript = false;
  bool subscript = false;
  bool small_caps = false;
  bool all_caps = false;
  bool hidden = false;
  bool monospace = false;

  bool operator==(const CharFormat&) const = default;
  // The flags that make wrappers (all but caps, hidden and monospace).
  bool same_wrappers(const CharFormat& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && strikeout == o.strikeout &&
           superscript == o.superscript && subscript == o.subscript && small_caps == o.small_caps;
  }
};

struct GroupState {
  std::int32_t uc = 1;
  CharFormat format;
  // The current font (none before the first "\f") and the code page its
  // bytes are read in.
  std::optional<std::int32_t> font;
  code_pages::CodePage page = code_pages::CodePage::of(1252);
};

struct StyleFormat {
  std::optional<std::int32_t> font;
  std::optional<bool> bold, italic, underline, strikeout, superscript, subscript, small_caps, all_caps, hidden;

  // The stylesheet's reading of one control word.
  void apply_control(std::string_view name, bool has_param, std::int32_t param);
};

struct Atom {
  enum class Kind : std::uint8_t { Node, Text, Space, Break };
  Kind kind = Kind::Text;
  CharFormat format;
  std::string text;                            // Text
  std::optional<velto_ast::ast::Inline> node;  // Node
};

velto_ast::ast::Inlines build_inlines(std::vector<Atom> atoms);

// The code text of a paragraph wholly in plain monospace text, or nothing.
std::optional<std::string> mono_code_block(const std::vector<Atom>& atoms);

// Sheds a Strong or Emph that covers the whole list, repeatedly, inside
// the bookmark spans that cover it.
velto_ast::ast::Inlines strip_heading_emphasis(velto_ast::ast::Inlines list);

// Links every stretch between formatting wrappers to `target`; wrappers
// stay outside the links.
velto_ast::ast::Inlines linkify(const velto_ast::ast::Target& target, velto_ast::ast::Inlines list);

}  // namespace velto_readers::rtf::inlines
