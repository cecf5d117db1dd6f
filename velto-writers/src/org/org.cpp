#include "velto-writers/src/org/org.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-ast/src/embedded.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/notes.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/common/width.hpp"

namespace velto_embedded {
std::span<const File> writer_templates();
}  // namespace velto_embedded

namespace velto_writers::org {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
using Piece = common::fill::Piece;
using Pieces = std::vector<Piece>;

namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
// Walks follow the document's nesting; each block and inline checks the
// stack and continues on a fresh segment when it runs low.
constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;
// Table cells are laid out unwrapped.
constexpr std::size_t kCellWidth = 1'000'000;
constexpr std::int64_t kMaxSpan = 1000;

std::size_t less(std::size_t w, std::size_t by) { return w < by ? 0 : w - by; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

const ast::Inlines* paragraph_inlines(const ast::Block& b) {
  if (const auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

bool drawer_classes(const ast::Attr& attr) {
  const auto& classes = attr.classes;
  const bool has = std::find(classes.begin(), classes.end(), "drawer") != classes.end();
  const bool other = std::any_of(classes.begin(), classes.end(),
                                 [](const std::string& c) { return c != "drawer"; });
  return has && other;
}

bool is_drawer(const ast::Block& b) {
  const auto* div = std::get_if<ast::Div>(&b);
  return div != nullptr && drawer_classes(*div->attr);
}

bool raw_of(const ast::Block& b, std::string_view format) {
  const auto* raw = std::get_if<ast::RawBlock>(&b);
  return raw != nullptr && iequals(raw->format->name, format);
}

// What goes between two rendered blocks.
std::string_view separator(const ast::Block& prev, const ast::Block& cur) {
  const bool header = std::holds_alternative<ast::Header>(prev);
  if (header && is_drawer(cur)) return "\n";
  if (header || std::holds_alternative<ast::Plain>(prev) || raw_of(prev, "org")) {
    // Text on the next line would continue the paragraph (a headline is
    // one line: text may follow it directly).
    const bool text = std::holds_alternative<ast::Plain>(cur) || std::holds_alternative<ast::Para>(cur);
    const bool apart = (text && !header) || std::holds_alternative<ast::LineBlock>(cur) ||
                       std::holds_alternative<ast::BlockQuote>(cur) ||
                       std::holds_alternative<ast::HorizontalRule>(cur) ||
                       std::holds_alternative<ast::TableBlock>(cur) ||
                       std::holds_alternative<ast::Div>(cur) || raw_of(cur, "html");
    return apart ? "\n\n" : "\n";
  }
  return "\n\n";
}

constexpr std::string_view kZwsp = "\u200B";

bool ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What stands for a neighbour outside the string: anything may stand there.
constexpr char32_t kUnknown = 0xFFFFFFFF;

// The code point ending at byte `end` of `text`, or kUnknown at its start.
char32_t code_point_before(std::string_view text, std::size_t end) {
  if (end == 0) return kUnknown;
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return lead;
  char32_t cp = lead >= 0xF0 ? lead & 0x07 : lead >= 0xE0 ? lead & 0x0F : lead & 0x1F;
  for (std::size_t k = i + 1; k < end; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  return cp;
}

// The code point starting at byte `at` of `text`.
char32_t code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead;
  const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t cp = lead >= 0xF0 ? lead & 0x07 : lead >= 0xE0 ? lead & 0x0F : lead & 0x1F;
  for (std::size_t k = at + 1; k < at + len && k < text.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  return cp;
}

bool white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Characters after which an emphasis marker still closes.
bool closing_context(char32_t c) {
  return white(c) || std::u32string_view(U"!\"'),-.:;?[}").find(c) != std::u32string_view::npos;
}

// Characters before which an emphasis marker still opens.
bool opening_context(char32_t c) {
  return white(c) || std::u32string_view(U"-({'\"").find(c) != std::u32string_view::npos;
}

constexpr char32_t kZwspCode = 0x200B;

// The word joiner: invisible, and no blank to Org.  Org reads no emphasis
// or verbatim whose text begins or ends with a blank (the zero-width space
// counts as one), so there one stands between the marker and the blank,
// and our reader drops it there.
constexpr std::string_view kJoiner = "\u2060";
constexpr char32_t kJoinerCode = 0x2060;

// Whether a character just inside a marker takes a joiner between them:
// a blank, or a joiner of the text's own, which would pass for one.
bool joined_at_marker(char32_t c) { return white(c) || c == kZwspCode || c == kJoinerCode; }

// Characters after which a verbatim marker inside the text would close
// the verbatim (a blank, or punctuation that Org or our reader takes for
// the end of markup), and the joiner, which marks its escape.
bool ends_verbatim(char32_t c) {
  return joined_at_marker(c) ||
         std::u32string_view(U"-.,:!?;'\")}\\[").find(c) != std::u32string_view::npos;
}

// Where a verbatim marker inside the text stands before a character that
// would let it close the verbatim: there a joiner follows it.
std::size_t inner_closers(std::string_view text, char mark) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == mark && ends_verbatim(code_point_at(text, i + 1))) ++n;
  return n;
}

// Code as verbatim: "=" unless "~" needs fewer escapes.  Org has no escape
// inside verbatim, so a joiner keeps a marker of the text from closing it
// and a blank at an edge from the marker; empty code is not written.
void write_code(std::string_view text, std::string& out) {
  if (text.empty()) return;
  const std::size_t equals = inner_closers(text, '=');
  const char mark = equals == 0 || equals <= inner_closers(text, '~') ? '=' : '~';
  out += mark;
  if (joined_at_marker(code_point_at(text, 0))) out += kJoiner;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == mark && i + 1 < text.size() && ends_verbatim(code_point_at(text, i + 1)))
      out += kJoiner;
  }
  if (joined_at_marker(code_point_before(text, text.size()))) out += kJoiner;
  out += mark;
}

// Whether the text opens or closes with a marker of emphasis or verbatim:
// text of the document has its edges escaped, so a bare marker at an edge
// is markup.  A script's "_{" is not an emphasis marker.
bool opens_with_marker(std::string_view t) {
  if (t.empty() || std::string_view("*/+=~_").find(t.front()) == std::string_view::npos) return false;
  return !(t.front() == '_' && t.size() > 1 && t[1] == '{');
}
bool closes_with_marker(std::string_view t) {
  return !t.empty() && std::string_view("*/+=~_").find(t.back()) != std::string_view::npos;
}

// Org reads an emphasis or verbatim marker only beside a blank or certain
// punctuation: where the neighbouring text touches it with a letter, a
// zero-width space (white to Org, and its own escape character) goes
// between the two.
bool needs_gap(std::string_view before, std::string_view after) {
  if (before.empty() || after.empty()) return false;
  const char32_t prev = code_point_before(before, before.size());
  const char32_t next = code_point_at(after, 0);
  if (prev == kZwspCode || next == kZwspCode) return false;
  return (closes_with_marker(before) && !closing_context(next)) ||
         (opens_with_marker(after) && !opening_context(prev));
}

// Link types Org recognises as plain links in running text.
constexpr std::string_view kLinkTypes[] = {"http", "https", "ftp", "mailto", "file",
                                           "shell", "news", "help", "elisp"};

bool starts_plain_link(std::string_view rest) {
  for (std::string_view type : kLinkTypes)
    if (rest.size() > type.size() && rest.starts_with(type) && rest[type.size()] == ':') return true;
  return false;
}

// Whether a "<" starting `rest` may open a target or an angle-bracket link:
// a second "<", or a colon before the closing ">" or a blank, or text
// running on past the end of this string.
bool angle_opener(std::string_view rest) {
  if (rest.size() < 2 || rest[1] == '<') return true;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '>' || c == ' ' || c == '\t' || c == '\n') return false;
    if (c == ':') return true;
  }
  return true;
}

// Appends an entity such as "\\lt{}".  A backslash written just before
// it would pair with the entity's own: to our reader "\\\\" is a line
// break, so a zero-width space goes between.
void append_entity(std::string& out, std::string_view entity) {
  if (out.ends_with('\\')) out += kZwsp;
  out += entity;
}

// Writes a string of the document as Org text that reads back as the same
// string: dashes and ellipses as Org's own "--", "---" and "...", and every
// character Org would take for markup set apart by zero-width spaces (Org's
// escape character) or written as the entity of itself.  What comes before
// and after the string is unknown here, so its edges are escaped as if
// anything could stand there.  In a table cell "|" would split the cell.
void escape_text(std::string_view text, bool in_cell, std::string& out) {
  auto last = [&]() -> char { return out.empty() ? '\0' : out.back(); };
  const std::size_t from = out.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\u2013") || rest.starts_with("\u2014") || rest.starts_with("\u2026")) {
      const bool dots = rest.starts_with("\u2026");
      if (last() == (dots ? '.' : '-')) out += kZwsp;
      out += dots ? "..." : rest.starts_with("\u2013") ? "--" : "---";
      i += 2;
      continue;
    }
    // A no-break space at an edge of the text could be trimmed with the
    // line's or the cell's blanks: the entity stays.
    if (rest.starts_with("\u00A0") && (i == 0 || i + 2 == text.size())) {
      append_entity(out, "\\nbsp{}");
      ++i;
      continue;
    }
    // What Org sees beside a character is what has been written before
    // it, escapes included; a marker character after it may still get a
    // zero-width space, a blank to Org, in front of it.
    const char32_t prev = out.size() > from ? code_point_before(out, out.size()) : kUnknown;
    const char32_t next = i + 1 < text.size() ? code_point_at(text, i + 1) : kUnknown;
    const bool no_prev = prev == kUnknown;
    const bool no_next = next == kUnknown;
    const bool gap_next = std::u32string_view(U"*/+_=~").find(next) != std::u32string_view::npos;
    switch (c) {
      case '*': case '/': case '+': case '_': case '=': case '~': {
        const bool opens = (no_prev || white(prev) || prev == kZwspCode ||
                            std::u32string_view(U"-({'\"").find(prev) != std::u32string_view::npos) &&
                           (no_next || !white(next));
        const bool closes = (no_prev || (!white(prev) && prev != kZwspCode)) &&
                            (no_next || gap_next || closing_context(next));
        const bool script = c == '_' && (no_prev || (!white(prev) && prev != U'_'));
        if (opens || closes || script) {
          out += kZwsp;
          out += c;
          out += kZwsp;
          continue;
        }
        break;
      }
      case '^':
        if (no_prev || !white(prev)) {
          out += "^";
          out += kZwsp;
          continue;
        }
        break;
      case '\\':
        if (no_next || (next < 0x80 && ascii_alnum(static_cast<unsigned char>(next))) ||
            next == '\\' || next == '(' || next == '[') {
          out += "\\";
          out += kZwsp;
          continue;
        }
        break;
      case '[':
        if (no_next || next == '[' || rest.starts_with("[fn:") || rest.starts_with("[cite")) {
          out += "[";
          out += kZwsp;
          continue;
        }
        break;
      case '@':
        if (no_next || next == '@') {
          out += "@";
          out += kZwsp;
          continue;
        }
        break;
      case '<':
        if (angle_opener(rest)) {
          append_entity(out, "\\lt{}");
          continue;
        }
        break;
      case '$':
        append_entity(out, "\\dollar{}");
        continue;
      case '|':
        if (in_cell) {
          append_entity(out, "\\vert{}");
          continue;
        }
        break;
      case '-':
        if (last() == '-') out += kZwsp;
        break;
      case ':':
        // " :: " splits a description item into its term and definition.
        if (next == ':') {
          out += ":";
          out += kZwsp;
          continue;
        }
        break;
      case '.':
        if (out.size() >= 2 && out.ends_with("..")) out += kZwsp;
        break;
      default:
        if ((no_prev || prev >= 0x80 || !ascii_alnum(static_cast<unsigned char>(prev))) &&
            starts_plain_link(rest)) {
          const std::size_t colon = rest.find(':');
          out.append(rest.substr(0, colon));
          out += kZwsp;
          i += colon - 1;
          continue;
        }
        break;
    }
    out += c;
  }
}

bool is_list(const ast::Block& b) {
  return std::holds_alternative<ast::BulletList>(b) || std::holds_alternative<ast::OrderedList>(b) ||
         std::holds_alternative<ast::DefinitionList>(b);
}

// Blocks written as their content alone, so that their text ends as their
// last block's does.
bool transparent(const ast::Block& b) {
  if (const auto* div = std::get_if<ast::Div>(&b)) return div->attr->identifier.empty() &&
                                                          div->attr->classes.empty() &&
                                                          div->attr->attributes.empty();
  return false;
}

// Whether the text begins with a line Org reads as a list item.
bool starts_list_item(std::string_view text) {
  std::size_t i = 0;
  if (text.starts_with("-") || text.starts_with("+")) {
    i = 1;
  } else {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == 0 && !text.empty() && ascii_alnum(static_cast<unsigned char>(text[0]))) i = 1;
    if (i == 0 || i >= text.size() || (text[i] != '.' && text[i] != ')')) return false;
    ++i;
  }
  return i == text.size() || text[i] == ' ' || text[i] == '\n';
}

bool is_text(const Piece& p) { return std::holds_alternative<Piece::Text>(p.kind); }

// A word that, standing first on a line, Org would read as markup: a
// headline, a list item, a keyword or comment, a fixed-width line or a
// drawer, a table row, a footnote definition or a rule.
bool opens_markup(std::string_view w) {
  if (w.empty()) return false;
  if (w.find_first_not_of('*') == std::string_view::npos) return true;
  if (w.find_first_not_of('-') == std::string_view::npos) return true;
  if (w == "+" || w == "#" || w.starts_with("#+") || w.starts_with(":") || w.starts_with("|") ||
      w.starts_with("[fn:"))
    return true;
  const char last = w.back();
  if (w.size() >= 2 && (last == '.' || last == ')')) {
    const std::string_view head = w.substr(0, w.size() - 1);
    if (head.find_first_not_of("0123456789") == std::string_view::npos) return true;
    const char c = head[0];
    if (head.size() == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return true;
  }
  return false;
}

std::string word_at(const Pieces& pieces, std::size_t i) {
  std::string w;
  for (; i < pieces.size() && is_text(pieces[i]); ++i) w += std::get<Piece::Text>(pieces[i].kind).text;
  return w;
}

// Keeps every word that would open markup off the start of a later line:
// the blank before it becomes part of the word, and after a hard break a
// zero-width space goes in front of it.  Whether the first word needs the
// same is returned.
bool guard_line_starts(Pieces& pieces) {
  bool first = false;
  Pieces out;
  out.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (is_text(pieces[i]) && (i == 0 || !is_text(pieces[i - 1]))) {
      const bool risky = opens_markup(word_at(pieces, i));
      if (i == 0) {
        first = risky;
      } else if (risky && std::holds_alternative<Piece::LineBreak>(pieces[i - 1].kind)) {
        out.push_back(Piece::text("\u200B"));
      } else if (risky) {
        out.back() = Piece::text(" ");
      }
    }
    out.push_back(std::move(pieces[i]));
  }
  pieces = std::move(out);
  return first;
}

// Text pieces with non-ASCII characters become one piece per character, so
// the filler measures those words character by character.
void separate_characters(Pieces& pieces) {
  auto non_ascii = [](const Piece& p) {
    const auto* t = std::get_if<Piece::Text>(&p.kind);
    return t != nullptr && std::any_of(t->text.begin(), t->text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  if (std::none_of(pieces.begin(), pieces.end(), non_ascii)) return;
  Pieces out;
  out.reserve(pieces.size());
  for (Piece& p : pieces) {
    if (!non_ascii(p)) {
      out.push_back(std::move(p));
      continue;
    }
    const std::string& text = std::get<Piece::Text>(p.kind).text;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t len = 1;
      const auto lead = static_cast<unsigned char>(text[i]);
      if (lead >= 0xF0) len = 4;
      else if (lead >= 0xE0) len = 3;
      else if (lead >= 0xC0) len = 2;
      len = std::min(len, text.size() - i);
      out.push_back(Piece::text(text.substr(i, len)));
      i += len;
    }
  }
  pieces = std::move(out);
}

std::string join_items(std::vector<std::string> items, std::string_view sep) {
  std::string out;
  bool any = false;
  for (std::string& item : items) {
    if (item.empty()) continue;
    if (any) out += sep;
    out += item;
    any = true;
  }
  return out;
}

// Lines of a code block with a comma before every line Org would read as a
// headline or keyword, commas it would remove again included.
void escape_code(std::string_view code, std::string& out) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = code.find('\n', from);
    const std::string_view line = code.substr(from, end == std::string_view::npos ? end : end - from);
    const std::size_t lead = std::min(line.find_first_not_of(" \t"), line.size());
    const std::size_t body = std::min(line.find_first_not_of(',', lead), line.size());
    const std::string_view rest = line.substr(body);
    out.append(line.substr(0, lead));
    if (rest.starts_with("*") || rest.starts_with("#+")) out += ',';
    out.append(line.substr(lead));
    if (end == std::string_view::npos) break;
    out += '\n';
    from = end + 1;
  }
}

std::string_view trim_newlines(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string org_path_unescaped(std::string_view target) {
  if (target.empty()) return {};
  if (target.starts_with("#") || target.starts_with("/") || target.starts_with("./") ||
      target.starts_with("../"))
    return std::string(target);
  const std::size_t colon = target.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    const bool scheme = std::all_of(target.begin(), target.begin() + colon, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '+' || c == '-' || c == '.';
    });
    if (scheme) return std::string(target);
  }
  return "file:" + std::string(target);
}

// Org reads a link of a type it does not know as a search for a heading of
// that text, and refuses to export one that finds none: only these types,
// and targets without a scheme (files), are written as links.
bool org_link_type(std::string_view target) {
  const std::size_t colon = target.find(':');
  // One letter before the colon is a drive of a file path.
  if (colon == std::string_view::npos || colon <= 1 || target.starts_with("#") || target.starts_with("/") ||
      target.starts_with("./") || target.starts_with("../"))
    return true;
  const std::string_view scheme = target.substr(0, colon);
  if (!common::uri::is_uri_scheme(scheme)) return true;
  for (std::string_view known : {"http", "https", "ftp", "mailto", "file", "news", "shell", "doi", "id", "info", "irc"}) {
    if (iequals(scheme, known)) return true;
  }
  return false;
}

// The link target inside "[[…]]": a bracket would end the link early, so
// "[" and "]" are percent-encoded.
std::string org_path(std::string_view target) {
  std::string path = org_path_unescaped(target);
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '[') out += "%5B";
    else if (c == ']') out += "%5D";
    else out += c;
  }
  return out;
}

std::string image(std::string_view source) { return "[[" + org_path(source) + "]]"; }

// A block sequence as the renderer walks it: the blocks of a list, or of
// several lists, with some blocks replaced by changed copies.
using BlockSeq = std::vector<const ast::Block*>;

class State {
 public:
  explicit State(const velto_core::WriterOptions& options)
      : columns(options.columns.value_or(72)),
        smart(options.extensions.contains(velto_core::Extension::Smart)),
        task_lists(options.extensions.contains(velto_core::Extension::TaskLists)),
        citations(options.extensions.contains(velto_core::Extension::Citations)),
        wrap(options.wrap) {}

  std::vector<std::string> notes;
  // The CUSTOM_IDs of the headlines Org will see: headers of the document
  // and of the divisions in it (a header in a list item or a quote is no
  // headline to Org).
  std::set<std::string, std::less<>> headline_ids;
  std::size_t columns;

  void collect_headline_ids(const ast::Blocks& bs) {
    std::vector<const ast::Blocks*> open{&bs};
    while (!open.empty()) {
      const ast::Blocks* next = open.back();
      open.pop_back();
      for (const ast::Block& b : *next) {
        if (const auto* h = std::get_if<ast::Header>(&b); h && !h->attr->identifier.empty()) {
          headline_ids.insert(h->attr->identifier);
        } else if (const auto* d = std::get_if<ast::Div>(&b)) {
          open.push_back(&d->content);
        }
      }
    }
  }
  bool smart;
  bool task_lists;
  bool citations;
  velto_core::WrapMode wrap;

  void blocks(const ast::Blocks& bs, std::size_t width, bool in_item, std::string& out) {
    BlockSeq seq;
    seq.reserve(bs.size());
    for (const ast::Block& b : bs) seq.push_back(&b);
    blocks_seq(seq, width, in_item, out);
  }

  void blocks_seq(const BlockSeq& seq, std::size_t width, bool in_item, std::string& out) {
    const ast::Block* prev = nullptr;
    bool flag = in_item;
    for (const ast::Block* b : seq) {
      if (budget::exhausted()) return;
      const std::size_t start = out.size();
      const bool list_before = prev != nullptr && after_list_;
      if (prev != nullptr) out += separator(*prev, *b);
      const std::size_t body = out.size();
      block(*b, width, flag, out);
      if (out.size() == body) {
        out.resize(start);
        after_list_ = list_before;
        continue;
      }
      // Org runs two lists together, whatever their markers, unless
      // something ends the first: a comment line does, at any depth.
      if (list_before && starts_list_item(std::string_view(out).substr(body)))
        out.insert(body, "#\n\n");
      if (is_list(*b)) after_list_ = true;
      else if (!transparent(*b) && !written_as_content(*b)) after_list_ = false;
      prev = b;
      flag = false;
    }
  }

  void piece(const ast::Inline& inl, Pieces& out) {
    velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { piece_now(inl, out); });
  }

  void flat(const ast::Inlines& inlines, std::string& out) {
    std::size_t last = std::string::npos;
    for (const ast::Inline& inl : inlines) {
      std::size_t begin = out.size();
      // A subscript needs a character right before its "_", and a blank
      // (an escape, or the gap after an emphasis) makes the "_" open an
      // underline instead: there its content is written as text.
      const auto* sub = std::get_if<ast::Subscript>(&inl);
      if (sub != nullptr && last != std::string::npos &&
          (std::string_view(out).ends_with(kZwsp) ||
           needs_gap(std::string_view(out).substr(last), "_{"))) {
        flat(sub->content, out);
        if (out.size() > begin) last = begin;
        continue;
      }
      velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { flat_one(inl, out); });
      if (out.size() == begin) continue;
      const std::string_view written(out);
      if (last != std::string::npos &&
          needs_gap(written.substr(last, begin - last), written.substr(begin))) {
        out.insert(begin, kZwsp);
        begin += kZwsp.size();
      }
      last = begin;
    }
  }

  // The filler joins neighbouring text pieces with nothing between them.
  static void separate_markers(Pieces& pieces) {
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      auto* a = std::get_if<Piece::Text>(&pieces[i].kind);
      const auto* b = std::get_if<Piece::Text>(&pieces[i + 1].kind);
      if (a != nullptr && b != nullptr && needs_gap(a->text, b->text)) a->text += kZwsp;
    }
  }

  std::string caption_line(const ast::Caption& caption) {
    std::string out;
    bool any = false;
    for (const ast::Block& b : caption.blocks) {
      const ast::Inlines* inl = paragraph_inlines(b);
      if (inl == nullptr) continue;
      if (any && !inl->empty()) out += "\\\\\n";
      flat(*inl, out);
      any = any || !inl->empty();
    }
    // A keyword holds one line: a line break stays as its backslashes.
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
  }

  std::string citation_item(const ast::Citation& c) {
    std::string out;
    flat(c.citationPrefix, out);
    if (!out.empty()) out += ' ';
    out += '@';
    out += c.citationId;
    std::string suffix;
    flat(c.citationSuffix, suffix);
    out.append(suffix.starts_with(",") ? suffix.substr(1) : suffix);
    return out;
  }

  // `indent_block`, charged to the output budget; nothing once it is spent.
  std::string indented(std::string_view text, std::string_view first, std::string_view rest) {
    // Charged before it is made: nested items are indented again at every
    // level, so the copies can grow with the square of the depth.
    const std::uint64_t lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    budget::charge(text.size() + first.size() + lines * rest.size());
    if (budget::exhausted()) return {};
    return common::fill::indent_block(text, first, rest);
  }

 private:
  std::unordered_map<const void*, bool> tight_lists_;
  // Inside a table cell, where "|" ends the cell.
  bool in_cell_ = false;
  // How many list items and footnotes enclose what is written.
  std::size_t in_item_or_note_ = 0;
  // The names of the blocks that enclose what is written.
  std::vector<std::string> open_blocks_;
  // How many emphases of each marker enclose what is written.
  static constexpr std::string_view kMarks = "*/_+=~";
  static std::size_t mark_index(char c) { return kMarks.find(c); }
  std::array<std::size_t, kMarks.size()> open_marks_{};
  // Where the text of the innermost emphasis being written begins, and in
  // which string.
  const std::string* edge_text_ = nullptr;
  std::size_t edge_ = 0;
  // Whether the last block written ended with a list, so that a list
  // written next is kept apart from it.
  bool after_list_ = false;

  void block(const ast::Block& b, std::size_t width, bool item_start, std::string& out) {
    velto_core::stack::maybe_grow(kRedZone, kSegment,
                                  [&] { block_now(b, width, item_start, out); });
  }

  void block_now(const ast::Block& b, std::size_t width, bool item_start, std::string& out) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
            paragraph(x.content, width, item_start, out);
          } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            line_block(x, out);
          } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
            code_block(x, out);
          } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
            raw_block(x, out);
          } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
            named_block("quote", x.content, width, out);
          } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
            ordered_list(x, width, out);
          } else if constexpr (std::is_same_v<T, ast::BulletList>) {
            bullet_list(x, width, out);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            definition_list(x, width, out);
          } else if constexpr (std::is_same_v<T, ast::Header>) {
            header(x, out);
          } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
            out += "--------------";
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            table(*x.table, out);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            figure(x, width, out);
          } else if constexpr (std::is_same_v<T, ast::Div>) {
            div(x, width, out);
          }
        },
        static_cast<const ast::BlockVariant&>(b));
  }

  void paragraph(const ast::Inlines& content, std::size_t width, bool item_start,
                 std::string& out) {
    Pieces pieces;
    for (const ast::Inline& inl : content) {
      // As in `flat`: a subscript after a blank-making escape is its text.
      const auto* sub = std::get_if<ast::Subscript>(&inl);
      const auto* before = pieces.empty() ? nullptr : std::get_if<Piece::Text>(&pieces.back().kind);
      if (sub != nullptr && before != nullptr &&
          (std::string_view(before->text).ends_with(kZwsp) || needs_gap(before->text, "_{"))) {
        for (const ast::Inline& c : sub->content) piece(c, pieces);
        continue;
      }
      piece(inl, pieces);
    }
    separate_markers(pieces);
    const bool risky_start = guard_line_starts(pieces);
    separate_characters(pieces);
    const std::size_t start = out.size();
    common::fill::LineSink sink{{}, 0, &out, true, true};
    const std::size_t w =
        wrap == velto_core::WrapMode::Auto ? std::max<std::size_t>(width, 1) : kUnbounded;
    common::fill::fill_pieces(sink, pieces, w, 0, wrap == velto_core::WrapMode::Preserve,
                              item_start, {});
    if (out.size() == start) return;
    // The text after an item's marker is read as a line of its own: a
    // word there that would open a list, a headline or a keyword is
    // escaped as at any line's start.
    bool escape = risky_start;
    if (!content.empty()) {
      const auto* str = std::get_if<ast::Str>(&content.front());
      const char c = out[start];
      // After an item's marker a bar would still open a table and "#+" a
      // keyword.
      const bool risky = item_start ? c == '|' || (c == '#' && out.compare(start, 2, "#+") == 0)
                                    : c == '#' || c == '*' || c == '|';
      if (str != nullptr && !str->text.empty() && risky) escape = true;
    }
    if (escape) out.insert(start, "\u200B");
  }

  void piece_now(const ast::Inline& inl, Pieces& out) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Span>) {
            for (const ast::Inline& c : x.content) piece(c, out);
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            const bool single = x.quote_type == ast::QuoteType::SingleQuote;
            out.push_back(Piece::text(smart ? (single ? "'" : "\"") : (single ? "\u2018" : "\u201C")));
            for (const ast::Inline& c : x.content) piece(c, out);
            out.push_back(Piece::text(smart ? (single ? "'" : "\"") : (single ? "\u2019" : "\u201D")));
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            if (citations) {
              std::string text;
              flat_one(inl, text);
              out.push_back(Piece::text(std::move(text)));
            } else {
              for (const ast::Inline& c : x.content) piece(c, out);
            }
          } else if constexpr (std::is_same_v<T, ast::Space>) {
            out.push_back(Piece{Piece::Space{}});
          } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
            out.push_back(Piece{Piece::SoftBreak{}});
          } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
            // A table row is one line: a break in a cell would start a row.
            if (in_cell_) return out.push_back(Piece{Piece::Space{}});
            out.push_back(Piece::text("\\\\"));
            out.push_back(Piece{Piece::LineBreak{}});
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            if (raw_inline_written(x)) {
              out.push_back(Piece::text(x.text.str()));
            } else if (iequals(x.format->name, "html")) {
              out.push_back(Piece::text(html_snippet(x.text.str())));
            }
          } else {
            std::string text;
            flat_one(inl, text);
            out.push_back(Piece::text(std::move(text)));
          }
        },
        static_cast<const ast::InlineVariant&>(inl));
  }

  static bool raw_inline_written(const ast::RawInline& raw) {
    return iequals(raw.format->name, "latex") || iequals(raw.format->name, "tex") ||
           iequals(raw.format->name, "org");
  }

  // Inline HTML as an export snippet, which only the HTML export shows. A
  // "@@" would end the snippet: its second "@" is written as a character
  // reference, which HTML reads as the same character, and so is a last one.
  static std::string html_snippet(std::string_view html) {
    std::string out = "@@html:";
    for (std::size_t i = 0; i < html.size(); ++i) {
      const bool last = i + 1 == html.size();
      if (html[i] == '@' && (last || (out.back() == '@' && out.size() > 7))) {
        out += "&#64;";
      } else {
        out += html[i];
      }
    }
    out += "@@";
    return out;
  }

  void wrapped(std::string_view mark, const ast::Inlines& content, std::string_view end,
               std::string& out) {
    // Written in place: a copy per level would make nesting quadratic.
    out += mark;
    const std::size_t start = out.size();
    flat(content, out);
    if (needs_gap(mark, std::string_view(out).substr(start))) out.insert(start, kZwsp);
    if (needs_gap(std::string_view(out).substr(start), end)) out += kZwsp;
    out += end;
  }

  // A blank written first in the text of the emphasis being written takes
  // a joiner before it.
  void join_at_edge(std::string& out) const {
    if (&out == edge_text_ && out.size() == edge_) out += kJoiner;
  }

  // The same for text written as it is from `at`: a zero-width space first
  // there is left to the emphasis, which drops it as an escape.
  void join_text_at_edge(std::string_view text, std::size_t at, std::string& out) const {
    if (&out != edge_text_ || at != edge_ || text.empty() || out.size() == at) return;
    const char32_t first = code_point_at(text, 0);
    if (first != kZwspCode && joined_at_marker(first) && code_point_at(out, at) == first)
      out.insert(at, kJoiner);
  }

  // An emphasis: Org reads no marker beside a zero-width space on its inner
  // side, so the one that escapes an edge of the text inside goes; the
  // marker itself keeps that edge from being read as markup.
  // The marker of an emphasis around this one, escaped at an edge
  // (between two zero-width spaces), would without the outer space touch
  // this marker and could close or open that emphasis: it is written as
  // its entity instead.
  // A blank at an edge of the text keeps Org from reading the marker: a
  // joiner goes between them (found as the text is written, so that
  // nested emphases each cost a step).  An emphasis of nothing is not
  // written, since Org would show its markers.
  void emphasis(char mark, const ast::Inlines& content, std::string& out) {
    out += mark;
    const std::size_t start = out.size();
    const std::string* outer_text = std::exchange(edge_text_, &out);
    const std::size_t outer_edge = std::exchange(edge_, start);
    ++open_marks_[mark_index(mark)];
    flat(content, out);
    --open_marks_[mark_index(mark)];
    edge_text_ = outer_text;
    edge_ = outer_edge;
    const auto escaped_marker = [&](std::size_t at) -> std::string_view {
      const std::string_view t = std::string_view(out).substr(at);
      if (t.size() < 2 * kZwsp.size() + 1 || !t.starts_with(kZwsp) ||
          t.substr(kZwsp.size() + 1).substr(0, kZwsp.size()) != kZwsp ||
          mark_index(t[kZwsp.size()]) >= kMarks.size() ||
          open_marks_[mark_index(t[kZwsp.size()])] == 0)
        return {};
      return marker_entity(t[kZwsp.size()]);
    };
    const std::size_t triple = 2 * kZwsp.size() + 1;
    if (const std::string_view e = escaped_marker(start); !e.empty()) {
      out.replace(start, triple, e);
    } else if (std::string_view(out).substr(start).starts_with(kZwsp)) {
      out.erase(start, kZwsp.size());
      if (out.size() > start && joined_at_marker(code_point_at(out, start))) out.insert(start, kJoiner);
    }
    if (out.size() >= start + triple) {
      if (const std::string_view e = escaped_marker(out.size() - triple); !e.empty()) {
        out.resize(out.size() - triple);
        append_entity(out, e);
        out += mark;
        return;
      }
    }
    if (std::string_view(out).substr(start).ends_with(kZwsp)) out.resize(out.size() - kZwsp.size());
    if (out.size() == start) {
      out.pop_back();
      return;
    }
    if (joined_at_marker(code_point_before(out, out.size()))) out += kJoiner;
    out += mark;
  }

  static std::string_view marker_entity(char c) {
    switch (c) {
      case '*': return "\\ast{}";
      case '/': return "\\slash{}";
      case '_': return "\\under{}";
      case '+': return "\\plus{}";
      case '=': return "\\equal{}";
      case '~': return "\\tilde{}";
      default: return {};
    }
  }

  void flat_one(const ast::Inline& inl, std::string& out) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Str>) {
            const std::size_t at = out.size();
            escape_text(x.text, in_cell_, out);
            join_text_at_edge(x.text, at, out);
          } else if constexpr (std::is_same_v<T, ast::Emph>) {
            emphasis('/', x.content, out);
          } else if constexpr (std::is_same_v<T, ast::Underline>) {
            emphasis('_', x.content, out);
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            emphasis('*', x.content, out);
          } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
            emphasis('+', x.content, out);
          } else if constexpr (std::is_same_v<T, ast::Superscript>) {
            wrapped("^{", x.content, "}", out);
          } else if constexpr (std::is_same_v<T, ast::Subscript>) {
            wrapped("_{", x.content, "}", out);
          } else if constexpr (std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Span>) {
            flat(x.content, out);
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            const bool single = x.quote_type == ast::QuoteType::SingleQuote;
            wrapped(smart ? (single ? "'" : "\"") : (single ? "\u2018" : "\u201C"), x.content,
                    smart ? (single ? "'" : "\"") : (single ? "\u2019" : "\u201D"), out);
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            if (!citations) return flat(x.content, out);
            out += "[cite";
            if (!x.citations->empty()) {
              const auto mode = x.citations->front().citationMode;
              if (mode == ast::CitationMode::AuthorInText) out += "/t";
              if (mode == ast::CitationMode::SuppressAuthor) out += "/na";
            }
            out += ':';
            for (std::size_t i = 0; i < x.citations->size(); ++i) {
              if (i > 0) out += "; ";
              out += citation_item((*x.citations)[i]);
            }
            out += ']';
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            write_code(x.text, out);
          } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak>) {
            join_at_edge(out);
            out += ' ';
          } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
            if (in_cell_) join_at_edge(out);
            out += in_cell_ ? " " : "\\\\\n";
          } else if constexpr (std::is_same_v<T, ast::Math>) {
            const bool display = x.math_type == ast::MathType::DisplayMath;
            out += display ? "\\[" : "\\(";
            out += x.text;
            out += display ? "\\]" : "\\)";
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            if (raw_inline_written(x)) {
              const std::size_t at = out.size();
              out += x.text;
              join_text_at_edge(x.text, at, out);
            } else if (iequals(x.format->name, "html")) {
              out += html_snippet(x.text.str());
            }
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            link(x, out);
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            out += image(x.target()->url);
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            note(x, out);
          }
        },
        static_cast<const ast::InlineVariant&>(inl));
  }

  void link(const ast::Link& link, std::string& out) {
    const std::string& url = link.target()->url;
    if (link.content.size() == 1) {
      if (const auto* img = std::get_if<ast::Image>(&link.content.front())) {
        out += "[[" + org_path(url) + "][" + image(img->target()->url) + "]]";
        return;
      }
    }
    // Org refuses to export a link to a CUSTOM_ID no headline carries: such
    // a link keeps its text only.
    if (url.starts_with('#') && !headline_ids.contains(std::string_view(url).substr(1))) {
      flat(link.content, out);
      return;
    }
    if (!org_link_type(url)) {
      if (link.content.empty()) {
        flat(ast::Inlines{ast::Str{url}}, out);
      } else {
        flat(link.content, out);
      }
      return;
    }
    const std::string label = ast::to_plain_text(link.content);
    if (common::uri::label_matches_url(label, url)) {
      out += "[[" + org_path(label) + "]]";
      return;
    }
    out += "[[" + org_path(url) + "][";
    std::string description;
    flat(link.content, description);
    // "]]" would end the link early and "][" start its description again;
    // a zero-width space after the "]" keeps both apart, as Org does.
    for (std::size_t i = 0; i < description.size(); ++i) {
      out += description[i];
      if (description[i] == ']' &&
          (i + 1 == description.size() || description[i + 1] == ']' || description[i + 1] == '['))
        out += kZwsp;
    }
    out += "]]";
  }

  void note(const ast::Note& note, std::string& out) {
    const std::size_t slot = notes.size();
    notes.emplace_back();
    const std::string label = "[fn:" + std::to_string(slot + 1) + "]";
    std::string body;
    // The definition stands at the document's end, outside the blocks
    // around the reference.
    std::vector<std::string> around = std::move(open_blocks_);
    open_blocks_.clear();
    const auto marks = open_marks_;
    open_marks_ = {};
    ++in_item_or_note_;
    blocks(note.content, less(columns, label.size() + 1), false, body);
    --in_item_or_note_;
    open_blocks_ = std::move(around);
    open_marks_ = marks;
    // As after an item's marker, the text after the label is a paragraph
    // to Org: a note beginning with another block starts on the next line.
    const bool text_first = !note.content.empty() && paragraph_inlines(note.content.front()) != nullptr;
    if (!body.empty() && !text_first) body.insert(0, "\n");
    notes[slot] = body.empty() ? label
                               : indented(body, text_first ? label + " " : label,
                                          std::string(label.size() + 1, ' '));
    out += label;
  }

  void header(const ast::Header& h, std::string& out) {
    const std::int64_t level = std::clamp<std::int64_t>(h.level, 1, 32);
    out.append(static_cast<std::size_t>(level), '*');
    out += ' ';
    const std::size_t title = out.size();
    flat(h.content, out);
    // A headline is one line.
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(title), out.end(), '\n', ' ');
    const ast::Attr& a = *h.attr;
    if (a.identifier.empty() && a.classes.empty() && a.attributes.empty()) return;
    out += "\n:PROPERTIES:";
    if (!a.identifier.empty()) out += "\n:CUSTOM_ID: " + a.identifier;
    if (!a.classes.empty()) {
      out += "\n:CLASS:";
      for (const std::string& c : a.classes) out += " " + c;
    }
    for (const auto& [k, v] : a.attributes) out += "\n:" + k + ": " + v;
    out += "\n:END:";
  }

  void code_block(const ast::CodeBlock& cb, std::string& out) {
    const ast::Attr& a = *cb.attr;
    // A block's lines each end with a newline in Org, the last one
    // included: one final newline is that line's own, and blank lines
    // before it are kept.
    std::string_view code = cb.text;
    if (code.ends_with('\n')) code.remove_suffix(1);
    // Two blank lines in a row end a list item or a footnote, even inside
    // a block: there the code is a fixed-width area, whose empty lines
    // are ":" (the block's language and name have no place in it).
    if (in_item_or_note_ > 0 && blank_run(code)) {
      fixed_width(code, out);
      return;
    }
    if (!a.identifier.empty()) out += "#+name: " + a.identifier + "\n";
    std::string close;
    if (a.classes.empty()) {
      out += "#+begin_example";
      close = "#+end_example";
    } else {
      const std::string& first = a.classes.front();
      std::string_view lang = first;
      if (first == "commonlisp") lang = "lisp";
      else if (first == "bash") lang = "sh";
      else if (first == "c") lang = "C";
      else if (first == "r") lang = "R";
      out += "#+begin_src ";
      out += lang;
      const bool numbered = std::any_of(a.classes.begin(), a.classes.end(), [](const std::string& c) {
        return c == "number-lines" || c == "numberLines" || c == "numberlines";
      });
      if (numbered) {
        const auto from = std::find_if(a.attributes.begin(), a.attributes.end(),
                                       [](const auto& kv) { return kv.first == "startFrom"; });
        out += from == a.attributes.end() ? " -n" : " -n " + from->second;
      }
      close = "#+end_src";
    }
    out += '\n';
    if (!code.empty() || cb.text.size() > code.size()) {
      escape_code(code, out);
      out += '\n';
    }
    out += close;
  }

  // Whether two lines in a row of the code (framed by the block's start
  // and end lines) hold nothing but blanks.
  static bool blank_run(std::string_view code) {
    bool blank_before = false;
    std::size_t from = 0;
    for (;;) {
      const std::size_t end = code.find('\n', from);
      const std::string_view line = code.substr(from, end == std::string_view::npos ? end : end - from);
      const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
      if (blank && blank_before) return true;
      blank_before = blank;
      if (end == std::string_view::npos) return false;
      from = end + 1;
    }
  }

  static void fixed_width(std::string_view code, std::string& out) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t end = code.find('\n', from);
      const std::string_view line = code.substr(from, end == std::string_view::npos ? end : end - from);
      out += line.empty() ? ":" : ": ";
      out += line;
      if (end == std::string_view::npos) return;
      out += '\n';
      from = end + 1;
    }
  }

  void raw_block(const ast::RawBlock& raw, std::string& out) {
    const std::string_view text = trim_newlines(raw.text);
    if (iequals(raw.format->name, "html")) {
      // The export block of current Org (which reads "#+begin_html" as a
      // special block and would show the markup as text).
      out += "#+begin_export html\n";
      escape_code(text, out);
      out += "\n#+end_export";
    } else if (iequals(raw.format->name, "org") || iequals(raw.format->name, "tex") ||
               iequals(raw.format->name, "latex")) {
      out += text;
    }
  }

  void line_block(const ast::LineBlock& lb, std::string& out) {
    out += "#+begin_verse\n";
    const std::size_t mark = out.size();
    for (std::size_t i = 0; i < lb.lines.size(); ++i) {
      if (i > 0) out += '\n';
      const std::size_t at = out.size();
      out += "  ";
      flat(lb.lines[i], out);
      if (out.size() == at + 2) out.resize(at);
      // A verse line that reads as a block's end or start line would end
      // the verse or nest another in it.
      else if (std::string_view(out).substr(at + 2).starts_with("#+")) out.insert(at + 2, kZwsp);
    }
    if (out.size() > mark) out += '\n';
    out += "#+end_verse";
  }

  // The class of a division that names the Org block written for it.
  static std::vector<std::string>::const_iterator block_class(const ast::Attr& a) {
    static constexpr std::string_view kNamed[] = {"tip",     "note",    "quote",    "center",
                                                  "warning", "caution", "important"};
    return std::find_if(a.classes.begin(), a.classes.end(), [](const std::string& c) {
      return std::any_of(std::begin(kNamed), std::end(kNamed),
                         [&](std::string_view n) { return iequals(c, n); });
    });
  }

  // Whether the block is written as its content alone, inside a block of
  // the name it would open, so that its text ends as its last block's does.
  bool written_as_content(const ast::Block& b) const {
    if (std::holds_alternative<ast::BlockQuote>(b)) return block_open("quote");
    const auto* d = std::get_if<ast::Div>(&b);
    if (d == nullptr || drawer_classes(*d->attr)) return false;
    const auto name = block_class(*d->attr);
    return name != d->attr->classes.end() && block_open(*name);
  }

  // Whether a block of this name encloses what is written: Org ends a
  // block at the first end line of its name, so blocks of one name do
  // not nest, and an inner one is written as its content.
  bool block_open(std::string_view name) const {
    return std::any_of(open_blocks_.begin(), open_blocks_.end(),
                       [&](const std::string& n) { return iequals(n, name); });
  }

  void named_block(const std::string& name, const ast::Blocks& content, std::size_t width,
                   std::string& out) {
    if (block_open(name)) return blocks(content, width, false, out);
    out += "#+begin_" + name + "\n";
    const std::size_t mark = out.size();
    open_blocks_.push_back(name);
    blocks(content, width, false, out);
    open_blocks_.pop_back();
    if (out.size() > mark) out += '\n';
    out += "#+end_" + name;
  }

  void figure(const ast::Figure& fig, std::size_t width, std::string& out) {
    const std::string caption = caption_line(*fig.caption);
    if (!caption.empty()) out += "#+caption: " + caption + "\n";
    if (!fig.attr->identifier.empty()) out += "<<" + fig.attr->identifier + ">>\n";
    blocks(fig.content, width, false, out);
  }

  void div(const ast::Div& d, std::size_t width, std::string& out) {
    const ast::Attr& a = *d.attr;
    if (drawer_classes(a)) {
      const auto name = std::find_if(a.classes.begin(), a.classes.end(),
                                     [](const std::string& c) { return c != "drawer"; });
      out += ":" + *name + ":\n\n";
      const std::size_t mark = out.size();
      blocks(d.content, width, false, out);
      if (out.size() > mark) out += "\n\n";
      out += ":END:";
      return;
    }
    const auto name = block_class(a);
    if (name != a.classes.end() && !block_open(*name)) {
      if (!a.identifier.empty()) out += "#+name: " + a.identifier + "\n";
      if (a.classes.size() > 1 || !a.attributes.empty()) {
        out += "#+attr_html:";
        if (a.classes.size() > 1) {
          out += " :class";
          for (auto it = a.classes.begin(); it != a.classes.end(); ++it)
            if (it != name) out += " " + *it;
        }
        for (const auto& [k, v] : a.attributes) out += " :" + k + " " + v;
        out += '\n';
      }
      named_block(*name, d.content, width, out);
      return;
    }
    if (!a.identifier.empty()) {
      out += "<<" + a.identifier + ">>\n";
      const std::size_t mark = out.size();
      blocks(d.content, width, false, out);
      if (out.size() == mark) out.pop_back();
      return;
    }
    blocks(d.content, width, false, out);
  }

  // Lists (a Plain, or lists whose items hold only such blocks) are tight;
  // each nested list is judged once.
  bool tight_block(const ast::Block& b) {
    if (std::holds_alternative<ast::Plain>(b)) return true;
    const std::vector<ast::Blocks>* items = nullptr;
    if (const auto* l = std::get_if<ast::BulletList>(&b)) items = &l->items;
    if (const auto* l = std::get_if<ast::OrderedList>(&b)) items = &l->items;
    if (items == nullptr) return false;
    return tight_items(*items);
  }

  bool tight_items(const std::vector<ast::Blocks>& items) {
    const auto found = tight_lists_.find(&items);
    if (found != tight_lists_.end()) return found->second;
    bool tight = true;
    for (const ast::Blocks& item : items)
      for (const ast::Block& b : item)
        if (tight && !velto_core::stack::maybe_grow(kRedZone, kSegment,
                                                    [&] { return tight_block(b); }))
          tight = false;
    tight_lists_.emplace(&items, tight);
    return tight;
  }

  std::string item_text(const BlockSeq& seq, std::size_t width, std::string_view first,
                        std::string_view rest) {
    std::string body;
    ++in_item_or_note_;
    blocks_seq(seq, width, true, body);
    --in_item_or_note_;
    // Org reads what follows an item's marker on its line as a paragraph:
    // an item that begins with another block (a list, code, a table, a
    // quote) leaves its marker line empty.
    const bool text_first = !seq.empty() && paragraph_inlines(*seq.front()) != nullptr;
    if (!text_first && !body.empty()) {
      while (first.ends_with(' ')) first.remove_suffix(1);
      body.insert(0, "\n");
    }
    return indented(body, first, rest);
  }

  static BlockSeq seq_of(const ast::Blocks& bs) {
    BlockSeq seq;
    seq.reserve(bs.size());
    for (const ast::Block& b : bs) seq.push_back(&b);
    return seq;
  }

  void bullet_list(const ast::BulletList& list, std::size_t width, std::string& out) {
    std::vector<std::string> items;
    for (const ast::Blocks& item : list.items) {
      BlockSeq seq = seq_of(item);
      std::optional<ast::Block> boxed;
      if (task_lists && !item.empty()) {
        const ast::Inlines* inl = paragraph_inlines(item.front());
        const ast::Str* str = inl != nullptr && !inl->empty() ? std::get_if<ast::Str>(&inl->front())
                                                              : nullptr;
        if (str != nullptr &&
            (str->text.starts_with("\u2610") || str->text.starts_with("\u2612"))) {
          boxed = item.front();
          ast::Inlines& copy = std::holds_alternative<ast::Plain>(*boxed)
                                   ? std::get<ast::Plain>(*boxed).content
                                   : std::get<ast::Para>(*boxed).content;
          std::string& text = std::get<ast::Str>(copy.front()).text;
          text = (text.starts_with("\u2610") ? "[ ]" : "[X]") + text.substr(3);
          seq.front() = &*boxed;
        }
      }
      items.push_back(item_text(seq, less(width, 2), "- ", "  "));
    }
    out += join_items(std::move(items), tight_items(list.items) ? "\n" : "\n\n");
  }

  void ordered_list(const ast::OrderedList& list, std::size_t width, std::string& out) {
    const auto& la = list.list_attributes;
    const char* delim = la.delim == ast::ListNumberDelim::OneParen ||
                                la.delim == ast::ListNumberDelim::TwoParens
                            ? ")"
                            : ".";
    std::vector<std::string> items;
    std::int64_t number = la.start;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const std::string marker = std::to_string(number) + delim;
      std::string first = marker + " ";
      if (i == 0 && la.start != 1) first += "[@" + std::to_string(la.start) + "] ";
      items.push_back(item_text(seq_of(list.items[i]), less(width, marker.size() + 1), first,
                                std::string(marker.size() + 1, ' ')));
      if (number < std::numeric_limits<std::int64_t>::max()) ++number;
    }
    out += join_items(std::move(items), tight_items(list.items) ? "\n" : "\n\n");
  }

  void definition_list(const ast::DefinitionList& list, std::size_t width, std::string& out) {
    std::vector<std::string> items;
    bool loose = false;
    for (const ast::DefinitionItem& item : list.items) {
      BlockSeq seq;
      for (const ast::Blocks& def : item.definitions) {
        if (!def.empty() && std::holds_alternative<ast::Para>(def.front())) loose = true;
        for (const ast::Block& b : def) seq.push_back(&b);
      }
      if (seq.empty()) {
        std::string text = "- ";
        flat(item.term, text);
        items.push_back(text + " :: ");
        continue;
      }
      // The term and its separator stand on the item's first line, so the
      // term is one piece the filler does not break; the separator is
      // markup of its own, not text to escape.
      std::string line;
      flat(item.term, line);
      std::replace(line.begin(), line.end(), '\n', ' ');
      ast::Inlines term;
      term.push_back(ast::RawInline{ast::Format{"org"}, line + (line.empty() ? "::" : " ::")});
      std::optional<ast::Block> lead;
      if (const ast::Inlines* inl = paragraph_inlines(*seq.front())) {
        term.push_back(ast::Space{});
        // The definition's text begins its element: a bar there would
        // open a table, "#+" a keyword and a marker a list.
        std::string word;
        for (const ast::Inline& x : *inl) {
          const auto* str = std::get_if<ast::Str>(&x);
          if (str == nullptr) break;
          word += str->text;
        }
        if (opens_markup(word))
          term.push_back(ast::RawInline{ast::Format{"org"}, std::string(kZwsp)});
        term.insert(term.end(), inl->begin(), inl->end());
        if (std::holds_alternative<ast::Plain>(*seq.front())) lead = ast::Plain{std::move(term)};
        else lead = ast::Para{std::move(term)};
        seq.front() = &*lead;
      } else {
        lead = ast::Plain{std::move(term)};
        seq.insert(seq.begin(), &*lead);
      }
      items.push_back(item_text(seq, less(width, 2), "- ", "  "));
    }
    out += join_items(std::move(items), loose ? "\n\n" : "\n");
  }

  struct RenderedCell {
    std::vector<std::string> lines;
    std::size_t width = 0;
  };

  void table(const ast::Table& t, std::string& out) {
    const std::string caption = caption_line(t.caption);
    const std::vector<const ast::Row*> rows = common::tables::rows_in_order(t);
    // A row longer than the column specifications, or pushed right by row
    // spans from above, widens the table.
    const std::size_t ncols = common::tables::placed_columns(t);
    // Without cells there is no table to give the caption to: a caption
    // keyword would go to the next element, so the caption is text.
    if (ncols == 0 || rows.empty()) {
      out += caption;
      return;
    }
    // Every row is padded to every column: charged before anything is laid out.
    budget::charge(static_cast<std::uint64_t>(rows.size()) * (3 * ncols + 2));
    if (budget::exhausted()) return;
    const std::size_t head_count = t.head.rows.size();
    std::vector<std::vector<std::optional<RenderedCell>>> grid(rows.size(),
                                                               std::vector<std::optional<RenderedCell>>(ncols));
    std::vector<std::vector<bool>> covered(rows.size(), std::vector<bool>(ncols, false));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::size_t col = 0;
      for (const ast::Cell& cell : rows[r]->cells) {
        while (col < ncols && covered[r][col]) ++col;
        if (col >= ncols) break;
        const std::size_t rs = static_cast<std::size_t>(std::clamp<std::int64_t>(
            cell.row_span, 1, static_cast<std::int64_t>(std::min<std::size_t>(rows.size() - r, kMaxSpan))));
        const std::size_t cs = static_cast<std::size_t>(std::clamp<std::int64_t>(
            cell.col_span, 1, static_cast<std::int64_t>(std::min<std::size_t>(ncols - col, kMaxSpan))));
        std::string text;
        const bool outer = in_cell_;
        in_cell_ = true;
        blocks(cell.blocks, kCellWidth, false, text);
        in_cell_ = outer;
        RenderedCell rc;
        std::size_t from = 0;
        for (;;) {
          const std::size_t end = text.find('\n', from);
          rc.lines.push_back(text.substr(from, end == std::string::npos ? end : end - from));
          rc.width = std::max(rc.width, common::width::per_character_width(rc.lines.back()));
          if (end == std::string::npos) break;
          from = end + 1;
        }
        if (cell.blocks.size() == 1) {
          if (const ast::Inlines* inl = paragraph_inlines(cell.blocks.front()); inl && !inl->empty()) {
            if (std::holds_alternative<ast::Space>(inl->front())) ++rc.width;
            if (inl->size() > 1 && std::holds_alternative<ast::Space>(inl->back())) ++rc.width;
          }
        }
        grid[r][col] = std::move(rc);
        for (std::size_t i = r; i < r + rs; ++i)
          for (std::size_t j = col; j < col + cs; ++j) covered[i][j] = true;
        col += cs;
      }
    }
    std::vector<std::size_t> widths(ncols, 0);
    for (const auto& row : grid)
      for (std::size_t j = 0; j < ncols; ++j)
        if (row[j]) widths[j] = std::max(widths[j], row[j]->width);
    // Every line of a row is padded to the table's width, and a row has
    // as many lines as its tallest cell.
    std::uint64_t size = 0;
    for (std::size_t w : widths) size += w + 3;
    std::uint64_t lines = 0;
    for (const auto& row : grid) {
      std::size_t height = 1;
      for (const auto& slot : row)
        if (slot) height = std::max(height, slot->lines.size());
      lines += height;
    }
    // A table in a cell is laid out again here, line by line: its lines
    // are charged once more, with the work of this level.
    budget::charge(size * lines);
    if (budget::exhausted()) return;
    // The caption stands before its table: Org gives a caption keyword to
    // the element after it.
    if (!caption.empty()) out += "#+caption: " + caption + "\n";
    const std::size_t start = out.size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::size_t height = 1;
      for (const auto& slot : grid[r])
        if (slot) height = std::max(height, slot->lines.size());
      for (std::size_t line = 0; line < height; ++line) {
        if (out.size() > start) out += '\n';
        out += '|';
        for (std::size_t j = 0; j < ncols; ++j) {
          if (j > 0) out += '|';
          const auto& slot = grid[r][j];
          const std::string_view text =
              slot && line < slot->lines.size() ? std::string_view(slot->lines[line]) : "";
          out += ' ';
          out += text;
          const std::size_t w = common::width::measure(text, true);
          if (w < widths[j]) out.append(widths[j] - w, ' ');
          out += ' ';
        }
        out += '|';
      }
      if (head_count > 0 && r + 1 == head_count) {
        out += "\n|";
        for (std::size_t j = 0; j < ncols; ++j) {
          if (j > 0) out += '+';
          out.append(widths[j] + 2, '-');
        }
        out += '|';
      }
    }
  }
};

velto_core::Result<std::string> OrgWriter::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  State state(options);
  state.collect_headline_ids(doc.blocks);
  std::string body;
  state.blocks(doc.blocks, state.columns, false, body);
  return common::notes::append_notes(std::move(body), state.notes);
}

std::optional<std::string_view> OrgWriter::default_template() const {
  const velto_embedded::File* file =
      velto_embedded::find(velto_embedded::writer_templates(), "default.org");
  if (file == nullptr) return std::nullopt;
  return file->data;
}

}  // namespace velto_writers::org
