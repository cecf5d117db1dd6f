/*
 * Turns code blocks and inline code into LaTeX text. A block can become highlighted macros inside
 * a Shaded environment, a listings or other named verbatim environment holding the raw code, or,
 * when the code contains that environment's own end text, escaped monospaced lines. The
 * highlighted and listings inline forms return nullopt when they do not apply, so a caller needs
 * another form ready, while the block fallback returns text for every input. Highlighted output
 * goes through the token escaper; raw environments take the code as it stands and rest on checks
 * made beforehand. Only constant tables are shared between calls.
 */
#include "velto-writers/src/latex/code.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/highlight.hpp"
#include "velto-writers/src/latex/escaping.hpp"
#include "velto-writers/src/latex/labels.hpp"

namespace velto_writers::latex::code {

namespace ast = velto_ast::ast;
namespace token = velto_highlight::token;
using token::TokenKind;

namespace {

// Lower-case language names and the listings package's names, sorted by
// the first column.
constexpr std::pair<std::string_view, std::string_view> kListings[] = {
    {"abap", "ABAP"}, {"acsl", "ACSL"}, {"ada", "Ada"}, {"algol", "Algol"}, {"ant", "Ant"},
    {"assembler", "Assembler"}, {"awk", "Awk"}, {"bash", "bash"}, {"c", "C"},
    {"c++", "{C++}"}, {"cil", "CIL"}, {"clean", "Clean"}, {"cobol", "Cobol"},
    {"comal80", "Comal80"}, {"command.com", "{command.com}"}, {"commonlisp", "Lisp"},
    {"comsol", "Comsol"}, {"cpp", "{C++}"}, {"cs", "C"}, {"csh", "csh"}, {"delphi", "Delphi"},
    {"eiffel", "Eiffel"}, {"elan", "Elan"}, {"erlang", "erlang"}, {"euphoria", "Euphoria"},
    {"fortran", "Fortran"}, {"gap", "GAP"}, {"gcl", "GCL"}, {"gnuassembler", "Assembler"},
    {"gnuplot", "Gnuplot"}, {"go", "Go"}, {"hansl", "hansl"}, {"haskell", "Haskell"},
    {"html", "HTML"}, {"idl", "IDL"}, {"inform", "inform"}, {"java", "Java"},
    {"jvmis", "JVMIS"}, {"ksh", "ksh"}, {"latex", "TeX"}, {"lingo", "Lingo"},
    {"lisp", "Lisp"}, {"llvm", "LLVM"}, {"logo", "Logo"}, {"lua", "Lua"}, {"make", "make"},
    {"makefile", "make"}, {"mathematica", "Mathematica"}, {"matlab", "Matlab"},
    {"mercury", "Mercury"}, {"metapost", "MetaPost"}, {"miranda", "Miranda"},
    {"mizar", "Mizar"}, {"ml", "ML"}, {"modula2", "{Modula-2}"}, {"monobasic", "Basic"},
    {"mupad", "MuPAD"}, {"nastran", "NASTRAN"}, {"oberon2", "{Oberon-2}"},
    {"objective-c", "C"}, {"objectivec", "C"}, {"ocaml", "Caml"}, {"ocl", "OCL"},
    {"octave", "Octave"}, {"oz", "Oz"}, {"pascal", "Pascal"}, {"perl", "Perl"},
    {"php", "PHP"}, {"plasm", "Plasm"}, {"pli", "{PL/I}"}, {"postscript", "PostScript"},
    {"pov", "POV"}, {"prolog", "Prolog"}, {"promela", "Promela"}, {"pstricks", "PSTricks"},
    {"purebasic", "Basic"}, {"python", "Python"}, {"r", "R"}, {"reduce", "Reduce"},
    {"rexx", "Rexx"}, {"rsl", "RSL"}, {"ruby", "Ruby"}, {"s", "S"}, {"sas", "SAS"},
    {"scala", "Scala"}, {"scilab", "Scilab"}, {"sh", "sh"}, {"shelxl", "SHELXL"},
    {"simula", "Simula"}, {"sparql", "SPARQL"}, {"sql", "SQL"}, {"swift", "Swift"},
    {"tcl", "tcl"}, {"tex", "TeX"}, {"vbscript", "VBScript"}, {"verilog", "Verilog"},
    {"vhdl", "VHDL"}, {"vrml", "VRML"}, {"xml", "XML"}, {"xslt", "XSLT"},
};
// This checks the number of rows, not their order. The lookup is a binary search on lower-cased
// names, so a new row needs a lower-case key in its byte-order place ("c++" before "cil") or it
// may not be found.
static_assert(std::size(kListings) == 100);

// Listings keys that make code text run as LaTeX when the document is
// compiled; attributes come from documents of any origin, so they are never
// passed on.
constexpr std::string_view kUnsafeKeys[] = {
    "escapechar", "escapeinside", "escapebegin", "escapeend",
    "mathescape", "texcl",        "moredelim",   "literate",
};

// Independent of the locale; bytes outside A to Z, including those of multi-byte UTF-8 characters,
// pass unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Empty text gives false, so an attribute with an empty key is dropped and an empty value is
// written in braces.
bool all_ascii_alnum(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, is_ascii_alnum);
}

bool has_class(const ast::Attr& attr, std::string_view name) {
  return std::ranges::find(attr.classes, name) != attr.classes.end();
}

bool numbered(const ast::Attr& attr) {
  return has_class(attr, "numberLines") || has_class(attr, "number-lines");
}

// The code with one final line feed removed.
std::string_view trimmed(std::string_view code) {
  // Just one line feed goes: "a\n\n" becomes "a\n" and keeps its blank last line. The result is a
  // view into the caller's text.
  if (code.ends_with('\n')) code.remove_suffix(1);
  return code;
}

// The order of the classes decides when several are known. The pointer leads into attr.classes and
// lasts only as long as that list is unchanged; null means no class is known.
const std::string* first_known_class(const ast::Attr& attr,
                                     const velto_core::Highlighter& highlighter) {
  for (const auto& c : attr.classes)
    if (highlighter.registry().is_known(c)) return &c;
  return nullptr;
}

std::string label_line(std::string_view identifier) {
  // The percent sign hides the line end from TeX, so no space arises between the label and what
  // follows.
  return phantom_label(identifier) + "%\n";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether `code` holds "\end{env}", blanks allowed where TeX skips them:
// the end text of a verbatim environment closes it early wherever it stands.
bool holds_end_of(std::string_view code, std::string_view env) {
  for (std::size_t at = code.find("\\end"); at != std::string_view::npos;
       at = code.find("\\end", at + 1)) {
    // Skips the four characters of "\end". For env "verbatim", "\end {verbatim }" matches, while
    // "\end{verbatim*}" does not, because a star stands where the closing brace must be.
    std::size_t i = at + 4;
    while (i < code.size() && is_blank(code[i])) ++i;
    if (i >= code.size() || code[i] != '{') continue;
    ++i;
    while (i < code.size() && is_blank(code[i])) ++i;
    // Here i is at most code.size(), which substr accepts; a larger start would throw.
    if (code.substr(i, env.size()) != env) continue;
    i += env.size();
    while (i < code.size() && is_blank(code[i])) ++i;
    if (i < code.size() && code[i] == '}') return true;
  }
  return false;
}

// Code that would end its own environment, as escaped monospaced lines
// with explicit breaks: nothing in it can end the block.  Every line starts
// with an empty box, so that a break is never followed by a star or a
// bracket it would take as its argument, and empty lines keep their place.
std::string escaped_lines(std::string_view code) {
  std::string out = "{\\ttfamily\\noindent\n";
  bool first = true;
  for (;;) {
    std::size_t nl = code.find('\n');
    // The break is written ahead of each line but the first, so none follows the last. "a\n\nb"
    // gives three boxes with two breaks, and empty code still gives one box.
    if (!first) out += "\\\\\n";
    first = false;
    out += "\\mbox{}";
    out += escaping::escape_smart(code.substr(0, nl), true, false);
    if (nl == std::string_view::npos) break;
    code.remove_prefix(nl + 1);
  }
  out += "\\par}";
  return out;
}

std::string listings_options(const ast::Attr& attr) {
  std::vector<std::string> options;
  for (const auto& c : attr.classes) {
    if (auto name = listings_language(c)) {
      options.push_back("language=" + std::string(*name));
      // Only the first class that listings knows sets the language; later ones are ignored.
      break;
    }
  }
  if (numbered(attr)) options.emplace_back("numbers=left");
  if (auto first = highlight::start_from(attr)) options.push_back("firstnumber=" + std::to_string(*first));
  for (const auto& [key, value] : attr.attributes) {
    // Already written above as firstnumber, and not a key that listings has.
    if (key == "startFrom") continue;
    // Every listings key is letters and digits; anything else would break
    // the option list.
    if (!all_ascii_alnum(key)) continue;
    // Compared in lower case, so a key is dropped whatever its capitals.
    if (std::ranges::find(kUnsafeKeys, ascii_lowered(key)) != std::end(kUnsafeKeys)) continue;
    // A plain value needs no protection. Any other is escaped and put in braces, so that a comma
    // or equals sign inside it is not read as the start of another option.
    if (all_ascii_alnum(value)) options.push_back(key + "=" + value);
    else options.push_back(key + "={" + escaping::escape_smart(value, false, true) + "}");
  }
  // A listing carries its label as an option, which is why the lstlisting form writes no separate
  // label line.
  if (!attr.identifier.empty()) options.push_back("label=" + to_label(attr.identifier));
  std::string joined;
  for (const auto& o : options) {
    if (!joined.empty()) joined += ", ";
    joined += o;
  }
  return joined;
}

// Whether `text` can stand as it is in the argument of \passthrough: no
// comment character, no parameter character, no control characters, no
// "^^" notation, braces balanced the way TeX counts them (a backslash takes
// the next character with it) and no backslash at the end to take the
// closing delimiter.
bool fits_argument(std::string_view text) {
  long depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes of UTF-8 characters could be negative where char is signed and would
    // be refused as control characters.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '%' || c == '#') return false;
    if (c == '^' && i + 1 < text.size() && text[i + 1] == '^') return false;
    if (c == '\\') {
      if (i + 1 >= text.size()) return false;
      unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next < 0x20 || next == 0x7F) return false;
      // The escaped character is stepped over and not counted: "a\{b" stays at depth 0 and passes,
      // and "\%" passes where a bare percent sign fails.
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // Refused as soon as a brace closes more than was opened: "a}{b" fails here although its
      // counts match.
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

}  // namespace

// The name is matched without regard to ASCII case: "CPP" finds "cpp" and gives "{C++}". The
// braces belong to the option value. The view points into the constant table, so it outlives the
// argument.
std::optional<std::string_view> listings_language(std::string_view name) {
  std::string key = ascii_lowered(name);
  auto it = std::ranges::lower_bound(kListings, std::string_view(key), {},
                                     [](const auto& row) { return row.first; });
  // lower_bound gives the first row not below the key, which may be the end or a different name,
  // so both are tested.
  if (it == std::end(kListings) || it->first != key) return std::nullopt;
  return it->second;
}

// A Normal token that is empty or all white space is written without a macro around it; tokens of
// other kinds are wrapped even when blank. The scan ends at the first character that is not white
// space.
void push_highlight_token(std::string& out, token::Piece tok) {
  bool blank = tok.kind == TokenKind::Normal;
  for (std::size_t i = 0; i < tok.text.size() && blank;) {
    auto d = velto_ast::unicode::decode(tok.text, i);
    blank = velto_ast::unicode::is_white_space(d.code_point);
    i += d.length;
  }
  if (!blank) {
    out += '\\';
    out += token::kind_name(tok.kind);
    out += "Tok{";
  }
  // Unescaped runs are copied whole: for "a_b" the loop adds "a" and "\_", then sets from to 2,
  // and the append after the loop adds "b". The cases are all ASCII, so multi-byte characters are
  // never split.
  std::size_t from = 0;
  for (std::size_t i = 0; i < tok.text.size(); ++i) {
    std::string_view escape;
    switch (tok.text[i]) {
      case '#': escape = "\\#"; break;
      case '%': escape = "\\%"; break;
      case '&': escape = "\\&"; break;
      // The empty group ends the command name, so a letter or space after it is not swallowed.
      case '\'': escape = "\\textquotesingle{}"; break;
      // Braces keep neighbouring hyphens from joining into a dash.
      case '-': escape = "{-}"; break;
      case '<': escape = "\\textless{}"; break;
      case '>': escape = "\\textgreater{}"; break;
      case '\\': escape = "\\textbackslash{}"; break;
      case '^': escape = "\\^{}"; break;
      case '_': escape = "\\_"; break;
      case '`': escape = "\\textasciigrave{}"; break;
      case '{': escape = "\\{"; break;
      case '}': escape = "\\}"; break;
      case '~': escape = "\\textasciitilde{}"; break;
      default: continue;
    }
    out.append(tok.text, from, i - from);
    out += escape;
    from = i + 1;
  }
  out.append(tok.text, from);
  if (!blank) out += '}';
}

void push_highlight_token(std::string& out, const token::Token& tok) {
  push_highlight_token(out, token::Piece{tok.kind, tok.text});
}

std::optional<std::string> highlighted_code_block(const ast::Attr& attr, std::string_view code,
                                                  const velto_core::Highlighter* highlighter) {
  if (highlighter == nullptr || attr.classes.empty()) return std::nullopt;
  std::string_view text = trimmed(code);
  std::string options;
  if (numbered(attr)) {
    options = "numbers=left,,";
    std::int64_t first = highlight::start_line(attr);
    // A start of 1 needs no option. A start of 5 gives "numbers=left,,firstnumber=5,"; the key
    // list ignores empty entries.
    if (first != 1) options += "firstnumber=" + std::to_string(first) + ",";
  }
  std::string out;
  if (!attr.identifier.empty()) out = label_line(attr.identifier);
  out += "\\begin{Shaded}\n\\begin{Highlighting}[" + options + "]\n";
  // Each line is written as the highlighter makes it.
  bool first = true;
  // Generic because it takes both the highlighter's pieces and the plain source lines; overloading
  // picks the matching token writer. Line feeds go between lines only, as the closing text brings
  // its own.
  auto put = [&](const auto& line) {
    if (!first) out += '\n';
    first = false;
    for (const auto& tok : line) push_highlight_token(out, tok);
  };
  if (const std::string* language = first_known_class(attr, *highlighter)) {
    highlighter->highlight_pieces(*language, text,
                                  [&](velto_highlight::highlighter::Pieces line) { put(line); });
  } else {
    // Classes without a known language still get the Highlighting environment, with plain lines.
    // The inline form returns nullopt in that case.
    for (const auto& line : highlight::plain_source_lines(text)) put(line);
  }
  out += "\n\\end{Highlighting}\n\\end{Shaded}";
  return out;
}

std::string code_block_fallback(const ast::Attr& attr, std::string_view code, bool idiomatic,
                                std::string_view env) {
  std::string_view text = trimmed(code);
  std::string_view end_of = idiomatic ? std::string_view("lstlisting") : env;
  // Tested against the environment about to be written, before anything is output, because raw
  // code cannot be escaped inside it.
  if (holds_end_of(text, end_of)) {
    std::string out;
    if (!attr.identifier.empty()) out = label_line(attr.identifier);
    return out + escaped_lines(text);
  }
  if (idiomatic) {
    std::string options = listings_options(attr);
    std::string out = "\\begin{lstlisting}";
    if (!options.empty()) out += "[" + options + "]";
    out += "\n";
    out += text;
    out += "\n\\end{lstlisting}";
    return out;
  }
  std::string out;
  if (!attr.identifier.empty()) out = label_line(attr.identifier);
  out += "\\begin{" + std::string(env) + "}\n";
  out += text;
  out += "\n\\end{" + std::string(env) + "}";
  return out;
}

std::optional<std::string> highlighted_code_inline(const ast::Attr& attr, std::string_view text,
                                                   const velto_core::Highlighter* highlighter) {
  if (highlighter == nullptr) return std::nullopt;
  const std::string* language = first_known_class(attr, *highlighter);
  if (language == nullptr) return std::nullopt;
  std::string body;
  if (auto lines = highlighter->highlight(*language, text)) {
    for (std::size_t i = 0; i < lines->size(); ++i) {
      if (i > 0) body += '\n';
      for (const auto& tok : (*lines)[i]) push_highlight_token(body, tok);
    }
  }
  std::string out = "\\VERB|";
  // The bar delimits \VERB, so bars in the finished body are replaced; "a|b" becomes
  // "a\VerbBar{}b". Doing this after the tokens are written keeps the macro's backslash and braces
  // from being escaped.
  for (char c : body) {
    if (c == '|') out += "\\VerbBar{}";
    else out += c;
  }
  out += '|';
  return out;
}

std::optional<std::string> idiomatic_code_inline(const ast::Attr& attr, std::string_view text,
                                                 bool idiomatic) {
  if (!idiomatic || !fits_argument(text)) return std::nullopt;
  // Tried in this order. Letters are left out because they could run into the command name, and
  // "[" because it would open an option list.
  static constexpr std::string_view kDelimiters = "!\"'()*+,-./:;<=>?@";
  char delimiter = 0;
  for (char c : kDelimiters) {
    // For x!="a" the first two candidates occur in the text, so the single quote is taken, giving
    // \lstinline'x!="a"' inside \passthrough.
    if (text.find(c) == std::string_view::npos) {
      delimiter = c;
      break;
    }
  }
  // With every candidate in the text, none could end the code where it ends.
  if (delimiter == 0) return std::nullopt;
  std::string options;
  for (const auto& c : attr.classes) {
    if (auto name = listings_language(c)) {
      options = "[language=" + std::string(*name) + "]";
      break;
    }
  }
  std::string out = "\\passthrough{\\lstinline" + options;
  out += delimiter;
  out += text;
  out += delimiter;
  out += '}';
  return out;
}

}  // namespace velto_writers::latex::code
