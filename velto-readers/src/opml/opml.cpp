/*
 * Scans an outline into an element tree and turns it into a document: head fields become metadata,
 * and each outline reached becomes a heading at its nesting depth, followed by the blocks of its
 * note. The reader finds head and body, fills the metadata through tokenize_meta, then hands the
 * body to emit_outlines, which calls emit_one for an outline before going into its children.
 * Blocks are therefore appended in document order. A note that fails to parse stops the walk, and
 * its error is returned.
 */
#include "velto-readers/src/opml/opml.hpp"

#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/mod.hpp"
#include "velto-readers/src/html/mod.hpp"
#include "velto-readers/src/opml/scan.hpp"
#include "velto-readers/src/opml/smart.hpp"

namespace velto_readers::opml {

namespace ast = velto_ast::ast;
using velto_core::Extension;
using velto_core::Extensions;

namespace {

// Notes are read with the Markdown reader's default set, whatever the
// outline reader was given.
constexpr Extension kNoteExtensions[] = {
    Extension::Smart, Extension::Strikeout, Extension::Superscript, Extension::Subscript,
    Extension::PipeTables, Extension::Footnotes, Extension::TaskLists, Extension::TexMathDollars,
    Extension::FencedDivs, Extension::BracketedSpans, Extension::RawHtml, Extension::HeaderAttributes,
    Extension::FencedCodeAttributes, Extension::InlineCodeAttributes, Extension::LinkAttributes,
    Extension::DefinitionLists, Extension::GridTables, Extension::MultilineTables,
    Extension::SimpleTables, Extension::TableCaptions, Extension::LineBlocks, Extension::FancyLists,
    Extension::ExampleLists, Extension::Startnum, Extension::YamlMetadataBlock,
    Extension::RizoziTitleBlock, Extension::AutoIdentifiers, Extension::ImplicitHeaderReferences,
    Extension::ImplicitFigures, Extension::RawAttribute, Extension::InlineNotes, Extension::NativeDivs,
    Extension::NativeSpans, Extension::MarkdownInHtmlBlocks, Extension::RawTex, Extension::Citations,
    Extension::TableAttributes, Extension::BlankBeforeBlockquote, Extension::BlankBeforeHeader,
    Extension::FencedCodeBlocks, Extension::BacktickCodeBlocks, Extension::EscapedLineBreaks,
    Extension::IntrawordUnderscores, Extension::AllSymbolsEscapable, Extension::SpaceInAtxHeader};

velto_core::ReaderOptions note_options() {
  velto_core::ReaderOptions options;
  for (Extension e : kNoteExtensions) options.extensions.set(e);
  options.tab_stop = 4;
  options.greedy_paragraphs = true;
  return options;
}

// Folds only the letters A to Z, byte by byte, so "LINK" matches "link" while non-ASCII bytes must
// be equal.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

const scan::Element* child_named(const scan::Element& e, std::string_view name) {
  for (const scan::Element& c : e.children)
    if (c.name == name) return &c;
  return nullptr;
}

// The element itself when it has the name, else its first child of it.
const scan::Element* find_part(const std::vector<scan::Element>& top, std::string_view name) {
  for (const scan::Element& e : top) {
    if (e.name == name) return &e;
    if (const scan::Element* c = child_named(e, name)) return c;
  }
  return nullptr;
}

// Null stands for no head, no such field, or a field without a "__text" attribute; field_inlines
// turns each of these into an empty list.
const std::string* field_text(const scan::Element* head, std::string_view name) {
  const scan::Element* field = head ? child_named(*head, name) : nullptr;
  return field ? field->attr("__text") : nullptr;
}

ast::Inlines field_inlines(const scan::Element* head, std::string_view name) {
  const std::string* text = field_text(head, name);
  return text ? tokenize_meta(*text) : ast::Inlines{};
}

// One outline's heading and note.
velto_core::Result<void> emit_one(const scan::Element& e, std::int64_t depth, ast::Blocks& out,
                                  const velto_core::ReaderOptions& notes) {
  // Without a text attribute the heading is still emitted, with no content, so child outlines keep
  // a parent heading.
  ast::Inlines text;
  if (const std::string* t = e.attr("text")) text = smart::smart_inlines(html::parse_inline_fragment(*t));
  const std::string* type = e.attr("type");
  // A link outline stays a heading, with its whole text inside a single Link. A missing url gives
  // an empty target.
  if (type && ascii_iequal(*type, "link")) {
    const std::string* url = e.attr("url");
    ast::Inlines link;
    link.emplace_back(ast::Link{ast::Attr{}, std::move(text), ast::Target{url ? *url : std::string(), ""}});
    text = std::move(link);
  }
  out.emplace_back(ast::Header{depth, ast::Attr{}, std::move(text)});
  if (const std::string* note = e.attr("_note")) {
    auto doc = commonmark::CommonmarkReader().read(*note, notes);
    if (!doc) return velto_core::fail(doc.error());
    for (ast::Block& b : doc->blocks) out.push_back(std::move(b));
  }
  return {};
}

// Every outline below the body, depth first, with a stack of the elements
// being walked rather than one frame per level.
velto_core::Result<void> emit_outlines(const scan::Element& body, ast::Blocks& out) {
  const velto_core::ReaderOptions notes = note_options();
  struct Frame {
    const scan::Element* element;
    std::size_t next = 0;
  };
  std::vector<Frame> stack{{&body}};
  while (!stack.empty()) {
    // This reference points into the vector, so the push_back below may leave it dangling, and it
    // must not be used after that. child stays valid because it refers to the element tree, not to
    // the stack.
    Frame& top = stack.back();
    if (top.next == top.element->children.size()) {
      stack.pop_back();
      continue;
    }
    // next advances before the name is tested, so the walk resumes at the following sibling, both
    // after a skipped child and after a finished subtree.
    const scan::Element& child = top.element->children[top.next++];
    if (child.name != "outline") continue;
    // The stack size is the depth: with only the body on the stack a child gets level 1, and its
    // own outlines get 2. The level has no upper cap here.
    auto done = emit_one(child, static_cast<std::int64_t>(stack.size()), out, notes);
    if (!done) return done;
    stack.push_back(Frame{&child});
  }
  return {};
}

}  // namespace

// Splits the text into alternating runs of white space and other characters: "May 2024" gives Str,
// Space, Str. A white-space run holding a line feed or carriage return gives SoftBreak instead.
ast::Inlines tokenize_meta(std::string_view text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    bool white = scan::white_space_at(text, i) > 0;
    bool breaks = false;
    while (j < text.size()) {
      std::size_t n = scan::white_space_at(text, j);
      if ((n > 0) != white) break;
      if (text[j] == '\n' || text[j] == '\r') breaks = true;
      // n is zero for a character that is not white space, so its length comes from decoding;
      // stepping by n there would never end.
      j += white ? n : velto_ast::unicode::decode(text, j).length;
    }
    if (!white) {
      out.emplace_back(ast::Str{std::string(text.substr(i, j - i))});
    } else if (breaks) {
      out.emplace_back(ast::SoftBreak{});
    } else {
      out.emplace_back(ast::Space{});
    }
    i = j;
  }
  return out;
}

velto_core::Result<ast::Document> OpmlReader::read(std::string_view input,
                                                   const velto_core::ReaderOptions&) const {
  std::vector<scan::Element> top = scan::scan_document(input);
  const scan::Element* head = find_part(top, "head");
  const scan::Element* body = find_part(top, "body");
  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  doc.meta.insert_or_assign("title", ast::MetaValue(ast::MetaInlines{field_inlines(head, "title")}));
  doc.meta.insert_or_assign("date", ast::MetaValue(ast::MetaInlines{field_inlines(head, "dateModified")}));
  ast::MetaList authors;
  // The title and date are set even when their fields are absent, as empty inlines, while the
  // author list gets an entry only when ownerName exists.
  if (head && child_named(*head, "ownerName"))
    authors.items.emplace_back(ast::MetaInlines{field_inlines(head, "ownerName")});
  doc.meta.insert_or_assign("author", ast::MetaValue(std::move(authors)));
  if (body) {
    auto done = emit_outlines(*body, doc.blocks);
    if (!done) return velto_core::fail(done.error());
  }
  return doc;
}

}  // namespace velto_readers::opml
