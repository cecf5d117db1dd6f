// The intermediate block tree: blocks whose text is still raw Markdown, and
// the side maps of the block pass that resolution consumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/ir_memory.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace velto_readers::commonmark {

// A record kept out of line: the fields of rare kinds (tables, lists,
// attributes, tags), which in place would make every block or node several
// times its size.  Absent reads as the empty record, so copy and equality
// are those of a field; writing through it, or a non-const read, stores one.
template <class T>
class OutOfLine {
 public:
  OutOfLine() = default;
  OutOfLine(const OutOfLine& other) : ptr_(other.ptr_ ? make(*other.ptr_) : nullptr) {}
  OutOfLine(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(const OutOfLine& other) {
    if (this != &other) ptr_ = other.ptr_ ? make(*other.ptr_) : nullptr;
    return *this;
  }
  OutOfLine& operator=(OutOfLine&&) noexcept = default;
  OutOfLine& operator=(T value) {
    ptr_ = make(std::move(value));
    return *this;
  }

  const T& operator*() const {
    static const T empty{};
    return ptr_ ? *ptr_ : empty;
  }
  T& operator*() {
    if (!ptr_) ptr_ = make();
    return *ptr_;
  }
  const T* operator->() const { return &**this; }
  T* operator->() { return &**this; }

  // False while nothing was stored: reading gives the empty record.
  explicit operator bool() const { return ptr_ != nullptr; }

  friend bool operator==(const OutOfLine& a, const OutOfLine& b) { return *a == *b; }

 private:
  // The record comes from the tree's memory (ir_memory.hpp), as its lists do.
  struct Drop {
    void operator()(T* p) const noexcept {
      p->~T();
      ir_memory::Scope::release(p, sizeof(T));
    }
  };
  using Ptr = std::unique_ptr<T, Drop>;

  template <class... A>
  static Ptr make(A&&... args) {
    static_assert(alignof(T) <= 8, "pools align to 8 bytes");
    void* room = ir_memory::Scope::allocate(sizeof(T));
    try {
      return Ptr(new (room) T(std::forward<A>(args)...));
    } catch (...) {
      ir_memory::Scope::release(room, sizeof(T));
      throw;
    }
  }

  Ptr ptr_;
};

struct IrBlock;
using IrBlocks = std::vector<IrBlock, ir_memory::Allocator<IrBlock>>;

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

// The fields of every kind but text blocks and headings.
struct IrRare {
  velto_ast::ast::Attr attr;          // CodeBlock, Div
  std::string format;                 // RawBlock
  IrBlocks blocks;                    // Div, BlockQuote
  std::vector<std::string> lines;     // LineBlock
  std::vector<IrDefItem> def_items;   // DefinitionList
  std::vector<IrBlocks, ir_memory::Allocator<IrBlocks>> items;  // BulletList, OrderedList
  std::int64_t start = 1;             // OrderedList
  velto_ast::ast::ListNumberStyle style = velto_ast::ast::ListNumberStyle::DefaultStyle;
  velto_ast::ast::ListNumberDelim delim = velto_ast::ast::ListNumberDelim::DefaultDelim;
  OutOfLine<commonmark::PipeTable> pipe_table;  // PipeTable
  OutOfLine<commonmark::GridTable> grid_table;  // GridTable
  OutOfLine<commonmark::TextTable> text_table;  // TextTable
  bool operator==(const IrRare&) const;
};

// One block; the fields a kind does not use stay empty.  All but the text
// and level live in one record out of line, so that the list of a
// document's top-level blocks (alive until the model is built), mostly
// paragraphs, holds little more than their texts.  Reading `rare` of a
// block that has none gives the empty record without storing one; so
// blocks only read are read through a const path.
struct IrBlock {
  enum class Kind : std::uint8_t {
    Para, Plain, Heading, CodeBlock, HtmlBlock, RawBlock, HorizontalRule, Div, BlockQuote,
    LineBlock, DefinitionList, BulletList, OrderedList, PipeTable, GridTable, TextTable,
  };

  // CodeBlock: where its code and its attributes are.
  enum class Code : std::uint8_t {
    // The code is `code_text()`, the attributes in `rare`.
    Text,
    // `span` holds its lines as the document has them, each still to lose
    // up to four spaces at its start (`scan::strip_code_indent`).
    IndentedSpan,
    // The code is `span`, and `text` holds its fence's info string, made
    // into attributes only when the block is resolved: a document of code
    // blocks would otherwise keep a record out of line per block, for an
    // attribute that is mostly one class, through the whole resolve.
    FencedSpan,
  };

  Kind kind = Kind::Para;
  Code code = Code::Text;
  std::int32_t level = 0;           // Heading
  ir_memory::Text text;             // Para, Plain, Heading, CodeBlock, HtmlBlock, RawBlock
  // CodeBlock, HtmlBlock, RawBlock, Heading: their text when it lies in the
  // input as it stands (which outlives the tree), `text` then empty.
  std::string_view span;
  OutOfLine<IrRare> rare;

  // The text of a block that holds text.
  std::string_view code_text() const { return span.data() != nullptr ? span : std::string_view(text); }

  bool operator==(const IrBlock&) const = default;
};

inline bool IrDefItem::operator==(const IrDefItem&) const = default;
inline bool IrRare::operator==(const IrRare&) const = default;

struct IrDocument {
  IrBlocks blocks;
  std::map<std::string, LinkDef> links;
  std::map<std::string, IrBlocks> notes;
  std::map<std::string, std::int32_t> examples;
  // The length of the text read, its tabs expanded.
  std::size_t text_size = 0;
};

}  // namespace velto_readers::commonmark
