/*
 * Turns identifiers, classes and task items of the document tree into short AsciiDoc fragments.
 * The functions share no mutable state and can be called in any order. Spans and "#" links both
 * take their names from the same anchor conversion, so a change there moves both sides together.
 */
#include "velto-writers/src/asciidoc/helpers.hpp"

#include <algorithm>
#include <array>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/fill.hpp"

namespace velto_writers::asciidoc::helpers {

namespace ast = velto_ast::ast;

std::string anchor_id(std::string_view id) {
  namespace unicode = velto_ast::unicode;
  // "1 a" becomes "_1_a"; a leading blank gives two underscores, one as prefix and one as
  // replacement. Distinct identifiers can collide: "a b" and "a_b" both give "a_b".
  std::string out;
  for (std::size_t pos = 0; pos < id.size();) {
    const unicode::Decoded d = unicode::decode(id, pos);
    const char32_t c = d.code_point;
    const bool word = unicode::is_letter(c) || unicode::is_mark(c) ||
                      unicode::general_category(c) == unicode::GeneralCategory::Nd ||
                      unicode::general_category(c) == unicode::GeneralCategory::Pc;
    if (pos == 0 && !(unicode::is_letter(c) || c == '_' || c == ':')) out += '_';
    if (word || c == ':' || c == '.' || c == '-') {
      out.append(id.substr(pos, d.length));
    } else {
      out += '_';
    }
    // Advances at least one byte, so a zero decoded length cannot stall the loop.
    pos += std::max<std::size_t>(d.length, 1);
  }
  return out;
}

namespace {

struct Admonition {
  std::string_view cls;
  std::string_view label;
};
constexpr std::array<Admonition, 5> kAdmonitions = {{
    {"tip", "TIP"},
    {"note", "NOTE"},
    {"caution", "CAUTION"},
    {"warning", "WARNING"},
    {"important", "IMPORTANT"},
}};

}  // namespace

std::optional<std::string_view> admonition(const ast::Attr& attr) {
  // Class order decides, not table order: "note tip" gives NOTE. Matching is case-sensitive.
  for (const auto& cls : attr.classes) {
    for (const auto& a : kAdmonitions) {
      if (cls == a.cls) return a.label;
    }
  }
  return std::nullopt;
}

std::optional<Checkbox> task_checkbox(const ast::Block& block) {
  const ast::Inlines* content = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&block)) content = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&block)) content = &p->content;
  // Guards the two index reads below. The result borrows the block's inlines, so the block must
  // outlive it.
  if (content == nullptr || content->size() < 2) return std::nullopt;
  const auto* s = std::get_if<ast::Str>(&(*content)[0]);
  if (s == nullptr || !std::holds_alternative<ast::Space>((*content)[1])) return std::nullopt;
  if (s->text == "\u2610") return Checkbox{"[ ]", content, 2};
  if (s->text == "\u2612") return Checkbox{"[x]", content, 2};
  return std::nullopt;
}

std::string code_attributes(const ast::Attr& attr) {
  if (attr.classes.empty()) return {};
  std::string line = "[source";
  // Held back because "%linesnum" must precede the other classes wherever "numberLines" stands:
  // "python numberLines" gives "[source%linesnum,python]".
  std::string rest;
  bool numbered = false;
  for (const auto& cls : attr.classes) {
    if (cls == "numberLines") {
      numbered = true;
    } else {
      rest += ',';
      rest += cls;
    }
  }
  if (numbered) line += "%linesnum";
  line += rest;
  line += ']';
  return line;
}

std::string indent(std::string_view text) { return common::fill::indent_block(text, "  ", "  "); }

}  // namespace velto_writers::asciidoc::helpers
