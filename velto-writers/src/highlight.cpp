/*
 * Turns a highlighting theme into a CSS rule list or a LaTeX preamble, and reads line numbers and
 * plain lines out of code blocks. Both theme functions start from a fixed prelude, add the
 * theme-wide colours, then walk the token kinds in a sorted order that is computed once and kept.
 * The LaTeX side passes its colours through hex_channels and drops those it rejects, while the CSS
 * side copies colour strings as they stand. The functions for code blocks use no theme.
 */
#include "velto-writers/src/highlight.hpp"

#include <algorithm>
#include <charconv>

namespace velto_writers::highlight {
namespace {

using velto_highlight::style::Theme;
using velto_highlight::style::TokenStyle;
using velto_highlight::token::TokenKind;
namespace token = velto_highlight::token;

using KindOrder = std::array<TokenKind, token::kTokenKindCount>;

// The key serves as a projection, so kinds are compared by the text it returns. The sort is not
// stable: kinds with equal keys would have no promised order.
KindOrder kinds_sorted_by(std::string_view (*key)(TokenKind)) {
  KindOrder kinds = token::all_kinds();
  std::ranges::sort(kinds, {}, key);
  return kinds;
}

// CSS rules go Normal first (its class is empty), then by class.
const KindOrder& css_order() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const KindOrder order = kinds_sorted_by(token::css_class);
  return order;
}

// LaTeX macros go by kind name.
const KindOrder& latex_order() {
  static const KindOrder order = kinds_sorted_by(token::kind_name);
  return order;
}

// The text stops inside the rule for the line-number pseudo-element. theme_css adds the optional
// colour declarations and then the closing brace, so a new rule cannot simply be appended here.
constexpr std::string_view kCssPrelude =
    "    /* CSS for syntax highlighting */\n"
    "    html { -webkit-text-size-adjust: 100%; }\n"
    "    pre > code.sourceCode { white-space: pre; position: relative; }\n"
    "    pre > code.sourceCode > span { display: inline-block; line-height: 1.25; }\n"
    "    pre > code.sourceCode > span:empty { height: 1.2em; }\n"
    "    .sourceCode { overflow: visible; }\n"
    "    code.sourceCode > span { color: inherit; text-decoration: inherit; }\n"
    "    div.sourceCode { margin: 1em 0; }\n"
    "    pre.sourceCode { margin: 0; }\n"
    "    @media screen {\n"
    "    div.sourceCode { overflow: auto; }\n"
    "    }\n"
    "    @media print {\n"
    "    pre > code.sourceCode { white-space: pre-wrap; }\n"
    "    pre > code.sourceCode > span { text-indent: -5em; padding-left: 5em; }\n"
    "    }\n"
    "    pre.numberSource code\n"
    "      { counter-reset: source-line 0; }\n"
    "    pre.numberSource code > span\n"
    "      { position: relative; left: -4em; counter-increment: source-line; }\n"
    "    pre.numberSource code > span > a:first-child::before\n"
    "      { content: counter(source-line);\n"
    "        position: relative; left: -1em; text-align: right; vertical-align: baseline;\n"
    "        border: none; display: inline-block;\n"
    "        -webkit-touch-callout: none; -webkit-user-select: none;\n"
    "        -khtml-user-select: none; -moz-user-select: none;\n"
    "        -ms-user-select: none; user-select: none;\n"
    "        padding: 0 4px; width: 4em;\n";

constexpr std::string_view kLatexPrelude =
    "\\usepackage{fancyvrb}\n"
    "\\newcommand{\\VerbBar}{|}\n"
    "\\newcommand{\\VERB}{\\Verb[commandchars=\\\\\\{\\}]}\n"
    "\\DefineVerbatimEnvironment{Highlighting}{Verbatim}{commandchars=\\\\\\{\\}}\n"
    "% Add ',fontsize=\\small' for more characters per line\n";

// Each declaration brings its own semicolon and is joined by one space: "#ff0000" with bold gives
// "{ color: #ff0000; font-weight: bold; }".
std::string css_body(const TokenStyle& style) {
  std::vector<std::string> decls;
  if (style.text_color) decls.push_back("color: " + *style.text_color + ";");
  if (style.background_color) decls.push_back("background-color: " + *style.background_color + ";");
  if (style.bold) decls.emplace_back("font-weight: bold;");
  if (style.italic) decls.emplace_back("font-style: italic;");
  if (style.underline) decls.emplace_back("text-decoration: underline;");
  if (decls.empty()) return "{ }";
  std::string body = "{";
  for (const auto& d : decls) body += " " + d;
  return body + " }";
}

// "r,g,b" as fractions of 255 with two decimals, or none for a colour LaTeX
// cannot use.
std::optional<std::string> rgb_fractions(const std::optional<std::string>& color) {
  if (!color) return std::nullopt;
  auto channels = hex_channels(*color);
  if (!channels) return std::nullopt;
  // Integer rounding keeps the text independent of the C locale.
  std::string out;
  for (std::uint8_t c : *channels) {
    // Adding half the divisor rounds c * 100 / 255 to the nearest whole number: 128 gives 25855 /
    // 510 = 50, written "0.50", and 255 gives 51255 / 510 = 100, written "1.00".
    unsigned hundredths = (c * 200u + 255u) / 510u;
    if (!out.empty()) out += ',';
    out += std::to_string(hundredths / 100) + '.' + static_cast<char>('0' + hundredths / 10 % 10) +
           static_cast<char>('0' + hundredths % 10);
  }
  return out;
}

std::string remove_final_newline(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

}  // namespace

std::string theme_css(const Theme& theme) {
  std::string out(kCssPrelude);
  if (theme.line_number_background_color) {
    out += "        background-color: " + *theme.line_number_background_color + ";\n";
  }
  if (theme.line_number_color) out += "        color: " + *theme.line_number_color + ";\n";
  out += "      }\n";
  // The number colour is used a second time, for the border beside the code; without it the block
  // has no border at all.
  if (theme.line_number_color) {
    out += "    pre.numberSource { margin-left: 3em; border-left: 1px solid " +
           *theme.line_number_color + ";  padding-left: 4px; }\n";
  } else {
    out += "    pre.numberSource { margin-left: 3em;  padding-left: 4px; }\n";
  }
  out += "    div.sourceCode\n      { ";
  // An absent colour still leaves a space, so with neither colour the rule reads "{", three spaces
  // and "}".
  out += theme.text_color ? "color: " + *theme.text_color + "; " : " ";
  out += theme.background_color ? "background-color: " + *theme.background_color + "; " : " ";
  out += "}\n";
  out +=
      "    @media screen {\n"
      "    pre > code.sourceCode > span > a:first-child::before { text-decoration: underline; }\n"
      "    }\n";
  for (TokenKind kind : css_order()) {
    auto style = theme.style_for(kind);
    if (!style) continue;
    std::string comment = " /* " + std::string(token::kind_name(kind)) + " */\n";
    // A selector ending in a bare dot would be invalid, so Normal is matched by element alone. The
    // class rules are more specific and win over it.
    if (kind == TokenKind::Normal) {
      out += "    code span " + css_body(*style) + comment;
    } else {
      out += "    code span." + std::string(token::css_class(kind)) + " " + css_body(*style) +
             comment;
    }
  }
  return remove_final_newline(std::move(out));
}

std::string theme_latex_macros(const Theme& theme) {
  std::string out(kLatexPrelude);
  // Shaded is defined in both branches, so a document can use the environment whether or not the
  // theme has a usable background. The snugshade environment takes its fill from the colour named
  // shadecolor.
  if (auto channels = theme.background_color ? hex_channels(*theme.background_color)
                                             : std::nullopt) {
    out += "\\usepackage{framed}\n";
    out += "\\definecolor{shadecolor}{RGB}{" + std::to_string((*channels)[0]) + "," +
           std::to_string((*channels)[1]) + "," + std::to_string((*channels)[2]) + "}\n";
    out += "\\newenvironment{Shaded}{\\begin{snugshade}}{\\end{snugshade}}\n";
  } else {
    out += "\\newenvironment{Shaded}{}{}\n";
  }
  // Unlike the CSS loop, a kind without a style is not skipped: LaTeX stops at an undefined macro,
  // so each kind gets one, if only to pass its argument through.
  for (TokenKind kind : latex_order()) {
    auto style = theme.style_for(kind);
    std::string body = "#1";
    std::optional<std::string> color = theme.text_color;
    if (style) {
      // The body is wrapped from the inside out, background first and text colour last. Bold with
      // "#ff0000" ends as \textcolor[rgb]{1.00,0.00,0.00}{\textbf{#1}}.
      if (auto bg = rgb_fractions(style->background_color)) {
        body = "\\colorbox[rgb]{" + *bg + "}{" + body + "}";
      }
      if (style->underline) body = "\\underline{" + body + "}";
      if (style->italic) body = "\\textit{" + body + "}";
      if (style->bold) body = "\\textbf{" + body + "}";
      if (style->text_color) color = style->text_color;
    }
    if (auto fg = rgb_fractions(color)) body = "\\textcolor[rgb]{" + *fg + "}{" + body + "}";
    out += "\\newcommand{\\" + std::string(token::kind_name(kind)) + "Tok}[1]{" + body + "}\n";
  }
  return remove_final_newline(std::move(out));
}

std::optional<std::array<std::uint8_t, 3>> hex_channels(std::string_view color) {
  if (color.size() != 7 || color[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string_view pair = color.substr(1 + 2 * i, 2);
    // The unsigned parse the format was defined with lets a pair start with "+".
    if (pair[0] == '+') pair.remove_prefix(1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(pair.data(), pair.data() + pair.size(), value, 16);
    // from_chars stops quietly at the first character it cannot use, so "1g" would pass as 1
    // without the check on the end. Two hex digits reach at most 255, so the cast below loses
    // nothing.
    if (ec != std::errc() || end != pair.data() + pair.size()) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(value);
  }
  return out;
}

std::optional<std::int64_t> start_from(const velto_ast::ast::Attr& attr) {
  auto it = std::ranges::find(attr.attributes, std::string_view("startFrom"),
                              [](const auto& kv) { return std::string_view(kv.first); });
  if (it == attr.attributes.end()) return std::nullopt;
  std::string_view value = it->second;
  // from_chars takes a minus but no plus, so the plus is removed by hand. The second test is
  // needed because "+-5" would then be read as -5.
  if (value.starts_with('+')) {
    value.remove_prefix(1);
    if (value.starts_with('-')) return std::nullopt;
  }
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Trailing text such as "12a" and numbers beyond 64 bits give none instead of a partial value,
  // and start_line then falls back to 1.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

std::int64_t start_line(const velto_ast::ast::Attr& attr) { return start_from(attr).value_or(1); }

// A final newline ends its line and opens no further one: "a\n\nb\n" gives three lines, the middle
// one without tokens, and empty code gives none.
std::vector<std::vector<token::Token>> plain_source_lines(std::string_view code) {
  std::vector<std::vector<token::Token>> lines;
  while (!code.empty()) {
    std::size_t nl = code.find('\n');
    std::string_view line = code.substr(0, nl);
    std::vector<token::Token> tokens;
    if (!line.empty()) tokens.push_back({TokenKind::Normal, std::string(line)});
    lines.push_back(std::move(tokens));
    // Leaving here matters: npos + 1 wraps to 0, so the remove_prefix below would take nothing and
    // the loop would not end.
    if (nl == std::string_view::npos) break;
    code.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace velto_writers::highlight
