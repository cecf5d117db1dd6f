// Small builders for the ODT writer's tests.
#pragma once

#include <string>
#include <utility>

#include "velto-core/src/options.hpp"
#include "velto-writers/src/odt/builder.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::odt::testing {

namespace ast = velto_ast::ast;
using html::testing::blocks;
using html::testing::inlines;
using html::testing::para;
using html::testing::plain;
using html::testing::words;

// The body the blocks render to, insertions in place.
inline std::string body_of(const ast::Blocks& bs, const velto_core::WriterOptions& options = {}) {
  Builder b(options);
  // One builder takes the blocks in turn, so the text gathers in order and the finished body is
  // asked for once, after the last of them.
  for (const ast::Block& block : bs) b.render_block(block, std::nullopt);
  return b.finished_body();
}

inline std::string body_of_inlines(ast::Inlines ins) {
  return body_of(blocks(ast::Plain{std::move(ins)}));
}

inline ast::Inline str(std::string_view s) { return ast::Str{std::string(s)}; }

// T cannot be deduced from the argument, so callers name it, as in wrap<ast::Emph>(content). It
// must accept the inlines as its only brace initialiser and convert to ast::Inline.
template <class T>
ast::Inline wrap(ast::Inlines content) {
  return T{std::move(content)};
}

inline ast::Attr attr(std::string id, std::vector<std::pair<std::string, std::string>> kvs = {}) {
  ast::Attr a;
  a.identifier = std::move(id);
  a.attributes = std::move(kvs);
  return a;
}

}  // namespace velto_writers::odt::testing
