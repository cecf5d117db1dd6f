// The layout, shape and container built-ins.  The document model has no page
// layout: content is kept, and the layout intent, where it is kept at all,
// becomes classes and attributes of a Div or Span.
#include <charconv>
#include <cmath>
#include <string_view>

#include "velto-readers/src/typst/code/builtins.hpp"
#include "velto-readers/src/typst/code/builtins_common.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

using builtins::first;
using builtins::one_block;
using builtins::take_blocks;

constexpr double kDegreesPerRadian = 57.29577951308232;

Value blocks_value(ast::Blocks blocks) { return Value::Blocks{std::move(blocks)}; }

// The content of every positional content argument, as blocks; none when
// there is none.
Value place_like(Parser&, std::vector<Arg>& args) {
  ast::Blocks out;
  for (Arg& arg : args) {
    Value& v = arg.get();
    if (arg.name || !(v.is<Value::Blocks>() || v.is<Value::Inlines>())) continue;
    for (ast::Block& block : std::move(v).into_blocks()) out.push_back(std::move(block));
  }
  if (out.empty()) return Value::None{};
  return blocks_value(std::move(out));
}

Value container(Parser&, std::vector<Arg>& args) { return blocks_value(take_blocks(first(args))); }

// A block stands apart from the paragraphs around it: content that begins
// or ends with a paragraph is held by a division that no joined content
// runs into.
Value block_call(Parser&, std::vector<Arg>& args) {
  ast::Blocks content = take_blocks(first(args));
  auto paragraph = [](const ast::Block& b) {
    return std::holds_alternative<ast::Para>(b) || std::holds_alternative<ast::Plain>(b);
  };
  if (content.empty() || !(paragraph(content.front()) || paragraph(content.back()))) {
    return blocks_value(std::move(content));
  }
  ast::Blocks out;
  out.push_back(ast::Div{ast::Attr{}, std::move(content)});
  return blocks_value(std::move(out));
}

// The text of the first positional argument that is not block content.
std::optional<std::string> setting_text(const std::vector<Arg>& args) {
  for (const Arg& arg : args) {
    if (!arg.name && !arg.get().is<Value::Blocks>()) return arg.get().as_text();
  }
  return std::nullopt;
}

// The last positional content argument, whose inlines a wrapper keeps.
Value* content_argument(std::vector<Arg>& args) {
  for (std::size_t i = args.size(); i-- > 0;) {
    Value& v = args[i].get();
    if (!args[i].name && (v.is<Value::Str>() || v.is<Value::Blocks>() || v.is<Value::Inlines>())) return &v;
  }
  return nullptr;
}

Value align_call(Parser&, std::vector<Arg>& args) {
  ast::Attr attr = ast::make_attr({}, {}, {{"align", setting_text(args).value_or("")}});
  return wrap_body(args, std::move(attr), content_argument(args));
}

// Degrees as the shortest digits that read back as the same float, with a
// fractional digit, written out in full where `show_double` would switch to
// an exponent (from 1.0e7 on).
std::optional<std::string> degrees_text(double degrees) {
  std::string text = show_double(degrees);
  if (text.empty()) return std::nullopt;
  std::size_t e_at = text.find('e');
  if (e_at == std::string::npos) return text;
  std::size_t exponent = 0;
  std::from_chars(text.data() + e_at + 1, text.data() + text.size(), exponent);
  bool negative = text.front() == '-';
  std::string digits;
  for (char c : std::string_view(text).substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::size_t whole = exponent + 1;
  std::string out = negative ? "-" : "";
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::vector<std::pair<std::string, std::string>> rotation_angle(const std::vector<Arg>& args) {
  const Value* given = named(args, "angle");
  if (!given) given = first_positional(args);
  const auto* n = given ? given->get_if<Value::Number>() : nullptr;
  if (!n || (n->unit != "deg" && n->unit != "rad")) return {};
  auto text = degrees_text(n->unit == "deg" ? n->value : n->value * kDegreesPerRadian);
  if (!text) return {};
  return {{"angle", std::move(*text)}};
}

Value rotate_call(Parser&, std::vector<Arg>& args) {
  ast::Attr attr = ast::make_attr({}, {"rotate"}, rotation_angle(args));
  return wrap_body(args, std::move(attr), content_argument(args));
}

Value stack_call(Parser&, std::vector<Arg>& args) {
  const Value* dir = named(args, "dir");
  ast::Blocks parts;
  for (Arg& arg : args) {
    if (arg.name) continue;
    parts.push_back(ast::Div{ast::Attr{}, std::move(arg.get()).into_blocks()});
  }
  ast::Attr attr = ast::make_attr({}, {}, {{"stack", dir ? dir->as_text() : std::string("ttb")}});
  return one_block(ast::Div{std::move(attr), std::move(parts)});
}

Value columns_call(Parser&, std::vector<Arg>& args) {
  ast::Attr attr = ast::make_attr({}, {"columns-flow"}, {{"count", setting_text(args).value_or("2")}});
  Value* body = content_argument(args);
  return one_block(ast::Div{std::move(attr), take_blocks(body)});
}

Value pagebreak_call(Parser&, std::vector<Arg>&) {
  ast::Blocks rule;
  rule.push_back(ast::HorizontalRule{});
  return one_block(ast::Div{ast::make_attr({}, {"page-break"}, {{"wrapper", "1"}}), std::move(rule)});
}

template <const char* Shape>
Value shape_call(Parser&, std::vector<Arg>& args) {
  return one_block(ast::Div{ast::make_attr({}, {Shape}), take_blocks(first(args))});
}

Value line_call(Parser&, std::vector<Arg>&) { return one_block(ast::HorizontalRule{}); }

// `layout` calls its function with the size of the region, here the text
// area of the default page (A4 less its 2.5/21 margins).
Value layout_call(Parser& p, std::vector<Arg>& args) {
  Value* f = first(args);
  if (!f) return Value::None{};
  Value::Dict size;
  size.entries.push_back(DictEntry{"width", Value::Number{"pt", 453.54}});
  size.entries.push_back(DictEntry{"height", Value::Number{"pt", 700.15}});
  std::vector<Value> call_args;
  call_args.push_back(std::move(size));
  return p.apply(f, std::move(call_args));
}

constexpr char kRect[] = "rect";
constexpr char kPath[] = "path";
constexpr char kCurve[] = "curve";
constexpr char kCircle[] = "circle";
constexpr char kSquare[] = "square";
constexpr char kEllipse[] = "ellipse";
constexpr char kPolygon[] = "polygon";

constexpr builtins::Entry kLayout[] = {
    {"v", place_like},
    {"pad", place_like},
    {"place", place_like},
    {"parbreak", place_like},
    {"colbreak", place_like},
    {"metadata", place_like},
    {"outline", place_like},
    {"counter", place_like},
    {"numbering", place_like},
    {"scale", builtins::kept},
    {"move", builtins::kept},
    {"repeat", builtins::kept},
    {"layout", layout_call},
    {"par", builtins::kept},
    {"block", block_call},
    {"context", container},
    {"align", align_call},
    {"rotate", rotate_call},
    {"stack", stack_call},
    {"columns", columns_call},
    {"pagebreak", pagebreak_call},
    {"rect", shape_call<kRect>},
    {"path", shape_call<kPath>},
    {"curve", shape_call<kCurve>},
    {"circle", shape_call<kCircle>},
    {"square", shape_call<kSquare>},
    {"ellipse", shape_call<kEllipse>},
    {"polygon", shape_call<kPolygon>},
    {"line", line_call},
};

}  // namespace

Value angle(double radians) { return Value::Number{"deg", radians * kDegreesPerRadian}; }

std::optional<Value> Parser::call_layout(const std::string& name, std::vector<Arg>& args) {
  return builtins::run(kLayout, std::size(kLayout), *this, name, args);
}

}  // namespace velto_readers::typst
