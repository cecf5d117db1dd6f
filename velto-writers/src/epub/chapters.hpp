// Chapter files of an EPUB book: their names and manifest ids, the map from
// every identifier to the chapter that holds it, and internal links rewritten
// to point across chapter files.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::epub {

namespace ast = velto_ast::ast;

struct Chapter {
  std::string file_name;  // ch001.xhtml
  std::string id;         // manifest id, ch001_xhtml
  ast::Blocks blocks;
};

// Identifier to the chapter file that holds it; the first chapter wins.
using IdFiles = std::map<std::string, std::string>;

// Chapter k (from 1) is "ch" + k zero-padded to three digits + ".xhtml".
std::vector<Chapter> build_chapter_files(std::vector<ast::Blocks> chapters);

// A manifest id for a file name: ASCII letters, digits and "-" kept, every
// other character "_", and "_" in front unless it starts with a letter or "_".
std::string item_id_for(std::string_view file_name);

void record_ids(const ast::Blocks& blocks, std::string_view file, IdFiles& id_files);
void record_inline_ids(const ast::Inlines& inlines, std::string_view file, IdFiles& id_files);
void record_id(std::string_view id, std::string_view file, IdFiles& id_files);

// A "#id" URL naming an identifier of `id_files` becomes "file#id"; every
// other URL is left as it is.
void rewrite_internal_links(ast::Target& target, const IdFiles& id_files);

}  // namespace velto_writers::epub
