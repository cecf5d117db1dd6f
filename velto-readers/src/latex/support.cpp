/*
 * Turns small pieces of LaTeX into document nodes and plain strings: it joins inline nodes, picks
 * the node for a command or font name, resolves symbols and accents, and cuts, trims and
 * substitutes raw text. The functions keep no state between calls and share only constant tables.
 * Text being gathered lives in the caller's pending string, which emit() and emit_all() turn into
 * a Str before they add nodes, so the output keeps source order. Wrapping takes two steps: a
 * lookup maps the name to a wrapper or kind, then wrap() or switch_wrap() builds the node from it.
 */
#include "velto-readers/src/latex/support.hpp"

#include <algorithm>
#include <array>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/sorted_table.hpp"

namespace velto_readers::latex::support {

namespace unicode = velto_ast::unicode;

namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ws_inline(const ast::Inline& i) {
  return std::holds_alternative<ast::Space>(i) || std::holds_alternative<ast::SoftBreak>(i);
}

// Sorted by name in byte order.
constexpr NamedText kSymbols[] = {
    {"AA", "Å"},
    {"AE", "Æ"},
    {"L", "Ł"},
    {"LaTeX", "LaTeX"},
    {"O", "Ø"},
    {"OE", "Œ"},
    {"P", "¶"},
    {"S", "§"},
    {"TeX", "TeX"},
    {"aa", "å"},
    {"ae", "æ"},
    {"copyright", "©"},
    {"dots", "…"},
    {"euro", "€"},
    {"guillemotleft", "«"},
    {"guillemotright", "»"},
    {"i", "ı"},
    {"j", "ȷ"},
    {"l", "ł"},
    {"ldots", "…"},
    {"o", "ø"},
    {"oe", "œ"},
    {"pounds", "£"},
    {"slash", "/"},
    {"ss", "ß"},
    {"textasciicircum", "^"},
    {"textasciitilde", "~"},
    {"textbackslash", "\\"},
    {"textbullet", "•"},
    {"textcopyright", "©"},
    {"textdagger", "†"},
    {"textdegree", "°"},
    {"textgreater", ">"},
    {"textless", "<"},
    {"textparagraph", "¶"},
    {"textquotedbl", "\""},
    {"textquotedblleft", "“"},
    {"textquotedblright", "”"},
    {"textquoteleft", "‘"},
    {"textquoteright", "’"},
    {"textquotesingle", "'"},
    {"textregistered", "®"},
    {"textsection", "§"},
    {"textsterling", "£"},
    {"textyen", "¥"},
};

// One accent: the combining mark used as a fallback, and the letters that have a ready-made
// accented form.
struct AccentRow {
  char32_t mark;
  // Base and precomposed result, alternating.
  std::u32string_view pairs;
};

// The row index is the accent kind given to apply_accent(), so moving or inserting a row changes
// what the existing kinds mean. Each string needs an even length, because it is read two code
// points at a time.
constexpr AccentRow kAccents[] = {
    {0x0301, U"aáeéiíoóuúyýcćnńsśzźrŕlĺAÁEÉIÍOÓUÚYÝCĆNŃSŚZŹ"},
    {0x0300, U"aàeèiìoòuùAÀEÈIÌOÒUÙ"},
    {0x0302, U"aâeêiîoôuûAÂEÊIÎOÔUÛ"},
    {0x0303, U"aãoõnñAÃOÕNÑ"},
    {0x0308, U"aäeëiïoöuüyÿAÄEËIÏOÖUÜ"},
    {0x0304, U"aāeēiīoōuūAĀEĒIĪOŌUŪ"},
    {0x0307, U"eėzżEĖZŻ"},
    {0x0327, U"cçsştţgģCÇSŞTŢ"},
    {0x030C, U"cčsšzžrřeěnňdďtťlľCČSŠZŽRŘEĚNŇ"},
    {0x0306, U"aăeĕgğiĭoŏuŭAĂGĞ"},
    {0x030B, U"oőuűOŐUŰ"},
    {0x030A, U"aåuůAÅUŮ"},
    {0x0328, U"aąeęiįuųAĄEĘ"},
};

// Whole names are compared, so a starred form needs its own entry. Entries must stay ASCII, as
// math_env() matches one byte against one code point.
constexpr std::string_view kMathEnvs[] = {
    "math",     "displaymath", "equation", "equation*", "align",    "align*",
    "alignat",  "alignat*",    "gather",   "gather*",   "flalign",  "flalign*",
    "multline", "multline*",   "eqnarray", "eqnarray*", "split",    "cases",
};

}  // namespace

std::span<const NamedText> symbol_table() { return kSymbols; }
std::size_t accent_pair_count() {
  std::size_t n = 0;
  // The view counts code points, not bytes: `aåuůAÅUŮ` has 8 and adds 4 pairs.
  for (const AccentRow& r : kAccents) n += r.pairs.size() / 2;
  return n;
}

// Moves the gathered text into one Str. An empty buffer adds nothing, so callers can flush at any
// point without creating empty nodes.
void flush_buf(std::string& pending, ast::Inlines& out) {
  if (pending.empty()) return;
  out.emplace_back(ast::Str{std::move(pending)});
  // A moved-from string has an unspecified value, so it is cleared before the caller gathers more
  // text in it.
  pending.clear();
}

// The buffer is flushed first because its text came before this node in the source.
void emit(ast::Inlines& out, std::string& pending, ast::Inline inline_node) {
  flush_buf(pending, out);
  out.push_back(std::move(inline_node));
}

void emit_all(ast::Inlines& out, std::string& pending, ast::Inlines inlines) {
  flush_buf(pending, out);
  for (auto& i : inlines) out.push_back(std::move(i));
}

// An empty list takes the node as it is, so leading white space is not dropped here.
void push_whitespace(ast::Inlines& out, ast::Inline ws) {
  if (!out.empty()) {
    ast::Inline& last = out.back();
    if (std::holds_alternative<ast::SoftBreak>(last) || std::holds_alternative<ast::LineBreak>(last)) {
      return;
    }
    if (std::holds_alternative<ast::Space>(last)) {
      // Space followed by SoftBreak leaves one SoftBreak, while SoftBreak followed by Space
      // changes nothing.
      if (std::holds_alternative<ast::SoftBreak>(ws)) last = ast::SoftBreak{};
      return;
    }
  }
  out.push_back(std::move(ws));
}

ast::Inline wrap(Wrapper w, ast::Inlines content) {
  switch (w) {
    case Wrapper::Emph: return ast::Emph{std::move(content)};
    case Wrapper::Strong: return ast::Strong{std::move(content)};
    case Wrapper::SmallCaps: return ast::SmallCaps{std::move(content)};
    case Wrapper::Strikeout: return ast::Strikeout{std::move(content)};
    case Wrapper::Underline: return ast::Underline{std::move(content)};
    case Wrapper::Superscript: return ast::Superscript{std::move(content)};
    case Wrapper::Subscript: return ast::Subscript{std::move(content)};
  }
  // Each enumerator returns above, so only a value outside the enumeration gets here.
  return ast::Emph{std::move(content)};
}

ast::Inline class_span(std::string_view cls, ast::Inlines content) {
  return ast::Span{ast::make_attr({}, {std::string(cls)}), std::move(content)};
}

// Gives a brace group a node of its own, or none when the group is empty.
std::optional<ast::Inline> group_span(ast::Inlines inlines) {
  if (inlines.empty()) return std::nullopt;
  if (inlines.size() == 1) {
    // A lone Span without attributes is passed through, so nested groups such as `{{x}}` do not
    // pile up Spans. A Span that carries a class or other attribute still gets a plain Span around
    // it.
    if (auto* s = std::get_if<ast::Span>(&inlines[0]); s && *s->attr == ast::Attr{}) {
      return std::move(inlines[0]);
    }
  }
  return ast::Inline(ast::Span{ast::Attr{}, std::move(inlines)});
}

std::optional<Wrapper> inline_wrapper(std::string_view name) {
  struct Row {
    std::string_view name;
    Wrapper w;
  };
  static constexpr Row kRows[] = {
      {"emph", Wrapper::Emph},          {"textit", Wrapper::Emph},
      {"textsl", Wrapper::Emph},        {"italic", Wrapper::Emph},
      {"emphasize", Wrapper::Emph},     {"textbf", Wrapper::Strong},
      {"strong", Wrapper::Strong},      {"textsc", Wrapper::SmallCaps},
      {"sout", Wrapper::Strikeout},     {"st", Wrapper::Strikeout},
      {"uline", Wrapper::Underline},    {"underline", Wrapper::Underline},
  };
  for (const Row& r : kRows) {
    if (r.name == name) return r.w;
  }
  return std::nullopt;
}

// The numbers returned are the ones switch_wrap() switches on, so the two functions must change
// together.
std::optional<std::uint8_t> switch_kind(std::string_view word) {
  struct Row {
    std::string_view word;
    std::uint8_t kind;
  };
  static constexpr Row kRows[] = {
      {"bf", 0}, {"bfseries", 0}, {"it", 1},      {"em", 1}, {"sl", 1},
      {"itshape", 1}, {"slshape", 1}, {"scshape", 2}, {"tt", 3},
  };
  for (const Row& r : kRows) {
    if (r.word == word) return r.kind;
  }
  return std::nullopt;
}

ast::Inline switch_wrap(std::uint8_t kind, ast::Inlines content) {
  switch (kind) {
    case 0: return ast::Strong{std::move(content)};
    case 1: return ast::Emph{std::move(content)};
    case 2: return ast::SmallCaps{std::move(content)};
    // Code holds a string rather than inline nodes, so nested formatting is flattened to its text.
    // Kind 3 lands here, as would any higher number.
    default: return ast::Code{ast::Attr{}, ast::to_plain_text(content)};
  }
}

// Removes each Space and SoftBreak at both ends. A LineBreak is not white space here and stops the
// trimming.
void trim_inlines(ast::Inlines& inlines) {
  std::size_t b = 0;
  while (b < inlines.size() && is_ws_inline(inlines[b])) ++b;
  std::size_t e = inlines.size();
  while (e > b && is_ws_inline(inlines[e - 1])) --e;
  if (b == 0 && e == inlines.size()) return;
  // The tail goes first, since erasing the front would shift the positions that e refers to. With
  // Space, Str, Space, b is 1 and e is 2: index 2 is erased, then index 0. If the list holds only
  // white space, b and e both equal its size and the second erase empties it.
  inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(e), inlines.end());
  inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(b));
}

// The lookup depends on the byte order of kSymbols, where upper case sorts before lower case; a
// new entry has to keep to it.
std::optional<std::string_view> symbol_text(std::string_view name) {
  return lookup_sorted(kSymbols, name);
}

// Puts the accent on the first code point of the base and appends the remaining text unchanged.
// Kind 0 with base `ea` gives `éa`. A missing or empty base, or a kind beyond the table, gives an
// empty string.
std::string apply_accent(std::uint8_t kind, const std::optional<std::string>& base) {
  if (!base || base->empty() || kind >= std::size(kAccents)) return {};
  auto first = unicode::decode(*base, 0);
  std::string_view rest = std::string_view(*base).substr(first.length);
  const AccentRow& row = kAccents[kind];
  std::string out;
  // Even positions hold bases and odd ones their results, hence the step of 2. The bound i + 1
  // keeps the result position inside the string.
  for (std::size_t i = 0; i + 1 < row.pairs.size(); i += 2) {
    if (row.pairs[i] == first.code_point) {
      unicode::append_utf8(out, row.pairs[i + 1]);
      out += rest;
      return out;
    }
  }
  // No ready-made form is listed, so the mark follows the letter as a combining character: kind 0
  // with `x` gives `x` and then U+0301.
  unicode::append_utf8(out, first.code_point);
  unicode::append_utf8(out, row.mark);
  out += rest;
  return out;
}

// Lets an accent apply to a base written as a command. `\i` becomes `ı` through the symbol table,
// an unknown word such as `\foo` becomes `foo`, and text that does not start with a backslash and
// a letter is returned as it is.
std::string resolve_accent_base(std::string_view text) {
  if (text.size() >= 2 && text[0] == '\\' && is_ascii_letter(static_cast<unsigned char>(text[1]))) {
    std::size_t e = 1;
    while (e < text.size() && is_ascii_letter(static_cast<unsigned char>(text[e]))) ++e;
    std::string_view word = text.substr(1, e - 1);
    if (auto sym = symbol_text(word)) return std::string(*sym);
    return std::string(word);
  }
  return std::string(text);
}

// Drops the backslash before the listed characters, so `a\_b\%20` becomes `a_b%20`. Other
// backslashes, including one at the very end, are kept.
std::string unescape_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '\\' && i + 1 < url.size() &&
        std::string_view("#$%&_{}~").find(url[i + 1]) != std::string_view::npos) {
      out.push_back(url[i + 1]);
      // Steps over the escaped character, which has already been written.
      ++i;
    } else {
      out.push_back(url[i]);
    }
  }
  return out;
}

// Builds a link to `#label` whose visible text is the label in square brackets. The command
// survives in the reference-type attribute: `cref` and `autoref` give `ref+label`, `Cref` gives
// `ref+Label`, and other commands keep their own name.
ast::Inline reference_link(std::string_view command, const std::string& label) {
  std::string type = (command == "cref" || command == "autoref") ? "ref+label"
                     : command == "Cref"                         ? "ref+Label"
                                                                 : std::string(command);
  ast::Inlines text;
  text.emplace_back(ast::Str{"[" + label + "]"});
  return ast::Link{ast::make_attr({}, {}, {{"reference-type", type}, {"reference", label}}),
                   std::move(text), ast::Target{"#" + label, ""}};
}

// Cuts the text at `\word` outside braces and drops the command itself. With the word `and`, `a
// \and b` gives `a ` and ` b`, blanks included. There is at least one piece, even for empty text.
std::vector<std::string> split_on_command(std::string_view text, std::string_view word) {
  std::vector<std::string> pieces(1);
  long depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '{') ++depth;
    // A closing brace without an opener leaves the depth at 0, so later commands are still found.
    if (c == '}' && depth > 0) --depth;
    if (c == '\\' && depth == 0 && text.substr(i + 1, word.size()) == word) {
      std::size_t after = i + 1 + word.size();
      // A letter right after the word means a longer command, so `\andy` is not split at `and`.
      if (after >= text.size() || !is_ascii_letter(static_cast<unsigned char>(text[after]))) {
        pieces.emplace_back();
        i = after;
        continue;
      }
    }
    pieces.back().push_back(c);
    ++i;
  }
  return pieces;
}

// Works on code points, so multi-byte Unicode white space is removed whole; b and e are byte
// offsets that move by the decoded length.
std::string trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e) {
    auto d = unicode::decode(text, b);
    if (!unicode::is_white_space(d.code_point)) break;
    b += d.length;
  }
  while (e > b) {
    auto d = unicode::decode_before(text, e);
    if (!unicode::is_white_space(d.code_point)) break;
    e -= d.length;
  }
  return std::string(text.substr(b, e - b));
}

std::optional<std::int32_t> section_intrinsic(std::string_view word) {
  struct Row {
    std::string_view word;
    std::int32_t level;
  };
  static constexpr Row kRows[] = {
      {"part", -1},         {"chapter", 0},   {"section", 1},      {"subsection", 2},
      {"subsubsection", 3}, {"paragraph", 4}, {"subparagraph", 5},
  };
  for (const Row& r : kRows) {
    if (r.word == word) return r.level;
  }
  return std::nullopt;
}

// The sizes are compared first because std::equal is given no end for the second range and would
// otherwise read past a shorter name.
bool math_env(std::u32string_view name) {
  for (std::string_view m : kMathEnvs) {
    if (m.size() == name.size() && std::equal(m.begin(), m.end(), name.begin(), [](char a, char32_t b) {
          return static_cast<unsigned char>(a) == b;
        })) {
      return true;
    }
  }
  return false;
}

// Turns a paragraph made up of images, blanks and line breaks into a Plain block. Other block
// types, and paragraphs with any other inline, come back unchanged.
ast::Block demote_image_para(ast::Block block) {
  auto* para = std::get_if<ast::Para>(&block);
  if (!para) return block;
  bool image = false;
  for (const ast::Inline& i : para->content) {
    if (std::holds_alternative<ast::Image>(i)) {
      image = true;
    } else if (!is_ws_inline(i) && !std::holds_alternative<ast::LineBreak>(i)) {
      return block;
    }
  }
  // A paragraph of blanks alone passes the loop too, so at least one image is required.
  if (!image) return block;
  return ast::Plain{std::move(para->content)};
}

// Replaces `#1` to `#9` with the matching arguments. Inserted text is not scanned again, so a `#1`
// inside an argument stays as written.
Chars substitute_macro(CharView body, const std::vector<Chars>& args) {
  Chars out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    char32_t c = body[i];
    if (c == '#' && i + 1 < body.size() && body[i + 1] >= '1' && body[i + 1] <= '9') {
      std::size_t n = body[i + 1] - '1';
      // A parameter without an argument vanishes: body `#1-#2` with the single argument `x` gives
      // `x-`.
      if (n < args.size()) out += args[n];
      ++i;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// An unlisted name gives 0, the same answer as for a command that takes no argument.
std::size_t command_arg_count(std::string_view name) {
  static constexpr std::string_view kTwo[] = {
      "rule", "setlength", "addtolength", "setcounter", "addtocounter", "settowidth",
      "newtheorem", "definecolor",
  };
  static constexpr std::string_view kOne[] = {
      "hskip",        "vskip",         "hspace",        "vspace",         "phantom",
      "hphantom",     "vphantom",      "raisebox",      "input",          "include",
      "geometry",     "pagestyle",     "thispagestyle", "pagenumbering",  "usepackage",
      "RequirePackage", "hypersetup",  "graphicspath",  "theoremstyle",   "captionsetup",
      "bibliography", "bibliographystyle", "documentclass",
  };
  if (std::find(std::begin(kTwo), std::end(kTwo), name) != std::end(kTwo)) return 2;
  if (std::find(std::begin(kOne), std::end(kOne), name) != std::end(kOne)) return 1;
  return 0;
}

}  // namespace velto_readers::latex::support
