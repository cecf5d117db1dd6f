/*
 * Moves the names out of its own vector into the metadata, where the result replaces an earlier
 * "author"; the number of names picks the value's shape.
 */
#include "velto-readers/src/authors.hpp"

#include <utility>

namespace velto_readers::authors {

namespace ast = velto_ast::ast;

void set_authors(ast::Meta& meta, std::vector<ast::Inlines> names) {
  if (names.size() == 1) {
    meta.insert_or_assign("author", ast::MetaInlines{std::move(names.front())});
  } else if (names.size() > 1) {
    ast::MetaList list;
    for (ast::Inlines& a : names) list.items.push_back(ast::MetaInlines{std::move(a)});
    meta.insert_or_assign("author", std::move(list));
  }
}

}  // namespace velto_readers::authors
