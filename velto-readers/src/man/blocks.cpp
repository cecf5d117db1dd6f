// The block loop, verbatim blocks, links and list items.
#include <string>
#include <utility>

#include "velto-readers/src/inline_text.hpp"
#include "velto-readers/src/man/lists.hpp"
#include "velto-readers/src/man/parser.hpp"
#include "velto-readers/src/man/requests.hpp"

namespace velto_readers::man {

namespace ast = velto_ast::ast;
using inline_text::Font;
using requests::control_parts;
using requests::is_comment_line;
using requests::joined_args;
using requests::split_args;

namespace {

// A LineBreak does not count, so trimmed() leaves explicit breaks at the ends of a paragraph.
bool is_space_like(const ast::Inline& node) {
  return std::holds_alternative<ast::Space>(node) || std::holds_alternative<ast::SoftBreak>(node);
}

void append_all(ast::Inlines& out, ast::Inlines more) {
  for (auto& node : more) out.push_back(std::move(node));
}

// Joins the text of successive source lines with one Space. None is added at the start of a
// paragraph or after a LineBreak, and empty content adds no Space either.
void append_text(ast::Inlines& para, ast::Inlines more) {
  if (more.empty()) return;
  if (!para.empty() && !std::holds_alternative<ast::LineBreak>(para.back())) {
    para.push_back(ast::Space{});
  }
  append_all(para, std::move(more));
}

ast::Inlines trimmed(ast::Inlines inlines) {
  std::size_t start = 0;
  while (start < inlines.size() && is_space_like(inlines[start])) ++start;
  std::size_t end = inlines.size();
  while (end > start && is_space_like(inlines[end - 1])) --end;
  if (start == 0 && end == inlines.size()) return inlines;
  ast::Inlines kept;
  for (std::size_t k = start; k < end; ++k) kept.push_back(std::move(inlines[k]));
  return kept;
}

// Ends the current paragraph and resets both variables for the next one. has_text records that a
// text line or font request was read, so a paragraph is written even if its content came out
// empty; without it, empty content writes nothing.
void flush_para(ast::Inlines& para, ast::Blocks& out, bool& has_text) {
  ast::Inlines content = trimmed(std::move(para));
  if (!content.empty() || has_text) out.push_back(ast::Para{std::move(content)});
  para.clear();
  has_text = false;
}

// The font pair of an alternating-font request, if the name is one.
std::optional<std::pair<Font, Font>> alternating_fonts(std::string_view name) {
  if (name == "BR") return std::make_pair(Font::Bold, Font::Roman);
  if (name == "RB") return std::make_pair(Font::Roman, Font::Bold);
  if (name == "BI") return std::make_pair(Font::Bold, Font::Italic);
  if (name == "IB") return std::make_pair(Font::Italic, Font::Bold);
  if (name == "RI") return std::make_pair(Font::Roman, Font::Italic);
  if (name == "IR") return std::make_pair(Font::Italic, Font::Roman);
  return std::nullopt;
}

bool is_builtin(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "SH", "SS", "PP", "LP", "HP", "P",  "TQ", "TP", "IP", "RS", "RE", "nf", "EX",
      "fi", "EE", "UE", "ME", "sp", "TS", "br", "B",  "I",  "BR", "RB", "BI", "IB",
      "RI", "IR", "SY", "OP", "YS", "UR", "MT", "TH", "ds", "de", "de1", "if", "ie", "el"};
  for (auto name : kNames) {
    if (name == n) return true;
  }
  return false;
}

// Also true for an empty name, since the loop then finds nothing to object to.
bool only_dots(std::string_view name) {
  for (char c : name) {
    if (c != '.' && c != '\'') return false;
  }
  return true;
}

}  // namespace

// Reads blocks until the input ends or a request closes the current level. The flags name that
// level: in_rs for the inside of an RS block, in_item for the body of a list item, neither for the
// top. A request that belongs to an outer level is left unread on return, so the caller meets it
// again as its current line. Inlines gather in para, and requests that start or end a block flush
// it first to keep source order.
ast::Blocks Parser::parse_blocks(bool in_rs, bool in_item) {
  ast::Blocks out;
  ast::Inlines para;
  bool has_text = false;
  auto font_text = [this](Font font, const std::string& args) -> ast::Inlines {
    // The request applies to its own arguments, or to the following line when it has none. At the
    // end of input that gives no inlines.
    if (!split_args(args).empty()) {
      return inline_text::wrap_forced(font, inline_text::tokenize(joined_args(args), env()));
    }
    auto next = take_line();
    if (!next) return {};
    ast::Inlines inlines = inline_text::tokenize(*next, env());
    if (inlines.empty()) return inlines;
    return inline_text::wrap_forced(font, std::move(inlines));
  };
  while (true) {
    const std::string* line = current();
    if (line == nullptr) break;
    if (line->empty()) {
      flush_para(para, out, has_text);
      advance();
      continue;
    }
    // A comment leaves the open paragraph alone, so text before and after it stays together.
    if (is_comment_line(*line)) {
      advance();
      continue;
    }
    auto parts = control_parts(*line);
    if (!parts) {
      auto text = take_line();
      append_text(para, inline_text::tokenize(*text, env()));
      has_text = true;
      continue;
    }
    // Copied so that both stay usable after advance() has moved past the line.
    std::string name(parts->first);
    std::string args(parts->second);
    if (name == "SH" || name == "SS") {
      flush_para(para, out, has_text);
      // Headings belong to the top level, so nested calls return without consuming the line, and
      // each enclosing level does the same until the top one handles it.
      if (in_rs || in_item) return out;
      advance();
      ast::Inlines text;
      if (!split_args(args).empty()) {
        text = inline_text::tokenize(joined_args(args), env());
      } else if (auto next = take_line()) {
        text = inline_text::tokenize(*next, env());
      }
      // The identifier is made from the text before the text is moved into the Header.
      std::string id = heading_ids.assign(text);
      out.push_back(ast::Header{name == "SH" ? 1 : 2, ast::make_attr(std::move(id)), std::move(text)});
      // A heading ends any RS still open, so a later RE must not be matched against one counted
      // before it.
      flat_rs = 0;
    } else if (name == "PP" || name == "LP" || name == "HP" || name == "P" || name == "TQ") {
      flush_para(para, out, has_text);
      // The line stays unread. parse_list() then sees a request other than TP or IP and ends the
      // list, and its caller consumes the line.
      if (in_item) return out;
      advance();
    } else if (name == "TP" || name == "IP") {
      flush_para(para, out, has_text);
      // Inside an item this request starts the next item, which the running parse_list() picks up
      // itself.
      if (in_item) return out;
      for (auto& block : parse_list()) out.push_back(std::move(block));
    } else if (name == "RS") {
      flush_para(para, out, has_text);
      advance();
      // At the nesting limit an RS opens no new level and is only counted, so its content joins
      // the current blocks. Two such requests bring flat_rs to 2, and their RE lines bring it back
      // to 0.
      if (depth >= kMaxNesting) {
        ++flat_rs;
        continue;
      }
      ++depth;
      ast::Blocks inner = parse_blocks(true, false);
      --depth;
      // In a list item the inner blocks become part of the item's body; elsewhere they form a
      // BlockQuote.
      if (in_item) {
        for (auto& block : inner) out.push_back(std::move(block));
      } else {
        out.push_back(ast::BlockQuote{std::move(inner)});
      }
    } else if (name == "RE") {
      flush_para(para, out, has_text);
      advance();
      // Counted RS requests are closed first, because they were opened inside the level this call
      // is reading.
      if (flat_rs > 0) {
        --flat_rs;
      } else if (in_rs) {
        return out;
      }
    } else if (name == "nf" || name == "EX") {
      flush_para(para, out, has_text);
      // parse_verbatim() consumes the opening request itself, so there is no advance() here.
      out.push_back(parse_verbatim());
    } else if (name == "fi" || name == "EE" || name == "UE" || name == "ME" || name == "sp") {
      flush_para(para, out, has_text);
      advance();
    } else if (name == "TS") {
      flush_para(para, out, has_text);
      advance();
      for (auto& block : parse_tbl()) out.push_back(std::move(block));
    } else if (name == "br") {
      advance();
      // has_text is left alone, but the LineBreak makes para non-empty, so a later flush still
      // writes a paragraph.
      para.push_back(ast::LineBreak{});
    } else if (name == "B" || name == "I") {
      advance();
      append_text(para, font_text(name == "B" ? Font::Bold : Font::Italic, args));
      has_text = true;
    } else if (auto fonts = alternating_fonts(name)) {
      advance();
      std::string text = args;
      if (split_args(args).empty()) text = take_line().value_or("");
      append_text(para, inline_text::alternating(text, fonts->first, fonts->second, env()));
      has_text = true;
    } else if (name == "SY") {
      advance();
      std::string text = joined_args(args);
      if (split_args(args).empty()) text = take_line().value_or("");
      append_text(para, inline_text::font_macro(Font::Bold, text, env()));
      has_text = true;
    } else if (name == "OP") {
      advance();
      append_text(para, inline_text::option_synopsis(args, env()));
      has_text = true;
    } else if (name == "YS") {
      advance();
    } else if (name == "UR" || name == "MT") {
      advance();
      auto link_args = split_args(args);
      std::string target = link_args.empty() ? std::string() : link_args[0];
      // `.MT a` gives the target `mailto:a`.
      if (name == "MT") target = "mailto:" + target;
      // The look-ahead decides between a Link within the paragraph and a separate paragraph that
      // holds the label alone. It runs after advance(), so it starts at the first label line.
      if (link_label_is_plain()) {
        parse_link(std::move(target), para);
        has_text = true;
      } else {
        flush_para(para, out, has_text);
        for (auto& block : parse_aborted_link()) out.push_back(std::move(block));
      }
    } else if (name == "TH") {
      advance();
      parse_title(args);
    } else if (name == "ds") {
      advance();
      define_string(args);
    } else if (name == "de" || name == "de1") {
      // Unlike `ds`, this calls its handler while the request's line is still current; the same
      // holds for the conditionals below.
      define_macro(args);
    } else if (name == "if" || name == "ie" || name == "el") {
      // Macros come after this in the chain, so the names handled so far win over a macro of the
      // same name.
      conditional(name, args);
    } else if (macros.count(name) > 0) {
      advance();
      std::vector<std::string> expansion;
      expand_macro(name, split_args(args), expansion);
      // Pushing to the front in reverse makes the first expanded line the next one read. For lines
      // a and b, b is pushed first and a lands before it, ahead of whatever was already queued.
      // The expansion is then parsed like ordinary input, so it may call further macros.
      for (auto it = expansion.rbegin(); it != expansion.rend(); ++it) {
        queue.push_front(std::move(*it));
      }
    } else {
      // A request that is not recognised is skipped and ends the paragraph, unless its name is
      // empty or made of dots and apostrophes.
      if (!only_dots(name)) flush_para(para, out, has_text);
      advance();
    }
  }
  // Input can end without a closing request, so the last paragraph is written here.
  flush_para(para, out, has_text);
  return out;
}

// Collects lines into one CodeBlock until `fi`, `EE`, a heading or the end of input. It expects
// the opening request to be the current line.
ast::Block Parser::parse_verbatim() {
  advance();
  std::string text;
  bool first = true;
  auto add = [&](const std::string& line) {
    // The flag, rather than a test for empty text, decides on the newline, so an empty first line
    // is kept: an empty line followed by `x` gives a newline and then `x`.
    if (!first) text += '\n';
    first = false;
    text += line;
  };
  while (const std::string* line = current()) {
    if (is_comment_line(*line)) {
      advance();
      continue;
    }
    auto parts = control_parts(*line);
    if (!parts) {
      auto taken = take_line();
      add(inline_text::flatten(*taken, env()));
      continue;
    }
    std::string_view name = parts->first;
    if (name == "fi" || name == "EE") {
      advance();
      break;
    }
    // The heading stays unread for parse_blocks(), so a block that was never closed does not
    // swallow the next section.
    if (name == "SH" || name == "SS") break;
    if (name == "B" || name == "I" || alternating_fonts(name)) {
      // The text is built before advance(), while the line the arguments were read from is still
      // current. The font itself is lost, as a CodeBlock holds plain text.
      std::string flat = inline_text::flatten(joined_args(parts->second), env());
      advance();
      add(flat);
      continue;
    }
    // Other requests are dropped without adding a line or ending the block.
    advance();
  }
  return ast::CodeBlock{ast::Attr{}, std::move(text)};
}

// Tells whether the label is free of requests. The first control line ahead decides: `UE` or `ME`
// gives true, anything else false, and so does input that ends without one. Nothing is consumed,
// so either parse function can start from the same place.
bool Parser::link_label_is_plain() const {
  auto verdict = [](const std::string& line) -> std::optional<bool> {
    if (line.empty() || is_comment_line(line)) return std::nullopt;
    auto parts = control_parts(line);
    if (!parts) return std::nullopt;
    return parts->first == "UE" || parts->first == "ME";
  };
  // Queued lines, such as those of an expanded macro, are read before the remaining file lines, so
  // they are searched first.
  for (const auto& line : queue) {
    if (auto v = verdict(line)) return *v;
  }
  for (std::size_t k = position; k < lines.size(); ++k) {
    if (auto v = verdict(lines[k])) return *v;
  }
  return false;
}

// Relies on link_label_is_plain() having returned true, since it takes the first control line as
// the end of the link whatever its name. Label lines are joined with single spaces and tokenized
// together.
void Parser::parse_link(std::string target, ast::Inlines& para) {
  std::string label;
  std::string trailing;
  while (auto line = take_line()) {
    if (line->empty() || is_comment_line(*line)) continue;
    auto parts = control_parts(*line);
    if (parts) {
      // Arguments of the closing request are text that follows the link.
      trailing = joined_args(parts->second);
      break;
    }
    if (!label.empty()) label += ' ';
    label += *line;
  }
  ast::Inlines link;
  link.push_back(ast::Link{ast::Attr{}, inline_text::tokenize(label, env()),
                           ast::Target{std::move(target), {}}});
  append_text(para, std::move(link));
  // Appended without a Space, so `.UE .` puts the full stop directly after the link.
  if (!trailing.empty()) append_all(para, inline_text::tokenize(trailing, env()));
}

// Reads a label that contains requests as ordinary paragraph text. Returns one Para, or nothing
// when no content is left after trimming.
ast::Blocks Parser::parse_aborted_link() {
  ast::Inlines para;
  while (const std::string* line = current()) {
    // The blank line is left for parse_blocks(), as is any request that this loop does not handle.
    if (line->empty()) break;
    if (is_comment_line(*line)) {
      advance();
      continue;
    }
    auto parts = control_parts(*line);
    if (!parts) {
      auto text = take_line();
      append_text(para, inline_text::tokenize(*text, env()));
      continue;
    }
    std::string name(parts->first);
    std::string args(parts->second);
    if (name == "UE" || name == "ME") {
      advance();
      break;
    }
    if (name == "br") {
      advance();
      para.push_back(ast::LineBreak{});
    } else if (name == "B" || name == "I") {
      advance();
      Font font = name == "B" ? Font::Bold : Font::Italic;
      if (!split_args(args).empty()) {
        append_text(para, inline_text::wrap_forced(font, inline_text::tokenize(joined_args(args), env())));
      } else if (auto next = take_line()) {
        ast::Inlines inlines = inline_text::tokenize(*next, env());
        if (!inlines.empty()) append_text(para, inline_text::wrap_forced(font, std::move(inlines)));
      }
    } else if (auto fonts = alternating_fonts(name)) {
      advance();
      std::string text = args;
      if (split_args(args).empty()) text = take_line().value_or("");
      append_text(para, inline_text::alternating(text, fonts->first, fonts->second, env()));
    } else {
      break;
    }
  }
  ast::Blocks out;
  ast::Inlines content = trimmed(std::move(para));
  if (!content.empty()) out.push_back(ast::Para{std::move(content)});
  return out;
}

// Takes the first line that is not a comment as the term of a TP or TQ item. At the end of input
// the term is empty.
ast::Inlines Parser::read_term() {
  while (auto line = take_line()) {
    if (is_comment_line(*line)) continue;
    auto parts = control_parts(*line);
    if (!parts) return inline_text::tokenize(*line, env());
    std::string_view name = parts->first;
    std::string_view args = parts->second;
    if (name == "B" || name == "I") {
      if (split_args(args).empty()) return {};
      ast::Inlines inlines = inline_text::tokenize(joined_args(args), env());
      if (inlines.empty()) return inlines;
      return inline_text::wrap_forced(name == "B" ? Font::Bold : Font::Italic, std::move(inlines));
    }
    if (auto fonts = alternating_fonts(name)) {
      return inline_text::alternating(args, fonts->first, fonts->second, env());
    }
    // For any other request the name is dropped and its arguments serve as the term.
    return inline_text::tokenize(args, env());
  }
  return {};
}

// Reads a run of TP and IP items. pending holds list items until they are flushed into out, so it
// must be flushed before a block that is not a list item is added, or the order would change.
ast::Blocks Parser::parse_list() {
  lists::Pending pending;
  ast::Blocks out;
  auto item_body = [this] {
    // The depth is raised while the body is read, so RS blocks inside items count towards the
    // nesting limit.
    ++depth;
    ast::Blocks body = parse_blocks(false, true);
    --depth;
    return body;
  };
  while (const std::string* line = current()) {
    if (is_comment_line(*line)) {
      advance();
      continue;
    }
    auto parts = control_parts(*line);
    // Anything else ends the list and stays unread for the caller.
    if (!parts || (parts->first != "TP" && parts->first != "IP")) break;
    bool is_tp = parts->first == "TP";
    std::string args(parts->second);
    advance();
    if (is_tp) {
      ast::Inlines term = read_term();
      // Each TQ directly after the term adds another term line, set apart by a LineBreak, and all
      // of them share the one body.
      while (const std::string* next = current()) {
        auto more = control_parts(*next);
        if (is_comment_line(*next) || !more || more->first != "TQ") break;
        advance();
        term.push_back(ast::LineBreak{});
        append_all(term, read_term());
      }
      ast::Blocks body = item_body();
      if (!body.empty()) {
        pending.push_definition(out, std::move(term), std::move(body));
        continue;
      }
      // An empty body can mean that another TP or IP follows at once. Those items are then read as
      // a nested list that becomes this term's definition. The depth check bounds the recursion,
      // since each level adds one.
      ast::Blocks nested;
      if (depth < kMaxNesting) {
        ++depth;
        nested = parse_list();
        --depth;
      }
      if (!nested.empty()) {
        pending.push_definition(out, std::move(term), std::move(nested));
      } else {
        // A term with neither body nor nested list becomes a paragraph of its own, after the items
        // gathered so far.
        pending.flush(out);
        out.push_back(ast::Para{std::move(term)});
      }
      continue;
    }
    // Only the first argument is used as the mark; others are ignored.
    auto marks = split_args(args);
    if (marks.empty()) {
      // An IP without a mark is no list item, so earlier items are written out first and its body
      // becomes a BlockQuote.
      pending.flush(out);
      ast::Blocks body = item_body();
      if (!body.empty()) out.push_back(ast::BlockQuote{std::move(body)});
      continue;
    }
    std::string mark = inline_text::flatten(marks[0], env());
    ast::Blocks body = item_body();
    // An empty Para keeps a marked item from having no blocks at all.
    if (body.empty()) body.push_back(ast::Para{});
    // The mark chooses the list: a bullet, an enumerator, or else a definition whose term is the
    // text of the mark.
    auto kind = lists::classify_mark(mark);
    if (std::holds_alternative<lists::BulletMark>(kind)) {
      pending.push_bullet(out, std::move(body));
    } else if (auto* e = std::get_if<lists::Enumerated>(&kind)) {
      pending.push_ordered(out, *e, std::move(body));
    } else {
      pending.push_definition(out, velto_readers::inline_text::words_to_inlines(mark), std::move(body));
    }
  }
  // Writes out the items still held back when the list ends or the input runs out.
  pending.flush(out);
  return out;
}

}  // namespace velto_readers::man
