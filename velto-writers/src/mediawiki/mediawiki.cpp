#include "velto-writers/src/mediawiki/mediawiki.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace velto_writers::mediawiki {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace html_attr = common::html_attr;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// Sorted, compared exactly.
constexpr std::array kLanguages = {
    "abc", "actionscript", "ada", "agda", "apache", "asn1", "asp", "ats", "awk", "bash", "bibtex",
    "boo", "c", "c#", "c++", "changelog", "clojure", "cmake", "coffee", "coldfusion", "comments",
    "commonlisp", "console", "cpp", "crystal", "cs", "css", "curry", "d", "dart", "debiancontrol",
    "default", "diff", "djangotemplate", "docker", "dockerfile", "dosbat", "dot", "doxygen",
    "doxygenlua", "dtd", "eiffel", "elixir", "elm", "email", "erlang", "fasm", "fortranfixed",
    "fortranfree", "fsharp", "gap", "gcc", "gdscript", "gleam", "glsl", "gnuassembler", "go", "gpr",
    "graphql", "groovy", "hamlet", "haskell", "haxe", "html", "idris", "ini", "isocpp", "j", "java",
    "javadoc", "javascript", "javascriptreact", "js", "json", "jsp", "julia", "kotlin", "latex",
    "lex", "lilypond", "literatecurry", "literatehaskell", "lua", "m4", "make", "makefile",
    "mandoc", "markdown", "mathematica", "matlab", "maxima", "mediawiki", "metafont", "mips",
    "modelines", "modula2", "modula3", "monobasic", "mustache", "nasm", "nim", "nix", "noweb",
    "objective-c", "objectivec", "objectivecpp", "ocaml", "octave", "odin", "opencl", "orgmode",
    "pascal", "perl", "php", "pike", "pl", "postscript", "povray", "powershell", "prolog",
    "protobuf", "ps1", "pure", "purebasic", "purescript", "py", "python", "qml", "r", "racket",
    "raku", "rb", "relaxng", "relaxngcompact", "rest", "rhtml", "roff", "ruby", "sass", "scala",
    "scheme", "sci", "scss", "sed", "sgml", "shell", "sml", "spdxcomments", "sql", "sqlmysql",
    "sqlpostgresql", "stan", "stata", "swift", "systemverilog", "tcl", "tcsh", "terraform",
    "texinfo", "tlaplus", "toml", "ts", "typescript", "typst", "verilog", "vhdl", "xml", "xorg",
    "xslt", "xul", "yacc", "yaml", "zig", "zsh",
};

template <class T>
bool is(const ast::Block& b) {
  return std::holds_alternative<T>(b);
}

bool is_list(const ast::Block& b) {
  return is<ast::BulletList>(b) || is<ast::OrderedList>(b) || is<ast::DefinitionList>(b);
}

void strip_newlines(std::string& out, std::size_t from) {
  std::size_t end = out.size();
  while (end > from && out[end - 1] == '\n') --end;
  out.resize(end);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// A line feed ends the line of a list item, a heading or a table cell,
// and of a tag the wiki reads on one line: written as a reference it
// stays the character it was.
std::string line_feeds_as_references(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += "&#10;";
    else out += c;
  }
  return out;
}

// A target holds no line feed, which would end the line with the link
// unclosed: it is percent-escaped, as in any URL.
std::string line_feeds_escaped(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::string escape_attr(std::string_view text) { return line_feeds_as_references(html_attr::escape_attr(text)); }

std::string attr_tokens(const ast::Attr& attr) { return html_attr::render_attr_tokens(attr, escape_attr); }

ast::Attr with_class_first(const ast::Attr& attr, std::string_view cls) {
  ast::Attr copy = attr;
  copy.classes.insert(copy.classes.begin(), std::string(cls));
  return copy;
}

// Raw text of the wiki itself or of HTML, which the wiki accepts.
std::string passthrough(const ast::Format& format, std::string_view text, int newline_mode) {
  if (format.name != "html" && format.name != "mediawiki") return {};
  return common::raw_passthrough(format, text, format.name, newline_mode);
}

// First characters of a line the wiki would read as a list, a heading, a
// rule, preformatted text, a table or a template, or (inside a table) a
// new cell.
bool guarded_start(char c) {
  return c == '*' || c == '#' || c == ':' || c == ';' || c == '=' || c == ' ' || c == '-' ||
         c == '{' || c == '|' || c == '!';
}

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A string of the document as wiki text that reads back as the same
// string: on top of the XML escapes, the characters that would start wiki
// markup are written as character references (apostrophe runs, brackets,
// braces, the underscores of behaviour switches, signature tildes, the
// colon after a URL scheme, a line feed, which would end the line of a
// list item, a term, a heading or a cell and start a line the wiki reads
// afresh), and so is "=" inside a heading or an image
// caption, "|" inside a table cell or an image caption and "!" inside a
// table cell, which would end the heading, split the cell or start another
// image option.
struct Escapes {
  bool equals = false;
  bool bar = false;
  bool bang = false;
};

std::string escape_wiki(std::string_view text, Escapes esc) {
  const std::string escaped = escape_text(text);
  std::string out;
  out.reserve(escaped.size());
  const std::size_t n = escaped.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = escaped[i];
    const char prev = i > 0 ? escaped[i - 1] : '\0';
    const char next = i + 1 < n ? escaped[i + 1] : '\0';
    // A no-break space is white space to the wiki's line reading, which
    // drops it at the ends of a line or a cell; its reference is a letter.
    if (c == '\xC2' && next == '\xA0') {
      out += "&nbsp;";
      ++i;
      continue;
    }
    switch (c) {
      case '\n': out += "&#10;"; continue;
      case '\'':
        if (i == 0 || i + 1 == n || prev == '\'' || next == '\'') {
          out += "&#39;";
          continue;
        }
        break;
      case '[': out += "&#91;"; continue;
      case ']': out += "&#93;"; continue;
      case '{': out += "&#123;"; continue;
      case '}': out += "&#125;"; continue;
      case '_':
        if (i == 0 || i + 1 == n || prev == '_' || next == '_') {
          out += "&#95;";
          continue;
        }
        break;
      case '~':
        if (i == 0 || i + 1 == n || prev == '~' || next == '~') {
          out += "&#126;";
          continue;
        }
        break;
      case '=':
        if (esc.equals) {
          out += "&#61;";
          continue;
        }
        break;
      case '|':
        if (esc.bar) {
          out += "&#124;";
          continue;
        }
        break;
      case '!':
        if (esc.bang) {
          out += "&#33;";
          continue;
        }
        break;
      case ':': {
        // A scheme at the start of a word makes a bare link of what follows.
        std::size_t start = i;
        while (start > 0 && (ascii_alnum(escaped[start - 1]) || escaped[start - 1] == '+' ||
                             escaped[start - 1] == '-' || escaped[start - 1] == '.'))
          --start;
        if (start < i && (start == 0 || !ascii_alnum(escaped[start - 1])) &&
            common::uri::is_known_scheme(escaped.substr(start, i - start))) {
          out += "&#58;";
          continue;
        }
        break;
      }
      default: break;
    }
    out += c;
  }
  return out;
}

// The words an image reads as options rather than as its caption.
constexpr std::array<std::string_view, 20> kImageKeywords = {
    "thumb",    "thumbnail", "frame", "framed", "frameless", "border", "left",     "right",  "center",      "centre",
    "none",     "baseline",  "sub",   "super",  "top",       "text-top", "middle", "bottom", "text-bottom", "upright"};

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A caption that reads as an image option (a layout word or a size such
// as "20px" or "x5px") gets its first character as a reference, which the
// wiki does not match against its options.  "=" and "|" are references
// already.
void guard_image_option(std::string& caption) {
  std::size_t b = caption.find_first_not_of(" ");
  if (b == std::string::npos) return;
  std::string_view t = std::string_view(caption).substr(b);
  t = t.substr(0, t.find_last_not_of(' ') + 1);
  bool option = std::any_of(kImageKeywords.begin(), kImageKeywords.end(),
                            [&](std::string_view k) { return ascii_iequals(k, t); });
  if (!option && t.size() > 2 && t.ends_with("px")) {
    const std::string_view size = t.substr(0, t.size() - 2);
    option = !size.empty() && size.find_first_not_of("0123456789x") == std::string_view::npos &&
             size.find('x') == size.rfind('x') && !size.ends_with('x');
  }
  if (option && static_cast<unsigned char>(caption[b]) < 0x80)
    caption.replace(b, 1, "&#" + std::to_string(static_cast<unsigned char>(caption[b])) + ";");
}

// A label ending in "]" (an external link's) would give its bracket to the
// "]]" that ends the link or image around it.
std::string closed_label(std::string text) {
  if (text.ends_with(']')) text += "<nowiki/>";
  return text;
}

// The identifier the reader gives a heading of this text: its words joined
// by "_", lower-cased, from its first letter on.
std::string derived_slug(std::string_view text) {
  namespace uc = velto_ast::unicode;
  std::string out;
  bool after_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = uc::decode(text, i);
    i += d.length;
    const char32_t c = d.code_point;
    if (uc::is_white_space(c)) {
      if (!after_space) out.push_back('_');
      after_space = true;
    } else if (c == U'-') {
      out.push_back('_');
      after_space = false;
    } else if (uc::is_alphanumeric(c) || c == U'_' || c == U'.') {
      uc::append_lower(out, c);
      after_space = false;
    }
  }
  for (std::size_t i = 0; i < out.size();) {
    const auto d = uc::decode(out, i);
    if (uc::is_alphabetic(d.code_point)) return out.substr(i);
    i += d.length;
  }
  return {};
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes well-formed UTF-8 leniently; input text has been validated.
bool has_unicode_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) cp = c & 0x07, len = 4;
    else if (c >= 0xE0) cp = c & 0x0F, len = 3;
    else if (c >= 0xC0) cp = c & 0x1F, len = 2;
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (is_unicode_space(cp)) return true;
    i += len;
  }
  return false;
}

std::optional<std::uint64_t> image_size(const ast::Attr& attr, std::string_view key) {
  auto value = common::dimensions::attribute_value(attr, key);
  if (!value) return std::nullopt;
  auto dim = common::dimensions::parse_dimension(*value);
  if (!dim) return std::nullopt;
  if (auto* px = std::get_if<common::dimensions::Pixels>(&*dim)) return px->value;
  if (auto* len = std::get_if<common::dimensions::Length>(&*dim)) {
    double v = std::floor(len->value * 96 * common::dimensions::unit_inches(len->unit));
    if (!(v > 0)) return 0;
    // Beyond this no page shows a difference; past 2^64 the conversion has no value.
    if (!(v < 1.0e18)) return 1'000'000'000'000'000'000ULL;
    return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

const char* number_style(ast::ListNumberStyle style) {
  switch (style) {
    case ast::ListNumberStyle::Example: return "example";
    case ast::ListNumberStyle::Decimal: return "decimal";
    case ast::ListNumberStyle::LowerRoman: return "lower-roman";
    case ast::ListNumberStyle::UpperRoman: return "upper-roman";
    case ast::ListNumberStyle::LowerAlpha: return "lower-alpha";
    case ast::ListNumberStyle::UpperAlpha: return "upper-alpha";
    default: return "";
  }
}

const char* align_style(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignLeft: return "text-align: left;";
    case ast::Alignment::AlignRight: return "text-align: right;";
    case ast::Alignment::AlignCenter: return "text-align: center;";
    default: return nullptr;
  }
}

// Sets a flag of the state for a scope and puts back what it was, so that
// a note's blocks, which set and clear flags of their own, leave the flags
// of the text around the note as they were.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag), was_(flag) { flag = true; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;
  ~Raised() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

class State {
 public:
  explicit State(velto_core::WrapMode wrap) : wrap_(wrap) {}

  bool notes_written = false;

  // Renders the blocks joined by their separators; answers the last block
  // that produced text, or none.
  const ast::Block* block_seq(std::string& out, const ast::Blocks& blocks, bool in_html) {
    const ast::Block* prev = nullptr;
    for (const ast::Block& b : blocks) {
      if (budget::exhausted()) break;
      const std::size_t mark = out.size();
      if (prev) {
        out += separator(*prev, b, in_html);
      } else if (in_html && is<ast::HorizontalRule>(b)) {
        out += "\n\n";
      }
      const std::size_t body = out.size();
      block_ctx(out, b, in_html);
      if (out.size() == body) {
        out.resize(mark);
        continue;
      }
      prev = &b;
    }
    return prev;
  }

  void block_ctx(std::string& out, const ast::Block& b, bool in_html) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { block_here(out, b, in_html); });
  }

  void render_inlines(std::string& out, const ast::Inlines& list, bool nested) {
    const std::size_t start = out.size();
    bool pending = false;
    bool emitted = false;
    for (const ast::Inline& in : list) {
      if (std::holds_alternative<ast::Space>(in)) {
        pending = true;
        continue;
      }
      if (std::holds_alternative<ast::SoftBreak>(in)) {
        if (wrap_ == velto_core::WrapMode::Preserve && !single_line_) {
          if (out.size() > start) out += '\n';
          pending = false;
        } else {
          pending = true;
        }
        continue;
      }
      const std::size_t mark = out.size();
      // After a line break the next line starts here: a blank would make it
      // preformatted, and its first character must not start wiki markup.
      const bool line_start = out.size() > start && out.back() == '\n';
      if (pending && (emitted || nested) && !line_start) out += ' ';
      const bool bracketed = std::holds_alternative<ast::Link>(in) || std::holds_alternative<ast::Image>(in);
      if (bracketed && out.size() > start && out.back() == '[') out += "<nowiki/>";
      const std::size_t piece = out.size();
      // Letters right after an internal link would join its text, here or
      // in the list of a span or small capitals the link ended.
      const bool after_page_link = piece == page_link_end_ && piece > 0 && out[piece - 1] == ']';
      inline_piece(out, in);
      if (out.size() == piece) {
        out.resize(mark);
        continue;
      }
      if (line_start && guarded_start(out[piece])) out.insert(piece, "<nowiki/>");
      if (after_page_link && ascii_alnum(out[piece])) out.insert(piece, "<nowiki/>");
      emitted = true;
      pending = false;
    }
    if (nested && pending && emitted) out += ' ';
  }

 private:
  velto_core::WrapMode wrap_;
  bool in_link_ = false;
  // While a link's label is written, the notes in it, which are written
  // after the link.
  std::vector<const ast::Note*>* label_notes_ = nullptr;
  bool in_term_ = false;
  bool single_line_ = false;
  bool in_heading_ = false;
  bool in_cell_ = false;
  bool in_caption_ = false;
  bool in_emph_ = false;
  bool in_strong_ = false;
  // Where the output ended when the last run of quotes opened.
  std::size_t opened_at_ = std::string::npos;
  // Where the output ended after the last internal link.
  std::size_t page_link_end_ = std::string::npos;

  // A text rendered into a buffer of its own (a link label, a caption)
  // leaves the positions of the output as they were.
  class Apart {
   public:
    explicit Apart(State& s)
        : s_(s),
          opened_(std::exchange(s.opened_at_, std::string::npos)),
          link_(std::exchange(s.page_link_end_, std::string::npos)) {}
    Apart(const Apart&) = delete;
    Apart& operator=(const Apart&) = delete;
    ~Apart() {
      s_.opened_at_ = opened_;
      s_.page_link_end_ = link_;
    }

   private:
    State& s_;
    std::size_t opened_;
    std::size_t link_;
  };
  // The identifiers the reader hands out to the headings written so far,
  // with the next number to try for each base.
  std::set<std::string> heading_ids_;
  std::map<std::string, std::size_t> heading_counters_;
  std::unordered_map<const ast::Block*, bool> simple_;

  Escapes escapes() const { return {in_heading_ || in_caption_, in_cell_ || in_caption_, in_cell_}; }

  static const char* separator(const ast::Block& prev, const ast::Block& cur, bool in_html) {
    // Text on the next line would continue the text before it: the wiki
    // knows no Plain, so two blocks of text are a paragraph apart.
    const auto text = [](const ast::Block& b) { return is<ast::Plain>(b) || is<ast::LineBlock>(b); };
    if (text(prev) && (text(cur) || is<ast::Para>(cur))) return "\n\n";
    if (!in_html) {
      const bool tight = is<ast::Plain>(prev) || is<ast::CodeBlock>(prev) || is<ast::RawBlock>(prev) ||
                         is<ast::BlockQuote>(prev);
      return tight && !is<ast::HorizontalRule>(cur) ? "\n" : "\n\n";
    }
    const bool loose = is_list(prev) || is<ast::Header>(prev) || is<ast::HorizontalRule>(prev) ||
                       is<ast::HorizontalRule>(cur);
    return loose ? "\n\n" : "\n";
  }

  void block_here(std::string& out, const ast::Block& b, bool in_html) {
    if (auto* p = std::get_if<ast::Plain>(&b)) {
      const std::size_t start = out.size();
      render_inlines(out, p->content, false);
      // A Plain starts a line everywhere but in a list line, which renders
      // its inlines itself.
      if (out.size() > start && guarded_start(out[start]))
        out.insert(start, "<nowiki></nowiki>");
      return;
    }
    if (auto* p = std::get_if<ast::Para>(&b)) {
      if (in_html) {
        out += "<p>";
        render_inlines(out, p->content, false);
        out += "</p>";
        return;
      }
      const std::size_t start = out.size();
      render_inlines(out, p->content, false);
      if (out.size() > start && guarded_start(out[start])) out.insert(start, "<nowiki></nowiki>");
      return;
    }
    if (auto* lb = std::get_if<ast::LineBlock>(&b)) {
      // Every line starts a wiki line, guarded as a paragraph's start.
      for (std::size_t i = 0; i < lb->lines.size(); ++i) {
        if (i > 0) out += "<br />\n";
        const std::size_t start = out.size();
        render_inlines(out, lb->lines[i], false);
        if (out.size() > start && guarded_start(out[start])) out.insert(start, "<nowiki></nowiki>");
      }
      return;
    }
    if (auto* cb = std::get_if<ast::CodeBlock>(&b)) return code_block(out, *cb);
    if (auto* raw = std::get_if<ast::RawBlock>(&b)) {
      out += passthrough(*raw->format, raw->text, 1);
      return;
    }
    if (auto* q = std::get_if<ast::BlockQuote>(&b)) {
      out += "<blockquote>";
      const std::size_t start = out.size();
      block_seq(out, q->content, in_html);
      strip_newlines(out, start);
      // The wiki reads a heading, a list, a rule or a table only at the
      // start of a line, which the tag's line is not.
      if (starts_line_construct(out, start)) out.insert(start, "\n");
      out += "\n</blockquote>";
      return;
    }
    if (auto* bl = std::get_if<ast::BulletList>(&b)) {
      if (!in_html && is_simple_list(b)) {
        std::string prefix;
        return compact_list(out, '*', bl->items, prefix);
      }
      return html_list(out, "<ul>", "</ul>", bl->items);
    }
    if (auto* ol = std::get_if<ast::OrderedList>(&b)) {
      if (!in_html && is_simple_list(b)) {
        std::string prefix;
        return compact_list(out, '#', ol->items, prefix);
      }
      std::string open = "<ol";
      if (ol->list_attributes.start != 1) open += " start=\"" + std::to_string(ol->list_attributes.start) + "\"";
      if (ol->list_attributes.style != ast::ListNumberStyle::DefaultStyle)
        open += std::string(" style=\"list-style-type: ") + number_style(ol->list_attributes.style) + ";\"";
      open += ">";
      return html_list(out, open, "</ol>", ol->items);
    }
    if (auto* dl = std::get_if<ast::DefinitionList>(&b)) {
      if (is_simple_list(b)) {
        std::string prefix;
        return compact_definition_list(out, dl->items, prefix);
      }
      return html_definition_list(out, *dl);
    }
    if (auto* h = std::get_if<ast::Header>(&b)) return heading(out, *h);
    if (is<ast::HorizontalRule>(b)) {
      out += "-----";
      return;
    }
    if (auto* t = std::get_if<ast::TableBlock>(&b)) return table(out, *t->table);
    if (auto* f = std::get_if<ast::Figure>(&b)) return figure(out, *f);
    if (auto* d = std::get_if<ast::Div>(&b)) return division(out, *d->attr, d->content);
  }

  void heading(std::string& out, const ast::Header& h) {
    const std::string& id = h.attr->identifier;
    // Reading the heading back gives it an identifier made from its text;
    // an anchor is written only for another one, so it does not pile up.
    const std::string derived = derive_heading_id(ast::to_plain_text(h.content));
    if (!id.empty() && id != derived) {
      std::string title = ast::to_plain_text(h.content);
      std::replace(title.begin(), title.end(), ' ', '_');
      if (title != id) out += "<span id=\"" + escape_attr(id) + "\"></span>\n";
    }
    const std::string eq(static_cast<std::size_t>(std::clamp<std::int64_t>(h.level, 1, 6)), '=');
    out += eq;
    out += ' ';
    const std::size_t start = out.size();
    {
      Raised heading(in_heading_);
      render_inlines(out, h.content, false);
    }
    if (out.size() > start) out += ' ';
    out += eq;
  }

  // What the reader's identifier registry hands out for this heading text.
  std::string derive_heading_id(std::string_view text) {
    std::string base = derived_slug(text);
    if (base.empty()) base = "section";
    std::string id = base;
    if (heading_ids_.contains(id)) {
      std::size_t& n = heading_counters_[base];
      do id = base + "_" + std::to_string(++n);
      while (heading_ids_.contains(id));
    }
    heading_ids_.insert(id);
    return id;
  }

  // The wiki drops a newline right after the opening tag and right before
  // the closing one: a text beginning or ending with one gets one more.
  static std::string code_edges(std::string_view text, std::string body) {
    if (text.starts_with('\n')) body.insert(0, "\n");
    if (text.ends_with('\n')) body += '\n';
    return body;
  }

  // The text of a pre element: the reader expands tabs in the page, and
  // character references in pre are decoded, so a tab is its reference.
  static std::string pre_text(std::string_view text) {
    std::string out;
    for (char c : escape_text(text)) {
      if (c == '\t') out += "&#9;";
      else out += c;
    }
    return code_edges(text, std::move(out));
  }

  void code_block(std::string& out, const ast::CodeBlock& cb) {
    const auto& classes = cb.attr->classes;
    if (classes.empty()) {
      out += "<pre>" + pre_text(cb.text) + "</pre>";
      return;
    }
    if (!is_highlight_language(classes.front())) {
      out += "<pre class=\"" + escape_attr(join(classes, " ")) + "\">" + pre_text(cb.text) +
             "</pre>";
      return;
    }
    out += "<syntaxhighlight lang=\"" + classes.front() + "\"";
    const bool numbered = std::any_of(classes.begin(), classes.end(), [](const std::string& c) {
      return c == "numberLines" || c == "number-lines" || c == "numberlines";
    });
    if (numbered) {
      out += " line";
      if (auto from = common::dimensions::attribute_value(*cb.attr, "startFrom"))
        out += " start=\"" + escape_attr(*from) + "\"";
    }
    out += ">";
    out += code_edges(cb.text, cb.text);
    out += "</syntaxhighlight>";
  }

  void figure(std::string& out, const ast::Figure& f) {
    const ast::Attr attr = with_class_first(*f.attr, "figure");
    bool thumbnail = false;
    if (f.content.size() == 1) {
      if (auto* p = std::get_if<ast::Para>(&f.content[0]); p && p->content.size() == 1) {
        auto* img = std::get_if<ast::Image>(&p->content[0]);
        thumbnail = img && img->target()->title == "fig:";
      }
    }
    if (!thumbnail) return division(out, attr, f.content);
    out += "<div" + attr_tokens(attr) + ">\n";
    block_seq(out, f.content, false);
    out += "\n</div>";
  }

  void division(std::string& out, const ast::Attr& attr, const ast::Blocks& blocks) {
    out += "<div" + attr_tokens(attr) + ">\n";
    const ast::Block* last = block_seq(out, blocks, false);
    if (last) {
      const bool loose = is<ast::Para>(*last) || is<ast::Div>(*last) || is_list(*last) ||
                         is<ast::Header>(*last) || is<ast::HorizontalRule>(*last);
      out += loose ? "\n\n" : "\n";
    }
    out += "</div>";
  }

  // Tables.

  void table(std::string& out, const ast::Table& t) {
    out += "{|" + attr_tokens(with_class_first(t.attr, "wikitable"));
    if (!t.caption.blocks.empty()) {
      out += "\n|+ ";
      const std::size_t start = out.size();
      block_seq(out, t.caption.blocks, false);
      strip_newlines(out, start);
    }
    std::vector<ast::Alignment> aligns;
    for (const ast::ColSpec& c : t.col_specs) aligns.push_back(c.alignment);
    const std::size_t columns = t.col_specs.size();
    auto rows = [&](const std::vector<ast::Row>& list, bool header, std::int64_t row_heads,
                    common::tables::RowSpanGrid& grid) {
      for (const ast::Row& r : list) {
        if (budget::exhausted()) return;
        out += '\n';
        table_row(out, r, aligns, header, row_heads, grid);
      }
    };
    auto head_grid = common::tables::RowSpanGrid::for_columns(columns);
    rows(t.head.rows, true, 0, head_grid);
    for (const ast::TableBody& body : t.bodies) {
      auto grid = common::tables::RowSpanGrid::for_columns(columns);
      rows(body.head, true, 0, grid);
      rows(body.body, false, body.row_head_columns, grid);
    }
    auto foot_grid = common::tables::RowSpanGrid::for_columns(columns);
    rows(t.foot.rows, true, 0, foot_grid);
    out += "\n|}";
  }

  void table_row(std::string& out, const ast::Row& row, const std::vector<ast::Alignment>& aligns, bool header,
                 std::int64_t row_heads, common::tables::RowSpanGrid& grid) {
    out += "|-" + attr_tokens(*row.attr);
    const std::int64_t heads = std::max<std::int64_t>(row_heads, 0);
    for (const common::tables::GridSlot& slot : grid.place_slots(row.cells)) {
      auto* placed = std::get_if<common::tables::GridSlot::Cell>(&slot.kind);
      if (!placed) continue;
      const ast::Cell& cell = *placed->cell;
      out += '\n';
      out += header || static_cast<std::int64_t>(placed->column) < heads ? "! " : "| ";
      std::vector<std::string> attrs;
      if (!cell.attr->identifier.empty()) attrs.push_back("id=\"" + escape_attr(cell.attr->identifier) + "\"");
      if (!cell.attr->classes.empty())
        attrs.push_back("class=\"" + escape_attr(join(cell.attr->classes, " ")) + "\"");
      if (cell.row_span != 1) attrs.push_back("rowspan=\"" + std::to_string(cell.row_span) + "\"");
      if (cell.col_span != 1) attrs.push_back("colspan=\"" + std::to_string(cell.col_span) + "\"");
      ast::Alignment align = cell.alignment;
      if (align == ast::Alignment::AlignDefault && placed->column < aligns.size()) align = aligns[placed->column];
      if (const char* style = align_style(align)) attrs.push_back(std::string("style=\"") + style + "\"");
      for (const auto& [key, value] : cell.attr->attributes) {
        // A key that is no attribute name would break the table markup.
        if (!html_attr::is_valid_attribute_name(key)) continue;
        attrs.push_back((html_attr::is_known_attribute(key) ? key : "data-" + key) + "=\"" +
                        escape_attr(value) + "\"");
      }
      out += join(attrs, " ");
      if (!attrs.empty()) out += "| ";
      const std::size_t content = out.size();
      {
        Raised in_cell(in_cell_);
        block_seq(out, cell.blocks, false);
      }
      strip_newlines(out, content);
      // No content: "|" after the attributes, or the bare marker.
      if (out.size() == content) out.resize(content - 1);
    }
  }

  // Lists.

  // `marker` is the list's own marker for a bullet or numbered item, none
  // for a definition.  An item that begins with a nested list shares its
  // line with the nested list's first line ("** b"), which reads back so
  // only for the first item and a nested list of the same marker (a later
  // one would join the item before it, and "*# b" opens no list).
  bool is_simple_item(const ast::Blocks& blocks, char marker = 0, bool first = true) {
    if (blocks.empty()) return true;
    const auto line = [](const ast::Block& b) { return is<ast::Plain>(b) || is<ast::Para>(b); };
    if (blocks.size() == 1 && line(blocks[0])) return true;
    if (blocks.size() == 1) {
      if (!is_simple_list(blocks[0])) return false;
      if (marker == 0) return true;
      const char nested = is<ast::BulletList>(blocks[0]) ? '*' : is<ast::OrderedList>(blocks[0]) ? '#' : ';';
      return first && nested == marker;
    }
    if (blocks.size() == 2) return line(blocks[0]) && is_simple_list(blocks[1]);
    return false;
  }

  // Remembered per list, so nested HTML definitions do not ask again for
  // every level below them.
  bool is_simple_list(const ast::Block& b) {
    if (!is_list(b)) return false;
    if (auto it = simple_.find(&b); it != simple_.end()) return it->second;
    const bool simple = velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      const auto all_simple = [&](const std::vector<ast::Blocks>& items, char marker) {
        for (std::size_t i = 0; i < items.size(); ++i)
          if (!is_simple_item(items[i], marker, i == 0)) return false;
        return true;
      };
      if (auto* bl = std::get_if<ast::BulletList>(&b)) return all_simple(bl->items, '*');
      if (auto* ol = std::get_if<ast::OrderedList>(&b)) {
        const auto style = ol->list_attributes.style;
        if (ol->list_attributes.start != 1 ||
            (style != ast::ListNumberStyle::DefaultStyle && style != ast::ListNumberStyle::Decimal))
          return false;
        return all_simple(ol->items, '#');
      }
      // A definition after the first that opens with a list would continue
      // the one before it (": a" then ":* b" is one definition), so only
      // the first may share its line with the nested list's markers.
      for (const ast::DefinitionItem& item : std::get<ast::DefinitionList>(b).items)
        for (std::size_t i = 0; i < item.definitions.size(); ++i) {
          const ast::Blocks& d = item.definitions[i];
          if (!is_simple_item(d) || (i > 0 && !d.empty() && is_list(d[0]))) return false;
        }
      return true;
    });
    simple_.emplace(&b, simple);
    return simple;
  }

  // Starts a list line: a newline unless it is the first, and the prefix,
  // charged to the budget since prefixes grow with depth.
  static void line_start(std::string& out, bool& first, std::string_view prefix) {
    if (!first) out += '\n';
    first = false;
    budget::charge(prefix.size() + 1);
    out += prefix;
  }

  void line_inlines(std::string& out, const ast::Inlines& content, bool guard) {
    out += ' ';
    const std::size_t start = out.size();
    {
      Raised line(single_line_);
      render_inlines(out, content, false);
    }
    if (out.size() == start) {
      out.pop_back();
    } else if (guard && guarded_start(out[start])) {
      out.insert(start, "<nowiki></nowiki>");
    }
  }

  // A nested list whose lines follow the item's marker or stand alone.
  void nested_compact(std::string& out, const ast::Block& b, std::string& prefix) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
      if (auto* bl = std::get_if<ast::BulletList>(&b)) return compact_list(out, '*', bl->items, prefix);
      if (auto* ol = std::get_if<ast::OrderedList>(&b)) return compact_list(out, '#', ol->items, prefix);
      compact_definition_list(out, std::get<ast::DefinitionList>(b).items, prefix);
    });
  }

  void compact_list(std::string& out, char marker, const std::vector<ast::Blocks>& items, std::string& prefix) {
    prefix.push_back(marker);
    bool first = true;
    for (const ast::Blocks& item : items) {
      if (budget::exhausted()) break;
      if (item.empty()) {
        line_start(out, first, prefix);
        continue;
      }
      for (const ast::Block& b : item) {
        if (budget::exhausted()) break;
        if (auto* p = std::get_if<ast::Plain>(&b)) {
          line_start(out, first, prefix);
          line_inlines(out, p->content, false);
        } else if (auto* p = std::get_if<ast::Para>(&b)) {
          line_start(out, first, prefix);
          line_inlines(out, p->content, true);
        } else if (is_list(b)) {
          // The nested list's first line carries this item's marker too.
          if (!first) out += '\n';
          first = false;
          nested_compact(out, b, prefix);
        } else {
          if (!first) out += '\n';
          first = false;
          block_ctx(out, b, false);
        }
      }
    }
    prefix.pop_back();
  }

  void compact_definition_list(std::string& out, const std::vector<ast::DefinitionItem>& items, std::string& prefix) {
    bool first = true;
    for (const ast::DefinitionItem& item : items) {
      if (budget::exhausted()) break;
      prefix.push_back(';');
      line_start(out, first, prefix);
      out += ' ';
      const std::size_t start = out.size();
      {
        Raised term(in_term_), line(single_line_);
        render_inlines(out, item.term, false);
      }
      if (out.size() == start) out.pop_back();
      for (const ast::Blocks& def : item.definitions) {
        if (budget::exhausted()) break;
        if (def.empty()) {
          prefix.back() = ':';
          line_start(out, first, prefix);
          out += ' ';
        }
        for (const ast::Block& b : def) {
          if (is_list(b)) {
            // Under the definition's ":" marker, on its own line.
            prefix.back() = ':';
            if (!first) out += '\n';
            first = false;
            nested_compact(out, b, prefix);
          } else {
            prefix.back() = ':';
            line_start(out, first, prefix);
            out += ' ';
            const std::size_t text = out.size();
            {
              Raised line(single_line_);
              block_ctx(out, b, false);
            }
            strip_newlines(out, text);
          }
          if (budget::exhausted()) break;
        }
        prefix.back() = ';';
      }
      prefix.pop_back();
    }
  }

  void html_list(std::string& out, std::string_view open, std::string_view close, const std::vector<ast::Blocks>& items) {
    out += open;
    out += '\n';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (budget::exhausted()) break;
      if (i > 0) out += '\n';
      out += "<li>";
      const std::size_t start = out.size();
      block_seq(out, items[i], true);
      strip_newlines(out, start);
      own_lines(out, start);
      out += "</li>";
    }
    out += close;
  }

  static bool starts_line_construct(const std::string& out, std::size_t start) {
    if (out.size() == start) return false;
    const char c = out[start];
    return c == '=' || c == '*' || c == '#' || c == ':' || c == ';' || out.compare(start, 2, "{|") == 0 ||
           out.compare(start, 4, "----") == 0;
  }

  // A heading, a table or a wiki definition list must begin a line, and a
  // heading must end one: after an item's opening tag or before its
  // closing tag they would be text.
  static void own_lines(std::string& out, std::size_t start) {
    if (out.size() == start) return;
    const char c = out[start];
    if (c == '=' || c == ';' || c == ':' || out.compare(start, 2, "{|") == 0) out.insert(start, "\n");
    // Only a text ending in "=" is looked at further, so nested items do
    // not search their whole content's last line at every level.
    if (out.back() != '=') return;
    const std::size_t last = out.rfind('\n');
    const std::size_t line = last == std::string::npos || last < start ? start : last + 1;
    if (out[line] == '=') out += '\n';
  }

  void html_definition_list(std::string& out, const ast::DefinitionList& dl) {
    out += "<dl>\n";
    for (std::size_t i = 0; i < dl.items.size(); ++i) {
      if (budget::exhausted()) break;
      const ast::DefinitionItem& item = dl.items[i];
      if (i > 0) out += '\n';
      out += "<dt>";
      {
        Raised term(in_term_);
        render_inlines(out, item.term, false);
      }
      out += "</dt>\n";
      for (std::size_t d = 0; d < item.definitions.size(); ++d) {
        if (d > 0) out += '\n';
        out += "<dd>";
        const std::size_t start = out.size();
        block_seq(out, item.definitions[d], true);
        strip_newlines(out, start);
        own_lines(out, start);
        out += "</dd>";
      }
    }
    out += "</dl>";
  }

  // Inlines.

  void wrapped(std::string& out, std::string_view open, const ast::Inlines& content, std::string_view close) {
    out += open;
    render_inlines(out, content, true);
    out += close;
  }

  void quoted_run(std::string& out, bool& open, std::string_view quotes, const ast::Inlines& content) {
    if (open) return render_inlines(out, content, true);
    // Quotes right after a run that closed would join it into one longer
    // run (''a''''b'' holds four): an empty nowiki parts them.  Quotes that
    // have just opened are left joined, as five open both italics and bold.
    if (!out.empty() && out.back() == '\'' && out.size() != opened_at_) out += "<nowiki/>";
    Raised run(open);
    out += quotes;
    opened_at_ = out.size();
    render_inlines(out, content, true);
    out += quotes;
  }

  void inline_piece(std::string& out, const ast::Inline& in) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { inline_here(out, in); });
  }

  void inline_here(std::string& out, const ast::Inline& in) {
    if (auto* s = std::get_if<ast::Str>(&in)) {
      std::string text = escape_wiki(s->text, escapes());
      if (!in_term_) {
        out += text;
        return;
      }
      for (char c : text) {
        if (c == ':') out += "<nowiki>:</nowiki>";
        else out += c;
      }
      return;
    }
    // Italics and bold do not nest in the wiki: the inner run of quotes
    // would end the outer one, so inside an Emph an Emph is its content,
    // and a Strong inside a Strong.
    if (auto* e = std::get_if<ast::Emph>(&in)) return quoted_run(out, in_emph_, "''", e->content);
    if (auto* e = std::get_if<ast::Strong>(&in)) return quoted_run(out, in_strong_, "'''", e->content);
    if (auto* e = std::get_if<ast::Underline>(&in)) return wrapped(out, "<u>", e->content, "</u>");
    if (auto* e = std::get_if<ast::Strikeout>(&in)) return wrapped(out, "<s>", e->content, "</s>");
    if (auto* e = std::get_if<ast::Superscript>(&in)) return wrapped(out, "<sup>", e->content, "</sup>");
    if (auto* e = std::get_if<ast::Subscript>(&in)) return wrapped(out, "<sub>", e->content, "</sub>");
    if (auto* e = std::get_if<ast::SmallCaps>(&in)) return render_inlines(out, e->content, false);
    if (auto* q = std::get_if<ast::Quoted>(&in)) {
      const bool single = q->quote_type == ast::QuoteType::SingleQuote;
      return wrapped(out, single ? "\u2018" : "\u201C", q->content, single ? "\u2019" : "\u201D");
    }
    if (auto* c = std::get_if<ast::Cite>(&in)) return render_inlines(out, c->content, false);
    if (auto* c = std::get_if<ast::Code>(&in)) {
      out += "<code>" + escape_wiki(c->text, escapes()) + "</code>";
      return;
    }
    if (std::holds_alternative<ast::LineBreak>(in)) {
      // A list line, a term, a heading and a table cell end at the newline.
      out += single_line_ || in_term_ || in_heading_ || in_cell_ || in_caption_ ? "<br />" : "<br />\n";
      return;
    }
    if (auto* m = std::get_if<ast::Math>(&in)) {
      out += m->math_type == ast::MathType::InlineMath ? "<math display=\"inline\">" : "<math display=\"block\">";
      out += m->text;
      out += "</math>";
      return;
    }
    if (auto* r = std::get_if<ast::RawInline>(&in)) {
      out += passthrough(*r->format, r->text, 0);
      return;
    }
    if (auto* l = std::get_if<ast::Link>(&in)) return link(out, *l);
    if (auto* i = std::get_if<ast::Image>(&in)) return image(out, *i);
    if (auto* n = std::get_if<ast::Note>(&in)) {
      if (label_notes_) {
        label_notes_->push_back(n);
        return;
      }
      return note(out, *n);
    }
    if (auto* s = std::get_if<ast::Span>(&in)) return wrapped(out, "<span" + attr_tokens(*s->attr) + ">", s->content, "</span>");
  }

  void note(std::string& out, const ast::Note& n) {
    notes_written = true;
    // A note's text is read apart from the text around it.
    const bool emph = std::exchange(in_emph_, false);
    const bool strong = std::exchange(in_strong_, false);
    std::vector<const ast::Note*>* held = std::exchange(label_notes_, nullptr);
    out += "<ref>";
    const std::size_t start = out.size();
    block_seq(out, n.content, false);
    strip_newlines(out, start);
    out += "</ref>";
    label_notes_ = held;
    in_emph_ = emph;
    in_strong_ = strong;
  }

  void link(std::string& out, const ast::Link& l) {
    if (in_link_) return wrapped(out, "<span" + attr_tokens(*l.attr()) + ">", l.content, "</span>");
    std::string text;
    // A label is one line: a line break in it would undo the link. A
    // note's blocks need lines of their own, so the notes of the label are
    // written right after the link.
    std::vector<const ast::Note*> notes;
    {
      Raised in_link(in_link_), line(single_line_);
      Apart apart(*this);
      std::vector<const ast::Note*>* held = std::exchange(label_notes_, &notes);
      render_inlines(text, l.content, false);
      label_notes_ = held;
    }
    const std::string label = ast::to_plain_text(l.content);
    const std::string url = line_feeds_escaped(l.target()->url);
    if (is_external_uri(url)) {
      if (common::uri::is_percent_escaped_uri(url, false) && common::uri::label_matches_url(label, url)) {
        out += url;
      } else {
        // Double brackets would make a page link of the URL, so a URL that
        // cannot stand bare is bracketed once, with its label. With no
        // label the wiki would number the link: an empty element is its
        // label then.
        out += "[" + url + " " + (text.empty() ? "<nowiki/>" : text) + "]";
      }
    } else {
      const std::string_view page = !url.empty() && url[0] == '/' ? std::string_view(url).substr(1) : url;
      out += "[[";
      out += page;
      // An empty label after the "|" would ask the wiki for a label made
      // from the page name.
      if (label != url) out += "|" + (text.empty() ? std::string("<nowiki/>") : closed_label(text));
      out += "]]";
      page_link_end_ = out.size();
    }
    for (const ast::Note* n : notes) note(out, *n);
  }

  void image(std::string& out, const ast::Image& img) {
    const std::string url = line_feeds_escaped(img.target()->url);
    if (is_external_uri(url)) {
      out += "<nowiki></nowiki>" + url + "<nowiki></nowiki>";
      return;
    }
    std::vector<std::string> parts{"File:" + url};
    std::string caption;
    {
      Raised in_caption(in_caption_);
      Apart apart(*this);
      render_inlines(caption, img.content, false);
    }
    guard_image_option(caption);
    caption = closed_label(std::move(caption));
    const bool fig = img.target()->title == "fig:";
    if (fig) {
      parts.emplace_back("thumb");
      parts.emplace_back("none");
    } else {
      auto w = image_size(*img.attr(), "width");
      auto h = image_size(*img.attr(), "height");
      if (w && h) parts.push_back(std::to_string(*w) + "x" + std::to_string(*h) + "px");
      else if (w) parts.push_back(std::to_string(*w) + "px");
      else if (h) parts.push_back("x" + std::to_string(*h) + "px");
    }
    if (!img.attr()->classes.empty()) parts.push_back("class=" + line_feeds_as_references(join(img.attr()->classes, " ")));
    if (fig && !caption.empty()) {
      parts.push_back("alt=" + caption);
      parts.push_back(caption);
    } else if (!caption.empty()) {
      parts.push_back(caption);
    } else if (!img.target()->title.empty()) {
      parts.push_back(line_feeds_as_references(img.target()->title));
    }
    out += "[[" + join(parts, "|") + "]]";
  }
};

}  // namespace

std::string escape_text(std::string_view text) {
  const bool controls = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
  });
  if (!controls) return html_attr::escape_xml(text, true);
  std::string kept;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') kept += c;
  return html_attr::escape_xml(kept, true);
}

bool is_external_uri(std::string_view url) {
  if (has_unicode_space(url)) return false;
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view scheme = url.substr(0, colon);
  return common::uri::is_uri_scheme(scheme) && common::uri::is_known_scheme(scheme);
}

bool is_highlight_language(std::string_view name) {
  return std::binary_search(kLanguages.begin(), kLanguages.end(), name,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

velto_core::Result<std::string> MediawikiWriter::render_document(const velto_core::Document& doc,
                                                                 const velto_core::WriterOptions& options) const {
  State state(options.wrap);
  std::string out;
  state.block_seq(out, doc.blocks, false);
  if (state.notes_written) {
    strip_newlines(out, 0);
    out += "\n\n<references />";
  }
  strip_newlines(out, 0);
  return out;
}

}  // namespace velto_writers::mediawiki
