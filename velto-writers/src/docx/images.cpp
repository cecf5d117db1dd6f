// Pictures: inline DrawingML pictures whose bytes become media parts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/docx/document.hpp"
#include "velto-writers/src/image_size.hpp"

namespace velto_writers::docx::document::images {

namespace {

constexpr std::string_view kPictureNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// The nearest integer, halves away from zero, saturating; NaN gives 0.
std::int64_t nearest(double x) {
  // The check comes first because a NaN fails both comparisons below and would reach llround,
  // whose result for it is unspecified.
  if (std::isnan(x)) return 0;
  // 9.2e18 lies just under 2^63, so whatever gets past these two bounds fits the 64-bit result of
  // llround.
  if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::llround(x);
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Succeeds only when strtod consumes the whole text, so "12" gives 12 while "12x" and "." give
// nothing. The copy is needed because strtod reads up to a terminating NUL, which a string_view
// need not have.
std::optional<double> parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// The first entry with the key wins when there are duplicates. The pointer refers into attr and
// holds only as long as its attributes stay unchanged.
const std::string* attribute(const ast::Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attributes)
    if (k == key) return &v;
  return nullptr;
}

// Gives a value only for a width that ends in a percent sign: " 50 % " gives 50. With nothing
// returned, the caller falls back to dimension_px for absolute units.
std::optional<double> percent_width(const ast::Attr& attr) {
  const std::string* value = attribute(attr, "width");
  if (!value) return std::nullopt;
  std::string_view text = trim(*value);
  if (!text.ends_with('%')) return std::nullopt;
  text.remove_suffix(1);
  return parse_number(trim(text));
}

// Media names come from MIME types, which a data URI makes up freely: only a
// plain extension is kept, so a name never leaves word/media/.
std::string safe_extension(std::string_view mime) {
  std::string ext = velto_core::media::extension_for_mime(mime);
  // An empty extension, or one with a dot, slash, plus sign or other character outside letters,
  // digits and hyphen, is replaced whole by "bin" rather than cleaned character by character.
  const bool plain = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
  return plain ? ext : "bin";
}

std::uint32_t add(std::uint32_t n, std::uint32_t k) {
  // The comparison subtracts from the maximum instead of adding first, since the sum itself could
  // wrap round to a small id already in use.
  return n > std::numeric_limits<std::uint32_t>::max() - k ? std::numeric_limits<std::uint32_t>::max() : n + k;
}

}  // namespace

// Splits the text into a leading run of digits and dots and a unit, then converts to pixels at 96
// per inch: "2.54cm" gives 2.54 * 96 / 2.54 = 96, and "72pt" also gives 96. A sign leaves the
// leading run empty, so "-5px" gives nothing, as do "1.2.3" and unknown units, a percent sign
// among them.
std::optional<double> dimension_px(const ast::Attr& attr, std::string_view key) {
  const std::string* value = attribute(attr, key);
  if (!value) return std::nullopt;
  const std::string_view text = trim(*value);
  std::size_t split = 0;
  while (split < text.size() && ((text[split] >= '0' && text[split] <= '9') || text[split] == '.')) ++split;
  const auto number = parse_number(text.substr(0, split));
  if (!number) return std::nullopt;
  const std::string_view unit = trim(text.substr(split));
  if (unit.empty() || unit == "px") return *number;
  if (unit == "in") return *number * 96;
  if (unit == "cm") return *number * 96 / 2.54;
  if (unit == "mm") return *number * 96 / 25.4;
  if (unit == "pt") return *number * 96 / 72;
  if (unit == "pc") return *number * 16;
  return std::nullopt;
}

// Finds the bytes, works out the extent in EMU (914400 to the inch, 9525 to a pixel at 96 dpi),
// builds the drawing and queues the bytes in cx.images. The early returns come before an id is
// taken or an image queued, so a picture that can't be produced leaves no half-made part behind.
std::optional<Element> image_drawing_for(const ast::Attr& attr, const ast::Target& target,
                                         const ast::Inlines& alt, DocxContext& cx) {
  velto_core::Bytes data;
  std::string mime;
  // The media collection is asked first, and only a URL it doesn't hold is tried as a data URI. An
  // item without a MIME type gets one from the extension in its URL, or the generic octet-stream
  // type.
  if (const velto_core::media::MediaItem* item = cx.media ? cx.media->get(target.url) : nullptr) {
    data = item->data;
    if (!item->mime.empty()) mime = item->mime;
    else mime = velto_core::media::image_mime_for_extension(target.url).value_or("application/octet-stream");
  } else if (auto decoded = velto_core::media::decode_data_uri(target.url)) {
    mime = std::move(decoded->first);
    data = std::move(decoded->second);
  } else {
    return std::nullopt;
  }
  // Each occurrence of a picture is a part of its own: a short document
  // naming one large picture many times is charged for every repeat, and
  // collects no more once the budget is spent.
  if (!cx.pictures_seen.insert(target.url).second) {
    velto_core::budget::charge(data.size());
    if (velto_core::budget::exhausted()) return std::nullopt;
  }

  const auto size = velto_writers::image_size::image_dimensions(data);
  const double W = size.width;
  const double H = size.height;
  std::int64_t ex = 0;
  std::int64_t ey = 0;
  if (auto percent = percent_width(attr)) {
    // A full 100% stands for 5334000 EMU, so "50%" asks for 2667000.
    const std::int64_t cxp = nearest(*percent / 100 * 5334000);
    if (size.width == 0) {
      // A width of zero leaves no ratio to scale by and would divide by zero below, so the picture
      // becomes a square of the requested width.
      ex = ey = cxp;
    } else {
      // A resolution of zero is raised to 1 because it is used as a divisor.
      const std::uint64_t dx = std::max<std::uint32_t>(velto_writers::image_size::image_dpi(data).x, 1);
      // The product needs 64 bits: 5000 pixels times 914400 already exceeds the 32-bit range.
      const auto natural = static_cast<std::int64_t>(static_cast<std::uint64_t>(size.width) * 914400 / dx);
      // A percentage can shrink a picture but not enlarge it past its natural width. At 96 dpi a
      // 300 pixel wide picture is 2857500 EMU wide, so "100%" yields that and not 5334000. The
      // height then follows from the capped width, which keeps the proportions.
      ex = std::min(cxp, natural);
      ey = nearest(H * static_cast<double>(ex) / W);
    }
  } else {
    const auto w = dimension_px(attr, "width");
    const auto h = dimension_px(attr, "height");
    // With both sides given, the picture's own proportions are ignored.
    if (w && h) {
      ex = nearest(*w * 9525);
      ey = nearest(*h * 9525);
    } else if (w) {
      ex = nearest(*w * 9525);
      // The missing side follows from the pixel ratio: width 200 on a 400 by 300 picture gives 200
      // * 300 / 400 = 150 pixels, or 1428750 EMU. If the divisor would be zero, the picture's own
      // pixel count is used unscaled.
      ey = size.width != 0 ? nearest(*w * H / W * 9525) : nearest(H * 9525);
    } else if (h) {
      ey = nearest(*h * 9525);
      ex = size.height != 0 ? nearest(W * *h / H * 9525) : nearest(W * 9525);
    } else {
      // Without any usable size, each axis takes its own resolution: 300 pixels at 300 dpi come to
      // 914400 EMU, one inch.
      const auto dpi = velto_writers::image_size::image_dpi(data);
      ex = static_cast<std::int64_t>(static_cast<std::uint64_t>(size.width) * 914400 / std::max<std::uint32_t>(dpi.x, 1));
      ey = static_cast<std::int64_t>(static_cast<std::uint64_t>(size.height) * 914400 / std::max<std::uint32_t>(dpi.y, 1));
    }
  }

  // The schema's positive coordinate: a negative extent makes office suites
  // turn the picture over, a larger one is refused.
  constexpr std::int64_t kMaxExtent = 27273042316900;
  // Clamping comes after all the branches, so it covers each of them; a width of "-50%", which
  // parse_number accepts, ends as 0 here.
  ex = std::clamp<std::int64_t>(ex, 0, kMaxExtent);
  ey = std::clamp<std::int64_t>(ey, 0, kMaxExtent);

  // Each picture uses up three consecutive numbers: n for the relationship and the media name, n +
  // 1 for wp:docPr and n + 2 for pic:cNvPr. With next_id at 20 these are rId20, 21 and 22, and the
  // next picture starts at 23. Anything else drawing on next_id relies on this step of three.
  const std::uint32_t n = cx.next_id;
  cx.next_id = add(n, 3);
  const std::string rid = "rId" + std::to_string(n);
  const std::string name = rid + "." + safe_extension(mime);
  const std::string sx = std::to_string(ex);
  const std::string sy = std::to_string(ey);
  Element non_visual =
      Element("pic:nvPicPr")
          .child(Element("pic:cNvPr").attr("id", std::to_string(add(n, 2))).attr("name", "Picture").attr("descr", target.url))
          .child(Element("pic:cNvPicPr")
                     .child(Element("a:picLocks").attr("noChangeArrowheads", "1").attr("noChangeAspect", "1")));
  Element fill = Element("pic:blipFill")
                     .child(Element("a:blip").attr("r:embed", rid))
                     .child(Element("a:stretch").child(Element("a:fillRect")));
  Element shape =
      Element("pic:spPr")
          .attr("bwMode", "auto")
          .child(Element("a:xfrm")
                     .child(Element("a:off").attr("x", "0").attr("y", "0"))
                     .child(Element("a:ext").attr("cx", sx).attr("cy", sy)))
          .child(Element("a:prstGeom").attr("prst", "rect").child(Element("a:avLst")))
          .child(Element("a:noFill"))
          .child(Element("a:ln").attr("w", "9525").child(Element("a:noFill")).child(Element("a:headEnd")).child(
              Element("a:tailEnd")));
  Element picture =
      Element("pic:pic").child(std::move(non_visual)).child(std::move(fill)).child(std::move(shape));
  // The extent is written here and again in a:ext inside the shape, both from sx and sy, so the
  // two sizes agree. The children follow the sequence the schema prescribes, with a:graphic last.
  Element inline_ =
      Element("wp:inline")
          .child(Element("wp:extent").attr("cx", sx).attr("cy", sy))
          .child(Element("wp:effectExtent").attr("l", "0").attr("t", "0").attr("r", "0").attr("b", "0"))
          .child(Element("wp:docPr")
                     .attr("id", std::to_string(add(n, 1)))
                     .attr("name", "Picture")
                     .attr("descr", ast::to_plain_text(alt))
                     .attr("title", target.title))
          .child(Element("a:graphic").child(
              Element("a:graphicData").attr("uri", std::string(kPictureNs)).child(std::move(picture))));
  Element drawing = Element("w:drawing").child(std::move(inline_));
  // The number n travels with the bytes so that the relationships part can form the same rId that
  // a:blip refers to. The moves empty mime and data, so this has to stay after the name, size and
  // resolution have been read from them.
  cx.images.push_back(ImageMedia{name, std::move(mime), std::move(data), n});
  return drawing;
}

}  // namespace velto_writers::docx::document::images
