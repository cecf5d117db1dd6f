// Greater blocks: "#+begin_NAME" ... "#+end_NAME".
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/org/context.hpp"

namespace velto_readers::org::greater {

// The name of an opening line, as written, or none.
std::optional<std::string_view> greater_block_open(std::string_view line);

// The name, in ASCII lower case, of an end line ("#+end_NAME", any case,
// trailing blanks allowed), or none.
std::optional<std::string> greater_block_end(std::string_view line);

// The body lines as one text: the common indentation of the non-blank
// lines removed, a line feed after every line.  With `unescape_commas`,
// a line whose text after blanks and tabs is commas followed by "*" or
// "#+" loses one comma (the escape Org writes before such lines).
std::string dedent_verbatim(std::span<const std::string_view> body, bool unescape_commas);

using ParseBody = std::function<velto_ast::ast::Blocks()>;

// The block of a greater block named `name` with its opening line's
// `parameters`; `parse_body` reads the body as blocks.  A comment block
// gives none.
std::optional<velto_ast::ast::Block> build_block(std::string_view name,
                                                 std::string_view parameters,
                                                 std::span<const std::string_view> body,
                                                 const ParseBody& parse_body,
                                                 const InlineContext& ctx);

}  // namespace velto_readers::org::greater
