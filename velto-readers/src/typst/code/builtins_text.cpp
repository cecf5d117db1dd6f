// The built-ins that style text or make inline content, and the dispatch
// over the text, layout and structure families.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "velto-readers/src/typst/code/builtins.hpp"
#include "velto-readers/src/typst/code/builtins_common.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

// Looks from the last argument backwards for an unnamed string, block or inline value, so an
// unnamed int or other value after the body is passed over. The result is a copy, and `args` stays
// untouched: when this returns nothing, the caller can still move the same argument out as inline
// content.
std::optional<ast::Blocks> body_blocks(const std::vector<Arg>& args) {
  const Value* body = nullptr;
  for (std::size_t i = args.size(); i-- > 0;) {
    if (args[i].name) continue;
    const Value& v = args[i].get();
    if (v.is<Value::Str>() || v.is<Value::Blocks>() || v.is<Value::Inlines>()) {
      body = &v;
      break;
    }
  }
  // Text and inline content become at most one paragraph; only block content
  // can be more.
  const auto* given = body ? body->get_if<Value::Blocks>() : nullptr;
  if (!given || given->blocks.empty()) return std::nullopt;
  // Turning away a lone paragraph here saves cloning it. The test after the conversion is still
  // needed, since it judges the blocks that are really returned.
  if (given->blocks.size() == 1 && !builtins::is_block_level(given->blocks)) return std::nullopt;
  ast::Blocks blocks = body->clone().into_blocks();
  if (!builtins::is_block_level(blocks)) return std::nullopt;
  return blocks;
}

// Builds a Div when the body is block content and a Span otherwise. `source` may point into
// `args`; it is moved from only on the Span path, and a null `source` gives an empty Span.
Value wrap_body(const std::vector<Arg>& args, ast::Attr attr, Value* source) {
  if (auto blocks = body_blocks(args)) {
    ast::Blocks out;
    out.push_back(ast::Div{std::move(attr), std::move(*blocks)});
    return Value::Blocks{std::move(out)};
  }
  ast::Inlines inlines = source ? std::move(*source).into_inlines() : ast::Inlines{};
  return builtins::single(ast::Span{std::move(attr), std::move(inlines)});
}

namespace builtins {

// An empty list is not block level, two paragraphs are, and a single block is unless it is a Plain
// or a Para. Callers use this to decide whether content can stay inline.
bool is_block_level(const ast::Blocks& blocks) {
  if (blocks.empty()) return false;
  if (blocks.size() > 1) return true;
  const ast::Block& only = blocks.front();
  return !std::holds_alternative<ast::Plain>(only) && !std::holds_alternative<ast::Para>(only);
}

Value single(ast::Inline inline_) {
  ast::Inlines out;
  out.push_back(std::move(inline_));
  return Value::Inlines{std::move(out)};
}

Value one_block(ast::Block block) {
  ast::Blocks out;
  out.push_back(std::move(block));
  return Value::Blocks{std::move(out)};
}

Value dropped(Parser&, std::vector<Arg>&) { return Value::None{}; }

// Returns the last unnamed string, block or inline value unchanged, so `overline` keeps its
// content but loses the line. The value is moved out, which leaves that slot of `args` spent.
Value kept(Parser&, std::vector<Arg>& args) {
  for (std::size_t i = args.size(); i-- > 0;) {
    Value& v = args[i].get();
    if (!args[i].name && (v.is<Value::Str>() || v.is<Value::Blocks>() || v.is<Value::Inlines>())) return std::move(v);
  }
  return Value::None{};
}

// The first unnamed argument of whatever type, or null when there is none. The pointer refers into
// `args`, so it holds only while the vector is not resized.
Value* first(std::vector<Arg>& args) {
  for (Arg& arg : args) {
    if (!arg.name) return &arg.get();
  }
  return nullptr;
}

// Moves the content out of the argument, so each argument can be taken only once. Null becomes an
// empty list, which lets callers pass the result of `first` without a check.
ast::Inlines take_inlines(Value* v) { return v ? std::move(*v).into_inlines() : ast::Inlines{}; }

ast::Blocks take_blocks(Value* v) { return v ? std::move(*v).into_blocks() : ast::Blocks{}; }

// An empty optional means the name is not in this table and the caller may try another one. A None
// value means the name was found but the budget refused the call, so the search must stop there.
std::optional<Value> run(const Entry* table, std::size_t size, Parser& p, const std::string& name,
                         std::vector<Arg>& args) {
  for (std::size_t i = 0; i < size; ++i) {
    if (table[i].name != name) continue;
    // Each built-in costs its bookkeeping and a step per argument before it
    // builds anything; what it builds is made of the arguments.
    if (!p.charge(kBuiltinSteps + args.size())) return Value(Value::None{});
    return table[i].run(p, args);
  }
  return std::nullopt;
}

}  // namespace builtins

namespace {

using builtins::dropped;
using builtins::first;
using builtins::single;
using builtins::take_inlines;

// The most em quads `h` writes: a wider space says no more in running text.
constexpr std::size_t kMaxQuads = 256;

template <class Style>
Value styled(Parser&, std::vector<Arg>& args) {
  return single(Style{take_inlines(first(args))});
}

// Horizontal spacing as space characters: the fraction of an em by the
// nearest narrower space, then the whole ems as em quads.
std::string spacing(const Value* amount) {
  // One third of an em stands when there is no amount or its type or unit is not handled below. It
  // gives 6 eighteenths, hence a single U+2004.
  double a = 1.0 / 3;
  bool signed_unit = false;
  if (amount && amount->is<Value::Int>()) {
    a = 1.0;
  } else if (const auto* n = amount ? amount->get_if<Value::Number>() : nullptr) {
    if (n->unit.empty() || n->unit == "fr") {
      a = 1.0;
    } else if (n->unit == "em") {
      a = n->value;
      signed_unit = true;
    } else if (n->unit == "pt") {
      // Points are converted at 12 to the em: 18pt is 1.5, which leaves a fraction of 0.5 and
      // writes U+2000 followed by one em quad.
      a = n->value / 12;
      signed_unit = true;
    }
  }
  // Only `em` and `pt` amounts can be negative here, as the other cases were set to fixed positive
  // values. A zero-width space stands in for the negative width.
  if (signed_unit && a < 0) return "\u200B";
  double whole = std::floor(a);
  double f = a - whole;
  std::string text;
  // Takes off half an em so that at most 9 eighteenths remain for the chain below. For 0.75em this
  // writes U+2000, leaves 0.25, or 4.5 eighteenths, and adds U+2005. Exactly 0.5 skips this step
  // and gets its single U+2000 from the last branch.
  if (f > 0.5) {
    text += "\u2000";
    f -= 0.5;
  }
  double eighteenths = f * 18;
  // A fraction of zero lands here too, so 2em is written as a hair space and then two em quads.
  if (eighteenths <= 2) {
    text += "\u200A";
  } else if (eighteenths <= 3) {
    text += "\u2006";
  } else if (eighteenths <= 4) {
    text += "\u00A0";
  } else if (eighteenths <= 5) {
    text += "\u2005";
  } else if (eighteenths <= 7) {
    text += "\u2004";
  } else {
    text += "\u2000";
  }
  // NaN compares false both times and writes no quad.
  std::size_t quads = whole >= static_cast<double>(kMaxQuads) ? kMaxQuads
                      : whole >= 1                            ? static_cast<std::size_t>(whole)
                                                              : 0;
  for (std::size_t i = 0; i < quads; ++i) text += "\u2001";
  return text;
}

// The charge is the same for every width, 3 * 258 = 774 steps, and is made before the string is
// built.
Value h_call(Parser& p, std::vector<Arg>& args) {
  // At most two spaces and the quads, three bytes each.
  if (!p.charge(3 * (kMaxQuads + 2))) return Value::None{};
  return single(ast::Str{spacing(first_positional(args))});
}

// Block content is returned as it is, without a wrapper; `text_call` handles the rest.
Value text_builtin(Parser&, std::vector<Arg>& args) {
  if (auto blocks = body_blocks(args)) return Value::Blocks{std::move(*blocks)};
  return text_call(args);
}

Value footnote_call(Parser&, std::vector<Arg>& args) {
  return single(ast::Note{builtins::take_blocks(first(args))});
}

Value linebreak_call(Parser&, std::vector<Arg>&) { return single(ast::LineBreak{}); }

Value math_call(Parser&, std::vector<Arg>&) { return single(ast::Math{ast::MathType::InlineMath, {}}); }

// Highlighted text is marked text, which the writer writes as `highlight`.
Value highlight_call(Parser&, std::vector<Arg>& args) {
  return wrap_body(args, ast::make_attr({}, {"mark"}), first(args));
}

Value box_call(Parser&, std::vector<Arg>& args) {
  return wrap_body(args, ast::make_attr({}, {"box"}), first(args));
}

// Adapts functions that only read their arguments and need no parser to the signature that the
// table entries share.
template <Value (*F)(const std::vector<Arg>&)>
Value element(Parser&, std::vector<Arg>& args) {
  return F(args);
}

constexpr builtins::Entry kText[] = {
    {"emph", styled<ast::Emph>},
    {"strong", styled<ast::Strong>},
    {"strike", styled<ast::Strikeout>},
    {"underline", styled<ast::Underline>},
    {"sub", styled<ast::Subscript>},
    {"super", styled<ast::Superscript>},
    {"smallcaps", styled<ast::SmallCaps>},
    {"upper", element<upper_call>},
    {"lower", element<lower_call>},
    {"overline", builtins::kept},
    {"highlight", highlight_call},
    {"hide", dropped},
    {"text", text_builtin},
    {"raw", element<raw_call>},
    {"link", element<link_call>},
    {"cite", element<cite_call>},
    {"footnote", footnote_call},
    {"linebreak", linebreak_call},
    {"math", math_call},
    {"h", h_call},
    {"box", box_call},
};

}  // namespace

// The families are tried in order, so a name in the text table hides the same name in the later
// ones. A None result still fills the optional and ends the search.
std::optional<Value> Parser::call_builtins(const std::string& name, std::vector<Arg>& args) {
  if (auto r = builtins::run(kText, std::size(kText), *this, name, args)) return r;
  if (auto r = call_layout(name, args)) return r;
  return call_structure(name, args);
}

}  // namespace velto_readers::typst
