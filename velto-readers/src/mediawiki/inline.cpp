/*
 * Turns a window of wiki text into inline nodes in two stages: the Lexer cuts it into tokens, then
 * parse_inlines resolves the apostrophe runs among them into emphasis and coalesces the result.
 * The lexer walks by index: a construct's reader returns where to resume, or nothing, and then the
 * character is kept as text. The contents of tags come back through parse_inlines, so a depth
 * counter in the shared Parser limits how far that nests. A simpler reader, which knows words,
 * white space and references, serves nowiki contents and text beyond that limit. Separately,
 * skip_construct lets a caller looking for a delimiter step over whole constructs.
 */
#include "velto-readers/src/mediawiki/inline.hpp"

#include <string>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/mediawiki/blocks.hpp"
#include "velto-readers/src/mediawiki/emphasis.hpp"
#include "velto-readers/src/mediawiki/links.hpp"
#include "velto-readers/src/mediawiki/tags.hpp"

namespace velto_readers::mediawiki {

namespace {

constexpr std::size_t kRedZone = 256 * 1024;
constexpr std::size_t kSegment = 16 * 1024 * 1024;

ast::Inline raw_html(std::u32string_view text) {
  return ast::Inline(ast::RawInline{ast::Format{"html"}, to_utf8(text)});
}

bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The code points of a window with its character references decoded.
std::string decoded_text(Window w) {
  std::string out;
  // The view covers the whole source and not just the window, because i, w.end and ref->end are
  // all offsets into the source.
  std::u32string_view all(w.src->text());
  for (std::size_t i = w.begin; i < w.end;) {
    if (w.at(i) == U'&') {
      if (auto ref = entities::read_reference(all, i, w.end, true)) {
        out += ref->text;
        i = ref->end;
        continue;
      }
    }
    velto_ast::unicode::append_utf8(out, w.at(i++));
  }
  return out;
}

// Text gathers in word_ and becomes a Str when flush() runs. Whatever pushes another token has to
// flush first, or the pending word would come out after the token that follows it in the text. An
// object serves one run, since run() moves the tokens out.
class Lexer {
 public:
  Lexer(Parser& p, Window w, bool keep_whitespace, bool allow_block_tags)
      : p_(p), w_(w), keep_whitespace_(keep_whitespace), allow_block_tags_(allow_block_tags) {}

  std::vector<Tok> run() {
    std::size_t i = w_.begin;
    while (i < w_.end) i = step(i);
    flush();
    return std::move(toks_);
  }

 private:
  void flush() {
    if (word_.empty()) return;
    toks_.push_back(tok::Inline{ast::Inline(ast::Str{std::move(word_)})});
    // A moved-from string has an unspecified value, so it is cleared before the next word is
    // gathered.
    word_.clear();
  }
  void emit(ast::Inline inline_) {
    flush();
    toks_.push_back(tok::Inline{std::move(inline_)});
  }
  void emit_all(ast::Inlines inlines) {
    flush();
    for (auto& in : inlines) toks_.push_back(tok::Inline{std::move(in)});
  }
  void literal(char32_t c) { velto_ast::unicode::append_utf8(word_, c); }

  // Reads one construct or character at i and returns the index to resume at. run() loops on that
  // result, so a path that returned i itself would never end. Breaking out of the switch means
  // that no construct held, and the character joins the word.
  std::size_t step(std::size_t i) {
    char32_t c = w_.at(i);
    if (is_white_space(c)) {
      // Kept white space becomes part of the word, line feeds included. The word is then no longer
      // empty, so an address right after a kept space is not looked for.
      if (keep_whitespace_) {
        literal(c);
        return i + 1;
      }
      // A run of white space of whatever length gives one token: "a \n b" yields a single
      // SoftBreak, "a   b" a single Space.
      flush();
      bool line_feed = false;
      while (i < w_.end && is_white_space(w_.at(i))) line_feed |= w_.at(i++) == U'\n';
      toks_.push_back(tok::Inline{line_feed ? ast::Inline(ast::SoftBreak{}) : ast::Inline(ast::Space{})});
      return i;
    }
    switch (c) {
      case U'\'': {
        std::size_t j = i;
        while (j < w_.end && w_.at(j) == U'\'') ++j;
        // A lone apostrophe stays in the word, so "don't" is one Str. Longer runs are passed on
        // with their length, as their meaning depends on the other runs that resolve_emphasis
        // sees.
        if (j - i == 1) {
          literal(c);
        } else {
          flush();
          toks_.push_back(tok::Apostrophes{j - i});
        }
        return j;
      }
      case U'&':
        if (auto ref = entities::read_reference(std::u32string_view(w_.src->text()), i, w_.end, true)) {
          // The decoded text goes straight into the word and is not lexed again, so "&lt;b>" gives
          // a literal "<" and opens no tag.
          word_ += ref->text;
          return ref->end;
        }
        break;
      case U'<':
        if (auto next = tag(i)) return *next;
        break;
      case U'[':
        if (auto bracket = read_bracket(p_, w_, i)) {
          switch (bracket->kind) {
            case Bracket::Inline: emit(std::move(bracket->inline_)); break;
            // read_bracket has already recorded the category in the Parser. Nothing is emitted
            // here; the flush only ends the word before it.
            case Bracket::Category: flush(); break;
            case Bracket::BracketThenUrl:
              word_ += '[';
              emit(std::move(bracket->inline_));
              break;
          }
          return bracket->end;
        }
        break;
      case U'{':
        if (i + 2 < w_.end && w_.at(i + 1) == U'{' &&
            (is_alphanumeric(w_.at(i + 2)) || w_.at(i + 2) == U':')) {
          // brace_end searches the source, which may run past this window, so its result is
          // checked against w_.end. A template that closes outside the window is left as text; one
          // that fits is kept verbatim as raw wiki text, not expanded.
          std::size_t end = w_.src->brace_end(i);
          if (end != kNone && end <= w_.end) {
            emit(ast::Inline(ast::RawInline{ast::Format{"mediawiki"}, to_utf8(w_.view(i, end))}));
            return end;
          }
        }
        break;
      default:
        // A URL is recognised at the start of a word only.
        if (word_.empty()) {
          if (auto url = bare_url(w_, i)) {
            emit(std::move(url->first));
            return url->second;
          }
        }
        break;
    }
    literal(c);
    return i + 1;
  }

  // The content of a tag up to its matching closing tag: the content window
  // and the closing tag's bounds.
  std::optional<std::pair<std::size_t, std::size_t>> closing(const OpenTag& open) {
    // The first index is where the closing tag starts, so the content runs from open.end to it;
    // the second is where lexing resumes.
    return close_tag_bounded(w_, open.end, open.name);
  }

  std::optional<std::size_t> tag(std::size_t i) {
    if (i + 1 < w_.end && w_.at(i + 1) == U'/') {
      // A matched pair is consumed as a whole by named(), so a closing tag met here has no opener
      // that claimed it. It is kept as raw HTML if its role is inline; otherwise the block path
      // decides.
      if (auto close = close_tag_parse(w_, i); close && html_tag_role(close->name) == TagRole::Inline) {
        emit(raw_html(close->text));
        return close->end;
      }
      return block_path(i);
    }
    if (i + 1 < w_.end && ascii_letter(w_.at(i + 1))) {
      if (auto open = open_tag_bounded(w_, i)) {
        if (auto next = named(*open)) return next;
      }
    }
    return block_path(i);
  }

  // An opening tag by its name; nothing for names the block path decides.
  std::optional<std::size_t> named(const OpenTag& open) {
    const std::string& name = open.name;
    if (name == "br") {
      emit(ast::Inline(ast::LineBreak{}));
      return open.end;
    }
    if (name == "code" || name == "tt" || name == "samp" || name == "var") {
      // A self-closing or unclosed tag takes no content: it is emitted raw, and the text after it
      // is lexed as usual. The same rule holds for the formatting tags and the general inline case
      // below.
      auto close = open.self_closing ? std::nullopt : closing(open);
      if (!close) return raw_tag(open);
      ast::Attr attr;
      if (name == "samp") attr.classes.push_back("sample");
      if (name == "var") attr.classes.push_back("variable");
      // The content is not parsed, so apostrophes and brackets in code stay as typed; only
      // character references are decoded.
      emit(ast::Inline(ast::Code{std::move(attr), decoded_text(w_.sub(open.end, close->first))}));
      return close->second;
    }
    if (name == "kbd" || name == "mark" || name == "sub" || name == "sup" || name == "del" ||
        name == "strike" || name == "s" || name == "u" || name == "span") {
      auto close = open.self_closing ? std::nullopt : closing(open);
      if (!close) return raw_tag(open);
      ast::Inlines content = parse_inlines(p_, w_.sub(open.end, close->first));
      if (name == "kbd" || name == "mark") {
        emit(ast::Inline(ast::Span{ast::make_attr("", {name}), std::move(content)}));
      } else if (name == "span") {
        emit(ast::Inline(ast::Span{element_attr(open.text), std::move(content)}));
      } else if (name == "u") {
        emit(ast::Inline::Underline(std::move(content)));
      } else if (name == "sub") {
        emit(ast::Inline::Subscript(std::move(content)));
      } else if (name == "sup") {
        emit(ast::Inline::Superscript(std::move(content)));
      } else {
        emit(ast::Inline::Strikeout(std::move(content)));
      }
      return close->second;
    }
    if (name == "math") {
      if (open.self_closing) return open.end;
      auto close = closing(open);
      if (!close) return raw_tag(open);
      Window body = trimmed(w_.sub(open.end, close->first));
      // The wiki sets math with display="block" apart, as display math.
      auto display = tag_attribute(open.text, "display");
      const auto type = display && *display == U"block" ? ast::MathType::DisplayMath : ast::MathType::InlineMath;
      emit(ast::Inline(ast::Math{type, to_utf8(body.all())}));
      return close->second;
    }
    if (name == "ref") {
      if (open.self_closing) {
        // The self-closing form gives a Note without blocks; its attributes are not read.
        emit(ast::Inline(ast::Note{}));
        return open.end;
      }
      auto close = closing(open);
      if (!close) return raw_tag(open);
      emit(ast::Inline(ast::Note{note_blocks(p_, w_.sub(open.end, close->first))}));
      return close->second;
    }
    if (name == "nowiki") {
      if (open.self_closing) return open.end;
      auto close = closing(open);
      if (!close) {
        // Unlike the other tags, an unclosed nowiki takes the rest of the window as plain text
        // instead of being emitted raw.
        emit_all(plain_inlines(w_.sub(open.end, w_.end)));
        return w_.end;
      }
      emit_all(plain_inlines(w_.sub(open.end, close->first)));
      return close->second;
    }
    // The names with a node of their own have returned by now. Other inline tags survive as raw
    // HTML on both sides of their parsed content.
    if (html_tag_role(name) == TagRole::Inline) {
      auto close = open.self_closing ? std::nullopt : closing(open);
      if (!close) return raw_tag(open);
      emit(raw_html(open.text));
      emit_all(parse_inlines(p_, w_.sub(open.end, close->first)));
      emit(raw_html(w_.view(close->first, close->second)));
      return close->second;
    }
    return std::nullopt;
  }

  std::size_t raw_tag(const OpenTag& open) {
    emit(raw_html(open.text));
    return open.end;
  }

  std::optional<std::size_t> block_path(std::size_t i) {
    // Whole blocks are built only for a caller of lex that allows them. parse_inlines passes
    // false, so inside inline content a block tag can at most become the token that
    // block_tag_token makes of it.
    if (allow_block_tags_ && starts_block_tag(w_, i)) {
      if (auto block = parse_block_tag(p_, w_, i)) {
        flush();
        toks_.push_back(tok::Block{std::move(block->first)});
        return block->second;
      }
    }
    if (auto token = block_tag_token(w_, i)) {
      flush();
      toks_.push_back(std::move(token->first));
      return token->second;
    }
    return std::nullopt;
  }

  Parser& p_;
  Window w_;
  bool keep_whitespace_;
  bool allow_block_tags_;
  std::vector<Tok> toks_;
  std::string word_;
};

}  // namespace

std::vector<Tok> lex(Parser& p, Window w, bool keep_whitespace, bool allow_block_tags) {
  return Lexer(p, w, keep_whitespace, allow_block_tags).run();
}

ast::Inlines parse_inlines(Parser& p, Window w) {
  if (w.begin >= w.end) return {};
  // Contents nested deeper than the limit keep their words only, so a
  // hostile nesting costs neither stack nor time per level beyond it.
  if (p.inline_depth >= kMaxInlineDepth) return plain_inlines(w);
  ++p.inline_depth;
  ast::Inlines out = velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    // Emphasis needs the complete token list, since a run's role depends on later runs. The
    // extension passes work on finished inlines and so come after coalesce; line breaks are
    // dropped before quotes are made smart.
    ast::Inlines inlines = coalesce(resolve_emphasis(lex(p, w, false, false)));
    if (p.extensions.contains(velto_core::Extension::EastAsianLineBreaks))
      inlines = drop_east_asian_breaks(std::move(inlines));
    if (p.extensions.contains(velto_core::Extension::Smart)) inlines = apply_smart_quotes(std::move(inlines));
    return inlines;
  });
  --p.inline_depth;
  return out;
}

ast::Inlines plain_inlines(Window w) {
  ast::Inlines out;
  std::string word;
  std::u32string_view all(w.src->text());
  auto flush = [&] {
    if (!word.empty()) out.push_back(ast::Inline(ast::Str{std::move(word)}));
    word.clear();
  };
  for (std::size_t i = w.begin; i < w.end;) {
    char32_t c = w.at(i);
    if (is_white_space(c)) {
      flush();
      bool line_feed = false;
      while (i < w.end && is_white_space(w.at(i))) line_feed |= w.at(i++) == U'\n';
      out.push_back(line_feed ? ast::Inline(ast::SoftBreak{}) : ast::Inline(ast::Space{}));
      continue;
    }
    if (c == U'&') {
      if (auto ref = entities::read_reference(all, i, w.end, true)) {
        word += ref->text;
        i = ref->end;
        continue;
      }
    }
    velto_ast::unicode::append_utf8(word, c);
    ++i;
  }
  flush();
  return out;
}

// Callers have to test `complete` before using `end`, which is 0 when nothing was stepped over.
// For "[[a|b]] c" at 0, the "]]" is found at 5, so the result ends at 7.
Skip skip_construct(Window w, std::size_t end, std::size_t pos) {
  if (end > w.end) end = w.end;
  if (pos + 1 >= end) return {};
  char32_t c = w.at(pos);
  char32_t next = w.at(pos + 1);
  std::size_t stop = kNone;
  if (c == U'{' && next == U'{') {
    stop = w.src->brace_end(pos);
  } else if (c == U'[' && next == U'[') {
    // The shortest form, "[[]]", takes four characters.
    if (pos + 4 <= end) {
      std::size_t at = w.src->next_brackets(pos + 2);
      if (at != kNone) stop = at + 2;
    }
  } else if (c == U'[') {
    std::size_t at = w.src->next_bracket(pos + 1);
    if (at != kNone) stop = at + 1;
  } else if (c == U'<') {
    // The wiki takes verbatim elements and notes out of the text before it looks for
    // a heading's end or a term's colon: they are stepped over whole.
    if (auto whole = closed_element_end(w, pos)) {
      stop = *whole;
    } else {
      std::size_t at = w.src->next_gt(pos);
      if (at != kNone) stop = at + 1;
    }
  }
  // The lookups run over the source, so a construct that closes past `end` is found too; it counts
  // as not closed.
  if (stop == kNone || stop > end) return {};
  return {true, stop};
}

}  // namespace velto_readers::mediawiki
