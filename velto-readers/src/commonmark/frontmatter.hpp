// Metadata at the very start of a Markdown text: a YAML block, a title block
// of "%" lines or one of key-value lines, whichever is switched on and
// matches first.  At most one block is taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/yaml/yaml.hpp"

namespace velto_readers::commonmark::frontmatter {

struct Extracted {
  // The text after the block, a view into the text given to `extract`;
  // none when no block was taken and the whole text is the body.
  std::optional<std::string_view> body;
  velto_ast::ast::Meta meta;
};

// Fails only on a YAML block that looks like a mapping but does not parse.
// `given` is the text before its tabs were expanded (its line ends LF):
// the YAML block is read from its lines there, since a tab is never YAML
// indentation.  Empty when the text holds no tab.  `text` may still hold
// tabs (it is then `given`): the lines a title block keeps are read with
// them expanded, as the block pass reads them.
velto_core::Result<Extracted> extract(std::string_view text,
                                      const velto_core::ReaderOptions& options,
                                      std::string_view given = {});

// Scalars are read as Markdown in the reader's own dialect.  Past a bound on
// the notes a block scalar's notes hold, `passed_limit` (when given, and
// while empty) names the bound, and the value is not whole.
velto_ast::ast::MetaValue yaml_to_meta(const yaml::Yaml& node,
                                       const velto_core::ReaderOptions& options,
                                       std::string* passed_limit = nullptr);

// The normalised key and the untrimmed value of a "Key: value" line.
std::optional<std::pair<std::string, std::string>> meta_key_line(std::string_view line);

// Stores the words of `lines` as literal inlines under `key`, replacing an
// earlier value.
void insert_meta_field(velto_ast::ast::Meta& meta, std::string key,
                       const std::vector<std::string>& lines);

}  // namespace velto_readers::commonmark::frontmatter
