#include "velto/src/convert.hpp"

#include <memory>
#include <optional>
#include <string>

#include "velto-ast/src/list_memory.hpp"
#include "velto-core/src/sections.hpp"
#include "velto-core/src/stack.hpp"
#include "velto/src/format_spec.hpp"
#include "velto/src/local_images.hpp"
#include "velto/src/raw_html.hpp"
#include "velto/src/registry.hpp"
#include "velto/src/standalone.hpp"

namespace velto {

namespace ast = velto_ast::ast;
using velto_core::fail;
using velto_core::Output;
using velto_core::Result;

Result<velto_core::ReadOutput> read_document(std::string_view from, velto_core::ByteView input,
                                             const velto_core::ReaderOptions& options) {
  auto spec = format_spec::parse_reader_format_spec(from);
  if (!spec) return fail(std::move(spec.error()));
  auto reader = registry::any_reader_for(spec->name);
  if (!reader) return fail(std::move(reader.error()));

  velto_core::ReaderOptions per_call = options;
  per_call.extensions = spec->extensions.unite(options.extensions);
  per_call.greedy_paragraphs = options.greedy_paragraphs || spec->name.starts_with("markdown");
  // What the caller vouches for is this input's alone: a read nested in
  // the reader checks its own.
  per_call.input_is_utf8 = false;
  return reader->read_media(input, per_call, options.input_is_utf8);
}

namespace {

// The writer `to` names, with the options of one call to it: the caller's,
// with the name's extensions added.
struct WriterCall {
  registry::AnyWriter writer;
  velto_core::WriterOptions options;
  std::string name;
};

Result<WriterCall> writer_call(std::string_view to, const velto_core::WriterOptions& options) {
  auto spec = format_spec::parse_format_spec(to);
  if (!spec) return fail(std::move(spec.error()));
  auto writer = registry::any_writer_for(spec->name);
  if (!writer) return fail(std::move(writer.error()));
  velto_core::WriterOptions per_call = options.clone();
  per_call.extensions = spec->extensions.unite(options.extensions);
  return WriterCall{std::move(*writer), std::move(per_call), std::move(spec->name)};
}

Result<Output> render_body_of(std::string_view to, ast::Document& doc,
                              velto_core::media::MediaBag media,
                              const velto_core::WriterOptions& options) {
  auto call = writer_call(to, options);
  if (!call) return fail(std::move(call.error()));
  auto& writer = call->writer;
  velto_core::WriterOptions& per_call = call->options;
  // LaTeX cannot hold HTML: what a raw fragment shows is read as content,
  // as for a book, instead of leaving its words out of the PDF.
  if (call->name == "latex" || call->name == "beamer") raw_html::read_as_content(doc.blocks);
  if (call->name == "epub" || call->name == "epub2" || call->name == "epub3") {
    raw_html::read_as_content(doc.blocks);
    if (auto embedded = local_images::embed(doc.blocks, media); !embedded) return fail(std::move(embedded.error()));
  }
  per_call.media = std::make_shared<const velto_core::media::MediaBag>(std::move(media));
  standalone::merge_metadata(doc, per_call);

  if (const velto_core::BytesWriter* bytes = writer.bytes()) {
    // The document is dropped once written, so a package writer may take
    // its blocks over.
    auto out = bytes->write_taking(doc, per_call);
    if (!out) return fail(std::move(out.error()));
    return Output(std::move(*out));
  }
  auto text = render_text(*writer.text(), doc, per_call, call->name);
  if (!text) return fail(std::move(text.error()));
  return Output(std::move(*text));
}

}  // namespace

Result<Output> render_body(std::string_view to, ast::Document doc, velto_core::media::MediaBag media,
                           const velto_core::WriterOptions& options) {
  auto out = render_body_of(to, doc, std::move(media), options);
  ast::drop_blocks(doc.blocks);
  return out;
}

Result<std::string> render_text(const velto_core::Writer& writer, ast::Document& doc,
                                velto_core::WriterOptions& options, std::string_view format) {
  const bool standalone = options.standalone || options.template_text != nullptr;
  if (standalone) options.body_slot = standalone::body_slot(writer, options);
  standalone::TocSource toc = standalone::TocDeferred{};
  if (options.number_sections && writer.number_sections_in_document()) {
    // The table is taken from the headings before they carry numbers; its
    // entries get numbers of their own.
    if (standalone && options.toc && !writer.template_builds_toc()) {
      toc = standalone::TocPrebuilt{velto_core::sections::build_toc(
          doc.blocks, options.effective_toc_depth(), true, writer.toc_link_anchors())};
    }
    velto_core::sections::number_sections(doc.blocks);
  }
  auto body = writer.write(doc, options);
  if (!body) return fail(std::move(body.error()));
  if (!standalone) return std::move(*body);
  return standalone::render(writer, doc, std::move(*body), options, format, toc);
}

namespace {

// Writers recurse over the document as deep as it nests, so the render step
// runs on a fresh 256 MiB segment unless that much stack is known to remain.
constexpr std::size_t kRenderStack = std::size_t{1} << 28;

Result<Output> render_document(std::string_view to, velto_core::ReadOutput read,
                               const velto_core::WriterOptions& options) {
  return velto_core::stack::maybe_grow(kRenderStack, kRenderStack, [&] {
    return render_body(to, std::move(read.document), std::move(read.media), options);
  });
}

// From this input size on, a conversion's lists take memory of its own:
// below it, the heap serves a few thousand lists faster than a mapping
// could be made.
constexpr std::size_t kOwnListMemory = std::size_t{256} << 10;

// Whether the writer of `to` reads runs of words (`Document::text_runs`).
bool writes_text_runs(std::string_view to) {
  auto spec = format_spec::parse_format_spec(to);
  return spec && (spec->name == "html" || spec->name == "html5" || spec->name == "html4");
}

// The body of `to` made as the reader hands the blocks over, where the
// writer makes one for these options; none otherwise, or where `to` names
// no writer (the conversion then fails as a whole one would).
std::unique_ptr<velto_core::StreamedBody> streamed_body(std::string_view to,
                                                        const velto_core::WriterOptions& options) {
  auto call = writer_call(to, options);
  if (!call || call->writer.text() == nullptr) return nullptr;
  return call->writer.text()->stream_body(call->options);
}

// Hands the reader's blocks on to the writer's body.  Once they flow, a
// block is dropped as soon as it is written, so only a few lists are live
// at a time: the arena's room is then taken in small pages, of which those
// few lists touch only a handful, instead of a huge page.
class FlowingBlocks final : public velto_core::BlockSink {
 public:
  FlowingBlocks(velto_core::StreamedBody& body, velto_ast::list_memory::Arena* arena)
      : body_(body), arena_(arena) {}

  void take(velto_ast::ast::Block block) override { body_.take(std::move(block)); }

 private:
  void start(const velto_ast::ast::Document& head, std::size_t expected_blocks) override {
    if (arena_ != nullptr) arena_->use_small_pages();
    body_.begin(head, expected_blocks);
  }

  velto_core::StreamedBody& body_;
  velto_ast::list_memory::Arena* arena_;
};

}  // namespace

Result<Output> convert(std::string_view from, std::string_view to, velto_core::ByteView input,
                       const velto_core::ReaderOptions& reader_options,
                       const velto_core::WriterOptions& writer_options) {
  // The document is made, written and gone within this call, so its lists
  // may come from an arena that ends with it.  Declared first, it ends last.
  std::optional<velto_ast::list_memory::Arena> arena;
  std::optional<velto_ast::list_memory::Scope<velto_ast::list_memory::Arena>> scope;
  if (input.size() >= kOwnListMemory) {
    arena.emplace(input.size());
    scope.emplace(*arena);
  }
  // The HTML writers read runs of words as they are made (the document is
  // not handed to anything else), so a reader may make them.
  velto_core::ReaderOptions options = reader_options;
  options.text_runs = writes_text_runs(to);
  options.heading_runs = options.text_runs && !writer_options.standalone &&
                         writer_options.template_text == nullptr;
  // Where the reader can hand each top-level block over as soon as it is
  // made, the block is written and dropped at once, so the document is
  // never held whole beside its output.  The reader then runs on the stack
  // the render would have, the blocks being written from inside it.
  std::unique_ptr<velto_core::StreamedBody> body = streamed_body(to, writer_options);
  if (body == nullptr) {
    auto read = read_document(from, input, options);
    if (!read) return fail(std::move(read.error()));
    return render_document(to, std::move(*read), writer_options);
  }
  FlowingBlocks flow(*body, arena ? &*arena : nullptr);
  options.block_sink = &flow;
  return velto_core::stack::maybe_grow(kRenderStack, kRenderStack, [&]() -> Result<Output> {
    auto read = read_document(from, input, options);
    if (!read) return fail(std::move(read.error()));
    if (!flow.begun()) return render_document(to, std::move(*read), writer_options);
    auto text = body->finish();
    if (!text) return fail(std::move(text.error()));
    return Output(std::move(*text));
  });
}

}  // namespace velto
