/*
 * Turns a paragraph's flat list of formatted atoms into nested inlines, and reshapes inline lists
 * for headings and links. Building takes two passes: monospace atoms are first collapsed into code
 * nodes, then a stack of open wrappers is compared with what each atom needs, so that wrappers
 * close and open only where neighbours differ. Heading stripping and linking work on lists that
 * are already nested. Apart from the fields of a style record, no state outlives a call.
 */
#include "velto-readers/src/rtf/inlines.hpp"

#include <array>

#include "velto-core/src/stack.hpp"

namespace velto_readers::rtf::inlines {

namespace ast = velto_ast::ast;

namespace {

// A new wrapper also needs a flag in CharFormat and same_wrappers, a line in wrappers_of, wrap and
// wrapper_content, and a larger array in wrappers_of and build_inlines.
enum class Wrapper : std::uint8_t { Strong, Emph, Strikeout, Subscript, Superscript, SmallCaps, Underline };

// The atom's wrappers, outermost first; returns how many.
std::size_t wrappers_of(const CharFormat& f, std::array<Wrapper, 7>& out) {
  // The fixed order lets neighbouring atoms share a prefix: bold italic always gives Strong then
  // Emph, whichever was switched on first.
  std::size_t n = 0;
  if (f.bold) out[n++] = Wrapper::Strong;
  if (f.italic) out[n++] = Wrapper::Emph;
  if (f.strikeout) out[n++] = Wrapper::Strikeout;
  if (f.subscript) out[n++] = Wrapper::Subscript;
  if (f.superscript) out[n++] = Wrapper::Superscript;
  if (f.small_caps) out[n++] = Wrapper::SmallCaps;
  if (f.underline) out[n++] = Wrapper::Underline;
  return n;
}

ast::Inline wrap(Wrapper w, ast::Inlines content) {
  switch (w) {
    case Wrapper::Strong: return ast::Strong{std::move(content)};
    case Wrapper::Emph: return ast::Emph{std::move(content)};
    case Wrapper::Strikeout: return ast::Strikeout{std::move(content)};
    case Wrapper::Subscript: return ast::Subscript{std::move(content)};
    case Wrapper::Superscript: return ast::Superscript{std::move(content)};
    case Wrapper::SmallCaps: return ast::SmallCaps{std::move(content)};
    case Wrapper::Underline: return ast::Underline{std::move(content)};
  }
  // Reached only for a value outside the enumerators.
  return ast::Str{};
}

// Monospace text, spaces and breaks become one Code atom per run of equal
// wrapper flags.
std::vector<Atom> collapse_mono(std::vector<Atom> atoms) {
  std::vector<Atom> out;
  out.reserve(atoms.size());
  bool open = false;
  Atom run;
  // Emits the pending run, if there is one. The code node keeps the run's wrapper flags, so bold
  // monospace text becomes Code inside Strong.
  auto close = [&] {
    if (!open) return;
    Atom code;
    code.kind = Atom::Kind::Node;
    code.format = run.format;
    code.format.monospace = false;
    code.node = ast::Inline(ast::Code{ast::Attr{}, std::move(run.text)});
    out.push_back(std::move(code));
    // The text was moved out, so the run starts again from a fresh atom.
    run = Atom{};
    open = false;
  };
  for (Atom& a : atoms) {
    if (a.kind != Atom::Kind::Node && a.format.monospace) {
      // Only the wrapper flags split a run; a change of caps or hidden does not. Text "a", a space
      // and text "b", all plain monospace, give one Code "a b".
      if (open && !a.format.same_wrappers(run.format)) close();
      if (!open) {
        open = true;
        run.format = a.format;
      }
      if (a.kind == Atom::Kind::Text) run.text += a.text;
      if (a.kind == Atom::Kind::Space) run.text += ' ';
      if (a.kind == Atom::Kind::Break) run.text += '\n';
      continue;
    }
    // The run must come out before the atom that ended it, or the order of the paragraph would
    // change.
    close();
    out.push_back(std::move(a));
  }
  close();
  return out;
}

// Returns a pointer into the given inline, valid only while that inline stays in place. Spans,
// code and other kinds give null, which linkify takes as content to be linked.
ast::Inlines* wrapper_content(ast::Inline& in) {
  if (auto* x = std::get_if<ast::Emph>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Underline>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Strong>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Strikeout>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Superscript>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Subscript>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::SmallCaps>(&in)) return &x->content;
  return nullptr;
}

}  // namespace

// Fields stay empty until a word sets them, so a style can tell "switched off" from "not
// mentioned". The word "plain" sets explicit false values and leaves the font alone.
void StyleFormat::apply_control(std::string_view name, bool has_param, std::int32_t param) {
  // Only an explicit zero switches off: "\b" and "\b1" give true, "\b0" false.
  const bool value = !(has_param && param == 0);
  if (name == "b") bold = value;
  else if (name == "i") italic = value;
  else if (name == "v") hidden = value;
  else if (name == "f") font = has_param ? std::optional<std::int32_t>(param) : std::nullopt;
  else if (name == "ul") underline = value;
  else if (name == "uld" || name == "ulw" || name == "uldb" || name == "ulth" || name == "ulthd" ||
           name == "uldash" || name == "ulwave" || name == "uldashd" || name == "ulhwave" || name == "uldashdd")
    underline = true;
  else if (name == "ulnone") underline = false;
  else if (name == "strike" || name == "striked") strikeout = value;
  else if (name == "super" || name == "superscript") superscript = value;
  else if (name == "sub" || name == "subscript") subscript = value;
  else if (name == "nosupersub") superscript = subscript = false;
  else if (name == "scaps") small_caps = value;
  else if (name == "caps") all_caps = value;
  else if (name == "plain")
    bold = italic = underline = strikeout = superscript = subscript = small_caps = all_caps = hidden = false;
}

// For bold "a", bold italic "b" and italic "c", the stack grows to Strong, then Strong and Emph.
// Atom "c" needs Emph outermost, which does not match Strong, so both close and the result is
// Strong[a, Emph[b]], Emph[c].
ast::Inlines build_inlines(std::vector<Atom> atoms) {
  atoms = collapse_mono(std::move(atoms));
  ast::Inlines output;
  std::vector<std::pair<Wrapper, ast::Inlines>> stack;
  // Closes the innermost wrappers until k remain. Each is popped before its destination is chosen,
  // because it belongs to the wrapper that is then on top.
  auto close_to = [&](std::size_t k) {
    while (stack.size() > k) {
      auto [w, content] = std::move(stack.back());
      stack.pop_back();
      ast::Inline done = wrap(w, std::move(content));
      (stack.empty() ? output : stack.back().second).push_back(std::move(done));
    }
  };
  for (Atom& a : atoms) {
    std::array<Wrapper, 7> ws{};
    const std::size_t n = wrappers_of(a.format, ws);
    std::size_t k = 0;
    while (k < n && k < stack.size() && stack[k].first == ws[k]) ++k;
    close_to(k);
    for (std::size_t i = k; i < n; ++i) stack.emplace_back(ws[i], ast::Inlines{});
    // Taken only after the stack has its final shape for this atom, since emplace_back may move
    // the elements.
    ast::Inlines& target = stack.empty() ? output : stack.back().second;
    switch (a.kind) {
      case Atom::Kind::Text: target.push_back(ast::Str{std::move(a.text)}); break;
      case Atom::Kind::Space: target.push_back(ast::Space{}); break;
      case Atom::Kind::Break: target.push_back(ast::LineBreak{}); break;
      case Atom::Kind::Node:
        if (a.node) target.push_back(std::move(*a.node));
        break;
    }
  }
  // Wrappers still open after the last atom have not reached the output yet.
  close_to(0);
  return output;
}

std::optional<std::string> mono_code_block(const std::vector<Atom>& atoms) {
  std::string text;
  for (const Atom& a : atoms) {
    // Comparing with a default format demands that no wrapper flag is set, so one bold atom or one
    // node rejects the whole paragraph. An empty list passes and gives an empty string.
    if (a.kind == Atom::Kind::Node || !a.format.monospace || !a.format.same_wrappers(CharFormat{})) {
      return std::nullopt;
    }
    if (a.kind == Atom::Kind::Text) text += a.text;
    if (a.kind == Atom::Kind::Space) text += ' ';
    if (a.kind == Atom::Kind::Break) text += '\n';
  }
  return text;
}

ast::Inlines strip_heading_emphasis(ast::Inlines list) {
  // A bookmark that spans the whole heading (the heading's anchor) keeps
  // its place; the emphasis inside it is stripped as if it stood alone.
  // Bookmarks may nest to any depth, so the walk down is a loop.
  ast::Inlines* at = &list;
  while (at->size() == 1) {
    auto* span = std::get_if<ast::Span>(&(*at)[0]);
    if (span == nullptr) break;
    at = &span->content;
  }
  while (at->size() == 1) {
    // The content is moved out first because it lives inside the list about to be overwritten.
    // Strong[Emph[x]] takes two rounds to become x; a list of two or more items is left as it is.
    ast::Inlines inner;
    if (auto* s = std::get_if<ast::Strong>(&(*at)[0])) {
      inner = std::move(s->content);
    } else if (auto* e = std::get_if<ast::Emph>(&(*at)[0])) {
      inner = std::move(e->content);
    } else {
      break;
    }
    *at = std::move(inner);
  }
  return list;
}

// With "a", Emph[b], "c" the result is Link[a], Emph[Link[b]], Link[c].
ast::Inlines linkify(const ast::Target& target, ast::Inlines list) {
  ast::Inlines out;
  ast::Inlines pending;
  auto flush_link = [&] {
    if (pending.empty()) return;
    out.push_back(ast::Link{ast::Attr{}, std::move(pending), target});
    pending = ast::Inlines{};
  };
  for (ast::Inline& in : list) {
    if (ast::Inlines* content = wrapper_content(in)) {
      // The stretch before a wrapper becomes its link first, which keeps the order.
      flush_link();
      // Recursion follows the nesting of the wrappers, so each level goes through the stack
      // helper.
      velto_core::stack::maybe_grow(64 * 1024, 1024 * 1024,
                                    [&] { *content = linkify(target, std::move(*content)); });
      out.push_back(std::move(in));
    } else {
      pending.push_back(std::move(in));
    }
  }
  flush_link();
  return out;
}

}  // namespace velto_readers::rtf::inlines
