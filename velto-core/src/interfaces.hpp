// The four interfaces every reader and writer is reached through: Reader
// (text input), BytesReader (byte input), Writer (text output) and
// BytesWriter (byte output).  Reader and writer types are stateless: each
// call builds its own per-call state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/error.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/options.hpp"

namespace velto_core {

using velto_ast::ast::Document;

// A document and the media store read beside it.
struct ReadOutput {
  Document document;
  media::MediaBag media;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<Document> read(std::string_view input, const ReaderOptions& options) const = 0;
  // Default: `read`, with an empty media store.
  virtual Result<ReadOutput> read_media(std::string_view input, const ReaderOptions& options) const;
};

class BytesReader {
 public:
  virtual ~BytesReader() = default;
  // Default: `read_media`, with the media store dropped.
  virtual Result<Document> read(ByteView input, const ReaderOptions& options) const;
  virtual Result<ReadOutput> read_media(ByteView input, const ReaderOptions& options) const = 0;
};

// A text reader or a byte reader, as the registry hands it out.
class AnyReader {
 public:
  AnyReader(std::unique_ptr<Reader> reader) : reader_(std::move(reader)) {}  // NOLINT
  AnyReader(std::unique_ptr<BytesReader> reader) : reader_(std::move(reader)) {}  // NOLINT

  bool is_bytes() const { return reader_.index() == 1; }
  // Byte readers get the input unchanged; text readers only valid UTF-8,
  // checked here unless the caller vouches for it (`known_utf8`).
  Result<ReadOutput> read_media(ByteView input, const ReaderOptions& options,
                                bool known_utf8 = false) const;

 private:
  std::variant<std::unique_ptr<Reader>, std::unique_ptr<BytesReader>> reader_;
};

// The result of one conversion: text, or bytes for the package formats.
using Output = std::variant<std::string, Bytes>;

// A writer's body made from top-level blocks handed over one at a time.
class StreamedBody : public BlockSink {
 public:
  // The body, once every block was taken.
  virtual Result<std::string> finish() = 0;
};

enum class MetaVarStyle : std::uint8_t { None = 0, Html = 1, Latex = 2 };

class Writer {
 public:
  virtual ~Writer() = default;

  // `render_document` inside an output-budget scope.  Not replaceable.
  Result<std::string> write(const Document& doc, const WriterOptions& options) const;

  virtual Result<std::string> render_document(const Document& doc,
                                              const WriterOptions& options) const = 0;
  // A body that takes the blocks as a reader makes them and writes what
  // `write` would, for a writer that never looks past the block it writes
  // and charges nothing to the output budget (whose limit weighs the whole
  // document, which is then never held).  None by default, and where the
  // options need more than the body (a page, numbered sections).
  virtual std::unique_ptr<StreamedBody> stream_body(const WriterOptions& options) const {
    return nullptr;
  }
  // Default: the value rendered by `write` as a document of its own (the
  // inlines as one Plain block), trailing line feeds removed.
  virtual Result<std::string> render_meta_inlines(const velto_ast::ast::Inlines& inlines,
                                                  const WriterOptions& options) const;
  virtual Result<std::string> render_meta_blocks(const velto_ast::ast::Blocks& blocks,
                                                 const WriterOptions& options) const;
  // A template text that lives as long as the program, or none.
  virtual std::optional<std::string_view> default_template() const { return std::nullopt; }
  // A text here is the whole standalone output; none selects the template.
  virtual Result<std::optional<std::string>> standalone_document(const Document& doc,
                                                                 const WriterOptions& options) const {
    return std::nullopt;
  }
  virtual MetaVarStyle meta_var_style() const { return MetaVarStyle::None; }
  virtual bool meta_blocks_as_inlines() const { return false; }
  virtual Result<std::optional<std::string>> title_block(const Document& doc,
                                                         const WriterOptions& options) const {
    return std::nullopt;
  }
  virtual bool body_ends_with_newline() const { return false; }
  virtual bool template_builds_toc() const { return false; }
  virtual bool toc_link_anchors() const { return true; }
  virtual bool template_numbers_sections() const { return false; }
  virtual bool number_sections_in_document() const { return false; }
};

class BytesWriter {
 public:
  virtual ~BytesWriter() = default;
  Result<Bytes> write(const Document& doc, const WriterOptions& options) const;
  virtual Result<Bytes> render_document(const Document& doc, const WriterOptions& options) const = 0;
  // `write` for a document the caller drops afterwards: a writer that
  // `takes_blocks` may move the blocks out of `doc` instead of copying them
  // (the rest of `doc` is left as it was); others write it as `write` does.
  Result<Bytes> write_taking(Document& doc, const WriterOptions& options) const;
  virtual bool takes_blocks() const { return false; }
  virtual Result<Bytes> render_taking(Document& doc, const WriterOptions& options) const {
    return render_document(doc, options);
  }
};

// Removes every line feed at the end of `text`.
std::string trim_trailing_line_feeds(std::string text);

}  // namespace velto_core
