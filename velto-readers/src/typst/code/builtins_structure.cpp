// The built-ins that make structural blocks: lists, term lists, figures,
// images and references.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/code/builtins.hpp"
#include "velto-readers/src/typst/code/builtins_common.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

using builtins::first;
using builtins::one_block;
using builtins::single;
using builtins::take_blocks;

// One item per positional argument; an empty one holds an empty paragraph.
std::vector<ast::Blocks> item_bodies(std::vector<Arg>& args) {
  std::vector<ast::Blocks> items;
  for (Arg& arg : args) {
    // Named arguments are skipped and left untouched, so a caller can still look up `marker` or
    // the like after the positional values have been moved out.
    if (arg.name) continue;
    ast::Blocks item = std::move(arg.get()).into_blocks();
    if (item.empty()) item.push_back(ast::Para{});
    items.push_back(std::move(item));
  }
  return items;
}

Value list_call(Parser& p, std::vector<Arg>& args) {
  std::vector<ast::Blocks> items = item_bodies(args);
  const Value* marker = named(args, "marker");
  // A `marker` given in the call takes the place of the parser's current `list_markers` for these
  // items.
  p.mark_items(items, marker ? word_markers(*marker) : p.list_markers);
  return one_block(ast::BulletList{std::move(items)});
}

Value enum_call(Parser& p, std::vector<Arg>& args) {
  // The parser's `enum_settings` supply whatever the call itself doesn't name.
  ast::ListAttributes attributes = enumeration_from(args, p.enum_settings);
  return one_block(ast::OrderedList{attributes, item_bodies(args)});
}

Value terms_call(Parser&, std::vector<Arg>& args) {
  ast::DefinitionList list;
  for (Arg& arg : args) {
    // A named argument gives a null pair, just as a value that is not an array does, so one test
    // below skips both. An array of any length but two is passed over without an error.
    auto* pair = arg.name ? nullptr : arg.get().get_if<Value::Array>();
    if (!pair || pair->items.size() != 2) continue;
    std::vector<ast::Blocks> definitions;
    // Item 1 becomes the sole definition and item 0 the term; both are moved out of the argument's
    // array.
    definitions.push_back(std::move(pair->items[1]).into_blocks());
    list.items.push_back(ast::DefinitionItem{std::move(pair->items[0]).into_inlines(), std::move(definitions)});
  }
  return one_block(std::move(list));
}

Value figure_call(Parser&, std::vector<Arg>& args) {
  ast::Inlines caption_inlines;
  for (Arg& arg : args) {
    if (arg.name && *arg.name == "caption") {
      caption_inlines = std::move(arg.get()).into_inlines();
      break;
    }
  }
  // At most one separator is dropped from each end. Emptiness is tested again for the back,
  // because a caption of a lone separator is already empty after the first erase.
  if (!caption_inlines.empty() && is_separator(caption_inlines.front())) caption_inlines.erase(caption_inlines.begin());
  if (!caption_inlines.empty() && is_separator(caption_inlines.back())) caption_inlines.pop_back();
  ast::Caption caption;
  if (!caption_inlines.empty()) caption.blocks.push_back(ast::Para{std::move(caption_inlines)});
  ast::Blocks body = take_blocks(first(args));
  // A table only aligned inside the figure (`align(center)[#table(..)]`) is
  // still the figure's table.
  if (body.size() == 1) {
    if (auto* aligned = std::get_if<ast::Div>(&body.front())) {
      const ast::Attr& attr = *aligned->attr;
      // An identifier, a class or a second attribute would be lost with the Div, so any of these
      // keeps it in place. The attributes that `align_call` builds, a lone `align`, pass this
      // test.
      const bool only_aligned = attr.identifier.empty() && attr.classes.empty() && attr.attributes.size() == 1 &&
                                attr.attributes.front().first == "align";
      if (only_aligned && aligned->content.size() == 1 &&
          std::holds_alternative<ast::TableBlock>(aligned->content.front())) {
        // The Div lives inside `body`, so its content is moved to a local first; assigning it
        // straight to `body` would destroy the source during the assignment.
        ast::Blocks inner = std::move(aligned->content);
        body = std::move(inner);
      }
    }
  }
  if (body.size() == 1) {
    if (auto* table = std::get_if<ast::TableBlock>(&body.front())) {
      // A lone table carries the caption itself and is returned without a Figure around it. Any
      // other body, an empty one included, goes into a Figure below.
      table->table->caption = std::move(caption);
      return Value::Blocks{std::move(body)};
    }
  }
  return one_block(ast::Figure{ast::Attr{}, std::move(caption), std::move(body)});
}

// The text of an image's width or height: a length with its unit, a ratio
// rounded down; nothing for any other value.
std::optional<std::string> image_size(const Value* v) {
  const auto* n = v ? v->get_if<Value::Number>() : nullptr;
  if (!n || !std::isfinite(n->value)) return std::nullopt;
  if (n->unit == "pt" || n->unit == "mm" || n->unit == "cm" || n->unit == "in" || n->unit == "em") {
    return show_double(n->value) + n->unit;
  }
  // Negative zero compares equal to 0, so it is passed on as plain 0.0 and brings no minus sign
  // into the text.
  if (n->unit == "%") return format_number("%", n->value == 0 ? 0.0 : n->value);
  return std::nullopt;
}

Value image_call(Parser& p, std::vector<Arg>& args) {
  const Value* source = first_positional(args);
  std::string written = source ? source->as_text() : std::string();
  // The reader opens no image file, so the path is kept as written (the file
  // root bounds only the files the reading itself reads).
  std::string path = image_path(p.base_dir, written);
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const char* key : {"width", "height"}) {
    // A size that is missing or that `image_size` can't express leaves its attribute out; width
    // comes before height whatever the order in the call.
    if (auto size = image_size(named(args, key))) attributes.emplace_back(key, std::move(*size));
  }
  ast::Inlines alt;
  for (Arg& arg : args) {
    if (arg.name && *arg.name == "alt") {
      alt = std::move(arg.get()).into_inlines();
      break;
    }
  }
  return single(ast::Image{ast::make_attr({}, {}, std::move(attributes)), std::move(alt),
                           ast::Target{std::move(path), {}}});
}

// Adapts `ref_call`, which needs no parser, to the signature the table requires.
Value ref_builtin(Parser&, std::vector<Arg>& args) { return ref_call(args); }

constexpr builtins::Entry kStructure[] = {
    {"list", list_call},
    {"enum", enum_call},
    {"terms", terms_call},
    {"figure", figure_call},
    {"image", image_call},
    {"ref", ref_builtin},
};

// A float as a whole number: truncated toward zero, saturating at the 64-bit
// limits, NaN as 0.
std::int64_t saturating_whole(double value) {
  // NaN fails both range tests below and would reach the cast, where converting it is undefined.
  if (std::isnan(value)) return 0;
  // As a double this literal rounds up to 2^63, so `>=` catches each value too large for the cast;
  // the next double below it still fits.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

ast::ListAttributes enumeration_from(const std::vector<Arg>& args, const ast::ListAttributes& defaults) {
  ast::ListAttributes out = defaults;
  if (const Value* numbering = named(args, "numbering")) {
    std::string text = numbering->as_text();
    std::string kind;
    ast::ListNumberDelim delim = ast::ListNumberDelim::DefaultDelim;
    // "(a)" gives TwoParens with kind "a", while "(a" leaves the kind empty and so ends in the
    // default style.
    if (!text.empty() && text.front() == '(') {
      if (text.size() >= 2 && text.back() == ')') {
        delim = ast::ListNumberDelim::TwoParens;
        kind = text.substr(1, text.size() - 2);
      }
    } else if (!text.empty() && (text.back() == '.' || text.back() == ')')) {
      // "1." gives Period and "i)" OneParen. A bare "1" has no closing mark, so its kind stays
      // empty and the style falls back to the default.
      delim = text.back() == '.' ? ast::ListNumberDelim::Period : ast::ListNumberDelim::OneParen;
      kind = text.substr(0, text.size() - 1);
    }
    using Style = ast::ListNumberStyle;
    // Just these single characters are matched: "1.a." is cut to "1.a" and gets the default style.
    Style style = kind == "1"   ? Style::Decimal
                  : kind == "a" ? Style::LowerAlpha
                  : kind == "A" ? Style::UpperAlpha
                  : kind == "i" ? Style::LowerRoman
                  : kind == "I" ? Style::UpperRoman
                                : Style::DefaultStyle;
    // Once `numbering` is given, both style and delimiter of `defaults` are replaced, even by a
    // pattern that isn't recognised; `start` is left as it was.
    out.style = style;
    out.delim = style == Style::DefaultStyle ? ast::ListNumberDelim::DefaultDelim : delim;
  }
  if (const Value* start = named(args, "start")) {
    // The type test comes before the dereference of `as_number`, and other types leave the default
    // start. A start of 2.7 becomes 2.
    if (start->is<Value::Int>() || start->is<Value::Number>()) out.start = saturating_whole(*start->as_number());
  }
  return out;
}

// A relative path is read below the base directory, an absolute one as
// written.
std::string image_path(const std::optional<std::string>& base_dir, const std::string& path) {
  if (!base_dir || path.empty()) return path;
  std::string joined = (std::filesystem::path(*base_dir) / std::filesystem::path(path)).string();
  // A join that isn't valid UTF-8, say from the bytes of the base directory, is given up for the
  // path as written.
  return velto_ast::unicode::is_valid_utf8(joined) ? joined : path;
}

std::optional<Value> Parser::call_structure(const std::string& name, std::vector<Arg>& args) {
  // Passing `*this` is how the built-ins reach the parser's `list_markers`, `enum_settings` and
  // `base_dir`.
  return builtins::run(kStructure, std::size(kStructure), *this, name, args);
}

}  // namespace velto_readers::typst
