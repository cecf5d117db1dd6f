/*
 * Maps format names to factories that build the matching reader or writer. Two constant tables
 * pair each name with a function pointer, and one lookup template and one listing template serve
 * both, so the public functions only choose a table. A successful lookup runs the factory and
 * hands the caller a newly built object. Nothing here changes at run time, so calls may come in
 * any order and do not affect one another.
 */
#include "velto/src/registry.hpp"

#include <algorithm>
#include <string>

#include "velto-readers/src/commonmark/mod.hpp"
#include "velto-readers/src/csv.hpp"
#include "velto-readers/src/docbook/docbook.hpp"
#include "velto-readers/src/docx/docx.hpp"
#include "velto-readers/src/dokuwiki/dokuwiki.hpp"
#include "velto-readers/src/epub/epub.hpp"
#include "velto-readers/src/html/mod.hpp"
#include "velto-readers/src/ipynb/ipynb.hpp"
#include "velto-readers/src/jira/jira.hpp"
#include "velto-readers/src/mediawiki/mediawiki.hpp"
#include "velto-readers/src/json.hpp"
#include "velto-readers/src/latex/mod.hpp"
#include "velto-readers/src/man/man.hpp"
#include "velto-readers/src/native/native.hpp"
#include "velto-readers/src/odt/odt.hpp"
#include "velto-readers/src/opml/opml.hpp"
#include "velto-readers/src/rst/rst.hpp"
#include "velto-readers/src/rtf/rtf.hpp"
#include "velto-readers/src/org/org.hpp"
#include "velto-readers/src/tsv.hpp"
#include "velto-readers/src/typst/typst.hpp"
#include "velto-writers/src/asciidoc/asciidoc.hpp"
#include "velto-writers/src/beamer/beamer.hpp"
#include "velto-writers/src/docbook/docbook.hpp"
#include "velto-writers/src/docx/docx.hpp"
#include "velto-writers/src/dokuwiki/dokuwiki.hpp"
#include "velto-writers/src/epub/epub.hpp"
#include "velto-writers/src/html/html.hpp"
#include "velto-writers/src/ipynb/ipynb.hpp"
#include "velto-writers/src/jira/jira.hpp"
#include "velto-writers/src/mediawiki/mediawiki.hpp"
#include "velto-writers/src/json.hpp"
#include "velto-writers/src/latex/latex.hpp"
#include "velto-writers/src/commonmark/commonmark.hpp"
#include "velto-writers/src/man/man.hpp"
#include "velto-writers/src/markdown/markdown.hpp"
#include "velto-writers/src/native/native.hpp"
#include "velto-writers/src/odt/odt.hpp"
#include "velto-writers/src/opml/opml.hpp"
#include "velto-writers/src/org/org.hpp"
#include "velto-writers/src/plain/plain.hpp"
#include "velto-writers/src/revealjs/revealjs.hpp"
#include "velto-writers/src/rst/rst.hpp"
#include "velto-writers/src/rtf/rtf.hpp"
#include "velto-writers/src/typst/typst.hpp"

namespace velto::registry {

using velto_core::AnyReader;
using velto_core::Error;

namespace {

template <class T>
AnyReader text_reader() {
  // The conversion to a pointer to velto_core::Reader happens before AnyReader sees the object, so
  // it is held through the text interface. T must derive from Reader and be default constructible,
  // because a factory takes no arguments.
  return AnyReader(std::unique_ptr<velto_core::Reader>(std::make_unique<T>()));
}
template <class T>
AnyReader bytes_reader() {
  // Same steps as text_reader, but through BytesReader. Which of the two a table row names decides
  // the interface the caller gets.
  return AnyReader(std::unique_ptr<velto_core::BytesReader>(std::make_unique<T>()));
}
template <class T>
AnyWriter text_writer() {
  return AnyWriter(std::unique_ptr<velto_core::Writer>(std::make_unique<T>()));
}
template <class T>
AnyWriter bytes_writer() {
  return AnyWriter(std::unique_ptr<velto_core::BytesWriter>(std::make_unique<T>()));
}

// A null factory marks a format whose reader or writer is not built yet.
struct ReaderEntry {
  // Compared byte for byte, so "HTML" does not find "html". The view points at a string literal
  // and stays valid for the whole run.
  std::string_view name;
  // Takes no name, so an object built for one alias cannot tell which alias was asked for.
  AnyReader (*make)();
};
struct WriterEntry {
  std::string_view name;
  AnyWriter (*make)();
};

// The eight Markdown names at the top, from "commonmark" to "markdown_github", build the same
// reader type, so any difference between those dialects has to reach the reader after it is built.
// Row order has no effect as long as names are unique: a repeated name would be listed twice, and
// lookup would only ever reach its first row.
constexpr ReaderEntry kReaders[] = {
    {"commonmark", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"commonmark_x", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"markdown", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"gfm", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"markdown_strict", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"markdown_mmd", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"markdown_phpextra", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"markdown_github", &text_reader<velto_readers::commonmark::CommonmarkReader>},
    {"json", &text_reader<velto_readers::json::JsonReader>},
    {"native", &text_reader<velto_readers::native::NativeReader>},
    {"html", &text_reader<velto_readers::html::HtmlReader>},
    {"csv", &text_reader<velto_readers::csv::CsvReader>},
    {"tsv", &text_reader<velto_readers::tsv::TsvReader>},
    {"opml", &text_reader<velto_readers::opml::OpmlReader>},
    {"rst", &text_reader<velto_readers::rst::RstReader>},
    {"ipynb", &text_reader<velto_readers::ipynb::IpynbReader>},
    {"mediawiki", &text_reader<velto_readers::mediawiki::MediawikiReader>},
    {"dokuwiki", &text_reader<velto_readers::dokuwiki::DokuwikiReader>},
    {"jira", &text_reader<velto_readers::jira::JiraReader>},
    {"man", &text_reader<velto_readers::man::ManReader>},
    {"latex", &text_reader<velto_readers::latex::LatexReader>},
    {"org", &text_reader<velto_readers::org::OrgReader>},
    {"rtf", &bytes_reader<velto_readers::rtf::RtfReader>},
    {"docx", &bytes_reader<velto_readers::docx::DocxReader>},
    {"epub", &bytes_reader<velto_readers::epub::EpubReader>},
    {"odt", &bytes_reader<velto_readers::odt::OdtReader>},
    {"typst", &text_reader<velto_readers::typst::TypstReader>},
    {"docbook", &text_reader<velto_readers::docbook::DocbookReader>},
};

// Unlike the readers, each Markdown dialect has a writer type of its own. Aliases share a type
// where the output is the same: "html" with "html5", "epub" with "epub3", "docbook" with
// "docbook5". The interface is chosen per direction, so "rtf" is written as text here although its
// reader takes bytes.
constexpr WriterEntry kWriters[] = {
    {"html", &text_writer<velto_writers::html::HtmlWriter>},
    {"html5", &text_writer<velto_writers::html::HtmlWriter>},
    {"html4", &text_writer<velto_writers::html::Html4Writer>},
    {"json", &text_writer<velto_writers::json::JsonWriter>},
    {"plain", &text_writer<velto_writers::plain::PlainWriter>},
    {"native", &text_writer<velto_writers::native::NativeWriter>},
    {"latex", &text_writer<velto_writers::latex::LatexWriter>},
    {"commonmark", &text_writer<velto_writers::commonmark::CommonmarkWriter>},
    {"markdown", &text_writer<velto_writers::markdown::MarkdownWriter>},
    {"commonmark_x", &text_writer<velto_writers::markdown::CommonmarkXWriter>},
    {"markdown_github", &text_writer<velto_writers::markdown::MarkdownGithubWriter>},
    {"markdown_phpextra", &text_writer<velto_writers::markdown::MarkdownPhpextraWriter>},
    {"markdown_mmd", &text_writer<velto_writers::markdown::MarkdownMmdWriter>},
    {"markdown_strict", &text_writer<velto_writers::markdown::MarkdownStrictWriter>},
    {"gfm", &text_writer<velto_writers::markdown::GfmWriter>},
    {"rst", &text_writer<velto_writers::rst::RstWriter>},
    {"mediawiki", &text_writer<velto_writers::mediawiki::MediawikiWriter>},
    {"typst", &text_writer<velto_writers::typst::TypstWriter>},
    {"dokuwiki", &text_writer<velto_writers::dokuwiki::DokuwikiWriter>},
    {"jira", &text_writer<velto_writers::jira::JiraWriter>},
    {"asciidoc", &text_writer<velto_writers::asciidoc::AsciidocWriter>},
    {"man", &text_writer<velto_writers::man::ManWriter>},
    {"opml", &text_writer<velto_writers::opml::OpmlWriter>},
    {"org", &text_writer<velto_writers::org::OrgWriter>},
    {"beamer", &text_writer<velto_writers::beamer::BeamerWriter>},
    {"revealjs", &text_writer<velto_writers::revealjs::RevealjsWriter>},
    {"ipynb", &text_writer<velto_writers::ipynb::IpynbWriter>},
    {"epub", &bytes_writer<velto_writers::epub::Epub3Writer>},
    {"epub3", &bytes_writer<velto_writers::epub::Epub3Writer>},
    {"epub2", &bytes_writer<velto_writers::epub::Epub2Writer>},
    {"docx", &bytes_writer<velto_writers::docx::DocxWriter>},
    {"odt", &bytes_writer<velto_writers::odt::OdtWriter>},
    {"rtf", &text_writer<velto_writers::rtf::RtfWriter>},
    {"docbook", &text_writer<velto_writers::docbook::DocbookWriter>},
    {"docbook5", &text_writer<velto_writers::docbook::DocbookWriter>},
};

// Adding or removing a row stops the build until the count is changed as well. Rows with a null
// factory count too, so these numbers can be larger than the lists of names returned below.
static_assert(std::size(kReaders) == 28);
static_assert(std::size(kWriters) == 35);

// Scans the table from the top and stops at the first equal name. The return type comes from the
// row's factory, which gives a Result of AnyReader for kReaders and of AnyWriter for kWriters. The
// name must be the bare base name: "gfm+ext" or an empty string matches no row and ends as an
// unsupported format.
template <class Entry, std::size_t N>
auto lookup(const Entry (&table)[N], std::string_view name)
    -> velto_core::Result<decltype(table[0].make())> {
  for (const Entry& e : table) {
    if (e.name != name) continue;
    // Must come before the call below, since calling a null function pointer is undefined. It also
    // lets the caller tell a known format without a factory from an unknown name.
    if (!e.make) return velto_core::fail(Error::format_not_enabled(std::string(name)));
    return e.make();
  }
  return velto_core::fail(Error::unsupported_format(std::string(name)));
}

// Lists the names that lookup can build, leaving out rows with a null factory. The vector is new
// on each call, but its views point at the table's literals and so outlive it.
template <class Entry, std::size_t N>
std::vector<std::string_view> names(const Entry (&table)[N]) {
  std::vector<std::string_view> out;
  for (const Entry& e : table) {
    if (e.make) out.push_back(e.name);
  }
  // Makes the result independent of row order: the table has "html5" before "html4", yet the list
  // gives "html", "html4", "html5".
  std::ranges::sort(out);
  return out;
}

}  // namespace

std::vector<std::string_view> reader_names() { return names(kReaders); }
std::vector<std::string_view> writer_names() { return names(kWriters); }

// Fails with an error in the Result instead of returning an empty reader, so callers must check it
// before use.
velto_core::Result<AnyReader> any_reader_for(std::string_view name) { return lookup(kReaders, name); }

velto_core::Result<AnyWriter> any_writer_for(std::string_view name) { return lookup(kWriters, name); }

}  // namespace velto::registry
