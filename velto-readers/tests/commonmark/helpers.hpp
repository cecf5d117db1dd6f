// Small constructors for expected Markdown reader output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/mod.hpp"

namespace cm_test {

namespace ast = velto_ast::ast;
using velto_core::Extension;
using velto_core::Extensions;

// Text split as the reader splits literal text: spaces to Space, "\n" to
// SoftBreak, "\r" (standing for a hard break) to LineBreak.
inline ast::Inlines ins(std::string_view s) {
  ast::Inlines out;
  std::string word;
  // Writes out the word collected so far. It does nothing when there is none, so separators next
  // to each other never produce an empty Str.
  auto flush = [&] {
    if (!word.empty()) out.emplace_back(ast::Str{word});
    word.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ') {
      flush();
      // A run of spaces gives one Space: "a  b" is a, Space, b. Only a Space directly before is
      // merged, so a space after a line feed still gets its own node.
      if (out.empty() || !std::holds_alternative<ast::Space>(out.back())) out.emplace_back(ast::Space{});
    } else if (c == '\n') {
      flush();
      out.emplace_back(ast::SoftBreak{});
    } else if (c == '\r') {
      flush();
      out.emplace_back(ast::LineBreak{});
    } else {
      word.push_back(c);
    }
  }
  // The last word has no separator behind it, so it has to be written here.
  flush();
  return out;
}

// Takes the list by value and moves out of that copy, so expect_cases can pass the expected blocks
// of a const case and leave them intact. Content and order stay the same.
inline ast::Blocks blocks(ast::Blocks v) {
  ast::Blocks out;
  for (auto& b : v) out.push_back(std::move(b));
  return out;
}

inline ast::Block para(std::string_view s) { return ast::Para{ins(s)}; }
inline ast::Block plain(std::string_view s) { return ast::Plain{ins(s)}; }
inline ast::Block h(std::int64_t level, std::string_view s, ast::Attr attr = {}) {
  return ast::Header{level, std::move(attr), ins(s)};
}
inline ast::Block code(std::string text, ast::Attr attr = {}) {
  return ast::CodeBlock{std::move(attr), std::move(text)};
}
inline ast::Block hr() { return ast::HorizontalRule{}; }
inline ast::Block quote(ast::Blocks v) { return ast::BlockQuote{blocks(std::move(v))}; }
inline ast::Block div(ast::Attr attr, ast::Blocks v) {
  return ast::Div{std::move(attr), blocks(std::move(v))};
}
inline std::vector<ast::Blocks> items(std::vector<ast::Blocks> v) {
  std::vector<ast::Blocks> out;
  for (auto& i : v) out.push_back(blocks(std::move(i)));
  return out;
}
inline ast::Block bullets(std::vector<ast::Blocks> v) {
  return ast::BulletList{items(std::move(v))};
}
inline ast::Block ordered(std::int64_t start, ast::ListNumberStyle style,
                          ast::ListNumberDelim delim, std::vector<ast::Blocks> v) {
  return ast::OrderedList{ast::ListAttributes{start, style, delim}, items(std::move(v))};
}
inline ast::Block decimal(std::int64_t start, std::vector<ast::Blocks> v) {
  return ordered(start, ast::ListNumberStyle::Decimal, ast::ListNumberDelim::Period, std::move(v));
}
// Each string becomes one line of the block and is split by ins on its own.
inline ast::Block line_block(std::vector<std::string_view> lines) {
  ast::LineBlock lb;
  for (auto l : lines) lb.lines.push_back(ins(l));
  return lb;
}
// Each pair is a term and its definitions, and each definition is in turn a list of blocks.
inline ast::Block deflist(
    std::vector<std::pair<std::string_view, std::vector<ast::Blocks>>> v) {
  ast::DefinitionList dl;
  for (auto& [term, defs] : v) dl.items.push_back(ast::DefinitionItem{ins(term), items(std::move(defs))});
  return dl;
}
inline ast::Attr cls(std::string c) { return ast::make_attr({}, {std::move(c)}); }

// Reads with a fresh reader and returns the blocks alone. A failed read gives an empty list, just
// like an empty text, so a test that must tell the two apart has to call the reader itself.
inline ast::Blocks read(std::string_view text, Extensions ext = {}, bool greedy = false) {
  velto_core::ReaderOptions options;
  options.extensions = ext;
  options.greedy_paragraphs = greedy;
  auto doc = velto_readers::commonmark::CommonmarkReader{}.read(text, options);
  return doc ? std::move(doc->blocks) : ast::Blocks{};
}

// A compact rendering for failure messages.
inline std::string show(const ast::Inlines& v) {
  std::string out;
  // "a b" followed by a line feed shows as 'a'_'b'~. Inlines other than these four kinds, such as
  // emphasis, all show as "?", so different lists can look alike in a message; the tests compare
  // the nodes, not this text.
  for (const auto& i : v) {
    if (auto* s = std::get_if<ast::Str>(&i)) out += "'" + s->text + "'";
    else if (std::holds_alternative<ast::Space>(i)) out += "_";
    else if (std::holds_alternative<ast::SoftBreak>(i)) out += "~";
    else if (std::holds_alternative<ast::LineBreak>(i)) out += "|";
    else out += "?";
  }
  return out;
}
// Declared ahead because show_items and this function call each other for blocks nested in lists.
inline std::string show(const ast::Blocks& v);
inline std::string show_items(const std::vector<ast::Blocks>& items) {
  std::string out;
  for (const auto& i : items) out += "[" + show(i) + "]";
  return out;
}
// The "{#" is written even without an identifier, so empty attributes show as {#}.
inline std::string show_attr(const ast::Attr& a) {
  std::string out = "{#" + a.identifier;
  for (const auto& c : a.classes) out += " ." + c;
  for (const auto& [k, v] : a.attributes) out += " " + k + "=" + v;
  return out + "}";
}
inline std::string show(const ast::Blocks& v) {
  std::string out;
  for (const auto& b : v) {
    // The branches must be if constexpr: each one uses fields that only its own block type has,
    // and an ordinary if would have to compile for every type. Block types not named here end in
    // "?". List style and delimiter are printed as the numbers of their enum values.
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Para>) out += "Para(" + show(x.content) + ")";
          else if constexpr (std::is_same_v<T, ast::Plain>) out += "Plain(" + show(x.content) + ")";
          else if constexpr (std::is_same_v<T, ast::Header>)
            out += "H" + std::to_string(x.level) + show_attr(*x.attr) + "(" + show(x.content) + ")";
          else if constexpr (std::is_same_v<T, ast::CodeBlock>)
            out += "Code" + show_attr(*x.attr) + "(" + x.text + ")";
          else if constexpr (std::is_same_v<T, ast::RawBlock>) out += "Raw " + x.format->name + "(" + x.text + ")";
          else if constexpr (std::is_same_v<T, ast::BlockQuote>) out += "Quote(" + show(x.content) + ")";
          else if constexpr (std::is_same_v<T, ast::Div>) out += "Div" + show_attr(*x.attr) + "(" + show(x.content) + ")";
          else if constexpr (std::is_same_v<T, ast::BulletList>) out += "Bullets(" + show_items(x.items) + ")";
          else if constexpr (std::is_same_v<T, ast::OrderedList>)
            out += "Ordered " + std::to_string(x.list_attributes.start) + "/" +
                   std::to_string(int(x.list_attributes.style)) + "/" +
                   std::to_string(int(x.list_attributes.delim)) + "(" + show_items(x.items) + ")";
          else if constexpr (std::is_same_v<T, ast::HorizontalRule>) out += "HR";
          else if constexpr (std::is_same_v<T, ast::LineBlock>) {
            out += "Lines(";
            for (const auto& l : x.lines) out += "<" + show(l) + ">";
            out += ")";
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            out += "Defs(";
            for (const auto& i : x.items) out += "<" + show(i.term) + ":" + show_items(i.definitions) + ">";
            out += ")";
          } else out += "?";
        },
        b.variant());
    out += " ";
  }
  return out;
}

// Rows are filled in by position, so the order of the fields matters. The last two may be left
// out, which means no extensions and CommonMark mode.
struct Case {
  std::string_view name;
  std::string_view input;
  ast::Blocks expected;
  Extensions extensions = {};
  bool greedy = false;
};

}  // namespace cm_test

namespace velto_ast::ast {
// GoogleTest finds this overload through the namespace of Block, which is why it stands in
// velto_ast::ast and cm_test is closed and opened again around it. The block is wrapped in a
// one-element list to reuse show.
inline void PrintTo(const Block& b, std::ostream* os) { *os << cm_test::show(Blocks{b}); }
}  // namespace velto_ast::ast

namespace cm_test {

// Mismatches are recorded without stopping, so one run reports all failing rows, each with its
// name and both renderings.
inline void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ast::Blocks got = read(c.input, c.extensions, c.greedy);
    ast::Blocks want = blocks(c.expected);
    EXPECT_EQ(got, want) << c.name << "\n got:  " << show(got) << "\n want: " << show(want);
  }
}

}  // namespace cm_test
