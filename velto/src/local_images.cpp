/*
 * Walks the image targets of a document, reads the files that relative paths name and stores their
 * bytes in the media bag. One file reader serves the whole walk, so its limits count across all
 * images.
 */
#include "velto/src/local_images.hpp"

#include <string>
#include <string_view>

#include "velto-core/src/walk.hpp"
#include "velto-readers/src/rst/include.hpp"

namespace velto::local_images {

namespace {

bool relative_path(std::string_view url) {
  if (url.empty() || url[0] == '#' || url[0] == '/' || url[0] == '\\') return false;
  // A scheme (or a drive) before any "/", "?" or "#" names no file here.
  std::size_t colon = url.find(':');
  // "C:pic.png" is refused, while "a/b:c.png" passes because its slash comes before the colon.
  return colon == std::string_view::npos || colon > url.find_first_of("/?#");
}

}  // namespace

velto_core::Result<void> embed(velto_ast::ast::Blocks& blocks, velto_core::media::MediaBag& media) {
  velto_readers::rst::include::Files files("", "EPUB image embedding");
  velto_core::walk::for_each_image_target(blocks, [&](velto_ast::ast::Target& t) {
    std::string_view url = t.url;
    if (!relative_path(url) || media.contains(url) || files.passed()) return;
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    auto mime = velto_core::media::image_mime_for_extension(path);
    if (!mime) return;
    // Read under the cut path but stored under the full url, which the contains check above looks
    // up.
    if (auto data = files.read_bytes(path))
      media.insert(std::string(url), std::move(*mime), velto_core::Bytes(data->begin(), data->end()));
  });
  if (files.passed()) return velto_core::fail(velto_core::Error::limit_exceeded(files.passed_message()));
  return {};
}

}  // namespace velto::local_images
