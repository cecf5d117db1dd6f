// The options of one conversion: ReaderOptions for the reader, WriterOptions
// for the writer and the standalone step.  Readers and writers read their
// settings from these and from nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-core/src/media.hpp"
#include "velto-highlight/src/highlighter/highlighter.hpp"
#include "velto-highlight/src/style.hpp"

namespace velto_core {

using velto_highlight::highlighter::Highlighter;
using velto_highlight::style::Theme;

enum class WrapMode : std::uint8_t { Auto = 0, None = 1, Preserve = 2 };

struct MathMethod {
  enum class Kind : std::uint8_t { Plain = 0, MathJax = 1, KaTeX = 2 };
  Kind kind = Kind::Plain;
  // Empty when no URL was given; always empty for Plain.
  std::string url;

  static MathMethod plain() { return {}; }
  static MathMethod mathjax(std::string url) { return {Kind::MathJax, std::move(url)}; }
  static MathMethod katex(std::string url) { return {Kind::KaTeX, std::move(url)}; }
  bool operator==(const MathMethod&) const = default;
};

struct HighlightOptions {
  std::optional<Theme> theme;
  // Shared by every copy of the options and every writer of one call.
  std::shared_ptr<Highlighter> highlighter;
  bool idiomatic = false;
};

struct EpubOptions {
  std::optional<std::pair<std::string, Bytes>> cover_image;
  std::vector<std::pair<std::string, Bytes>> assets;
  std::vector<std::string> stylesheets;
  std::optional<std::string> metadata_xml;
  std::optional<std::string> subdirectory;
  std::optional<std::string> locale;
  std::optional<std::size_t> split_level;
  // Seconds since the epoch; the writers use 1 when none is given.
  std::optional<std::int64_t> timestamp;
};

struct DocxOptions {
  // Seconds since the epoch; the writer uses 1 when none is given.
  std::optional<std::int64_t> timestamp;
  std::optional<Bytes> reference_doc;
};

// Takes a document's top-level blocks one at a time, in document order, from
// a reader that hands them over as it makes them (`ReaderOptions::block_sink`).
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Called once, before the first block: the document as read so far (its
  // metadata and flags, no blocks) and about how many blocks will follow.
  void begin(const velto_ast::ast::Document& head, std::size_t expected_blocks) {
    begun_ = true;
    start(head, expected_blocks);
  }
  // Whether a reader has handed the blocks over (the document it returned
  // then holds none).
  bool begun() const { return begun_; }
  virtual void take(velto_ast::ast::Block block) = 0;

 protected:
  virtual void start(const velto_ast::ast::Document& head, std::size_t expected_blocks) = 0;

 private:
  bool begun_ = false;
};

struct ReaderOptions {
  std::optional<std::string> base_dir;
  Extensions extensions;
  std::size_t tab_stop = 4;
  bool greedy_paragraphs = false;
  // Paragraph text may be held as runs of words and single spaces (see
  // `Document::text_runs`); set by a conversion whose writer reads them.
  bool text_runs = false;
  // With `text_runs`, heading text may be held so too; set only where the
  // body's writer is the one reader of the headings (a page's table of
  // contents is written from them apart from the body).
  bool heading_runs = false;
  // Where set, a reader that needs no pass over the whole document once a
  // top-level block is made may hand each block here as it is made, after
  // `begin`, instead of holding them.  Only the outermost read gets one.
  BlockSink* block_sink = nullptr;
  // Set by a caller whose input is known to be well-formed UTF-8 (text
  // taken from a string type that holds nothing else), so that a text
  // reader's input is not checked again.  Only the outermost read heeds
  // it: `velto::read_document` clears it before the reader sees it.
  bool input_is_utf8 = false;
};

// Where "$body$" stands in a template: its column, and the indentation to
// give the body's lines.
struct BodySlot {
  std::size_t column = 0;
  std::size_t indent = 0;
  bool operator==(const BodySlot&) const = default;
};

inline constexpr std::size_t kDefaultColumns = 72;
inline constexpr std::size_t kDefaultTocDepth = 3;
inline constexpr std::int64_t kDefaultTimestamp = 1;

struct WriterOptions {
  Extensions extensions;
  WrapMode wrap = WrapMode::Auto;
  std::optional<std::size_t> columns;
  bool number_sections = false;
  bool toc = false;
  std::optional<std::size_t> toc_depth;
  MathMethod math;
  bool standalone = false;
  // The template text itself ("template" is a keyword here); copies share it.
  std::shared_ptr<const std::string> template_text;
  std::optional<std::string> template_dir;
  std::optional<std::string> template_dir_fallback;
  std::optional<std::string> partial_extension;
  std::optional<std::string> pagetitle_fallback;
  std::vector<std::pair<std::string, std::string>> variables;
  velto_ast::ast::Meta metadata;
  velto_ast::ast::Meta metadata_defaults;
  HighlightOptions highlight;
  std::shared_ptr<const media::MediaBag> media = std::make_shared<const media::MediaBag>();
  std::shared_ptr<const EpubOptions> epub = std::make_shared<const EpubOptions>();
  DocxOptions docx;
  std::optional<BodySlot> body_slot;
  std::uint8_t top_level_division = 0;

  // A new value that shares the template text, the highlighter, the media
  // store and the EPUB options, and deep-copies every other field.
  WriterOptions clone() const { return *this; }

  std::size_t line_width() const { return columns.value_or(kDefaultColumns); }
  std::size_t effective_toc_depth() const { return toc_depth.value_or(kDefaultTocDepth); }
};

}  // namespace velto_core
