#include "velto-writers/src/markdown_common/markdown_common.hpp"

#include <algorithm>
#include <cstdint>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace velto_writers::markdown_common {
namespace {

#include "velto-writers/src/markdown_common/entity_names.inc"

namespace ast = velto_ast::ast;

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// A URL the plain form cannot hold: white space or controls, parentheses
// that do not balance, or a "<" first (which opens the bracketed form).
bool needs_angle_brackets(std::string_view url) {
  if (!url.empty() && url.front() == '<') return true;
  int depth = 0;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return true;
  }
  return depth != 0;
}

// A backslash before ASCII punctuation would read as an escape; doubling it
// keeps the URL as it is.
void append_url(std::string& out, std::string_view url, bool bracketed) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c == '\\' && (i + 1 == url.size() || is_ascii_punct(url[i + 1]))) {
      out += "\\\\";
    } else if (bracketed && (c == '<' || c == '>')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string destination(const ast::Target& target) {
  std::string out;
  bool bracketed = needs_angle_brackets(target.url);
  if (bracketed) out += '<';
  append_url(out, target.url, bracketed);
  if (bracketed) out += '>';
  if (target.title.empty()) return out;
  out += " \"";
  for (char c : target.title) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string indent_code(std::string_view code) {
  while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  std::string out;
  if (code.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    auto nl = code.find('\n', start);
    std::string_view line = code.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty()) {
      out += "    ";
      out += line;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

bool indentable_code(std::string_view code) {
  auto blank = [](std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
  };
  // One final line feed is the last line's end.
  if (code.ends_with('\n')) code.remove_suffix(1);
  if (code.empty()) return false;
  std::size_t first_nl = code.find('\n');
  std::size_t last_nl = code.rfind('\n');
  if (blank(code.substr(0, first_nl))) return false;
  return last_nl == std::string_view::npos || !blank(code.substr(last_nl + 1));
}

std::string fenced_code(std::string_view code, std::string_view fence, std::string_view info) {
  if (code.ends_with('\n')) code.remove_suffix(1);
  std::string out;
  out.reserve(code.size() + 2 * fence.size() + info.size() + 2);
  out += fence;
  out += info;
  out += '\n';
  if (!code.empty()) {
    out += code;
    out += '\n';
  }
  out += fence;
  return out;
}

std::string quote_block(std::string_view text) {
  if (text.empty()) return "> ";
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (line.empty()) {
      out += '>';
    } else {
      out += "> ";
      out += line;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

bool is_word_boundary(std::optional<char32_t> before, std::optional<char32_t> after) {
  if (!before || !after) return true;
  return !(velto_ast::unicode::is_alphanumeric(*before) &&
           velto_ast::unicode::is_alphanumeric(*after));
}

bool is_autolink_class(const ast::Attr& attr) {
  return attr.identifier.empty() && attr.attributes.empty() && attr.classes.size() == 1 &&
         (attr.classes[0] == "uri" || attr.classes[0] == "email");
}

bool begins_named_entity(std::string_view text) {
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() < 3 || text[0] != '&' || !is_letter(text[1])) return false;
  std::size_t i = 1;
  while (i < text.size() && (is_letter(text[i]) || is_digit(text[i]))) ++i;
  if (i >= text.size() || text[i] != ';') return false;
  std::string_view name = text.substr(1, i - 1);
  return std::binary_search(std::begin(kEntityNames), std::end(kEntityNames), name);
}

std::optional<std::string> autolink(const ast::Inlines& content, std::string_view url) {
  if (content.size() != 1) return std::nullopt;
  const auto* str = std::get_if<ast::Str>(&content[0]);
  if (str == nullptr) return std::nullopt;
  auto colon = url.find(':');
  if (colon != std::string_view::npos && common::uri::is_known_scheme(url.substr(0, colon)) &&
      common::uri::is_percent_escaped_uri(url, true) &&
      common::uri::label_matches_url(str->text, url)) {
    return "<" + std::string(url) + ">";
  }
  constexpr std::string_view kMailto = "mailto:";
  if (url.size() == kMailto.size() + str->text.size() && url.starts_with(kMailto) &&
      url.substr(kMailto.size()) == str->text) {
    return "<" + str->text + ">";
  }
  return std::nullopt;
}

std::string code_span(std::string_view code) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  // The reader strips one blank from both ends of a span that has one at
  // each and is not all blanks; padding keeps such code as it is.
  bool padded = longest > 0 || (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                                code.find_first_not_of(' ') != std::string_view::npos);
  std::string out;
  out.reserve(code.size() + 2 * fence.size() + 2);
  out += fence;
  if (padded) out += ' ';
  out += code;
  if (padded) out += ' ';
  out += fence;
  return out;
}

void push_html(std::vector<Piece>& pieces, std::string_view html, bool split) {
  if (!split) {
    pieces.push_back(Piece::text(std::string(html)));
    return;
  }
  if (html.empty()) return;
  bool quoted = false;
  bool first = true;
  std::string word;
  auto finish = [&] {
    if (!first) pieces.push_back(Piece{Piece::Space{}});
    if (!word.empty()) pieces.push_back(Piece::text(std::move(word)));
    word.clear();
    first = false;
  };
  for (char c : html) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      finish();
    } else {
      word += c;
    }
  }
  finish();
}

namespace {

bool is_list(const ast::Block& b) {
  return std::holds_alternative<ast::BulletList>(b) || std::holds_alternative<ast::OrderedList>(b) ||
         std::holds_alternative<ast::DefinitionList>(b);
}

// A list that may interrupt a paragraph: a bullet list, or in CommonMark
// an ordered list numbered from 1.
bool interrupts_paragraph(const ast::Block& b, std::string_view text, bool commonmark) {
  if (std::holds_alternative<ast::BulletList>(b)) return true;
  if (!std::holds_alternative<ast::OrderedList>(b)) return false;
  return !commonmark || text.starts_with("1.") || text.starts_with("1)");
}

}  // namespace

std::string_view block_separator(const ast::Block& prev, const ast::Block& cur,
                                 std::string_view cur_text, bool tight, bool commonmark) {
  constexpr std::string_view kSeparator = "\n\n<!-- -->\n\n";
  if (std::holds_alternative<ast::BulletList>(prev) && std::holds_alternative<ast::BulletList>(cur))
    return kSeparator;
  if (std::holds_alternative<ast::OrderedList>(prev) &&
      std::holds_alternative<ast::OrderedList>(cur))
    return kSeparator;
  // Indented text after a list continues its last item; indented code
  // after indented code is one block.
  bool indented = cur_text.starts_with(' ') || cur_text.starts_with('\t');
  if (indented && is_list(prev)) return kSeparator;
  if (cur_text.starts_with("    ") && std::holds_alternative<ast::CodeBlock>(prev)) return kSeparator;
  // One line feed keeps an item tight, but only a list may follow it so:
  // anything else would join the paragraph or turn it into a heading.
  if (std::holds_alternative<ast::Plain>(prev) && tight &&
      interrupts_paragraph(cur, cur_text, commonmark))
    return "\n";
  return "\n\n";
}

std::optional<std::string> math_source_text(bool display, std::string_view tex) {
  const std::size_t b = tex.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string_view::npos) return std::nullopt;
  if (display) return "$$" + std::string(tex) + "$$";
  const std::size_t e = tex.find_last_not_of(" \t\n\r\f\v");
  return "$" + std::string(tex.substr(b, e - b + 1)) + "$";
}

}  // namespace velto_writers::markdown_common
