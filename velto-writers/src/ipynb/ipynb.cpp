/*
 * Turns a document into notebook JSON by building a tree of Json values and printing it once at
 * the end. render_document walks the top-level blocks, sends cell Divs to typed_cell and gathers
 * the blocks between them into Markdown cells. Code cells turn their output Divs into outputs,
 * whose images come from the media bag as do the attachments of Markdown cells. One CellIds object
 * is shared by the whole run, so cells must be built in document order. The first failure, such as
 * an image without bytes or MIME type, ends the write and is passed up unchanged.
 */
#include "velto-writers/src/ipynb/ipynb.hpp"

#include <algorithm>
#include <optional>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-core/src/walk.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/utf8.hpp"
#include "velto-writers/src/ipynb/json.hpp"
#include "velto-writers/src/markdown/markdown.hpp"

namespace velto_writers::ipynb {

namespace ast = velto_ast::ast;
namespace media = velto_core::media;
namespace budget = velto_core::budget;
using velto_core::Error;
using velto_core::Result;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

using Attributes = std::vector<std::pair<std::string, std::string>>;

constexpr std::pair<std::string_view, std::string_view> kMimes[] = {
    {"html", "text/html"},   {"html4", "text/html"},          {"html5", "text/html"},
    {"revealjs", "text/html"}, {"latex", "text/latex"},       {"markdown", "text/markdown"},
    {"rst", "text/restructuredtext"}, {"asciidoc", "text/asciidoc"},
};

bool has_class(const ast::Attr& attr, std::string_view name) {
  return std::find(attr.classes.begin(), attr.classes.end(), name) != attr.classes.end();
}

// Names in error messages get JSON quoting, so a quote or line feed inside a name stays visible as
// an escape.
std::string quoted(std::string_view name) {
  std::string out;
  escape_string(name, out);
  return out;
}

// Bytes as text, malformed UTF-8 as U+FFFD.
std::string as_text(const velto_core::Bytes& bytes) {
  std::string_view rest = velto_core::as_text(bytes);
  std::string out;
  while (!rest.empty()) {
    // Each round copies the valid prefix, adds one replacement character and skips the malformed
    // bytes. When no error length is given, the rest of the input is skipped. With a one-byte
    // error in the middle of "a?b", the result is "a", U+FFFD, "b".
    auto invalid = velto_core::utf8::validate(velto_core::as_bytes(rest));
    if (!invalid) {
      out.append(rest);
      break;
    }
    out.append(rest.substr(0, invalid->valid_up_to));
    velto_ast::unicode::append_utf8(out, velto_ast::unicode::replacement_character);
    rest.remove_prefix(invalid->valid_up_to + invalid->error_len.value_or(rest.size() - invalid->valid_up_to));
  }
  return out;
}

// Gives the MIME type and the JSON value for one stored image. Both are required: the type becomes
// the key in the data bundle, so an empty one fails just as missing bytes do.
Result<std::pair<std::string, Json>> image_entry(std::string_view name, const media::MediaBag& bag) {
  const media::MediaItem* item = bag.get(name);
  if (!item) {
    return velto_core::fail(Error::unrepresentable("an image output references the file " + quoted(name) +
                                                   ", whose bytes are not available"));
  }
  if (item->mime.empty()) {
    return velto_core::fail(Error::unrepresentable("the image output " + quoted(name) +
                                                   " carries no MIME type, so its data bundle cannot be rebuilt"));
  }
  // SVG is XML text and is stored as readable lines; other types are stored as one Base64 string.
  if (item->mime == "image/svg+xml") return std::make_pair(item->mime, source_lines(as_text(item->data)));
  return std::make_pair(item->mime, json_string(media::base64::encode_mime(item->data)));
}

// The first image among a paragraph's own inlines.
const ast::Image* first_image(const ast::Block& block) {
  // Only Plain and Para are searched, and only at their top level: an image inside a link or
  // emphasis is not found here.
  const ast::Inlines* content = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&block)) content = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&block)) content = &p->content;
  if (!content) return nullptr;
  for (const ast::Inline& in : *content) {
    if (const auto* image = std::get_if<ast::Image>(&in)) return image;
  }
  return nullptr;
}

// Collects the representations of one output, keyed by MIME type. A paragraph counts only through
// its first image, and blocks that are neither images, code nor raw add nothing.
Result<Json> data_bundle(const ast::Blocks& blocks, const media::MediaBag& bag) {
  JsonObject data;
  for (const ast::Block& block : blocks) {
    if (const ast::Image* image = first_image(block)) {
      auto entry = image_entry(image->target()->url, bag);
      if (!entry) return velto_core::fail(entry.error());
      // The first entry for a type wins: of two PNG images in one output, only the first one is
      // kept.
      add_once(data, std::move(entry->first), std::move(entry->second));
    } else if (const auto* code = std::get_if<ast::CodeBlock>(&block)) {
      add_once(data, "text/plain", source_lines(code->text));
    } else if (const auto* raw = std::get_if<ast::RawBlock>(&block)) {
      add_once(data, format_to_mime(raw->format->name), source_lines(raw->text));
    }
  }
  return Json{std::move(data)};
}

// An image's sizes go under its media type, where a notebook's readers look
// for them.
Json image_metadata(const ast::Blocks& blocks, const media::MediaBag& bag) {
  for (const ast::Block& block : blocks) {
    const ast::Image* image = first_image(block);
    // The first image with attributes decides the result; images without any are passed over, and
    // none at all gives an empty object.
    if (image && !image->attr()->attributes.empty()) {
      Json sizes{attribute_metadata(image->attr()->attributes, {})};
      const media::MediaItem* item = bag.get(image->target()->url);
      if (item == nullptr || item->mime.empty()) return sizes;
      JsonObject keyed;
      keyed.emplace_back(item->mime, std::move(sizes));
      return Json{std::move(keyed)};
    }
  }
  return Json{JsonObject{}};
}

const ast::CodeBlock* first_code(const ast::Blocks& blocks) {
  for (const ast::Block& block : blocks) {
    if (const auto* code = std::get_if<ast::CodeBlock>(&block)) return code;
  }
  return nullptr;
}

std::string first_attribute(const Attributes& attributes, std::string_view key) {
  for (const auto& [k, v] : attributes) {
    if (k == key) return v;
  }
  return {};
}

Result<Json> output(const ast::Div& div, const media::MediaBag& bag) {
  const ast::Attr& attr = *div.attr;
  // The kind is read by position: a Div with the classes "output", "stream", "stderr" has kind
  // "stream" and stream name "stderr". With fewer than two classes the kind is empty.
  std::string_view kind = attr.classes.size() >= 2 ? std::string_view(attr.classes[1]) : std::string_view();
  const ast::CodeBlock* code = first_code(div.content);
  JsonObject out;
  if (kind == "stream") {
    out.emplace_back("output_type", json_string("stream"));
    out.emplace_back("name", json_string(attr.classes.size() >= 3 ? attr.classes[2] : "stdout"));
    out.emplace_back("text", code ? source_lines(code->text) : Json{JsonArray{}});
  } else if (kind == "error") {
    out.emplace_back("output_type", json_string("error"));
    out.emplace_back("ename", json_string(first_attribute(attr.attributes, "ename")));
    out.emplace_back("evalue", json_string(first_attribute(attr.attributes, "evalue")));
    out.emplace_back("traceback", code ? source_lines(code->text) : Json{JsonArray{}});
  } else {
    // Only this branch needs the media bag and so only it can fail. Every kind other than
    // "stream", "error" and "execute_result", the empty one included, is written as display_data.
    auto data = data_bundle(div.content, bag);
    if (!data) return velto_core::fail(data.error());
    if (kind == "execute_result") {
      out.emplace_back("output_type", json_string("execute_result"));
      out.emplace_back("execution_count", execution_count_json(attr.attributes));
    } else {
      out.emplace_back("output_type", json_string("display_data"));
    }
    out.emplace_back("metadata", image_metadata(div.content, bag));
    out.emplace_back("data", std::move(*data));
  }
  return Json{std::move(out)};
}

Result<Json> markdown_cell(const ast::Blocks& blocks, const ast::Attr& attr, const velto_core::WriterOptions& options,
                           CellIds& ids) {
  ast::Document doc;
  // The blocks are copied because the image targets are rewritten below, and the caller's document
  // must keep its URLs.
  doc.blocks = blocks;
  const media::MediaBag& bag = *options.media;
  std::vector<std::string> names;
  // The first pass only collects the names of stored images, each once. Renaming has to wait,
  // since attachment_name tests for clashes against the complete list. URLs unknown to the bag
  // stay as they are.
  velto_core::walk::for_each_image_target(doc.blocks, [&](ast::Target& target) {
    if (!bag.contains(target.url)) return;
    if (std::find(names.begin(), names.end(), target.url) == names.end()) names.push_back(target.url);
  });
  // Sorting makes the attachment order independent of where the images stand in the cell.
  std::sort(names.begin(), names.end());
  // A notebook's reader files a cell's attachments under the cell's id and
  // "-": that prefix is taken off again, so the names stay the same at
  // every pass (unless two names would then meet).
  const std::string prefix = attr.identifier.empty() ? std::string() : attr.identifier + "-";
  // With the identifier "c1", "c1-a.png" becomes "a.png", unless the cell also uses an image named
  // "a.png". A name that is just the prefix is kept, as nothing would be left of it.
  auto attachment_name = [&](const std::string& name) {
    if (prefix.empty() || !name.starts_with(prefix) || name.size() == prefix.size()) return name;
    std::string bare = name.substr(prefix.size());
    return std::find(names.begin(), names.end(), bare) == names.end() ? bare : name;
  };
  // Links and attachment keys both go through attachment_name, so the text written below refers to
  // keys that exist.
  velto_core::walk::for_each_image_target(doc.blocks, [&](ast::Target& target) {
    if (bag.contains(target.url)) target.url = "attachment:" + attachment_name(target.url);
  });
  JsonObject attachments;
  for (const std::string& name : names) {
    auto entry = image_entry(name, bag);
    if (!entry) return velto_core::fail(entry.error());
    JsonObject bundle;
    bundle.emplace_back(std::move(entry->first), std::move(entry->second));
    attachments.emplace_back(attachment_name(name), Json{std::move(bundle)});
  }
  // The options are const and shared by all cells, so the default extensions are set on a clone.
  velto_core::WriterOptions markdown = options.clone();
  // The fallback set applies only when the caller selected no extensions; a caller's own choice is
  // never extended.
  if (markdown.extensions.is_empty()) {
    using E = velto_core::Extension;
    markdown.extensions = {E::Strikeout,          E::PipeTables,         E::TaskLists,
                           E::AutolinkBareUris,   E::TexMathDollars,     E::RawHtml,
                           E::AutoIdentifiers,    E::GfmAutoIdentifiers, E::FencedCodeBlocks,
                           E::BacktickCodeBlocks, E::IntrawordUnderscores};
  }
  auto text = markdown::MarkdownWriter().write(doc, markdown);
  if (!text) return velto_core::fail(text.error());
  while (!text->empty() && text->back() == '\n') text->pop_back();
  JsonObject cell;
  cell.emplace_back("cell_type", json_string("markdown"));
  cell.emplace_back("metadata", Json{attribute_metadata(attr.attributes, {})});
  cell.emplace_back("source", source_lines(*text));
  if (!attachments.empty()) cell.emplace_back("attachments", Json{std::move(attachments)});
  // The id is drawn from the text after its trailing line feeds are removed, the same text that
  // the source lines hold.
  cell.emplace_back("id", json_string(ids.next_id(attr.identifier, *text)));
  return Json{std::move(cell)};
}

Result<Json> typed_cell(const ast::Attr& attr, const ast::Blocks& blocks, const velto_core::WriterOptions& options,
                        CellIds& ids) {
  // The order of the tests matters for a Div with both classes: "code" wins over "raw", and a cell
  // with neither is written as Markdown.
  if (has_class(attr, "code")) {
    const ast::CodeBlock* code = nullptr;
    JsonArray outputs;
    for (const ast::Block& block : blocks) {
      if (const auto* c = std::get_if<ast::CodeBlock>(&block)) {
        // The first code block is the source of the cell. Outputs are appended in block order,
        // wherever they stand relative to it.
        if (!code) code = c;
      } else if (const auto* div = std::get_if<ast::Div>(&block); div && has_class(*div->attr, "output")) {
        auto out = output(*div, *options.media);
        if (!out) return velto_core::fail(out.error());
        outputs.push_back(std::move(*out));
      }
    }
    std::string source = code ? code->text : std::string();
    JsonObject cell;
    cell.emplace_back("cell_type", json_string("code"));
    cell.emplace_back("execution_count", execution_count_json(attr.attributes));
    // The execution count has its own field in the cell, so it is kept out of the metadata.
    cell.emplace_back("metadata", Json{attribute_metadata(attr.attributes, {"execution_count"})});
    cell.emplace_back("outputs", Json{std::move(outputs)});
    cell.emplace_back("source", source_lines(source));
    cell.emplace_back("id", json_string(ids.next_id(attr.identifier, source)));
    return Json{std::move(cell)};
  }
  if (has_class(attr, "raw")) {
    // The first raw block supplies both source and MIME type. Without one the cell has an empty
    // source and empty metadata.
    std::string source;
    JsonObject metadata;
    for (const ast::Block& block : blocks) {
      if (const auto* raw = std::get_if<ast::RawBlock>(&block)) {
        source = raw->text;
        metadata.emplace_back("raw_mimetype", json_string(format_to_mime(raw->format->name)));
        break;
      }
    }
    JsonObject cell;
    cell.emplace_back("cell_type", json_string("raw"));
    cell.emplace_back("metadata", Json{std::move(metadata)});
    cell.emplace_back("source", source_lines(source));
    cell.emplace_back("id", json_string(ids.next_id(attr.identifier, source)));
    return Json{std::move(cell)};
  }
  return markdown_cell(blocks, attr, options, ids);
}

std::string meta_blocks_text(const ast::Blocks& blocks) {
  std::string out;
  bool first = true;
  for (const ast::Block& block : blocks) {
    // The separator depends on position, not on text: a block of a kind not listed below adds
    // nothing itself but still gets its blank line.
    if (!first) out += "\n\n";
    first = false;
    if (const auto* p = std::get_if<ast::Plain>(&block)) out += velto_ast::ast::to_plain_text(p->content);
    if (const auto* p = std::get_if<ast::Para>(&block)) out += velto_ast::ast::to_plain_text(p->content);
    if (const auto* h = std::get_if<ast::Header>(&block)) out += velto_ast::ast::to_plain_text(h->content);
    if (const auto* c = std::get_if<ast::CodeBlock>(&block)) out += c->text;
    if (const auto* r = std::get_if<ast::RawBlock>(&block)) out += r->text;
  }
  return out;
}

// Metadata nests as deep as the document's; each level is charged what its
// indentation will cost, so a million levels end in the budget error
// instead of a value too deep to print or drop.
Json meta_to_json(const ast::MetaValue& value, std::size_t depth) {
  budget::charge(depth + 1);
  // The charge comes before the check, so the level that uses up the budget already yields null
  // and the recursion stops there.
  if (budget::exhausted()) return Json{JsonNull{}};
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&]() -> Json {
    return std::visit(
        [&](const auto& v) -> Json {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, ast::MetaMap>) {
            JsonObject out;
            for (const auto& [key, item] : v.entries) out.emplace_back(key, meta_to_json(item, depth + 1));
            return Json{std::move(out)};
          } else if constexpr (std::is_same_v<T, ast::MetaList>) {
            JsonArray out;
            for (const auto& item : v.items) out.push_back(meta_to_json(item, depth + 1));
            return Json{std::move(out)};
          } else if constexpr (std::is_same_v<T, ast::MetaBool>) {
            return Json{v.value};
          } else if constexpr (std::is_same_v<T, ast::MetaString>) {
            return json_string(v.text);
          } else if constexpr (std::is_same_v<T, ast::MetaInlines>) {
            // A notebook's numbers are read as a single word: written back as numbers.
            if (v.content.size() == 1) {
              const auto* word = std::get_if<ast::Str>(&v.content.front());
              // The grammar check decides: a lone word "3" becomes the number 3, while "007" stays
              // a string because JSON has no such number.
              if (word != nullptr && is_json_number(word->text)) return json_number(word->text);
            }
            return json_string(velto_ast::ast::to_plain_text(v.content));
          } else {
            return json_string(meta_blocks_text(v.content));
          }
        },
        value.variant());
  });
}

Json notebook_metadata(const ast::Meta& meta) {
  JsonObject out;
  // A missing "jupyter" entry, or one that is not a map, gives an empty metadata object.
  auto it = meta.find("jupyter");
  if (it == meta.end()) return Json{std::move(out)};
  const auto* map = std::get_if<ast::MetaMap>(&it->second);
  if (!map) return Json{std::move(out)};
  for (const auto& [key, value] : map->entries) {
    // render_document writes both format numbers itself at the top level of the notebook, so they
    // are not repeated in the metadata.
    if (key == "nbformat" || key == "nbformat_minor") continue;
    // Depth 2 matches the printing depth: the notebook object is at 0, its metadata at 1 and the
    // values inside at 2.
    out.emplace_back(key, meta_to_json(value, 2));
  }
  return Json{std::move(out)};
}

}  // namespace

std::string format_to_mime(std::string_view format) {
  // The match is exact and case-sensitive: "latex" gives "text/latex", while a name such as
  // "text/html" is not in the table and comes back unchanged.
  for (const auto& [name, mime] : kMimes) {
    if (format == name) return std::string(mime);
  }
  return std::string(format);
}

Result<std::string> IpynbWriter::render_document(const velto_core::Document& doc,
                                                 const velto_core::WriterOptions& options) const {
  // One instance for the whole document, since it remembers the ids already given out.
  CellIds ids;
  JsonArray cells;
  ast::Blocks pending;
  // Writes the pending run as one Markdown cell and empties it; an empty run adds no cell. It runs
  // before each cell Div and once after the loop, so two paragraphs, a cell Div and a last
  // paragraph give three cells in that order.
  auto flush = [&]() -> Result<void> {
    if (pending.empty()) return {};
    // The empty Attr gives these cells no metadata and no identifier, so their ids are generated.
    auto cell = markdown_cell(pending, ast::Attr{}, options, ids);
    if (!cell) return velto_core::fail(cell.error());
    cells.push_back(std::move(*cell));
    pending.clear();
    return {};
  };
  for (const ast::Block& block : doc.blocks) {
    const auto* div = std::get_if<ast::Div>(&block);
    if (!div || !has_class(*div->attr, "cell")) {
      pending.push_back(block);
      continue;
    }
    if (auto flushed = flush(); !flushed) return velto_core::fail(flushed.error());
    auto cell = typed_cell(*div->attr, div->content, options, ids);
    if (!cell) return velto_core::fail(cell.error());
    cells.push_back(std::move(*cell));
  }
  if (auto flushed = flush(); !flushed) return velto_core::fail(flushed.error());

  JsonObject notebook;
  notebook.emplace_back("cells", Json{std::move(cells)});
  notebook.emplace_back("nbformat", json_number("4"));
  notebook.emplace_back("nbformat_minor", json_number("5"));
  notebook.emplace_back("metadata", notebook_metadata(doc.meta));
  std::string out;
  Json{std::move(notebook)}.write_to(out, 0);
  return out;
}

}  // namespace velto_writers::ipynb
