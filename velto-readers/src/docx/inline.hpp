// The inline builder: runs pushed with their formatting become inlines, with
// white space collapsed and shared formatting regrouped into containers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::docx {

struct RunFmt {
  std::vector<std::string> styles;  // custom character styles, in the order added
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool superscript = false;
  bool subscript = false;
  bool small_caps = false;
  bool highlight = false;

  bool operator==(const RunFmt&) const = default;
};

}  // namespace velto_readers::docx

namespace velto_readers::docx::inline_ {

namespace ast = velto_ast::ast;

struct Leaf {
  RunFmt fmt;
  ast::Inline node;
};

struct Wrapper {
  enum class Kind : std::uint8_t {
    Custom, Emph, Strong, Mark, SmallCaps, Strikeout, Superscript, Subscript, Underline
  };
  Kind kind;
  std::string name;  // the style name of a custom wrapper

  bool operator==(const Wrapper&) const = default;
};

// One open complex field.  Without a result start its instruction is still
// being read, and content pushed meanwhile is dropped.
struct FieldFrame {
  std::optional<std::size_t> result_start;
  std::string instruction;
};

std::vector<Wrapper> wrappers(const RunFmt& fmt);
ast::Inlines build_nested(std::vector<Leaf> leaves);

class InlineBuilder {
 public:
  void push_text(const RunFmt& fmt, std::string_view text);
  void push_space(const RunFmt& fmt);
  void push_break(const RunFmt& fmt);
  void push_node(RunFmt fmt, ast::Inline node);
  ast::Inlines finish() &&;

  void field_begin();
  void field_separate();
  void field_end();
  // Instruction text goes to the innermost open field, if any.
  void append_instruction(std::string_view text);

 private:
  void flush_text();
  void resolve_space();
  bool instruction_open() const { return !fields_.empty() && !fields_.back().result_start; }

  std::vector<Leaf> leaves_;
  std::string text_;
  RunFmt text_fmt_;
  std::vector<FieldFrame> fields_;
  std::optional<RunFmt> pending_space_;
  bool has_content_ = false;
};

// The literal text of a code paragraph: text, tabs and line breaks.
void push_code_runs(const xml::Element& element, std::string& out);
std::string code_paragraph_text(const xml::Element& p);

}  // namespace velto_readers::docx::inline_
