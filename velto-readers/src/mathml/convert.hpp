// The converter over any `MathTree`: the element dispatcher, rows and
// their fence pairing, mfenced, tables, scripts, stacks and roots.  Only the
// instance files of the element trees include this header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/mathml/fences.hpp"
#include "velto-readers/src/mathml/mathml.hpp"
#include "velto-readers/src/mathml/symbols.hpp"
#include "velto-readers/src/mathml/text.hpp"
#include "velto-readers/src/mathml/tokens.hpp"

namespace velto_readers::mathml::detail {

// Both sizes are handed to maybe_grow where recursion deepens: from an element into its children,
// and from a row into an open fence.
inline constexpr std::size_t kRedZone = 64 * 1024;
inline constexpr std::size_t kSegment = 4 * 1024 * 1024;

// The rendering context passed down the tree, copied by value.
struct Style {
  // Survives through containers until an element uses it: an mrow asking for bold hands the
  // request to each child, while an mstyle applies it once and clears it.
  std::optional<std::string_view> pending_face;  // a face requested and not yet applied
  std::string_view face = "normal";              // the face an enclosing mstyle applied
  Faces faces;                                   // the face commands in force
  // Nothing sets this back to false, so every row below a script, however deep, stays unpaired.
  bool in_script = false;                        // rows are not fence-paired
  // An element at kDepthLimit or beyond renders as nothing, so code that steps over elements
  // without going through render must add their levels itself.
  unsigned depth = 0;                            // element levels below math
};

// The functions are static and keep no state: context goes down in a Style copied at each level,
// and results come back up as a Piece whose flags tell the caller how to brace, space or regroup
// the TeX.
template <MathTree E>
struct Converter {
  using Ops = TreeOps<E>;
  using Children = std::vector<const E*>;

  static std::string_view name(const E& e) { return Ops::local_name(e); }
  static bool named(const E* e, std::string_view n) { return e && name(*e) == n; }
  static Children children(const E& e) { return Ops::element_children(e); }
  // Children are looked up by position, and null for a missing one becomes empty TeX, so an mfrac
  // with one child still yields both brace pairs, as in "\frac{a}{}".
  static const E* nth(const Children& c, std::size_t i) { return i < c.size() ? c[i] : nullptr; }

  // A missing child renders as the empty piece.
  static Piece render(const E* e, const Style& style) {
    if (!e || style.depth >= kDepthLimit) return Piece{};
    return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return render_element(*e, style); });
  }

  // For places that supply their own braces: the flags of the piece are dropped and just its
  // trimmed TeX is kept.
  static std::string rendered(const E* e, const Style& style) { return trim_row(render(e, style).tex); }

  // Renders children as an inferred row. A lone piece is returned untouched, so its flags and its
  // unwrapped body stay visible to an outer fence or script. Any other number, zero included,
  // becomes one grouped piece, which brace_base later encloses in braces.
  static Piece wrap(const Children& kids, const Style& style) {
    std::vector<Piece> pieces = assemble(kids, 0, style, false, 0).pieces;
    if (pieces.size() == 1) return std::move(pieces.front());
    Tokens tokens;
    flatten(pieces, tokens);
    Piece p;
    p.tex = trim_row(tokens.text());
    p.grouped = true;
    return p;
  }

  // Trims again because the lone piece that wrap passes through has not been trimmed.
  static std::string render_row(const Children& kids, const Style& style) {
    return trim_row(wrap(kids, style).tex);
  }

  static Style script_style(const Style& style) {
    Style s = style;
    s.in_script = true;
    return s;
  }

  // Works with two styles: `style` is what the parent handed down, and `child` is this element's
  // own, one level deeper and with the face request resolved. Token elements return before the
  // children are collected, and names not matched fall through to a plain row.
  static Piece render_element(const E& e, const Style& style) {
    Style child = style;
    child.depth = style.depth + 1;
    std::string_view command;
    std::optional<std::string> variant = Ops::attribute(e, "mathvariant");
    // The element's own mathvariant wins over a request inherited from above.
    std::optional<std::string_view> request = variant ? std::optional<std::string_view>(*variant)
                                                      : style.pending_face;
    child.pending_face.reset();
    if (request) {
      SelectedFace sf = selected_face(*request);
      child.pending_face = sf.name;
      // The command stays empty when the enclosing mstyle already applied this face, so an
      // identifier does not repeat it.
      if (sf.name != style.face) command = sf.command;
    }

    std::string_view n = name(e);
    if (n == "mi") {
      return render_identifier(trim_token(Ops::inner_text(e)), command, style.faces);
    }
    if (n == "mn") {
      Piece p;
      p.tex = map_characters(trim_token(Ops::inner_text(e)), style.faces);
      // Simple pieces let render_group write plain parentheses, so a number in parentheses comes
      // out as "(2)" without "\left" and "\right".
      p.simple = true;
      return p;
    }
    if (n == "mo") return render_operator(trim_token(Ops::inner_text(e)), style.faces);
    if (n == "mtext") {
      std::string text = Ops::inner_text(e);
      std::string_view t = trim_white(text);
      Piece p;
      // Blank text returns early so that no face command is put around nothing; the piece counts
      // as simple and does not force stretchy fences around its group.
      if (t.empty()) {
        p.simple = true;
        return p;
      }
      p.tex = in_text_face(child.pending_face, escape_text(t, style.faces));
      return p;
    }
    if (n == "ms") return render_string(e, style, child);
    if (n == "mspace") {
      std::optional<std::string> width = Ops::attribute(e, "width");
      // A missing width and one that space_mu cannot read both end as a space of 0.
      std::optional<std::int32_t> mu = width ? space_mu(*width) : std::nullopt;
      Piece p;
      p.tex = space_command(mu.value_or(0));
      p.simple = true;
      p.kind = 2;
      return p;
    }
    Children kids = children(e);
    if (n == "mfrac") {
      Piece p;
      // Neither grouped nor scripted is set, so a fraction used as a script base gets no extra
      // braces: "\frac{1}{2}^{n}".
      p.tex = "\\frac{" + rendered(nth(kids, 0), child) + "}{" + rendered(nth(kids, 1), child) + "}";
      return p;
    }
    // The scripted mark makes an outer script brace this one as its base. An msup over an msub
    // gives "{x_{1}}^{2}"; without the braces, nested subscripts would make TeX stop with a double
    // subscript error.
    if (n == "msub" || n == "msup") return scripted(render_script(kids, n == "msub" ? "_" : "^", child));
    if (n == "msubsup") {
      Style script = script_style(child);
      // Both scripts hang on one base here; building this as an msub inside an msup would brace
      // the inner part and shift the superscript.
      return scripted(brace_base(render(nth(kids, 0), child)) + "_{" + rendered(nth(kids, 1), script) +
                      "}^{" + rendered(nth(kids, 2), script) + "}");
    }
    if (n == "munder") return scripted(render_under(kids, child));
    if (n == "mover") {
      Piece base = render(nth(kids, 0), child);
      return scripted(stack_over(kids, 1, trim_row(base.tex), base.takes_limits, child));
    }
    if (n == "munderover") return scripted(render_underover(kids, child));
    // The element takes any number of children as an inferred row, so they are assembled together
    // instead of being picked by position.
    if (n == "msqrt") return scripted("\\sqrt{" + render_row(kids, child) + "}");
    if (n == "mroot") return scripted(render_root(kids, child));
    if (n == "mmultiscripts") return render_multiscripts(kids, child);
    if (n == "mtable") {
      Piece p;
      // A table reached here has no fences of its own; the fenced forms are caught earlier, in
      // assemble and render_fenced, before the table is rendered as an element.
      p.tex = render_mtable(kids, "matrix", child);
      return p;
    }
    if (n == "mfenced") return render_fenced(e, kids, child);
    if (n == "mstyle") return render_style(kids, style, child);
    if (n == "mphantom") return scripted("\\phantom{" + render_row(kids, child) + "}");
    if (n == "menclose") {
      std::string body = render_row(kids, child);
      std::optional<std::string> notation = Ops::attribute(e, "notation");
      std::optional<std::string_view> c = enclose_command(notation ? std::string_view(*notation) : "");
      Piece p;
      // A notation without a command leaves just the contents.
      p.tex = c ? std::string(*c) + "{" + body + "}" : body;
      return p;
    }
    if (n == "semantics") {
      // Takes the first child that is not an annotation and ignores the rest; with annotations
      // alone the result is empty.
      for (const E* k : kids) {
        std::string_view kn = name(*k);
        if (kn != "annotation" && kn != "annotation-xml") return render(k, child);
      }
      return Piece{};
    }
    return wrap(kids, child);
  }

  static Piece scripted(std::string tex) {
    Piece p;
    p.tex = std::move(tex);
    p.scripted = true;
    return p;
  }

  // ms: the quotes go through the same escaping as the string, so that an
  // attribute cannot put raw TeX into the formula.
  static Piece render_string(const E& e, const Style& style, const Style& child) {
    std::optional<std::string> lquote = Ops::attribute(e, "lquote");
    std::optional<std::string> rquote = Ops::attribute(e, "rquote");
    std::string text = Ops::inner_text(e);
    std::string quoted = lquote.value_or("\u201C");
    quoted.append(trim_white(text));
    quoted.append(rquote.value_or("\u201D"));
    Piece p;
    p.tex = in_text_face(child.pending_face, escape_text(quoted, style.faces));
    return p;
  }

  // Applies the pending face once around the whole row and records it in `face` and `faces`, so
  // children asking for the same face add no second command. If that face is already in force, the
  // row is returned without a wrapper and keeps its piece flags.
  static Piece render_style(const Children& kids, const Style& style, const Style& child) {
    SelectedFace sf = selected_face(child.pending_face.value_or("normal"));
    Style inner = child;
    inner.pending_face.reset();
    inner.face = sf.name;
    if (sf.name == style.face) return wrap(kids, inner);
    inner.faces = style.faces.with(Faces::bit(sf.command));
    Piece p;
    p.tex = std::string(sf.command) + "{" + render_row(kids, inner) + "}";
    return p;
  }

  // ---- rows and fences

  static std::optional<Fence> mo_fence(const E& mo) {
    std::string text = Ops::inner_text(mo);
    return fence_of(trim_token(text));
  }

  static std::string trimmed_text(const E& e) { return std::string(trim_white(Ops::inner_text(e))); }

  // The pieces of a row from `start` on; `nested` inside an open fence,
  // `groups` the fence groups open around it in this row.
  static Level assemble(const Children& kids, std::size_t start, const Style& style, bool nested,
                        unsigned groups) {
    Level level;
    std::vector<Piece>& pieces = level.pieces;
    const std::size_t n = kids.size();
    // Index just past the last finished group or matrix. An unmatched closing fence encloses the
    // pieces from here on, so earlier groups are left alone.
    std::size_t mark = 0;
    // Set once a "\middle" bar or stretchy operator has been seen; from then on each added piece
    // rechecks whether the row needs wrapping.
    bool middle = false;
    bool wrap_all = false;
    // The "\middle" bars of this row not enclosed by a group: TeX needs a
    // "\left" ... "\right" around each, so the row is wrapped while any is.
    std::vector<std::size_t> bare_middles;
    // Asks for more than one piece since `mark`: a stretchy operator on its own does not cause
    // wrapping, but the next piece beside it does. Once set, the flag holds until an unmatched
    // closing fence clears it.
    auto update_wrap = [&] { wrap_all = wrap_all || pieces.size() > mark + 1; };
    // A lone child is rendered for itself: a single mo is never a fence.
    auto single = [&] {
      // Runs after the loop because a lone "(" has by then been taken for an open group; the
      // result is discarded and the mo is rendered again as an operator. `start` can equal `n`
      // when an opening fence ends the row, and then nothing matches.
      if (n - start == 1 && named(kids[start], "mo")) {
        pieces.clear();
        bare_middles.clear();
        pieces.push_back(render(kids[start], style));
      }
    };

    // No fence pairing in scripts: every child becomes one piece and `close` stays absent.
    if (style.in_script) {
      for (std::size_t i = start; i < n; ++i) pieces.push_back(render(kids[i], style));
      single();
      level.next = n;
      return level;
    }

    for (std::size_t i = start; i < n;) {
      // Must come before the fence test, or the first mo would open a group and the table would
      // lose its chance of a matrix environment. A pair of fences without such an environment
      // falls through to ordinary pairing.
      if (i + 2 < n && named(kids[i], "mo") && named(kids[i + 1], "mtable") && named(kids[i + 2], "mo")) {
        Style table = style;
        // The table is not passed through render, so its level is added and checked by hand.
        table.depth = style.depth + 1;
        if (table.depth < kDepthLimit) {
          if (auto m = fenced_matrix(children(*kids[i + 1]), trimmed_text(*kids[i]),
                                     trimmed_text(*kids[i + 2]), table)) {
            Piece p;
            p.tex = std::move(*m);
            pieces.push_back(std::move(p));
            mark = pieces.size();
            i += 3;
            continue;
          }
        }
      }
      std::optional<Fence> fence = named(kids[i], "mo") ? mo_fence(*kids[i]) : std::nullopt;
      if (fence) {
        std::uint8_t k = fence->cls;
        // Bars look the same on both sides, so position decides: they open just as the first child
        // of an outermost row.
        bool opening = k == symbols::kOpen || k == symbols::kOpenPlain ||
                       (!nested && i == start &&
                        (k == symbols::kDoubleBar || k == symbols::kBar || k == symbols::kTripleBar));
        // A single bar closes only as the last child, while double and triple bars close wherever
        // they do not open. In "| x |" the bar at index 0 opens, and the one at index 2, with n =
        // 3, closes; a bar in between becomes "\middle".
        bool closing = k == symbols::kClose || k == symbols::kDoubleBar || k == symbols::kClosePlain ||
                       k == symbols::kTripleBar || (k == symbols::kBar && i == n - 1);
        if (opening && groups < kDepthLimit) {
          // Each open fence recurses once even though the children are siblings, hence the stack
          // check and the `groups` bound. The inner level reports the closing fence and the child
          // after it; if the row ends first, `close` is absent and the group gets an empty right
          // side.
          Level inner = velto_core::stack::maybe_grow(
              kRedZone, kSegment, [&] { return assemble(kids, i + 1, style, true, groups + 1); });
          pieces.push_back(render_group(*fence, inner.pieces, inner.close));
          i = inner.next;
          mark = pieces.size();
          continue;
        }
        if (!opening && closing) {
          if (nested) {
            // The same rule as for a lone child, applied to a single mo between two fences, which
            // may have been added as a stretchy fence.
            if (i - start == 1 && named(kids[start], "mo")) {
              pieces.clear();
              pieces.push_back(render(kids[start], style));
            }
            // The level that opened the group renders it; here the closing fence is merely handed
            // back and stepped over.
            level.close = std::move(*fence);
            level.next = i + 1;
            return level;
          }
          // A closing fence with no partner in the outermost row: everything since `mark` moves
          // into a group whose left side is empty.
          std::vector<Piece> enclosed(std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(mark)),
                                      std::make_move_iterator(pieces.end()));
          // Bars at or after `mark` now sit inside that group and are no longer bare. Ones before
          // `mark` stay listed, and still cause wrapping at the end although `wrap_all` is reset
          // below.
          pieces.resize(mark);
          while (!bare_middles.empty() && bare_middles.back() >= mark) bare_middles.pop_back();
          pieces.push_back(render_group(Fence{}, enclosed, *fence));
          mark = pieces.size();
          middle = false;
          wrap_all = false;
          ++i;
          continue;
        }
        if (!opening && k == symbols::kBar) {
          Piece p;
          p.tex = "\\middle" + fence->tex;
          p.spaced = true;
          // Records the index the bar is about to take, so this must precede the push.
          bare_middles.push_back(pieces.size());
          pieces.push_back(std::move(p));
          middle = true;
          update_wrap();
          ++i;
          continue;
        }
        if (k == symbols::kStretchy) {
          Piece p;
          p.tex = fence->tex;
          pieces.push_back(std::move(p));
          middle = true;
          update_wrap();
          ++i;
          continue;
        }
        // An opening fence past the bound is an ordinary operator.
      }
      pieces.push_back(render(kids[i], style));
      if (middle) update_wrap();
      ++i;
    }
    single();
    level.next = n;
    // Nested levels skip this because their caller puts them in a group. With both sides absent,
    // render_group also keeps the unwrapped body, so an mfenced around this row can replace the
    // empty fences with its own instead of nesting them.
    if (!nested && (wrap_all || !bare_middles.empty())) {
      Piece all = render_group(Fence{}, pieces, Fence{});
      pieces.clear();
      pieces.push_back(std::move(all));
    }
    return level;
  }

  static Piece render_fenced(const E& e, const Children& kids, const Style& style) {
    std::string open = Ops::attribute(e, "open").value_or("(");
    std::string close = Ops::attribute(e, "close").value_or(")");
    if (!style.in_script && kids.size() == 1 && named(kids[0], "mtable")) {
      Style table = style;
      table.depth = style.depth + 1;
      if (table.depth < kDepthLimit) {
        if (auto m = fenced_matrix(children(*kids[0]), open, close, table)) {
          Piece p;
          p.tex = std::move(*m);
          return p;
        }
      }
    }
    std::vector<std::string> separators = separator_list(Ops::attribute(e, "separators").value_or(","));
    std::vector<Piece> pieces;
    for (std::size_t j = 0; j < kids.size(); ++j) {
      if (j > 0 && !separators.empty()) {
        // The last separator repeats when there are too few: with ";," and children a, b, c, d the
        // indexes are 0, 1, 1, giving a;b,c,d.
        pieces.push_back(render_operator(separators[std::min(j - 1, separators.size() - 1)], style.faces));
      }
      Piece p = render(kids[j], style);
      // An empty child is left out, but the separator before it remains.
      if (!p.tex.empty()) pieces.push_back(std::move(p));
    }
    return fenced_result(std::move(pieces), open, close, style.faces, style.in_script);
  }

  // ---- tables

  // A table between the fences of these texts, as its matrix environment.
  static std::optional<std::string> fenced_matrix(const Children& rows, std::string_view open,
                                                  std::string_view close, const Style& table) {
    // Checked before anything is rendered, so a refusal costs no work and the caller can treat the
    // table as an ordinary child.
    auto env = matrix_environment(open, close);
    if (!env) return std::nullopt;
    std::string inner = render_mtable(rows, env->environment, table);
    if (env->left.empty()) return inner;
    return "\\left" + std::string(env->left) + " " + inner + " \\right" + std::string(env->right);
  }

  // `table` is the style of the table element itself.
  static std::string render_mtable(const Children& kids, std::string_view environment, const Style& table) {
    Style cell_style = table;
    // Two levels for the mtr and mtd, which are walked here and not rendered as elements.
    cell_style.depth = table.depth + 2;
    std::vector<std::vector<std::string>> rows;
    for (const E* row : kids) {
      // Children other than mtr, and row children other than mtd, are dropped.
      if (name(*row) != "mtr") continue;
      std::vector<std::string>& cells = rows.emplace_back();
      for (const E* cell : children(*row)) {
        if (name(*cell) != "mtd") continue;
        std::string text;
        // Past the depth limit the cell is still added as empty text, so the columns after it keep
        // their places.
        if (cell_style.depth < kDepthLimit) {
          Piece p = wrap(children(*cell), cell_style);
          if (!p.tex.empty()) {
            Tokens tokens;
            flatten({&p, 1}, tokens);
            text = tokens.take();
          }
        }
        cells.push_back(std::move(text));
      }
    }
    return matrix_text(rows, environment);
  }

  // ---- scripts, stacks and roots

  static std::string render_script(const Children& kids, std::string_view mark, const Style& style) {
    std::string base = brace_base(render(nth(kids, 0), style));
    return base + std::string(mark) + "{" + rendered(nth(kids, 1), script_style(style)) + "}";
  }

  static std::string under_construct(const Piece& base, const std::string& under) {
    std::string b = trim_row(base.tex);
    if (base.takes_limits) return b + "\\limits_{" + under + "}";
    return "\\underset{" + under + "}{" + b + "}";
  }

  static std::string render_under(const Children& kids, const Style& style) {
    Piece base = render(nth(kids, 0), style);
    return under_construct(base, rendered(nth(kids, 1), script_style(style)));
  }

  // Recognises an accent by the text of the over child, whatever element holds it. The commands
  // are applied in list order, so the last one ends up outermost.
  static std::string stack_over(const Children& kids, std::size_t index, std::string base, bool limits,
                                const Style& style) {
    const E* over = nth(kids, index);
    std::string a = over ? trimmed_text(*over) : std::string();
    if (auto commands = accent_commands(a)) {
      for (std::string_view c : *commands) base = std::string(c) + "{" + base + "}";
      return base;
    }
    std::string o = rendered(over, script_style(style));
    if (limits) return base + "\\limits^{" + o + "}";
    return "\\overset{" + o + "}{" + base + "}";
  }

  static std::string render_underover(const Children& kids, const Style& style) {
    Piece base = render(nth(kids, 0), style);
    std::string under = rendered(nth(kids, 1), script_style(style));
    const E* at = nth(kids, 2);
    // Looks through wrappers with exactly one child, such as an mrow around an mo, to find the
    // operator that is really on top.
    while (at && name(*at) != "mo") {
      Children below = children(*at);
      if (below.size() != 1) break;
      at = below[0];
    }
    if (at && name(*at) == "mo") {
      std::string text = trimmed_text(*at);
      if (auto c = single_code_point(text); c && symbols::stacks_over(*c)) {
        // The accent or brace goes over the base and under script together. Limits are off because
        // under_construct has already placed the under part.
        return stack_over(kids, 2, under_construct(base, under), false, style);
      }
    }
    std::string b = trim_row(base.tex);
    std::string over = rendered(nth(kids, 2), script_style(style));
    if (base.takes_limits) return b + "\\limits_{" + under + "}^{" + over + "}";
    return "\\underset{" + under + "}{\\overset{" + over + "}{" + b + "}}";
  }

  static std::string render_root(const Children& kids, const Style& style) {
    std::string base = rendered(nth(kids, 0), style);
    Piece index = render(nth(kids, 1), style);
    std::string i;
    if (!index.tex.empty()) {
      Tokens tokens;
      flatten({&index, 1}, tokens);
      i = tokens.take();
    }
    // MathML gives the base first and the index second; TeX wants them the other way round.
    return "\\sqrt[" + i + "]{" + base + "}";
  }

  static std::string script_token(const E* e, const Style& style) {
    // A none element holds an empty place in a sub and sup pair.
    if (named(e, "none")) return {};
    return rendered(e, style);
  }

  static Piece render_multiscripts(const Children& kids, const Style& style) {
    Piece base = render(nth(kids, 0), style);
    ScriptSide post, pre;
    ScriptSide* current = &post;
    for (std::size_t i = 1; i < kids.size();) {
      if (named(kids[i], "mprescripts")) {
        current = &pre;
        ++i;
        continue;
      }
      // Fixed before the lookahead below can switch sides. For base, a, mprescripts, b, c the lone
      // a goes to the post side with an empty superscript, and b and c become the pre pair.
      ScriptSide* side = current;
      std::string sub = script_token(kids[i], style);
      std::string sup;
      if (i + 1 < kids.size()) {
        if (named(kids[i + 1], "mprescripts")) {
          current = &pre;
        } else {
          sup = script_token(kids[i + 1], style);
        }
        i += 2;
      } else {
        ++i;
      }
      side->present = true;
      // Further pairs on the same side are joined into one subscript and one superscript.
      side->subs += sub;
      side->sups += sup;
    }
    return multiscripts_piece(base, pre, post);
  }
};

}  // namespace velto_readers::mathml::detail

namespace velto_readers::mathml {

template <MathTree E>
std::string to_tex(const E& math) {
  using C = detail::Converter<E>;
  // Only the children of math are rendered, starting at depth 0; attributes on math itself are not
  // consulted.
  Piece p = C::wrap(C::children(math), detail::Style{});
  std::string tex = trim_row(p.tex);
  return p.lead_group ? "{}" + tex : tex;
}

}  // namespace velto_readers::mathml
