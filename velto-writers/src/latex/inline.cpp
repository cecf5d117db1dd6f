#include "velto-writers/src/latex/inline.hpp"

#include <algorithm>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/latex/code.hpp"
#include "velto-writers/src/latex/escaping.hpp"
#include "velto-writers/src/latex/labels.hpp"
#include "velto-writers/src/latex/math_forms.hpp"
#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/src/latex/stack.hpp"

namespace velto_writers::latex::inline_ {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace dims = common::dimensions;
using escaping::escape_smart;
using escaping::escape_url;

namespace {

// The inlines whose text is their content's, as their edges are concerned.
template <class T>
constexpr bool kWrapsText =
    std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> || std::is_same_v<T, ast::Strong> ||
    std::is_same_v<T, ast::Strikeout> || std::is_same_v<T, ast::Superscript> ||
    std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Cite> ||
    std::is_same_v<T, ast::Span> || std::is_same_v<T, ast::Link>;

Piece text(std::string s) { return Piece::text(std::move(s)); }

bool is_tex_format(std::string_view name) {
  if (name.size() != 3 && name.size() != 5) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "tex" || lower == "latex";
}

bool starts_with_quote_mark(const ast::Inline& inl) {
  const auto* str = std::get_if<ast::Str>(&inl);
  if (str == nullptr) return false;
  std::string_view t = str->text;
  return t.starts_with('\'') || t.starts_with("\u2018") || t.starts_with("\u2019") ||
         t.starts_with("\u201C") || t.starts_with("\u201D");
}

std::string anchor(std::string_view identifier, InlineFlags flags) {
  if (flags.no_anchors) return {};
  return flags.in_heading ? header_anchor(identifier) : phantom_label(identifier);
}

// The underline and strike-out commands take their text apart byte by
// byte, which tears a UTF-8 character apart: each run of such characters
// goes in braces, which they take whole.
std::string brace_non_ascii(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size();) {
    if (static_cast<unsigned char>(escaped[i]) < 0x80) {
      out += escaped[i++];
      continue;
    }
    std::size_t j = i;
    while (j < escaped.size() && static_cast<unsigned char>(escaped[j]) >= 0x80) ++j;
    out += '{';
    out.append(escaped.substr(i, j - i));
    out += '}';
    i = j;
  }
  return out;
}

// The length of the CJK run command ("\\rizozicjk{font}{text}") the
// escaped text starts with, or 0.
std::size_t cjk_command_length(std::string_view escaped) {
  static constexpr std::string_view kCommand = "\\rizozicjk{";
  if (!escaped.starts_with(kCommand)) return 0;
  std::size_t font_end = escaped.find('}', kCommand.size());
  if (font_end == std::string_view::npos || font_end + 1 >= escaped.size() || escaped[font_end + 1] != '{')
    return 0;
  std::size_t text_end = escaped.find('}', font_end + 2);
  return text_end == std::string_view::npos ? 0 : text_end + 1;
}

// Text for the underline and strike-out commands, which take an accent
// command with the group after it apart: the circumflex that "\\^{}" sets
// is written as its own symbol there.  Nor can they take apart a CJK run,
// whose environment selects its fonts while they measure the text: the run
// stands in a box, underlined or struck out whole.
std::string soul_text(std::string_view escaped) {
  static constexpr std::string_view kAccent = "\\^{}";
  std::string out;
  out.reserve(escaped.size());
  std::size_t plain = 0;
  auto flush = [&](std::size_t end) {
    out += brace_non_ascii(escaped.substr(plain, end - plain));
  };
  for (std::size_t i = 0; i < escaped.size();) {
    if (escaped.substr(i).starts_with(kAccent)) {
      flush(i);
      out += "\\textasciicircum{}";
      i += kAccent.size();
      plain = i;
    } else if (std::size_t n = cjk_command_length(escaped.substr(i))) {
      flush(i);
      out += "\\mbox{";
      out.append(escaped.substr(i, n));
      out += "}";
      i += n;
      plain = i;
    } else {
      ++i;
    }
  }
  flush(escaped.size());
  return out;
}

// The display environments of amsmath and LaTeX, which stand on their own
// and must not be put inside "\[ \]".
bool is_display_environment(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "equation", "equation*", "align", "align*", "alignat", "alignat*", "gather", "gather*",
      "flalign", "flalign*", "multline", "multline*", "eqnarray", "eqnarray*"};
  return std::ranges::find(kNames, name) != std::end(kNames);
}

// True when the math text is exactly one display environment.
bool is_environment_math(std::string_view tex) {
  while (!tex.empty() && (tex.front() == ' ' || tex.front() == '\n')) tex.remove_prefix(1);
  while (!tex.empty() && (tex.back() == ' ' || tex.back() == '\n')) tex.remove_suffix(1);
  if (!tex.starts_with("\\begin{")) return false;
  std::size_t close = tex.find('}');
  std::string_view name = tex.substr(7, close - 7);
  if (!is_display_environment(name)) return false;
  std::string end = "\\end{" + std::string(name) + "}";
  // The first end of the environment must be the text's end.
  return tex.ends_with(end) && tex.find(end) == tex.size() - end.size();
}

// A display environment as the environment that stands inside a formula
// (no display environment nests in another): equation's body (a split in it
// aligned), align's lines aligned, gather's and multline's gathered.
std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string inline_environment(std::string_view tex) {
  tex = strip_blanks(tex);
  std::size_t close = tex.find('}');
  std::string_view name = tex.substr(7, close - 7);
  std::string_view body = tex.substr(close + 1, tex.size() - (close + 1) - (name.size() + 6));
  std::string_view base = name.ends_with('*') ? name.substr(0, name.size() - 1) : name;
  std::string inner;
  if (base == "equation") {
    std::string_view b = strip_blanks(body);
    if (b.starts_with("\\begin{split}") && b.ends_with("\\end{split}") &&
        b.find("\\end{split}") == b.size() - 11) {
      return "\\begin{aligned}" + std::string(b.substr(13, b.size() - 24)) + "\\end{aligned}";
    }
    return std::string(body);
  }
  if (base == "alignat") inner = "alignedat";
  else if (base == "gather" || base == "multline") inner = "gathered";
  else inner = "aligned";
  // alignat keeps its column count, the group right after its name.
  return "\\begin{" + inner + "}" + std::string(body) + "\\end{" + inner + "}";
}

// Whether the inlines meet a line break before anything that is typeset:
// "\\" there finds no line to end.
enum class Lead : std::uint8_t { Nothing, Break, Text };

// The same from the end: whether the inlines end in a break with nothing
// typeset after it.
enum class Edge : std::uint8_t { Start, End };

Lead lead_of(const ast::Inlines& inlines, std::size_t depth = 0, Edge edge = Edge::Start);

Lead lead_of_inline(const ast::Inline& inl, std::size_t depth, Edge edge = Edge::Start) {
  return std::visit(
      [&](const auto& x) -> Lead {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak>) {
          return Lead::Nothing;
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          return Lead::Break;
        } else if constexpr (std::is_same_v<T, ast::Str>) {
          return x.text.empty() ? Lead::Nothing : Lead::Text;
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          return is_tex_format(x.format->name) ? Lead::Text : Lead::Nothing;
        } else if constexpr (kWrapsText<T>) {
          // Deep nesting counts as text: the prefix then costs nothing.
          return depth > 64 ? Lead::Text : lead_of(x.content, depth + 1, edge);
        } else {
          return Lead::Text;
        }
      },
      inl.variant());
}

Lead lead_of(const ast::Inlines& inlines, std::size_t depth, Edge edge) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const ast::Inline& inl = inlines[edge == Edge::Start ? i : inlines.size() - 1 - i];
    Lead l = lead_of_inline(inl, depth, edge);
    if (l != Lead::Nothing) return l;
  }
  return Lead::Nothing;
}

void push_link(const ast::Link& link, Pieces& pieces, const RenderSettings& s, InlineFlags flags) {
  flags.no_display = true;
  const std::string& identifier = link.attr()->identifier;
  if (!identifier.empty()) pieces.push_back(text(anchor(identifier, flags)));
  std::string_view url = link.target()->url;
  // The link commands break when a heading's text is written into the
  // table of contents, unless protected.
  std::string command_prefix = flags.moving ? "\\protect" : "";
  // The underline and strike-out commands break on a link they must split.
  std::string_view box_open = flags.in_ul_st ? "\\mbox{" : "";
  std::string_view box_close = flags.in_ul_st ? "}" : "";
  if (url.starts_with('#')) {
    pieces.push_back(text(std::string(box_open) + command_prefix + "\\hyperref[" +
                          escaping::cross_reference_label(url.substr(1)) + "]{"));
    for (const auto& inl : link.content) push_inline(inl, pieces, s, flags);
    pieces.push_back(text("}" + std::string(box_close)));
    return;
  }
  std::string url_text = escape_url(url);
  const auto* only = link.content.size() == 1 ? std::get_if<ast::Str>(&link.content[0]) : nullptr;
  if (only != nullptr && common::uri::label_matches_url(only->text, url)) {
    pieces.push_back(text(std::string(box_open) + command_prefix + "\\url{" + url_text + "}" + std::string(box_close)));
    return;
  }
  if (only != nullptr && url.starts_with("mailto:") && only->text == url.substr(7)) {
    pieces.push_back(text(std::string(box_open) + command_prefix + "\\href{" + url_text +
                          "}{\\nolinkurl{" +
                          escape_url(url.substr(7)) + "}}" + std::string(box_close)));
    return;
  }
  pieces.push_back(text(std::string(box_open) + command_prefix + "\\href{" + url_text + "}{"));
  push_inlines(link.content, pieces, s, flags);
  pieces.push_back(text("}" + std::string(box_close)));
}

// The file name extension of a path, ASCII lower-cased; empty for none.
std::string extension(std::string_view url) {
  std::string_view segment = url.substr(url.rfind('/') + 1);
  auto dot = segment.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string lower(segment.substr(dot + 1));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool is_svg(std::string_view url) { return extension(url) == "svg"; }

// Formats that no TeX engine's graphics driver reads.
bool unloadable_format(std::string_view url) {
  static constexpr std::string_view kFormats[] = {"gif", "webp", "bmp", "tif", "tiff", "ico", "avif", "heic"};
  std::string ext = extension(url);
  return std::find(std::begin(kFormats), std::end(kFormats), ext) != std::end(kFormats);
}

std::optional<Dimension> size_attribute(const ast::Attr& attr, std::string_view key) {
  auto value = dims::attribute_value(attr, key);
  return value ? Dimension::parse(*value) : std::nullopt;
}

// A target with a scheme ("https:", "data:") or a network path: no TeX
// engine loads an image from there, nor one in a format of
// `unloadable_format`.
bool is_remote(std::string_view url) {
  if (url.starts_with("//")) return true;
  auto colon = url.find(':');
  // One letter before the colon is a drive, not a scheme.
  return colon != std::string_view::npos && colon >= 2 && common::uri::is_uri_scheme(url.substr(0, colon));
}

// An image that no TeX engine loads, written as its description.
bool shown_as_description(std::string_view url) { return is_remote(url) || unloadable_format(url); }

// What the text shows at one edge of an inline: whether a letter or digit,
// and whether it is the edge of an image written as its description.
struct TextEdge {
  bool word = false;
  bool description = false;
};

bool word_at(std::string_view text, Edge edge) {
  if (text.empty()) return false;
  std::size_t at = 0;
  if (edge == Edge::End) {
    at = text.size() - 1;
    // Back over at most three continuation bytes to the character's start.
    for (int i = 0; i < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++i) --at;
  }
  return velto_ast::unicode::is_alphanumeric(velto_ast::unicode::decode(text, at).code_point);
}

TextEdge text_edge(const ast::Inlines& inlines, Edge edge, std::size_t depth);

TextEdge text_edge_of(const ast::Inline& inl, Edge edge, std::size_t depth) {
  return std::visit(
      [&](const auto& x) -> TextEdge {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          return {word_at(x.text, edge), false};
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          std::string_view url = x.target()->url;
          if (!shown_as_description(url)) return {};
          TextEdge e = x.content.empty() ? TextEdge{word_at(url, edge), false}
                                         : text_edge(x.content, edge, depth + 1);
          e.description = true;
          return e;
        } else if constexpr (kWrapsText<T>) {
          return text_edge(x.content, edge, depth + 1);
        } else {
          return {};
        }
      },
      inl.variant());
}

// Only the first or last inline of each level is entered, and not deeper
// than a document nests its words in practice.
TextEdge text_edge(const ast::Inlines& inlines, Edge edge, std::size_t depth) {
  if (inlines.empty() || depth > 16) return {};
  return text_edge_of(edge == Edge::Start ? inlines.front() : inlines.back(), edge, depth);
}

// Whether two neighbouring inlines need a space between them: an image
// written as its description stands apart from another one, and from a word
// it touches, as the picture would.  Without the space its description and
// the word would read as one.
bool needs_space_between(const ast::Inline& before, const ast::Inline& after) {
  TextEdge left = text_edge_of(before, Edge::End, 0);
  if (!left.description && !left.word) return false;
  TextEdge right = text_edge_of(after, Edge::Start, 0);
  if (!left.description && !right.description) return false;
  return (left.description && right.description) || (left.word && right.word);
}

void push_image(const ast::Image& image, Pieces& pieces, const RenderSettings& s, InlineFlags flags) {
  std::string_view url = image.target()->url;
  if (shown_as_description(url)) {
    // Written as its description (the address when it has none), so that
    // the document compiles and shows what the image said; not as a link,
    // since badges stand inside links.
    if (image.content.empty()) {
      pieces.push_back(text("\\nolinkurl{" + escape_url(url) + "}"));
    } else {
      push_inlines(image.content, pieces, s, flags);
    }
    return;
  }
  std::string command = is_svg(url) ? "includesvg" : "includegraphics";
  std::string alt;
  if (command == "includegraphics" && !image.content.empty())
    alt = ",alt={" + escape_smart(ast::to_plain_text(image.content), false, s.smart) + "}";
  std::string url_text = escaping::image_path(url);
  auto width = size_attribute(*image.attr(), "width");
  auto height = size_attribute(*image.attr(), "height");
  std::string picture;
  if (!width && !height) {
    picture = "\\rizozibounded{\\" + command + "[keepaspectratio" + alt + "]{" + url_text + "}}";
  } else {
    std::string w = width ? width->render("\\linewidth") : "\\linewidth";
    std::string h = height ? height->render("\\textheight") : "\\textheight";
    std::string keep = width && height ? "" : ",keepaspectratio";
    picture = "\\" + command + "[width=" + w + ",height=" + h + keep + alt + "]{" + url_text + "}";
  }
  // A local file missing where the document is compiled stops pdflatex:
  // the picture shows its description instead, as a remote one does.  A
  // path without an extension is left to the graphics package, which tries
  // the extensions it knows.
  if (extension(url).empty()) {
    pieces.push_back(text(std::move(picture)));
    return;
  }
  pieces.push_back(text("\\IfFileExists{" + url_text + "}{" + picture + "}{"));
  if (image.content.empty()) {
    pieces.push_back(text("\\nolinkurl{" + escape_url(url) + "}}"));
    return;
  }
  push_inlines(image.content, pieces, s, flags);
  pieces.push_back(text("}"));
}

// A note is one text piece holding the whole footnote.  Its text is copied
// again into every note around it, so a ladder of notes inside notes costs
// the square of its depth: each note charges its copy to the output budget,
// and, before it descends, its own opening and closing once for every note
// around it, so that a hostile ladder stops early instead of going down a
// million levels first.
void push_note(const ast::Note& note, Pieces& pieces, const RenderSettings& s, InlineFlags flags) {
  if (budget::exhausted()) return;
  std::string_view opening = s.context == Context::Document
                                 ? std::string_view("\\footnote{")
                                 : std::string_view("\\footnote<\\value{beamerpauses}->[frame]{");
  budget::charge((opening.size() + 2) * s.copy_depth);
  // A note inside a command's argument or a list term, or any note of
  // Beamer (whose note text is such an argument): the argument ends at a
  // paragraph break and takes no verbatim text.
  const bool in_argument = flags.no_display || s.one_line || s.context != Context::Document;
  RenderSettings inner = s;
  inner.columns = s.columns >= 2 ? s.columns - 2 : 0;
  inner.depth = 0;
  inner.copy_depth = s.copy_depth + 1;
  inner.one_line = in_argument;
  inner.no_verbatim = s.no_verbatim || in_argument;
  inner.nested = true;
  // The note is set at the foot of the page, not in the column.
  inner.breakable_code = false;

  Sink sink;
  bool first = true;
  bool last_code = false;
  for (const ast::Block& block : note.content) {
    if (budget::exhausted()) return;
    Sink::Mark before = sink.mark();
    sink.set_indent(0);
    if (!first) sink.put("\n\n");
    Sink::Mark content = sink.mark();
    // Inside an argument code is written as lines of text, like any block.
    const auto* code = in_argument ? nullptr : std::get_if<ast::CodeBlock>(&block);
    if (code != nullptr) {
      // Code keeps its lines as they are.
      std::string shown = escaping::without_controls(code->text);
      auto highlighted = code::highlighted_code_block(*code->attr, shown, inner.highlighter);
      sink.put(highlighted ? *highlighted
                           : code::code_block_fallback(*code->attr, shown, inner.idiomatic,
                                                       "Verbatim"));
    } else {
      sink.set_indent(2);
      if (first) sink.continue_line();
      else sink.force_next_line();
      write_block(sink, block, inner);
      sink.set_indent(0);
    }
    if (!sink.wrote_since(content)) {
      sink.rollback(before);
      continue;
    }
    first = false;
    last_code = code != nullptr;
  }
  std::string body = std::move(sink).take();
  if (in_argument) body = without_blank_lines(std::move(body));
  budget::charge(body.size());
  if (budget::exhausted()) return;
  std::string piece(opening);
  piece += body;
  piece += last_code ? "\n}" : "}";
  pieces.push_back(text(std::move(piece)));
}

void push_code(const ast::Code& code, Pieces& pieces, const RenderSettings& s) {
  std::string shown = escaping::without_controls(code.text);
  if (auto h = code::highlighted_code_inline(*code.attr, shown, s.highlighter)) {
    pieces.push_back(text(std::move(*h)));
  } else if (auto i = code::idiomatic_code_inline(*code.attr, shown, s.idiomatic)) {
    pieces.push_back(text(std::move(*i)));
  } else if (s.breakable_code) {
    pieces.push_back(
        text("\\texttt{" + escaping::escape_breakable_code(shown, escaping::kTextCodeBreaks) + "}"));
  } else {
    pieces.push_back(text("\\texttt{" + escape_smart(shown, true, s.smart) + "}"));
  }
}

void push_math(const ast::Math& math, Pieces& pieces, const RenderSettings& s, InlineFlags flags) {
  bool display = math.math_type == ast::MathType::DisplayMath;
  std::string tex = escaping::math_text(math.text);
  if (auto form = math_forms::standard_form(tex)) {
    tex = std::move(*form);
  } else {
    // Its source as text, which stands in math and in running text alike.
    // In math each piece of text is a box: in a column of fixed width the
    // source is cut into pieces with the breaks between them, unless the
    // formula stands where lines do not break anyway (a display, a box, an
    // underline).
    std::string source = escaping::without_controls(math.text);
    bool in_line = !display || s.one_line;
    if (s.breakable_code && in_line && !flags.no_display && !flags.in_ul_st)
      tex = "\\texttt{" + escaping::escape_breakable_code(source, escaping::kMathCodeBreaks) + "}";
    else
      tex = "\\texttt{" + escape_smart(source, true, s.smart) + "}";
  }
  if (display && (s.one_line || flags.no_display)) {
    // A display environment cannot stand in a box; its lines can, aligned.
    if (is_environment_math(tex)) {
      pieces.push_back(text("\\(\\displaystyle " + inline_environment(tex) + "\\)"));
      return;
    }
    pieces.push_back(text((flags.in_ul_st ? "$\\displaystyle " : "\\(\\displaystyle ") + tex +
                          (flags.in_ul_st ? "$" : "\\)")));
    return;
  }
  if (display && !flags.in_ul_st && is_environment_math(tex)) {
    pieces.push_back(text(std::move(tex)));
    return;
  }
  std::string_view open = display ? (flags.in_ul_st ? "$$" : "\\[") : (flags.in_ul_st ? "$" : "\\(");
  std::string_view close = display ? (flags.in_ul_st ? "$$" : "\\]") : (flags.in_ul_st ? "$" : "\\)");
  std::string out(open);
  out += tex;
  out += close;
  pieces.push_back(text(std::move(out)));
}

// What the underline and strike-out commands can take apart and rebuild:
// words, spaces, math, boxed links and the font commands around them; not another
// underline or strike-out, which it cannot nest.
bool soul_safe(const ast::Inline& inl, std::size_t depth = 0) {
  if (depth > 16) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Space> ||
                      std::is_same_v<T, ast::SoftBreak> || std::is_same_v<T, ast::Math>) {
          return true;
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          // Boxed whole (see push_link); what it shows cannot break the box.
          return std::ranges::all_of(x.content,
                                     [&](const ast::Inline& i) { return soul_safe(i, depth + 1); });
        } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Strong>) {
          return std::ranges::all_of(x.content,
                                     [&](const ast::Inline& i) { return soul_safe(i, depth + 1); });
        } else {
          return false;
        }
      },
      inl.variant());
}

// Writes an empty box before an inline that starts with a break when the
// text so far ends in one (`after_break`), and updates `after_break`.
void box_between_breaks(const ast::Inline& inl, bool& after_break, Pieces& pieces) {
  auto edge = [&](Edge e) {
    if (std::holds_alternative<ast::LineBreak>(inl)) return Lead::Break;
    if (std::holds_alternative<ast::Str>(inl)) return Lead::Text;
    return lead_of_inline(inl, 0, e);
  };
  Lead lead = edge(Edge::Start);
  if (lead == Lead::Break && after_break) pieces.push_back(text("\\mbox{}"));
  if (lead == Lead::Nothing) return;
  after_break = edge(Edge::End) == Lead::Break;
}

}  // namespace

// The content of an underline or strike-out: runs of what the command can
// take are wrapped in it; anything else (line breaks, notes, images, links,
// boxes) stands between the runs, and containers are entered so that their
// own runs are wrapped.
void push_ul_st(std::string_view command, const ast::Inlines& content, Pieces& pieces,
                const RenderSettings& s, InlineFlags flags) {
  on_enough_stack([&] {
    ast::Inlines run;
    auto flush = [&] {
      while (!run.empty() && (std::holds_alternative<ast::Space>(run.back()) ||
                              std::holds_alternative<ast::SoftBreak>(run.back()))) {
        ast::Inline space = std::move(run.back());
        run.pop_back();
        if (run.empty()) {
          push_inline(space, pieces, s, flags);
          return;
        }
        wrap_command(command, run, pieces, s, flags);
        run.clear();
        push_inline(space, pieces, s, flags);
        return;
      }
      if (!run.empty()) wrap_command(command, run, pieces, s, flags);
      run.clear();
    };
    // Runs hold no breaks: whether a break follows a break is seen here.
    bool after_break = false;
    for (const ast::Inline& inl : content) {
      bool space = std::holds_alternative<ast::Space>(inl) || std::holds_alternative<ast::SoftBreak>(inl);
      if (space && run.empty()) {
        push_inline(inl, pieces, s, flags);
        continue;
      }
      if (soul_safe(inl)) {
        run.push_back(inl);
        if (lead_of_inline(inl, 0) != Lead::Nothing) after_break = false;
        continue;
      }
      flush();
      box_between_breaks(inl, after_break, pieces);
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Emph>) {
              pieces.push_back(text("\\emph{"));
              push_ul_st(command, x.content, pieces, s, flags);
              pieces.push_back(text("}"));
            } else if constexpr (std::is_same_v<T, ast::Strong>) {
              pieces.push_back(text("\\textbf{"));
              push_ul_st(command, x.content, pieces, s, flags);
              pieces.push_back(text("}"));
            } else if constexpr (std::is_same_v<T, ast::Span>) {
              std::string open = x.attr->identifier.empty() ? "" : anchor(x.attr->identifier, flags);
              pieces.push_back(text(open + "{"));
              push_ul_st(command, x.content, pieces, s, flags);
              pieces.push_back(text("}"));
            } else {
              push_inline(inl, pieces, s, flags);
            }
          },
          inl.variant());
    }
    flush();
  });
}

bool leads_with_break(const ast::Inlines& inlines) { return lead_of(inlines) == Lead::Break; }

bool sets_text(const ast::Inlines& inlines) { return lead_of(inlines) != Lead::Nothing; }

bool ends_with_break(const ast::Inlines& inlines) {
  return lead_of(inlines, 0, Edge::End) == Lead::Break;
}

void push_paragraph_start(const ast::Inlines& inlines, Pieces& pieces) {
  // An empty box starts the paragraph, so the break has a line to end.
  if (leads_with_break(inlines)) pieces.push_back(text("\\mbox{}"));
}

std::string without_blank_lines(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\n') {
      out += text[i++];
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && text[j] == '\n') {
      while (j < text.size() && (text[j] == '\n' || text[j] == ' ' || text[j] == '\t')) ++j;
      out += "\n\\endgraf\n";
      i = j;
      continue;
    }
    out += '\n';
    ++i;
  }
  return out;
}


std::string inlines_to_string(const ast::Inlines& inlines, const RenderSettings& s) {
  Pieces pieces;
  push_paragraph_start(inlines, pieces);
  push_inlines(inlines, pieces, s, InlineFlags{});
  return common::fill::fill_offset(pieces, s.columns, 0, s.wrap);
}

void push_inlines(const ast::Inlines& inlines, Pieces& pieces, const RenderSettings& s,
                  InlineFlags flags) {
  on_enough_stack([&] {
    // A break right after a break, with nothing typeset between, has no
    // line to end: an empty box makes the empty line.
    bool after_break = false;
    for (std::size_t i = 0; i < inlines.size(); ++i) {
      if (i > 0 && std::holds_alternative<ast::Quoted>(inlines[i - 1]) &&
          starts_with_quote_mark(inlines[i]))
        pieces.push_back(text("\\,"));
      if (i > 0 && needs_space_between(inlines[i - 1], inlines[i])) pieces.push_back(Piece{Piece::Space{}});
      box_between_breaks(inlines[i], after_break, pieces);
      push_inline(inlines[i], pieces, s, flags);
    }
  });
}

void wrap_command(std::string_view prefix, const ast::Inlines& inlines, Pieces& pieces,
                  const RenderSettings& s, InlineFlags flags) {
  // Every command wrapped this way boxes its text or takes it as an
  // argument; a plain brace group does not.
  if (prefix != "{" && !prefix.ends_with("}{")) flags.no_display = true;
  pieces.push_back(text(std::string(prefix)));
  push_inlines(inlines, pieces, s, flags);
  pieces.push_back(text("}"));
}

void push_inline(const ast::Inline& inl, Pieces& pieces, const RenderSettings& s, InlineFlags flags) {
  InlineFlags ul_st = flags;
  ul_st.in_ul_st = true;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          std::string escaped = escape_smart(x.text, false, s.smart);
          pieces.push_back(text(flags.in_ul_st ? soul_text(escaped) : std::move(escaped)));
        } else if constexpr (std::is_same_v<T, ast::Emph>) {
          wrap_command("\\emph{", x.content, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Underline>) {
          push_ul_st("\\ul{", x.content, pieces, s, ul_st);
        } else if constexpr (std::is_same_v<T, ast::Strong>) {
          wrap_command("\\textbf{", x.content, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          push_ul_st("\\st{", x.content, pieces, s, ul_st);
        } else if constexpr (std::is_same_v<T, ast::Superscript>) {
          wrap_command("\\textsuperscript{", x.content, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Subscript>) {
          wrap_command("\\textsubscript{", x.content, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          wrap_command("\\textsc{", x.content, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          bool single = x.quote_type == ast::QuoteType::SingleQuote;
          pieces.push_back(text(escape_smart(single ? "\u2018" : "\u201C", false, s.smart)));
          push_inlines(x.content, pieces, s, flags);
          pieces.push_back(text(escape_smart(single ? "\u2019" : "\u201D", false, s.smart)));
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          push_inlines(x.content, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          push_code(x, pieces, s);
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          pieces.push_back(Piece{Piece::Space{}});
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          pieces.push_back(Piece{Piece::SoftBreak{}});
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          // Inside a command's argument Beamer's "\\" stops the run.
          pieces.push_back(text(s.in_cell || flags.no_display ? "\\newline" : "\\\\"));
          pieces.push_back(Piece{Piece::LineBreak{}});
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          push_math(x, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          if (is_tex_format(x.format->name)) pieces.push_back(text(x.text.str()));
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          push_link(x, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          push_image(x, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          push_note(x, pieces, s, flags);
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          std::string open = x.attr->identifier.empty() ? "" : anchor(x.attr->identifier, flags);
          open += "{";
          wrap_command(open, x.content, pieces, s, flags);
        }
      },
      inl.variant());
}

std::string flatten_pieces(std::span<const Piece> pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) out += t->text;
    else if (std::holds_alternative<Piece::LineBreak>(p.kind)) out += '\n';
    else out += ' ';
  }
  return out;
}

std::string trim_number(double value) { return dims::format_length_dimension(value, ""); }

std::optional<Dimension> Dimension::parse(std::string_view text) {
  static constexpr dims::DimensionRules kRules{
      .trim_space = true, .fractional_pixels = true, .fold_case = true, .inch_alias = false};
  auto dim = dims::parse_dimension(text, kRules);
  if (!dim) return std::nullopt;
  if (const auto* pc = std::get_if<dims::Percent>(&*dim)) return Dimension{Percent{pc->value}};
  const auto& len = std::get<dims::Length>(*dim);
  // Pixels at 96 per inch.
  if (len.unit == "px") return Dimension{trim_number(len.value / 96) + "in"};
  return Dimension{dims::format_length_dimension(len.value, len.unit)};
}

std::string Dimension::render(std::string_view base) const {
  if (const auto* length = std::get_if<std::string>(&value)) return *length;
  return trim_number(std::get<Percent>(value).value / 100) + std::string(base);
}

}  // namespace velto_writers::latex::inline_
