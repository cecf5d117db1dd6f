/*
 * Reads an EPUB archive into one merged document. read_media runs read_package on a worker with a
 * deep stack, and settle unwraps the outcome. read_package goes from the container file to the
 * package document, takes metadata, manifest and spine from it, checks the spine's total size,
 * adds the cover, then parses, transforms and appends the chapters in spine order. The manifest,
 * the chapter file names, the media types and the note copy budget are set up before the chapter
 * loop and shared by its rounds. An error from the archive, the XML or a chapter ends the read
 * without a partial document.
 */
#include "velto-readers/src/epub/epub.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-readers/src/epub/rewrite.hpp"
#include "velto-readers/src/epub/text.hpp"
#include "velto-readers/src/epub/transform.hpp"
#include "velto-readers/src/html/mod.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::epub {

namespace zip = velto_core::container::zip;
using velto_core::Error;
using velto_readers::xml::Element;

namespace {

constexpr std::size_t kNesting = 256;
constexpr std::string_view kContainer = "META-INF/container.xml";

struct ManifestItem {
  std::string href;
  std::optional<std::string> media_type;
};
using Manifest = std::map<std::string, ManifestItem, std::less<>>;

struct SpineDoc {
  std::string path;  // its entry in the container
  std::string file;  // the last segment of its href, still percent-encoded
};

std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A null parent gives null, so lookups can be chained without testing each level.
const Element* first_child(const Element* parent, std::string_view local) {
  return parent ? parent->child(local) : nullptr;
}

std::optional<std::string> rootfile_path(const Element& container) {
  const Element* rootfile = first_child(container.child("rootfiles"), "rootfile");
  if (!rootfile) return std::nullopt;
  auto path = rootfile->attr("full-path");
  if (!path) return std::nullopt;
  return std::string(*path);
}

// Gathers the `dc:` elements by key first, because whether a key becomes plain inlines or a list
// depends on how often it occurs. Two `dc:creator` elements give one `author` entry holding a
// MetaList of two; a single `dc:title` gives MetaInlines. A null `metadata` gives empty metadata.
ast::Meta read_metadata(const Element* metadata) {
  std::map<std::string, std::vector<ast::Inlines>> values;
  if (metadata) {
    for (const Element& e : metadata->elements()) {
      if (e.name.size() < 3 || !e.name.starts_with("dc:")) continue;
      std::string key = e.name.substr(3);
      if (key == "creator") key = "author";
      ast::Inlines value;
      value.push_back(ast::Str{e.text()});
      values[key].push_back(std::move(value));
    }
  }
  ast::Meta meta;
  for (auto& [key, list] : values) {
    if (list.size() == 1) {
      meta.emplace(key, ast::MetaInlines{std::move(list.front())});
      continue;
    }
    // Repeated keys list their values in document order: the first author
    // named is the first author.
    ast::MetaValue& out = meta[key];
    out = ast::MetaList{};
    auto& items = std::get<ast::MetaList>(out).items;
    for (ast::Inlines& value : list) items.emplace_back(std::in_place_type<ast::MetaInlines>, std::move(value));
  }
  return meta;
}

Manifest read_manifest(const Element* manifest) {
  Manifest items;
  if (!manifest) return items;
  for (const Element& e : manifest->elements()) {
    if (local_name(e.name) != "item") continue;
    auto id = e.attr("id");
    auto href = e.attr("href");
    if (!id || !href) continue;
    ManifestItem item{std::string(*href), std::nullopt};
    if (auto type = e.attr("media-type")) item.media_type = std::string(*type);
    // When two items share an id, the later one replaces the earlier.
    items.insert_or_assign(std::string(*id), std::move(item));
  }
  return items;
}

// Resolves the itemrefs to container paths in reading order, keeping repeats. An itemref without a
// known manifest item, or whose file is not in `entries`, is left out; read_package relies on this
// when it dereferences entries->find(doc.path) untested.
std::vector<SpineDoc> read_spine(const Element* spine, const Manifest& manifest,
                                 std::string_view package_dir, const zip::EntryMap& entries) {
  std::vector<SpineDoc> docs;
  if (!spine) return docs;
  for (const Element& e : spine->elements()) {
    if (local_name(e.name) != "itemref") continue;
    // An absent attribute compares unequal to "no", so such an itemref counts as linear.
    if (e.attr("linear") == "no") continue;
    auto idref = e.attr("idref");
    if (!idref) continue;
    auto item = manifest.find(*idref);
    if (item == manifest.end()) continue;
    const std::string& href = item->second.href;
    std::string path = join_norm(package_dir, percent_decode(href));
    if (!entries.contains(path)) continue;
    docs.push_back(SpineDoc{std::move(path), std::string(last_segment(href))});
  }
  return docs;
}

// Looks first for a manifest item with the `cover-image` property, then for a `meta` named `cover`
// whose content is a manifest id. The first such `meta` decides: if it has no content or an
// unknown id, there is no cover. The href comes back as written, still percent-encoded.
std::optional<std::string> cover_href(const Element* manifest_element, const Element* metadata,
                                      const Manifest& manifest) {
  if (manifest_element) {
    for (const Element& e : manifest_element->elements()) {
      if (local_name(e.name) != "item") continue;
      auto properties = e.attr("properties");
      if (!properties || !has_token(*properties, "cover-image")) continue;
      if (auto href = e.attr("href")) return std::string(*href);
    }
  }
  if (!metadata) return std::nullopt;
  for (const Element& e : metadata->elements()) {
    if (local_name(e.name) != "meta" || e.attr("name") != "cover") continue;
    auto content = e.attr("content");
    if (!content) return std::nullopt;
    auto item = manifest.find(*content);
    if (item == manifest.end()) return std::nullopt;
    return item->second.href;
  }
  return std::nullopt;
}

MediaTypes media_types(const Manifest& manifest) {
  MediaTypes types;
  // Keys are decoded and normalised the way the lookups in read_package and rewrite_images build
  // theirs, so `img/a%20b.png` is stored as `img/a b.png`.
  for (const auto& [id, item] : manifest) types.try_emplace(join_norm("", percent_decode(item.href)), item.media_type);
  return types;
}

ast::Block image_paragraph(std::string url) {
  ast::Inlines content;
  content.push_back(ast::Image{ast::Attr{}, {}, ast::Target{std::move(url), {}}});
  return ast::Para{std::move(content)};
}

// The empty span gives links of the form `#{file}`, which rewrite_links writes, a place to land.
ast::Block anchor(const std::string& file) {
  ast::Inlines content;
  content.push_back(ast::Span{ast::make_attr(file), {}});
  return ast::Para{std::move(content)};
}

std::size_t inflated_size(const zip::EntryMap& entries) {
  std::size_t total = 0;
  for (const auto& [name, data] : entries) total += data.size();
  return total;
}

}  // namespace

velto_core::Result<velto_core::ReadOutput> read_package(velto_core::ByteView input,
                                                        const velto_core::ReaderOptions& options) {
  auto entries = zip::read_map(input);
  if (!entries) return velto_core::fail(entries.error());

  auto container_bytes = entries->find(kContainer);
  if (container_bytes == entries->end())
    return velto_core::fail(Error::container(std::string(kContainer) + " not found"));
  auto container = xml::parse(container_bytes->second, kNesting);
  if (!container)
    return velto_core::fail(Error::container(std::string(kContainer) + " is not well-formed XML"));
  auto full_path = rootfile_path(*container);
  if (!full_path)
    return velto_core::fail(Error::container(std::string(kContainer) + " names no package document"));
  std::string package_dir(directory_of(*full_path));

  auto package_bytes = entries->find(*full_path);
  if (package_bytes == entries->end())
    return velto_core::fail(Error::container("package document " + *full_path + " not found"));
  auto package = xml::parse(package_bytes->second, kNesting);
  if (!package) return velto_core::fail(Error::container("package document is not well-formed XML"));

  const Element* metadata = package->child("metadata");
  const Element* manifest_element = package->child("manifest");
  velto_core::ReadOutput out;
  out.document.meta = read_metadata(metadata);
  Manifest manifest = read_manifest(manifest_element);
  std::vector<SpineDoc> spine = read_spine(package->child("spine"), manifest, package_dir, *entries);
  ChapterFiles chapters;
  // Filled for the whole spine before a chapter is read, so a link to a later chapter is rewritten
  // too.
  for (const SpineDoc& doc : spine) chapters.insert(doc.file);

  // A spine may name one chapter any number of times, and each is read and
  // kept: bounded by the container's own size, a small book that repeats a
  // large, well-compressed chapter cannot make a huge document.
  const std::size_t inflated = inflated_size(*entries);
  // For an archive that inflates to 10 MiB the limit is 41 MiB: an 8 MiB chapter may stand five
  // times (40 MiB), and a sixth mention fails before a chapter has been parsed.
  const std::size_t spine_limit = 4 * inflated + (std::size_t{1} << 20);
  std::size_t spine_total = 0;
  for (const SpineDoc& doc : spine) {
    spine_total += entries->find(doc.path)->second.size();
    if (spine_total > spine_limit) {
      return velto_core::fail(Error::container(
          "spine documents total more than 4 times the archive's inflated size plus 1 MiB"));
    }
  }

  const MediaTypes types = media_types(manifest);
  ast::Blocks& blocks = out.document.blocks;
  if (auto cover = cover_href(manifest_element, metadata, manifest)) {
    // The href is a URL: its file may be named with escapes undone.
    auto file = entries->find(join_norm(package_dir, *cover));
    if (file == entries->end()) file = entries->find(join_norm(package_dir, percent_decode(*cover)));
    if (file != entries->end()) {
      auto type = types.find(join_norm("", percent_decode(*cover)));
      std::string mime = type != types.end() && type->second ? *type->second : std::string();
      out.media.insert(*cover, std::move(mime), file->second);
    }
    // The paragraph is added even when the archive lacks the file; its URL equals the key used for
    // the media store.
    blocks.push_back(image_paragraph(*cover));
  }

  // Note bodies are copied to every reference; the copies are bounded like
  // every reader's expansions.
  CopyBudget copies{64 * input.size() + (std::size_t{16} << 20)};
  for (const SpineDoc& doc : spine) {
    const auto& bytes = entries->find(doc.path)->second;
    std::string text = lossy_utf8(velto_core::as_text(bytes));
    // A reference to a note that is no end note of the page stays a link,
    // for the book's own note rule below to resolve.
    auto chapter = html::parse(text, options.extensions, html::UnknownNoteRef::Link);
    if (!chapter) return velto_core::fail(chapter.error());
    ast::Blocks body = drop_toc_nav(std::move(chapter->blocks));
    // Starts empty for each chapter, since identifiers are unique only within one page: `n1` may
    // name a different note in the next chapter.
    NoteMap notes;
    // Notes are taken out before transform_blocks because that pass removes `epub:type` and
    // prefixes identifiers, both of which the collecting needs untouched. collect_class_notes
    // comes second, so on a shared identifier the note found by its role is kept.
    body = collect_notes(std::move(body), notes);
    body = collect_class_notes(std::move(body), notes);
    body = transform_blocks(std::move(body), Context{doc.file, &notes, true, &copies});
    // The budget spans the chapters: 1 MiB of input allows 64 + 16 = 80 MiB of copies for the
    // book. transform_blocks has no way to return an error, so it sets `passed` and leaves notes
    // empty, and the book is refused here.
    if (copies.passed) {
      return velto_core::fail(Error::limit_exceeded(
          "EPUB note copies past 64 bytes per input byte plus 16 MiB"));
    }
    std::string_view chapter_dir = directory_of(doc.path);
    // Links are rewritten after the transform: note_reference matches `#n1` against the raw
    // identifiers and would no longer find it as `#ch1.xhtml_n1`.
    rewrite_links(body, doc.file, chapter_dir, chapters);
    rewrite_images(body, chapter_dir, package_dir, out.media, *entries, types);
    blocks.push_back(anchor(doc.file));
    blocks.reserve(blocks.size() + body.size());
    for (ast::Block& b : body) blocks.push_back(std::move(b));
  }
  return out;
}

// Errors from read_package travel inside a Done outcome and pass through unchanged; the two errors
// made here are for runs that gave no result.
velto_core::Result<velto_core::ReadOutput> settle(Outcome outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::Done:
      return std::move(*outcome.value);
    case Outcome::Kind::WorkerFailed:
      return velto_core::fail(Error::container("worker thread failed"));
    case Outcome::Kind::SpawnFailed:
      break;
  }
  return velto_core::fail(Error::container("worker thread could not be spawned"));
}

velto_core::Result<velto_core::ReadOutput> EpubReader::read_media(
    velto_core::ByteView input, const velto_core::ReaderOptions& options) const {
  return settle(velto_core::stack::on_deep_stack([&] { return read_package(input, options); }));
}

}  // namespace velto_readers::epub
