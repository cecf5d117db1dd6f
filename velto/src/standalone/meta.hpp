// Metadata as template values: each value written in the output format by
// the writer itself, a JSON mirror of them for "meta-json", and the plain
// readings of "title", "date" and "author".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/interfaces.hpp"
#include "velto-core/src/options.hpp"
#include "velto-core/src/template/node.hpp"

namespace velto::standalone {

// The JSON values metadata turns into have the shape of template values
// (texts, booleans, lists, objects ordered by key), so they are template
// values, and share their flat teardown, copy and comparison.
using Json = velto_core::tmpl::Value;
using JsonArray = velto_core::tmpl::ValueList;
using JsonObject = velto_core::tmpl::ValueMap;

// Compact JSON text: no blanks, keys in order, control characters escaped.
std::string write_json(const Json& value);

// The value rendered by the writer.  Blocks get `suffix` after a non-empty
// rendering; without a suffix only a single Plain or Para survives.
velto_core::Result<velto_core::tmpl::Value> meta_to_value(const velto_ast::ast::MetaValue& value,
                                                          const velto_core::Writer& writer,
                                                          const velto_core::WriterOptions& options,
                                                          std::optional<std::string_view> suffix);

// The template value and its JSON mirror in one walk; blocks get the
// template suffix on one side and the JSON suffix on the other.
velto_core::Result<std::pair<velto_core::tmpl::Value, Json>> meta_to_value_pair(
    const velto_ast::ast::MetaValue& value, const velto_core::Writer& writer,
    const velto_core::WriterOptions& options, std::string_view template_suffix,
    std::string_view json_suffix);

Json value_to_json(const velto_core::tmpl::Value& value);

// The plain text and plain inlines of a top-level field; empty for a field
// that is missing or not text-like.
std::string plain_meta(const velto_ast::ast::Meta& meta, std::string_view key);
velto_ast::ast::Inlines plain_meta_inlines(const velto_ast::ast::Meta& meta, std::string_view key);

// The plain inlines of every author (the "author" field, a list or one
// value) whose plain text is not empty.
std::vector<velto_ast::ast::Inlines> author_plain_inlines(const velto_ast::ast::Meta& meta);

}  // namespace velto::standalone
