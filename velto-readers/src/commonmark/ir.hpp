// The intermediate block tree: blocks whose text is still raw Markdown, and
// the side maps of the block pass that resolution consumes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace velto_readers::commonmark {

struct IrBlock;
using IrBlocks = std::vector<IrBlock>;

struct IrDefItem {
  std::string term;
  std::vector<IrBlocks> definitions;
  bool operator==(const IrDefItem&) const;
};

struct LinkDef {
  std::string destination;
  std::string title;
  bool operator==(const LinkDef&) const = default;
};

// One block; the fields a kind does not use stay empty.
struct IrBlock {
  enum class Kind : std::uint8_t {
    Para, Plain, Heading, CodeBlock, HtmlBlock, RawBlock, HorizontalRule, Div, BlockQuote,
    LineBlock, DefinitionList, BulletList, OrderedList, PipeTable, GridTable, TextTable,
  };

  Kind kind = Kind::Para;
  std::string text;                 // Para, Plain, Heading, CodeBlock, HtmlBlock, RawBlock
  std::int32_t level = 0;           // Heading
  velto_ast::ast::Attr attr;        // CodeBlock, Div
  std::string format;               // RawBlock
  IrBlocks blocks;                  // Div, BlockQuote
  std::vector<std::string> lines;   // LineBlock
  std::vector<IrDefItem> def_items; // DefinitionList
  std::vector<IrBlocks> items;      // BulletList, OrderedList
  std::int64_t start = 1;           // OrderedList
  velto_ast::ast::ListNumberStyle style = velto_ast::ast::ListNumberStyle::DefaultStyle;
  velto_ast::ast::ListNumberDelim delim = velto_ast::ast::ListNumberDelim::DefaultDelim;
  commonmark::PipeTable pipe_table;  // PipeTable
  commonmark::GridTable grid_table;  // GridTable
  commonmark::TextTable text_table;  // TextTable

  bool operator==(const IrBlock&) const = default;
};

inline bool IrDefItem::operator==(const IrDefItem&) const = default;

struct IrDocument {
  IrBlocks blocks;
  std::map<std::string, LinkDef> links;
  std::map<std::string, IrBlocks> notes;
  std::map<std::string, std::int32_t> examples;
};

}  // namespace velto_readers::commonmark
