/*
 * Wraps a written body in its template and offers two steps that prepare for it. merge_metadata
 * folds the options' metadata into the document, and body_slot parses the template early to find
 * where the body will land. render first lets the writer supply a complete document; otherwise it
 * parses the template, has build_context gather the values and renders with a loader that looks up
 * partials on disk. render does not merge metadata itself, so merge_metadata has to run before it
 * if the options' entries are to reach the template context.
 */
#include "velto/src/standalone.hpp"

#include <filesystem>

#include "velto-core/src/files.hpp"
#include "velto-core/src/utf8.hpp"

namespace velto::standalone {

namespace ast = velto_ast::ast;
using velto_core::Error;
using velto_core::fail;
using velto_core::Result;
using velto_core::tmpl::Template;

namespace {

std::optional<std::string_view> template_text(const velto_core::Writer& writer,
                                              const velto_core::WriterOptions& options) {
  // Only presence is tested, so a template that is set but empty still wins over the writer's
  // default.
  if (options.template_text) return *options.template_text;
  return writer.default_template();
}

// A partial is a regular file of at most 64 MiB in UTF-8: a device, a FIFO
// or a larger file is not read (and so not found).
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = velto_core::files::read_regular(path, velto_core::files::kMaxOptionFileBytes);
  // validate yields something when the bytes are not UTF-8, so a truthy result rejects the file.
  if (!text || velto_core::utf8::validate(velto_core::as_bytes(*text))) return std::nullopt;
  return std::move(*text);
}

// A name whose last component has a dot past its first character already
// carries its extension.
bool has_extension(std::string_view name) {
  const auto slash = name.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = last.rfind('.');
  // "parts.d/head" is judged by "head" and has no extension, "head.tex" has one, and ".head" has
  // its dot at 0 and counts as having none.
  return dot != std::string_view::npos && dot > 0;
}

// Partials are files in the template directory, then the fallback one; a
// file that cannot be read only moves the search on.
velto_core::tmpl::PartialLoader partial_loader(std::string extension,
                                               std::optional<std::string> dir,
                                               std::optional<std::string> fallback) {
  // The loader owns its three strings, because it is called after this function has returned.
  return [extension = std::move(extension), dir = std::move(dir),
          fallback = std::move(fallback)](std::string_view name) -> std::optional<std::string> {
    // With extension "html", "head" becomes "head.html" while "head.txt" stays as it is.
    const std::string file = extension.empty() || has_extension(name)
                                 ? std::string(name)
                                 : std::string(name) + "." + extension;
    for (const auto* base : {&dir, &fallback}) {
      if (!*base) continue;
      if (auto text = read_utf8_file(std::filesystem::path(**base) / file)) return text;
    }
    return std::nullopt;
  };
}

}  // namespace

void merge_metadata(ast::Document& doc, const velto_core::WriterOptions& options) {
  if (options.metadata.empty() && options.metadata_defaults.empty()) return;
  ast::Meta merged = options.metadata_defaults;
  // The values are moved out of doc.meta, which is replaced as a whole below. With a default lang
  // of "en", "fr" in the document and "de" in the options' metadata, the result is "de".
  for (auto& [key, value] : doc.meta) merged.insert_or_assign(key, std::move(value));
  for (const auto& [key, value] : options.metadata) merged.insert_or_assign(key, value);
  doc.meta = std::move(merged);
}

std::optional<velto_core::BodySlot> body_slot(const velto_core::Writer& writer,
                                              const velto_core::WriterOptions& options) {
  const auto text = template_text(writer, options);
  if (!text) return std::nullopt;
  auto parsed = Template::parse(*text);
  // A parse error is dropped here; render parses the same text again and reports it.
  if (!parsed) return std::nullopt;
  const auto slot = parsed->slot("body");
  if (!slot) return std::nullopt;
  return velto_core::BodySlot{slot->column, slot->indent};
}

Result<std::string> render(const velto_core::Writer& writer, const ast::Document& doc,
                           std::string body, const velto_core::WriterOptions& options,
                           std::string_view format, const TocSource& toc) {
  auto own = writer.standalone_document(doc, options);
  if (!own) return fail(std::move(own.error()));
  if (*own) return std::move(**own);

  const auto text = template_text(writer, options);
  // Without a template the body goes out untouched, skipping the newline trimming below.
  if (!text) return body;
  auto tmpl = Template::parse(*text);
  if (!tmpl) return fail(Error::from(tmpl.error()));
  auto context = build_context(doc, writer, std::move(body), options, toc, *tmpl);
  if (!context) return fail(std::move(context.error()));
  auto loader = partial_loader(options.partial_extension.value_or(std::string(format)),
                               options.template_dir, options.template_dir_fallback);
  auto out = tmpl->render(*context, loader);
  if (!out) return fail(Error::from(out.error()));

  // Trailing newlines shrink to one: "a\n\n\n" becomes "a\n". Output of newlines alone also
  // becomes "\n", since npos + 1 wraps to 0 and erases everything. Output that ends without a
  // newline gains none.
  if (out->ends_with('\n')) {
    out->erase(out->find_last_not_of('\n') + 1);
    *out += '\n';
  }
  return std::move(*out);
}

}  // namespace velto::standalone
