// The block parser: one pass over a slice of prepared lines, trying the
// constructs in a fixed order at each line.  Nested bodies are views of the
// same lines with their indentation cut off, parsed by `nested_blocks`.
#include <algorithm>
#include <climits>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/rst/definitions.hpp"
#include "velto-readers/src/rst/directives.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/markers.hpp"
#include "velto-readers/src/rst/parser.hpp"
#include "velto-readers/src/transliterate.hpp"

namespace velto_readers::rst {

using namespace markers;
using inline_helpers::push_text;
using inline_helpers::trim_spaces;

namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;

// Titles and adornment lines are compared by this length, so blanks around them count for nothing.
std::size_t trimmed_count(std::string_view line) { return char_count(trim(line)); }

// The index after the last non-blank line below `i` indented more than
// `indent`; a non-blank line indented no more ends the region.
std::size_t region_end(Slice lines, std::size_t i, std::size_t indent) {
  std::size_t end = i + 1;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    if (is_blank(lines[k])) continue;
    if (indent_of(lines[k]) <= indent) break;
    // `end` moves only on non-blank lines. For ".. x::", blank, "   a", blank, "b" with indent 0
    // the result is 3, which leaves the second blank line outside the region.
    end = k + 1;
  }
  return end;
}

// Lines [from, to) dedented by `n`, blank ones empty, trailing empty ones dropped.
Lines dedented(Slice lines, std::size_t from, std::size_t to, std::size_t n) {
  Lines out;
  out.reserve(to - from);
  // A blank line may be shorter than `n`, so it becomes an empty view instead of being cut. The
  // result holds views into the original text, not copies.
  for (std::size_t k = from; k < to; ++k) out.push_back(is_blank(lines[k]) ? std::string_view() : dedent(lines[k], n));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string joined(Slice lines) {
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) out += '\n';
    out += lines[k];
  }
  return out;
}

// Items of one paragraph each are tight: their paragraphs become `Plain`.
void apply_tightness(std::vector<ast::Blocks>& items) {
  for (const auto& item : items) {
    auto paras = std::count_if(item.begin(), item.end(),
                               [](const ast::Block& b) { return std::holds_alternative<ast::Para>(b); });
    // One item with two paragraphs makes the whole list loose: no item is changed. Only an item's
    // direct blocks are counted, so paragraphs inside a nested list have no effect.
    if (paras >= 2) return;
  }
  for (auto& item : items) {
    for (auto& b : item) {
      if (auto* para = std::get_if<ast::Para>(&b)) b = ast::Plain{std::move(para->content)};
    }
  }
}

}  // namespace

ast::Blocks Parser::nested_blocks(Slice lines) {
  // `nesting` belongs to the parser, not to the call, so quotes, list items and other bodies count
  // towards one limit together.
  if (nesting >= kMaxNesting) {
    // Too deep for markup: the body's text as one paragraph.
    ast::Inlines text;
    push_text(text, joined(lines));
    trim_spaces(text);
    ast::Blocks out;
    if (!text.empty()) out.push_back(ast::Para{std::move(text)});
    return out;
  }
  ++nesting;
  // Every level of nesting recurses through blocks and Step back to here, so this is the one place
  // where the stack has to be looked after. The count is raised just before and lowered just
  // after, which keeps it equal to the number of open bodies.
  ast::Blocks out = velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return blocks(lines); });
  --nesting;
  return out;
}

namespace {

// One construct at line `i`; the index after it.
class Step {
 public:
  // One Step serves all the lines of a single blocks call, so `tables_` keeps what it learnt from
  // one line to the next. It writes straight into the caller's block list, and each construct
  // returns the index where reading goes on.
  Step(Parser& parser, Slice lines, ast::Blocks& out) : p_(parser), l_(lines), n_(lines.size()), out_(out) {}

  // Expects a non-blank line; blocks skips the blank ones. The order of the tests decides what an
  // ambiguous line becomes, so moving one changes how documents are read. A construct may add no
  // block at all, as a comment does, and blocks tells this by comparing the size of `out_` before
  // and after.
  std::size_t at(std::size_t i) {
    const std::string_view line = l_[i];
    // Indentation is settled first, so the tests below deal with lines that start at the margin.
    if (std::size_t indent = indent_of(line); indent > 0) return block_quote(i, indent);
    // ".." alone or ".. " starts explicit markup, never a title; "|" alone
    // or "| " starts a line block, which docutils tries first too.
    const std::string_view stripped = trim_start(line);
    const bool no_title = classify_explicit(line).has_value() || stripped == "|" ||
                                stripped.starts_with("| ");
    if (auto c = adornment_char(line); c && !no_title) {
      // An overlined title needs three lines: the same character above and below, equal lengths,
      // and a title no longer than they are. "====", "Ab", "====" is one. When this fails the line
      // is not used up, and it can still be a rule or open a simple table.
      if (i + 2 < n_ && !is_blank(l_[i + 1]) && !adornment_char(l_[i + 1]) && adornment_char(l_[i + 2]) == c &&
          trimmed_count(l_[i + 2]) == trimmed_count(line) && trimmed_count(l_[i + 1]) <= trimmed_count(line)) {
        out_.push_back(p_.header(trim(l_[i + 1]), *c, true));
        return i + 3;
      }
      // A rule needs at least four characters and a blank line or the end after it, so "---" alone
      // is not one.
      if (trimmed_count(line) > 3 && (i + 1 == n_ || is_blank(l_[i + 1]))) {
        out_.push_back(ast::HorizontalRule{});
        return i + 1;
      }
    }
    if (i + 1 < n_ && !no_title) {
      // An underline starts at the margin: indented, it is a definition.
      if (auto c = adornment_char(l_[i + 1]);
          c && indent_of(l_[i + 1]) == 0 && trimmed_count(line) <= trimmed_count(l_[i + 1])) {
        out_.push_back(p_.header(trim(line), *c, false));
        return i + 2;
      }
    }
    if (line.starts_with("+")) {
      // A failed table attempt gives no index and the line goes on to the later tests; a "+" may
      // also be a bullet.
      if (auto next = p_.grid_table(l_, i, out_, tables_)) return *next;
    }
    if (trim(line).starts_with("=")) {
      if (auto next = p_.simple_table(l_, i, out_, tables_)) return *next;
    }
    if (bullet_content_col(line)) return bullet_list(i);
    // A line that looks like an enumerator but is not well formed as an item goes on to the later
    // tests and can end as plain paragraph text.
    if (auto e = enumerator(line); e && item_well_formed(l_, i, e->content_col, e->style, e->delim))
      return enumerated_list(i, *e);
    if (field_marker(line)) return field_list(i);
    // Footnotes, citations, substitution definitions and anonymous targets
    // were collected by the pre-pass; comments are dropped.
    if (auto ex = classify_explicit(line)) {
      // An empty comment takes just its own line, so indented text below it is read as a block
      // quote instead of being swallowed as the comment's body.
      if (is_empty_comment(l_, i)) return i + 1;
      const std::size_t end = region_end(l_, i, 0);
      // Among the explicit kinds only a directive can produce blocks here; for the others the
      // whole indented region is stepped over.
      if (ex->kind == ExplicitKind::Directive) p_.directive(ex->label, l_, i, end, out_);
      return end;
    }
    if (stripped == "|" || stripped.starts_with("| ")) return line_block(i);
    if (option_marker(line)) return option_list(i);
    // This test fits almost anything with an indented line directly below, so it comes after the
    // markers, which would otherwise be taken for terms.
    if (i + 1 < n_ && !is_blank(l_[i + 1]) && indent_of(l_[i + 1]) > 0) return p_.definition_list(l_, i, out_);
    return p_.paragraph(l_, i, out_);
  }

 private:
  std::size_t block_quote(std::size_t i, std::size_t indent) {
    std::size_t end = i + 1;
    for (std::size_t k = i + 1; k < n_; ++k) {
      if (is_blank(l_[k])) continue;
      // The first line sets the margin. With indents 4, 6 and 2 the quote holds the first two
      // lines, and the third starts a quote of its own on the next step.
      if (indent_of(l_[k]) < indent) break;
      end = k + 1;
    }
    const Lines body = dedented(l_, i, end, indent);
    out_.push_back(ast::BlockQuote{p_.nested_blocks(body)});
    return end;
  }

  // The lines of the item at `i` whose content starts at `column`, and the
  // index after its last non-blank line.
  std::pair<Lines, std::size_t> item_region(std::size_t i, std::size_t column) {
    std::size_t end = i + 1;
    for (std::size_t k = i + 1; k < n_; ++k) {
      if (is_blank(l_[k])) continue;
      if (indent_of(l_[k]) < column) break;
      end = k + 1;
    }
    Lines body = dedented(l_, i, end, column);
    // The first line carries the marker where the others have blanks, so it is cut by characters
    // from the original line: at column 2, "- a" leaves "a". The cut can leave it empty, hence the
    // second trimming of trailing lines.
    if (!body.empty()) body.front() = drop_chars(l_[i], column);
    while (!body.empty() && body.back().empty()) body.pop_back();
    return {std::move(body), end};
  }

  // List loops call this before each item, so blank lines between items do not end the list. Blank
  // lines after the last item may be passed too, which does no harm because blocks would skip them
  // anyway.
  std::size_t skip_blank(std::size_t i) const {
    while (i < n_ && is_blank(l_[i])) ++i;
    return i;
  }

  std::size_t bullet_list(std::size_t i) {
    std::vector<ast::Blocks> items;
    for (i = skip_blank(i); i < n_ && indent_of(l_[i]) == 0; i = skip_blank(i)) {
      auto col = bullet_content_col(l_[i]);
      if (!col) break;
      auto [body, end] = item_region(i, *col);
      items.push_back(p_.nested_blocks(body));
      i = end;
    }
    // Tightness depends on all the items, so it can only be settled once the last one has been
    // parsed.
    apply_tightness(items);
    out_.push_back(ast::BulletList{std::move(items)});
    return i;
  }

  std::size_t enumerated_list(std::size_t i, const Enumerator& first) {
    std::vector<ast::Blocks> items;
    for (i = skip_blank(i); i < n_ && indent_of(l_[i]) == 0; i = skip_blank(i)) {
      auto e = enumerator(l_[i]);
      // Later items are tested against the first item's style and delimiter, not the style read
      // from their own marker, since a marker like "i." can be a letter or a roman numeral. A
      // mismatch ends the list, and the line is read again as a new construct.
      if (!e || !enum_compatible(l_[i], first.style, first.delim) ||
          !item_well_formed(l_, i, e->content_col, first.style, first.delim))
        break;
      auto [body, end] = item_region(i, e->content_col);
      items.push_back(p_.nested_blocks(body));
      i = end;
    }
    apply_tightness(items);
    // Only the first item's number is stored; the numbers of later items do not reach the output.
    out_.push_back(ast::OrderedList{ast::ListAttributes{first.start, first.style, first.delim}, std::move(items)});
    return i;
  }

  ast::Inlines term(std::string_view text) {
    ast::Inlines inlines = p_.inlines_no_trim(text);
    trim_spaces(inlines);
    return inlines;
  }

  // Fields become a definition list with the field name as the term. Names and bodies are kept in
  // two parallel vectors so that apply_tightness can look at all the bodies together before the
  // items are built.
  std::size_t field_list(std::size_t i) {
    std::vector<ast::Inlines> names;
    std::vector<ast::Blocks> bodies;
    for (i = skip_blank(i); i < n_ && indent_of(l_[i]) == 0; i = skip_blank(i)) {
      auto field = field_marker(l_[i]);
      if (!field) break;
      const std::size_t end = region_end(l_, i, 0);
      const Lines body = explicit_body(l_, i, end, field->offset);
      names.push_back(term(field->name));
      bodies.push_back(p_.nested_blocks(body));
      i = end;
    }
    apply_tightness(bodies);
    ast::DefinitionList list;
    for (std::size_t k = 0; k < names.size(); ++k) {
      ast::DefinitionItem item{std::move(names[k]), {}};
      item.definitions.push_back(std::move(bodies[k]));
      list.items.push_back(std::move(item));
    }
    out_.push_back(std::move(list));
    return i;
  }

  std::size_t option_list(std::size_t i) {
    ast::DefinitionList list;
    for (i = skip_blank(i); i < n_ && indent_of(l_[i]) == 0; i = skip_blank(i)) {
      auto option = option_marker(l_[i]);
      if (!option) break;
      const std::size_t end = region_end(l_, i, 0);
      const Lines body = explicit_body(l_, i, end, option->column);
      ast::DefinitionItem item;
      // The option text goes into the term as code, without inline parsing, so characters that
      // mark up ordinary text stay literal. Unlike field lists, the bodies are not tightened and
      // keep their paragraphs.
      item.term.push_back(ast::Code{ast::Attr{}, std::string(option->text)});
      item.definitions.push_back(p_.nested_blocks(body));
      list.items.push_back(std::move(item));
      i = end;
    }
    out_.push_back(std::move(list));
    return i;
  }

  std::size_t line_block(std::size_t i) {
    // The first line's own indentation is the measure for continuation lines: a line without a bar
    // must be indented further than this to be joined to the line before.
    const std::size_t indent = indent_of(l_[i]);
    std::vector<std::string> texts;
    for (; i < n_ && !is_blank(l_[i]); ++i) {
      const std::string_view t = trim_start(l_[i]);
      if (t == "|") {
        // A lone bar is an empty line of the block and keeps its place in the output.
        texts.emplace_back();
      } else if (t.starts_with("| ")) {
        std::string_view rest = t.substr(2);
        std::string text;
        // Ordinary leading spaces would not survive as layout, so each becomes a no-break space:
        // after "| ", the rest "  a" gives two of them and then "a".
        for (std::size_t k = indent_of(rest); k > 0; --k) text += "\u00A0";
        text += rest.substr(indent_of(rest));
        texts.push_back(std::move(text));
      } else if (indent_of(l_[i]) <= indent || texts.empty()) {
        // An indented line continues the line before, whatever it starts
        // with ("|name|" is a substitution).
        break;
      } else {
        texts.back() += ' ';
        texts.back() += t;
      }
    }
    ast::LineBlock block;
    // Inline markup is parsed after continuation lines have been joined, so it may run across a
    // continuation but not from one bar line to the next.
    for (const auto& text : texts) block.lines.push_back(p_.inlines(text));
    out_.push_back(std::move(block));
    return i;
  }

  Parser& p_;
  Slice l_;
  std::size_t n_;
  ast::Blocks& out_;
  // What failed table attempts learnt about the lines after them.
  tables::Memo tables_;
};

}  // namespace

// Drives one slice from top to bottom, one construct per turn. Pending targets and classes are
// local to the call, so a target or class directive in a nested body cannot attach to a block
// outside it. The `targets` map belongs to the parser and collects names from every level.
ast::Blocks Parser::blocks(Slice lines) {
  ast::Blocks out;
  std::vector<std::string> pending_targets;
  std::vector<std::string> pending_classes;
  Step step(*this, lines, out);
  for (std::size_t i = 0; i < lines.size();) {
    if (is_blank(lines[i])) {
      ++i;
      continue;
    }
    if (auto ex = classify_explicit(lines[i]); ex && ex->kind == ExplicitKind::Target) {
      // Hyperlink targets count at any indentation.
      const std::size_t indent = indent_of(lines[i]);
      const std::size_t end = region_end(lines, i, indent);
      // When the line does not parse as a target it is not consumed here, and Step reads it like
      // other explicit markup.
      if (auto target = definitions::parse_target(trim_start(lines[i]), lines, i, end, indent)) {
        std::string key = ast::normalize_name(target->name);
        if (trim(target->destination).empty()) {
          std::string name(trim(target->name));
          // A target without a destination first points at its own name. It also waits in
          // `pending_targets`, either for a target below that has a destination or for the next
          // block, which then receives the name.
          targets[std::move(key)] = "#" + name;
          pending_targets.push_back(std::move(name));
        } else {
          // A destination that refers to another target is kept as written, since escaping would
          // change the name to look up; anything else is escaped as a URI.
          std::string destination = indirect_referent(target->destination) ? std::move(target->destination)
                                                                            : escape_uri(target->destination);
          // Empty targets just before lead where this one leads.
          for (const auto& chained : pending_targets) targets[ast::normalize_name(chained)] = destination;
          pending_targets.clear();
          targets[std::move(key)] = std::move(destination);
        }
        i = end;
        continue;
      }
    }
    const std::size_t before = out.size();
    // Each turn moves on by at least one line, whatever the construct returns, so the loop must
    // end.
    i = std::max(step.at(i), i + 1);
    // A "class" directive without content leaves a marker: its classes wrap
    // what the next construct makes, together with any still pending.
    std::vector<std::string> marker_classes;
    bool marker = false;
    if (out.size() > before) {
      if (auto* div = std::get_if<ast::Div>(&out.back());
          div != nullptr && div->content.empty() && !div->attr->classes.empty() &&
          div->attr->classes.front() == directives::kPendingClass) {
        marker_classes.assign(div->attr->classes.begin() + 1, div->attr->classes.end());
        // The marker is only a message to this loop. Removing it brings `out` back to its former
        // size when nothing else was made, so the tests below see a construct without output, and
        // pending targets stay pending.
        out.pop_back();
        marker = true;
      }
    }
    if (!pending_classes.empty() && out.size() > before) {
      // Everything the construct made is moved out, the list is cut back to its old size, and a
      // single wrapping block takes its place.
      ast::Blocks made(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(before)),
                       std::make_move_iterator(out.end()));
      out.resize(before);
      out.push_back(directives::class_div(std::move(pending_classes), std::move(made)));
      pending_classes.clear();
    } else if (!pending_classes.empty() && !marker) {
      // A construct that makes nothing discards the classes.
      pending_classes.clear();
    }
    // The new classes are added after the wrapping above, so they apply to the following construct
    // and not to this one. Two class directives in a row add up: "a" and then "b" give the next
    // block both.
    if (marker) pending_classes.insert(pending_classes.end(), marker_classes.begin(), marker_classes.end());
    if (!pending_targets.empty() && out.size() > before) {
      ast::Blocks made(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(before)),
                       std::make_move_iterator(out.end()));
      out.resize(before);
      // Targets are attached after the class wrapping, so they are given the wrapped block and not
      // its content.
      for (auto& b : directives::attach_targets(std::move(made), pending_targets)) out.push_back(std::move(b));
      pending_targets.clear();
    }
  }
  return out;
}

// Also checks the conditions for the first term, which Step has already tested, because the same
// loop finds the later ones. A term needs an indented line directly below; a blank line between
// them ends the list.
std::size_t Parser::definition_list(Slice lines, std::size_t i, ast::Blocks& out) {
  ast::DefinitionList list;
  const std::size_t n = lines.size();
  while (true) {
    while (i < n && is_blank(lines[i])) ++i;
    if (i + 1 >= n || indent_of(lines[i]) > 0 || is_blank(lines[i + 1]) || indent_of(lines[i + 1]) == 0) break;
    // Explicit markup and list markers start constructs of their own, not
    // another term.
    const std::string_view head = lines[i];
    if (classify_explicit(head) || bullet_content_col(head) || enumerator(head) ||
        field_marker(head) || head == "|" || head.starts_with("| ")) {
      break;
    }
    ast::Inlines term = inlines_no_trim(trim(lines[i]));
    trim_spaces(term);
    // The first line of the definition sets its margin. With body indents 4, 6, 2 the third line
    // ends the item, and since it is indented it cannot be a term, so the list ends there as well.
    const std::size_t column = indent_of(lines[i + 1]);
    std::size_t end = i + 2;
    for (std::size_t k = i + 2; k < n; ++k) {
      if (is_blank(lines[k])) continue;
      if (indent_of(lines[k]) < column) break;
      end = k + 1;
    }
    const Lines body = dedented(lines, i + 1, end, column);
    ast::DefinitionItem item{std::move(term), {}};
    item.definitions.push_back(nested_blocks(body));
    list.items.push_back(std::move(item));
    i = end;
  }
  out.push_back(std::move(list));
  return i;
}

std::size_t Parser::paragraph(Slice lines, std::size_t b, ast::Blocks& out) {
  const std::size_t n = lines.size();
  std::string text(trim(lines[b]));
  std::size_t stop = b + 1;
  for (; stop < n && !is_blank(lines[stop]); ++stop) {
    // An adornment line at least as long as the line above it ends the paragraph and is left for
    // the next step. A shorter one is taken as ordinary text.
    if (adornment_char(lines[stop]) && trimmed_count(lines[stop]) >= trimmed_count(lines[stop - 1])) break;
    text += '\n';
    text += trim(lines[stop]);
  }
  auto para = [&](std::string_view t) {
    ast::Inlines inlines = inlines_no_trim(t);
    trim_spaces(inlines);
    out.push_back(ast::Para{directives::splice_lone_span(std::move(inlines))});
  };
  const std::string_view body = std::string_view(text).substr(0, trim_end_size(text));
  // A trailing "::" announces a literal block, which is looked for past any blank lines. If none
  // is found, the paragraph is written below with its colons untouched.
  if (body.ends_with("::") && stop < n) {
    std::size_t m = stop;
    while (m < n && is_blank(lines[m])) ++m;
    std::size_t end = m;
    std::string literal;
    if (m < n && indent_of(lines[m]) > 0) {
      // Every indented line up to the next unindented one, less their
      // common indentation: the first line may be indented further.
      std::size_t indent = indent_of(lines[m]);
      for (std::size_t k = m; k < n; ++k) {
        if (is_blank(lines[k])) continue;
        if (indent_of(lines[k]) == 0) break;
        // Blank lines do not count towards the common indentation. With indents 6 and 4 the cut is
        // 4, and the first line keeps two spaces.
        indent = std::min(indent, indent_of(lines[k]));
        end = k + 1;
      }
      literal = joined(dedented(lines, m, end, indent));
    } else if (m < n && adornment_char(lines[m].substr(0, 1))) {
      // Literal text may also stand at the margin if its lines begin with the same punctuation
      // mark, as ">" in quoted mail. The block ends at a blank line or at the first line with
      // another mark, and the marks stay in the text.
      const char mark = lines[m][0];
      while (end < n && !is_blank(lines[end]) && lines[end][0] == mark) ++end;
      literal = joined(lines.subspan(m, end - m));
    }
    if (end > m) {
      const std::string shown = minimize_colons(text);
      // A paragraph of "::" alone only announces the literal block and leaves no paragraph behind.
      if (!shown.empty()) para(shown);
      out.push_back(ast::CodeBlock{ast::Attr{}, std::move(literal)});
      return end;
    }
  }
  para(text);
  return stop;
}

// Turns the announcing "::" into what the reader should see: "Text::" gives "Text:", "Text ::"
// gives "Text", and "::" alone gives nothing.
std::string minimize_colons(std::string_view text) {
  text = text.substr(0, trim_end_size(text));
  if (text.ends_with("::")) text.remove_suffix(2);
  if (trim(text).empty()) return {};
  const std::size_t kept = trim_end_size(text);
  if (kept < text.size()) return std::string(text.substr(0, kept));
  return std::string(text) + ":";
}

// Levels come from the order in which styles first appear, not from the character itself. If "="
// underlines come first and "-" second, they are levels 1 and 2, and "=" with an overline is a
// separate style that would be level 3. The list belongs to the parser, so the order of the calls
// matters and headers in nested bodies count too.
ast::Block Parser::header(std::string_view text, char32_t adornment, bool overline) {
  const SectionStyle style{adornment, overline};
  auto found = std::find(section_styles.begin(), section_styles.end(), style);
  if (found == section_styles.end()) found = section_styles.insert(section_styles.end(), style);
  const auto position = static_cast<std::int64_t>(found - section_styles.begin()) + 1;
  const std::int64_t level = std::min<std::int64_t>(position, INT32_MAX);

  ast::Inlines inlines = inlines_no_trim(text);
  trim_spaces(inlines);
  const std::string plain = ast::to_plain_text(inlines);

  using velto_core::Extension;
  std::string id;
  const bool gfm = extensions.contains(Extension::GfmAutoIdentifiers);
  if (gfm || extensions.contains(Extension::AutoIdentifiers)) {
    std::string base = extensions.contains(Extension::AsciiIdentifiers) ? transliterate::rst_asciify(plain) : plain;
    if (gfm) {
      base = ast::slug_gfm(base);
      // A title whose characters all drop out of the slug still needs a base for its identifier.
      if (base.empty()) base = "section";
      id = shared.ids.assign(heading_ids::SlugStyle::Gfm, base);
    } else {
      id = shared.ids.assign(heading_ids::SlugStyle::Plain, base);
    }
  }
  // Makes the title itself a link target, replacing any earlier entry of the same normalised name.
  // This has to come before `id` is moved into the attributes.
  if (!trim(plain).empty()) targets[ast::normalize_name(plain)] = "#" + id;

  ast::Attr attr;
  attr.identifier = std::move(id);
  return ast::Header{level, std::move(attr), std::move(inlines)};
}

}  // namespace velto_readers::rst
