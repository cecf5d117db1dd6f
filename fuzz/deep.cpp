// Every writer on documents nested thousands of levels deep: tables in
// tables, divisions, block quotes, list items, definitions, figures and
// notes, one kind or a mix of them level after level, with or without a
// paragraph beside each level's nested block.  The input picks the depth
// (up to 10,000), the run of kinds, the siblings and the writer.  A writer
// stays linear at any depth and may refuse a document with the output
// budget's error, never crash, hang or run out of memory.
#include <cstdint>

#include "fuzz/checks.hpp"

namespace {

namespace ast = velto_ast::ast;

constexpr std::size_t kDepths[] = {8, 64, 512, 2000, 5000, 10000};

enum class Kind : std::uint8_t {
  kTable, kDiv, kQuote, kBullet, kOrdered, kDefinition, kFigure, kNote, kCount
};

ast::Blocks word_para(std::string_view word) {
  ast::Inlines words;
  words.push_back(ast::Str{std::string(word)});
  ast::Blocks out;
  out.push_back(ast::Para{std::move(words)});
  return out;
}

ast::Cell cell(ast::Blocks blocks) {
  ast::Cell c;
  c.blocks = std::move(blocks);
  return c;
}

// One level around `inner`; with `sibling` the level also holds a word
// beside it (a paragraph, or a second cell in a table's row).
ast::Blocks wrap(Kind kind, ast::Blocks inner, bool sibling) {
  ast::Blocks out;
  switch (kind) {
    case Kind::kTable: {
      ast::Table t;
      ast::Row row;
      row.cells.push_back(cell(std::move(inner)));
      t.col_specs.emplace_back();
      if (sibling) {
        row.cells.push_back(cell(word_para("c")));
        t.col_specs.emplace_back();
      }
      ast::TableBody body;
      body.body.push_back(std::move(row));
      t.bodies.push_back(std::move(body));
      out.push_back(ast::TableBlock{std::move(t)});
      return out;
    }
    case Kind::kDiv: out.push_back(ast::Div{ast::Attr{}, std::move(inner)}); break;
    case Kind::kQuote: out.push_back(ast::BlockQuote{std::move(inner)}); break;
    case Kind::kBullet: {
      ast::BulletList list;
      list.items.push_back(std::move(inner));
      out.push_back(std::move(list));
      break;
    }
    case Kind::kOrdered: {
      ast::OrderedList list;
      list.items.push_back(std::move(inner));
      out.push_back(std::move(list));
      break;
    }
    case Kind::kDefinition: {
      ast::DefinitionList list;
      ast::DefinitionItem item;
      item.term.push_back(ast::Str{"t"});
      item.definitions.push_back(std::move(inner));
      list.items.push_back(std::move(item));
      out.push_back(std::move(list));
      break;
    }
    case Kind::kFigure: {
      ast::Figure f;
      f.content = std::move(inner);
      out.push_back(std::move(f));
      break;
    }
    case Kind::kNote:
    case Kind::kCount: {
      ast::Inlines words;
      words.push_back(ast::Str{"n"});
      words.push_back(ast::Note{std::move(inner)});
      out.push_back(ast::Para{std::move(words)});
      break;
    }
  }
  if (sibling) out.push_back(ast::Para{{ast::Str{"s"}}});
  return out;
}

Kind kind_of(std::uint8_t b) {
  return static_cast<Kind>((b & 0x7f) % static_cast<std::uint8_t>(Kind::kCount));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // One writer an input, or (past the writers' names) the JSON form's round
  // trip, which the reader targets check only on what a reader builds.
  const auto& writers = velto_fuzz::built_writers();
  const std::size_t pick = data[0] % (writers.size() + 1);
  std::size_t depth = kDepths[data[1] % std::size(kDepths)];
  const std::uint8_t flags = data[2];
  // The rest of the input is the run of kinds, repeated level after level:
  // one byte a level's kind (its low bits) and whether it has a sibling
  // (its high bit, when the flags ask for siblings at all).
  const std::uint8_t* run = data + 3;
  const std::size_t run_size = size - 3;
  ast::Blocks doc_blocks = word_para("x");
  for (std::size_t level = 0; level < depth; ++level) {
    const std::uint8_t b = run_size == 0 ? 0 : run[level % run_size];
    const bool sibling = (flags & 1) != 0 && (b & 0x80) != 0;
    doc_blocks = wrap(kind_of(b), std::move(doc_blocks), sibling);
  }
  velto_core::Document doc;
  doc.blocks = std::move(doc_blocks);
  if (pick == writers.size()) {
    velto_fuzz::check_json_round_trip(doc);
    return 0;
  }
  velto_core::WriterOptions options;
  options.number_sections = (flags & 2) != 0;
  (void)velto::render_body(writers[pick], doc, velto_core::media::MediaBag{}, options);
  return 0;
}
