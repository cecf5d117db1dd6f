/*
 * Sorts HTML element names into block, raw block and inline classes by looking them up in fixed
 * tables. The converter asks for a block class first, then, in raw mode, whether the tag is kept
 * as raw HTML, and falls back on the inline class last. Matching is exact and case-sensitive, so
 * names must arrive in lower case.
 */
#include "velto-readers/src/html/classify.hpp"

#include <algorithm>
#include <unordered_set>
#include <iterator>

namespace velto_readers::html::classify {

namespace {

struct NamedBlock {
  std::string_view name;
  BlockClass cls;
};

// Names here take precedence over the raw block table, since the converter asks for a block class
// first; a name added to both would never reach the raw path.
constexpr NamedBlock kBlocks[] = {
    {"p", {BlockKind::Paragraph}},
    {"h1", {BlockKind::Heading, 1}},
    {"h2", {BlockKind::Heading, 2}},
    {"h3", {BlockKind::Heading, 3}},
    {"h4", {BlockKind::Heading, 4}},
    {"h5", {BlockKind::Heading, 5}},
    {"h6", {BlockKind::Heading, 6}},
    {"ul", {BlockKind::BulletList}},
    {"menu", {BlockKind::BulletList}},
    {"ol", {BlockKind::OrderedList}},
    {"blockquote", {BlockKind::BlockQuote}},
    {"pre", {BlockKind::Preformatted}},
    {"xmp", {BlockKind::Preformatted}},
    {"listing", {BlockKind::Preformatted}},
    {"plaintext", {BlockKind::Preformatted}},
    {"hr", {BlockKind::Rule}},
    {"div", {BlockKind::Division}},
    {"section", {BlockKind::Division, 0, true}},
    {"header", {BlockKind::Division, 0, true}},
    {"aside", {BlockKind::Division, 0, true}},
    {"dl", {BlockKind::DefinitionList}},
    {"table", {BlockKind::Table}},
    {"figure", {BlockKind::Figure}},
};

// These are consulted by the converter only in raw mode. Otherwise such elements are looked
// through, and their content is converted in place.
constexpr std::string_view kRawBlocks[] = {
    "dir",      "map",      "nav",     "svg",     "form",    "audio",    "video",
    "button",   "canvas",   "center",  "footer",  "hgroup",  "iframe",   "object",
    "output",   "article",  "address", "caption", "details", "summary",  "colgroup",
    "fieldset", "noscript", "progress", "figcaption",
};

struct NamedInline {
  std::string_view name;
  InlineClass cls;
};

// The second member is filled only for `var` and `samp`, which would otherwise look the same as
// plain `code` once converted.
constexpr NamedInline kInlines[] = {
    {"i", {InlineKind::Emphasis, {}}},       {"em", {InlineKind::Emphasis, {}}},
    {"b", {InlineKind::Strong, {}}},         {"strong", {InlineKind::Strong, {}}},
    {"s", {InlineKind::Strikeout, {}}},      {"del", {InlineKind::Strikeout, {}}},
    {"strike", {InlineKind::Strikeout, {}}}, {"u", {InlineKind::Underline, {}}},
    {"ins", {InlineKind::Underline, {}}},    {"sup", {InlineKind::Superscript, {}}},
    {"sub", {InlineKind::Subscript, {}}},    {"q", {InlineKind::Quotation, {}}},
    {"br", {InlineKind::LineBreak, {}}},     {"span", {InlineKind::Span, {}}},
    {"bdo", {InlineKind::DirectionOverride, {}}},
    {"kbd", {InlineKind::Phrase, {}}},       {"dfn", {InlineKind::Phrase, {}}},
    {"mark", {InlineKind::Phrase, {}}},      {"abbr", {InlineKind::Phrase, {}}},
    {"small", {InlineKind::Phrase, {}}},     {"code", {InlineKind::Code, {}}},
    {"tt", {InlineKind::Code, {}}},          {"var", {InlineKind::Code, "variable"}},
    {"samp", {InlineKind::Code, "sample"}},  {"a", {InlineKind::Anchor, {}}},
    {"img", {InlineKind::Image, {}}},        {"style", {InlineKind::Style, {}}},
    {"script", {InlineKind::Script, {}}},    {"input", {InlineKind::Input, {}}},
};

}  // namespace

std::optional<BlockClass> block_kind(std::string_view name) {
  for (const NamedBlock& b : kBlocks)
    if (same_name(b.name, name)) return b.cls;
  return std::nullopt;
}

bool is_raw_block_tag(std::string_view name) {
  return std::any_of(std::begin(kRawBlocks), std::end(kRawBlocks),
                     [&](std::string_view n) { return same_name(n, name); });
}

bool is_block_level(std::string_view name) {
  // Names from the block table, such as `div` or `p`, are absent and give false here: the
  // converter has already dealt with them when it asks.
  static constexpr std::string_view kNames[] = {
      "address", "article", "caption", "center", "dd", "details", "dialog", "dir", "dt", "fieldset",
      "figcaption", "footer", "form", "hgroup", "legend", "li", "main", "nav", "noscript", "search",
      "summary", "template", "tr", "td", "th", "tbody", "thead", "tfoot", "option", "optgroup",
      "select", "body", "html", "frameset", "frame", "iframe", "noframes", "noembed", "marquee",
      "object"};
  // Built once, on the first call. The views in it point at string literals, so they stay valid
  // for the whole run.
  static const std::unordered_set<std::string_view> kSet(std::begin(kNames), std::end(kNames));
  return kSet.contains(name);
}

// A name found nowhere gives Unlisted rather than an error; the converter then usually keeps the
// element's content and drops its tag.
InlineClass inline_kind(std::string_view name) {
  for (const NamedInline& i : kInlines)
    if (same_name(i.name, name)) return i.cls;
  return {InlineKind::Unlisted, {}};
}

}  // namespace velto_readers::html::classify
