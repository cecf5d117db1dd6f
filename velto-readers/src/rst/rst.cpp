/*
 * Turns reStructuredText into a document and supplies the line and character helpers that the
 * table code also uses. The reader's entry point sets up the state and limits shared by one read,
 * and a second function takes a text through its stages: split it into lines, collect definitions,
 * parse blocks, append citations, then resolve the links that had to wait. Such links carry a
 * placeholder plus a normalized name until that last stage. A passed limit is recorded in the
 * shared state and becomes an error once parsing has returned.
 */
#include "velto-readers/src/rst/rst.hpp"

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/rst/definitions.hpp"
#include "velto-readers/src/rst/parser.hpp"
#include "velto-readers/src/tabs.hpp"

namespace velto_readers::rst {

namespace unicode = velto_ast::unicode;

velto_core::Result<ast::Document> RstReader::read(std::string_view input,
                                                  const velto_core::ReaderOptions& options) const {
  // Both budgets grow with the input: 1,000 bytes allow 16,000 + 1,048,576 = 1,064,576 bytes of
  // expansion and as many made cells.
  Shared shared(options.base_dir ? std::string_view(*options.base_dir) : std::string_view(),
                16 * input.size() + (std::size_t{1} << 20), 1'048'576 + 16 * input.size());
  ast::Document doc;
  doc.api_version = ast::ApiVersion::default_version();
  std::vector<SectionStyle> section_styles;
  doc.blocks = document_blocks(input, options.extensions, shared, 0, 0, section_styles);
  // Past a bound the document is not read short: the read fails, naming it.
  if (shared.expansion_passed) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "reStructuredText footnote and substitution expansion passed 16 bytes per input byte plus 1 MiB"));
  }
  if (shared.cells_passed) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "reStructuredText table cells made by padding and spans passed 1,048,576 plus 16 per input byte"));
  }
  if (shared.files.passed()) {
    return velto_core::fail(velto_core::Error::limit_exceeded(shared.files.passed_message()));
  }
  return doc;
}

ast::Blocks document_blocks(std::string_view text, velto_core::Extensions extensions, Shared& shared,
                            std::size_t include_depth, std::size_t nesting,
                            std::vector<SectionStyle>& section_styles) {
  // `prepared` owns the characters and `lines` only views them, so it has to stay alive and
  // unchanged until the blocks are built.
  const std::vector<std::string> prepared = preprocess(text);
  const Lines lines(prepared.begin(), prepared.end());
  // Definitions are gathered from all lines before any block is parsed, so a reference may stand
  // above its target.
  const definitions::Definitions defs = definitions::collect_definitions(lines);
  Parser parser(defs, extensions, shared);
  parser.include_depth = include_depth;
  parser.nesting = nesting;
  // The section styles are lent to the parser and taken back after parsing, so the caller sees the
  // styles this text added.
  parser.section_styles = std::move(section_styles);
  ast::Blocks blocks = parser.blocks(lines);
  section_styles = std::move(parser.section_styles);
  // Citations join the blocks before the deferred links are resolved, so that links inside them
  // are resolved too.
  if (auto citations = parser.citation_block()) blocks.push_back(std::move(*citations));
  parser.resolve_deferred(blocks);
  return blocks;
}

// The result has at least one line, and a final line break leaves an empty last one: "a\n" gives
// "a" and "".
std::vector<std::string> preprocess(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  auto finish = [&] {
    std::string expanded =
        line.find('\t') == std::string::npos ? std::move(line) : tabs::expand_tabs(line, 8);
    // Trailing white space is cut after tabs are expanded, so a line of nothing but tabs ends up
    // empty.
    expanded.resize(trim_end_size(expanded));
    lines.push_back(std::move(expanded));
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // A carriage return and line feed pair is one break; without the skip, each would add an
      // empty line.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      finish();
    } else if (c == '\n') {
      finish();
    } else if (c == '\f' || c == '\v') {
      // Page and line feeds inside a line are white space, as a space.
      line += ' ';
    } else {
      line += c;
    }
  }
  finish();
  return lines;
}

// Returns a length in bytes, stepping back by whole code points so that a multi-byte space is
// never cut in half.
std::size_t trim_end_size(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    auto d = unicode::decode_before(text, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return end;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = unicode::decode(text, i);
    if (!unicode::is_white_space(d.code_point)) break;
    i += d.length;
  }
  return text.substr(i);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  return text.substr(0, trim_end_size(text));
}

// Removes at most `n` spaces; a line indented less loses just the spaces it has.
std::string_view dedent(std::string_view line, std::size_t n) {
  std::size_t i = 0;
  while (i < n && i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

std::size_t indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  return i;
}

bool is_blank(std::string_view line) { return trim_start(line).empty(); }

// Counts code points, not bytes: dropping one from "éa" removes two bytes. Asking for more than
// the line holds gives an empty view.
std::string_view drop_chars(std::string_view line, std::size_t n) {
  std::size_t i = 0;
  for (; n > 0 && i < line.size(); --n) i += unicode::decode(line, i).length;
  return line.substr(i);
}

std::size_t char_count(std::string_view text) { return unicode::char_count(text); }

std::string defer_reference(std::string_view name) {
  std::string out(kPlaceholder);
  out += ast::normalize_name(name);
  return out;
}

// "`Some Name`_" gives "Some Name", while "name__" and text without a final underscore give
// nothing.
std::optional<std::string> indirect_referent(std::string_view text) {
  if (!text.ends_with("_") || text.ends_with("__")) return std::nullopt;
  text.remove_suffix(1);
  text = trim(text);
  while (text.starts_with("`")) text.remove_prefix(1);
  while (text.ends_with("`")) text.remove_suffix(1);
  return std::string(trim(text));
}

std::string escape_uri(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    // The range test comes before the narrowing cast; otherwise U+0122 would shrink to 0x22 and
    // match the quote mark. A "%" is left alone, so existing escapes are not escaped twice.
    const bool escape = unicode::is_white_space(d.code_point) ||
                        (d.code_point < 0x80 && std::string_view("\"<>[]^`{|}").find(static_cast<char>(d.code_point)) !=
                                                    std::string_view::npos);
    for (std::size_t k = i; k < i + d.length; ++k) {
      if (escape) {
        // The unsigned cast keeps the table index in 0 to 15: byte 0xC2 becomes "%C2".
        const auto byte = static_cast<unsigned char>(text[k]);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      } else {
        out += text[k];
      }
    }
    i += d.length;
  }
  return out;
}

// Each call uses up one position, even when no target is found, so calls have to come in the order
// of the references.
std::string Parser::next_anonymous() {
  // Without a target of its own, or through an indirect one, the link is
  // resolved by name once the document is read: no name leads nowhere.
  std::size_t at = anonymous_next++;
  if (at >= definitions.anonymous_targets.size()) return std::string(kPlaceholder);
  const std::string& destination = definitions.anonymous_targets[at];
  if (destination.empty()) return std::string(kPlaceholder);
  if (auto referent = indirect_referent(destination)) return defer_reference(*referent);
  return destination;
}

}  // namespace velto_readers::rst
