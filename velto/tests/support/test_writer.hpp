// A small text writer for the standalone tests, with every answer of the
// writer interface settable.  Blocks render one per line: headers as "#"
// marks, bullet items as "- ", paragraphs followed by an empty line.
// Inlines: spans as <class:...>, links as [text](url), emphasis as *...*.
// A Str "FAIL" fails the rendering; a Str "@slot" shows the slot it was
// rendered at.
#pragma once

#include <optional>
#include <string>

#include "velto-core/src/interfaces.hpp"

namespace velto_test {

namespace ast = velto_ast::ast;

// Set the fields before the call under test: the const methods only read them, so one writer can
// serve several renderings. Rendering walks the tree through blocks() and inlines(), which append
// to one shared string and stop at the first failure.
struct TestWriter final : velto_core::Writer {
  std::optional<std::string> tmpl;
  // When set, this is returned as the complete standalone document, whatever the document and
  // options hold.
  std::optional<std::string> own_document;
  std::optional<std::string> title;
  velto_core::MetaVarStyle style = velto_core::MetaVarStyle::None;
  bool as_inlines = false;
  bool newline = false;
  bool builds_toc = false;
  // The only flag that starts out true.
  bool anchors = true;
  bool numbers_in_template = false;
  bool numbers_in_document = false;

  velto_core::Result<std::string> render_document(const ast::Document& doc,
                                                  const velto_core::WriterOptions& o) const override {
    std::string out;
    // Top-level blocks start with an empty indent. On failure the text gathered so far is dropped
    // and only the error is returned.
    if (auto r = blocks(doc.blocks, o, "", out); !r) return velto_core::fail(std::move(r.error()));
    return out;
  }
  std::optional<std::string_view> default_template() const override {
    if (!tmpl) return std::nullopt;
    // The view points into tmpl, so it holds only while the writer lives and tmpl is not changed.
    return *tmpl;
  }
  velto_core::Result<std::optional<std::string>> standalone_document(
      const ast::Document&, const velto_core::WriterOptions&) const override {
    return own_document;
  }
  velto_core::MetaVarStyle meta_var_style() const override { return style; }
  bool meta_blocks_as_inlines() const override { return as_inlines; }
  velto_core::Result<std::optional<std::string>> title_block(
      const ast::Document&, const velto_core::WriterOptions&) const override {
    return title;
  }
  bool body_ends_with_newline() const override { return newline; }
  bool template_builds_toc() const override { return builds_toc; }
  bool toc_link_anchors() const override { return anchors; }
  bool template_numbers_sections() const override { return numbers_in_template; }
  bool number_sections_in_document() const override { return numbers_in_document; }

 private:
  // Calls itself for the content of emphasis, spans and links. Inline kinds without a branch below
  // add nothing to the output and are no error.
  static velto_core::Result<void> inlines(const ast::Inlines& in, const velto_core::WriterOptions& o,
                                          std::string& out) {
    for (const auto& i : in) {
      // Starts as success. The visitor returns nothing, so a failure inside it has to travel out
      // through this variable.
      velto_core::Result<void> r;
      std::visit(
          [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ast::Str>) {
              if (n.text == "FAIL") r = velto_core::fail(velto_core::Error::container("boom"));
              else if (n.text == "@slot" && o.body_slot)
                out += "@" + std::to_string(o.body_slot->column) + "/" +
                       std::to_string(o.body_slot->indent);
              else out += n.text;
            } else if constexpr (std::is_same_v<T, ast::Space>) {
              out += ' ';
            } else if constexpr (std::is_same_v<T, ast::Emph>) {
              out += '*';
              r = inlines(n.content, o, out);
              out += '*';
            } else if constexpr (std::is_same_v<T, ast::Span>) {
              // Only the first class is shown; a span without classes gives "<:...>".
              out += "<" + (n.attr->classes.empty() ? std::string() : n.attr->classes[0]) + ":";
              r = inlines(n.content, o, out);
              out += ">";
            } else if constexpr (std::is_same_v<T, ast::Link>) {
              out += "[";
              r = inlines(n.content, o, out);
              out += "](" + n.target()->url + ")";
            }
          },
          i.variant());
      // Checked after the visit, so a closing mark may still be appended after a failure;
      // render_document() discards that text.
      if (!r) return r;
    }
    return {};
  }

  // The indent is a prefix for each paragraph or header, not just the first of an item: an item
  // with paragraphs a and b gives "- a", an empty line, then "- b". Lists nest by lengthening it,
  // so an inner item starts with "- - ".
  static velto_core::Result<void> blocks(const ast::Blocks& in, const velto_core::WriterOptions& o,
                                         const std::string& indent, std::string& out) {
    for (const auto& b : in) {
      velto_core::Result<void> r;
      std::visit(
          [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
              out += indent;
              r = inlines(n.content, o, out);
              out += std::is_same_v<T, ast::Para> ? "\n\n" : "\n";
            } else if constexpr (std::is_same_v<T, ast::Header>) {
              // A level 2 header with the text A gives "## A" and a single line feed.
              out += indent + std::string(static_cast<std::size_t>(n.level), '#') + " ";
              r = inlines(n.content, o, out);
              out += "\n";
            } else if constexpr (std::is_same_v<T, ast::BulletList>) {
              for (const auto& item : n.items) {
                // This return leaves only the visitor; the error is passed on by the check after
                // the visit.
                if (r = blocks(item, o, indent + "- ", out); !r) return;
              }
            } else if constexpr (std::is_same_v<T, ast::Div>) {
              // A div leaves no mark of its own, and its content keeps the surrounding indent.
              r = blocks(n.content, o, indent, out);
            }
          },
          b.variant());
      if (!r) return r;
    }
    return {};
  }
};

// The text becomes a single Str, spaces included. The special texts "FAIL" and "@slot" are matched
// against a whole Str, so they work when passed here alone.
inline ast::Inlines words(std::string text) {
  ast::Inlines out;
  out.push_back(ast::Str{std::move(text)});
  return out;
}

// Given "a" and "b", the writer above renders "a\n\nb\n\n". The pointers must not be null, as a
// std::string is built from each.
inline ast::Blocks paras(std::initializer_list<const char*> texts) {
  ast::Blocks out;
  for (const char* t : texts) out.push_back(ast::Para{words(t)});
  return out;
}

}  // namespace velto_test
