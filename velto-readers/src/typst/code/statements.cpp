// Names, keyword statements, code blocks, conditionals, loops and calls.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/code/builtins.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/document.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/math/math.hpp"
#include "velto-readers/src/typst/math/tables.hpp"
#include "velto-readers/src/typst/operators.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

std::vector<Value> iteration_values(const Value& v);

namespace {

// Reaching this bound ends a loop quietly: for_loop and while_loop give the values joined so far
// and report no failure.
constexpr std::size_t kMaxIterations = 1'048'576;
// What one loop iteration and one call cost beyond the code they read: the
// bookkeeping around the body (bindings saved and restored, scopes and
// change records opened and closed, values joined), which costs about as
// much as reading this many characters of code.
constexpr std::uint64_t kIterationSteps = 48;
// Paid by call_bound on top of the length of the body, so that calling a tiny function many times
// still uses up the budget.
constexpr std::uint64_t kCallSteps = 96;
// Paid by code_range before each statement, including those that produce nothing.
constexpr std::uint64_t kStatementSteps = 8;

bool has_pending(const Parser& p) { return !std::holds_alternative<Pending::Nothing>(p.pending.flow); }

// A loop or a function's body starts without the flow left pending around
// it (a `break` in an earlier argument of the same call) and hands that flow
// on when it ends, so the body runs in full and the `break` still ends the
// enclosing loop.
class OuterFlow {
 public:
  // A variant that was moved from still holds its old alternative, so pending has to be reset
  // explicitly or the body would start with the outer flow still set.
  explicit OuterFlow(Parser& p) : p_(p), saved_(std::move(p.pending)) { p_.pending = Pending{}; }
  // A flow saved from outside wins over what the body left. If none was saved, the body's own flow
  // stays, which is how a return inside a loop reaches the enclosing call.
  ~OuterFlow() {
    if (!std::holds_alternative<Pending::Nothing>(saved_.flow)) p_.pending = std::move(saved_);
  }
  OuterFlow(const OuterFlow&) = delete;
  OuterFlow& operator=(const OuterFlow&) = delete;

 private:
  Parser& p_;
  Pending saved_;
};

// Compares characters only and does not ask whether the word ends there; conditional tests the
// character after "else" itself.
bool starts_with(const Parser& p, std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (p.at(p.pos + i) != text[i]) return false;
  }
  return true;
}

Value glyph_value(std::string_view glyph) {
  ast::Inlines out;
  out.push_back(ast::Str{std::string(glyph)});
  return Value::Inlines{std::move(out)};
}

// The symbol table is asked before the double-struck letters. An empty result lets the caller try
// its next meaning for the name.
std::optional<Value> symbol_value(std::string_view name) {
  const math::SymbolRow* found = math::symbol(name);
  if (found) return glyph_value(found->glyph);
  if (auto glyph = math::double_struck_glyph(name)) return glyph_value(*glyph);
  return std::nullopt;
}

std::optional<Value> emoji_value(std::string_view name) {
  auto found = math::emoji::glyph(name);
  if (!found) return std::nullopt;
  return glyph_value(*found);
}

// Names are matched with their module in front, so a name imported with a star is looked up by
// putting the module back: "pi" under "calc" is asked for as "calc.pi".
std::optional<Value> constant(std::string_view name) {
  if (name == "calc.e") return Value::Number{"", 2.718281828459045};
  if (name == "calc.pi") return Value::Number{"", 3.141592653589793};
  if (name == "calc.tau") return Value::Number{"", 6.283185307179586};
  if (name == "float.inf" || name == "calc.inf") return Value::Number{"", std::numeric_limits<double>::infinity()};
  if (name == "float.nan") return Value::Number{"", std::numeric_limits<double>::quiet_NaN()};
  return std::nullopt;
}

// The attribution of a quote after its dash; none without one.
std::optional<ast::Inlines> attribution_line(const std::vector<Arg>& args) {
  const Value* attribution = named(args, "attribution");
  if (!attribution || attribution->is<Value::None>()) return std::nullopt;
  const auto* blocks = attribution->get_if<Value::Blocks>();
  // An empty content block counts as no attribution, so no lone dash is shown.
  if (blocks && blocks->blocks.empty()) return std::nullopt;
  ast::Inlines line;
  // The no-break space keeps the dash on the same line as the name after it.
  line.push_back(ast::Str{"\u2014\u00A0"});
  for (auto& inline_ : attribution->clone().into_inlines()) line.push_back(std::move(inline_));
  return line;
}

// Only a block argument that is the boolean true gives a block quote; a missing one or one of
// another type gives quoted inline content.
Value quote_call(const std::vector<Arg>& args) {
  const Value* block = named(args, "block");
  const auto* flag = block ? block->get_if<Value::Bool>() : nullptr;
  if (flag && flag->value) {
    ast::Blocks body = content_blocks(args);
    // In a block quote the attribution is the last paragraph inside the quote, whereas an inline
    // quote puts it after the closing mark.
    if (auto line = attribution_line(args)) body.push_back(ast::Para{std::move(*line)});
    ast::Blocks out;
    out.push_back(ast::BlockQuote{std::move(body)});
    return Value::Blocks{std::move(out)};
  }
  ast::Inlines body = content_inlines(args);
  // Drops one separator at each end so that the quotation marks stand against the words. The
  // second test for empty content is needed because the first erase may have taken the only
  // element.
  if (!body.empty() && is_separator(body.front())) body.erase(body.begin());
  if (!body.empty() && is_separator(body.back())) body.pop_back();
  ast::Inlines out;
  out.push_back(ast::Quoted{ast::QuoteType::DoubleQuote, std::move(body)});
  // An inline quote shows its attribution after it.
  if (auto line = attribution_line(args)) {
    out.push_back(ast::Space{});
    for (auto& inline_ : *line) out.push_back(std::move(inline_));
  }
  return Value::Inlines{std::move(out)};
}

// The level is 1 unless a number is given. Clamping comes before the conversion to an integer, so
// -3 gives 1 and 2.7 gives 2.
Value heading_call(const std::vector<Arg>& args) {
  double level = 1;
  if (const Value* given = named(args, "level")) {
    if (given->is<Value::Int>() || given->is<Value::Number>()) level = *given->as_number();
  }
  // NaN passes through clamp unchanged and has no integer value to convert to, so it is replaced
  // first.
  level = std::isnan(level) ? 1 : std::clamp(level, 1.0, 2'147'483'647.0);
  ast::Blocks out;
  out.push_back(ast::Header{static_cast<std::int64_t>(level), ast::Attr{}, content_inlines(args)});
  return Value::Blocks{std::move(out)};
}

}  // namespace

// None is neutral on both sides. Blocks on either side turn the other side into blocks, two
// strings stay one string, and other pairs become inlines. Code blocks and loops build their
// result by joining each value onto the last, so the left side is reused where it can be and not
// copied.
Value join_values(Value left, Value right) {
  if (left.is<Value::None>()) return right;
  if (right.is<Value::None>()) return left;
  if (auto* b = right.get_if<Value::Blocks>()) {
    ast::Blocks out = left.is<Value::Blocks>() ? std::move(left.get_if<Value::Blocks>()->blocks)
                                               : std::move(left).into_blocks();
    append_content(out, std::move(b->blocks));
    return Value::Blocks{std::move(out)};
  }
  if (auto* b = left.get_if<Value::Blocks>()) {
    ast::Blocks out = std::move(b->blocks);
    append_content(out, std::move(right).into_blocks());
    return Value::Blocks{std::move(out)};
  }
  auto* ls = left.get_if<Value::Str>();
  auto* rs = right.get_if<Value::Str>();
  if (ls && rs) {
    ls->text += rs->text;
    return left;
  }
  ast::Inlines out = std::move(left).into_inlines();
  for (auto& inline_ : std::move(right).into_inlines()) out.push_back(std::move(inline_));
  return Value::Inlines{std::move(out)};
}

Value Parser::code_expression() {
  // A value already worked out for this position is handed over once and the reader jumps to its
  // end, so the expression is not evaluated again. A cached value for another position is dropped.
  if (expr_cache && expr_cache->start == pos) {
    pos = expr_cache->end;
    Value value = std::move(expr_cache->value);
    expr_cache.reset();
    return value;
  }
  expr_cache.reset();
  ++pos;  // the "#"
  include_end.reset();
  // Past the nesting bound the expression gives none and its text is read
  // as markup.
  if (depth >= kMaxDepth) {
    // A file one more level down is refused aloud: its text is not here to
    // be read as markup instead.
    if (eat_keyword(U"include") || eat_keyword(U"import")) fail_evaluation("include nesting of 64 files");
    return Value::None{};
  }
  std::size_t start = pos;
  // Counts this level of nesting while the expression is read; call_bound and eval_call raise the
  // same counter, so all three share one bound.
  ++depth;
  Value value = method_chain(primary_expression(), std::nullopt);
  --depth;
  // A semicolon ends the embedded expression and belongs to it.
  if (pos > start && at(pos) == U';') ++pos;
  // A break, continue or return still waiting here is not carried into the markup after the
  // expression.
  pending = Pending{};
  return value;
}

// Gives an empty string and stays where it is when no identifier character stands at the position.
std::string Parser::read_identifier() {
  std::size_t start = pos;
  while (!at_end() && markup::is_identifier_char(chars[pos])) ++pos;
  return slice(start, pos);
}

// A dot belongs to the path only when an identifier that does not begin with an underscore follows
// it. So "a.b" is one path, while in "a. Then" the dot stays behind as text.
std::string Parser::read_path() {
  std::size_t start = pos;
  read_identifier();
  while (at(pos) == U'.' && markup::is_identifier_start(at(pos + 1)) && at(pos + 1) != U'_') {
    ++pos;
    read_identifier();
  }
  charge(pos - start);
  return slice(start, pos);
}

// Stops at the line break and does not read it, so the caller still sees where the line ended.
void Parser::skip_to_line_end() {
  while (!at_end() && chars[pos] != U'\n') ++pos;
}

// Sets a name, or removes it when no value is given, and notes the former value for the innermost
// while iteration. Changes have to pass through here or while_loop would take the iteration for
// one without effect. Parameters in call_bound go around it, since they are put back before the
// call ends.
void Parser::write_binding(const std::string& name, std::optional<Value> value) {
  auto found = bindings.find(name);
  std::optional<Value> old;
  if (found != bindings.end()) {
    old = std::move(found->second);
    if (value) {
      found->second = std::move(*value);
    } else {
      bindings.erase(found);
    }
  } else if (value) {
    bindings.emplace(name, std::move(*value));
  }
  // Only the first write to a name in an iteration is recorded, so the record holds the value from
  // the iteration's start. An empty record means the name was unbound.
  if (!watches.empty()) watches.back().try_emplace(name, std::move(old));
}

// The first let of a name in a block logs the value it hides, and code_range writes that back at
// the block's end. With x as 1 outside, a block that binds x to 2 and then to 3 logs the 1 once,
// and x is 1 again afterwards.
void Parser::bind_let(const std::string& name, Value value) {
  block_lets.push_back(name);
  if (!scopes.empty() && !scopes.back().contains(name)) {
    auto found = bindings.find(name);
    if (found == bindings.end()) {
      // An empty entry marks a name that was unbound before, so the end of the block removes it.
      scopes.back().emplace(name, std::nullopt);
    } else if (watches.empty() || watches.back().contains(name)) {
      // No open loop iteration needs the old value: it moves to the log.
      scopes.back().emplace(name, std::move(found->second));
      found->second = std::move(value);
      return;
    } else {
      // Here both the scope log and the open iteration need the old value: the log gets a copy,
      // which is paid for by its weight, and write_binding moves the original into the iteration's
      // record.
      charge(weight(found->second));
      scopes.back().emplace(name, found->second.clone());
    }
  }
  write_binding(name, std::move(value));
}

Value Parser::identifier_expression() {
  std::size_t start = pos;
  std::string path = read_path();
  // Every keyword has two to eight letters; other names skip the tests.
  if (path.size() < 2 || path.size() > 8) return name_expression(path, start);
  if (path == "include") return include_statement();  // include, import and data files
  if (path == "import") return import_statement();
  if (path == "if") return conditional();
  if (path == "for") return for_loop();
  if (path == "while") return while_loop();
  if (path == "let") return let_statement();
  if (path == "set") return set_statement();
  if (path == "show") return show_statement();
  if (path == "context") return context_expression();
  if (path == "return") return return_statement();
  if (path == "break") {
    // Nothing is left here directly. The flow is only noted: code_range stops after the current
    // statement, and the enclosing loop or call acts on it and clears it.
    pending.flow = Pending::Break{};
    return Value::None{};
  }
  if (path == "continue") {
    pending.flow = Pending::Continue{};
    return Value::None{};
  }
  if (path == "true") return Value::Bool{true};
  if (path == "false") return Value::Bool{false};
  if (path == "none") return Value::None{};
  if (path == "auto") return Value::Ident{"auto"};
  return name_expression(path, start);
}

// Settles what a name means in a fixed order. A dotted path whose first part is a binding or a
// user function becomes a method chain; otherwise the whole path is taken, through its import
// alias if it has one, and is either called or looked up as a value.
Value Parser::name_expression(const std::string& path, std::size_t start) {
  if (auto dot = path.find('.'); dot != std::string::npos) {
    std::string prefix = path.substr(0, dot);
    std::size_t after_prefix = start;
    while (after_prefix < limit() && chars[after_prefix] != U'.') ++after_prefix;
    if (bindings.contains(prefix)) {
      // Goes back to the dot so that method_chain reads the methods itself: for x.len with x
      // bound, reading resumes at ".len".
      pos = after_prefix;
      // Tried before a copy is taken, because a change made to a copy would not reach the binding.
      if (auto result = mutate_in_place(prefix)) return method_chain(std::move(*result), std::nullopt);
      return method_chain(bound_copy(prefix).value_or(Value::None{}), prefix);
    }
    if (auto f = functions.find(prefix); f != functions.end()) {
      pos = after_prefix;
      // A user function becomes a value made of its parameters and the range of its body, so that
      // methods can be applied to it without calling it.
      return method_chain(Value::Func{{}, Closure{f->second.parameters, f->second.body_start, f->second.body_end}},
                          prefix);
    }
    // A name that is neither bound nor a user function can still have arguments set ahead with
    // .with; it is then kept by name and looked up when it is called.
    if (path == prefix + ".with") {
      pos = after_prefix;
      return method_chain(Value::Func{{}, prefix}, prefix);
    }
  }
  std::string name = path;
  if (auto alias = import_aliases.find(name); alias != import_aliases.end()) name = alias->second;
  bool is_call = false;
  std::vector<Arg> args;
  // An opening parenthesis without a partner makes no call: the position stays in front of it.
  if (at(pos) == U'(') {
    auto [found, close] = balanced(U'(', U')');
    if (found) {
      args = arguments(pos + 1, close);
      pos = close + 1;
      is_call = true;
    }
  }
  // Content blocks directly after the name or its parentheses join the arguments as positional
  // ones, after those in the parentheses. One block alone is enough to make a call.
  for (Arg& block : content_arguments()) {
    args.push_back(std::move(block));
    is_call = true;
  }
  // Without arguments the name is looked up as a binding, then a constant, a symbol, an emoji and
  // a member of the star imports, in that order, so a user's binding hides a built-in name. A name
  // with no meaning stands for itself as an Ident.
  if (!is_call) {
    if (auto copy = bound_copy(name)) return std::move(*copy);
    if (auto c = constant(name)) return std::move(*c);
    if (name.starts_with("sym.") || name.starts_with("math.")) {
      if (auto s = symbol_value(name.substr(name.find('.') + 1))) return std::move(*s);
    }
    if (name.starts_with("emoji.")) {
      if (auto s = emoji_value(name.substr(6))) return std::move(*s);
    }
    for (const std::string& module : star_modules) {
      if (auto c = constant(module + "." + name)) return std::move(*c);
      if (module == "math" || module == "sym") {
        if (auto s = symbol_value(name)) return std::move(*s);
      }
    }
    return Value::Ident{name};
  }
  // A user function of the same name goes before the binding. Otherwise a bound function value is
  // invoked, and a bound Ident is called by the name it holds.
  if (auto bound = bindings.find(name); bound != bindings.end()) {
    if (const auto* f = bound->second.get_if<Value::Func>()) {
      if (!functions.contains(name)) {
        // Copied because the call may rebind or remove this very name, which would leave f
        // pointing at a value that is gone.
        Value::Func callee = *f;
        return invoke(callee.callee, callee.args, std::move(args));
      }
    } else if (const auto* ident = bound->second.get_if<Value::Ident>()) {
      if (!functions.contains(name)) return named_call(ident->text, std::move(args));
    }
  }
  return named_call(name, std::move(args));
}

// Takes blocks that follow each other without a gap, so f[a][b] passes two arguments. It stops
// early when the nesting is refused or the reading has failed.
std::vector<Arg> Parser::content_arguments() {
  std::vector<Arg> args;
  while (at(pos) == U'[' && !failure) {
    std::size_t block_start = pos;
    if (!enter_nesting()) break;
    ast::Blocks blocks = content_block();
    leave_nesting();
    charge(pos - block_start);
    args.emplace_back(std::nullopt, Value::Blocks{std::move(blocks)});
  }
  return args;
}

// A plain let evaluates its value at once, whereas a let with parameters only skips over the body
// and keeps its range. The statement itself gives none, so it adds nothing to the content around
// it.
Value Parser::let_statement() {
  skip_spaces();
  std::string name = read_path();
  skip_spaces();
  if (at(pos) == U'=') {
    ++pos;
    skip_spaces();
    if (!closure_definition(name)) {
      // The value is read before the name is bound, so a let that uses its own name on the right
      // sees the old binding.
      Value value = line_expression();
      if (!name.empty()) bind_let(name, std::move(value));
    }
  } else if (at(pos) == U'(') {
    auto [found, close] = balanced(U'(', U')');
    // A let whose parentheses do not close, or that has no equals sign after them, is skipped to
    // the end of its line.
    if (!found) {
      skip_to_line_end();
      return Value::None{};
    }
    std::vector<Parameter> params = parameters(pos + 1, close);
    pos = close + 1;
    skip_spaces();
    if (at(pos) != U'=') {
      skip_to_line_end();
      return Value::None{};
    }
    ++pos;
    skip_spaces();
    // The body is kept as positions in chars and read again at each call. This relies on the text
    // in front never moving; eval_call keeps to that by adding its text only at the end.
    std::size_t body_start = pos;
    skip_body();
    if (!name.empty()) functions.insert_or_assign(name, Function{std::move(params), body_start, pos});
  }
  if (at(pos) == U';') ++pos;
  return Value::None{};
}

namespace {

// The text a page rule sets above and below the pages: the document model
// has no pages, so it is kept once, where the rule stands, in a division
// named for its place.
Value page_furniture(const std::vector<Arg>& args) {
  ast::Blocks out;
  for (const char* place : {"header", "footer"}) {
    const Value* given = named(args, place);
    if (!given || given->is<Value::Ident>()) continue;  // none or auto: the default
    ast::Blocks content = given->clone().into_blocks();
    // A given value that turns into no blocks leaves no empty division behind.
    if (content.empty()) continue;
    out.push_back(ast::Div{ast::make_attr("", {std::string("page-") + place}), std::move(content)});
  }
  if (out.empty()) return Value::None{};
  return Value::Blocks{std::move(out)};
}

}  // namespace

// Keeps only markers that contain a letter or digit, since a bare bullet says nothing a list does
// not show anyway. A dash for the first level and "Note" for the second give an empty entry
// followed by "Note".
ListMarkers word_markers(const Value& marker) {
  auto with_words = [](const Value& v) -> std::optional<Value> {
    if (!(v.is<Value::Str>() || v.is<Value::Inlines>() || v.is<Value::Blocks>())) return std::nullopt;
    std::string text = v.as_text();
    for (std::size_t i = 0; i < text.size();) {
      auto d = velto_ast::unicode::decode(text, i);
      if (velto_ast::unicode::is_alphanumeric(d.code_point)) return Value::Inlines{v.clone().into_inlines()};
      i += d.length;
    }
    return std::nullopt;
  };
  std::vector<std::optional<Value>> out;
  if (const auto* levels = marker.get_if<Value::Array>()) {
    // Entries without words keep their place, because the index in this list is the nesting level.
    for (const Value& level : levels->items) out.push_back(with_words(level));
  } else {
    out.push_back(with_words(marker));
  }
  // Null stands for no marker worth showing. An empty array ends here as well, since none_of is
  // true of an empty range, so a list that is handed out has at least one entry and the remainder
  // in mark_items does not divide by zero.
  if (std::none_of(out.begin(), out.end(), [](const auto& m) { return m.has_value(); })) return nullptr;
  return std::make_shared<const std::vector<std::optional<Value>>>(std::move(out));
}

// Writes the marker of the current level into the front of each item. Levels beyond the list start
// over: with two markers, levels 0, 1 and 2 take the first, the second and the first.
void Parser::mark_items(std::vector<ast::Blocks>& items, const ListMarkers& markers) {
  if (!markers) return;
  const std::optional<Value>& marker = (*markers)[bullet_level % markers->size()];
  if (!marker) return;
  for (ast::Blocks& item : items) {
    // Each item gets its own copy, paid for beforehand; when the budget runs out, the remaining
    // items stay unmarked.
    if (!charge(weight(*marker))) return;
    ast::Inlines shown = marker->clone().into_inlines();
    // The marker can join the item's text only when the item opens with a Plain or Para. An empty
    // item, or one that opens with another kind of block, gets a new Plain in front.
    ast::Inlines* first = nullptr;
    if (!item.empty()) {
      if (auto* p = std::get_if<ast::Plain>(&item.front())) first = &p->content;
      if (auto* p = std::get_if<ast::Para>(&item.front())) first = &p->content;
    }
    if (!first) {
      item.insert(item.begin(), ast::Plain{std::move(shown)});
      continue;
    }
    shown.push_back(ast::Space{});
    first->insert(first->begin(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
  }
}

// The arguments are read whatever the target is, so that a rule with no effect here still leaves
// its text behind it and not in the output. Only a page rule gives a value; the others change
// settings for what is read later.
Value Parser::set_statement() {
  skip_spaces();
  std::string target = read_path();
  std::vector<Arg> args;
  if (at(pos) == U'(') {
    auto [found, close] = balanced(U'(', U')');
    if (found) {
      args = arguments(pos + 1, close);
      pos = close + 1;
    }
  }
  if (target == "document") set_document(args, metadata);
  // The current settings are passed in along with the arguments, and the result replaces them.
  if (target == "enum") enum_settings = enumeration_from(args, enum_settings);
  if (target == "list") {
    // A rule without a marker leaves the current markers alone, while one whose markers have no
    // words clears them.
    if (const Value* marker = named(args, "marker")) list_markers = word_markers(*marker);
  }
  if (target == "page") return page_furniture(args);
  return Value::None{};
}

// Reads operands joined by the four arithmetic signs, applying each operator to the value so far
// as it is met.
Value Parser::context_expression() {
  skip_spaces();
  Value acc = method_chain(primary_expression(), std::nullopt);
  while (!failure) {
    std::size_t save = pos;
    skip_spaces();
    char32_t c = at(pos);
    if (c != U'*' && c != U'+' && c != U'-' && c != U'/') {
      // With no operator next, the spaces skipped to look for one are given back, since they may
      // belong to the markup that follows.
      pos = save;
      break;
    }
    ++pos;
    skip_spaces();
    Value right = method_chain(primary_expression(), std::nullopt);
    acc = combine_values(std::move(acc), std::move(right), static_cast<char>(c));
  }
  return acc;
}

Value Parser::return_statement() {
  bool saved = line_mode;
  // Line mode is on only while the space after the keyword is skipped, so that the line break
  // ending a bare return is still there for the test below and the next line is not taken as its
  // value.
  line_mode = true;
  skip_argument_space();
  line_mode = saved;
  char32_t c = at(pos);
  Value value;
  // At the end of the text or line, a semicolon or a closing bracket there is no value to read,
  // and the default one is kept.
  if (!(at_end() || c == U'\n' || c == U')' || c == U';' || c == U']' || c == U'}')) value = argument_value();
  // The value travels inside the pending flow until call_bound takes it out as the result of the
  // call.
  pending.flow = Pending::Return{std::move(value)};
  return Value::None{};
}

// Control flow.

std::optional<Parser::Body> Parser::body_at(std::size_t at_pos) {
  char32_t c = at(at_pos);
  if (c != U'[' && c != U'{') return std::nullopt;
  // The search for the closing bracket works from pos, so pos is moved there and put back; asking
  // for a body does not move the reader.
  std::size_t saved = pos;
  pos = at_pos;
  auto [found, close] = balanced(c, c == U'[' ? U']' : U'}');
  pos = saved;
  if (!found) return std::nullopt;
  return Body{at_pos, close, c == U'{'};
}

// Scans forward from a condition or loop head to the bracket that opens its body, and leaves pos
// there, so a caller that needs the head must note its start first. The body has to open before
// the line ends.
std::optional<Parser::Body> Parser::find_body() {
  std::size_t start = pos;
  while (!at_end()) {
    char32_t c = chars[pos];
    if (c == U'(') {
      // Parentheses are jumped as a whole so that a bracket inside them is not mistaken for the
      // body: in "if f([a]) [b]" the body is [b].
      auto [found, close] = balanced(U'(', U')');
      if (!found) break;
      pos = close + 1;
      continue;
    }
    if (c == U'\n' || c == U'[' || c == U'{') break;
    ++pos;
  }
  charge(pos - start + 1);
  return body_at(pos);
}

// The length of the body is paid for on each run, so a loop pays again for each iteration. A body
// in braces runs as code and gives its joined values; one in brackets is read as markup.
Value Parser::run_padded_body(const Body& body) {
  if (!charge(body.close - body.open + 1)) return Value::None{};
  if (body.code) return code_range(body.open + 1, body.close);
  if (!enter_nesting()) return Value::None{};
  ast::Blocks blocks = sub_blocks(body.open + 1, body.close);
  leave_nesting();
  // The view covers only what stands between the brackets, which is close - open - 1 characters:
  // brackets at 10 and 15 hold 4.
  pad_content_edges(blocks, std::u32string_view(chars).substr(body.open + 1, body.close - body.open - 1));
  return Value::Blocks{std::move(blocks)};
}

Value Parser::code_block() {
  auto [found, close] = balanced(U'{', U'}');
  if (!found) {
    // Steps over the unmatched brace so that the caller moves forward and does not meet it again.
    ++pos;
    return Value::None{};
  }
  std::size_t start = pos + 1;
  // Set past the closing brace before the block runs, because code_range puts pos back to where it
  // found it.
  pos = close + 1;
  if (!enter_nesting()) return Value::None{};
  Value v = code_range(start, close);
  leave_nesting();
  return v;
}

// Runs the statements from start up to stop and joins their values. The reader's position, bound
// and modes are saved first and put back after the loop; failures leave the loop by break and not
// by return, so the restoring and the closing of the scope happen for them too.
Value Parser::code_range(std::size_t start, std::size_t stop) {
  std::size_t saved_pos = pos;
  std::size_t saved_end = end;
  bool saved_mode = line_mode;
  bool saved_code_mode = code_mode;
  std::vector<std::string> saved_lets = std::move(block_lets);
  block_lets.clear();
  scopes.emplace_back();
  line_mode = false;
  code_mode = true;
  pos = start;
  // The bound can only shrink, so a block does not read past the range it stands in.
  end = std::min(end, stop);
  Value acc;
  while (!failure) {
    skip_argument_space();
    while (at(pos) == U';') {
      ++pos;
      skip_argument_space();
    }
    if (at_end()) break;
    std::size_t statement = pos;
    if (!charge(kStatementSteps)) break;
    Value value;
    bool assigned = false;
    if (markup::is_identifier_start(at(pos))) {
      std::string path = read_path();
      // Only a name that is already bound can be assigned to. For other names, and when no
      // assignment sign follows, the statement is read again from its start as an expression.
      if (bindings.contains(path)) {
        skip_argument_space();
        char32_t c = at(pos);
        char op = 0;
        if ((c == U'+' || c == U'-' || c == U'*' || c == U'/') && at(pos + 1) == U'=') {
          op = static_cast<char>(c);
          pos += 2;
        } else if (c == U'=' && at(pos + 1) != U'=') {
          op = '=';
          ++pos;
        }
        if (op != 0) {
          skip_argument_space();
          Value right = argument_value();
          if (op != '=') {
            // The current value is fetched after the right side has been read, so a change the
            // right side makes to the name is counted.
            right = combine_values(bound_copy(path).value_or(Value::None{}), std::move(right), op);
          }
          // An assignment goes straight to the binding and not into the scope log, so it outlasts
          // the block: with x as 1 outside, "x = 2" leaves 2 behind, while "let x = 2" is undone
          // at the end.
          write_binding(path, std::move(right));
          assigned = true;
        }
      }
    }
    if (!assigned) {
      pos = statement;
      value = argument_value();
    }
    acc = join_values(std::move(acc), std::move(value));
    // A waiting break, continue or return ends the block, but the values joined up to then are
    // kept as its result.
    if (has_pending(*this)) break;
    // If a statement read nothing, one character is skipped; otherwise the same place would be
    // read again until the budget ran out.
    if (pos == statement && !at_end()) ++pos;
  }
  pos = saved_pos;
  end = saved_end;
  line_mode = saved_mode;
  code_mode = saved_code_mode;
  block_lets = std::move(saved_lets);
  // The log is taken off the stack before it is written back. Going through write_binding lets an
  // enclosing while iteration see the restored values.
  auto scope = std::move(scopes.back());
  scopes.pop_back();
  for (auto& [name, old] : scope) write_binding(name, std::move(old));
  return acc;
}

// Each turn of the loop handles one condition with its body, and "else if" starts the next turn.
// The condition's start is noted before find_body moves past it. Once a branch has run, later
// conditions are skipped unevaluated and only their extent is read.
Value Parser::conditional() {
  bool taken = false;
  Value result;
  while (!failure) {
    std::size_t condition_start = pos;
    auto body = find_body();
    if (!body) return result;
    if (!taken) {
      std::size_t saved_end = end;
      pos = condition_start;
      // Keeps the condition from reading into the body, whose opening bracket could otherwise be
      // taken as a content argument, as in "if x[y]".
      end = std::min(end, body->open);
      skip_argument_space();
      Value condition = argument_value();
      end = saved_end;
      pos = body->close + 1;
      // A function value does not count as a true condition; while_loop applies the same rule.
      if (truth(condition) && !condition.is<Value::Func>()) {
        taken = true;
        result = run_padded_body(*body);
        pos = body->close + 1;
      }
    } else {
      pos = body->close + 1;
    }
    std::size_t after = pos;
    // Among a code block's statements `else` may begin the next line.
    if (code_mode && !line_mode) {
      skip_argument_space();
    } else {
      skip_spaces();
    }
    // A longer word that merely begins with "else" is no branch. The position then goes back to
    // just after the last body, so the space skipped on the way is kept.
    if (!starts_with(*this, U"else") || markup::is_identifier_char(at(pos + 4))) {
      pos = after;
      return result;
    }
    pos += 4;
    skip_spaces();
    if (starts_with(*this, U"if")) {
      pos += 2;
      continue;
    }
    if (auto last = body_at(pos)) {
      // The last branch runs only if no condition held, but its text is passed over in both cases.
      if (!taken) result = run_padded_body(*last);
      pos = last->close + 1;
    }
    return result;
  }
  return result;
}

// Reads the names, evaluates the collection once and then runs the body for each of its values,
// joining the results. The list of values is made before the first iteration, so changes the body
// makes to the collection do not alter the loop.
Value Parser::for_loop() {
  skip_spaces();
  std::vector<std::string> names;
  if (at(pos) == U'(') {
    auto [found, close] = balanced(U'(', U')');
    if (found) {
      std::string inside = slice(pos + 1, close);
      charge(inside.size());
      std::size_t from = 0;
      // Splits at commas and trims each piece: "(k, v)" gives "k" and "v". The last piece has no
      // comma after it, so it ends at the length; blank pieces, such as the one after a trailing
      // comma, are dropped.
      while (from <= inside.size()) {
        std::size_t comma = inside.find(',', from);
        if (comma == std::string::npos) comma = inside.size();
        std::string piece = inside.substr(from, comma - from);
        auto first = piece.find_first_not_of(" \t\n");
        auto last = piece.find_last_not_of(" \t\n");
        if (first != std::string::npos) names.push_back(piece.substr(first, last - first + 1));
        from = comma + 1;
      }
      pos = close + 1;
    }
  } else {
    std::string name = read_path();
    if (!name.empty()) names.push_back(std::move(name));
  }
  skip_spaces();
  if (!starts_with(*this, U"in")) {
    // Without "in" there is nothing to loop over, and the body is jumped over so that it does not
    // show up as content.
    if (auto body = find_body()) pos = body->close + 1;
    return Value::None{};
  }
  pos += 2;
  skip_argument_space();
  Value iterable = argument_value();
  auto body = find_body();
  if (!body) return Value::None{};
  pos = body->close + 1;
  std::vector<Value> items = iteration_values(iterable);
  if (!charge(items.size())) return Value::None{};
  OuterFlow outer(*this);
  Value acc;
  std::size_t count = 0;
  for (Value& item : items) {
    if (count++ >= kMaxIterations || !charge(kIterationSteps)) break;
    // One name takes the whole item. Several names take the elements of an array in order,
    // ignoring whichever of the two is longer; an item that is no array goes to the first name.
    if (names.size() == 1) {
      write_binding(names.front(), std::move(item));
    } else if (names.size() > 1) {
      if (auto* a = item.get_if<Value::Array>()) {
        for (std::size_t i = 0; i < names.size() && i < a->items.size(); ++i) {
          write_binding(names[i], std::move(a->items[i]));
        }
      } else {
        write_binding(names.front(), std::move(item));
      }
    }
    std::size_t after = pos;
    acc = join_values(std::move(acc), run_padded_body(*body));
    pos = after;
    // A continue is used up and the next item follows; a break is used up and ends the loop. A
    // return also ends it but stays pending, so that the call around the loop receives it.
    if (std::holds_alternative<Pending::Continue>(pending.flow)) {
      pending = Pending{};
    } else if (std::holds_alternative<Pending::Break>(pending.flow)) {
      pending = Pending{};
      break;
    } else if (has_pending(*this)) {
      break;
    }
  }
  return acc;
}

// Besides a false condition, a break, a return, the iteration bound and the budget, an iteration
// that leaves the bindings as they were ends the loop, since repeating it would change nothing.
// With x at 0, "while x < 3 { x += 1 }" runs three times, each recording a change, and then the
// condition fails.
Value Parser::while_loop() {
  std::size_t condition_start = pos;
  auto body = find_body();
  if (!body) return Value::None{};
  std::size_t after = body->close + 1;
  OuterFlow outer(*this);
  Value acc;
  // Each iteration reads the condition again.
  std::uint64_t per_iteration = kIterationSteps + (body->open - condition_start);
  for (std::size_t count = 0; count < kMaxIterations && charge(per_iteration); ++count) {
    std::size_t saved_end = end;
    // The condition is read again from its text, with the bound lowered so that it stops before
    // the body.
    pos = condition_start;
    end = std::min(end, body->open);
    skip_argument_space();
    Value condition = argument_value();
    end = saved_end;
    pos = after;
    if (!truth(condition) || condition.is<Value::Func>()) break;
    // Opened after the condition has been read, so only writes made by the body count as changes.
    watches.emplace_back();
    acc = join_values(std::move(acc), run_padded_body(*body));
    pos = after;
    auto changes = std::move(watches.back());
    watches.pop_back();
    bool changed = false;
    while (!changes.empty()) {
      auto node = changes.extract(changes.begin());
      const std::optional<Value>& old = node.mapped();
      auto now = bindings.find(node.key());
      // Compares the value at the iteration's start with the one now, so a name that was changed
      // and set back counts as unchanged. This covers names let inside the body, which code_range
      // has already undone.
      bool same = now == bindings.end() ? !old.has_value() : (old && old->eq(now->second));
      changed = changed || !same;
      // The enclosing iteration keeps its own first record of the name.
      if (!watches.empty()) watches.back().insert(std::move(node));
    }
    if (std::holds_alternative<Pending::Break>(pending.flow)) {
      pending = Pending{};
      break;
    }
    if (std::holds_alternative<Pending::Return>(pending.flow)) break;
    if (std::holds_alternative<Pending::Continue>(pending.flow)) pending = Pending{};
    // Comes after the flow tests, so that a continue is cleared even when the loop ends here.
    if (!changed) break;
  }
  // The head and body are behind the reader however the loop ended, including when the budget
  // refused the first iteration.
  pos = after;
  return acc;
}

// Calls.

Value Parser::named_call(const std::string& name, std::vector<Arg> args) {
  if (auto f = functions.find(name); f != functions.end()) {
    // A copy, because the body may define a function of the same name and so replace the entry
    // while it is running.
    Function fn = f->second;
    return call_bound(fn.parameters, fn.body_start, fn.body_end, std::move(args));
  }
  // A none result is taken as no answer, so the name is then tried under each star import in turn.
  // The arguments are copied for each attempt because a later one may still need them.
  Value result = call(name, args);
  if (!result.is<Value::None>()) return result;
  for (std::size_t i = 0; i < star_modules.size(); ++i) {
    Value again = call(star_modules[i] + "." + name, args);
    if (!again.is<Value::None>()) return again;
  }
  return Value::None{};
}

Value Parser::invoke(const Callee& callee, const std::vector<Arg>& bound, std::vector<Arg> args) {
  // Arguments set ahead come before those of the call, so a function that was given 1 by .with and
  // is then called with 2 receives 1 and 2.
  std::vector<Arg> all = bound;
  for (Arg& arg : args) all.push_back(std::move(arg));
  if (const auto* name = std::get_if<std::string>(&callee)) return named_call(*name, std::move(all));
  const Closure& closure = std::get<Closure>(callee);
  return call_bound(closure.parameters, closure.body_start, closure.body_end, std::move(all));
}

// Binds the arguments to the parameters, reads the body from its range in chars, and then puts
// back the bindings that were hidden. saved points at the names in params, so params must outlive
// the call. Unused arguments are collected by a spread parameter and are otherwise dropped.
Value Parser::call_bound(const std::vector<Parameter>& params, std::size_t body_start, std::size_t body_end,
                         std::vector<Arg> args) {
  if (!charge(kCallSteps + (body_end > body_start ? body_end - body_start : 0))) return Value::None{};
  if (depth >= kMaxDepth) return Value::None{};
  // The bindings of the parameter names, put back after the call. Each is
  // taken out of the map (the node itself, nothing copied) only when its
  // parameter is bound, so a default still sees the outer bindings of the
  // parameters after it; they are put back last to first.
  std::vector<std::pair<const std::string*, decltype(bindings)::node_type>> saved;
  saved.reserve(params.size());
  auto bind_parameter = [&](const std::string& name, Value value) {
    // For an unbound name the extracted node is empty, and the end of the call then only removes
    // the parameter.
    saved.emplace_back(&name, bindings.extract(name));
    bindings.emplace(name, std::move(value));
  };
  std::vector<bool> used(args.size(), false);
  // The first unused argument of a name. Past a few arguments, the named
  // ones are indexed by name (in order) so that a long parameter list
  // against a long argument list costs linear time.
  constexpr std::size_t kLinear = 16;
  std::unordered_map<std::string_view, std::pair<std::vector<std::size_t>, std::size_t>> by_name;
  if (args.size() > kLinear) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // The keys are views into the argument names. That holds because args is not resized here
      // and only the values are moved out of it.
      if (args[i].name) by_name[*args[i].name].first.push_back(i);
    }
  }
  auto take_named = [&](const std::string& name) -> std::optional<std::size_t> {
    if (args.size() <= kLinear) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (!used[i] && args[i].name && *args[i].name == name) return i;
      }
      return std::nullopt;
    }
    auto found = by_name.find(name);
    if (found == by_name.end()) return std::nullopt;
    auto& [positions, next] = found->second;
    if (next == positions.size()) return std::nullopt;
    // Moving next forward hands out each position once. No look at used is needed, because
    // positional matching passes over named arguments.
    return positions[next++];
  };
  // Only moves forward over the arguments, so finding positional ones takes linear time in all.
  std::size_t cursor = 0;
  for (const Parameter& p : params) {
    if (p.spread) continue;
    std::optional<Value> value;
    // A matching name goes first for each parameter, including those without a default.
    if (auto i = take_named(p.name)) {
      used[*i] = true;
      value = std::move(args[*i].get());
    }
    // A parameter with a default is named: positional arguments fill only
    // the parameters without one (`title: "", body` takes the body).
    if (!value && !p.default_range) {
      while (cursor < args.size() && (used[cursor] || args[cursor].name)) ++cursor;
      if (cursor < args.size()) {
        used[cursor] = true;
        value = std::move(args[cursor].get());
        ++cursor;
      }
    }
    // A default is evaluated anew at each call from its place in the text. The parameters before
    // it are already bound, so it can use them. The position and bound of the caller are put back
    // afterwards.
    if (!value && p.default_range) {
      std::size_t saved_pos = pos;
      std::size_t saved_end = end;
      pos = p.default_range->first;
      end = std::min(end, p.default_range->second);
      charge(end > pos ? end - pos : 0);
      skip_argument_space();
      value = argument_value();
      pos = saved_pos;
      end = saved_end;
    }
    // A parameter with neither an argument nor a default is bound to none, and the call goes on.
    bind_parameter(p.name, value ? std::move(*value) : Value(Value::None{}));
  }
  // The spread parameter is bound last, when it is known which arguments are left. It gets a
  // dictionary of two parts: called with 1 and k: 2 left over, "pos" holds the 1 and "named" holds
  // k with 2.
  auto spread = std::find_if(params.begin(), params.end(), [](const Parameter& p) { return p.spread; });
  if (spread != params.end()) {
    Value::Array positional;
    Value::Dict named_args;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (used[i]) continue;
      if (args[i].name) {
        named_args.entries.push_back(DictEntry{*args[i].name, std::move(args[i].get())});
      } else {
        positional.items.push_back(std::move(args[i].get()));
      }
    }
    Value::Dict both;
    both.entries.push_back(DictEntry{"pos", std::move(positional)});
    both.entries.push_back(DictEntry{"named", std::move(named_args)});
    bind_parameter(spread->name, Value(std::move(both)));
  }
  std::size_t saved_pos = pos;
  std::size_t saved_end = end;
  pos = body_start;
  // Set directly and not as a minimum, since the body can lie anywhere in chars, also beyond the
  // caller's current bound.
  end = body_end;
  Value result;
  {
    OuterFlow outer(*this);
    ++depth;
    result = argument_value();
    --depth;
    // A returned value replaces what the body had joined up to then. pending is cleared while
    // outer still lives, so nothing from the body leaks out before the caller's own flow is
    // restored.
    if (auto* r = std::get_if<Pending::Return>(&pending.flow)) result = std::move(r->value);
    pending = Pending{};
  }
  pos = saved_pos;
  end = saved_end;
  // The reverse order matters when two parameters share a name: the later entry holds the first
  // one's value, and the earlier entry, put back last, holds the binding from before the call.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    bindings.erase(*it->first);
    if (!it->second.empty()) bindings.insert(std::move(it->second));
  }
  return result;
}

namespace {

// The TeX a formula shows for a value bound in its scope: the TeX of a
// formula, the text of a number, a string or other content; none for values
// that are no content (functions, collections, none).
std::optional<std::string> formula_tex(const Value& value) {
  if (const auto* held = value.get_if<Value::Inlines>()) {
    std::string tex;
    // The content counts as a formula only if it is not empty and consists of formulas alone; one
    // other element sends it down the text path. The braces make the joined TeX a single group
    // where it is inserted.
    bool formulas = !held->inlines.empty();
    for (const ast::Inline& x : held->inlines) {
      const auto* m = std::get_if<ast::Math>(&x);
      formulas = formulas && m;
      if (m) tex += m->text.view();
    }
    if (formulas) return "{" + tex + "}";
  }
  bool shown = value.is<Value::Int>() || value.is<Value::Number>() || value.is<Value::Str>() ||
               value.is<Value::Inlines>() || value.is<Value::Blocks>();
  if (!shown) return std::nullopt;
  std::string text = value.as_text();
  // Content without text gives no entry, so the name is not replaced by nothing.
  if (text.empty()) return std::nullopt;
  return math::text_tex(text);
}

}  // namespace

// Adds the text to the end of chars and reads it there like any other source. It is not removed
// afterwards; a function defined in it keeps its body as a range of chars.
Value Parser::eval_call(const std::vector<Arg>& args) {
  const Value* first = first_positional(args);
  std::string text = first ? first->as_text() : std::string();
  if (text.empty() || depth >= kMaxDepth) return Value::None{};
  std::u32string added = normalize(text);
  if (!charge(added.size())) return Value::None{};
  // The text is read as code unless the call names markup or math.
  const Value* mode = named(args, "mode");
  std::string mode_text = mode ? mode->as_text() : std::string();
  // Markup starts on a line of its own, so that nothing before it (a
  // letter next to an underscore) changes how it reads.
  if (mode_text == "markup") chars.push_back(U'\n');
  // Taken after the line break added for markup, so that break lies outside the range that is
  // read.
  std::size_t start = chars.size();
  chars += added;
  // The names of a `scope` dictionary hold while the text is read; the
  // bindings they hide are put back after, last to first.
  std::vector<std::pair<std::string, decltype(bindings)::node_type>> hidden;
  if (const Value* scope = named(args, "scope")) {
    if (const auto* d = scope->get_if<Value::Dict>()) {
      for (const DictEntry& e : d->entries) {
        // Leaves the loop and not the function, so the bindings hidden so far are still put back
        // at the end.
        if (!charge(weight(e.value))) break;
        hidden.emplace_back(e.key, bindings.extract(e.key));
        bindings.emplace(e.key, e.value.clone());
      }
    }
  }
  Value result;
  if (mode_text == "markup") {
    // Set rules inside the evaluated markup change these settings only until it ends.
    ast::ListAttributes outer_enum = enum_settings;
    auto outer_markers = list_markers;
    std::size_t saved_end = end;
    end = chars.size();  // the added text lies past the current bound
    ast::Blocks blocks = sub_blocks(start, chars.size());
    end = saved_end;
    enum_settings = outer_enum;
    list_markers = std::move(outer_markers);
    pad_content_edges(blocks, std::u32string_view(chars).substr(start));
    result = Value::Blocks{std::move(blocks)};
  } else if (mode_text == "math") {
    // A formula is no code: the scope's names stand for their values there.
    math::Scope formula_scope;
    if (const Value* scope = named(args, "scope")) {
      if (const auto* d = scope->get_if<Value::Dict>()) {
        for (const DictEntry& e : d->entries) {
          // A value without TeX gets no entry, so its name is read in the formula as it would be
          // without a scope.
          if (auto tex = formula_tex(e.value)) formula_scope.names.insert_or_assign(e.key, std::move(*tex));
        }
      }
    }
    // The converter counts its work against the steps left and reports when they ran out, which is
    // turned into a failure here. The TeX it made is then charged by its length.
    formula_scope.budget = steps_left;
    std::string tex = math::to_tex(std::u32string_view(chars).substr(start), &formula_scope);
    if (formula_scope.exhausted) fail_evaluation("steps");
    charge(tex.size());
    ast::Inlines out;
    out.push_back(ast::Math{ast::MathType::InlineMath, std::move(tex)});
    result = Value::Inlines{std::move(out)};
  } else {
    std::size_t saved_pos = pos;
    std::size_t saved_end = end;
    pos = start;
    end = chars.size();
    // Counts against the same bound that is tested at the top, so evaluated text that evaluates
    // itself comes to an end.
    ++depth;
    result = argument_value();
    --depth;
    pos = saved_pos;
    end = saved_end;
  }
  for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) {
    bindings.erase(it->first);
    if (!it->second.empty()) bindings.insert(std::move(it->second));
  }
  return result;
}

// Asks one group of functions after another, and the first that answers wins, so the order decides
// between groups that know the same name. User functions do not come up here, as named_call looks
// for them first. A missing first argument is read as an empty text by the conversions below.
Value Parser::call(const std::string& name, std::vector<Arg> args) {
  if (auto r = call_builtins(name, args)) return std::move(*r);
  if (auto r = call_table(name, args)) return std::move(*r);
  if (auto r = call_calc(name, args)) return std::move(*r);
  const Value* first = first_positional(args);
  Value result;
  if (name == "str") {
    result = Value::Str{first ? first->as_text() : std::string()};
  } else if (name == "repr") {
    result = Value::Str{first ? value_repr(*first) : std::string()};
  } else if (name == "type") {
    result = Value::Str{type_name(first)};
  } else if (name == "label") {
    result = Value::Label{first ? first->as_text() : std::string()};
  } else if (name == "regex") {
    result = Value::Regex{first ? first->as_text() : std::string()};
  } else if (name == "eval") {
    return eval_call(args);
  } else if (name == "quote") {
    result = quote_call(args);
  } else if (name == "heading") {
    result = heading_call(args);
  } else if (name == "title") {
    // The document's title (or the content given) as a block of its own.
    ast::Inlines shown;
    if (first) {
      shown = first->clone().into_inlines();
    } else if (auto t = metadata.find("title"); t != metadata.end()) {
      // The metadata title is used only when it is stored as inlines. With neither an argument nor
      // such a title, the result stays none.
      if (const auto* m = std::get_if<ast::MetaInlines>(&t->second)) shown = m->content;
    }
    if (!shown.empty()) {
      ast::Blocks held;
      held.push_back(ast::Para{std::move(shown)});
      ast::Blocks out;
      out.push_back(ast::Div{ast::make_attr("", {"title"}), std::move(held)});
      result = Value::Blocks{std::move(out)};
    }
  } else if (name == "bibliography") {
    result = bibliography_call(args, metadata);
  } else if (auto r = call_files(name, args)) {
    return std::move(*r);  // include, import and data files
  } else if (auto r = call_methods(name, args)) {
    return std::move(*r);
  } else if (auto r = call_symbols(name, args)) {
    return std::move(*r);
  } else if (name.starts_with("sym.") || name.starts_with("math.")) {
    // The symbol is looked up without its module first and then under the full name; failing both,
    // the arguments pass through as content.
    if (auto s = symbol_value(name.substr(name.find('.') + 1))) return std::move(*s);
    if (auto s = symbol_value(name)) return std::move(*s);
    result = pass_through(args);
  } else if (auto s = symbol_value(name); s && args.empty()) {
    // Only a call without arguments gives the symbol; with arguments the name falls to the branch
    // below.
    return std::move(*s);
  } else {
    // A symbol is no function: called, it answers as an unknown name does.
    ++pass_throughs;
    result = pass_through(args);
  }
  // A string built here can be longer than the code that asked for it, so its length is paid for.
  // Branches that return early do not reach this charge.
  if (const auto* s = result.get_if<Value::Str>()) charge(s->text.size());
  return result;
}

}  // namespace velto_readers::typst
