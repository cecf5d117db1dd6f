// Inlines as pieces for the line filler, and escaping.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/asciidoc/state.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace velto_writers::asciidoc {

namespace unicode = velto_ast::unicode;

namespace {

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

bool alnum_at(const ast::Inline* in, bool last) {
  if (in == nullptr) return false;
  if (std::holds_alternative<ast::Space>(*in) || std::holds_alternative<ast::SoftBreak>(*in) ||
      std::holds_alternative<ast::LineBreak>(*in)) {
    return false;
  }
  const auto* s = std::get_if<ast::Str>(in);
  if (s == nullptr) return true;
  if (s->text.empty()) return false;
  auto d = last ? unicode::decode_before(s->text, s->text.size()) : unicode::decode(s->text, 0);
  return unicode::is_alphanumeric(d.code_point);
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

std::string escape_text(std::string_view text, bool in_table) {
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
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && !special(j) && !doubled_paren(j)) ++j;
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
    std::size_t k = i;
    while (k < text.size() && text[k] != '+' && !(in_table && text[k] == '|') && special(k)) {
      ++k;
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
  if (!attr.identifier.empty()) role = "#" + attr.identifier;
  for (const auto& cls : attr.classes) {
    if (!role.empty()) role += ' ';
    role += '.';
    role += cls;
  }
  if (role.empty()) return std::nullopt;
  return role;
}

std::string image_alt(const ast::Inlines& description) {
  // An attribute value is text: the processor applies no markup to it, and
  // a "]" would end the macro, a "," or "=" start another attribute.
  const std::string text = one_line(ast::to_plain_text(description));
  const bool quote = text.find_first_of(",=\"") != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (const char c : text) {
    if (c == ']') out += '\\';
    if (c == '"') out += '\\';
    out += c;
  }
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

bool closes_left_boundary(const ast::Inline* in) { return alnum_at(in, true); }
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

void State::pieces(const ast::Inlines& inlines, Pieces& ps) {
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    inline_(inlines[i], i > 0 ? &inlines[i - 1] : nullptr,
            i + 1 < inlines.size() ? &inlines[i + 1] : nullptr, ps);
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
                    Pieces& ps) {
  std::size_t start = ps.size();
  ps.push_back(Piece::text({}));
  pieces(inlines, ps);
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

void State::bracketed(const ast::Inlines& inlines, char marker, const ast::Inline* prev,
                      const ast::Inline* next, Pieces& ps) {
  bool doubled = closes_left_boundary(prev) || closes_right_boundary(next);
  std::string m(doubled ? 2 : 1, marker);
  wrapped(inlines, m, m, ps);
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
  on_enough_stack([&] {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, ast::Str>) {
            std::string text = escape_text(node.text, cell_depth > 0);
            // A link's text holding "=" is read as an attribute list.
            if (label_depth > 0 && text.find('=') != std::string::npos) {
              std::string safe;
              for (const char c : text) {
                if (c == '=') {
                  safe += "&#61;";
                } else {
                  safe += c;
                }
              }
              text = std::move(safe);
            }
            ps.push_back(Piece::text(std::move(text)));
          } else if constexpr (std::is_same_v<T, ast::Emph>) {
            bracketed(node.content, '_', prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            bracketed(node.content, '*', prev, next, ps);
          } else if constexpr (std::is_same_v<T, ast::Underline>) {
            wrapped(node.content, "[.underline]#", "#", ps);
          } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
            wrapped(node.content, "[line-through]#", "#", ps);
          } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
            wrapped(node.content, "[smallcaps]#", "#", ps);
          } else if constexpr (std::is_same_v<T, ast::Superscript>) {
            single_line("^", node.content, "^", ps);
          } else if constexpr (std::is_same_v<T, ast::Subscript>) {
            single_line("~", node.content, "~", ps);
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            auto [open, close] = quote_glyphs(node.quote_type);
            wrapped(node.content, open, close, ps);
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            pieces(node.content, ps);
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            // A letter touching the span needs the unconstrained form.
            const bool touches = alnum_at(prev, true) || alnum_at(next, false);
            const std::string_view fence = touches ? "``" : "`";
            std::string code(fence);
            code += escape_text(node.text, cell_depth > 0);
            code += fence;
            ps.push_back(Piece::text(std::move(code)));
          } else if constexpr (std::is_same_v<T, ast::Space>) {
            ps.push_back(Piece{Piece::Space{}});
          } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
            ps.push_back(Piece{Piece::SoftBreak{}});
          } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
            ps.push_back(Piece::text(" +"));
            ps.push_back(Piece{Piece::LineBreak{}});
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
              ps.push_back(Piece::text(escape_text(node.text, cell_depth > 0)));
            }
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            if (ascii_iequals(node.format->name, "asciidoc")) {
              std::string_view t = node.text;
              if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
              if (!t.empty()) ps.push_back(Piece::text(std::string(t)));
            }
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            const std::string& url = node.target()->url;
            std::size_t colon = url.find(':');
            std::optional<std::string_view> scheme;
            if (colon != std::string::npos &&
                common::uri::is_uri_scheme(std::string_view(url).substr(0, colon))) {
              scheme = std::string_view(url).substr(0, colon);
            }
            if (common::uri::label_matches_url(ast::to_plain_text(node.content), url) &&
                !has_white_space(url) && scheme != std::string_view("mailto")) {
              ps.push_back(Piece::text(escape_url(url)));
              return;
            }
            std::string head = scheme && is_autolink_scheme(*scheme) ? "" : "link:";
            head += escape_url(url);
            head += '[';
            ++label_depth;
            wrapped(node.content, head, "]", ps);
            --label_depth;
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            if (label_depth > 0) {
              ps.push_back(Piece::text(escape_text(one_line(ast::to_plain_text(node.content)),
                                                   cell_depth > 0)));
              return;
            }
            std::string alt = image_alt(node.content);
            ps.push_back(Piece::text("image:" + escape_url(node.target()->url) + "[" +
                                     image_args(*node.attr(), *node.target(), alt) + "]"));
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            const ast::Inlines* inl = nullptr;
            if (node.content.size() == 1) {
              if (const auto* p = std::get_if<ast::Plain>(&node.content[0])) inl = &p->content;
              if (const auto* p = std::get_if<ast::Para>(&node.content[0])) inl = &p->content;
            }
            if (inl != nullptr) {
              single_line("footnote:[", *inl, "]", ps);
            } else {
              ps.push_back(Piece::text("[multiblock footnote omitted]"));
            }
          } else if constexpr (std::is_same_v<T, ast::Span>) {
            if (auto role = span_role(*node.attr)) {
              wrapped(node.content, "[" + *role + "]#", "#", ps);
            } else {
              pieces(node.content, ps);
            }
          }
        },
        static_cast<const ast::InlineVariant&>(in));
  });
}

}  // namespace velto_writers::asciidoc
