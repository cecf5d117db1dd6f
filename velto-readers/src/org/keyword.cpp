/*
 * Recognises one "#+KEY: value" line and routes it by its upper-cased key. keyword_line only
 * splits the line into views, so the line's text must outlive the Keyword. handle_keyword then
 * writes to what the caller owns: the metadata, the caption and name held for a later element, or
 * the block list. An ignored key writes nothing.
 */
#include "velto-readers/src/org/keyword.hpp"

#include <utility>

#include "velto-readers/src/org/inline.hpp"
#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::keyword {

namespace ast = velto_ast::ast;

namespace {

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Keys whose lines leave no trace, matched whole.
bool is_ignored(std::string_view key) {
  static constexpr std::string_view kIgnored[] = {
      "TODO",     "SEQ_TODO", "TYP_TODO", "TAGS",      "PLOT",      "MACRO",      "HEADER",
      "OPTIONS",  "COLUMNS",  "DRAWERS",  "ARCHIVE",   "RESULTS",   "SETUPFILE",  "CONSTANTS",
      "PRIORITIES"};
  // A prefix test, so ATTR_HTML and ATTR_LATEX are both dropped; the table needs the whole key, so
  // HEADER is ignored but HEADERS becomes a raw block.
  if (key.starts_with("ATTR_")) return true;
  for (std::string_view k : kIgnored)
    if (key == k) return true;
  return false;
}

void add_header_include(ast::Meta& meta, std::string_view format, std::string_view value) {
  ast::Inlines raw;
  raw.push_back(ast::RawInline{ast::Format{std::string(format)}, std::string(value)});
  ast::MetaValue item = ast::MetaInlines{std::move(raw)};
  auto found = meta.find("header-includes");
  if (found != meta.end()) {
    // Later includes are appended in place, so LaTeX and HTML entries share one list in source
    // order. A value of another kind is replaced by a new list.
    if (auto* list = std::get_if<ast::MetaList>(&found->second)) {
      list->items.push_back(std::move(item));
      return;
    }
  }
  ast::MetaList list;
  list.items.push_back(std::move(item));
  meta.insert_or_assign("header-includes", ast::MetaValue(std::move(list)));
}

}  // namespace

std::optional<Keyword> keyword_line(std::string_view line) {
  std::string_view t = lines::trim_start(line);
  if (!t.starts_with("#+")) return std::nullopt;
  // The first colon ends the key: "#+TITLE: a: b" gives TITLE and "a: b". A colon at 2 would mean
  // an empty key.
  std::size_t colon = t.find(':', 2);
  if (colon == std::string_view::npos || colon == 2) return std::nullopt;
  std::string_view key = t.substr(2, colon - 2);
  for (char c : key)
    if (!is_key_char(c)) return std::nullopt;
  // Block delimiters are refused in any case, even with a colon after them.
  if (lines::istarts_with(key, "begin_") || lines::istarts_with(key, "end_")) return std::nullopt;
  return Keyword{key, lines::trim_start(t.substr(colon + 1))};
}

void handle_keyword(const Keyword& keyword, std::string_view line, const InlineContext& ctx,
                    ast::Meta& meta, Affiliated& affiliated, ast::Blocks& out) {
  static constexpr std::string_view kInlineMeta[] = {"TITLE",    "DATE",     "AUTHOR",
                                                     "SUBTITLE", "KEYWORDS", "DESCRIPTION"};
  const std::string key = upper(keyword.key);
  for (std::string_view k : kInlineMeta) {
    if (key != k) continue;
    std::string lower(k);
    // The table holds only A to Z, so the shift needs no range check.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    // A repeated key overwrites the earlier value, so the last TITLE line wins.
    meta.insert_or_assign(std::move(lower),
                          ast::MetaValue(ast::MetaInlines{inline_::parse_inlines(keyword.value, ctx)}));
    return;
  }
  if (key == "LANGUAGE") {
    meta.insert_or_assign("lang", ast::MetaValue(ast::MetaString{std::string(keyword.value)}));
  } else if (key == "NAME" || key == "LABEL") {
    affiliated.name = std::string(keyword.value);
  } else if (key == "CAPTION") {
    affiliated.caption = inline_::parse_inlines(keyword.value, ctx);
  } else if (key.starts_with("LATEX_HEADER")) {
    add_header_include(meta, "latex", keyword.value);
  } else if (key.starts_with("HTML_HEAD")) {
    add_header_include(meta, "html", keyword.value);
  } else if (is_ignored(key)) {
    // Settings for Org itself.
  } else {
    // The whole line is kept, not the parsed key, so its indentation and the key's case survive.
    out.push_back(ast::RawBlock{ast::Format{"org"}, std::string(lines::trim_end(line))});
  }
}

}  // namespace velto_readers::org::keyword
