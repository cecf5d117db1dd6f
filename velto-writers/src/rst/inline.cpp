// Inline content as tokens, the escaped spaces between them, and escaping.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/uri.hpp"
#include "velto-writers/src/rst/state.hpp"

namespace velto_writers::rst {

namespace uc = velto_ast::unicode;

namespace inline_ {
namespace {

constexpr std::string_view kEscapedSpace = "\\ ";

bool in_set(char32_t c, std::string_view set) {
  return c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_ws(char32_t c) { return uc::is_white_space(c); }

// Outside ASCII, punctuation that markup may start after (or end before):
// quotes, dashes, brackets and other punctuation.
bool unicode_delimiter(char32_t c, bool start) {
  using G = uc::GeneralCategory;
  if (c < 0x80) return false;
  const G g = uc::general_category(c);
  return g == G::Pi || g == G::Pf || g == G::Pd || g == G::Po || g == (start ? G::Ps : G::Pe);
}

char32_t first_char(std::string_view s) { return s.empty() ? 0 : uc::decode(s, 0).code_point; }
char32_t last_char(std::string_view s) {
  return s.empty() ? 0 : uc::decode_before(s, s.size()).code_point;
}

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    auto d = uc::decode(s, 0);
    if (!is_ws(d.code_point)) break;
    s.remove_prefix(d.length);
  }
  while (!s.empty()) {
    auto d = uc::decode_before(s, s.size());
    if (!is_ws(d.code_point)) break;
    s.remove_suffix(d.length);
  }
  return s;
}

Token edge_word(std::string text, bool opens, bool closes) {
  Token t;
  t.first = first_char(text);
  t.text = std::move(text);
  t.opens = opens;
  t.closes = closes;
  return t;
}

Token space_token() {
  Token t;
  t.kind = Token::Kind::Space;
  return t;
}

bool starts_blank(const Tokens& tokens) {
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::Empty || (t.is_word() && t.text.empty())) continue;
    return !t.is_word();
  }
  return false;
}

bool ends_blank(const Tokens& tokens) {
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
    if (it->kind == Token::Kind::Empty || (it->is_word() && it->text.empty())) continue;
    return !it->is_word();
  }
  return false;
}

bool is_safe_follower(char32_t c) { return is_ws(c) || in_set(c, "\"'\\!),-./:;>?]}"); }
bool is_safe_preceder(char32_t c) { return is_ws(c) || in_set(c, "\"'(-/:<[{"); }

namespace {

// A blank, a soft break, or text of white space only (no-break spaces too).
bool white_piece(const Piece& p) {
  if (std::holds_alternative<Piece::Space>(p.kind) || std::holds_alternative<Piece::SoftBreak>(p.kind)) {
    return true;
  }
  const auto* t = std::get_if<Piece::Text>(&p.kind);
  return t != nullptr && trim_white_space(t->text).empty();
}

}  // namespace

Pieces to_pieces(const Tokens& tokens) {
  Pieces out;
  bool adjacent = false;
  char32_t prev_last = 0;
  bool prev_closes = false;
  // Blanks before any text would indent it, or leave a marker alone on
  // its line.
  auto any_text = [&] { return !out.empty(); };
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::Kind::Space:
        if (any_text()) out.push_back(Piece{Piece::Space{}});
        adjacent = false;
        break;
      case Token::Kind::SoftBreak:
        if (any_text()) out.push_back(Piece{Piece::SoftBreak{}});
        adjacent = false;
        break;
      case Token::Kind::LineBreak: {
        if (!any_text()) break;
        // A line of nothing but blanks would end the paragraph: the break
        // before it stands for both.
        std::size_t k = out.size();
        while (k > 0 && white_piece(out[k - 1])) --k;
        if (k > 0 && k < out.size() && std::holds_alternative<Piece::LineBreak>(out[k - 1].kind)) {
          out.resize(k);
        } else {
          out.push_back(Piece{Piece::LineBreak{}});
        }
        adjacent = false;
        break;
      }
      case Token::Kind::Empty:
        // Nothing is written: the words on either side meet, and are kept
        // apart only if they would run into each other (the next word
        // decides, so no escaped blank is left before a line end).
        break;
      case Token::Kind::Word:
        if (t.text.empty()) break;
        if (adjacent && ((prev_closes && !is_safe_follower(t.first)) ||
                         (t.opens && !is_safe_preceder(prev_last)))) {
          out.push_back(Piece::text(std::string(kEscapedSpace)));
        }
        if (t.note && (out.empty() || !std::holds_alternative<Piece::Text>(out.back().kind))) {
          // After a blank, or at the start, the reference needs no blank
          // of its own.
          out.push_back(Piece::text(t.text.substr(t.text.find_first_not_of(' '))));
        } else {
          out.push_back(Piece::text(t.text));
        }
        adjacent = true;
        prev_last = last_char(t.text);
        prev_closes = t.closes;
        break;
    }
  }
  return out;
}

std::string flatten(const Tokens& tokens) {
  std::string out;
  for (const Piece& p : to_pieces(tokens)) {
    if (const auto* t = std::get_if<Piece::Text>(&p.kind)) {
      out += t->text;
    } else {
      out += ' ';
    }
  }
  return out;
}

std::string escape(std::string_view text, bool smart, bool in_markup) {
  std::string out;
  out.reserve(text.size());
  char32_t prev = 0;
  bool has_prev = false;
  for (std::size_t i = 0; i < text.size();) {
    auto d = uc::decode(text, i);
    const char32_t c = d.code_point;
    const std::size_t next_at = i + d.length;
    const bool has_next = next_at < text.size();
    const char32_t next = has_next ? uc::decode(text, next_at).code_point : 0;
    auto copy = [&] { out.append(text.substr(i, d.length)); };
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '*':
      case '`':
      case '|': {
        const bool can_open = (!has_prev || is_ws(prev) || in_set(prev, "\"'(-/:<[{") ||
                               unicode_delimiter(prev, true)) &&
                              (!has_next || !is_ws(next));
        const bool can_close = has_prev && !is_ws(prev) &&
                               (!has_next || is_ws(next) || in_set(next, "\"'!),-.:;>?]}") ||
                                unicode_delimiter(next, false));
        // Next to another of these, the escape written for it makes the
        // neighbour a delimiter: "a**" ends emphasis at its first star.
        // After a backslash, too, which readers may take for an escape.
        const bool doubled = (has_prev && in_set(prev, "*`|\\")) || (has_next && in_set(next, "*`|"));
        // A backquote could end the role the text stands in.
        if (can_open || can_close || doubled || c == '`' || (in_markup && c == '*')) out += '\\';
        copy();
        break;
      }
      case '_': {
        const bool inside = has_prev && !is_ws(prev) && !in_set(prev, "\"'(-/:<[{") &&
                            !unicode_delimiter(prev, true) && has_next &&
                            uc::is_alphanumeric(next);
        if (!inside) out += '\\';
        out += '_';
        break;
      }
      case ':': {
        // After a scheme's name the colon would start a standalone URI.
        std::size_t k = i;
        while (k > 0 && (uc::is_alphanumeric(static_cast<unsigned char>(text[k - 1])) ||
                         in_set(static_cast<unsigned char>(text[k - 1]), "+-.")) &&
               static_cast<unsigned char>(text[k - 1]) < 0x80) {
          --k;
        }
        const std::string_view scheme = text.substr(k, i - k);
        if (has_next && !is_ws(next) && !scheme.empty() && common::uri::is_uri_scheme(scheme) &&
            common::uri::is_known_scheme(scheme)) {
          out += '\\';
        }
        out += ':';
        break;
      }
      case '@':
        // Between two words it would make an e-mail address.
        if (has_prev && !is_ws(prev) && has_next && !is_ws(next)) out += '\\';
        out += '@';
        break;
      case 0x2013:
        if (smart) out += "--"; else copy();
        break;
      case 0x2014:
        if (smart) out += "---"; else copy();
        break;
      case 0x2018:
      case 0x2019:
        if (smart) out += '\''; else copy();
        break;
      case 0x201C:
      case 0x201D:
        if (smart) out += '"'; else copy();
        break;
      case 0x2026:
        if (smart) out += "..."; else copy();
        break;
      default:
        copy();
    }
    prev = c;
    has_prev = true;
    i = next_at;
  }
  return out;
}

std::string literal_role(std::string_view text) {
  // Escaped, a backquote never ends the role.
  std::string out = ":literal:`";
  for (char c : text) {
    if (c == '\\' || c == '`') out += '\\';
    out += c;
  }
  return out + "`";
}

bool renders_visible(const ast::Inline& root) {
  std::vector<const ast::Inline*> stack{&root};
  while (!stack.empty()) {
    const ast::Inline* in = stack.back();
    stack.pop_back();
    const ast::Inlines* children = std::visit(
        [&](const auto& x) -> const ast::Inlines* {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                        std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::SmallCaps> ||
                        std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Span>) {
            return &x.content;
          } else {
            return nullptr;
          }
        },
        static_cast<const ast::InlineVariant&>(*in));
    if (children != nullptr) {
      for (const auto& c : *children) stack.push_back(&c);
      continue;
    }
    if (const auto* s = std::get_if<ast::Str>(in)) {
      if (!s->text.empty()) return true;
      continue;
    }
    if (std::holds_alternative<ast::Space>(*in) || std::holds_alternative<ast::SoftBreak>(*in)) {
      continue;
    }
    return true;
  }
  return false;
}

bool is_standalone_uri(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = text.substr(0, colon);
  if (!common::uri::is_uri_scheme(scheme) || !common::uri::is_known_scheme(scheme)) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("-._~:/?#@!$&'()*+,;=%").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string encode_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  auto encode_bytes = [&](std::string_view bytes) {
    for (unsigned char b : bytes) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", b);
      out += buf;
    }
  };
  for (std::size_t i = 0; i < url.size();) {
    auto d = uc::decode(url, i);
    const std::string_view bytes = url.substr(i, d.length);
    const bool last = i + d.length >= url.size();
    if (is_ws(d.code_point) || d.code_point < 0x20 || in_set(d.code_point, "<>`\\") ||
        (last && d.code_point == '_')) {
      encode_bytes(bytes);
    } else {
      out.append(bytes);
    }
    i += d.length;
  }
  return out;
}

std::string name_key(std::string_view name) {
  std::string joined;
  bool pending = false;
  for (std::size_t i = 0; i < name.size();) {
    auto d = uc::decode(name, i);
    if (is_ws(d.code_point)) {
      pending = !joined.empty();
    } else {
      if (pending) joined += ' ';
      pending = false;
      joined.append(name.substr(i, d.length));
    }
    i += d.length;
  }
  return uc::to_lower(joined);
}

}  // namespace inline_

using inline_::edge_word;

bool is_space_like(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in) ||
         std::holds_alternative<ast::LineBreak>(in);
}

namespace {

bool is_break(const ast::Inline& in) {
  return std::holds_alternative<ast::SoftBreak>(in) || std::holds_alternative<ast::LineBreak>(in);
}

Token marker(Token::Kind kind) {
  Token t;
  t.kind = kind;
  return t;
}

struct Shown {
  bool word = false;   // writes something other than blanks
  bool blank = false;  // writes a blank or a break
};

// What an inline writes inside a span, looked at without rendering it.
// Spans are split at every level of nesting, so the look is short: past a
// few dozen inlines the inline counts as a word.
Shown shown_of(const ast::Inline& root) {
  constexpr std::size_t kLook = 64;
  Shown out;
  std::vector<const ast::Inline*> stack{&root};
  std::size_t looked = 0;
  while (!stack.empty() && !out.word) {
    if (++looked > kLook) {
      out.word = true;
      break;
    }
    const ast::Inline* in = stack.back();
    stack.pop_back();
    if (is_space_like(*in)) {
      out.blank = true;
      continue;
    }
    if (std::holds_alternative<ast::Note>(*in)) continue;
    if (const auto* s = std::get_if<ast::Str>(in)) {
      out.word = !s->text.empty();
      continue;
    }
    if (const auto* raw = std::get_if<ast::RawInline>(in)) {
      out.word = inline_::ascii_iequals(raw->format->name, "rst") ||
                 inline_::ascii_iequals(raw->format->name, "latex") ||
                 inline_::ascii_iequals(raw->format->name, "tex");
      continue;
    }
    const ast::Inlines* children = std::visit(
        [](const auto& x) -> const ast::Inlines* {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                        std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                        std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                        std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Cite> ||
                        std::is_same_v<T, ast::Span>) {
            return &x.content;
          } else {
            return nullptr;
          }
        },
        static_cast<const ast::InlineVariant&>(*in));
    if (children == nullptr) {
      out.word = true;
      continue;
    }
    for (const auto& c : *children) stack.push_back(&c);
  }
  return out;
}

}  // namespace

std::optional<SplitRun> split_run(std::span<const ast::Inline> run, bool after_split,
                                  bool before_split) {
  // What writes no word (raw text left out, notes written elsewhere,
  // markup around nothing) stands with the blanks beside it: a blank
  // before it still ends the span's words.
  std::vector<Shown> shown;
  shown.reserve(run.size());
  for (const auto& in : run) shown.push_back(shown_of(in));
  std::size_t first = 0;
  while (first < run.size() && !shown[first].word) ++first;
  std::size_t last = run.size();
  while (last > first && !shown[last - 1].word) --last;
  if (first == last) return std::nullopt;
  SplitRun r{run.subspan(0, first), run.subspan(first, last - first), run.subspan(last), {}, {}};
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (shown[i].blank) return true;
    }
    return false;
  };
  const bool need_open = after_split && !blank(0, first);
  const bool need_close = before_split && !blank(last, run.size());
  if (need_open || need_close) {
    const std::string plain =
        velto_ast::ast::to_plain_text(ast::Inlines(r.core.begin(), r.core.end()));
    if (!plain.empty()) {
      if (need_open && !inline_::is_safe_follower(uc::decode(plain, 0).code_point)) {
        r.open_extra = "\\ ";
      }
      if (need_close &&
          !inline_::is_safe_preceder(uc::decode_before(plain, plain.size()).code_point)) {
        r.close_extra = "\\ ";
      }
    }
  }
  return r;
}

void wrap_run(Tokens& tokens, std::size_t from, std::string_view open, std::string_view close,
              bool markup) {
  if (markup) {
    Tokens inner(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end());
    if (inline_::trim_white_space(inline_::flatten(inner)).empty()) {
      // Markup around nothing, or around white space alone (no-break
      // spaces), would show as its delimiters: the words stay as they are.
      const bool words = std::any_of(inner.begin(), inner.end(), [](const Token& t) {
        return t.is_word() && !t.text.empty();
      });
      if (!words) {
        tokens.resize(from);
        tokens.push_back(marker(Token::Kind::Empty));
      }
      return;
    }
  }
  // The delimiters go on the outermost words with more than white space
  // in them: next to white space they are text.
  std::size_t first = tokens.size(), last = tokens.size();
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (!tokens[i].is_word()) continue;
    if (inline_::trim_white_space(tokens[i].text).empty()) continue;
    if (first == tokens.size()) first = i;
    last = i;
  }
  if (first == tokens.size()) {
    Tokens inner(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end());
    tokens.resize(from);
    std::string text = std::string(open) + inline_::flatten(inner) + std::string(close);
    tokens.push_back(edge_word(std::move(text), markup, markup));
    return;
  }
  // White space at a word's edge (a no-break space) stays outside the
  // delimiters: markup next to white space inside it is text.
  auto opened = [&](const std::string& text) {
    if (!markup) return std::string(open) + text;
    const std::string_view core = inline_::trim_white_space(text);
    const std::size_t lead = static_cast<std::size_t>(core.data() - text.data());
    return text.substr(0, lead) + std::string(open) + text.substr(lead);
  };
  auto closed = [&](const std::string& text) {
    if (!markup) return text + std::string(close);
    const std::string_view core = inline_::trim_white_space(text);
    const std::size_t end = static_cast<std::size_t>(core.data() - text.data()) + core.size();
    return text.substr(0, end) + std::string(close) + text.substr(end);
  };
  // Behind white space the delimiter needs no escaped blank beside it.
  auto inner_start = [&](const std::string& text) {
    return markup && inline_::trim_white_space(text).data() == text.data();
  };
  auto inner_end = [&](const std::string& text) {
    const std::string_view core = inline_::trim_white_space(text);
    return markup && core.data() + core.size() == text.data() + text.size();
  };
  if (first == last) {
    const std::string& text = tokens[first].text;
    tokens[first] = edge_word(closed(opened(text)), inner_start(text), inner_end(text));
    return;
  }
  // The ends the delimiters do not touch keep their own markup: a role
  // that ends the first word of a quotation still needs its escaped space.
  const bool first_closes = tokens[first].closes;
  const bool last_opens = tokens[last].opens;
  tokens[first] = edge_word(opened(tokens[first].text), inner_start(tokens[first].text), first_closes);
  tokens[last] = edge_word(closed(tokens[last].text), last_opens, inner_end(tokens[last].text));
}

void State::tokens(const ast::Inlines& inlines, bool nested, Tokens& out) {
  for (const auto& in : inlines) token(in, nested, out);
}

void State::token(const ast::Inline& in, bool nested, Tokens& out) {
  on_enough_stack([&] {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Str>) {
            Token t = edge_word(inline_::escape(x.text, smart, nested), false, false);
            t.first = x.text.empty() ? 0 : uc::decode(x.text, 0).code_point;
            out.push_back(std::move(t));
          } else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline>) {
            phrase(x.content, nested, "*", "*", 1, out);
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            phrase(x.content, nested, "**", "**", 2, out);
          } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
            const std::size_t from = out.size();
            tokens(x.content, true, out);
            wrap_run(out, from, nested ? "" : "[STRIKEOUT:", nested ? "" : "]", true);
          } else if constexpr (std::is_same_v<T, ast::Superscript>) {
            phrase(x.content, nested, ":sup:`", "`", 0, out);
          } else if constexpr (std::is_same_v<T, ast::Subscript>) {
            phrase(x.content, nested, ":sub:`", "`", 0, out);
          } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
            if (nested) {
              tokens(x.content, true, out);
            } else {
              // One word, with the blanks at its ends outside it.
              Tokens inner;
              tokens(x.content, false, inner);
              const std::string flat = inline_::flatten(inner);
              const std::string_view text = inline_::trim_white_space(flat);
              if (text.data() != flat.data() || inline_::starts_blank(inner)) {
                out.push_back(marker(Token::Kind::Space));
              }
              if (!text.empty()) out.push_back(edge_word(std::string(text), true, true));
              if (!text.empty() && (text.data() + text.size() != flat.data() + flat.size() ||
                                    inline_::ends_blank(inner))) {
                out.push_back(marker(Token::Kind::Space));
              }
            }
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            const bool dbl = x.quote_type == ast::QuoteType::DoubleQuote;
            std::string_view open = smart ? (dbl ? "\"" : "'") : (dbl ? "\u201C" : "\u2018");
            std::string_view close = smart ? (dbl ? "\"" : "'") : (dbl ? "\u201D" : "\u2019");
            const std::size_t from = out.size();
            tokens(x.content, nested, out);
            wrap_run(out, from, open, close, false);
          } else if constexpr (std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Span>) {
            tokens(x.content, nested, out);
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            if (nested) {
              // Inline markup does not nest: inside a span the literal is
              // its text.
              std::string_view text = x.text;
              while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
              while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
              out.push_back(edge_word(inline_::escape(text, smart, true), false, false));
              return;
            }
            std::string_view text = x.text;
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            // Empty code shows nothing, and no markup writes it.
            if (text.empty()) return;
            std::string word;
            if (text.find('`') != std::string_view::npos) {
              word = inline_::literal_role(text);
            } else {
              word = "``" + std::string(text) + "``";
            }
            out.push_back(edge_word(std::move(word), true, true));
          } else if constexpr (std::is_same_v<T, ast::Space>) {
            out.push_back(marker(Token::Kind::Space));
          } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
            out.push_back(marker(Token::Kind::SoftBreak));
          } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
            // Inside markup a line cannot break: the break is a blank.
            out.push_back(marker(nested ? Token::Kind::Space : Token::Kind::LineBreak));
          } else if constexpr (std::is_same_v<T, ast::Math>) {
            if (nested) {
              out.push_back(edge_word(
                  inline_::escape(inline_::trim_white_space(x.text), smart, true), false, false));
              return;
            }
            // Blanks next to the backticks would end no role; TeX ignores them.
            out.push_back(edge_word(
                ":math:`" + std::string(inline_::trim_white_space(x.text)) + "`", true, true));
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            if (inline_::ascii_iequals(x.format->name, "rst")) {
              out.push_back(edge_word(x.text.str(), false, false));
            } else if (inline_::ascii_iequals(x.format->name, "latex") ||
                       inline_::ascii_iequals(x.format->name, "tex")) {
              out.push_back(edge_word(
                  ":raw-latex:`" + std::string(inline_::trim_white_space(x.text)) + "`", true, true));
            } else {
              out.push_back(marker(Token::Kind::Empty));
            }
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            // Inside another span a link is its text: markup does not nest.
            if (nested) {
              tokens(x.content, true, out);
            } else {
              link(x, out);
            }
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            if (nested) {
              tokens(x.content, true, out);
            } else {
              image(*x.attr(), x.content, *x.target(), nullptr, out);
            }
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            if (nested) {
              // A footnote reference cannot stand inside other markup;
              // only a span's own notes are written, after its text.
              out.push_back(marker(Token::Kind::Empty));
              return;
            }
            Token t = edge_word(note(x.content), false, true);
            t.note = true;
            out.push_back(std::move(t));
          }
        },
        static_cast<const ast::InlineVariant&>(in));
  });
}

void State::phrase(const ast::Inlines& inlines, bool nested, std::string_view open,
                   std::string_view close, int kind, Tokens& out) {
  std::span<const ast::Inline> all(inlines);
  if (kind == 0) {
    // A role's text has no blank at either end (a blank there is written
    // outside it); its notes follow it.
    auto role = [&](std::span<const ast::Inline> run) {
      Tokens inner;
      for (const auto& in : run) token(in, true, inner);
      const std::string flat = inline_::flatten(inner);
      const std::string_view text = inline_::trim_white_space(flat);
      if (text.empty()) {
        out.push_back(marker(Token::Kind::Empty));
        return;
      }
      if (text.data() != flat.data() || inline_::starts_blank(inner)) {
        out.push_back(marker(Token::Kind::Space));
      }
      out.push_back(edge_word(nested ? std::string(text)
                                     : std::string(open) + std::string(text) + std::string(close),
                              true, true));
      if (text.data() + text.size() != flat.data() + flat.size() || inline_::ends_blank(inner)) {
        out.push_back(marker(Token::Kind::Space));
      }
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!std::holds_alternative<ast::Note>(all[i])) continue;
      role(all.subspan(start, i - start));
      token(all[i], nested, out);
      start = i + 1;
    }
    role(all.subspan(start));
    return;
  }
  if (nested) open = close = "";
  auto splits = [&](const ast::Inline& in) {
    return std::holds_alternative<ast::Link>(in) || std::holds_alternative<ast::Note>(in) ||
           (kind == 1 && std::holds_alternative<ast::Strong>(in));
  };
  std::size_t start = 0;
  bool split_seen = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!splits(all[i])) continue;
    // A note reference brings its blank, and its end is escaped where
    // needed: the text on either side needs no escaped blank of its own.
    const bool note = std::holds_alternative<ast::Note>(all[i]);
    flush_phrase(all.subspan(start, i - start), open, close, out, split_seen, !note);
    token(all[i], nested, out);
    split_seen = !note;
    start = i + 1;
  }
  flush_phrase(all.subspan(start), open, close, out, split_seen, false);
}

void State::flush_phrase(std::span<const ast::Inline> run, std::string_view open,
                         std::string_view close, Tokens& out, bool after_split, bool before_split) {
  auto r = split_run(run, after_split, before_split);
  if (!r) {
    if (run.empty()) {
      if (after_split && before_split) {
        out.push_back(edge_word(std::string(open) + "\\ " + std::string(close), true, true));
      }
      return;
    }
    for (const auto& in : run) token(in, true, out);
    return;
  }
  // A break next to where the span was split is a blank: the line
  // cannot break there.
  for (const auto& in : r->leading) {
    token(after_split && is_break(in) ? ast::Inline{ast::Space{}} : in, true, out);
  }
  const std::size_t from = out.size();
  for (const auto& in : r->core) token(in, true, out);
  wrap_run(out, from, std::string(open) + r->open_extra, r->close_extra + std::string(close), true);
  for (const auto& in : r->trailing) {
    token(before_split && is_break(in) ? ast::Inline{ast::Space{}} : in, true, out);
  }
}

std::string State::note(const ast::Blocks& blocks) {
  notes.emplace_back();
  const std::size_t n = notes.size();
  // A quote first in the body would set the body's indentation.
  const std::string body =
      blocks_text(blocks, columns > 3 ? columns - 3 : 0, "   ", "   ", Lead::Quote);
  std::string entry = ".. [" + std::to_string(n) + "]";
  if (!body.empty()) entry += "\n" + body;
  if (n - 1 < notes.size()) notes[n - 1] = std::move(entry);
  return " [" + std::to_string(n) + "]_";
}

void State::restore(const Saved& s) {
  notes.resize(std::min(notes.size(), s.notes));
  image_substitutions.resize(std::min(image_substitutions.size(), s.images));
  while (substitution_names.size() > s.names) {
    auto it = name_keys.find(inline_::name_key(substitution_names.back()));
    if (it != name_keys.end()) name_keys.erase(it);
    substitution_names.pop_back();
  }
  image_count = s.count;
}

}  // namespace velto_writers::rst
