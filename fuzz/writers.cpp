// Every writer on documents built to carry extreme numbers: heading levels,
// list starts, row and column spans, row-head column counts, note numbers
// and hashes, column widths and image sizes at 2^63 - 1, its negation, -1,
// 0 and their neighbours.  The input picks the shapes and the values; a
// writer may refuse a document (the output budget), never crash.
#include <cmath>
#include <limits>

#include "fuzz/checks.hpp"

namespace {

namespace ast = velto_ast::ast;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Slot 0 matters: once the input is used up every pick is index 0, so number() then returns kMax,
// not zero. Byte 200 gives 200 % 23 = 16, which is 1 << 20. 9007199254740993 is 2^53 + 1, which a
// double cannot hold exactly.
constexpr std::int64_t kNumbers[] = {
    kMax,  kMin,  kMax - 1, kMin + 1, -1000, -2,    -1,          0,           1,
    2,     3,     6,        7,        10,    1000,  1001,        1 << 20,     2147483647,
    2147483648LL, 4294967295LL, 4294967296LL, 9007199254740993LL, -2147483648LL,
};

// NaN never equals itself, so a document holding it fails plain equality even against its own
// copy; same_document then falls back to comparing JSON forms.
constexpr double kWidths[] = {0.0, -1.0, 0.5, 1.0, 2.0, 1e308, -1e308, 1e-308,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};

// Bounds on the shapes, so that one input stays small under the sanitizers.
constexpr int kDepth = 4;
constexpr std::size_t kMost = 4;

// Reads the input a byte at a time; past its end every choice is 0.
class Picker {
 public:
  // Keeps only the pointer, so the input must outlive the picker.
  Picker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool done() const { return pos_ >= size_; }
  // Spends one byte per choice, even past the end. n must not be zero, and since a byte stops at
  // 255, a larger table would have entries that are never picked.
  std::size_t below(std::size_t n) { return byte() % n; }
  std::int64_t number() { return kNumbers[below(std::size(kNumbers))]; }
  double width() { return kWidths[below(std::size(kWidths))]; }
  std::size_t count() { return below(kMost + 1); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Numbers written into attributes that writers read as sizes or counts.
std::string number_text(Picker& p) {
  // The suffix can change the kind of number: 10 with ".5" reads "10.5", and 1 with "e400" is
  // beyond the range of a double.
  static constexpr std::string_view kUnits[] = {"", "px", "%", "in", "cm", "em", ".5", "e400"};
  return std::to_string(p.number()) + std::string(kUnits[p.below(std::size(kUnits))]);
}

ast::Attr attr(Picker& p) {
  static constexpr std::string_view kKeys[] = {"width", "height", "startFrom", "start",
                                              "level", "colspan", "rowspan", "number"};
  ast::Attr a;
  // An exhausted input picks 0 here and gets empty attributes, so the tail of a document carries
  // none.
  if (p.below(2) == 0) return a;
  // Identifiers run from id0 to id255 and may repeat. Byte 1 gives id1, the target that the links
  // built in inlines() point to.
  a.identifier = "id" + std::to_string(p.byte());
  if (p.below(2) == 0) a.classes.emplace_back("numberLines");
  for (std::size_t n = p.below(3); n > 0; --n)
    a.attributes.emplace_back(std::string(kKeys[p.below(std::size(kKeys))]), number_text(p));
  return a;
}

// Declared early because the recursion is mutual: a note among inlines holds blocks, and blocks
// hold inlines.
ast::Blocks blocks(Picker& p, int depth);

ast::Inlines inlines(Picker& p, int depth) {
  ast::Inlines out;
  for (std::size_t n = p.count(); n > 0 && !p.done(); --n) {
    // At kDepth the kind is fixed to plain text without spending a byte. Every nested call passes
    // depth + 1, so this is what ends the recursion while input remains.
    const std::size_t kind = depth >= kDepth ? 0 : p.below(8);
    switch (kind) {
      case 0: out.push_back(ast::Str{"w" + std::to_string(p.byte())}); break;
      case 1: out.push_back(ast::Space{}); break;
      case 2: out.push_back(ast::Note{blocks(p, depth + 1)}); break;
      case 3: {
        ast::Citation c;
        c.citationId = "c";
        c.citationNoteNum = p.number();
        c.citationHash = p.number();
        c.citationMode = static_cast<ast::CitationMode>(p.below(3));
        out.push_back(ast::Cite{{c}, inlines(p, depth + 1)});
        break;
      }
      case 4:
        out.push_back(ast::Image(attr(p), inlines(p, depth + 1), ast::Target{"i.png", ""}));
        break;
      case 5:
        out.push_back(ast::Link(attr(p), inlines(p, depth + 1), ast::Target{"#id1", "t"}));
        break;
      case 6: out.push_back(ast::Span{attr(p), inlines(p, depth + 1)}); break;
      default: out.push_back(ast::Emph{inlines(p, depth + 1)}); break;
    }
  }
  return out;
}

std::vector<ast::Row> rows(Picker& p, std::size_t ncols, int depth) {
  std::vector<ast::Row> out;
  for (std::size_t r = p.count(); r > 0 && !p.done(); --r) {
    ast::Row row;
    // Gives 0 to ncols + 1 cells, so a row may fall short of the declared columns or overrun them
    // by one: with 4 columns, up to 5 cells.
    for (std::size_t c = p.below(ncols + 2); c > 0; --c) {
      ast::Cell cell;
      cell.alignment = static_cast<ast::Alignment>(p.below(4));
      // Both tests succeed once the input has run out, so cells built after that point span kMax
      // rows and columns.
      if (p.below(2) == 0) cell.row_span = p.number();
      if (p.below(2) == 0) cell.col_span = p.number();
      cell.blocks = blocks(p, depth + 1);
      row.cells.push_back(std::move(cell));
    }
    out.push_back(std::move(row));
  }
  return out;
}

ast::Block table(Picker& p, int depth) {
  ast::Table t;
  const std::size_t ncols = p.count();
  for (std::size_t c = 0; c < ncols; ++c) {
    ast::ColSpec spec;
    spec.alignment = static_cast<ast::Alignment>(p.below(4));
    // Otherwise the column keeps the width a new ColSpec starts with.
    if (p.below(2) == 0) spec.width.width = p.width();
    t.col_specs.push_back(spec);
  }
  t.head.rows = rows(p, ncols, depth);
  for (std::size_t b = p.below(3); b > 0; --b) {
    ast::TableBody body;
    // Picked independently of ncols, so it can be negative or far beyond the columns the table
    // has.
    body.row_head_columns = p.number();
    body.head = rows(p, ncols, depth);
    body.body = rows(p, ncols, depth);
    t.bodies.push_back(std::move(body));
  }
  t.foot.rows = rows(p, ncols, depth);
  if (p.below(2) == 0) t.caption.blocks.push_back(ast::Plain{inlines(p, depth + 1)});
  return ast::TableBlock{std::move(t)};
}

ast::Block block(Picker& p, int depth) {
  // At the limit only a paragraph is built, and its inlines, one level deeper, are plain text
  // only.
  const std::size_t kind = depth >= kDepth ? 0 : p.below(12);
  switch (kind) {
    case 0: return ast::Para{inlines(p, depth + 1)};
    case 1: {
      ast::Header h;
      h.level = p.number();
      h.attr = attr(p);
      h.content = inlines(p, depth + 1);
      return h;
    }
    case 2: {
      ast::OrderedList list;
      list.list_attributes.start = p.number();
      list.list_attributes.style = static_cast<ast::ListNumberStyle>(p.below(7));
      list.list_attributes.delim = static_cast<ast::ListNumberDelim>(p.below(4));
      // The item count is fixed before the items are read, and this loop does not stop at the end
      // of the input: the remaining items come out as empty block lists.
      for (std::size_t n = p.count(); n > 0; --n) list.items.push_back(blocks(p, depth + 1));
      return list;
    }
    case 3: return table(p, depth);
    case 4: return ast::CodeBlock{attr(p), "code " + number_text(p)};
    case 5: return ast::Div{attr(p), blocks(p, depth + 1)};
    case 6: return ast::BlockQuote{blocks(p, depth + 1)};
    case 7: {
      ast::BulletList list;
      for (std::size_t n = p.count(); n > 0; --n) list.items.push_back(blocks(p, depth + 1));
      return list;
    }
    case 8: {
      ast::DefinitionList list;
      ast::DefinitionItem item;
      item.term = inlines(p, depth + 1);
      // A term may have no definitions at all, or up to kMost.
      for (std::size_t n = p.count(); n > 0; --n) item.definitions.push_back(blocks(p, depth + 1));
      list.items.push_back(std::move(item));
      return list;
    }
    case 9: {
      ast::Figure f;
      f.attr = attr(p);
      f.caption->blocks.push_back(ast::Plain{inlines(p, depth + 1)});
      f.content = blocks(p, depth + 1);
      return f;
    }
    case 10: return ast::HorizontalRule{};
    default: {
      ast::LineBlock lines;
      for (std::size_t n = p.count(); n > 0; --n) lines.lines.push_back(inlines(p, depth + 1));
      return lines;
    }
  }
}

// Passes depth on unchanged, since block() adds the level for whatever it nests.
ast::Blocks blocks(Picker& p, int depth) {
  ast::Blocks out;
  for (std::size_t n = p.count(); n > 0 && !p.done(); --n) out.push_back(block(p, depth));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input is not turned away: it yields zero flags and an empty document, which still
  // goes through the round trip and every writer.
  Picker p(data, size);
  velto_core::WriterOptions options;
  // The first byte also chooses numbered sections, a table of contents and
  // an EPUB split level, which walk the heading levels too.
  const std::uint8_t flags = p.byte();
  options.number_sections = (flags & 1) != 0;
  options.toc = (flags & 2) != 0;
  // Negative picks wrap in the unsigned cast, so -1 becomes the largest std::size_t.
  if ((flags & 4) != 0) options.toc_depth = static_cast<std::size_t>(p.number());
  if ((flags & 8) != 0) {
    auto epub = std::make_shared<velto_core::EpubOptions>();
    epub->split_level = static_cast<std::size_t>(p.number());
    options.epub = std::move(epub);
  }
  velto_core::Document doc;
  // Repeated until the input is used up, so longer inputs make longer
  // documents rather than deeper ones.
  while (!p.done()) {
    // Each call spends at least the byte for its count, even when it returns no blocks, so the
    // outer loop always ends. The returned list lives until the inner loop finishes, so its blocks
    // can be moved out.
    for (ast::Block& b : blocks(p, 0)) doc.blocks.push_back(std::move(b));
  }
  velto_fuzz::check_json_round_trip(doc);
  // Unlike the reader targets, which pick one writer by hash, this runs every built writer on the
  // same document. The media bag is empty, so the image target i.png has no data behind it, and a
  // refusal is simply discarded.
  for (std::string_view to : velto_fuzz::built_writers())
    (void)velto::render_body(to, doc, velto_core::media::MediaBag{}, options);
  return 0;
}
