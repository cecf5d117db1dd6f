// Macros a document defines with "#+MACRO: name template" and calls as
// "{{{name(arguments)}}}": each call is replaced by its template, "$1",
// "$2"... by the arguments, before the text is parsed, as Org expands them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_readers::org::macros {

// The text with the calls of its defined macros expanded, outside the lines
// `verbatim` marks (verbatim blocks); none when it defines no macro.  An
// unknown macro and one whose template Emacs would evaluate ("(eval ...)")
// stay as written.  `failed` is set once the expansions would weigh more
// than `allowance` bytes.
std::optional<std::string> expand(const std::vector<std::string_view>& lines, const std::vector<bool>& verbatim,
                                  std::uint64_t allowance, bool& failed);

}  // namespace velto_readers::org::macros
