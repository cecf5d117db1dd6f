/*
 * Points a chapter's link and image targets at the merged document. Both functions resolve a
 * relative URL against the chapter's directory with join_norm and leave empty URLs and those with
 * a scheme alone. They edit the blocks in place and expect them after transform_blocks, whose
 * identifiers carry the same `{file}_` prefix that the links receive.
 */
#include "velto-readers/src/epub/rewrite.hpp"

#include "velto-core/src/walk.hpp"
#include "velto-readers/src/epub/text.hpp"
#include "velto-readers/src/html/convert/helpers.hpp"

namespace velto_readers::epub {

void rewrite_links(ast::Blocks& blocks, std::string_view file, std::string_view chapter_dir,
                   const ChapterFiles& chapters) {
  velto_core::walk::for_each_link_target(blocks, [&](ast::Target& target) {
    const std::string& url = target.url;
    if (url.empty() || has_scheme(url)) return;
    std::size_t hash = url.find('#');
    std::string_view path = std::string_view(url).substr(0, hash);
    std::string joined;
    std::string_view chapter = file;
    if (!path.empty()) {
      // The path is not percent-decoded, because `chapters` holds the names as the hrefs spell
      // them. In `ch1.xhtml`, a link to `ch2.xhtml#n1` becomes `#ch2.xhtml_n1`; a bare `#n1` keeps
      // `file` and becomes `#ch1.xhtml_n1`.
      joined = join_norm(chapter_dir, path);
      chapter = last_segment(joined);
    }
    if (!chapters.contains(chapter)) return;
    std::string rewritten = "#";
    rewritten.append(chapter);
    if (hash != std::string::npos) rewritten.append("_").append(std::string_view(url).substr(hash + 1));
    target.url = std::move(rewritten);
  });
}

void rewrite_images(ast::Blocks& blocks, std::string_view chapter_dir, std::string_view package_dir,
                    velto_core::media::MediaBag& media,
                    const velto_core::container::zip::EntryMap& entries, const MediaTypes& types) {
  velto_core::walk::for_each_image_target(blocks, [&](ast::Target& target) {
    const std::string& url = target.url;
    if (url.empty() || has_scheme(url)) return;
    std::string full = join_norm(chapter_dir, percent_decode(url));
    std::string_view name = full;
    // The slash test keeps `OEBPS2/a.png` whole when the package directory is `OEBPS`.
    if (!package_dir.empty() && name.size() > package_dir.size() && name.starts_with(package_dir) &&
        name[package_dir.size()] == '/') {
      name.remove_prefix(package_dir.size() + 1);
    }
    // The media store holds the picture under the URL the document gives
    // it, so that a writer looking the URL up finds it.
    std::string url_name = html::convert::helpers::escape_uri(name);
    if (!media.contains(url_name)) {
      if (auto entry = entries.find(full); entry != entries.end()) {
        auto type = types.find(name);
        std::string mime = type != types.end() && type->second ? *type->second : std::string();
        media.insert(url_name, std::move(mime), entry->second);
      }
    }
    // The URL changes whether or not a file was found or copied just now.
    target.url = std::move(url_name);
  });
}

}  // namespace velto_readers::epub
