/*
 * Builds a complete EPUB 2 or EPUB 3 archive in memory from a document. The writer methods differ
 * only in the version flag and in whether the book may consume the document's blocks, and all end
 * in one function. It collects images, cover and fonts, splits the blocks into chapters, settles
 * links, renders the pages, adds navigation, manifest and spine, and packs the zip. The order
 * matters: blocks are moved from stage to stage, and links and table of contents depend on an
 * identifier map that exists only after the split.
 */
#include "velto-writers/src/epub/epub.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/sections.hpp"
#include "velto-core/src/walk.hpp"
#include "velto-writers/src/epub/chapters.hpp"
#include "velto-writers/src/epub/identifiers.hpp"
#include "velto-writers/src/epub/metadata.hpp"
#include "velto-writers/src/epub/navigation.hpp"
#include "velto-writers/src/epub/pages.hpp"
#include "velto-writers/src/epub/sections.hpp"
#include "velto-writers/src/epub/targets.hpp"
#include "velto-writers/src/html/helpers.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/image_size.hpp"

namespace velto_writers::epub {

namespace {

namespace ast = velto_ast::ast;
using velto_core::Bytes;
using velto_core::Result;
using velto_core::container::xml::Element;

// The files embedded in the book. image_assets maps a URL as the document wrote it to an index in
// images; indices stay valid while the vector grows, as pointers would not.
struct Book {
  std::vector<Asset> images;
  std::map<std::string, std::size_t, std::less<>> image_assets;
  std::vector<Asset> fonts;
};

// Number 0 with "png" gives "media/file0.png" and the id "file0_png". Properties stay empty here;
// only the cover gets a value later.
Asset image_asset(std::size_t n, std::string_view extension, std::string media_type, Bytes data) {
  std::string name = "file" + std::to_string(n) + "." + std::string(extension);
  return Asset{"media/" + name, item_id_for(name), std::move(media_type), std::move(data),
               std::nullopt};
}

void collect_image(Book& book, const velto_core::media::MediaBag& media, const std::string& url) {
  // An image used several times is stored once, under its first number.
  if (book.image_assets.contains(url)) return;
  const velto_core::media::MediaItem* item = media.get(url);
  if (item == nullptr) return;
  std::string ext = file_extension(url);
  // The extension becomes part of a file name, so one with characters other than a-z and 0-9 is
  // replaced by one derived from the MIME type, or by "bin" without a type.
  const bool plain = !ext.empty() && std::ranges::all_of(ext, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  if (!plain) ext = item->mime.empty() ? "bin" : velto_core::media::extension_for_mime(item->mime);
  std::string type = item->mime.empty() ? image_media_type(ext) : item->mime;
  // Taken before the push, n is both the file number and the index the new asset will have.
  const std::size_t n = book.images.size();
  book.images.push_back(image_asset(n, ext, std::move(type), item->data));
  book.image_assets.emplace(url, n);
}

void rewrite_image(const Book& book, std::string& url) {
  if (auto it = book.image_assets.find(url); it != book.image_assets.end()) {
    // Pages live in text/ and images in media/, so the path climbs one level:
    // "../media/file0.png".
    url = "../" + book.images[it->second].href;
    return;
  }
  // Fragments, rooted paths, data URLs, addresses with a scheme and drive paths do not depend on
  // the page's folder and stay as they are; other relative paths gain "../" because the page sits
  // one level down.
  if (url.empty() || url.starts_with('#') || url.starts_with('/') || url.starts_with("data:") ||
      url.find("://") != std::string::npos || is_windows_drive_path(url))
    return;
  url = "../" + url;
}

// The cover's type comes from its bytes where they carry a known signature:
// callers often name every cover "cover.jpg", and a PNG declared as JPEG
// makes the book invalid.  SVG and WebP keep the type of their name.
Asset cover_asset(std::size_t n, const std::pair<std::string, Bytes>& cover) {
  std::string ext = file_extension(cover.first);
  if (auto sig = image_size::signature_extension(cover.second)) {
    const bool same = ext == *sig || (*sig == "jpg" && ext == "jpeg");
    if (!same) ext = std::string(*sig);
  }
  Asset asset = image_asset(n, ext, image_media_type(ext), cover.second);
  // write_book also uses this property to tell the cover from the other images when it orders the
  // manifest.
  asset.properties = "cover-image";
  return asset;
}

std::vector<Asset> gather_media(const velto_core::EpubOptions& epub) {
  std::vector<Asset> out;
  for (const auto& [name, data] : epub.assets) {
    std::string_view base = name;
    if (auto slash = base.find_last_of("/\\"); slash != std::string_view::npos)
      base.remove_prefix(slash + 1);
    // An empty result would pass the all-dots test below too, since all_of is true on nothing, and
    // become "font"; ".." would become "font..".
    std::string safe = safe_filename(base);
    // Names made only of dots would be path steps, not files.
    if (std::ranges::all_of(safe, [](char c) { return c == '.'; })) safe.insert(0, "font");
    out.push_back(Asset{"fonts/" + safe, item_id_for(safe), font_media_type(safe), data,
                        std::nullopt});
  }
  return out;
}

// The package path counts from the archive's root, not from META-INF, so it must include the
// content directory.
std::string container_xml(std::string_view package_path) {
  return Element("container")
      .attr("version", "1.0")
      .attr("xmlns", "urn:oasis:names:tc:opendocument:xmlns:container")
      .child(Element("rootfiles").child(
          Element("rootfile")
              .attr("full-path", std::string(package_path))
              .attr("media-type", "application/oebps-package+xml")))
      .render_document_pretty();
}

// Asks Apple's reader, on every platform through the name "*", to use the fonts the book
// specifies.
std::string display_options_xml() {
  return Element("display_options")
      .child(Element("platform").attr("name", "*").child(
          Element("option").attr("name", "specified-fonts").text("true")))
      .render_document_pretty();
}

bool title_page_shows_something(const metadata::BookMeta& meta) {
  return !meta.title_text.empty() || meta.subtitle || !meta.creators.empty() || meta.publisher ||
         meta.date || meta.rights;
}

std::string or_untitled(const std::string& title) { return title.empty() ? "UNTITLED" : title; }

// The content directory: relative segments that a reading system and an
// unpacking tool both keep inside the book's folder, each a file name the
// container format allows (no characters it reserves, none ending in ".").
// Trailing slashes are dropped; nothing left means the container's root.
Result<std::string> content_directory(const velto_core::EpubOptions& epub) {
  std::string dir = epub.subdirectory.value_or("EPUB");
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return dir;
  const bool reserved = std::ranges::any_of(dir, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::string_view("\\\"*:<>?|").find(c) != std::string_view::npos;
  });
  bool ok = !reserved && velto_core::container::zip::is_relative_entry_name(dir);
  // Checks the last character of each segment: in "a./b" the slash is at 2 and dir[1] is ".", so
  // the name is refused. With an empty segment slash - 1 would fall outside it, so the loop runs
  // only once the entry-name check has passed.
  for (std::size_t from = 0; ok && from <= dir.size();) {
    std::size_t slash = dir.find('/', from);
    if (slash == std::string::npos) slash = dir.size();
    if (dir[slash - 1] == '.') ok = false;
    from = slash + 1;
  }
  if (ok) return dir;
  return velto_core::fail(velto_core::Error::container(
      "epub_subdirectory must be one or more relative path segments (no \"..\", \".\", empty "
      "segment, leading \"/\", backslash or character reserved in file names): '" +
      *epub.subdirectory + "'"));
}

}  // namespace

package::ManifestItem Asset::manifest_item() const {
  return package::ManifestItem{id, href, media_type, properties};
}

namespace {

// `taken`, when set, is `doc`'s own blocks, which the book may move out.
Result<Bytes> write_book(const velto_core::Document& doc, ast::Blocks* taken, bool epub3,
                         const velto_core::WriterOptions& options) {
  // The caller must have set options.epub and options.media; both are dereferenced in this
  // function.
  const velto_core::EpubOptions& epub = *options.epub;
  // Checked before anything is moved out of `taken`, so a refused directory leaves the document
  // whole.
  auto directory = content_directory(epub);
  if (!directory) return velto_core::fail(directory.error());
  const std::string dir = std::move(*directory);
  constexpr auto kMaxLevel = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
  // The option is unsigned; clamping it first keeps a huge value from turning negative in the
  // signed type.
  const auto split_level = static_cast<std::int64_t>(std::min(epub.split_level.value_or(1), kMaxLevel));
  const std::size_t toc_depth = options.effective_toc_depth();

  ast::Inlines title;
  if (auto it = doc.meta.find("title"); it != doc.meta.end()) title = metadata::meta_inlines(it->second);

  // The sections are a copy of the document's blocks, or the blocks
  // themselves when the caller gives them up.
  ast::Blocks sectioned;
  // Numbering comes before the sections are made. When `taken` is set, doc.blocks is moved from
  // here and must not be read again; only doc.meta is still used.
  if (options.number_sections) {
    ast::Blocks numbered = taken ? std::move(*taken) : doc.blocks;
    velto_core::sections::number_sections(numbered);
    sectioned = sections::make_sections(std::move(numbered), title);
  } else if (taken) {
    sectioned = sections::make_sections(std::move(*taken), title);
  } else {
    sectioned = sections::make_sections(doc.blocks, title);
  }
  // Done before the outline and the identifier map are built, so both see the identifiers as this
  // step leaves them.
  identifiers::make_xml_names(sectioned);

  Book book;
  const velto_core::media::MediaBag& media = *options.media;
  // One walk: an image's file is known once its first use is collected.
  velto_core::walk::for_each_image_target(sectioned, [&](ast::Target& t) {
    // Collecting must come first: the map is keyed by the URL as written, and rewriting replaces
    // it.
    collect_image(book, media, t.url);
    rewrite_image(book, t.url);
  });

  std::optional<std::size_t> cover;
  image_size::PixelSize cover_size;
  if (epub.cover_image) {
    // The cover takes the next free number after the document's images, so with two images it is
    // file2.
    cover = book.images.size();
    book.images.push_back(cover_asset(*cover, *epub.cover_image));
    cover_size = image_size::image_dimensions(epub.cover_image->second);
  }
  book.fonts = gather_media(epub);

  // The chapters take the sectioned blocks over; the table of contents
  // keeps only their outline.
  const ast::Blocks outline = navigation::outline(sectioned);
  std::vector<Chapter> chapters =
      build_chapter_files(sections::split_chapters(std::move(sectioned), split_level));
  IdFiles id_files;
  for (const Chapter& ch : chapters) record_ids(ch.blocks, ch.file_name, id_files);
  // What a chapter may point to: the other chapters and the embedded images.
  // Internal links are pointed at their chapters in the walk that settles
  // the targets, each before it is encoded.
  std::set<std::string, std::less<>> held;
  // Keys are spelled as a chapter would write them: a bare name for a sibling page in text/,
  // "../media/..." for an image.
  for (const Chapter& ch : chapters) held.insert(ch.file_name);
  for (const Asset& a : book.images) held.insert("../" + a.href);
  for (Chapter& ch : chapters)
    targets::settle(
        ch.blocks, [&](std::string_view url) { return held.contains(url); },
        [&](ast::Target& t) { rewrite_internal_links(t, id_files); });

  const bool katex = options.math.kind == velto_core::MathMethod::Kind::KaTeX;
  std::vector<std::string> bodies;
  bodies.reserve(chapters.size());
  std::string seed;
  for (const Chapter& ch : chapters) {
    bodies.push_back(html::helpers::strip_xml_invalid(html::render_with_flavor(
        ch.blocks, epub3 ? html::HtmlFlavor::Epub3 : html::HtmlFlavor::Epub2,
        velto_core::WrapMode::None, options.line_width(), katex, options.highlight.highlighter)));
    if (bodies.size() > 1) seed += '\n';
    seed += bodies.back();
  }

  const metadata::BookMeta doc_meta =
      metadata::BookMeta::from_meta(doc.meta, seed, metadata::language_from_locale(epub.locale));
  seed = std::string();
  // doc_meta keeps the document's own metadata, while meta also takes the caller's XML. The title
  // page body is filled from doc_meta and the package file from meta; navigation receives both.
  metadata::BookMeta meta = doc_meta;
  if (epub.metadata_xml) meta.apply_metadata_xml(*epub.metadata_xml);

  std::vector<std::string> stylesheet_names;
  std::vector<std::string_view> stylesheet_texts;
  // The caller's stylesheets replace the default one. Their texts are kept as views into the
  // options, which must outlive the zip step.
  if (epub.stylesheets.empty()) {
    stylesheet_names.push_back("stylesheet1.css");
    stylesheet_texts.push_back(pages::DEFAULT_STYLESHEET);
  } else {
    for (std::size_t i = 0; i < epub.stylesheets.size(); ++i) {
      stylesheet_names.push_back("stylesheet" + std::to_string(i + 1) + ".css");
      stylesheet_texts.push_back(epub.stylesheets[i]);
    }
  }

  std::vector<std::string> chapter_pages;
  chapter_pages.reserve(chapters.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    chapter_pages.push_back(pages::xhtml_page(epub3, meta.language, chapters[i].file_name, "../",
                                              pages::PageKind::Body, stylesheet_names,
                                              chapter_highlight_css(bodies[i], options), bodies[i]));
    bodies[i] = std::string();
  }
  const std::string book_title = or_untitled(meta.title_text);
  const std::string title_page =
      pages::xhtml_page(epub3, meta.language, book_title, "../", pages::PageKind::Front,
                        stylesheet_names, "", pages::title_page_body(epub3, doc_meta));
  std::optional<std::string> cover_page;
  std::optional<std::string> cover_id;
  if (cover) {
    const Asset& asset = book.images[*cover];
    cover_id = asset.id;
    cover_page = pages::xhtml_page(epub3, meta.language, book_title, "../", pages::PageKind::Cover,
                                   stylesheet_names, "",
                                   pages::cover_page_body("../" + asset.href, cover_size.width,
                                                          cover_size.height));
  }

  const std::vector<navigation::TocEntry> entries = navigation::collect(outline, id_files, toc_depth);
  const std::string nav = navigation::nav_xhtml(epub3, meta, doc_meta, entries, cover.has_value(),
                                                options.toc, stylesheet_names,
                                                options.pagetitle_fallback);
  const std::string ncx = navigation::toc_ncx(meta, doc_meta, entries, cover_id);

  // The document's own date wins over the stamp for the first date; the second is given only in
  // EPUB 3.
  const std::string stamp = timestamp_text(epub.timestamp.value_or(velto_core::kDefaultTimestamp));
  package::PackageDates dates{meta.date.value_or(stamp),
                              epub3 ? std::optional<std::string>(stamp) : std::nullopt};

  // The ids given here are what the spine refers to, so the two lists must be changed together.
  std::vector<package::ManifestItem> manifest;
  manifest.push_back({"ncx", "toc.ncx", "application/x-dtbncx+xml", std::nullopt});
  manifest.push_back({"nav", "nav.xhtml", "application/xhtml+xml",
                      epub3 ? std::optional<std::string>("nav") : std::nullopt});
  for (std::size_t i = 0; i < stylesheet_names.size(); ++i) {
    manifest.push_back({"stylesheet" + std::to_string(i + 1), "styles/" + stylesheet_names[i],
                        "text/css", std::nullopt});
  }
  if (cover) {
    // EPUB 3 wants pages with embedded SVG declared as such; EPUB 2 manifests have no properties.
    manifest.push_back({"cover_xhtml", "text/cover.xhtml", "application/xhtml+xml",
                        epub3 ? std::optional<std::string>("svg") : std::nullopt});
  }
  manifest.push_back({"title_page_xhtml", "text/title_page.xhtml", "application/xhtml+xml", std::nullopt});
  for (const Chapter& ch : chapters)
    manifest.push_back({ch.id, "text/" + ch.file_name, "application/xhtml+xml", std::nullopt});
  // The cover is listed ahead of the other images. The property that marks it is dropped from the
  // EPUB 2 entry, but stays on the asset so that the next loop still skips it.
  for (const Asset& a : book.images) {
    if (!a.properties) continue;
    package::ManifestItem item = a.manifest_item();
    if (!epub3) item.properties.reset();
    manifest.push_back(std::move(item));
  }
  for (const Asset& a : book.images)
    if (!a.properties) manifest.push_back(a.manifest_item());
  for (const Asset& a : book.fonts) manifest.push_back(a.manifest_item());

  std::vector<package::SpineItem> spine;
  if (cover) spine.push_back({"cover_xhtml", std::nullopt});
  // A title page with nothing to show is left out of the linear order, unless it would be the only
  // spine entry: with no cover, chapters or contents page it is still "yes", as a book needs
  // something linear to open.
  const bool title_linear = title_page_shows_something(doc_meta) ||
                            !(cover || !chapters.empty() || options.toc);
  spine.push_back({"title_page_xhtml", std::string(title_linear ? "yes" : "no")});
  if (options.toc) spine.push_back({"nav", std::nullopt});
  for (const Chapter& ch : chapters) spine.push_back({ch.id, std::nullopt});

  const std::string opf = package::content_opf(epub3, meta, dates, cover_id, manifest, spine);
  const std::string package_path = join(dir, "content.opf");

  velto_core::container::zip::ZipArchive zip(velto_core::container::zip::EntryNames::relative);
  auto put = [&](std::string_view name, std::string_view text) {
    return zip.deflate(name, velto_core::as_bytes(text));
  };
  // The EPUB container format requires mimetype to be the first entry and uncompressed, hence
  // store instead of deflate.
  if (auto r = zip.store("mimetype", velto_core::as_bytes("application/epub+zip")); !r) return velto_core::fail(r.error());
  // The entries hold views, so the texts they point to must be named variables that live until the
  // loop below has written them.
  std::vector<std::pair<std::string, std::string_view>> texts;
  const std::string container = container_xml(package_path);
  const std::string display = display_options_xml();
  // META-INF belongs at the archive's root, so these two names are not joined with the content
  // directory.
  texts.emplace_back("META-INF/container.xml", container);
  texts.emplace_back("META-INF/com.apple.ibooks.display-options.xml", display);
  texts.emplace_back(package_path, opf);
  texts.emplace_back(join(dir, "toc.ncx"), ncx);
  texts.emplace_back(join(dir, "nav.xhtml"), nav);
  texts.emplace_back(join(dir, "text/title_page.xhtml"), title_page);
  for (std::size_t i = 0; i < stylesheet_names.size(); ++i)
    texts.emplace_back(join(dir, "styles/" + stylesheet_names[i]), stylesheet_texts[i]);
  for (const auto& [name, text] : texts)
    if (auto r = put(name, text); !r) return velto_core::fail(r.error());
  for (const Asset& a : book.images)
    if (auto r = zip.deflate(join(dir, a.href), a.data); !r) return velto_core::fail(r.error());
  if (cover_page)
    if (auto r = put(join(dir, "text/cover.xhtml"), *cover_page); !r) return velto_core::fail(r.error());
  for (std::size_t i = 0; i < chapters.size(); ++i)
    if (auto r = put(join(dir, "text/" + chapters[i].file_name), chapter_pages[i]); !r)
      return velto_core::fail(r.error());
  for (const Asset& a : book.fonts)
    if (auto r = zip.deflate(join(dir, a.href), a.data); !r) return velto_core::fail(r.error());
  return std::move(zip).finish();
}

}  // namespace

Result<Bytes> write_epub(const velto_core::Document& doc, bool epub3,
                         const velto_core::WriterOptions& options) {
  return write_book(doc, nullptr, epub3, options);
}

// The document is passed twice, as a const reference for its metadata and as a pointer to its
// blocks. The blocks may be spent afterwards, so the caller must not count on them.
Result<Bytes> write_epub_taking(velto_core::Document& doc, bool epub3,
                                const velto_core::WriterOptions& options) {
  return write_book(doc, &doc.blocks, epub3, options);
}

Result<Bytes> Epub3Writer::render_document(const velto_core::Document& doc,
                                           const velto_core::WriterOptions& options) const {
  return write_epub(doc, true, options);
}

// Follows the same path as render_document but moves the blocks instead of copying them, at the
// price of the document's content.
Result<Bytes> Epub3Writer::render_taking(velto_core::Document& doc,
                                         const velto_core::WriterOptions& options) const {
  return write_epub_taking(doc, true, options);
}

Result<Bytes> Epub2Writer::render_document(const velto_core::Document& doc,
                                           const velto_core::WriterOptions& options) const {
  return write_epub(doc, false, options);
}

Result<Bytes> Epub2Writer::render_taking(velto_core::Document& doc,
                                         const velto_core::WriterOptions& options) const {
  return write_epub_taking(doc, false, options);
}

}  // namespace velto_writers::epub
