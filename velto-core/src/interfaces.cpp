/*
 * Fills in the shared parts of the reader and writer interfaces by expressing one call through
 * another. Text readers gain an empty media store, byte readers lose theirs, and both report
 * errors unchanged. Writers reach their rendering method through a budget scope, and the metadata
 * helpers go through the same `write`.
 */
#include "velto-core/src/interfaces.hpp"

#include "velto-core/src/budget.hpp"
#include "velto-core/src/utf8.hpp"

namespace velto_core {

namespace ast = velto_ast::ast;

Result<ReadOutput> Reader::read_media(std::string_view input, const ReaderOptions& options) const {
  auto doc = read(input, options);
  if (!doc) return fail(std::move(doc.error()));
  return ReadOutput{std::move(*doc), media::MediaBag{}};
}

Result<Document> BytesReader::read(ByteView input, const ReaderOptions& options) const {
  auto out = read_media(input, options);
  if (!out) return fail(std::move(out.error()));
  return std::move(out->document);
}

Result<ReadOutput> AnyReader::read_media(ByteView input, const ReaderOptions& options,
                                         bool known_utf8) const {
  // A null result means the variant holds a text reader, which is what the `std::get` at the end
  // relies on.
  if (auto* bytes = std::get_if<std::unique_ptr<BytesReader>>(&reader_))
    return (*bytes)->read_media(input, options);
  if (!known_utf8) {
    if (auto bad = utf8::validate(input)) return fail(Error::utf8(bad->describe()));
  }
  return std::get<std::unique_ptr<Reader>>(reader_)->read_media(as_text(input), options);
}

Result<std::string> Writer::write(const Document& doc, const WriterOptions& options) const {
  return budget::scope(doc, [&] { return render_document(doc, options); });
}

Result<Bytes> BytesWriter::write(const Document& doc, const WriterOptions& options) const {
  return budget::scope(doc, [&] { return render_document(doc, options); });
}

Result<Bytes> BytesWriter::write_taking(Document& doc, const WriterOptions& options) const {
  // Decided before `doc` is handed on for taking, so a writer that does not take blocks sees it
  // only as const.
  if (!takes_blocks()) return write(doc, options);
  return budget::scope_weighed(doc, [&] { return render_taking(doc, options); });
}

std::string trim_trailing_line_feeds(std::string text) {
  // Nothing is found when the text is empty or all line feeds, and the result is then empty. For
  // "a\n\n" the last other character is at 0, so one character stays.
  std::size_t end = text.find_last_not_of('\n');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

Result<std::string> Writer::render_meta_blocks(const ast::Blocks& blocks,
                                               const WriterOptions& options) const {
  Document doc;
  doc.blocks = blocks;
  auto text = write(doc, options);
  if (!text) return text;
  return trim_trailing_line_feeds(std::move(*text));
}

Result<std::string> Writer::render_meta_inlines(const ast::Inlines& inlines,
                                                const WriterOptions& options) const {
  Document doc;
  // A document holds blocks, so the inlines need a block around them.
  doc.blocks.push_back(ast::Plain{inlines});
  auto text = write(doc, options);
  if (!text) return text;
  return trim_trailing_line_feeds(std::move(*text));
}

}  // namespace velto_core
