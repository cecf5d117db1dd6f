// Inlines as pieces for the line filler, and escaping.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/asciidoc/helpers.hpp"
#include "velto-writers/src/asciidoc/state.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace velto_writers::asciidoc {

namespace unicode = velto_ast::unicode;

namespace {

// `text` with every `c` written as `with`.
std::string replace_char(std::string text, char c, std::string_view with) {
  if (text.find(c) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + with.size());
  for (const char x : text) {
    if (x == c) {
      out += with;
    } else {
      out += x;
    }
  }
  return out;
}

constexpr std::string_view kSpecial = "#*+<>[\\]_`{|";

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

Piece::Text* as_text(Piece& p) { return std::get_if<Piece::Text>(&p.kind); }

bool has_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = unicode::decode(s, i);
    if (unicode::is_white_space(d.code_point)) return true;
    i += d.length;
  }
  return false;
}

// Text ending in an address ("scheme://" and no blank after it), with the
// ":" of its "://" passed through so that the processor finds no address.
std::string break_trailing_address(std::string text) {
  const std::size_t at = text.rfind("://");
  if (at == std::string::npos || at == 0 ||
      text.find_first_of(" \t\n", at) != std::string::npos) {
    return text;
  }
  // A passthrough closing right before the ":" takes it in.
  if (at >= 2 && text.compare(at - 2, 2, "++") == 0) {
    text.replace(at - 2, 3, ":++");
  } else {
    text.replace(at, 1, "++:++");
  }
  return text;
}

// A "]" would end the macro early; the processor reads "\]" as a bracket.
std::string math_macro(std::string_view tex) {
  std::string out = "latexmath:[";
  for (char c : tex) {
    if (c == ']') out += '\\';
    out += c;
  }
  out += ']';
  return out;
}

// The longest leading part made of digits, "+", "-" and ".".
std::string_view numeric_prefix(std::string_view v) {
  std::size_t n = 0;
  while (n < v.size() && ((v[n] >= '0' && v[n] <= '9') || v[n] == '+' || v[n] == '-' ||
                          v[n] == '.')) {
    ++n;
  }
  return v.substr(0, n);
}

std::optional<double> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string format_scale(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, p);
  }
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, p);
}

bool is_break(const ast::Inline* in) {
  return in != nullptr && (std::holds_alternative<ast::Space>(*in) ||
                           std::holds_alternative<ast::SoftBreak>(*in) ||
                           std::holds_alternative<ast::LineBreak>(*in));
}

bool alnum_at(const ast::Inline* in, bool last) {
  if (in == nullptr || is_break(in)) return false;
  const auto* s = std::get_if<ast::Str>(in);
  if (s == nullptr) return true;
  if (s->text.empty()) return false;
  auto d = last ? unicode::decode_before(s->text, s->text.size()) : unicode::decode(s->text, 0);
  return unicode::is_alphanumeric(d.code_point);
}

// The last character of a text in front of a constrained mark: a letter or
// digit stops it from pairing, and so do ";", ":" and "}" ("+" is written
// "{plus}", a final "&" becomes "&amp;").
bool closes_before(const ast::Inline* in) {
  if (alnum_at(in, true)) return true;
  const auto* s = in == nullptr ? nullptr : std::get_if<ast::Str>(in);
  return s != nullptr && !s->text.empty() &&
         std::string_view(";:}+&").find(s->text.back()) != std::string_view::npos;
}

}  // namespace

std::string escape_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == ' ' || c == '[' || c == ']' || c == '|' || c == 0x7f) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string escape_text(std::string_view text, bool in_table, bool in_brackets, bool literal) {
  std::string out;
  out.reserve(text.size());
  // "((" and "))" open and close index terms, inside code too.
  auto doubled_paren = [&](std::size_t p) {
    return p + 1 < text.size() && (text[p] == '(' || text[p] == ')') && text[p + 1] == text[p];
  };
  // "^" and "~" pair into super- and subscripts, "&name;" reads as an entity
  // and "$$" opens a passthrough.
  auto special = [&](std::size_t p) {
    const char c = text[p];
    if (kSpecial.find(c) != std::string_view::npos || c == '^' || c == '~') return true;
    const char after = p + 1 < text.size() ? text[p + 1] : '\0';
    if (c == '&') return after == '#' || (after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z');
    return c == '$' && after == '$';
  };
  // The length of a sequence the processor's replacements would turn into
  // a typographic sign, or 0.
  auto replaced = [&](std::size_t p) -> std::size_t {
    if (!literal) return 0;
    const std::string_view rest = text.substr(p);
    for (std::string_view seq : {"(C)", "(R)", "(TM)", "...", "--"})
      if (rest.starts_with(seq)) return seq.size();
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text[p] == '\'' && p > 0 && p + 1 < text.size() && (letter(text[p - 1]) || digit(text[p - 1]) ||
                                                            static_cast<unsigned char>(text[p - 1]) >= 0x80) &&
        (letter(text[p + 1]) || static_cast<unsigned char>(text[p + 1]) >= 0x80))
      return 1;
    return 0;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && !special(j) && !doubled_paren(j) && replaced(j) == 0) ++j;
    out.append(text.substr(i, j - i));
    i = j;
    if (i == text.size()) break;
    if (doubled_paren(i)) {
      std::size_t k = i;
      while (k < text.size() && text[k] == text[i]) ++k;
      out += "++";
      out.append(text.substr(i, k - i));
      out += "++";
      i = k;
      continue;
    }
    if (text[i] == '+') {
      out += "{plus}";
      ++i;
      continue;
    }
    // A table splits its cells before any passthrough is read.
    if (in_table && text[i] == '|') {
      out += "\\|";
      ++i;
      continue;
    }
    if (in_brackets && text[i] == ']') {
      out += "&#93;";
      ++i;
      continue;
    }
    // One passthrough for the run of special characters and replaced
    // sequences.
    std::size_t k = i;
    while (k < text.size()) {
      if (const std::size_t n = replaced(k); n > 0) {
        k += n;
      } else if (text[k] != '+' && !(in_table && text[k] == '|') && !(in_brackets && text[k] == ']') &&
                 special(k)) {
        ++k;
      } else {
        break;
      }
    }
    out += "++";
    out.append(text.substr(i, k - i));
    out += "++";
    i = k;
  }
  return out;
}

std::pair<std::string_view, std::string_view> quote_glyphs(ast::QuoteType kind) {
  if (kind == ast::QuoteType::DoubleQuote) return {"\"`", "`\""};
  return {"'`", "`'"};
}

std::optional<std::string> span_role(const ast::Attr& attr) {
  std::string role;
  if (!attr.identifier.empty()) role = "#" + helpers::anchor_id(attr.identifier);
  for (const auto& cls : attr.classes) {
    if (!role.empty()) role += ' ';
    role += '.';
    role += cls;
  }
  if (role.empty()) return std::nullopt;
  return role;
}

std::string image_alt(const ast::Inlines& description, bool inline_macro) {
  const std::string text = one_line(ast::to_plain_text(description));
  // The arguments of a macro in a paragraph are that paragraph's text: its
  // marks pair with marks outside the macro, addresses become links and a
  // final "\" escapes the closing bracket.  A passthrough keeps the text as
  // it is: not one holding "++" or a "+" at either end, which would end it,
  // a '"', which it would write unescaped into the attribute, or a run of
  // ":" or ";" that the line's guard breaks.  Final "]"s follow it escaped:
  // right before its closing "++" one would let the macro's "[" open an
  // attribute list of a passthrough.
  const bool marked_up = std::ranges::any_of(text, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && c != ' ' && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') &&
           !(c >= '0' && c <= '9') && c != '.' && c != '-';
  });
  const std::size_t core = text.find_last_not_of(']') + 1;
  if (inline_macro && marked_up && core > 0 && text.front() != '+' && text[core - 1] != '+' &&
      text.find("++") == std::string::npos && text.find('"') == std::string::npos &&
      text.find("::") == std::string::npos && text.find(";;") == std::string::npos) {
    std::string out = "++" + text.substr(0, core) + "++";
    for (std::size_t i = core; i < text.size(); ++i) out += "\\]";
    return out;
  }
  // Else the value is written as text: a "]" would end the macro, a "," or
  // "=" start another attribute, and a value opening with a quotation mark
  // is read as quoted up to its mate.  In a paragraph the marks are paired
  // and addresses found before the macro is read, so those characters are
  // written as character references.
  const bool quote = text.find_first_of(",=\"") != std::string::npos ||
                     (!text.empty() && text.front() == '\'');
  std::string out = quote ? "\"" : "";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // In a paragraph "++" would open a passthrough reaching past the macro.
    if (inline_macro && c == '+') {
      out += "{plus}";
      continue;
    }
    if (inline_macro && std::string_view("#*_`^~").find(c) != std::string_view::npos) {
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
      continue;
    }
    if (inline_macro && c == ':' && text.compare(i + 1, 2, "//") == 0) {
      out += "&#58;";
      continue;
    }
    if (c == ']') out += '\\';
    if (c == '"') out += '\\';
    out += c;
  }
  // A final "\" would escape the closing quotation mark or bracket.
  if ((quote || inline_macro) && !out.empty() && out.back() == '\\') out += ' ';
  if (quote) out += '"';
  return out;
}

std::string image_args(const ast::Attr& attr, const ast::Target& target, std::string_view alt) {
  std::string args;
  if (!alt.empty()) {
    args = alt;
  } else {
    std::string_view url = target.url;
    std::size_t slash = url.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? url : url.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    args = dot == std::string_view::npos ? file : file.substr(0, dot);
  }
  if (!target.title.empty()) args += ",title=\"" + target.title + "\"";
  auto find = [&](std::string_view key) -> const std::string* {
    for (const auto& [k, v] : attr.attributes) {
      if (k == key) return &v;
    }
    return nullptr;
  };
  if (const std::string* w = find("width")) {
    std::string_view v = *w;
    std::optional<double> pct;
    if (!v.empty() && v.back() == '%') pct = parse_decimal(v.substr(0, v.size() - 1));
    if (pct) {
      args += ",scaledwidth=" + format_scale(*pct) + "%";
    } else {
      args += ",width=";
      args += numeric_prefix(v);
    }
  } else if (const std::string* h = find("height")) {
    args += ",height=";
    args += numeric_prefix(*h);
  }
  return args;
}

bool closes_left_boundary(const ast::Inline* in) { return closes_before(in); }
bool closes_right_boundary(const ast::Inline* in) { return alnum_at(in, false); }

bool is_autolink_scheme(std::string_view scheme) {
  for (std::string_view s : {"irc", "ftp", "http", "https", "mailto"}) {
    if (ascii_iequals(scheme, s)) return true;
  }
  return false;
}

namespace {

// Whether the inline's AsciiDoc ends with a macro's closing bracket.
bool ends_in_bracket(const ast::Inline* in) {
  if (in == nullptr) return false;
  return std::holds_alternative<ast::Math>(*in) || std::holds_alternative<ast::Link>(*in) || std::holds_alternative<ast::Image>(*in) ||
         std::holds_alternative<ast::Note>(*in);
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, " +\n") == 0) {
      line += ' ';
      i += 2;
    } else {
      line += text[i] == '\n' ? ' ' : text[i];
    }
  }
  return line;
}

std::string State::fill(std::span<const Piece> ps, std::size_t width, std::size_t start_column) {
  return common::fill::fill_offset(ps, width, start_column, wrap);
}

Pieces State::pieces(const ast::Inlines& inlines) {
  Pieces ps;
  pieces(inlines, ps);
  return ps;
}

void State::pieces(const ast::Inlines& inlines, Pieces& ps, const ast::Inline* prev,
                   const ast::Inline* next) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    inline_(inlines[i], i > 0 ? &inlines[i - 1] : prev,
            i + 1 < inlines.size() ? &inlines[i + 1] : next, ps);
  }
}

bool State::closes_left(const ast::Inline* in) const {
  // A blank in a script is "{sp}"; a "=" in a link's text is "&#61;".
  if (script_depth > 0 && is_break(in)) return true;
  if (label_depth > 0) {
    const auto* s = in == nullptr ? nullptr : std::get_if<ast::Str>(in);
    if (s != nullptr && !s->text.empty() && s->text.back() == '=') return true;
  }
  return closes_left_boundary(in);
}

bool State::closes_right(const ast::Inline* in) const { return closes_right_boundary(in); }

// The processor pairs each kind of mark in two passes over the paragraph,
// the unconstrained form first, each taking the nearest closing mark: a
// mark nests inside one of its own kind only in the other form.
int State::mark_form(Marks kind, bool touching) const {
  const std::uint8_t open = open_marks[kind];
  if (!touching && (open & 1) == 0) return 1;
  if ((open & 2) == 0) return 2;
  return 0;
}

void State::marked(Marks kind, int form, const ast::Inlines& inlines, std::string_view open,
                   std::string_view close, Pieces& ps, const ast::Inline* before,
                   const ast::Inline* after) {
  const std::uint8_t was = open_marks[kind];
  open_marks[kind] = static_cast<std::uint8_t>(was | form);
  const std::size_t start = ps.size();
  wrapped(inlines, open, close, ps, before, after);
  open_marks[kind] = was;
  // A constrained mark of the kind closing right before the unconstrained
  // closing mark would lend it its character: "*b***" pairs "**" early.
  if (form == 2 && ps.size() > start + 1) {
    Piece::Text* last = nullptr;
    for (std::size_t i = ps.size(); i-- > start;) {
      if ((last = as_text(ps[i])) != nullptr) break;
    }
    const std::string_view text = last != nullptr ? std::string_view(last->text) : "";
    if (text.size() > close.size() && text.ends_with(close) &&
        text[text.size() - close.size() - 1] == close.back()) {
      last->text.insert(last->text.size() - close.size(), "{empty}");
    }
  }
}

std::string State::inline_string(const ast::Inlines& inlines) {
  bool was_flat = flat;
  flat = true;
  Pieces ps = pieces(inlines);
  flat = was_flat;
  return common::fill::fill_offset(ps, 0, 0, velto_core::WrapMode::None);
}

void State::single_line(std::string_view open, const ast::Inlines& inlines,
                        std::string_view close, Pieces& ps) {
  if (flat) {
    // Already gathering one line: add to the same list, which the outermost
    // construct fills once.
    ps.push_back(Piece::text(std::string(open)));
    pieces(inlines, ps);
    ps.push_back(Piece::text(std::string(close)));
    return;
  }
  std::string text(open);
  text += inline_string(inlines);
  text += close;
  ps.push_back(Piece::text(std::move(text)));
}

// The opening text goes into a piece reserved in front of the content and
// the closing text onto the last text piece, so nesting never copies the
// pieces inside it.
void State::wrapped(const ast::Inlines& inlines, std::string_view open, std::string_view close,
                    Pieces& ps, const ast::Inline* before, const ast::Inline* after) {
  wrapped_range(inlines, 0, inlines.size(), open, close, ps, before, after);
}

void State::wrapped_range(const ast::Inlines& inlines, std::size_t begin, std::size_t end,
                          std::string_view open, std::string_view close, Pieces& ps,
                          const ast::Inline* before, const ast::Inline* after) {
  std::size_t start = ps.size();
  ps.push_back(Piece::text({}));
  for (std::size_t i = begin; i < end; ++i) {
    inline_(inlines[i], i > begin ? &inlines[i - 1] : before, i + 1 < end ? &inlines[i + 1] : after,
            ps);
  }
  std::size_t first = start + 1;
  while (first < ps.size() && as_text(ps[first]) == nullptr) ++first;
  if (first == ps.size()) {
    ps.resize(start);
    ps.push_back(Piece::text(std::string(open) + std::string(close)));
    return;
  }
  as_text(ps[start])->text = open;
  // Leading spaces of the content stay in front of the opening text.
  if (first > start + 1) std::rotate(ps.begin() + static_cast<std::ptrdiff_t>(start),
                                     ps.begin() + static_cast<std::ptrdiff_t>(start + 1),
                                     ps.begin() + static_cast<std::ptrdiff_t>(first));
  std::size_t last = ps.size() - 1;
  while (as_text(ps[last]) == nullptr) --last;
  as_text(ps[last])->text += close;
}

void State::bracketed(const ast::Inline& in, const ast::Inlines& inlines, char marker, Marks kind,
                      const ast::Inline* prev, const ast::Inline* next, Pieces& ps) {
  const int form = mark_form(kind, closes_left(prev) || closes_right(next));
  if (form == 0) {
    pieces(inlines, ps, prev, next);
    return;
  }
  std::string m(static_cast<std::size_t>(form), marker);
  // "_" is a word character: to strong, quoted and code text, paired
  // before emphasis, it touches the content on both sides.
  const ast::Inline* edge = marker == '_' ? &in : nullptr;
  marked(kind, form, inlines, m, m, ps, edge, edge);
}

void State::role_span(const ast::Inlines& inlines, std::string_view role,
                      const ast::Inline* prev, const ast::Inline* next, Pieces& ps) {
  const bool touching = closes_left(prev) || closes_right(next);
  int form = mark_form(kRole, touching);
  // A span's HTML holds a blank, which would end a script around it.  In a
  // macro's brackets only the constrained form, after a guarded "[", keeps
  // the span's attribute list from reaching back to that "[".
  if (script_depth > 0) {
    form = 0;
  } else if (label_depth + note_depth > 0 && (form != 1 || !bracket_guarded)) {
    form = 0;
  }
  if (form == 0) {
    pieces(inlines, ps, prev, next);
    return;
  }
  const std::string marks(static_cast<std::size_t>(form), '#');
  marked(kRole, form, inlines, "[" + std::string(role) + "]" + marks, marks, ps);
}

void State::script(const ast::Inlines& inlines, char marker, Marks kind, const ast::Inline* prev,
                   const ast::Inline* next, Pieces& ps) {
  if (open_marks[kind] != 0) {
    pieces(inlines, ps, prev, next);
    return;
  }
  const std::string m(1, marker);
  open_marks[kind] = 1;
  ++script_depth;
  single_line(m, inlines, m, ps);
  --script_depth;
  open_marks[kind] = 0;
}

void State::inline_(const ast::Inline& in, const ast::Inline* prev, const ast::Inline* next,
                    Pieces& ps) {
  const std::size_t start = ps.size();
  inline_here(in, prev, next, ps);
  // Right after a macro's closing "]" a formatting mark or a passthrough
  // would take the macro's brackets for its attribute list.
  if (!ends_in_bracket(prev)) return;
  for (std::size_t i = start; i < ps.size(); ++i) {
    Piece::Text* t = as_text(ps[i]);
    if (t == nullptr) continue;
    if (!t->text.empty() && std::string_view("*_`#^~+'\"").find(t->text.front()) != std::string_view::npos) {
      t->text.insert(0, "{empty}");
    }
    break;
  }
}

void State::inline_here(const ast::Inline& in, const ast::Inline* prev, const ast::Inline* next,
                        Pieces& ps) {
  // Blanks of text inside a script are written "{sp}".
  auto blanks = [&](std::string text) {
    return script_depth == 0 ? text : replace_char(std::move(text), ' ', "{sp}");
  };
  on_enough_stack([&] {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Str>) {
            std::string text =
                escape_text(node.text, cell_depth > 0, label_depth + note_depth > 0);
            // A link's text holding "=" is read as an attribute list.
            if (label_depth > 0) text = replace_char(std::move(text), '=', "&#61;");
            // Right after a macro's "]" a passthrough would take the macro's
            // brackets for its own attribute list.
            if (text.starts_with("++") && !ps.empty()) {
              const auto* last = as_text(ps.back());
              if (last != nullptr && last->text.ends_with(']')) text.insert(0, "{empty}");
            }
            // A bare address reaches over everything that touches it, up to a
            // "[" it then takes for its link text: its ":" is passed through.
            if (next != nullptr && !is_break(next)) text = break_trailing_address(std::move(text));
            ps.push_back(Piece::text(blanks(std::move(text))));
          } else if constexpr (std::is_same_v<T, ast::Emph>) {
            bracketed(in, node.content, '_', kEmph, prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            bracketed(in, node.content, '*', kStrong, prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Underline>) {
            role_span(node.content, ".underline", prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
            role_span(node.content, "line-through", prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
            role_span(node.content, "smallcaps", prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Superscript>) {
            script(node.content, '^', kSuper, prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Subscript>) {
            script(node.content, '~', kSub, prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            const bool single = node.quote_type == ast::QuoteType::SingleQuote;
            const Marks kind = single ? kSingleQuote : kDoubleQuote;
            // Quotes have no unconstrained form: where the marked form
            // cannot pair, the quotation marks themselves are written.
            if (open_marks[kind] != 0 || closes_left(prev) || closes_right(next)) {
              wrapped(node.content, single ? "\u2018" : "\u201C", single ? "\u2019" : "\u201D",
                      ps);
            } else {
              // The glyph the processor writes for the opening mark ends in
              // ";", which stops a constrained mark right after it.
              auto [open, close] = quote_glyphs(node.quote_type);
              marked(kind, 1, node.content, open, close, ps, &in);
            }
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            pieces(node.content, ps, prev, next);
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            // A letter touching the span needs the unconstrained form.
            const bool touches = closes_left(prev) || closes_right(next);
            const std::string_view fence = touches ? "``" : "`";
            std::string code(fence);
            code += blanks(escape_text(node.text, cell_depth > 0, label_depth + note_depth > 0, true));
            code += fence;
            ps.push_back(Piece::text(std::move(code)));
          } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                               std::is_same_v<T, ast::LineBreak>) {
            if (script_depth > 0) {
              // A script holds one line and no blank.
              ps.push_back(Piece::text("{sp}"));
            } else if constexpr (std::is_same_v<T, ast::Space>) {
              ps.push_back(Piece{Piece::Space{}});
            } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
              ps.push_back(Piece{Piece::SoftBreak{}});
            } else {
              ps.push_back(Piece::text(" +"));
              ps.push_back(Piece{Piece::LineBreak{}});
            }
          } else if constexpr (std::is_same_v<T, ast::Math>) {
            // Inside a link's text a macro's "]" would end the link: the
            // formula is passed through in the delimiters the processor
            // gives a formula (as its text when it holds the passthrough's
            // own delimiter).
            if (label_depth == 0) {
              ps.push_back(Piece::text(math_macro(node.text)));
            } else if (const std::string_view tex = node.text;
                       tex.find("++") == std::string_view::npos && tex.find('\n') == std::string_view::npos) {
              ps.push_back(Piece::text("++\\(" + std::string(tex) + "\\)++"));
            } else {
              ps.push_back(
                  Piece::text(escape_text(node.text, cell_depth > 0, label_depth + note_depth > 0)));
            }
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            if (ascii_iequals(node.format->name, "asciidoc")) {
              std::string_view t = node.text;
              if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
              if (!t.empty()) ps.push_back(Piece::text(std::string(t)));
            }
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            // A link to an anchor follows the anchor's name.
            const std::string url = node.target()->url.starts_with('#') && node.target()->url.size() > 1
                                        ? "#" + helpers::anchor_id(std::string_view(node.target()->url).substr(1))
                                        : node.target()->url;
            std::size_t colon = url.find(':');
            std::optional<std::string_view> scheme;
            if (colon != std::string::npos &&
                common::uri::is_uri_scheme(std::string_view(url).substr(0, colon))) {
              scheme = std::string_view(url).substr(0, colon);
            }
            // A link inside a link's text would end the outer one: only
            // its text is written.
            if (label_depth > 0) {
              pieces(node.content, ps, prev, next);
              return;
            }
            if (common::uri::label_matches_url(ast::to_plain_text(node.content), url) &&
                !has_white_space(url) && scheme != std::string_view("mailto")) {
              ps.push_back(Piece::text(escape_url(url)));
              return;
            }
            // A bare address is only found after a blank or a bracket: after
            // other text, or at the start of a container's text, which
            // follows the container's mark (a quotation mark's glyph, say),
            // the link needs the macro's name.
            const bool bare = scheme && is_autolink_scheme(*scheme) &&
                              ((prev == nullptr && ps.empty()) || is_break(prev));
            std::string head = bare ? "" : "link:";
            head += escape_url(url);
            head += '[';
            const bool was_guarded = bracket_guarded;
            const char last = head[head.size() - 2];
            bracket_guarded = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') ||
                              (last >= '0' && last <= '9') || last == '_' || last == ';' ||
                              last == ':' || last == '}';
            // A picture is no text a link's brackets can hold: the link is
            // split around each picture in its text, and the picture made
            // the link's own.
            const auto& content = node.content;
            std::string target;
            for (std::size_t i = 0; i < content.size();) {
              if (const auto* image = std::get_if<ast::Image>(&content[i])) {
                if (target.empty()) {
                  target = escape_url(url);
                  for (std::size_t q = target.find('"'); q != std::string::npos;
                       q = target.find('"', q)) {
                    target.replace(q, 1, "%22");
                  }
                  // The marks are paired before the macro is read.
                  for (std::size_t q = target.find('#'); q != std::string::npos;
                       q = target.find('#', q + 5)) {
                    target.replace(q, 1, "&#35;");
                  }
                }
                ps.push_back(Piece::text(blanks(
                    "image:" + escape_url(image->target()->url) + "[" +
                    image_args(*image->attr(), *image->target(), image_alt(image->content, true)) +
                    ",link=\"" + target + "\"]")));
                ++i;
                continue;
              }
              std::size_t j = i;
              while (j < content.size() && !std::holds_alternative<ast::Image>(content[j])) ++j;
              // Blanks between pictures stay blanks: a link of no text
              // would show its address.
              if (std::all_of(content.begin() + static_cast<std::ptrdiff_t>(i),
                              content.begin() + static_cast<std::ptrdiff_t>(j),
                              [](const ast::Inline& in) { return is_break(&in); })) {
                for (; i < j; ++i) {
                  inline_(content[i], i > 0 ? &content[i - 1] : prev,
                          i + 1 < content.size() ? &content[i + 1] : next, ps);
                }
                continue;
              }
              ++label_depth;
              wrapped_range(content, i, j, i == 0 ? head : "link:" + escape_url(url) + "[", "]", ps);
              --label_depth;
              i = j;
            }
            if (content.empty()) wrapped(content, head, "]", ps);
            bracket_guarded = was_guarded;
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            if (label_depth > 0) {
              ps.push_back(Piece::text(blanks(escape_text(
                  one_line(ast::to_plain_text(node.content)), cell_depth > 0, true))));
              return;
            }
            std::string alt = image_alt(node.content, true);
            ps.push_back(Piece::text(blanks("image:" + escape_url(node.target()->url) + "[" +
                                            image_args(*node.attr(), *node.target(), alt) + "]")));
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            const ast::Inlines* inl = nullptr;
            if (node.content.size() == 1) {
              if (const auto* p = std::get_if<ast::Plain>(&node.content[0])) inl = &p->content;
              if (const auto* p = std::get_if<ast::Para>(&node.content[0])) inl = &p->content;
            }
            if (inl != nullptr) {
              const bool was_guarded = bracket_guarded;
              bracket_guarded = true;
              ++note_depth;
              // Inside a link's text the closing bracket is escaped, or it
              // would end the link; at the end of that text an empty
              // passthrough follows, as the processor takes no note right
              // before a link's end.
              single_line("footnote:[", *inl,
                          label_depth == 0 ? "]" : next == nullptr ? "\\]pass:[]" : "\\]", ps);
              --note_depth;
              bracket_guarded = was_guarded;
            } else {
              ps.push_back(Piece::text("[multiblock footnote omitted]"));
            }
          } else if constexpr (std::is_same_v<T, ast::Span>) {
            if (auto role = span_role(*node.attr)) {
              role_span(node.content, *role, prev, next, ps);
            } else {
              pieces(node.content, ps, prev, next);
            }
          }
        },
        static_cast<const ast::InlineVariant&>(in));
  });
}

}  // namespace velto_writers::asciidoc
