/*
 * Writes inline content as RTF into the same buffer and State that the block writer uses. Text and
 * spaces are written directly; other kinds go through a stack check to inline_here, which wraps
 * nested content in groups, so that a style ends where its group closes. Links become fields, and
 * pictures are embedded as hex digits. A footnote calls back into the block writer in the middle
 * of a paragraph, so it has to set the paragraph state aside and restore it.
 */
#include <cmath>
#include <limits>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/image_size.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/rtf/escape.hpp"
#include "velto-writers/src/rtf/state.hpp"

namespace velto_writers::rtf {

namespace ast = velto_ast::ast;
namespace dims = velto_writers::common::dimensions;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// A requested size in twips from a "width" or "height" attribute.
std::optional<double> requested_twips(const ast::Attr& attr, std::string_view key) {
  // An absent or unparsable attribute, or a dimension that is neither pixels nor a length, gives
  // nothing, and image falls back to the picture's own proportions. Pixels count 96 to the inch,
  // so 144 become 1.5 inches or 2160 twips.
  const auto value = dims::attribute_value(attr, key);
  if (!value) return std::nullopt;
  const auto dim = dims::parse_dimension(*value);
  if (!dim) return std::nullopt;
  if (auto* px = std::get_if<dims::Pixels>(&*dim)) return static_cast<double>(px->value) / 96.0 * 1440.0;
  if (auto* len = std::get_if<dims::Length>(&*dim)) return len->value * dims::unit_inches(len->unit) * 1440.0;
  return std::nullopt;
}

// The floor, 0 below 0 and for not-a-number, saturating above.
std::int64_t floor_twips(double v) {
  if (!(v > 0)) return 0;
  const double f = std::floor(v);
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(f);
}

void append_hex(std::string& out, velto_core::ByteView data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t at = out.size();
  out.resize(at + data.size() * 2);
  // Taken after the resize, which may move the buffer. Each byte fills two places, high half
  // first, so 216 becomes "d8".
  char* p = out.data() + at;
  for (const std::uint8_t b : data) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 15];
  }
}

}  // namespace

void State::inlines(const ast::Inlines& list) {
  for (const ast::Inline& in : list) inline_(in);
}

// Text and spaces hold no nested inlines, so these common kinds skip the stack check.
void State::inline_(const ast::Inline& in) {
  if (auto* s = std::get_if<ast::Str>(&in)) return append_escaped(out_, s->text);
  if (std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in)) {
    out_ += ' ';
    return;
  }
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { inline_here(in); });
}

// word must bring its own closing space: without it, "\b" before the text "x" would read as the
// control word "\bx".
void State::styled(std::string_view word, const ast::Inlines& content) {
  out_ += '{';
  out_ += word;
  inlines(content);
  out_ += '}';
}

void State::inline_here(const ast::Inline& in) {
  if (auto* e = std::get_if<ast::Emph>(&in)) return styled("\\i ", e->content);
  if (auto* e = std::get_if<ast::Underline>(&in)) return styled("\\ul ", e->content);
  if (auto* e = std::get_if<ast::Strong>(&in)) return styled("\\b ", e->content);
  if (auto* e = std::get_if<ast::Strikeout>(&in)) return styled("\\strike ", e->content);
  if (auto* e = std::get_if<ast::Superscript>(&in)) {
    // note reads this flag to choose its anchor. The old value is restored rather than cleared, so
    // that leaving an inner superscript doesn't end an outer one.
    const bool saved = in_superscript_;
    in_superscript_ = true;
    styled("\\super ", e->content);
    in_superscript_ = saved;
    return;
  }
  if (auto* e = std::get_if<ast::Subscript>(&in)) return styled("\\sub ", e->content);
  if (auto* e = std::get_if<ast::SmallCaps>(&in)) return styled("\\scaps ", e->content);
  if (auto* q = std::get_if<ast::Quoted>(&in)) {
    const bool single = q->quote_type == ast::QuoteType::SingleQuote;
    // These match what append_escaped writes for the curly quotes; passing them through it would
    // escape the backslash.
    out_ += single ? "\\u8216'" : "\\u8220\"";
    inlines(q->content);
    out_ += single ? "\\u8217'" : "\\u8221\"";
    return;
  }
  if (auto* c = std::get_if<ast::Cite>(&in)) return inlines(c->content);
  if (auto* c = std::get_if<ast::Code>(&in)) {
    out_ += "{\\f1 ";
    append_escaped(out_, c->text);
    out_ += '}';
    return;
  }
  if (std::holds_alternative<ast::LineBreak>(in)) {
    out_ += "\\line ";
    return;
  }
  if (auto* m = std::get_if<ast::Math>(&in)) {
    // A formula that can't be turned into inlines is shown as its source between dollar signs,
    // escaped because TeX is full of braces and backslashes.
    if (auto converted = math::to_inlines(m->text)) return inlines(*converted);
    const std::string_view fence = m->math_type == ast::MathType::DisplayMath ? "$$" : "$";
    out_ += fence;
    append_escaped(out_, m->text);
    out_ += fence;
    return;
  }
  if (auto* r = std::get_if<ast::RawInline>(&in)) {
    out_ += common::raw_passthrough(*r->format, r->text, "rtf", 0);
    return;
  }
  if (auto* l = std::get_if<ast::Link>(&in)) return link(*l);
  if (auto* img = std::get_if<ast::Image>(&in)) return image(*img);
  if (auto* n = std::get_if<ast::Note>(&in)) return note(*n);
  if (auto* s = std::get_if<ast::Span>(&in)) return inlines(s->content);
}

void State::link(const ast::Link& l) {
  out_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
  // Two escapes in this order: first for the URL, then for RTF, so that a backslash or brace left
  // in the address can't break the field's groups.
  append_escaped(out_, common::uri::escape_uri(l.target()->url));
  out_ += "\"}}{\\fldrslt{\\ul\n";
  inlines(l.content);
  out_ += "\n}}}\n";
}

void State::image(const ast::Image& img) {
  const std::string& url = img.target()->url;
  velto_core::ByteView data;
  // data only views the bytes, so decoded has to live until the hex is written. The media store is
  // asked first, and a data URI is decoded only if it has no such item.
  std::optional<std::pair<std::string, velto_core::Bytes>> decoded;
  if (const auto* item = media_ ? media_->get(url) : nullptr) {
    data = item->data;
  } else if ((decoded = velto_core::media::decode_data_uri(url))) {
    data = decoded->second;
  }
  static constexpr std::uint8_t kPng[] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::string_view kind;
  // The leading bytes decide the format, not the URL or a declared type. Anything else, including
  // a picture that wasn't found and so has no data, becomes a text placeholder naming the URL.
  if (data.size() >= 8 && std::equal(kPng, kPng + 8, data.begin())) {
    kind = "\\pngblip";
  } else if (data.size() >= 2 && data[0] == 255 && data[1] == 216) {
    kind = "\\jpegblip";
  } else {
    out_ += "{\\cf1 [image: ";
    append_escaped(out_, url);
    out_ += "]\\cf0}";
    return;
  }
  // Media-store data is not part of the document, so one item named many
  // times could grow the output past any multiple of the document.
  if (decoded == std::nullopt) {
    // Hex doubles the size, hence the factor. The check comes before "{\pict", so a picture that
    // is refused leaves no open group.
    velto_core::budget::charge(std::uint64_t{data.size()} * 2);
    if (velto_core::budget::exhausted()) return;
  }
  out_ += "{\\pict";
  out_ += kind;
  const auto size = image_size::image_dimensions(data);
  // Without known dimensions the size words are left out. The test also keeps the divisions by w
  // and h below from dividing by zero.
  if (size.width != 0 && size.height != 0) {
    const auto dpi = image_size::image_dpi(data);
    const double w = size.width;
    const double h = size.height;
    const auto rw = requested_twips(*img.attr(), "width");
    const auto rh = requested_twips(*img.attr(), "height");
    std::int64_t gw = 0;
    std::int64_t gh = 0;
    if (rw && rh) {
      gw = floor_twips(*rw);
      gh = floor_twips(*rh);
    } else if (rw) {
      gw = floor_twips(*rw);
      // The missing side follows the picture's proportions: 400 by 200 pixels with a width of 2
      // inches gives 2880 by 1440 twips.
      gh = floor_twips(h * *rw / w);
    } else if (rh) {
      gw = floor_twips(w * *rh / h);
      gh = floor_twips(*rh);
    } else {
      // With no size requested, the resolution decides: 300 pixels at 150 dpi give 2880 twips. The
      // product is taken in 64 bits, and a resolution of 0 counts as 1.
      gw = static_cast<std::int64_t>(std::uint64_t{size.width} * 1440 / std::max<std::uint32_t>(dpi.x, 1));
      gh = static_cast<std::int64_t>(std::uint64_t{size.height} * 1440 / std::max<std::uint32_t>(dpi.y, 1));
    }
    out_ += "\\picw" + std::to_string(size.width) + "\\pich" + std::to_string(size.height) + "\\picwgoal" +
            std::to_string(gw) + "\\pichgoal" + std::to_string(gh);
  }
  // Ends the last control word; otherwise the first hex digits would be read as part of it.
  out_ += ' ';
  append_hex(out_, data);
  out_ += '}';
}

void State::note(const ast::Note& n) {
  // Office readers hold back the text of a superscript as a possible
  // custom note mark and drop it when a note follows; "\nosupersub" in the
  // anchor's group lets that text out first.
  out_ += in_superscript_ ? "{\\nosupersub\\super\\chftn}" : "{\\super\\chftn}";
  out_ += "{\\*\\footnote\\chftn\\~\\plain\\pard ";
  // A marker still waiting belongs to the text around the note, and the note's first paragraph
  // would take it.
  std::optional<PendingMarker> marker = std::move(pending_marker_);
  pending_marker_.reset();
  const std::string_view alignment = alignment_;
  const std::int32_t indent = left_indent_;
  const std::uint32_t depth = list_depth_;
  const bool in_table = in_table_;
  const bool in_superscript = in_superscript_;
  // The note body starts afresh: left-aligned, without indent, with bullets from the first level
  // and no \intbl, even when its anchor is in a list or a table cell. Everything reset here must
  // be restored below, since the interrupted paragraph goes on after the note.
  alignment_ = "\\ql";
  left_indent_ = 0;
  list_depth_ = 0;
  in_table_ = false;
  in_superscript_ = false;
  blocks(n.content);
  alignment_ = alignment;
  left_indent_ = indent;
  list_depth_ = depth;
  in_table_ = in_table;
  in_superscript_ = in_superscript;
  pending_marker_ = std::move(marker);
  out_ += '}';
}

}  // namespace velto_writers::rtf
