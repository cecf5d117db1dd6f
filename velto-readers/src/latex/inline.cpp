// The inline reader: the character loop of running text, math, quotes,
// groups, font declarations, accents and \verb.
#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/latex/parser.hpp"
#include "velto-readers/src/latex/support.hpp"

namespace velto_readers::latex {

namespace unicode = velto_ast::unicode;
using support::emit;
using support::flush_buf;

namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_alnum(char32_t c) { return c != kEnd && unicode::is_alphanumeric(c); }

void append(std::string& pending, char32_t c) {
  if (c < 0x80) {
    pending.push_back(static_cast<char>(c));
  } else {
    unicode::append_utf8(pending, c);
  }
}

std::string trim_chars(const Chars& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && unicode::is_white_space(text[b])) ++b;
  while (e > b && unicode::is_white_space(text[e - 1])) --e;
  return encode_utf8(CharView(text).substr(b, e - b));
}

// The body of a display environment: trailing white space removed, then
// leading line feeds and carriage returns.
std::string env_body(std::string source) {
  std::size_t e = source.size();
  // Steps back by whole code points, because white space outside ASCII takes several bytes. Spaces
  // that indent the first line survive: "\n  x \n" becomes "\n  x" here and "  x" below.
  while (e > 0) {
    auto d = unicode::decode_before(source, e);
    if (!unicode::is_white_space(d.code_point)) break;
    e -= d.length;
  }
  source.resize(e);
  std::size_t b = 0;
  while (b < source.size() && (source[b] == '\n' || source[b] == '\r')) ++b;
  return source.substr(b);
}

}  // namespace

// The mark that ends the mode is left unread, so the caller has to bump it, as the "{" case and
// parse_group_inlines do.
ast::Inlines Parser::parse_inlines(InlineMode mode) {
  ast::Inlines out;
  parse_inlines_into(mode, out);
  return out;
}

// Appends to `out`, which may already hold the caller's inlines: an unclosed
// quotation then costs nothing to splice, however deep quotations nest.
void Parser::parse_inlines_into(InlineMode mode, ast::Inlines& out) {
  // At the limit the position does not move and `out` is unchanged. An opening "{" or quote mark
  // has been taken by then, so the calling loop still gets ahead and reads the text itself.
  if (depth >= kMaxDepth) return;
  DepthGuard guard(*this);
  // Running text gathers here and must be flushed before a node goes into `out`, or the two would
  // change places.
  std::string pending;
  const bool quoted = mode == InlineMode::SingleQuoted || mode == InlineMode::DoubleQuoted;
  // Where the text stops besides a closing mark: a quotation stops where the
  // mode around it does.
  const InlineMode stop = quoted ? quote_outer : mode;
  for (;;) {
    char32_t c = peek();
    if (c == kEnd) break;
    if (stop == InlineMode::Group && c == '}') break;
    if (stop == InlineMode::Optional && c == ']') break;
    // A mark before a letter or digit is an apostrophe: in "`don't'" the first "'" is followed by
    // "t" and becomes text, the second closes. In "``a `b'''" the inner quotation ends at the
    // first "'" and leaves two for the outer one.
    if (mode == InlineMode::SingleQuoted && c == '\'' && !is_alnum(peek(1))) break;
    if (mode == InlineMode::DoubleQuoted && c == '\'' && peek(1) == '\'' && !is_alnum(peek(2))) break;
    // Tested before the switch, so a short verb character loses its usual meaning, though a
    // closing mark tested above still wins.
    if (c < 0x80 && verbatim.short_verbs.find(static_cast<char>(c)) != std::string::npos) {
      // A short verb character: \verb with it as the delimiter.
      flush_buf(pending, out);
      if (auto text = read_short_verb()) out.emplace_back(ast::Code{ast::Attr{}, std::move(*text)});
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
      case '\n':
      case '%': {
        // A run of white space and comments counts as one break. A comment stops short of its line
        // feed, which the next pass counts: "a%x\nb" gives 1 and a soft break, "a%x\n\nb" gives 2
        // and ends a paragraph.
        std::size_t newlines = 0;
        for (;;) {
          char32_t w = peek();
          if (w == ' ' || w == '\t' || w == '\r') {
            bump();
          } else if (w == '\n') {
            ++newlines;
            bump();
          } else if (w == '%') {
            while (peek() != kEnd && peek() != '\n') bump();
          } else {
            break;
          }
        }
        ws_newline = newlines > 0;
        if (stop == InlineMode::Paragraph && newlines >= 2) {
          flush_buf(pending, out);
          // Tells the levels around this one that the break has been read already: quoted levels
          // return in turn, and the first level that is not quoted clears the flag.
          if (quoted) quote_par_break = true;
          return;
        }
        flush_buf(pending, out);
        if (!at_end()) {
          support::push_whitespace(out, newlines > 0 ? ast::Inline(ast::SoftBreak{})
                                                     : ast::Inline(ast::Space{}));
        }
        break;
      }
      case '$': {
        flush_buf(pending, out);
        if (peek(1) == '$') {
          bump();
          bump();
          out.emplace_back(ast::Math{ast::MathType::DisplayMath, read_math_body(U"$$")});
        } else {
          bump();
          out.emplace_back(ast::Math{ast::MathType::InlineMath, read_math_body(U"$")});
        }
        break;
      }
      case '\'':
        bump();
        if (peek() == '\'') {
          bump();
          pending += "\u201D";
        } else {
          pending += "\u2019";
        }
        break;
      case '`': {
        if (!smart) {
          bump();
          pending.push_back('`');
          break;
        }
        flush_buf(pending, out);
        const bool dbl = peek(1) == '`';
        bump();
        if (dbl) bump();
        // The opening mark stands in place while the quotation is read; a
        // closed quotation takes its inlines back out of the list.
        const std::size_t mark = out.size();
        out.emplace_back(ast::Str{dbl ? "\u201C" : "\u2018"});
        const InlineMode saved_outer = quote_outer;
        // A nested quotation must stop where this level stops. The old value is put back because a
        // font switch inside a quotation calls parse_inlines with the same quoted mode, which
        // reads quote_outer again.
        quote_outer = stop;
        parse_inlines_into(dbl ? InlineMode::DoubleQuoted : InlineMode::SingleQuoted, out);
        quote_outer = saved_outer;
        if (quote_par_break) {
          // The quotation closed nowhere in its paragraph: its mark stays a
          // character and the paragraph ends with the break.
          if (!quoted) quote_par_break = false;
          return;
        }
        // The nested read may also have stopped at "}" or at a command; then the opening mark
        // stays in `out` as text.
        if (peek() == '\'' && (!dbl || peek(1) == '\'')) {
          bump();
          if (dbl) bump();
          ast::Inlines inner;
          // The mark itself is left out: with mark 2 and 6 entries, inner takes 6 - 2 - 1 = 3
          // (entries 3 to 5), the erase leaves 2, and the quotation becomes entry 2.
          inner.reserve(out.size() - mark - 1);
          for (std::size_t i = mark + 1; i < out.size(); ++i) inner.push_back(std::move(out[i]));
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(mark), out.end());
          out.emplace_back(ast::Quoted{dbl ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote,
                                       std::move(inner)});
        }
        break;
      }
      case '-': {
        std::size_t n = 0;
        while (peek() == '-') {
          bump();
          ++n;
        }
        // Long runs are split from the left: 5 hyphens give an em dash and an en dash, 7 give two
        // em dashes and a hyphen.
        for (; n >= 3; n -= 3) pending += "\u2014";
        if (n == 2) pending += "\u2013";
        if (n == 1) pending.push_back('-');
        break;
      }
      case '~':
        bump();
        pending += "\u00A0";
        break;
      case '{': {
        bump();
        // A font switch in the group reads on to the "}" and stops there, which confines it to the
        // group. A missing "}" at the end of input is accepted.
        ast::Inlines inner = parse_inlines(InlineMode::Group);
        if (peek() == '}') bump();
        if (auto span = support::group_span(std::move(inner))) emit(out, pending, std::move(*span));
        break;
      }
      case '\\': {
        // These tests come before macro expansion and return with the command unread, for the
        // caller to act on. In a group or an optional argument the same words go on to the steps
        // below.
        if (stop == InlineMode::Paragraph) {
          if (auto name = peek_env_after(U"\\begin")) {
            if (!support::math_env(*name)) {
              flush_buf(pending, out);
              return;
            }
          } else if (matches(U"\\end") && peek_env_after(U"\\end")) {
            flush_buf(pending, out);
            return;
          } else if (auto word = peek_control_word()) {
            // The metadata commands too: a class that gives each author an
            // address block has them follow running text.
            if (support::section_intrinsic(*word) || *word == "par" || *word == "item" ||
                (*word == "caption" && in_float) || *word == "author" || *word == "title" ||
                *word == "date") {
              flush_buf(pending, out);
              return;
            }
          }
        }
        if (peek(1) == 'b') {
          if (auto name = peek_env_after(U"\\begin"); name && support::math_env(*name)) {
            consume_env_marker(U"\\begin");
            // The source stops in front of "\end{name}", which is then taken on its own; at the
            // end of input there is no marker and that step reads nothing.
            std::string source = read_math_env_source(*name);
            consume_env_marker(U"\\end");
            std::string n = encode_utf8(*name);
            if (n == "displaymath") {
              emit(out, pending, ast::Math{ast::MathType::DisplayMath, support::trim(source)});
            } else if (n == "math") {
              emit(out, pending, ast::Math{ast::MathType::InlineMath, support::trim(source)});
            } else {
              // Unlike in the two cases above, the markers stay part of the math text. With n
              // "align" and source "\na &= b\n", env_body gives "a &= b", so the markers get their
              // own lines with no blank ones between.
              emit(out, pending,
                   ast::Math{ast::MathType::DisplayMath, "\\begin{" + n + "}\n" +
                                                             env_body(std::move(source)) +
                                                             "\n\\end{" + n + "}"});
            }
            break;
          }
        }
        // Comes before the switches and named commands, so a user macro takes precedence over a
        // built-in of the same name. The loop then reads the expansion as ordinary input from the
        // frame pushed on top.
        if (try_expand_macro()) break;
        if (auto word = peek_control_word()) {
          if (auto kind = support::switch_kind(*word)) {
            // The switch reads the rest of this level itself, up to the closing mark, so nothing
            // remains to be done here.
            apply_switch(*kind, mode, out, pending);
            return;
          }
        }
        char32_t next = peek(1);
        // A lone backslash at the end of input goes this way too, with an empty word, so `sym`
        // below is a real character.
        if (next == kEnd || is_name_char(next)) {
          std::string word = consume_control_word();
          exec_named(word, out, pending);
          break;
        }
        bump();
        char32_t sym = bump();
        switch (sym) {
          case ' ':
          case '\t':
          case '\n':
            pending += "\u00A0";
            break;
          case ',':
            pending += "\u2006";
            break;
          case '#':
          case '$':
          case '%':
          case '&':
          case '_':
          case '{':
          case '}':
            append(pending, sym);
            break;
          case '!':
          case ')':
          case '-':
          case '/':
          case ':':
          case ';':
          case '@':
          case ']':
            break;
          case '\'': read_accent_symbol(0, pending); break;
          case '`': read_accent_symbol(1, pending); break;
          case '^': read_accent_symbol(2, pending); break;
          case '~': read_accent_symbol(3, pending); break;
          case '"': read_accent_symbol(4, pending); break;
          case '=': read_accent_symbol(5, pending); break;
          case '.': read_accent_symbol(6, pending); break;
          case '(':
            emit(out, pending, ast::Math{ast::MathType::InlineMath, read_math_body(U"\\)")});
            break;
          case '[':
            emit(out, pending, ast::Math{ast::MathType::DisplayMath, read_math_body(U"\\]")});
            break;
          case '\\': {
            if (peek() == '*') bump();
            read_optional_raw();
            flush_buf(pending, out);
            // Spaces before the break would stand at the end of a line. In a quotation this cannot
            // go past the Str of the opening mark, so the index `mark` stays valid.
            while (!out.empty() && (std::holds_alternative<ast::Space>(out.back()) ||
                                    std::holds_alternative<ast::SoftBreak>(out.back()))) {
              out.pop_back();
            }
            out.emplace_back(ast::LineBreak{});
            break;
          }
          default:
            append(pending, sym);
            break;
        }
        break;
      }
      default:
        bump();
        append(pending, c);
        break;
    }
  }
  flush_buf(pending, out);
}

// Copies one piece of math source: a control word whole, any other
// backslash with the character after it, or one character.  The user's
// macros are expanded first, as in running text, under the same limits.
void Parser::copy_math_piece(Chars& text) {
  char32_t c = peek();
  if (c == '\\' && is_ascii_letter(peek(1))) {
    // The expansion is not copied here: the caller's next pass reads it, so a terminator that
    // comes out of a macro is recognised too.
    if (try_expand_macro()) return;
    text.push_back(bump());
    // An expansion ends where its frame ends: a letter after it starts no
    // longer word ("\alpha" from a macro, then "b", is not "\alphab").
    while (is_ascii_letter(peek())) {
      text.push_back(bump());
      if (frames.size() > 1 && frames.back().pos >= frames.back().end) break;
    }
    // Holds just after the break above, since the loop otherwise runs on to a non-letter.
    if (is_ascii_letter(peek())) text.push_back(' ');
    return;
  }
  bump();
  text.push_back(c);
  // The pair is copied as one piece, so the "$" of "\$" is not taken for the end of the math.
  if (c == '\\') {
    char32_t d = bump();
    if (d != kEnd) text.push_back(d);
  }
}

// Takes the terminator as well, and math that is not closed runs to the end of input.
// read_math_env_source differs in leaving its marker for the caller.
std::string Parser::read_math_body(CharView terminator) {
  Chars text;
  for (;;) {
    char32_t c = peek();
    if (c == kEnd) break;
    if (c == terminator[0] && matches(terminator)) {
      for (std::size_t i = 0; i < terminator.size(); ++i) bump();
      break;
    }
    copy_math_piece(text);
  }
  return trim_chars(text);
}

std::string Parser::read_math_env_source(CharView name) {
  Chars marker = U"\\end{";
  marker += name;
  marker += U"}";
  Chars text;
  for (;;) {
    char32_t c = peek();
    if (c == kEnd || (c == '\\' && matches(marker))) break;
    copy_math_piece(text);
  }
  return encode_utf8(text);
}

// The rest is read in the same mode into a list of its own, so the switch covers the text up to
// the closing mark, which stays unread for the caller. Inlines before the switch stay in `out`
// unwrapped.
void Parser::apply_switch(std::uint8_t kind, InlineMode mode, ast::Inlines& out,
                          std::string& pending) {
  consume_control_word();
  flush_buf(pending, out);
  ast::Inlines rest = parse_inlines(mode);
  if (kind == 3) {
    out.push_back(support::switch_wrap(kind, std::move(rest)));
    return;
  }
  support::extract_spaces(
      std::move(rest), [kind](ast::Inlines in) { return support::switch_wrap(kind, std::move(in)); },
      out);
}

// One base is taken: in "\'ea" the accent goes on "e", and "a" stays running text. A control word
// without a known symbol gives its bare name, and at the end of input `base` has no value.
void Parser::read_accent_symbol(std::uint8_t kind, std::string& pending) {
  skip_spaces_tabs();
  std::optional<std::string> base;
  char32_t c = peek();
  if (c == '\\') {
    if (is_ascii_letter(peek(1))) {
      std::string word = consume_control_word();
      auto sym = support::symbol_text(word);
      base = sym ? std::string(*sym) : word;
    } else {
      bump();
      char32_t d = bump();
      if (d != kEnd) base = encode_utf8(CharView(&d, 1));
    }
  } else if (c == '{') {
    auto group = read_group_raw();
    base = support::resolve_accent_base(support::trim(group ? group->utf8() : std::string()));
  } else if (c != kEnd) {
    bump();
    base = encode_utf8(CharView(&c, 1));
  }
  pending += support::apply_accent(kind, base);
}

std::optional<std::string> Parser::read_short_verb() {
  char32_t delim = bump();
  Chars text;
  // Like \verb, the text cannot pass the end of its line.
  for (char32_t c = peek(); c != kEnd && c != delim && c != '\n'; c = peek()) text.push_back(bump());
  // A closing mark missing from the line is no error: the text so far is returned, and the line
  // feed stays for the main loop.
  if (peek() == delim) bump();
  return encode_utf8(text);
}

std::optional<std::string> Parser::read_verb() {
  if (peek() == '*') bump();
  // The character after an optional star is the delimiter. What follows is taken raw through bump,
  // so macros, braces and "%" have no effect in it.
  char32_t delim = bump();
  if (delim == kEnd) return std::nullopt;
  Chars text;
  for (;;) {
    char32_t c = bump();
    if (c == kEnd || c == delim) break;
    text.push_back(c);
  }
  return encode_utf8(text);
}

ast::Inlines Parser::parse_group_inlines() {
  if (peek() != '{') return {};
  bump();
  ast::Inlines inner = parse_inlines(InlineMode::Group);
  if (peek() == '}') bump();
  return inner;
}

ast::Blocks Parser::parse_group_blocks() {
  if (peek() != '{') return {};
  // At the nesting limit the group is left unread, so the enclosing level
  // reads its text instead of losing it.
  if (!blocks_fit()) return {};
  auto raw = read_group_raw();
  // The child reads the group from a frame of its own, so it ends with the slice. A macro defined
  // inside goes into the child's copy of the table and is unknown here afterwards.
  Parser c = child(raw ? std::move(*raw) : Slice{}, in_figure);
  return c.parse_blocks(BlockEnd{});
}

std::string Parser::reconstruct_command(const std::string& name) {
  std::string text = "\\" + name;
  // Arguments are put back with their brackets and unexpanded, so "\x[a]{b}" comes out as written;
  // a space or another character ends the list.
  for (;;) {
    if (peek() == '[') {
      auto raw = read_optional_raw();
      text += "[" + (raw ? raw->utf8() : std::string()) + "]";
    } else if (peek() == '{') {
      auto raw = read_group_raw();
      text += "{" + (raw ? raw->utf8() : std::string()) + "}";
    } else {
      return text;
    }
  }
}

}  // namespace velto_readers::latex
