// Writing the JSON interchange form: one pass appending into one text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_ast::codec::ser {

std::string write_document_string(const ast::Document& doc);
// The bytes write_document_string(doc) gives, counted without making them.
std::size_t document_text_size(const ast::Document& doc);

void write_meta_map(std::string& out, const ast::Meta& meta);
void write_meta(std::string& out, const ast::MetaValue& value);
void write_block(std::string& out, const ast::Block& block);
void write_inline(std::string& out, const ast::Inline& inl);
void write_block_list(std::string& out, const ast::Blocks& blocks);
void write_inline_list(std::string& out, const ast::Inlines& inlines);
void write_attr(std::string& out, const ast::Attr& attr);
void write_target(std::string& out, const ast::Target& target);
void write_caption(std::string& out, const ast::Caption& caption);
void write_string(std::string& out, std::string_view text);
// A column width as the shortest text that reads back as the same double.
void write_width(std::string& out, double width);

}  // namespace velto_ast::codec::ser
