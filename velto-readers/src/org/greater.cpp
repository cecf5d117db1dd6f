/*
 * Recognises the opening and end lines of greater blocks and turns a collected body into one block
 * chosen by name. The names of code, raw, quote, verse and comment blocks are compared in lower
 * case, and any other name becomes a Div. The body is read as blocks through the callback only
 * where nested blocks are wanted; elsewhere its lines are copied or read as inlines.
 */
#include "velto-readers/src/org/greater.hpp"

#include <algorithm>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/org/inline.hpp"
#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::greater {

namespace ast = velto_ast::ast;
namespace unicode = velto_ast::unicode;

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text up to the first white-space character.
std::string_view first_word(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unicode::Decoded d = unicode::decode(s, i);
    if (unicode::is_white_space(d.code_point)) return s.substr(0, i);
    i += d.length;
  }
  return s;
}

// A line Org escapes with one more comma: after blanks and tabs, commas
// followed by "*" or "#+".
bool is_escaped_line(std::string_view line) {
  std::size_t comma = line.find_first_not_of(" \t");
  if (comma == std::string_view::npos || line[comma] != ',') return false;
  std::size_t after = line.find_first_not_of(',', comma);
  if (after == std::string_view::npos) return false;
  // Further commas do not matter: ",,* a" is escaped too, and removing one comma leaves ",* a".
  std::string_view rest = line.substr(after);
  return rest.starts_with("*") || rest.starts_with("#+");
}

}  // namespace

std::optional<std::string_view> greater_block_open(std::string_view line) {
  std::string_view t = lines::trim_start(line);
  if (!lines::istarts_with(t, "#+begin_")) return std::nullopt;
  std::string_view name = first_word(t.substr(8));
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> greater_block_end(std::string_view line) {
  std::string_view t = lines::trim(line);
  if (!lines::istarts_with(t, "#+end_")) return std::nullopt;
  std::string_view name = t.substr(6);
  // Text after the name means this is no end line, so "#+end_src x" gives none.
  if (name.empty() || first_word(name).size() != name.size()) return std::nullopt;
  return ascii_lower(name);
}

std::string dedent_verbatim(std::span<const std::string_view> body, bool unescape_commas) {
  // The largest value doubles as "no non-blank line seen"; a body of blank lines then falls back
  // to zero.
  std::size_t common = std::string_view::npos;
  for (std::string_view line : body) {
    if (lines::is_blank(line)) continue;
    // Indentation is counted in bytes, a tab as one. Lines indented by 4, 2 and 6 blanks give 2
    // and keep 2, 0 and 4.
    common = std::min(common, line.size() - lines::trim_start(line).size());
  }
  if (common == std::string_view::npos) common = 0;
  std::string text;
  for (std::string_view line : body) {
    // A blank line may be shorter than the common indentation, so it is copied as it stands.
    if (!lines::is_blank(line)) line.remove_prefix(common);
    if (unescape_commas && is_escaped_line(line)) {
      std::size_t comma = line.find(',');
      text += line.substr(0, comma);
      text += line.substr(comma + 1);
    } else {
      text += line;
    }
    text += '\n';
  }
  return text;
}

std::optional<ast::Block> build_block(std::string_view name, std::string_view parameters,
                                      std::span<const std::string_view> body,
                                      const ParseBody& parse_body, const InlineContext& ctx) {
  const std::string lower = ascii_lower(name);
  std::string_view word = first_word(lines::trim(parameters));
  if (lower == "src") {
    // The first word of the parameters becomes the class: "python :results output" gives "python".
    ast::Attr attr;
    if (!word.empty()) attr.classes.emplace_back(word);
    return ast::CodeBlock{std::move(attr), dedent_verbatim(body, true)};
  }
  if (lower == "example") return ast::CodeBlock{ast::Attr{}, dedent_verbatim(body, true)};
  if (lower == "export") {
    // Verbatim, but for the comma that escapes a line Org would read as a
    // headline or keyword.
    std::string text;
    for (std::string_view line : body) {
      if (is_escaped_line(line)) {
        std::size_t comma = line.find(',');
        text += line.substr(0, comma);
        text += line.substr(comma + 1);
      } else {
        text += line;
      }
      text += '\n';
    }
    return ast::RawBlock{ast::Format{std::string(word)}, std::move(text)};
  }
  // parse_body runs only here and for the Div below, so bodies of the other kinds are never read
  // as blocks.
  if (lower == "quote") return ast::BlockQuote{parse_body()};
  if (lower == "verse") {
    ast::LineBlock verse;
    for (std::string_view line : body) verse.lines.push_back(inline_::parse_inlines(lines::trim(line), ctx));
    return verse;
  }
  if (lower == "comment") return std::nullopt;
  ast::Attr attr;
  // The class keeps the name as written, not its lower-case form.
  attr.classes.emplace_back(name);
  return ast::Div{std::move(attr), parse_body()};
}

}  // namespace velto_readers::org::greater
