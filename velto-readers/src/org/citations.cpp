/*
 * Splits the items text of a citation at semicolons and builds one Citation for each piece that
 * holds an "@". Pieces without one are common text: before the first citation it is put in front
 * of that citation's prefix, after it at the end of the last one's suffix. Prefixes and suffixes
 * go back through the inline parser with the caller's context, so they may hold markup themselves.
 */
#include "velto-readers/src/org/citations.hpp"

#include <string>
#include <utility>

#include "velto-readers/src/org/inline.hpp"
#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::citations {

namespace ast = velto_ast::ast;

namespace {

ast::CitationMode mode_of(std::optional<std::string_view> style) {
  if (!style || style->empty()) return ast::CitationMode::NormalCitation;
  std::string_view s = *style;
  if (s == "t" || s == "text" || s == "author") return ast::CitationMode::AuthorInText;
  // The suppressing styles match by their beginning, so "noauthor/bare" counts as well.
  if (s.starts_with("na") ||
      (s.size() >= 8 && (s.starts_with("noauthor") || s.starts_with("suppress"))))
    return ast::CitationMode::SuppressAuthor;
  return ast::CitationMode::NormalCitation;
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_';
}

}  // namespace

std::optional<std::vector<ast::Citation>> parse_citation_items(
    std::string_view items, std::optional<std::string_view> style, const InlineContext& ctx) {
  std::vector<ast::Citation> out;
  std::optional<std::string> common_prefix, common_suffix;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = items.find(';', start);
    std::string_view piece =
        items.substr(start, semi == std::string_view::npos ? semi : semi - start);
    std::size_t at = piece.find('@');
    if (at == std::string_view::npos) {
      (out.empty() ? common_prefix : common_suffix) = std::string(piece);
    } else {
      std::size_t key_end = at + 1;
      while (key_end < piece.size() && is_key_char(piece[key_end])) ++key_end;
      std::string prefix(piece.substr(0, at));
      // Common text joins the next prefix before parsing, with its semicolon put back: "see; @a"
      // gives the prefix "see;".
      if (common_prefix) {
        prefix = *common_prefix + ";" + prefix;
        common_prefix.reset();
      }
      ast::Citation c;
      c.citationId = std::string(piece.substr(at + 1, key_end - at - 1));
      c.citationPrefix = inline_::parse_inlines(lines::trim(prefix), ctx);
      // Only the end is trimmed, so the blank between key and suffix survives.
      c.citationSuffix = inline_::parse_inlines(lines::trim_end(piece.substr(key_end)), ctx);
      c.citationMode = ast::CitationMode::NormalCitation;
      out.push_back(std::move(c));
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  if (out.empty()) return std::nullopt;
  if (common_suffix) {
    ast::Inlines& suffix = out.back().citationSuffix;
    if (!suffix.empty()) suffix.push_back(ast::Str{";"});
    for (ast::Inline& x : inline_::parse_inlines(lines::trim(*common_suffix), ctx))
      suffix.push_back(std::move(x));
  }
  // The style marks the first citation alone; the others stay NormalCitation.
  out.front().citationMode = mode_of(style);
  return out;
}

}  // namespace velto_readers::org::citations
