/*
 * Builds small EPUB containers in memory from strings, reads them with EpubReader, and flattens
 * the resulting documents into one line of text that a test can compare with a literal. XML from
 * package_xml, container_xml and page goes through zip to become bytes, read turns the bytes into
 * a document, and show walks its tree. The two show overloads call each other, also by way of
 * lists, because blocks hold inlines while a note holds blocks. No state is kept between calls.
 */
#include "velto-readers/tests/epub/book.hpp"

#include <variant>

#include "velto-core/src/container/zip.hpp"
#include "velto-readers/src/epub/epub.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto_readers::epub::testing {

namespace ast = velto_ast::ast;
namespace zipc = velto_core::container::zip;

// Names and data are stored just as given, so a test can also pack entries that do not form a
// complete book.
velto_core::Bytes zip(const Entries& entries) {
  zipc::ZipArchive archive;
  for (const auto& [name, data] : entries) (void)archive.store(name, velto_core::as_bytes(data));
  return *std::move(archive).finish();
}

// The path goes into the attribute unescaped, so it must already be valid attribute text; a quote
// or an ampersand would change the XML itself.
std::string container_xml(const std::string& full_path) {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
         "<rootfile full-path=\"" + full_path + "\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>";
}

// Each argument is spliced in as raw XML and must hold complete elements. An empty string still
// leaves an empty element, so a package that lacks a manifest or spine has to be written by hand.
std::string package_xml(const std::string& metadata, const std::string& manifest,
                        const std::string& spine) {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + metadata + "</metadata>"
         "<manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>";
}

// The epub prefix is declared here so that a body can use epub:type without declaring it.
std::string page(const std::string& body) {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title></head><body>" + body +
         "</body></html>";
}

velto_core::Bytes simple_book(const Entries& chapters, const Entries& extra) {
  std::string manifest;
  std::string spine;
  Entries entries{{"mimetype", "application/epub+zip"},
                  {"META-INF/container.xml", container_xml("OEBPS/content.opf")}};
  // Identifiers come from a counter, not from the file name, so they stay distinct even when a
  // file is listed twice. The first chapter, say ch1.xhtml, gets id c0, the href ch1.xhtml and the
  // entry OEBPS/ch1.xhtml: the href is relative to the package's directory.
  int n = 0;
  for (const auto& [file, body] : chapters) {
    std::string id = "c" + std::to_string(n++);
    manifest += "<item id=\"" + id + "\" href=\"" + file + "\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    entries.emplace_back("OEBPS/" + file, page(body));
  }
  // The package can only be added after the loop, once manifest and spine are complete.
  entries.emplace_back("OEBPS/content.opf", package_xml("", manifest, spine));
  // Extra entries need their full names: they get no OEBPS/ prefix and no manifest item.
  for (const auto& e : extra) entries.push_back(e);
  return zip(entries);
}

velto_core::Result<velto_core::ReadOutput> read(const velto_core::Bytes& book) {
  velto_core::ReaderOptions options;
  using E = velto_core::Extension;
  // The expected strings in the tests depend on this set, as they contain Div, Span and Raw nodes.
  options.extensions = {E::RawHtml, E::NativeDivs, E::NativeSpans};
  return EpubReader().read_media(book, options);
}

namespace {

// Empty parts leave no trace: with no identifier, one class and two pairs the result is ".a{k=v
// m=n}", and an empty Attr gives "".
std::string attr_text(const ast::Attr& a) {
  std::string out;
  if (!a.identifier.empty()) out += "#" + a.identifier;
  for (const auto& c : a.classes) out += "." + c;
  if (!a.attributes.empty()) {
    out += "{";
    for (std::size_t i = 0; i < a.attributes.size(); ++i) {
      out += (i ? " " : "") + a.attributes[i].first + "=" + a.attributes[i].second;
    }
    out += "}";
  }
  return out;
}

// Every item has its own brackets, which keeps a list without items, "[]", apart from a list with
// one empty item, "[[]]".
std::string lists(const std::vector<ast::Blocks>& items) {
  std::string out = "[";
  for (const auto& i : items) out += "[" + show(i) + "]";
  return out + "]";
}

}  // namespace

std::string show(const ast::Inlines& inlines) {
  std::string out;
  for (const ast::Inline& in : inlines) {
    // The test is on the text so far, not on the position, so a leading node that prints nothing
    // is followed by no separator.
    if (!out.empty()) out += " ";
    std::visit(
        [&](const auto& i) {
          using T = std::decay_t<decltype(i)>;
          if constexpr (std::is_same_v<T, ast::Str>) {
            out += i.text;
          } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak>) {
            // Both kinds print alike, so a comparison cannot tell a line break in the source from
            // a space.
            out += "_";
          } else if constexpr (std::is_same_v<T, ast::Emph>) {
            out += "Emph[" + show(i.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            out += "Strong[" + show(i.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            // Only the URL of the target is printed; a difference elsewhere in the target does not
            // show.
            out += "Link" + attr_text(*i.attr()) + "(" + i.target()->url + ")[" +
                   show(i.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            out += "Image" + attr_text(*i.attr()) + "(" + i.target()->url + ")[" +
                   show(i.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Span>) {
            out += "Span" + attr_text(*i.attr) + "[" + show(i.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            out += "Code" + attr_text(*i.attr) + "(" + i.text + ")";
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            out += "Note[" + show(i.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            out += "Raw(" + i.format->name + ":" + i.text + ")";
          } else {
            // Other kinds print only their position in the variant, without content. The number
            // shifts if a kind is inserted before it.
            out += "Inline" + std::to_string(in.index());
          }
        },
        in.variant());
  }
  return out;
}

std::string show(const ast::Blocks& blocks) {
  std::string out;
  for (const ast::Block& block : blocks) {
    if (!out.empty()) out += " ";
    std::visit(
        [&](const auto& b) {
          using T = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<T, ast::Para>) {
            out += "Para[" + show(b.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Plain>) {
            out += "Plain[" + show(b.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            out += "H" + std::to_string(b.level) + attr_text(*b.attr) + "[" + show(b.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::Div>) {
            out += "Div" + attr_text(*b.attr) + "[" + show(b.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            out += "Quote[" + show(b.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::BulletList>) {
            out += "Bullets" + lists(b.items);
          } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
            // Only the items are printed, so a wrong start number or numbering style would go
            // unnoticed.
            out += "Ordered" + lists(b.items);
          } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
            out += "Raw(" + b.format->name + ":" + b.text + ")";
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            // The code itself is left out, so tests see only that a block is there and its
            // attributes.
            out += "CodeBlock" + attr_text(*b.attr);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            out += "Figure" + attr_text(*b.attr) + "{" + show(b.caption->blocks) + "}[" + show(b.content) + "]";
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            // Only cells of the bodies' own rows are printed, with no mark between rows: two rows
            // of one cell look the same as one row of two.
            out += "Table" + attr_text(b.table->attr) + "{" + show(b.table->caption.blocks) + "}[";
            // Declared outside all three loops so that the space also separates cells of different
            // rows and bodies.
            bool first = true;
            for (const auto& body : b.table->bodies) {
              for (const auto& row : body.body) {
                for (const auto& cell : row.cells) {
                  out += (first ? "" : " ") + std::string("[") + show(cell.blocks) + "]";
                  first = false;
                }
              }
            }
            out += "]";
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            out += "Defs[";
            // Each term is followed by its definitions as a list, so a term with one empty
            // definition prints as "(t)[[]]".
            for (const auto& item : b.items) out += "(" + show(item.term) + ")" + lists(item.definitions);
            out += "]";
          } else {
            out += "Block" + std::to_string(block.index());
          }
        },
        block.variant());
  }
  return out;
}

}  // namespace velto_readers::epub::testing
