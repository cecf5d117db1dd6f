// Inline content as OpenDocument paragraph content: text runs under
// decoration spans, links, notes, bookmarks, picture and formula frames.
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/media.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/odt/builder.hpp"
#include "velto-writers/src/odt/media.hpp"

namespace velto_writers::odt {

namespace ast = velto_ast::ast;
using velto_core::container::xml::escape_attribute;
using velto_core::container::xml::escape_text;

namespace {

// One row of the decoration table: the XML attributes an automatic text style needs for the
// decoration, and the name of the ready-made style that can be used when the decoration stands
// alone.
struct DecoInfo {
  std::string_view properties;
  std::string_view named;  // empty: always an automatic style
};

// Indexed by the numeric value of Deco, so the rows must keep the order of that enum:
// text_style_tag and push_text_styles both turn bit i of a set into row i. In the names, "_20_" is
// the OpenDocument encoding of a space.
constexpr DecoInfo kDecos[kDecoCount] = {
    {R"(fo:font-style="italic" style:font-style-asian="italic" style:font-style-complex="italic")",
     "Emphasis"},
    {R"(fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold")",
     "Strong_20_Emphasis"},
    {R"(style:text-underline-color="font-color" style:text-underline-style="solid" style:text-underline-width="auto")",
     ""},
    {R"(fo:font-variant="small-caps")", ""},
    {R"(style:text-line-through-style="solid")", "Strikeout"},
    {R"(style:text-position="super 58%")", "Superscript"},
    {R"(style:text-position="sub 58%")", "Subscript"},
};

// The same layout as Decos::set, for example Superscript, value 5, gives 32.
constexpr std::uint8_t bit(Deco d) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(d)); }

bool is_blank(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Spelled out for ASCII so that the result depends neither on the locale nor on whether char is
// signed.
bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The run of consecutive inlines written under one decoration span.
using Run = std::vector<const ast::Inline*>;

// Walks inlines and appends their markup to the builder's body. Plain pieces gather in a run, and
// an inline that opens its own markup or changes the decorations flushes that run first, so the
// output keeps document order. Each run gets at most one span, whose start tag is recorded as an
// insertion rather than written.
struct Walker {
  Builder& b;

  // Writes the run under one span for `decos` and empties it. The call must come before `decos`
  // changes, since the whole run takes the decorations passed here.
  void flush(Run& run, const Decos& decos) {
    if (run.empty()) return;
    std::size_t start = b.body.size();
    bool blank = false;
    for (const ast::Inline* in : run) {
      // Blanks are held back until the next piece or the end of the run, so Space, SoftBreak,
      // Space between two words comes out as one space.
      if (is_blank(*in)) {
        blank = true;
        continue;
      }
      if (blank) b.body += ' ';
      blank = false;
      if (const auto* s = std::get_if<ast::Str>(in)) {
        b.push_verbatim(s->text);
      } else if (std::holds_alternative<ast::LineBreak>(*in)) {
        b.body += "<text:line-break />";
      } else if (const auto* m = std::get_if<ast::Math>(in)) {
        math(*m);
      } else if (const auto* r = std::get_if<ast::RawInline>(in)) {
        // Raw text goes in unescaped, as it is already markup; walk lets it into a run only when
        // its format names OpenDocument.
        b.body += r->text;
      }
    }
    if (blank) b.body += ' ';
    run.clear();
    std::uint8_t set = decos.set();
    // An empty result returns before text_style_tag is asked, so no automatic style is added for a
    // span that would hold nothing.
    if (set == 0 || b.body.size() == start) return;
    // Only the end tag is written into the body; the start tag is recorded for `start`, the offset
    // taken before the content, and finished_body merges it in.
    b.insert(start, b.text_style_tag(set));
    b.body += "</text:span>";
  }

  // A quotation mark in the formatting of the text around it.
  void mark(std::string_view quote, const Decos& decos) {
    const std::size_t start = b.body.size();
    b.body += quote;
    const std::uint8_t set = decos.set();
    if (set == 0) return;
    b.insert(start, b.text_style_tag(set));
    b.body += "</text:span>";
  }

  // Called from flush, so a formula's frame lies inside the span of its run. A formula that can't
  // be converted is written as its escaped source text and takes no object number.
  void math(const ast::Math& m) {
    bool display = m.math_type == ast::MathType::DisplayMath;
    auto mathml = velto_writers::math::mathml::to_mathml(m.text, display);
    if (!mathml) {
      escape_text(b.body, m.text);
      return;
    }
    // The number serves both the link here and the Formula record, so the two must agree. Formulas
    // and pictures draw on the same counter, and a formula moves it by two: if the first object is
    // a formula it is Formula-0, and a picture after it is number 2.
    std::size_t n = b.object_count;
    b.body += display ? R"(<draw:frame draw:style-name="fr2" text:anchor-type="paragraph">)"
                      : R"(<draw:frame draw:style-name="fr1" text:anchor-type="as-char">)";
    b.body += "<draw:object xlink:href=\"Formula-" + std::to_string(n) +
              "/\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" /></draw:frame>";
    b.formulas.push_back(Formula{std::move(*mathml), n, !display});
    b.object_count += 2;
  }

  // The inner inlines one decoration deeper.
  void nested(Run& run, Decos& decos, Deco d, const ast::Inlines& inner) {
    // The pending run belongs to the outer decorations, so it has to be written before the push.
    // The inner walk flushes its own run before it returns, which makes the pop safe to do right
    // after.
    flush(run, decos);
    decos.push(d);
    walk_nested(inner, decos);
    decos.pop(d);
  }

  // Recursion into content passes through grow, so that deep nesting continues on a new stack
  // segment instead of exhausting the current one.
  void walk_nested(const ast::Inlines& inner, Decos& decos) {
    grow([&] { walk(inner, decos); });
  }

  // Leaves `decos` as it found them, since each push is paired with a pop. Callers can therefore
  // hand the same object to several walks.
  void walk(std::span<const ast::Inline> inlines, Decos& decos) {
    Run run;
    for (const ast::Inline& in : inlines) {
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Space> ||
                          std::is_same_v<T, ast::SoftBreak> || std::is_same_v<T, ast::LineBreak> ||
                          std::is_same_v<T, ast::Math>) {
              // The run keeps pointers into the document tree, not copies; they are dropped by the
              // flush at the latest when this walk ends.
              run.push_back(&in);
            } else if constexpr (std::is_same_v<T, ast::RawInline>) {
              // Raw content for another format is left out without a flush, so the text on both
              // sides of it stays in one run.
              if (helpers::is_opendocument(x.format->name)) run.push_back(&in);
            } else if constexpr (std::is_same_v<T, ast::Emph>) {
              nested(run, decos, Deco::Emphasis, x.content);
            } else if constexpr (std::is_same_v<T, ast::Strong>) {
              nested(run, decos, Deco::Strong, x.content);
            } else if constexpr (std::is_same_v<T, ast::Underline>) {
              nested(run, decos, Deco::Underline, x.content);
            } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
              nested(run, decos, Deco::SmallCaps, x.content);
            } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
              nested(run, decos, Deco::Strikeout, x.content);
            } else if constexpr (std::is_same_v<T, ast::Superscript>) {
              nested(run, decos, Deco::Superscript, x.content);
            } else if constexpr (std::is_same_v<T, ast::Subscript>) {
              nested(run, decos, Deco::Subscript, x.content);
            } else if constexpr (std::is_same_v<T, ast::Quoted>) {
              flush(run, decos);
              bool single = x.quote_type == ast::QuoteType::SingleQuote;
              // The marks are written as spans of their own, because the content between them may
              // open further spans and flushes its own runs.
              mark(single ? "\u2018" : "\u201C", decos);
              walk_nested(x.content, decos);
              mark(single ? "\u2019" : "\u201D", decos);
            } else if constexpr (std::is_same_v<T, ast::Cite>) {
              flush(run, decos);
              walk_nested(x.content, decos);
            } else if constexpr (std::is_same_v<T, ast::Code>) {
              flush(run, decos);
              b.body += R"(<text:span text:style-name="Source_20_Text">)";
              b.push_verbatim(x.text);
              b.body += "</text:span>";
            } else if constexpr (std::is_same_v<T, ast::Link>) {
              flush(run, decos);
              link(x, decos);
            } else if constexpr (std::is_same_v<T, ast::Image>) {
              flush(run, decos);
              image(x);
            } else if constexpr (std::is_same_v<T, ast::Note>) {
              flush(run, decos);
              grow([&] { b.note(x.content); });
            } else if constexpr (std::is_same_v<T, ast::Span>) {
              flush(run, decos);
              span(x, decos);
            }
          },
          static_cast<const ast::InlineVariant&>(in));
    }
    // Pieces after the last nested inline are still waiting in the run and would be lost without
    // this flush.
    flush(run, decos);
  }

  // The surrounding decorations are handed on to the link text, whose spans then lie inside the
  // "Definition" span.
  void link(const ast::Link& l, Decos& decos) {
    const std::string& url = l.target()->url;
    b.body += R"(<text:a xlink:type="simple" xlink:href=")";
    // OpenDocument resolves relative references as if the package were a folder, so a file beside
    // the document is one level up: "a/b.html" has index 0 and becomes "../a/b.html".
    if (auto i = helpers::parent_prefix_index(url)) {
      escape_attribute(b.body, std::string_view(url).substr(0, *i));
      b.body += "../";
      escape_attribute(b.body, std::string_view(url).substr(*i));
    } else {
      escape_attribute(b.body, url);
    }
    b.body += "\" office:name=\"";
    escape_attribute(b.body, l.target()->title);
    b.body += R"("><text:span text:style-name="Definition">)";
    walk_nested(l.content, decos);
    b.body += "</text:span></text:a>";
  }

  // An identifier becomes a bookmark pair around the content; start and end must carry the same
  // name to belong together. Only the first "custom-style" attribute counts, and if its value is
  // empty the content is written without a span.
  void span(const ast::Span& s, Decos& decos) {
    const std::string& id = s.attr->identifier;
    if (!id.empty()) {
      b.body += "<text:bookmark-start text:name=\"";
      escape_attribute(b.body, id);
      b.body += "\" />";
    }
    std::string_view custom;
    for (const auto& [k, v] : s.attr->attributes) {
      if (k == "custom-style") {
        custom = v;
        break;
      }
    }
    if (!custom.empty()) {
      b.body += "<text:span text:style-name=\"";
      escape_attribute(b.body, custom);
      b.body += "\">";
      walk_nested(s.content, decos);
      b.body += "</text:span>";
    } else {
      walk_nested(s.content, decos);
    }
    if (!id.empty()) {
      b.body += "<text:bookmark-end text:name=\"";
      escape_attribute(b.body, id);
      b.body += "\" />";
    }
  }

  // Looks for the picture's bytes in the media collection first, then in the URL itself as a data
  // URI. If neither has them, the alternative text stands in for the picture.
  void image(const ast::Image& img) {
    const std::string& url = img.target()->url;
    std::string mime;
    velto_core::Bytes data;
    if (const auto* item = b.options.media->get(url)) {
      data = item->data;
      // A stored type wins over one derived from the extension in the URL; the generic binary type
      // is the last resort.
      if (!item->mime.empty()) {
        mime = item->mime;
      } else if (auto m = velto_core::media::image_mime_for_extension(url)) {
        mime = *m;
      } else {
        mime = "application/octet-stream";
      }
    } else if (auto decoded = velto_core::media::decode_data_uri(url)) {
      mime = std::move(decoded->first);
      data = std::move(decoded->second);
    } else {
      // The replacement text starts from fresh decorations, so it is in emphasis only, whatever
      // surrounds the image.
      Decos alt;
      alt.push(Deco::Emphasis);
      walk_nested(img.content, alt);
      return;
    }
    // The file name uses the counter shared with formulas, the frame name the count of pictures
    // alone. After one formula, the first PNG picture would be stored as "2.png" while its frame
    // is "img1".
    std::string name =
        helpers::picture_name(b.object_count, velto_core::media::extension_for_mime(mime));
    std::string size = media::image_size(*img.attr(), media::image_metrics(data));
    b.body += "<draw:frame draw:name=\"img" + std::to_string(b.image_count + 1) + "\"" + size +
              "><draw:image xlink:href=\"Pictures/";
    escape_attribute(b.body, name);
    b.body += R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" /></draw:frame>)";
    // The moves come last, because the size needs the data and the link needs the name.
    b.images.push_back(Image{std::move(name), std::move(mime), std::move(data)});
    ++b.object_count;
    ++b.image_count;
  }
};

}  // namespace

void Builder::walk(std::span<const ast::Inline> inlines, Decos& decos) {
  Walker{*this}.walk(inlines, decos);
}

void Builder::paragraph(std::string_view style, const ast::Inlines& inlines) {
  body += "<text:p text:style-name=\"";
  escape_attribute(body, style);
  body += "\">";
  Decos none;
  walk(inlines, none);
  body += "</text:p>";
}

// Appends text so that its spacing survives: OpenDocument collapses runs of white space, so tabs
// and repeated spaces are written as elements. "a  b" gives "a", a text:s with count 2, then "b".
void Builder::push_verbatim(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find_first_of(" \t", i);
    if (j == std::string_view::npos) j = text.size();
    escape_text(body, text.substr(i, j - i));
    if (j == text.size()) break;
    if (text[j] == '\t') {
      body += "<text:tab />";
      i = j + 1;
      continue;
    }
    std::size_t k = text.find_first_not_of(' ', j);
    if (k == std::string_view::npos) k = text.size();
    std::size_t n = k - j;
    // A single space stays a plain character unless it opens the text, where it could be dropped
    // at the start of a paragraph.
    if (n >= 2 || j == 0) {
      body += "<text:s text:c=\"" + std::to_string(n) + "\" />";
    } else {
      body += ' ';
    }
    i = k;
  }
}

void Builder::note(const ast::Blocks& blocks) {
  // The number is taken before the content is rendered, so a note nested in this one gets a later
  // number. Ids count from 0 and citations from 1: the first note is "ftn0", shown as 1.
  std::size_t k = note_count++;
  body += "<text:note text:id=\"ftn" + std::to_string(k) +
          "\" text:note-class=\"footnote\"><text:note-citation>" + std::to_string(k + 1) +
          "</text:note-citation><text:note-body>";
  std::size_t start = body.size();
  // A note's text may hold tables: the lists around the note stay open.
  std::vector<OpenList> lists = std::move(open_lists);
  // A moved-from vector has no guaranteed content, so it is cleared to make sure the note starts
  // with no open lists.
  open_lists.clear();
  for (const ast::Block& block : blocks) render_block(block, "Footnote");
  open_lists = std::move(lists);
  // Gives a note whose blocks wrote nothing an empty paragraph, so its body has content.
  if (body.size() == start) paragraph("Footnote", {});
  body += "</text:note-body></text:note>";
}

// `set` must not be zero, which flush and mark check before they call. Emphasis alone gives code
// 2, its named style. Emphasis with Strong is set 3, and as the first such set it gives code 16,
// "T1"; Underline alone has no named style and is numbered likewise.
std::uint32_t Builder::text_style_tag(std::uint8_t set) {
  if ((set & (set - 1)) == 0) {
    for (std::uint32_t i = 0; i < kDecoCount; ++i)
      if (set == (1u << i) && !kDecos[i].named.empty()) return kInsertNamedSpan + i;
  }
  // Equal sets share one entry. Entries are only appended, so a code already recorded in an
  // insertion keeps its meaning.
  auto it = std::find(text_styles.begin(), text_styles.end(), set);
  auto index = static_cast<std::uint32_t>(it - text_styles.begin());
  if (it == text_styles.end()) text_styles.push_back(set);
  return kInsertAutoSpan + index;
}

void append_start_tag(std::string& out, std::uint32_t tag) {
  // The list range is tested first because its codes also lie above kInsertAutoSpan. The other
  // ranges follow in rising order, so each test can rely on the ones before it.
  if (tag >= Builder::kInsertListId) {
    out += " xml:id=\"list" + std::to_string(tag - Builder::kInsertListId) + '"';
  } else if (tag == Builder::kInsertBodyParagraph) {
    out += R"(<text:p text:style-name="Text_20_body">)";
  } else if (tag == Builder::kInsertFirstParagraph) {
    out += R"(<text:p text:style-name="First_20_paragraph">)";
  } else if (tag < Builder::kInsertAutoSpan) {
    out += "<text:span text:style-name=\"";
    out += kDecos[tag - Builder::kInsertNamedSpan].named;
    out += "\">";
  } else {
    out += "<text:span text:style-name=\"T" + std::to_string(tag - Builder::kInsertAutoSpan + 1) + "\">";
  }
}

void push_text_styles(std::string& out, const std::vector<std::uint8_t>& styles) {
  for (std::size_t i = 0; i < styles.size(); ++i) {
    // A copy, so that the masking below leaves the recorded set alone.
    std::uint8_t set = styles[i];
    // Superscript wins over subscript in one set; the set keeps its number.
    if ((set & bit(Deco::Superscript)) != 0) set = static_cast<std::uint8_t>(set & ~bit(Deco::Subscript));
    out += "<style:style style:name=\"T" + std::to_string(i + 1) +
           "\" style:family=\"text\"><style:text-properties ";
    bool first = true;
    for (std::size_t d = 0; d < kDecoCount; ++d) {
      if ((set & (1u << d)) == 0) continue;
      if (!first) out += ' ';
      first = false;
      out += kDecos[d].properties;
    }
    out += " /></style:style>";
  }
}

namespace helpers {

bool is_opendocument(std::string_view format) {
  auto eq = [&](std::string_view name) {
    // The length test must come first: std::equal reads as many characters from `name` as `format`
    // has.
    return format.size() == name.size() &&
           std::equal(format.begin(), format.end(), name.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
           });
  };
  return eq("odt") || eq("opendocument");
}

std::optional<std::size_t> parent_prefix_index(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon != std::string_view::npos && colon != 0 &&
      std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return is_alnum(c) || c == '+' || c == '-' || c == '.';
      })) {
    return std::nullopt;
  }
  std::size_t p = 0;
  // `p` is where the path begins: after the host part when the URL opens with "//", else 0.
  if (url.starts_with("//")) {
    p = url.find_first_of("/?#", 2);
    if (p == std::string_view::npos) p = url.size();
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    // Refuses spaces, control characters and non-ASCII bytes. The latter fail one of the two tests
    // whether char is signed or not.
    if (c < 0x21 || c > 0x7E) return std::nullopt;
    if (std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) return std::nullopt;
    // The length is tested before the digits are read, so a cut-off escape such as "a%2" ends here
    // without reading past the end.
    if (c == '%' && (i + 2 >= url.size() || !is_hex(url[i + 1]) || !is_hex(url[i + 2])))
      return std::nullopt;
    // Brackets are accepted only in the host part, as in "//[::1]/x", where `p` is 7 and they
    // stand at 2 and 6.
    if ((c == '[' || c == ']') && (i < 2 || i >= p)) return std::nullopt;
  }
  std::size_t seg = url.find_first_of("/?#");
  // A colon in the first segment would read as a scheme, even where the check above did not accept
  // it as one, as in "a_b:c".
  if (url.substr(0, seg).find(':') != std::string_view::npos) return std::nullopt;
  std::size_t q = url.find_first_of("?#");
  if (q == std::string_view::npos) q = url.size();
  // The path must not be empty. In "#top" both `p` and `q` are 0, so a link within the document
  // stays as it is.
  if (p < q) return p;
  return std::nullopt;
}

std::string picture_name(std::size_t number, std::string_view extension) {
  // std::all_of is true for an empty range, hence the separate test for an empty extension.
  // "svg+xml" fails on the plus sign, so number 3 would become "3.bin".
  bool safe = !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
    return is_alnum(c) || c == '-';
  });
  return std::to_string(number) + "." + (safe ? std::string(extension) : std::string("bin"));
}

}  // namespace helpers

}  // namespace velto_writers::odt
