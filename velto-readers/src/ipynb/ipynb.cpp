/*
 * Parses a notebook, checks its version, copies its metadata into the document and turns each
 * code, raw or Markdown cell into a `Div`. `read_media` does the work and collects images in the
 * output's media bag as the cells are read; `read` calls it and keeps only the document. Image
 * targets and media names must agree, so both are built from the same cell prefix.
 */
#include "velto-readers/src/ipynb/ipynb.hpp"

#include <map>

#include "velto-core/src/walk.hpp"
#include "velto-readers/src/commonmark/mod.hpp"
#include "velto-readers/src/ipynb/json.hpp"
#include "velto-readers/src/ipynb/outputs.hpp"
#include "velto-readers/src/ipynb/values.hpp"

namespace velto_readers::ipynb {

namespace ast = velto_ast::ast;
using velto_core::Error;

namespace {

// Raw-cell MIME types and the formats they name; others name themselves.
constexpr std::pair<std::string_view, std::string_view> kRawFormats[] = {
    {"text/html", "html"},         {"text/latex", "latex"},
    {"text/x-rst", "rst"},         {"text/restructuredtext", "rst"},
    {"text/markdown", "markdown"}, {"text/asciidoc", "asciidoc"},
    {"application/pdf", "latex"},
};

// Falls back to "ipynb" when the metadata names no format. A "raw_mimetype" that is present but
// not a string also ends there, without a look at "format".
std::string raw_format(const Json& cell) {
  const Json* meta = member(cell, "metadata");
  if (!meta || !meta->is_object()) return "ipynb";
  const Json* taken = member(*meta, "raw_mimetype");
  if (!taken) taken = member(*meta, "format");
  if (!taken || !taken->is_string()) return "ipynb";
  const std::string& mime = taken->get_ref<const std::string&>();
  for (const auto& [from, to] : kRawFormats) {
    if (mime == from) return std::string(to);
  }
  return mime;
}

// Metadata entries follow the execution count and are appended without a check for duplicates, so
// a metadata key "execution_count" on a code cell adds a second attribute of that name.
ast::Attr cell_attr(const Json& cell, const std::string& type) {
  ast::Attr attr;
  if (const Json* id = member(cell, "id"); id && id->is_string()) attr.identifier = id->get<std::string>();
  attr.classes = {"cell", type};
  if (type == "code") {
    if (auto count = integer_value(member(cell, "execution_count")))
      attr.attributes.emplace_back("execution_count", std::to_string(*count));
  }
  if (const Json* meta = member(cell, "metadata"); meta && meta->is_object()) {
    for (const auto& [key, value] : meta->items()) attr.attributes.emplace_back(key, attribute_value(value));
  }
  return attr;
}

velto_core::Result<ast::Blocks> markdown_cell_blocks(const Json& cell, const velto_core::ReaderOptions& options,
                                                     velto_core::media::MediaBag& media) {
  // Starts from default options and takes over only the caller's extensions; the caller's tab stop
  // and other settings do not reach Markdown cells.
  velto_core::ReaderOptions markdown;
  markdown.extensions = options.extensions;
  markdown.tab_stop = 4;
  markdown.greedy_paragraphs = true;
  auto doc = commonmark::CommonmarkReader().read(text_of(member(cell, "source")), markdown);
  if (!doc) return velto_core::fail(doc.error());
  std::string prefix;
  // The prefix keeps equal attachment names in different cells apart: "p.png" in cell "c1" is
  // stored as "c1-p.png". Without an id the name stays bare, and an id that is not a string leaves
  // just "-".
  if (const Json* id = member(cell, "id")) prefix = (id->is_string() ? id->get<std::string>() : "") + "-";
  if (const Json* attachments = member(cell, "attachments"); attachments && attachments->is_object()) {
    for (const auto& [name, bundle] : attachments->items()) {
      // An empty bundle has to be skipped here, as `chosen` starts at its first entry and is
      // dereferenced below.
      if (!bundle.is_object() || bundle.empty()) continue;
      // The first image or PDF in key order wins; if there is none, the bundle's first entry is
      // stored instead.
      auto chosen = bundle.begin();
      for (auto it = bundle.begin(); it != bundle.end(); ++it) {
        if (it.key().starts_with("image/") || it.key() == "application/pdf") {
          chosen = it;
          break;
        }
      }
      media.insert(prefix + name, chosen.key(), decode_payload(chosen.key(), chosen.value()));
    }
  }
  constexpr std::string_view kScheme = "attachment:";
  // Runs over the parsed blocks, so "attachment:p.png" becomes "c1-p.png", the name used for the
  // bag above. A target is rewritten even if the cell has no such attachment.
  velto_core::walk::for_each_image_target(doc->blocks, [&](ast::Target& target) {
    if (target.url.starts_with(kScheme)) target.url = prefix + target.url.substr(kScheme.size());
  });
  return std::move(doc->blocks);
}

}  // namespace

velto_core::Result<velto_core::ReadOutput> IpynbReader::read_media(std::string_view input,
                                                                   const velto_core::ReaderOptions& options) const {
  auto parsed = parse_json(input);
  if (!parsed) return velto_core::fail(parsed.error());
  const Json& notebook = *parsed;
  // A notebook that states no integer version is read as version 4.
  const std::int64_t version = integer_value(member(notebook, "nbformat")).value_or(4);
  if (version <= 3) {
    return velto_core::fail(Error::unsupported_format(
        "notebook format version " + std::to_string(version) + " (only nbformat 4 and later are read)"));
  }
  const std::int64_t minor = integer_value(member(notebook, "nbformat_minor")).value_or(0);
  // Used as the class of every code cell's block; "python" stands unless the kernelspec gives a
  // string.
  std::string language = "python";
  const Json* meta = member(notebook, "metadata");
  const Json* kernelspec = meta ? member(*meta, "kernelspec") : nullptr;
  const Json* lang = kernelspec ? member(*kernelspec, "language") : nullptr;
  if (lang && lang->is_string()) language = lang->get<std::string>();

  velto_core::ReadOutput out;
  ast::MetaMap jupyter;
  if (meta && meta->is_object()) {
    for (const auto& [key, value] : meta->items()) jupyter.entries.insert_or_assign(key, meta_value(value));
  }
  // Set after the metadata is copied, so that a metadata key of the same name cannot replace the
  // version that was checked.
  jupyter.entries.insert_or_assign("nbformat", ast::MetaString{std::to_string(version)});
  jupyter.entries.insert_or_assign("nbformat_minor", ast::MetaString{std::to_string(minor)});
  out.document.meta.emplace("jupyter", std::move(jupyter));

  const Json* cells = member(notebook, "cells");
  // Without a cell array the result is still a success: a document with metadata and no blocks.
  if (!cells || !cells->is_array()) return out;
  for (const Json& cell : *cells) {
    const Json* type_value = member(cell, "cell_type");
    if (!type_value || !type_value->is_string()) continue;
    const std::string& type = type_value->get_ref<const std::string&>();
    ast::Blocks content;
    if (type == "code") {
      content.push_back(ast::CodeBlock{ast::make_attr({}, {language}), text_of(member(cell, "source"))});
      // Appends to the same content, so the outputs sit inside the cell's `Div`, after its source.
      output_blocks(cell, out.media, content);
    } else if (type == "raw") {
      content.push_back(ast::RawBlock{ast::Format{raw_format(cell)}, text_of(member(cell, "source"))});
    } else if (type == "markdown") {
      auto blocks = markdown_cell_blocks(cell, options, out.media);
      // One Markdown cell that fails to read fails the whole notebook, whereas a cell of unknown
      // type is just skipped.
      if (!blocks) return velto_core::fail(blocks.error());
      content = std::move(*blocks);
    } else {
      continue;
    }
    out.document.blocks.push_back(ast::Div{cell_attr(cell, type), std::move(content)});
  }
  return out;
}

// The media bag is dropped here, so image targets in the document name entries the caller does not
// receive; `read_media` returns both.
velto_core::Result<ast::Document> IpynbReader::read(std::string_view input,
                                                    const velto_core::ReaderOptions& options) const {
  auto out = read_media(input, options);
  if (!out) return velto_core::fail(out.error());
  return std::move(out->document);
}

}  // namespace velto_readers::ipynb
